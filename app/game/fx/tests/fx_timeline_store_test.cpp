/*
 * Exercises the timeline store from file lookup to sheet warming, with real files in temporary
 * folders. A load reads JSON timelines from a loose folder under the working directory, falls back
 * to the packaged bundle when that yields none, then warms the sheets the clips name. The store,
 * the sheet registry and the diagnostic log are process-wide, so the fixture clears them before a
 * test, and log lines serve as evidence of what the store attempted. Some tests finish a load in
 * one go, while others turn an event loop by hand to observe the states in between.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx_test_support.h"
#include "log/diagnostic_log.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// QFile::open does not create folders, so the parent path is made first. A failed ASSERT returns
// from this helper only: the failure is recorded, but the calling test keeps running.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Builds the smallest timeline the parser accepts, with one track. Without a sheet its clip list
// is empty, so loading it asks for no image; with one it holds a single sprite clip naming that
// sheet.
QByteArray timelineText(const char* id, const char* sheet = nullptr) {
  QByteArray clip = sheet ? QByteArray(R"({"type": "sprite", "sheet": ")") + sheet + "\"}" : "";
  return QByteArray(R"({"id": ")") + id + R"(", "duration": 1, "tracks": [{"clips": [)" + clip +
         "]}]}";
}

// Counts entries, not occurrences: a message holding the text twice adds one.
int logLinesContaining(const QString& text) {
  int n = 0;
  for (const auto& e : DiagnosticLog::instance().entries())
    if (e.message.contains(text)) ++n;
  return n;
}

// A packaged root and a working directory, both empty to start with.
struct StoreFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the cache goes before the bundle it was built on,
  // and the working-directory guard before the folder it points to. Keep the directories declared
  // first.
  QTemporaryDir packaged;
  QTemporaryDir work;
  std::unique_ptr<fxtest::ScopedCurrentDir> cwd;
  std::unique_ptr<AssetBundle> bundle;
  std::unique_ptr<ImageCache> cache;

  void SetUp() override {
    FxTimelineStore::reset();
    clearFxSheets();
    DiagnosticLog::instance().clear();
    cwd = std::make_unique<fxtest::ScopedCurrentDir>(work.path());
    // Written before the bundle is constructed, so the bundle finds it; files added later need the
    // rescan that image() does.
    writeFile(packaged.filePath("assets/config/fx_timelines/packed.json"), timelineText("packed"));
    bundle = std::make_unique<AssetBundle>(QStringList{packaged.path()});
    cache = std::make_unique<ImageCache>(*bundle);
  }
  void TearDown() override {
    FxTimelineStore::reset();
    clearFxSheets();
  }
  // Resolves to the relative assets/config/fx_timelines folder the store looks in, because SetUp
  // made `work` the current directory.
  void loose(const char* name, const QByteArray& text) {
    writeFile(work.filePath(QString("assets/config/fx_timelines/") + name), text);
  }
  // The key is the whole path below the packaged root, such as assets/images/fx/a.png, whereas the
  // cache and the log know the same picture as fx/a.png.
  void image(const QString& key, int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QDir().mkpath(QFileInfo(packaged.filePath(key)).path());
    ASSERT_TRUE(img.save(packaged.filePath(key)));
    bundle->rescan();
  }
};

}  // namespace

TEST(FxTimelineStorePaths, SheetPath) {
  // Two patterns select webp: a cutin_ prefix and an _h3 suffix. blast_h3_glow has _h3 in the
  // middle and h3 lacks the underscore, so both stay png.
  const std::pair<const char*, const char*> cases[] = {
      {"fire_explosion_sheet", "fx/fire_explosion_sheet.png"},
      {"cutin_bear_strike", "fx/cutin_bear_strike.webp"},
      {"blast_h3", "fx/blast_h3.webp"},
      {"blast_h3_glow", "fx/blast_h3_glow.png"},
      {"h3", "fx/h3.png"},
  };
  for (auto [name, path] : cases) EXPECT_EQ(FxTimelineStore::sheetPath(name), path) << name;
}

TEST_F(StoreFixture, PackagedTimelinesWhenThereIsNoLooseFolder) {
  EXPECT_FALSE(FxTimelineStore::everLoaded());
  EXPECT_EQ(FxTimelineStore::of("packed"), nullptr);
  fxtest::finish(FxTimelineStore::load(*cache, *bundle));
  EXPECT_NE(FxTimelineStore::of("packed"), nullptr);
  EXPECT_TRUE(FxTimelineStore::everLoaded());
}

TEST_F(StoreFixture, LooseFolderWinsWhenItYieldsATimeline) {
  // One loadable file is enough for the loose folder to replace the packaged set; the two are not
  // merged, so "packed" is absent. The match on .json is case-sensitive and does not descend into
  // subfolders.
  loose("good.json", timelineText("good"));
  loose("broken.json", "{ not json");
  loose("shout.JSON", timelineText("shout"));
  loose("sub/inner.json", timelineText("inner"));
  fxtest::finish(FxTimelineStore::load(*cache, *bundle));
  EXPECT_NE(FxTimelineStore::of("good"), nullptr);
  EXPECT_EQ(FxTimelineStore::of("packed"), nullptr);
  EXPECT_EQ(FxTimelineStore::of("shout"), nullptr);
  EXPECT_EQ(FxTimelineStore::of("inner"), nullptr);
  // Exactly one line means that shout.JSON and sub/inner.json were passed over silently instead of
  // being tried and rejected.
  EXPECT_EQ(logLinesContaining("FxTimelineStore: bad timeline file "), 1);
  EXPECT_EQ(logLinesContaining("broken.json"), 1);
}

TEST_F(StoreFixture, BrokenLooseFolderFallsBackToPackaged) {
  // Both files are valid JSON but not valid timelines. The folder exists yet yields nothing, and
  // that is what triggers the fallback, after one log line for each file.
  loose("broken.json", R"({"id": "x"})");  // no duration
  loose("list.json", "[1, 2]");            // not an object
  fxtest::finish(FxTimelineStore::load(*cache, *bundle));
  EXPECT_NE(FxTimelineStore::of("packed"), nullptr);
  EXPECT_EQ(FxTimelineStore::of("x"), nullptr);
  EXPECT_EQ(logLinesContaining("bad timeline file"), 2);
}

TEST_F(StoreFixture, ReloadEmptiesTheStore) {
  loose("a.json", timelineText("a"));
  fxtest::finish(FxTimelineStore::load(*cache, *bundle));
  ASSERT_NE(FxTimelineStore::of("a"), nullptr);
  // The folder still yields "b", so the packaged set stays out of play and the missing "a" can
  // only come from the store having been emptied.
  QFile::remove(work.filePath("assets/config/fx_timelines/a.json"));
  loose("b.json", timelineText("b"));
  fxtest::finish(FxTimelineStore::load(*cache, *bundle));
  EXPECT_EQ(FxTimelineStore::of("a"), nullptr);
  EXPECT_NE(FxTimelineStore::of("b"), nullptr);
}

TEST_F(StoreFixture, SheetGeometryByFormat) {
  // A strip is one row of square cells as tall as the image: 1024 / 128 = 8 columns. grid4x4 fixes
  // four rows, so cells are 128 / 4 = 32 pixels and the width gives 1024 / 32 = 32 columns, not
  // four.
  image("assets/images/fx/long_strip.png", 1024, 128);
  auto strip =
      fxtest::finish(FxTimelineStore::warmSheet(*cache, "long_strip", FxSheetFormat::strip));
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->columns(), 8);
  EXPECT_EQ(strip->rows(), 1);
  // The eviction is needed before asking for another format, since a sheet that is already warm is
  // returned as it stands. It drops the cached image as well.
  FxTimelineStore::evictSheet(*cache, "long_strip");
  EXPECT_FALSE(cache->contains("fx/long_strip.png"));
  auto grid =
      fxtest::finish(FxTimelineStore::warmSheet(*cache, "long_strip", FxSheetFormat::grid4x4));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->columns(), 32);
  EXPECT_EQ(grid->rows(), 4);
  EXPECT_EQ(grid->sprite(0).sourceSize(), QSizeF(32, 32));
}

TEST_F(StoreFixture, MissingSheetsAreLoggedAndRetried) {
  // A failure is not remembered: the second request tries again and logs again, hence two lines.
  EXPECT_EQ(fxtest::finish(FxTimelineStore::warmSheet(*cache, "nowhere")), nullptr);
  EXPECT_EQ(fxtest::finish(FxTimelineStore::warmSheet(*cache, "nowhere")), nullptr);
  EXPECT_EQ(logLinesContaining("FxTimelineStore: sheet warm failed fx/nowhere.png: asset missing"),
            2);
  EXPECT_TRUE(FxTimelineStore::warmExtraSheetNames().isEmpty());
  cache->put("fx/kept.png", QImage(4, 4, QImage::Format_ARGB32));
  FxTimelineStore::evictSheet(*cache, "kept");  // never warmed: the cache is left alone
  EXPECT_TRUE(cache->contains("fx/kept.png"));
}

TEST_F(StoreFixture, RegistrySheetsAreNotWarmedAgain) {
  image("assets/images/fx/fire_spark_sheet.png", 64, 16);
  // The probe puts the sheet in the registry first. Comparing shared pointers then shows that
  // warmSheet hands back that very object, and the store does not list it among its own extra
  // sheets.
  probeFireHitSheet(*cache);
  auto fromRegistry = fxSheet("fire_spark_sheet");
  ASSERT_TRUE(fromRegistry);
  EXPECT_EQ(fxtest::finish(FxTimelineStore::warmSheet(*cache, "fire_spark_sheet")), fromRegistry);
  EXPECT_TRUE(FxTimelineStore::warmExtraSheetNames().isEmpty());
}

TEST_F(StoreFixture, LoadWarmsNamedSheetsButNotCutIns) {
  image("assets/images/fx/burst_sheet.png", 64, 16);
  loose("a.json", timelineText("a", "burst_sheet"));
  // No image exists for cutin_bear, so an attempt to warm it would leave a failure line with its
  // name. Zero such lines show it was skipped.
  loose("b.json", timelineText("b", "cutin_bear"));
  fxtest::finish(FxTimelineStore::load(*cache, *bundle));
  EXPECT_EQ(FxTimelineStore::warmExtraSheetNames(), QStringList{"burst_sheet"});
  EXPECT_EQ(logLinesContaining("cutin_bear"), 0);
}

namespace {

// The text is taken by value because the coroutine outlives the call and needs its own copy after
// suspending. `order` is a bare pointer, so the vector must live until the note has been written.
QCoro::Task<> note(Completion::Awaiter awaiter, std::vector<std::string>* order, std::string what) {
  co_await awaiter;
  order->push_back(std::move(what));
}

}  // namespace

// A load runs on the event loop: the store is emptied when it starts, lookups find nothing until
// the files are parsed on later turns, and `parsed` completes before `loading`.
TEST_F(StoreFixture, LoadRunsOnTheEventLoop) {
  fxtest::onEventLoop([&] {
    fxtest::ensureEventLoop();
    image("assets/images/fx/burst_sheet.png", 64, 16);
    loose("a.json", timelineText("a", "burst_sheet"));
    fxtest::finish(FxTimelineStore::load(*cache, *bundle));
    ASSERT_NE(FxTimelineStore::of("a"), nullptr);
    // Dropping the sheet gives the second load something to warm again, so work remains between
    // `parsed` and `loading`.
    FxTimelineStore::evictSheet(*cache, "burst_sheet");

    bool ended = false;
    auto reload = fxtest::markDone(FxTimelineStore::load(*cache, *bundle), &ended);
    std::vector<std::string> order;
    auto parsedNote = note(FxTimelineStore::parsed(), &order, "parsed");
    auto loadingNote = note(FxTimelineStore::loading(), &order, "loading");
    EXPECT_EQ(FxTimelineStore::of("a"), nullptr);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(ended);
    ASSERT_TRUE(fxtest::turnUntil([&] { return ended; }));
    EXPECT_NE(FxTimelineStore::of("a"), nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"parsed", "loading"}));
    EXPECT_EQ(FxTimelineStore::warmExtraSheetNames(), QStringList{"burst_sheet"});

    // Once a load ran, ensureLoaded waits for it and starts no other (the store is not emptied).
    bool again = false;
    auto ensured = fxtest::markDone(FxTimelineStore::ensureLoaded(*cache, *bundle), &again);
    // True without any turn of the loop, because the earlier load has already finished.
    EXPECT_TRUE(again);
    EXPECT_NE(FxTimelineStore::of("a"), nullptr);
  });
}

// Outside a running event loop (frames driven by hand) nobody would turn it: a load ends at once,
// so a battle load that waits for it is never stuck.
TEST_F(StoreFixture, WithoutARunningLoopALoadEndsAtOnce) {
  fxtest::ensureEventLoop();
  image("assets/images/fx/burst_sheet.png", 64, 16);
  loose("a.json", timelineText("a", "burst_sheet"));
  bool ended = false;
  auto load = fxtest::markDone(FxTimelineStore::load(*cache, *bundle), &ended);
  EXPECT_TRUE(ended);
  EXPECT_NE(FxTimelineStore::of("a"), nullptr);
  EXPECT_EQ(FxTimelineStore::warmExtraSheetNames(), QStringList{"burst_sheet"});
}

TEST_F(StoreFixture, EnsureLoadedStartsTheFirstLoad) {
  fxtest::onEventLoop([&] {
    fxtest::ensureEventLoop();
    loose("a.json", timelineText("a"));
    EXPECT_FALSE(FxTimelineStore::everLoaded());
    bool done = false;
    auto ensured = fxtest::markDone(FxTimelineStore::ensureLoaded(*cache, *bundle), &done);
    // The flag flips when a load starts, not when it ends, so it does not prove that lookups will
    // succeed.
    EXPECT_TRUE(FxTimelineStore::everLoaded());
    EXPECT_FALSE(done);
    ASSERT_TRUE(fxtest::turnUntil([&] { return done; }));
    EXPECT_NE(FxTimelineStore::of("a"), nullptr);
  });
}

// Requests for a sheet made while its warm runs share that warm: one load, one log line, one
// result (with the first request's frames); a later request tries again.
TEST_F(StoreFixture, ConcurrentWarmsShareOneLoad) {
  fxtest::onEventLoop([&] {
    fxtest::ensureEventLoop();
    // Two layers of absence: an empty optional means the request is still pending, while an
    // optional holding a null pointer means it finished without a sheet.
    std::optional<std::shared_ptr<const SpriteSheet>> first, second;
    auto a = fxtest::keepResult(FxTimelineStore::warmSheet(*cache, "nowhere"), &first);
    auto b = fxtest::keepResult(FxTimelineStore::warmSheet(*cache, "nowhere"), &second);
    EXPECT_EQ(FxTimelineStore::warmingSheetNames(), QStringList{"nowhere"});
    ASSERT_TRUE(fxtest::turnUntil([&] { return first && second; }));
    EXPECT_EQ(*first, nullptr);
    EXPECT_EQ(*second, nullptr);
    EXPECT_EQ(logLinesContaining("sheet warm failed fx/nowhere.png"), 1);
    EXPECT_TRUE(FxTimelineStore::warmingSheetNames().isEmpty());
    EXPECT_EQ(fxtest::finish(FxTimelineStore::warmSheet(*cache, "nowhere")), nullptr);
    EXPECT_EQ(logLinesContaining("sheet warm failed fx/nowhere.png"), 2);

    image("assets/images/fx/long_strip.png", 1024, 128);
    std::optional<std::shared_ptr<const SpriteSheet>> strip, grid;
    auto c = fxtest::keepResult(
        FxTimelineStore::warmSheet(*cache, "long_strip", FxSheetFormat::strip), &strip);
    // This request asks for a grid but joins the strip warm already running, so it receives the
    // same object with 8 columns instead of the 32 a grid would have.
    auto d = fxtest::keepResult(
        FxTimelineStore::warmSheet(*cache, "long_strip", FxSheetFormat::grid4x4), &grid);
    ASSERT_TRUE(fxtest::turnUntil([&] { return strip && grid; }));
    ASSERT_NE(*strip, nullptr);
    EXPECT_EQ(*strip, *grid);
    EXPECT_EQ((*grid)->columns(), 8);
    // A warm sheet comes back at once, without a turn of the loop.
    std::optional<std::shared_ptr<const SpriteSheet>> now;
    auto e = fxtest::keepResult(FxTimelineStore::warmSheet(*cache, "long_strip"), &now);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(*now, *strip);
  });
}

TEST(FxTimelineStoreAssets, EveryShippedTimelineParses) {
  QDir dir(GRIVVET_FX_TIMELINES_DIR);
  const auto files = dir.entryList({"*.json"}, QDir::Files);
  // Without this check a wrong folder would pass, as the loop below would have nothing to test.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto j = Json::parse(f.readAll().toStdString());
    // A malformed timeline throws here, which fails the test. The id must equal the file name
    // without its extension.
    const FxTimeline t = FxTimeline::fromJson(j);
    EXPECT_EQ(QString::fromStdString(t.id) + ".json", name);
  }
}
