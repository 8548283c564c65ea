// The nature art and its JSON descriptions agree: every rectangle a description names lies on its
// image and holds pixels, the counts and cells match the sheets, and the pieces the readers look
// up by index exist.
#include "built_assets.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

using artgen::ArtManifest;
using artgen::AssetEntry;
using nlohmann::ordered_json;
using namespace artgen::testing;

namespace {

// A missing file gives parse an unreadable stream, on which it throws, so a test whose description
// is absent fails instead of passing over nothing.
ordered_json json(const std::string& path) {
  std::ifstream in(resolve(path).toStdString());
  return ordered_json::parse(in);
}

QRect rectOf(const ordered_json& a) {
  return QRect(a[0].get<int>(), a[1].get<int>(), a[2].get<int>(), a[3].get<int>());
}

// The rectangle lies on the image and holds at least one pixel the readers count as opaque.
void expectDrawn(const QImage& img, const QRect& r, const std::string& what) {
  // Both checks are EXPECTs, so one bad rectangle does not hide the next. The count below is
  // clipped to the image, so a rectangle that runs over the edge is never read beyond it.
  EXPECT_TRUE(img.rect().contains(r)) << what << " lies off its image";
  EXPECT_GT(artgen::countOpaque(img, r & img.rect()), 0) << what << " is empty";
}

// Throwing on an unknown path lets the callers use the result without a null check; the exception
// fails the test and names the path.
const AssetEntry& entry(const std::string& path) {
  const AssetEntry* e = manifest().find(path);
  if (!e) throw std::runtime_error("no manifest entry " + path);
  return *e;
}

}  // namespace

TEST(NatureArt, VineSheetsGrowFromASproutToTheWholeVine) {
  int sheets = 0;
  for (const auto& e : manifest().entries) {
    if (e.kind != "vine_sheet") continue;
    SCOPED_TRACE(e.path);
    ++sheets;
    const int frames = int(e.number("frames", 0));
    // Sheets are eight cells wide and the last row may be partly filled: 8 frames need (8 + 7) / 8
    // = 1 row, 9 need 2. A wrong row count would misplace every cell cut below, so the test stops
    // here.
    ASSERT_EQ(e.rows, (frames + 7) / 8);
    const QImage img = load(e.path);
    const int cw = img.width() / 8, ch = img.height() / e.rows;
    // Frames run left to right, then down: frame 10 sits in column 2 of row 1.
    auto cell = [&](int f) { return QRect((f % 8) * cw, (f / 8) * ch, cw, ch); };
    const int first = artgen::countOpaque(img, cell(0)),
              last = artgen::countOpaque(img, cell(frames - 1));
    EXPECT_GT(first, 0);
    // The whole vine needs more than three times the sprout's opaque pixels: a first frame of 100
    // asks for at least 301 in the last.
    EXPECT_GT(last, first * 3);
    // Cells after the last frame must stay blank. With 13 frames on two rows these are cells 13 to
    // 15.
    for (int f = frames; f < 8 * e.rows; ++f)
      EXPECT_EQ(artgen::countOpaque(img, cell(f)), 0) << "cell " << f;
  }
  // The count is exact, so adding a vine sheet to the manifest, or removing one, means changing
  // this sum as well.
  EXPECT_EQ(sheets, 1 + 6 + 1 + 3);
}

TEST(NatureArt, SheetDebrisMatchesItsSheetsAndAtlas) {
  const QImage atlas = load("assets/images/fx/nature_sheet_debris.png");
  const ordered_json sheets = json("assets/images/fx/nature_sheet_debris.json").at("sheets");
  for (const char* name : {"vine_lash_travel_sheet", "vine_lash_charge_burst_sheet",
                           "vine_cast_backvines_common_sheet", "vine_cast_backvines_rare_sheet",
                           "vine_cast_backvines_epic_sheet"}) {
    SCOPED_TRACE(name);
    // The description is const, and indexing a const JSON object by a missing key is undefined, so
    // the name has to be confirmed first.
    ASSERT_TRUE(sheets.contains(name));
    const AssetEntry& e = entry(std::string("assets/images/fx/") + name + ".png");
    const ordered_json& s = sheets[name];
    // The cell size written in the description has to follow from the manifest: sheet width over
    // columns, sheet height over rows.
    EXPECT_EQ(s["cell"][0].get<int>(), e.width / e.columns);
    EXPECT_EQ(s["cell"][1].get<int>(), e.height / e.rows);
    const int frames = int(e.number("frames", 0));
    ASSERT_EQ(int(s["frames"].size()), frames);
    // Holds the previous frame's bit count. Counts of 0, 2, 2, 5 pass, while 0, 3, 2 fail at the
    // third frame.
    size_t bits = 0;
    for (int k = 0; k < frames; ++k) {
      for (const auto& bit : s["frames"][k]) {
        expectDrawn(atlas, rectOf(bit["rect"]), "a debris bit");
        ASSERT_TRUE(bit["from"].is_number_integer());
        // A piece of k + 1 frames only breaks off bits of the frames it shows.
        EXPECT_LE(bit["from"].get<int>(), k);
        // A bit may start up to 8 to the left of its cell, but not past the cell's right edge.
        // Only the horizontal position is bounded.
        EXPECT_GE(bit["pos"][0].get<double>(), -8);
        EXPECT_LE(bit["pos"][0].get<double>(), e.width / e.columns);
      }
      // Longer pieces shed at least what shorter ones do.
      EXPECT_GE(s["frames"][k].size(), bits);
      bits = s["frames"][k].size();
    }
    // After the loop this is the last frame's count, so the longest piece sheds at least four
    // bits.
    EXPECT_GT(bits, 3u);
  }
}

TEST(NatureArt, OvergrowthSetHasTheStagesAndTheThornSeedBits) {
  const QImage sheet = load("assets/images/fx/overgrowth/floor/vines.png");
  const ordered_json set = json("assets/images/fx/overgrowth/floor/vines.json");
  // Positions refer to the near backdrop layer.
  const AssetEntry& near = entry("assets/images/backgrounds/city/bg_near.png");
  // Resizing the backdrop without rebuilding the vine description fails here, before misplaced
  // vines show.
  EXPECT_EQ(set["layerSize"][0].get<int>(), near.width);
  EXPECT_EQ(set["layerSize"][1].get<int>(), near.height);
  EXPECT_TRUE(set["texelsPerPx"].is_number());
  for (const char* stage : {"2", "3", "4"}) {
    SCOPED_TRACE(stage);
    ASSERT_TRUE(set["stages"].contains(stage));
    for (const auto& piece : set["stages"][stage]) {
      expectDrawn(sheet, rectOf(piece["rect"]), "a piece");
      // Vertical positions grow downwards, so a piece's top has the smaller number, and its foot
      // must still lie above the layer's lower edge.
      EXPECT_LT(piece["pos"][1].get<double>(), piece["base"][1].get<double>())
          << "the foot lies below the top";
      EXPECT_LT(piece["base"][1].get<double>(), near.height);
      for (const auto& d : piece["debris"]) expectDrawn(sheet, rectOf(d["rect"]), "a debris bit");
    }
  }
  // The thorn seed's burst looks bits up by (stage, piece, debris).
  const int refs[][3] = {{2, 0, 8},  {2, 0, 11}, {2, 0, 16}, {4, 0, 2},  {4, 0, 7}, {4, 0, 9},
                         {4, 0, 16}, {2, 0, 10}, {4, 0, 11}, {2, 0, 19}, {4, 3, 2}};
  // Indices start at 0: {2, 0, 19} needs at least 20 bits on the first piece of stage 2, and {4,
  // 3, 2} needs a fourth piece in stage 4 with at least 3 bits.
  for (const auto& r : refs) {
    const auto& pieces = set["stages"][std::to_string(r[0])];
    ASSERT_GT(int(pieces.size()), r[1]);
    EXPECT_GT(int(pieces[r[1]]["debris"].size()), r[2]) << r[0] << "-" << r[1] << "-" << r[2];
  }
}

TEST(NatureArt, TalonslateShardsCoverTheRock) {
  const QImage sheet = load("assets/images/fx/talonslate_shards.png");
  const QImage rockSheet = load("assets/images/fx/talonslate_rock.png");
  const int cell = rockSheet.height();  // square cells as tall as the sheet
  // Only the sheet's first cell is compared; the shards' offsets are relative to it.
  const QImage rock = rockSheet.copy(0, 0, cell, cell);
  const ordered_json shards = json("assets/images/fx/talonslate_shards.json").at("shards");
  ASSERT_GE(shards.size(), 5u);
  // A mask of the rock's cell. Each shard marks its opaque pixels at the place it breaks from, so
  // overlapping shards count once.
  QImage covered(cell, cell, QImage::Format_ARGB32);
  covered.fill(Qt::transparent);
  for (const auto& s : shards) {
    // x and y say where the shard lies on its own sheet, ox and oy where it belongs in the rock's
    // cell; the size is the same in both.
    const QRect onSheet(s["x"].get<int>(), s["y"].get<int>(), s["w"].get<int>(), s["h"].get<int>());
    expectDrawn(sheet, onSheet, "a shard");
    const QRect inCell(s["ox"].get<int>(), s["oy"].get<int>(), onSheet.width(), onSheet.height());
    EXPECT_TRUE(QRect(0, 0, cell, cell).contains(inCell)) << "a shard lies outside the rock's cell";
    for (int y = 0; y < onSheet.height(); ++y)
      for (int x = 0; x < onSheet.width(); ++x)
        if (qAlpha(sheet.pixel(onSheet.x() + x, onSheet.y() + y)) > 39)
          covered.setPixel(inCell.x() + x, inCell.y() + y, 0xffffffff);
  }
  // Put back together, the shards cover most of the rock they break from.
  int rockPixels = 0, hit = 0;
  // Only the rock's own opaque pixels are counted, with the same alpha limit as for the shards, so
  // shard pixels outside the rock's outline do not raise the hits.
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x)
      if (qAlpha(rock.pixel(x, y)) > 39) {
        ++rockPixels;
        hit += qAlpha(covered.pixel(x, y)) > 0;
      }
  ASSERT_GT(rockPixels, 0);
  // Strictly more than 80 percent in whole numbers: a rock of 1000 pixels needs at least 801
  // covered.
  EXPECT_GT(hit, rockPixels * 8 / 10);
}

TEST(NatureArt, DirtPiecesComeInAllThreeSizes) {
  const QImage atlas = load("assets/images/fx/dirt_particles.png");
  std::map<std::string, int> sizes;
  const ordered_json set = json("assets/images/fx/dirt_particles.json");
  for (const auto& p : set.at("pieces")) {
    expectDrawn(atlas, rectOf(p["rect"]), "a clod");
    ++sizes[p["size"].get<std::string>()];
  }
  EXPECT_GT(sizes["small"], 0);
  EXPECT_GT(sizes["medium"], 0);
  EXPECT_GT(sizes["large"], 0);
  // The lookups above insert a zero for a size that is absent, so the map holds at least these
  // three names by now, and a fourth entry means a piece with an unknown size.
  EXPECT_EQ(sizes.size(), 3u);
}

TEST(NatureArt, LeafTilesSitWhereTheLeafFieldCutsThem) {
  const AssetEntry& e = entry("assets/images/fx/vine_lash_runtime_tiles.png");
  const QImage tiles = load(e.path);
  // These rectangles come from the manifest entry itself, not from a JSON file beside the image.
  const auto& spec = (*e.spec)["leaf_tiles"];
  ASSERT_EQ(spec.size(), 6u);
  for (const auto& r : spec) expectDrawn(tiles, rectOf(r), "a leaf tile");
}
