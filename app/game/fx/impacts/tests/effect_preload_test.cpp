/*
 * These tests preload effect sheets from an image cache filled in memory, then check what the
 * sheet registry holds and how the art steps ran. A run looks up the known sheet names, cuts and
 * registers those whose image it finds, and also runs the registered art steps. Sheets and steps
 * live in registries shared by the whole process, so the fixture empties both before and after
 * each case.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <stdexcept>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "log/diagnostic_log.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// Member order matters: the bundle is built on the directory's path and the cache on the bundle.
// The directory stays empty, so only images handed to put can be found.
struct Preload : ::testing::Test {
  QTemporaryDir dir;
  AssetBundle bundle{QStringList{dir.path()}};
  ImageCache cache{bundle};
  void SetUp() override {
    clearFxSheets();
    clearSteps();
  }
  void TearDown() override {
    clearFxSheets();
    clearSteps();
  }
  // There is no removal call here, so each known step name is overwritten with an empty function,
  // which the run tolerates.
  static void clearSteps() {
    for (const auto& name : fxArtStepOrder()) registerFxArtStep(name, {});
  }
  // The key must match the path the preload asks for: nature_puff becomes fx/nature_puff.png.
  void put(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    cache.put(QStringLiteral("fx/") + name + QStringLiteral(".png"), image);
  }
  // Blocks until the coroutine has finished, so the checks can follow directly.
  void run() { QCoro::waitFor(probeFireHitSheet(cache)); }
};

}  // namespace

TEST_F(Preload, SheetsAreCutAsGridsOrStrips) {
  EXPECT_EQ(fxPreloadSheetNames().size(), 60);
  EXPECT_FALSE(fxSheet(QStringLiteral("white_splash_anime")));
  put(QStringLiteral("projectile_sheet"), 256, 256);
  put(QStringLiteral("white_splash_anime"), 1200, 100);
  run();
  const auto grid = fxSheet(QStringLiteral("projectile_sheet"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->columns(), 4);
  EXPECT_EQ(grid->rows(), 4);
  const auto strip = fxSheet(QStringLiteral("white_splash_anime"));
  ASSERT_TRUE(strip);
  // 1200 by 100 gives twelve square cells of the image's height, while the 256 by 256 sheet above
  // is cut into four by four cells of 64.
  EXPECT_EQ(strip->columns(), 12);
  EXPECT_EQ(strip->sprite(0).sourceSize(), QSizeF(100, 100));
  // Missing names stay absent and out of the cache; the run went on past them.
  EXPECT_FALSE(fxSheet(QStringLiteral("nature_puff")));
  EXPECT_FALSE(cache.contains(QStringLiteral("fx/nature_puff.png")));
}

TEST_F(Preload, ASecondRunKeepsEveryEntryAndRetriesOnlyTheMissing) {
  put(QStringLiteral("barrier_pane"), 64, 64);
  run();
  const auto first = fxSheet(QStringLiteral("barrier_pane"));
  ASSERT_TRUE(first);
  put(QStringLiteral("barrier_pane"), 32, 32);  // a changed file is not read again
  put(QStringLiteral("nature_puff"), 48, 16);
  run();
  // Compares the entry itself, so a sheet rebuilt from the 32 by 32 image would fail even if it
  // looked alike.
  EXPECT_EQ(fxSheet(QStringLiteral("barrier_pane")), first);
  EXPECT_TRUE(fxSheet(QStringLiteral("nature_puff")));
}

TEST_F(Preload, ArtStepsRunInTheirOrderAndAFailingStepIsLoggedNotFatal) {
  std::vector<QString> ran;
  auto step = [&ran](QString name, bool fail) {
    // The captures live in the closure and not in the coroutine frame, so the registered function
    // must stay alive while its step runs. The throw is kept in the task and surfaces where the
    // task is awaited.
    return [&ran, name, fail](ImageCache&) -> QCoro::Task<> {
      ran.push_back(name);
      if (fail) throw std::runtime_error("no art");
      co_return;
    };
  };
  // Registered out of order: the fixed order holds.
  registerFxArtStep(QStringLiteral("loadStoneSkinArt"), step(QStringLiteral("stone"), false));
  // The failing step sits between the other two in the fixed order, so the stone step running
  // after it proves that the run went on.
  registerFxArtStep(QStringLiteral("bakeBarrierBacks"), step(QStringLiteral("backs"), true));
  registerFxArtStep(QStringLiteral("bakeBarrierFronts"), step(QStringLiteral("fronts"), false));
  // The log is shared, so older entries must not satisfy the search below.
  DiagnosticLog::instance().clear();
  run();
  EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("fronts"), QStringLiteral("backs"),
                                       QStringLiteral("stone")}));
  bool logged = false;
  for (const auto& e : DiagnosticLog::instance().entries())
    logged |= e.message.contains(QStringLiteral("bakeBarrierBacks")) &&
              e.error.contains(QStringLiteral("no art"));
  EXPECT_TRUE(logged);
}
