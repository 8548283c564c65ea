// The generator's own rules: a real file wins, unchanged entries are not redrawn, output is the
// same on every run, and WebP names are written as WebP.
#include "families.h"
#include "manifest.h"
#include "models/item.h"
#include "runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using artgen::ArtManifest;
using nlohmann::ordered_json;

namespace {

// Parses a fresh manifest on each call, so a test can edit its copy without touching another's.
// The gem entry expands over the list g into gem_red and gem_blue, in that order, so the three
// entries written here become four outputs and entries[0] is gem_red.
ArtManifest fixture() {
  return ArtManifest::fromJson(ordered_json::parse(R"({
        "seed": 7, "lists": {"g": ["red", "blue"]},
        "entries": [
          {"path": "assets/images/ui/gem_{g}.png", "each": "g", "family": "ui", "kind": "gem", "color": "{g}", "size": [64, 64]},
          {"path": "assets/images/fx/cutin_test_h3.webp", "family": "effects", "kind": "strip", "size": [256, 64], "grid": [4, 1]},
          {"path": "assets/audio/sfx/ui_click.mp3", "family": "sounds", "kind": "click"}
        ]})"));
}

// Returns an empty array when the file can't be opened, so two missing files would compare equal;
// a caller has to check for emptiness before it compares.
QByteArray bytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Generator, WritesEveryEntryOnceThenOnlyWhatChanged) {
  QTemporaryDir out, src;
  artgen::RunOptions o;
  o.outRoot = out.path();
  o.sourceAssets = src.path();
  o.jobs = 2;
  auto r = artgen::generateAll(fixture(), o);
  // Two gems, one strip and one sound.
  EXPECT_EQ(r.generated, 4);
  EXPECT_EQ(r.failed, 0);
  // The reader checks the content as well as the suffix, so PNG data saved under a .webp name
  // would not report "webp".
  EXPECT_EQ(QImageReader(out.path() + "/assets/images/fx/cutin_test_h3.webp").format(),
            QByteArray("webp"));

  r = artgen::generateAll(fixture(), o);
  EXPECT_EQ(r.generated, 0);
  EXPECT_EQ(r.upToDate, 4);

  // A changed entry is redrawn alone.
  auto changed = fixture();
  (*changed.entries[0].spec)["size"] = {32, 32};
  // Only the size in the spec JSON was edited, while the entry's width and height members keep
  // their parsed 64, so the run has to notice the change from the spec.
  r = artgen::generateAll(changed, o);
  EXPECT_EQ(r.generated, 1);
  EXPECT_EQ(r.upToDate, 3);

  // A deleted output is made again.
  QFile::remove(out.path() + "/assets/audio/sfx/ui_click.mp3");
  // Runs with the changed manifest again, so gem_red already matches its new size and the deleted
  // sound is the one output left to make.
  r = artgen::generateAll(changed, o);
  EXPECT_EQ(r.generated, 1);
}

TEST(Generator, RealFileUnderAssetsWinsAndRemovesTheStaleCopy) {
  QTemporaryDir out, src;
  artgen::RunOptions o;
  o.outRoot = out.path();
  o.sourceAssets = src.path();
  artgen::generateAll(fixture(), o);
  const QString gen = out.path() + "/assets/images/ui/gem_red.png";
  // Without this, the check at the end would also pass if the gem had never been generated.
  ASSERT_TRUE(QFileInfo::exists(gen));

  // QFile::copy doesn't create directories, so the target folder has to exist first.
  QDir().mkpath(src.path() + "/assets/images/ui");
  QFile::copy(gen, src.path() + "/assets/images/ui/gem_red.png");
  const auto r = artgen::generateAll(fixture(), o);
  EXPECT_EQ(r.real, 1);
  EXPECT_FALSE(QFileInfo::exists(gen))
      << "a generated copy would shadow nothing but confuse the merged tree";
}

// Each run gets its own empty output root, so the second can't pass by finding the first one's
// files up to date. The first run uses the default job count and the second a single job, so the
// bytes may not depend on how work is spread.
TEST(Generator, SameSeedSameBytes) {
  QTemporaryDir a, b;
  artgen::RunOptions o;
  o.outRoot = a.path();
  artgen::generateAll(fixture(), o);
  o.outRoot = b.path();
  o.jobs = 1;
  artgen::generateAll(fixture(), o);
  for (const char* f : {"/assets/images/ui/gem_blue.png", "/assets/images/fx/cutin_test_h3.webp",
                        "/assets/audio/sfx/ui_click.mp3"}) {
    SCOPED_TRACE(f);
    const QByteArray x = bytes(a.path() + f);
    EXPECT_FALSE(x.isEmpty());
    EXPECT_EQ(x, bytes(b.path() + f));
  }
}

// An unknown family and an unknown kind pass fromJson and are counted as failures by the run
// instead of ending it: "paintings" and "teapot" give failed = 2, and the coin listed after them
// is still drawn.
TEST(Generator, UnknownFamilyOrKindFailsThatEntryOnly) {
  QTemporaryDir out;
  artgen::RunOptions o;
  o.outRoot = out.path();
  const auto m = ArtManifest::fromJson(ordered_json::parse(R"({"seed": 1, "entries": [
        {"path": "assets/a.png", "family": "paintings", "kind": "x", "size": [4, 4]},
        {"path": "assets/b.png", "family": "ui", "kind": "teapot", "size": [4, 4]},
        {"path": "assets/c.png", "family": "ui", "kind": "coin", "size": [64, 64]}]})"));
  const auto r = artgen::generateAll(m, o);
  EXPECT_EQ(r.failed, 2);
  EXPECT_EQ(r.generated, 1);
}

}  // namespace

// Checks the motifs from two sides: a few cells are pinned to exact motifs, then every catalogue
// item is looked up by id and slot and its motif must be in the set for that slot.
TEST(ItemIcons, EachCellPicturesTheItemTheCatalogueDrawsFromIt) {
  struct Case {
    int sheet, cell;
    const char* motif;
  };
  for (const Case& c :
       {Case{1, 0, "i_sword"},  // iron sword
        Case{1, 4, "i_axe"}, Case{1, 5, "i_shield"}, Case{1, 9, "i_armor"}, Case{1, 11, "i_robe"},
        Case{1, 13, "i_hat"}, Case{1, 15, "i_helmet"}, Case{2, 0, "i_ring"}})
    EXPECT_EQ(artgen::itemMotifForCell(c.sheet, c.cell), c.motif) << c.sheet << "/" << c.cell;

  // No item shows a motif of another slot (a sword drawn as a helmet, a cap as a ring).
  const std::map<grivvet::ItemSlot, std::set<std::string>> allowed = {
      {grivvet::ItemSlot::head, {"i_helmet", "i_hat"}},
      {grivvet::ItemSlot::body, {"i_armor", "i_robe", "i_boots"}},
      {grivvet::ItemSlot::mainHand, {"i_sword", "i_axe", "i_dagger", "i_gloves"}},
      {grivvet::ItemSlot::secondary,
       {"i_shield", "i_ring", "i_amulet", "i_book", "i_staff", "i_orb", "i_gloves"}}};
  // A slot without a row in the table makes at() throw, which fails the test, so a new slot needs
  // its own set of motifs here.
  for (const auto& item : grivvet::Item::allItems())
    EXPECT_TRUE(
        allowed.at(item->slot).count(artgen::itemMotif(item->id, static_cast<int>(item->slot))))
        << item->id;
}
