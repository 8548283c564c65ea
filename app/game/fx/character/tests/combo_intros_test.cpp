#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "canvas/color_filter.h"
#include "components/fighter_component.h"
#include "engine/particle_system_component.h"
#include "fx/character/afterimage_fx.h"
#include "fx/character/cinematic_warmup.h"
#include "fx/character/combo_ascension.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "log/diagnostic_log.h"
#include "tests/scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

// A scene whose own log waits behind its intro, so an intro started by hand plays alone. Frames
// move game time and the wall clock together unless the scene's time scale is changed.
struct IntroScene {
  std::unique_ptr<SceneRig> rig;
  double t = 0;

  IntroScene() {
    const BattleResult r = onePunchBattle();
    rig = std::make_unique<SceneRig>(fighterOf(Species::bear, "left"),
                                     fighterOf(Species::fox, "right"), r, 7,
                                     /*skipIntro=*/false);
  }
  BattleGame& g() { return *rig->game; }
  ComboContext contextOf(FighterComponent* f, fx::PaletteRef palette = nullptr) {
    return ComboContext{g(),           f,       f->position().value(), f->width(),
                        f->priority(), palette, &rig->timers};
  }
  void frame() {
    rig->frame();
    t += 1.0 / 60;
  }
  // Frames until the task is done; the time it took, or -1 past the limit.
  double runUntilDone(const QCoro::Task<>& task, double limit = 12) {
    const double start = t;
    while (!task.isReady()) {
      if (t - start > limit) return -1;
      frame();
    }
    return t - start;
  }
  template <class T>
  std::vector<T*> all() {
    return g().childrenOfType<T>();
  }
};

TEST(ComboIntros, TableHoldsTheFourIntrosInOrder) {
  std::vector<QString> ids;
  for (const auto& [id, intro] : comboFxTemplates()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<QString>{"combo_cataclysm", "combo_ascension", "combo_overdrive",
                                       "combo_tempest"}));
  EXPECT_NE(findComboFxTemplate("combo_tempest"), nullptr);
  EXPECT_EQ(findComboFxTemplate("combo_bogus"), nullptr);
}

// How long the scene's next entry is held: the intros' own waits plus the moves they await.
TEST(ComboIntros, EachIntroHoldsTheSceneForItsLength) {
  const std::pair<const char*, double> rows[] = {{"combo_tempest", 2.34},
                                                 {"combo_overdrive", 0.95},
                                                 {"combo_cataclysm", 2.16},
                                                 {"combo_ascension", 9.07}};
  for (const auto& [id, seconds] : rows) {
    IntroScene scene;
    QCoro::Task<> running = (*findComboFxTemplate(id))(scene.contextOf(scene.g().p1View()));
    EXPECT_NEAR(scene.runUntilDone(running), seconds, 0.1) << id;
  }
}

struct Phase {
  QString name;
  double at;
};

std::vector<Phase> ascensionPhases(IntroScene& scene, FighterComponent* f, double& length) {
  std::vector<Phase> phases;
  std::function<void(const QString&)> onPhase = [&](const QString& name) {
    phases.push_back({name, scene.t});
  };
  const double start = scene.t;
  QCoro::Task<> running = comboAscension(scene.contextOf(f), onPhase);
  length = scene.runUntilDone(running);
  for (Phase& p : phases) p.at -= start;
  return phases;
}

TEST(ComboIntros, AscensionCallsItsPhasesInOrderOnTime) {
  IntroScene scene;
  double length = 0;
  const auto phases = ascensionPhases(scene, scene.g().p1View(), length);
  std::vector<QString> names;
  for (const Phase& p : phases)
    if (p.name != "ghost") names.push_back(p.name);  // only when the pose art has loaded
  const std::vector<QString> expected = {
      "rise",  "flash", "flash", "flash", "land",  "echo", "erupt",  "pulse",     "pillar", "pulse",
      "pulse", "pulse", "pulse", "pulse", "pulse", "snap", "finish", "afterglow", "fade"};
  EXPECT_EQ(names, expected);
  auto at = [&](const char* name) {
    for (const Phase& p : phases)
      if (p.name == name) return p.at;
    return -1.0;
  };
  const std::pair<const char*, double> times[] = {
      {"rise", 0.4},  {"land", 1.86},      {"echo", 1.86}, {"pillar", 2.31},
      {"snap", 4.12}, {"afterglow", 5.97}, {"fade", 9.07}};
  for (const auto& [name, when] : times) EXPECT_NEAR(at(name), when, 0.07) << name;
  EXPECT_NEAR(length, 9.07, 0.1);
}

// Everything the intro adds runs in game time; its own waits keep their wall-clock lengths.
TEST(ComboIntros, AscensionMovesRunInGameTimeAndWaitsOnTheWallClock) {
  IntroScene scene;
  scene.g().setTimeScale(2);
  double length = 0;
  const auto phases = ascensionPhases(scene, scene.g().p1View(), length);
  ASSERT_GE(phases.size(), 5u);
  EXPECT_NEAR(phases[0].at, 0.4, 0.04);  // a wall-clock wait
  // rise 0.45 s and fall 0.16 s of game time take half as long; the flash waits do not.
  EXPECT_NEAR(phases[4].at, 0.4 + 0.225 + 3 * 0.26 + 0.07 + 0.08, 0.07);
  EXPECT_EQ(phases[4].name, "land");
}

TEST(ComboIntros, AscensionLeavesEachFighterFacingItsWay) {
  for (bool right : {false, true}) {
    IntroScene scene;
    FighterComponent* f = right ? scene.g().p2View() : scene.g().p1View();
    ASSERT_NE(f->bodySprite(), nullptr);
    const QPointF before = f->bodySprite()->scale();
    const QPointF feet = f->bodySprite()->position().value();
    double length = 0;
    ascensionPhases(scene, f, length);
    EXPECT_EQ(f->bodySprite()->scale(), before) << "right " << right;
    EXPECT_NEAR(f->bodySprite()->position().value().y(), feet.y(), 1e-6);
  }
}

// Leaving the battle mid-intro: nothing resumes into the scene and no phase is cued after it.
TEST(ComboIntros, LeavingTheBattleEndsTheIntroQuietly) {
  for (double leaveAt : {0.2, 1.0, 3.0, 5.0, 7.0}) {
    IntroScene scene;
    int cuesAfter = 0;
    bool gone = false;
    std::function<void(const QString&)> onPhase = [&](const QString&) { cuesAfter += gone; };
    QCoro::Task<> running = comboAscension(scene.contextOf(scene.g().p1View()), onPhase);
    while (scene.t < leaveAt) scene.frame();
    scene.rig->game.reset();
    gone = true;
    scene.rig->timers.advance(std::chrono::seconds(12));
    EXPECT_EQ(cuesAfter, 0) << leaveAt;
  }
}

TEST(ComboIntros, CataclysmTintsItsGoldPillarExceptInFire) {
  for (const char* element : {"fire", "nature"}) {
    IntroScene scene;
    const fx::PaletteRef palette = fx::abilityPalette(element);
    QCoro::Task<> running = comboCataclysm(scene.contextOf(scene.g().p1View(), palette));
    scene.runUntilDone(running);
    scene.frame();
    const auto layers = scene.all<SpiralOverlay>();
    ASSERT_EQ(layers.size(), 2u) << element;
    for (SpiralOverlay* layer : layers) {
      if (std::string(element) == "fire") {
        EXPECT_FALSE(layer->tint().has_value());
      } else {
        EXPECT_EQ(layer->tint(), QColor::fromRgba(palette->glow));
      }
    }
  }
}

// The warm-up makes every tinted copy the intros' pillars ask for in the palettes a battle hands
// them, so their first pillar tints nothing in a shown frame; it runs only for a battle with a
// combination.
TEST(ComboIntros, WarmUpLeavesThePillarsNothingToTint) {
  IntroScene scene;
  const std::shared_ptr<Fighter> plain = fighterOf(Species::bear, "left");
  EXPECT_FALSE(warmComboCinematics(plain.get(), nullptr, QSizeF(1280, 720)));
  auto combined = fighterOf(Species::fox, "right");
  combined->slots.push_back(EntrySlot{SlotType::loop,
                                      std::int64_t(combined->slots.size()),
                                      {},
                                      fx::cutInRigCombination(Species::fox)});
  ASSERT_TRUE(warmComboCinematics(plain.get(), combined.get(), QSizeF(1280, 720)));

  auto& cache = FilteredImageCache::shared();
  const std::size_t before = cache.size();
  FighterComponent* f = scene.g().p1View();
  const QColor aether = QColor::fromRgba(fx::abilityPalette("aether")->glow);
  for (const SkyPillarOptions& options :
       {ascensionPillarOptions(aether), SkyPillarOptions{.azure = true}, SkyPillarOptions{}}) {
    QCoro::Task<> pillar =
        spawnSkyPillar(scene.g(), f->position().value(), f->priority(), 2, f->width(), options);
    scene.frame();
  }
  EXPECT_EQ(cache.size(), before);
  EXPECT_GE(scene.all<ScrollingPillar>().size(), 3u) << "the pillars stood";
}

// The scene's combo-intro step: an id outside the table plays nothing, with a log line.
TEST(ComboIntros, UnknownIntroIsSkippedWithALogLine) {
  DiagnosticLog::instance().clear();
  BattleResult r;
  BattleLog intro;
  intro.fighterId = "left";
  intro.actionName = "Combo";
  intro.comboId = "combo_x";
  intro.comboFxId = "combo_bogus";
  intro.comboStep = 0;
  r.logs = {intro};
  r.winnerId = "left";
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), r);
  rig.seconds(4);
  bool logged = false;
  for (const LogEntry& e : DiagnosticLog::instance().entries())
    logged |= e.source == "BattleGame" &&
              e.message == "No combo FX template for combo_bogus — skipping intro";
  EXPECT_TRUE(logged);
  EXPECT_EQ(rig.audio.played().count("cast_buff.mp3"), 0u);
}

// --- Primitives -------------------------------------------------------------------------------

TEST(ComboPrimitives, EchoCopiesFadeOutwardsAndParticlesReturnInStep) {
  EXPECT_DOUBLE_EQ(echoCopyOpacity(0), 0.55);
  EXPECT_DOUBLE_EQ(echoCopyOpacity(1), 0.4);
  EXPECT_NEAR(echoCopyOpacity(2), 0.25, 1e-12);
  EXPECT_DOUBLE_EQ(echoCopyOpacity(5), 0.1);
  const std::pair<double, double> reach[] = {{0, 0}, {0.575, 0.875}, {1.15, 1}, {2.2, 0}};
  for (const auto& [s, r] : reach) EXPECT_NEAR(echoSyncedReach(s), r, 1e-9) << s;
}

TEST(ComboPrimitives, EchoCopiesSurroundTheFighterFacingItsWay) {
  IntroScene scene;
  FighterComponent* f = scene.g().p2View();
  QCoro::Task<> running =
      spawnEchoCopies(scene.g(), f, 3, f->priority(), 40, 1.05, 1.15, &scene.rig->timers);
  scene.frame();
  std::vector<double> opacities;
  for (auto* copy : scene.all<SpriteAnimationComponent>())
    if (copy->priority() == f->priority() - 1) {
      opacities.push_back(copy->paint().opacity);
      EXPECT_EQ(copy->scale(), f->bodySprite()->scale());
    }
  std::sort(opacities.begin(), opacities.end());
  ASSERT_EQ(opacities.size(), 6u);
  EXPECT_NEAR(opacities[0], 0.25, 1e-9);
  EXPECT_NEAR(opacities[5], 0.55, 1e-9);
  EXPECT_NEAR(scene.runUntilDone(running), 2.26, 0.05);
}

// Callers outside the intros (a buff's echo copies) pass no timers: the pauses then run on the
// scene's wall clock, which its host drives, never on timers of their own.
TEST(ComboPrimitives, PausesWithoutTimersRunOnTheScenesWallClock) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<>(BattleGame&, FighterComponent*)> start;
    double seconds;
  };
  const Case cases[] = {
      {"echo copies",
       [](BattleGame& g, FighterComponent* f) {
         return spawnEchoCopies(g, f, 2, f->priority(), 40);
       },
       0.45 + 0.5 + 0.06},
      {"accelerating flash",
       [](BattleGame& g, FighterComponent* f) { return acceleratingFlash(g, f, Qt::white); },
       2.2 * (0.24 + 0.2 + 0.17 + 0.14 + 0.11 + 0.08 + 0.06)},
      {"hover and slam",
       [](BattleGame& g, FighterComponent* f) { return hoverAndSlam(g, f, 30, 0.5); },
       0.4 + 0.5 + 0.16},
  };
  for (const Case& c : cases) {
    IntroScene scene;
    QCoro::Task<> running = c.start(scene.g(), scene.g().p1View());
    EXPECT_NEAR(scene.runUntilDone(running, 5), c.seconds, 0.06) << c.name;
  }
}

TEST(ComboPrimitives, ForwardAfterimagesTrailTheDashAndFade) {
  IntroScene scene;
  FighterComponent* f = scene.g().p1View();
  auto copies = [&] {
    int n = 0;
    for (auto* c : scene.all<SpriteAnimationComponent>()) n += c->priority() == f->priority() - 1;
    return n;
  };
  const int before = copies();
  spawnForwardAfterimages(scene.g(), f, 0.5);
  const double start = scene.t;
  auto at = [&](double s) {
    while (scene.t - start < s) scene.frame();
    return copies() - before;
  };
  // One every 0.1 s, each gone 0.35 s after it came.
  EXPECT_EQ(at(0.08), 0);
  EXPECT_EQ(at(0.13), 1);
  EXPECT_EQ(at(0.33), 3);
  EXPECT_EQ(at(0.53), 4);  // the first has faded
  for (int i = 0; i < 40; ++i) scene.frame();
  EXPECT_EQ(copies(), before);
}

// The spiral holds at least until 0.1 s before it fades over 0.45 s.
TEST(ComboPrimitives, WindSpiralHoldsThenFades) {
  for (const auto& [seconds, gone] : {std::pair{3.0, 3.0}, std::pair{0.3, 0.55}}) {
    IntroScene scene;
    auto running = spawnWindSpiralWrap(scene.g(), scene.g().p1View(), seconds);
    EXPECT_TRUE(running.isReady());
    const double start = scene.t;
    while (scene.t - start < gone - 0.05) scene.frame();
    EXPECT_EQ(scene.all<SpiralOverlay>().size(), 2u) << seconds;
    while (scene.t - start < gone + 0.05) scene.frame();
    EXPECT_TRUE(scene.all<SpiralOverlay>().empty()) << seconds;
  }
}

TEST(ComboPrimitives, SceneParticlesRiseFromBelowOrFallFromAbove) {
  IntroScene scene;
  const double h = scene.g().viewSize().height();
  for (double v : {120.0, -140.0}) {
    spawnSceneParticles(scene.g(), {Qt::white}, 50, 5, v);
    scene.frame();
    auto systems = scene.all<ParticleSystemComponent>();
    ASSERT_FALSE(systems.empty());
    auto* group = dynamic_cast<ParticleGroup*>(systems.back()->particle());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->children().size(), 50u);
    for (const auto& child : group->children()) {
      auto* square = dynamic_cast<AcceleratedParticle*>(child.get());
      ASSERT_NE(square, nullptr);
      // One frame in: back out the frame's motion by the particle's own speed limit.
      const double y = square->position().y();
      if (v > 0) {
        EXPECT_GE(y, 0.55 * h - 5);
        EXPECT_LE(y, h + 1);
      } else {
        EXPECT_GE(y, -80 - 1);
        EXPECT_LE(y, -20 + 5);
      }
    }
    systems.back()->removeFromParent();
    scene.frame();
  }
}

TEST(ComboPrimitives, WhiteoutCompletesOnceFadedAndGone) {
  IntroScene scene;
  QCoro::Task<> running = spawnWhiteout(scene.g(), 3);
  EXPECT_NEAR(scene.runUntilDone(running), 1.85, 0.04);
}

TEST(ComboPrimitives, SpiralTileRepeatsUpwardsAndShadesFollowTheTint) {
  const QImage& tile = spiralCylinderTile();
  EXPECT_EQ(&tile, &spiralCylinderTile());
  ASSERT_EQ(tile.size(), QSize(256, 256));
  // Strand k at height a sits at x = 128 (1 - cos 2 pi m), m = (a + k / 3) mod 1, drawn where
  // m <= 0.5: a quarter of the way down only strand 0 shows, at the centre; half way down,
  // strand 2 at x = 64 and strand 0 at the right edge.
  auto inked = [&](int x, int y) { return qAlpha(tile.pixel(x, y)) > 128; };
  EXPECT_TRUE(inked(128, 64));
  EXPECT_FALSE(inked(64, 64));
  EXPECT_TRUE(inked(64, 128));
  EXPECT_FALSE(inked(128, 128));
  EXPECT_TRUE(inked(250, 128));
  EXPECT_EQ(spiralBackShade(std::nullopt), QColor::fromRgba(0xFF8DA6ABu));
  const QColor red = spiralBackShade(QColor(Qt::red));
  EXPECT_EQ(red.hsvHue(), 0);
  EXPECT_NEAR(red.hsvSaturationF(), 0.3, 0.01);
  EXPECT_NEAR(red.valueF(), 0.67, 0.01);
}

// The pillar's layers blend straight into the frame: the pixels the painter's own clipped,
// stretched drawing gives (a level apart at most, where the engine rounds at 16 bits), in each
// pose a pillar takes: standing, rising, mirrored (the back spiral), half faded, at fractional
// places, and after scrolling, which must show.
TEST(ComboPrimitives, PillarLayersDrawTheirPixelsDirectly) {
  auto art = [](int seed) {
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const int a = (x * 7 + y * 3 + seed * 31) % 5 == 0 ? 0 : 40 + (x * y + seed) % 216;
        image.setPixel(x, y, qRgba(a * ((x + seed) % 9) / 8, a * (y % 5) / 4, a, a));
      }
    return image;
  };
  QImage backdrop(240, 260, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < backdrop.height(); ++y)
    for (int x = 0; x < backdrop.width(); ++x)
      backdrop.setPixel(x, y, qRgb(x % 256, (3 * y) % 256, (x + y) % 256));
  auto draw = [&](Component& layer, QTransform transform, bool throughPainter) {
    QImage frame = backdrop;
    QPainter p(&frame);
    // A clip of the whole frame leaves the drawing to the painter, as before.
    if (throughPainter) p.setClipRect(frame.rect());
    p.setTransform(transform);
    layer.render(p);
    return frame;
  };
  auto levelsApart = [](const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int((a.pixel(x, y) >> shift) & 0xff) -
                                           int((b.pixel(x, y) >> shift) & 0xff)));
    return worst;
  };
  ScrollingPillar pillar(art(1), art(2), art(3), QSizeF(97.4, 230.6));
  SpiralOverlay back(true, QColor(Qt::cyan), QSizeF(97.4, 230.6));
  SpiralOverlay front(false, QColor(Qt::cyan), QSizeF(97.4, 230.6));
  const struct {
    const char* name;
    QTransform transform;
  } poses[] = {
      {"standing", QTransform::fromTranslate(60.3, 12.6)},
      {"rising", QTransform::fromTranslate(70.5, 150).scale(1, 0.37)},
      {"wider", QTransform::fromTranslate(10.25, 4).scale(1.6, 1)},
  };
  for (Component* layer : std::initializer_list<Component*>{&pillar, &back, &front})
    for (const auto& pose : poses)
      for (double opacity : {1.0, 0.41}) {
        SCOPED_TRACE(::testing::Message() << pose.name << " opacity " << opacity);
        dynamic_cast<HasPaint*>(layer)->paint().opacity *= opacity;
        const QImage before = draw(*layer, pose.transform, false);
        EXPECT_LE(levelsApart(before, draw(*layer, pose.transform, true)), 1);
        EXPECT_NE(before, backdrop);
        layer->update(0.1);
        const QImage after = draw(*layer, pose.transform, false);
        EXPECT_NE(after, before) << "the scroll shows";
        EXPECT_LE(levelsApart(after, draw(*layer, pose.transform, true)), 1);
        dynamic_cast<HasPaint*>(layer)->paint().opacity /= opacity;
      }
}

TEST(ComboPrimitives, StageJoltShrinksFromSixToTwoPointFourUnits) {
  const auto o = stageJoltOffsets({QPointF(0, 1), QPointF(1, 0), QPointF(0.5, 0), QPointF(1, 1)});
  EXPECT_EQ(o[0], QPointF(-6, 6));
  EXPECT_EQ(o[1], QPointF(4.8, -4.8));
  EXPECT_NEAR(o[2].x(), 0, 1e-12);
  EXPECT_NEAR(o[2].y(), -3.6, 1e-12);
  EXPECT_NEAR(o[3].x(), 2.4, 1e-12);
  EXPECT_NEAR(o[3].y(), 2.4, 1e-12);
}

// The jolt moves the camera within its reach and leaves it where it was after 0.22 s, on top of
// the scene's own per-frame camera placement.
TEST(ComboPrimitives, StageJoltMovesTheCameraAndReturnsItToRest) {
  IntroScene s;
  s.frame();
  const QPointF rest = s.g().camera().position();
  shakeStage(s.g());
  shakeStage(s.g());  // two at once add up
  double farthest = 0;
  for (int i = 0; i < 12; ++i) {
    s.frame();
    const QPointF d = s.g().camera().position() - rest;
    farthest = std::max(farthest, std::hypot(d.x(), d.y()));
  }
  EXPECT_GT(farthest, 0);
  EXPECT_LE(farthest, 2 * 6 * std::sqrt(2.0) + 1e-9);
  for (int i = 0; i < 3; ++i) s.frame();
  EXPECT_EQ(stageJoltOffset(s.g()), QPointF());
  EXPECT_EQ(s.g().camera().position(), rest);
}

}  // namespace
}  // namespace grivvet::game
