// Asset delivery (bundle layering, remembered misses, required assets, images), the shared UI
// asset load and the sprite preloader's progress.

#include "app_services_test_support.h"
#include "assets/asset_bundle.h"
#include "core/services/app_asset_loader.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/shared_result.h"
#include "core/services/sprite_preloader.h"
#include "engine/image_cache.h"
#include "log/diagnostic_log.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::svctest;

namespace {

// Bundle reads counted per path, over a map of files.
struct CountingFiles {
  std::map<QString, QByteArray> files;
  std::map<QString, int> reads;
  AssetDeliveryService::Reader reader() {
    return [this](const QString& path) -> std::optional<QByteArray> {
      ++reads[path];
      const auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

}  // namespace

TEST(AssetDelivery, RealAssetWinsOverGeneratedAndLooseFolderIsNeverRead) {
  ensureApp();
  QTemporaryDir source, generated, work;
  writeFile(source.path() + "/assets/audio/sfx/hit.mp3", "real");
  writeFile(generated.path() + "/assets/audio/sfx/hit.mp3", "generated");
  writeFile(generated.path() + "/assets/audio/sfx/only_generated.mp3", "gen-only");
  // A loose copy under the working directory must not take precedence for asset delivery.
  writeFile(work.path() + "/assets/audio/sfx/hit.mp3", "loose");
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(work.path());
  AssetBundle bundle({source.path(), generated.path()});
  AssetDeliveryService delivery(AssetDeliveryService::bundleReader(bundle));
  EXPECT_EQ(delivery.loadAssetBytes("assets/audio/sfx/hit.mp3"), QByteArray("real"));
  EXPECT_EQ(delivery.loadAudioBytes("assets/audio/sfx/only_generated.mp3"), QByteArray("gen-only"));
  QDir::setCurrent(oldCwd);
}

TEST(AssetDelivery, MissingPathTouchesTheBundleOnceAndIsRememberedForGood) {
  CountingFiles files;
  files.files["assets/a.bin"] = "A";
  AssetDeliveryService delivery(files.reader());
  EXPECT_FALSE(delivery.loadAssetBytes("assets/gone.bin"));
  EXPECT_FALSE(delivery.loadAssetBytes("assets/gone.bin"));
  EXPECT_EQ(files.reads["assets/gone.bin"], 1);
  // Even when the file appears later, the run keeps treating it as missing.
  files.files["assets/gone.bin"] = "late";
  EXPECT_FALSE(delivery.loadAudioBytes("assets/gone.bin"));
  EXPECT_TRUE(delivery.isMissing("assets/gone.bin"));
  // Present files are read again on every call (no byte cache).
  EXPECT_EQ(delivery.loadAssetBytes("assets/a.bin"), QByteArray("A"));
  EXPECT_EQ(delivery.loadAssetBytes("assets/a.bin"), QByteArray("A"));
  EXPECT_EQ(files.reads["assets/a.bin"], 2);
  // A reader that throws counts as a miss, never as a failure of the caller.
  AssetDeliveryService throwing(
      [](const QString&) -> std::optional<QByteArray> { throw std::runtime_error("io"); });
  EXPECT_FALSE(throwing.loadAssetBytes("assets/x"));
  EXPECT_TRUE(throwing.isMissing("assets/x"));
}

TEST(AssetDelivery, RequiredAssetsAndImages) {
  CountingFiles files;
  files.files["assets/images/ui/ok.png"] = pngBytes(3, 2);
  files.files["assets/images/ui/corrupt.png"] = "not an image";
  AssetDeliveryService delivery(files.reader());
  try {
    delivery.loadRequiredAssetBytes("assets/none.png");
    FAIL() << "no error";
  } catch (const RequiredAssetError& e) {
    EXPECT_STREQ(e.what(), "Required asset unavailable: assets/none.png");
  }
  const QImage ok = delivery.loadImage("ui/ok.png");  // relative to assets/images/
  EXPECT_EQ(ok.size(), QSize(3, 2));
  EXPECT_TRUE(delivery.loadImage("ui/absent.png").isNull());
  EXPECT_TRUE(delivery.isMissing("assets/images/ui/absent.png"));
  EXPECT_THROW(delivery.loadImage("ui/corrupt.png"), ImageDecodeError);
}

// --- the shared UI asset load

namespace {

class AppAssetLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    AppAssetLoader::resetForTests();
    DiagnosticLog::instance().clear();
    const QString ui = "assets/images/ui/";
    for (const char* name : {"character_card_frame_pixel", "button_stone", "button_generic",
                             "panel_bg", "ability_frames_rarity", "combined_frame_rarity",
                             "combine_fx_sheet", "stats_icons", "ui_icons"})
      files.files[ui + name + ".png"] = pngBytes(4, 4);
    for (int i = 1; i <= 7; ++i)
      files.files[ui + QString("special_moves_0%1.png").arg(i)] = pngBytes(4, 4);
    for (int i = 1; i <= 2; ++i)
      files.files[ui + QString("core_moves_0%1.png").arg(i)] = pngBytes(4, 4);
    for (int i = 1; i <= 5; ++i)
      files.files[ui + QString("item_icons_0%1.png").arg(i)] = pngBytes(4, 4);
    delivery = std::make_unique<AssetDeliveryService>(files.reader());
  }
  void TearDown() override { AppAssetLoader::resetForTests(); }

  // Hooks whose species step waits for `gate` (when set) and whose font succeeds unless told.
  AppAssetHooks hooks(std::shared_ptr<SharedResult<bool>> gate = nullptr) {
    AppAssetHooks h;
    h.delivery = delivery.get();
    h.loadSpeciesConfigs = [this, gate]() -> QCoro::Task<void> {
      ++speciesLoads;
      if (gate) co_await gate->wait();
    };
    h.loadFont = [this]() -> QCoro::Task<std::shared_ptr<const void>> {
      ++fontLoads;
      if (fontFails)
        throw std::runtime_error(
            "Required asset unavailable: assets/images/ui/font_grid_fancy.png");
      co_return std::make_shared<const int>(7);
    };
    return h;
  }

  CountingFiles files;
  std::unique_ptr<AssetDeliveryService> delivery;
  int speciesLoads = 0;
  int fontLoads = 0;
  bool fontFails = false;
};

}  // namespace

TEST_F(AppAssetLoad, ConcurrentCallersShareOneLoadAndLaterCallsUseTheCache) {
  auto gate = SharedResult<bool>::make();
  AppAssetLoader::setHooks(hooks(gate));
  std::optional<AppAssets> first, second;
  auto load = [](std::optional<AppAssets>* out) -> QCoro::Task<void> {
    *out = co_await AppAssetLoader::loadAssets();
  };
  auto a = load(&first);
  auto b = load(&second);
  EXPECT_TRUE(AppAssetLoader::isLoading());
  EXPECT_EQ(speciesLoads, 1);
  gate->set(true);
  // The sheets decode on worker threads: both callers finish once those are back.
  await(std::move(a));
  await(std::move(b));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->spriteSheets, second->spriteSheets);  // the same map, loaded once
  EXPECT_FALSE(AppAssetLoader::isLoading());
  EXPECT_EQ(files.reads["assets/images/ui/panel_bg.png"], 1);

  const auto& sheets = *AppAssetLoader::spriteSheets();
  EXPECT_EQ(sheets.size(),
            3 + 2 + 7 + 2 + 5);  // three frames sheets, two keyed sheets, the icon sheets
  EXPECT_TRUE(sheets.contains("stats_icons"));
  EXPECT_TRUE(sheets.contains("assets/images/ui/item_icons_05.png"));
  EXPECT_FALSE(sheets.contains("assets/images/ui/panel_bg.png"));  // decoded as a check only
  ASSERT_TRUE(AppAssetLoader::frameImage());
  EXPECT_EQ(*AppAssetLoader::fontAs<int>(), 7);

  // Complete: a later call loads nothing.
  const auto again = await(AppAssetLoader::loadAssets());
  EXPECT_EQ(again.spriteSheets, first->spriteSheets);
  EXPECT_EQ(speciesLoads, 1);
  EXPECT_EQ(fontLoads, 1);
}

TEST_F(AppAssetLoad, MissingSheetIsLoggedAndSkipped_FailedFontMeansTheNextCallLoadsAgain) {
  files.files.erase("assets/images/ui/ui_icons.png");
  files.files["assets/images/ui/stats_icons.png"] = "garbage";
  fontFails = true;
  AppAssetLoader::setHooks(hooks());
  const auto loaded = await(AppAssetLoader::loadAssets());
  EXPECT_FALSE(loaded.spriteSheets->contains("ui_icons"));
  EXPECT_FALSE(loaded.spriteSheets->contains("stats_icons"));
  EXPECT_TRUE(loaded.spriteSheets->contains("assets/images/ui/core_moves_02.png"));
  EXPECT_TRUE(
      logged("Error loading ui_icons: Required asset unavailable: assets/images/ui/ui_icons.png"));
  EXPECT_TRUE(logged("Error loading stats_icons: "));
  EXPECT_TRUE(logged("Error loading fancy font in AppAssetLoader: Required asset unavailable"));
  EXPECT_FALSE(loaded.font);

  fontFails = false;
  const auto retried = await(AppAssetLoader::loadAssets());
  EXPECT_EQ(speciesLoads, 2);
  EXPECT_TRUE(retried.font);
}

TEST_F(AppAssetLoad, APartialLoadKeepsWhatLoadedAndRetriesOnlyWhatIsMissing) {
  const QString ui = "assets/images/ui/";
  const QByteArray goodFrame = files.files[ui + "character_card_frame_pixel.png"];
  files.files[ui + "character_card_frame_pixel.png"] =
      "garbage";  // read again on a retry, unlike an absent file
  files.files[ui + "stats_icons.png"] = "garbage";
  AppAssetLoader::setHooks(hooks());
  const auto first = await(AppAssetLoader::loadAssets());
  EXPECT_FALSE(first.frameImage);
  ASSERT_TRUE(first.font);
  EXPECT_EQ(first.spriteSheets->size(), 3 + 1 + 7 + 2 + 5);

  // Still missing: the frame. The decoded sheets and the font are kept, the broken ones tried
  // again.
  const auto second = await(AppAssetLoader::loadAssets());
  EXPECT_FALSE(second.frameImage);
  EXPECT_EQ(second.spriteSheets, first.spriteSheets);  // nothing new: the same map
  EXPECT_EQ(second.font, first.font);
  EXPECT_EQ(fontLoads, 1);
  EXPECT_EQ(speciesLoads, 2);
  for (const char* name :
       {"button_stone", "panel_bg", "ui_icons", "special_moves_07", "item_icons_01"})
    EXPECT_EQ(files.reads[ui + name + ".png"], 1) << name;
  EXPECT_EQ(files.reads[ui + "character_card_frame_pixel.png"], 2);
  EXPECT_EQ(files.reads[ui + "stats_icons.png"], 2);

  // Mended: the retry adds them to what was there; then the load is complete and nothing is read.
  files.files[ui + "character_card_frame_pixel.png"] = goodFrame;
  files.files[ui + "stats_icons.png"] = goodFrame;
  const auto third = await(AppAssetLoader::loadAssets());
  ASSERT_TRUE(third.frameImage);
  EXPECT_TRUE(third.spriteSheets->contains("stats_icons"));
  EXPECT_TRUE(third.spriteSheets->contains("ui_icons"));
  EXPECT_EQ(third.spriteSheets->size(), 3 + 2 + 7 + 2 + 5);
  EXPECT_EQ(first.spriteSheets->size(), 3 + 1 + 7 + 2 + 5);  // a map handed out never changes
  const auto fourth = await(AppAssetLoader::loadAssets());
  EXPECT_EQ(fourth.spriteSheets, third.spriteSheets);
  EXPECT_EQ(speciesLoads, 3);
  EXPECT_EQ(files.reads[ui + "stats_icons.png"], 3);
  EXPECT_EQ(files.reads[ui + "panel_bg.png"], 1);
}

TEST_F(AppAssetLoad, FrameFailureKeepsFrameAbsentAndAFailingSpeciesStepFailsTheLoad) {
  files.files.erase("assets/images/ui/character_card_frame_pixel.png");
  AppAssetLoader::setHooks(hooks());
  const auto loaded = await(AppAssetLoader::loadAssets());
  EXPECT_FALSE(loaded.frameImage);
  EXPECT_TRUE(logged("Error loading character_card_frame_pixel: "));

  AppAssetHooks broken = hooks();
  broken.loadSpeciesConfigs = []() -> QCoro::Task<void> {
    throw std::runtime_error("species step broke");
    co_return;
  };
  AppAssetLoader::setHooks(broken);
  EXPECT_THROW(await(AppAssetLoader::loadAssets()), std::runtime_error);
  EXPECT_FALSE(AppAssetLoader::isLoading());  // a failed load is forgotten too
}

// --- sprite preloading

// Decodes on the workers, many at once as start-up runs them: each waiter wakes once, with its own
// pixels held by it alone (a cache that packs them can let them go), or null for bytes that are
// no image. A waiter woken twice would run a finished coroutine again.
TEST(OffThreadDecode, EachWaiterWakesOnceWithPixelsItAloneHolds) {
  ensureApp();
  QByteArray png;
  {
    QImage image(37, 21, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
  }
  constexpr int kDecodes = 24;
  std::vector<int> wakes(kDecodes, 0);
  std::vector<QImage> images(kDecodes);
  std::vector<QCoro::Task<>> waiters;
  for (int i = 0; i < kDecodes; ++i) {
    const QByteArray bytes = i % 5 == 4 ? QByteArray("not an image") : png;
    waiters.push_back([](QByteArray b, int& woken, QImage& out) -> QCoro::Task<> {
      out = co_await decodeImageOffThread(std::move(b));
      ++woken;
    }(bytes, wakes[std::size_t(i)], images[std::size_t(i)]));
  }
  // Real worker threads: wait for their work, then give a second wake the chance to show.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::count(wakes.begin(), wakes.end(), 0) == 0; }, 20000));
  QCoreApplication::processEvents();
  for (int i = 0; i < kDecodes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(wakes[std::size_t(i)], 1);
    const QImage& image = images[std::size_t(i)];
    if (i % 5 == 4) {
      EXPECT_TRUE(image.isNull());
      continue;
    }
    EXPECT_EQ(image.size(), QSize(37, 21));
    EXPECT_TRUE(image.isDetached()) << "the decode kept a share of the pixels";
  }
}

TEST(SpritePreload, ProgressCountsEveryPathAndMissesDoNotStopIt) {
  ensureApp();
  const QStringList paths = SpritePreloader::paths();
  ASSERT_EQ(paths.size(), 23);
  EXPECT_EQ(paths.first(), "characters/bear/idle.png");
  EXPECT_EQ(paths[19], "characters/salamander/idle.png");
  EXPECT_EQ(paths.last(), "backgrounds/forest/fg.png");

  CountingFiles files;
  for (const QString& p : paths) files.files["assets/images/" + p] = pngBytes(2, 2);
  files.files.erase("assets/images/characters/owl/idle.png");
  files.files["assets/images/characters/fox/idle.png"] = "corrupt";
  AssetDeliveryService delivery(files.reader());
  AssetBundle empty(QStringList{});
  ImageCache cache(empty);

  DiagnosticLog::instance().clear();
  SpritePreloadNotifier progress;
  std::vector<SpritePreloadProgress> seen;
  progress.addListener([&] { seen.push_back(progress.state()); });
  await(SpritePreloader::preloadAll(progress, &cache, &delivery));

  EXPECT_EQ(progress.state(), (SpritePreloadProgress{23, 23, true}));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), (SpritePreloadProgress{0, 23, false}));
  EXPECT_EQ(cache.count(), 21);  // all but the missing and the corrupt one
  EXPECT_FALSE(cache.contains("characters/owl/idle.png"));
  EXPECT_TRUE(cache.contains("backgrounds/forest/bg_near.png"));
  EXPECT_TRUE(logged("Preload miss (bundle+cache+CDN all failed) for characters/owl/idle.png"));
  EXPECT_TRUE(logged("Preload failed for characters/fox/idle.png: "));

  // Everything cached already: nothing is read and the progress still completes.
  files.reads.clear();
  QImage dot(1, 1, QImage::Format_ARGB32);
  dot.fill(Qt::white);
  cache.put("characters/owl/idle.png", dot);
  cache.put("characters/fox/idle.png", dot);
  SpritePreloadNotifier again;
  await(SpritePreloader::preloadAll(again, &cache, &delivery));
  EXPECT_TRUE(files.reads.empty());
  EXPECT_EQ(again.state(), (SpritePreloadProgress{23, 23, true}));
}

// Each sheet is packed as it arrives: while the others still decode, the cache holds none of the
// full pixels of those cached (16 MB a species sheet; the preload would otherwise peak at every
// sheet unpacked at once).
TEST(SpritePreload, EachSheetKeepsOnlyItsPackedFormOnceCached) {
  ensureApp();
  CountingFiles files;
  for (const QString& p : SpritePreloader::paths())
    files.files["assets/images/" + p] = pngBytes(512, 512);
  AssetDeliveryService delivery(files.reader());
  AssetBundle empty(QStringList{});
  ImageCache cache(empty);
  SpritePreloadNotifier progress;
  std::size_t most = 0;
  progress.addListener([&] { most = std::max(most, cache.bytes()); });
  await(SpritePreloader::preloadAll(progress, &cache, &delivery));
  ASSERT_EQ(cache.count(), SpritePreloader::paths().size());
  EXPECT_LT(most, std::size_t(512 * 512 * 4));
}

TEST(SpritePreload, NotifierRules) {
  SpritePreloadNotifier n;
  EXPECT_EQ(n.state(), (SpritePreloadProgress{0, 0, false}));
  n.setTotal(0);
  EXPECT_TRUE(n.state().done);
  n.setTotal(2);
  EXPECT_EQ(n.state(), (SpritePreloadProgress{0, 2, false}));
  n.increment();
  EXPECT_FALSE(n.state().done);
  n.increment();
  EXPECT_EQ(n.state(), (SpritePreloadProgress{2, 2, true}));
  n.setTotal(5);
  n.markDone();
  EXPECT_EQ(n.state(), (SpritePreloadProgress{5, 5, true}));
}
