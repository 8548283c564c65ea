// Every manifest entry exists after the build (a real file under assets/ or a generated one) and
// has its declared size, grid and the properties its readers rely on.
#include "built_assets.h"
#include "constants/ability_icon_registry.h"
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"
#include "simulation/battle_action.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

using artgen::ArtManifest;
using artgen::AssetEntry;
using namespace artgen::testing;

namespace {

TEST(GeneratedAssets, EveryEntryExistsWithItsDeclaredSize) {
  for (const auto& e : manifest().entries) {
    SCOPED_TRACE(e.path);
    const QString file = resolve(e.path);
    ASSERT_TRUE(QFileInfo::exists(file)) << "missing " << file.toStdString();
    if (e.isImage()) {
      QImageReader reader(file);
      const QSize size = reader.size();
      EXPECT_EQ(size, QSize(e.width, e.height));
      EXPECT_EQ(reader.format(),
                e.path.ends_with(".webp") ? QByteArray("webp") : QByteArray("png"));
    } else if (e.isAudio()) {
      SF_INFO info{};
      SNDFILE* sf = sf_open(file.toLocal8Bit().constData(), SFM_READ, &info);
      ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
      EXPECT_GT(info.frames, info.samplerate / 50) << "too short to hear";
      EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK,
                e.path.ends_with(".flac") ? SF_FORMAT_FLAC : SF_FORMAT_MPEG);
      sf_close(sf);
    } else {
      std::ifstream in(file.toStdString());
      EXPECT_TRUE(nlohmann::ordered_json::accept(in));
    }
  }
}

// Every clone, CI run and install carries the tree: it must stay compressed.
TEST(GeneratedAssets, TheTreeStaysSmall) {
  qint64 bytes = 0;
  for (const auto& e : manifest().entries) bytes += QFileInfo(resolve(e.path)).size();
  EXPECT_LT(bytes, 48ll << 20) << "the generated assets take " << (bytes >> 20) << " MB";
}

TEST(GeneratedAssets, IdleSheetsHaveNoEmptyFrame) {
  for (const auto& e : manifest().entries) {
    if (e.kind != "idle_sheet") continue;
    SCOPED_TRACE(e.path);
    const QImage img = load(e.path);
    const int cw = img.width() / e.columns, ch = img.height() / e.rows;
    bool animated = false;
    QImage first = img.copy(0, 0, cw, ch);
    for (int i = 0; i < e.columns * e.rows; ++i) {
      const QRect cell((i % e.columns) * cw, (i / e.columns) * ch, cw, ch);
      EXPECT_GT(artgen::countOpaque(img, cell), 0) << "frame " << i << " is empty";
      // Feet in the lowest 14 % of the frame, as the foot scan expects.
      EXPECT_GT(artgen::countOpaque(
                    img, QRect(cell.x(), cell.bottom() - ch * 14 / 100, cw, ch * 14 / 100)),
                0)
          << "frame " << i << " has no feet";
      if (img.copy(cell) != first) animated = true;
    }
    EXPECT_TRUE(animated) << "the idle loop does not move";
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "background is not transparent";
  }
}

// The board above the dojo's beam reads as a finished sign (frame, trim, painted marks), not as
// one flat block of colour.
TEST(GeneratedAssets, DojoBoardIsDrawnNotAFlatBlock) {
  const QImage img = load("assets/images/backgrounds/dojo/bg_far.png");
  ASSERT_FALSE(img.isNull());
  // The sign's area at the top centre (art pixels are 4 x 4 image pixels).
  const QRect board(img.width() / 2 - 27 * 4, 2 * 4, 54 * 4, 15 * 4);
  QSet<QRgb> colours;
  for (int y = board.top(); y <= board.bottom(); y += 2)
    for (int x = board.left(); x <= board.right(); x += 2) colours.insert(img.pixel(x, y));
  EXPECT_GE(colours.size(), 5) << "the board is drawn in " << colours.size() << " colours";
  // The frame is darker than the field it holds.
  const QColor frame = QColor::fromRgb(img.pixel(board.left() + 1, board.center().y()));
  const QColor field =
      QColor::fromRgb(img.pixel(board.left() + 4 * 4 + 2, board.top() + 5 * 4 + 2));
  EXPECT_LT(frame.value(), field.value());
}

TEST(GeneratedAssets, ChameleonTongueSnapMouthSitsOnItsPoint) {
  const QImage img = load("assets/images/characters/chameleon/attack_tongue_snap.png");
  ASSERT_FALSE(img.isNull());
  // The tongue leaves the mouth at (175, 107): the art is solid there and to its right.
  EXPECT_GT(artgen::countOpaque(img, QRect(171, 103, 9, 9)), 40);
  EXPECT_GT(artgen::countOpaque(img, QRect(200, 100, 30, 20)), 0) << "no tongue";
}

// Glyphs sit tight in their rectangles of the glyph table, and every colour has the hue 45.
void expectGlyphAtlas(const QImage& img) {
  struct R {
    int x, y, w, h;
  };
  const R table[] = {{11, 9, 109, 149},   {138, 8, 109, 150},   {27, 179, 76, 149},
                     {409, 519, 82, 150}, {551, 689, 48, 151},  {771, 689, 122, 138},
                     {911, 740, 97, 48},  {902, 519, 115, 150}, {601, 798, 44, 42}};
  for (const R& r : table) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
    const QRect rect(r.x, r.y, r.w, r.h);
    // Tight: ink on every edge of the rectangle, none just outside it.
    EXPECT_GT(artgen::countOpaque(img, QRect(rect.left(), rect.top(), r.w, 1)), 0);
    EXPECT_GT(artgen::countOpaque(img, QRect(rect.left(), rect.bottom(), r.w, 1)), 0);
    EXPECT_GT(artgen::countOpaque(img, QRect(rect.left(), rect.top(), 1, r.h)), 0);
    EXPECT_GT(artgen::countOpaque(img, QRect(rect.right(), rect.top(), 1, r.h)), 0);
    EXPECT_EQ(artgen::countOpaque(img, rect.adjusted(-1, -1, 1, 1)),
              artgen::countOpaque(img, rect));
    // The sides, which the next glyph covers at negative letter spacing, are dark outline only:
    // no letter loses a stroke of its face to its neighbour.
    const int side = std::min(16, r.w / 6);
    int bright = 0;
    for (const int x0 : {rect.left(), rect.right() - side + 1})
      for (int x = x0; x < x0 + side; ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
          bright += QColor::fromRgba(img.pixel(x, y)).value() > 100 ? 1 : 0;
    EXPECT_EQ(bright, 0);
  }
  int coloured = 0;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) {
      const QColor c = QColor::fromRgba(img.pixel(x, y));
      if (c.alpha() == 0 || c.hsvSaturation() < 40 || c.value() < 40) continue;
      ++coloured;
      EXPECT_NEAR(c.hsvHue(), 45, 3) << "at " << x << "," << y;
      if (std::abs(c.hsvHue() - 45) > 3) return;
    }
  EXPECT_GT(coloured, 1000);
}

TEST(GeneratedAssets, FontAtlasGlyphsFillExactlyTheirRectanglesInGold) {
  const AssetEntry* e = manifest().find("assets/images/ui/font_grid_fancy.png");
  ASSERT_NE(e, nullptr);
  expectGlyphAtlas(load(e->path));
}

TEST(GeneratedAssets, FontAtlasWithoutThePixelFontStillFitsTheTable) {
  const AssetEntry* e = manifest().find("assets/images/ui/font_grid_fancy.png");
  ASSERT_NE(e, nullptr);
  QTemporaryDir dir;
  artgen::GenContext offline;  // no font file: the built-in face
  artgen::generateFontAtlas(*e, offline, dir.path() + "/atlas.png");
  const QImage img = QImage(dir.path() + "/atlas.png").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.size(), QSize(e->width, e->height));
  expectGlyphAtlas(img);
}

TEST(GeneratedAssets, PieceSheetsUseOnlyTheFourGreys) {
  for (const auto& e : manifest().entries) {
    if (e.kind != "pieces") continue;
    SCOPED_TRACE(e.path);
    const QImage img = load(e.path);
    const auto cell = e.numbers("cell");
    ASSERT_EQ(cell.size(), 2u);
    const int cw = int(cell[0]), ch = int(cell[1]);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const int r = qRed(img.pixel(x, y));
        ASSERT_TRUE(r == 0 || r == 255 || r == 200 || r == 145 || r == 90)
            << r << " at " << x << "," << y;
      }
    // Every row is a piece: its first cell holds pixels.
    for (int row = 0; row < img.height() / ch; ++row) {
      int n = 0;
      for (int y = row * ch; y < (row + 1) * ch; ++y)
        for (int x = 0; x < cw; ++x) n += qRed(img.pixel(x, y)) != 0;
      EXPECT_GT(n, 0) << "row " << row;
    }
  }
}

TEST(GeneratedAssets, FireSparkRowsHoldExactlyTheirFrames) {
  const AssetEntry* e = manifest().find("assets/images/fx/fire_spark_sheet.png");
  ASSERT_NE(e, nullptr);
  const QImage img = load(e->path);
  const auto counts = e->numbers("row_frames");
  ASSERT_EQ(counts, (std::vector<double>{6, 6, 5, 5, 5, 5, 5, 5, 4, 4}));
  for (int row = 0; row < int(counts.size()); ++row)
    for (int f = 0; f < 6; ++f) {
      int solid = 0;
      for (int y = row * 65; y < row * 65 + 65; ++y)
        for (int x = f * 63; x < f * 63 + 63; ++x) solid += qAlpha(img.pixel(x, y)) >= 128;
      if (f < int(counts[size_t(row)]))
        EXPECT_GT(solid, 0) << "row " << row << " frame " << f;
      else
        EXPECT_EQ(solid, 0) << "row " << row << " frame " << f;
    }
}

TEST(GeneratedAssets, SpeciesConfigsFollowTheFormat) {
  for (const auto& e : manifest().entries) {
    if (e.kind != "config") continue;
    SCOPED_TRACE(e.path);
    std::ifstream in(resolve(e.path).toStdString());
    const auto j = nlohmann::ordered_json::parse(in);
    ASSERT_TRUE(j.is_object());
    EXPECT_TRUE(j["matchIntro"]["offset"].is_array());
    EXPECT_TRUE(j["matchIntro"]["scale"].is_number());
    for (const auto& [pose, entry] : j["battle"].items()) {
      EXPECT_EQ(entry["offset"].size(), 2u) << pose;
      EXPECT_TRUE(entry["scale"].is_number()) << pose;
    }
    for (const char* anchor : {"head", "chest", "front", "center"}) {
      const auto& a = j["fxAnchors"][anchor];
      ASSERT_TRUE(a.is_array() && a.size() == 2) << anchor;
      // On the body: within the box, above the feet.
      EXPECT_LE(std::abs(a[0].get<double>()), 0.5) << anchor;
      EXPECT_LT(a[1].get<double>(), 0.0) << anchor;
      EXPECT_GE(a[1].get<double>(), -1.0) << anchor;
    }
    EXPECT_LT(j["fxAnchors"]["head"][1].get<double>(), j["fxAnchors"]["chest"][1].get<double>());
  }
}

// A loop's end runs into its start without a jump (a click).
TEST(GeneratedAssets, LoopsJoinWithoutAClick) {
  for (const auto& e : manifest().entries) {
    if (!e.isAudio() || !e.flag("loop", false)) continue;
    SCOPED_TRACE(e.path);
    SF_INFO info{};
    SNDFILE* sf = sf_open(resolve(e.path).toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    std::vector<float> pcm(size_t(info.frames * info.channels));
    sf_readf_float(sf, pcm.data(), info.frames);
    sf_close(sf);
    ASSERT_GT(pcm.size(), 4000u);
    // Compare the last sample with the first (skipping the decoder's lead-in of silence).
    size_t first = 0;
    while (first < pcm.size() / 4 && std::abs(pcm[first]) < 1e-4f) ++first;
    size_t last = pcm.size() - 1;
    while (last > pcm.size() * 3 / 4 && std::abs(pcm[last]) < 1e-4f) --last;
    float peak = 0;
    for (float v : pcm) peak = std::max(peak, std::abs(v));
    EXPECT_LT(std::abs(pcm[last] - pcm[first]), 0.35f * peak + 0.02f);
  }
}

// The cells the game shows are drawn from distinct looks, not one look turned either way: no two
// share their motif, element, accent and treatment. A fist, a kick and a club are told apart by
// what they show.
TEST(AbilityIcons, EveryCellShownHasALookOfItsOwn) {
  const auto looks = artgen::abilityIconLooks();
  std::map<std::string, std::string> owners;  // look -> cell
  for (const auto& [cell, look] : looks) {
    const std::string where = cell.first + " cell " + std::to_string(cell.second);
    const auto [other, fresh] = owners.emplace(look, where);
    EXPECT_TRUE(fresh) << where << " looks like " << other->second << ": " << look;
  }
  auto lookOf = [&](const char* id) {
    const auto a = grivvet::BattleAction::getById(id);
    EXPECT_NE(a, nullptr) << id;
    return a ? looks.at({a->assetPath(), int(a->assetIndex())}) : std::string();
  };
  EXPECT_EQ(lookOf("kick").rfind("m_boot ", 0), 0u) << lookOf("kick");
  EXPECT_EQ(lookOf("frog_club").rfind("m_club ", 0), 0u) << lookOf("frog_club");
  EXPECT_EQ(lookOf("badger_palm").rfind("m_palm ", 0), 0u) << lookOf("badger_palm");
  EXPECT_EQ(lookOf("punch").rfind("m_fist ", 0), 0u) << lookOf("punch");
  // Every row of the icon table has a cell on a sheet the art family draws.
  std::set<std::string> drawn;
  for (const AssetEntry& e : manifest().entries)
    if (e.kind == "ability_icons") drawn.insert(e.path);
  for (const auto& [key, info] : grivvet::AbilityIconRegistry::rows()) {
    const std::string path =
        info.sheet < 11
            ? "assets/images/ui/special_moves_0" + std::to_string(info.sheet) + ".png"
            : "assets/images/ui/core_moves_0" + std::to_string(info.sheet - 10) + ".png";
    EXPECT_TRUE(drawn.count(path)) << key << " on " << path;
    EXPECT_TRUE(looks.count({path, int(info.index)})) << key;
  }
}

// Every ability icon cell the game shows (its icon table and every catalogue ability) is a
// readable icon of its own: two abilities never look the same and no cell is a blank.
TEST(GeneratedAssets, AbilityIconCellsAreDistinctReadableIcons) {
  std::map<std::pair<std::string, std::int64_t>, std::string> used;  // (sheet, cell) -> owner
  auto sheetPath = [](std::int64_t n) {
    return n < 11 ? "assets/images/ui/special_moves_0" + std::to_string(n) + ".png"
                  : "assets/images/ui/core_moves_0" + std::to_string(n - 10) + ".png";
  };
  for (const auto& [key, info] : grivvet::AbilityIconRegistry::rows())
    used.emplace(std::pair(sheetPath(info.sheet), info.index), key);
  for (const auto& a : grivvet::BattleAction::allActionsList())
    used.emplace(std::pair(a->assetPath(), a->assetIndex()), a->id);
  ASSERT_GT(used.size(), 80u);

  std::map<std::string, QImage> sheets;
  std::map<QByteArray, std::string> seen;  // cell pixels -> owner
  for (const auto& [where, owner] : used) {
    SCOPED_TRACE(owner + " at " + where.first + " cell " + std::to_string(where.second));
    auto it = sheets.find(where.first);
    if (it == sheets.end()) it = sheets.emplace(where.first, load(where.first)).first;
    ASSERT_FALSE(it->second.isNull());
    const int cw = it->second.width() / 4;
    const QImage cell =
        it->second.copy(int(where.second % 4) * cw, int(where.second / 4) * cw, cw, cw);
    EXPECT_GE(artgen::countOpaque(cell, cell.rect()), cw * cw * 2 / 5) << "too little drawn";
    QSet<QRgb> colours;
    for (int y = 0; y < cw; y += 2)
      for (int x = 0; x < cw; x += 2)
        if (qAlpha(cell.pixel(x, y)) == 255) colours.insert(cell.pixel(x, y));
    EXPECT_GE(colours.size(), 2);
    const QByteArray pixels(reinterpret_cast<const char*>(cell.constBits()), cell.sizeInBytes());
    const auto [other, fresh] = seen.emplace(pixels, owner);
    EXPECT_TRUE(fresh) << "looks exactly like " << other->second;
  }
}

}  // namespace
