#include <gtest/gtest.h>

#include <QImage>

#include "battle_game.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

struct WallStage {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  fxtest::FakeFighter* fighter = nullptr;
  int blockSounds = 0;
  explicit WallStage(bool art) {
    // A scene earlier in this process may have loaded the floor bursts, whose pieces outlive the
    // wall: every case starts from the same empty store.
    fx::FxTimelineStore::reset();
    fx::clearFxSheets();
    if (art)
      for (const char* name :
           {"wind_barrier_back", "wind_barrier_front", "poison_barrier_back_concept"}) {
        QImage image(256, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(120, 200, 230));
        fx::registerFxSheet(QString::fromLatin1(name), std::make_shared<SpriteSheet>(image, 64));
      }
    game->resize(QSizeF(1280, 720));
    game->onAbilitySlotSfx = [this](const QString&, const QString& slot, const QString&, double) {
      blockSounds += slot == QLatin1String("block");
    };
    fighter = game->addNew<fxtest::FakeFighter>(QPointF(400, 600), QSizeF(250, 250));
    fighter->setPriority(10);
    game->tick(0);
  }
  ~WallStage() { fx::clearFxSheets(); }
  int count(auto pred) const {
    int n = 0;
    for (const auto& c : game->children()) n += pred(c.get());
    return n;
  }
  int motes() const {
    return count([](Component* c) { return dynamic_cast<BarrierOrbitParticle*>(c) != nullptr; });
  }
  int sprites() const {
    return count([](Component* c) {
      return dynamic_cast<SpriteComponent*>(c) || dynamic_cast<SpriteAnimationComponent*>(c);
    });
  }
};

}  // namespace

TEST(BarrierWall, FlickerAndTintArePureFunctionsOfTime) {
  int dips = 0;
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 0.01;
    const double f = barrierFlicker(t);
    EXPECT_EQ(f, barrierFlicker(t));
    EXPECT_GE(f, 0.58 - 1e-9);
    EXPECT_LE(f, 1.0);
    dips += f < 1;
  }
  EXPECT_GT(dips, 0);
  const auto& wind = *fx::abilityPalette("wind");
  const QColor start = barrierCycleTint(wind, 0);
  EXPECT_EQ(start.valueF(), 1.0f);
  EXPECT_EQ(barrierCycleTint(wind, 2.6).rgb(), start.rgb());  // a 2.6 s cycle
}

TEST(BarrierWall, RisesWithMotesExitsOnTimeAndLeavesNothing) {
  WallStage s(true);
  const int before = int(s.game->children().size());
  Component::Ref<BarrierWall> wall(
      s.game->addNew<BarrierWall>(s.fighter, true, 12, 2.5, BarrierWallOptions{}));
  s.game->tick(0);
  ASSERT_TRUE(wall);
  EXPECT_TRUE(wall->hasArt());
  EXPECT_TRUE(wall->raised());
  EXPECT_EQ(wall->backSheetName(), QStringLiteral("wind_barrier_back"));
  s.game->tick(1.0 / 60);
  EXPECT_EQ(s.motes(), 72);
  EXPECT_EQ(s.sprites(), 2);
  for (int i = 0; i < 60 * 2.3 - 2; ++i) s.game->tick(1.0 / 60);
  EXPECT_TRUE(wall->exiting());
  for (int i = 0; i < 20; ++i) s.game->tick(1.0 / 60);
  EXPECT_FALSE(wall);
  s.game->tick(0);
  EXPECT_EQ(int(s.game->children().size()), before);
}

TEST(BarrierWall, BlockedHitsReactOnEveryWallOfTheFighter) {
  WallStage s(true);
  auto* a = s.game->addNew<BarrierWall>(s.fighter, true, 12, 5.0, BarrierWallOptions{});
  auto* b = s.game->addNew<BarrierWall>(s.fighter, true, 12, 5.0, BarrierWallOptions{});
  for (int i = 0; i < 40; ++i) s.game->tick(1.0 / 60);
  const int motes = s.motes();
  EXPECT_EQ(motes, 144);
  triggerBarrierBlockFor(*s.game, s.fighter);
  s.game->tick(0);
  EXPECT_EQ(s.blockSounds, 2);
  EXPECT_EQ(s.motes(), motes + 12);  // 6 burst motes each, no new ring of 72
  EXPECT_NEAR(a->blockPulse(), 0.5, 1e-9);
  EXPECT_NEAR(b->blockPulse(), 0.5, 1e-9);
  s.game->tick(0.1);
  EXPECT_NEAR(a->blockPulse(), 0.5 - 0.18, 1e-6);
}

TEST(BarrierWall, PoisonWallsReleaseBubblesAndMissingArtFallsBack) {
  {
    WallStage s(true);
    s.game->addNew<BarrierWall>(
        s.fighter, false, 12, 3.0,
        BarrierWallOptions{.backSheetName = {}, .floorElement = QStringLiteral("poison")});
    s.game->tick(0);
    s.game->tick(0);
    EXPECT_EQ(s.motes(), 24);
  }
  {
    WallStage s(false);
    Component::Ref<BarrierWall> wall(
        s.game->addNew<BarrierWall>(s.fighter, true, 12, 3.0, BarrierWallOptions{}));
    s.game->tick(0);
    ASSERT_TRUE(wall);
    EXPECT_FALSE(wall->hasArt());
    EXPECT_EQ(s.sprites(), 0);
    int rects = 0;
    for (const auto& c : wall->children())
      rects += dynamic_cast<RectangleComponent*>(c.get()) != nullptr;
    EXPECT_EQ(rects, 2);
  }
}

TEST(BarrierWall, FighterLeavingTakesTheWallAtOnce) {
  WallStage s(true);
  Component::Ref<BarrierWall> wall(
      s.game->addNew<BarrierWall>(s.fighter, true, 12, 10.0, BarrierWallOptions{}));
  for (int i = 0; i < 10; ++i) s.game->tick(1.0 / 60);
  s.fighter->removeFromParent();
  s.game->tick(1.0 / 60);
  s.game->tick(1.0 / 60);
  EXPECT_FALSE(wall);
  EXPECT_EQ(s.motes(), 0);
  EXPECT_EQ(s.sprites(), 0);
}

TEST(BarrierWall, MotesOnlyBarrierBlocksOnceAndClearsUp) {
  WallStage s(false);
  Component::Ref<BarrierParticlesFx> fx(s.game->addNew<BarrierParticlesFx>(s.fighter, 12));
  s.game->tick(0);
  s.game->tick(0);
  EXPECT_EQ(s.motes(), 72);
  for (int i = 0; i < 66; ++i) s.game->tick(1.0 / 60);
  ASSERT_TRUE(fx);
  EXPECT_TRUE(fx->blocked());
  s.game->tick(0);
  EXPECT_EQ(s.motes(), 78);
  for (int i = 0; i < 66; ++i) s.game->tick(1.0 / 60);
  EXPECT_FALSE(fx);
  EXPECT_EQ(s.motes(), 0);
}
