// grivvet_hit_gallery: the hit and impact effects on two fighters, rendered to PNG files.
//   grivvet_hit_gallery hits_impacts --frames 120 --every 10 --size 1280x720 --out dir
// Scenes: hits_impacts (the six procedural impacts and the element strips), hits_reactions
// (stun, splashes, laser bolts, the spike volley and burst), hits_walls (barrier walls),
// hits_zones (status zones, drain, charge), hits_swarms (every piece swarm), hits_fighters
// (echoes, dash trails, fire paw, floor fire, flame flash, HP-bar stream, vine burst).

#include <QCoreApplication>

#include <functional>
#include <memory>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/frame_client.h"
#include "core/test_scenes.h"
#include "core/wall_timers.h"
#include "engine/effect.h"
#include "fx/ability/ability_palette.h"
#include "fx/impacts/ability_hits.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/dash_trail_fx.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/life_drain.h"
#include "fx/impacts/piece_particles.h"
#include "fx/impacts/spike_burst.h"
#include "fx/impacts/status_zones.h"
#include "simulation/fighter_archetype.h"
#include "tools/display_font_support.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;

// Two idle fighters on the stage (no battle to play); `script` runs every `period` seconds once
// both stand, with the round number.
class GalleryClient : public FrameClient {
 public:
  using Script = std::function<void(BattleGame&, FighterComponent&, FighterComponent&, int)>;
  GalleryClient(Script script, double period) : script_(std::move(script)), period_(period) {
    testing::useDisplayFont();
    BattleSetup setup;
    setup.audio = &audio_;
    setup.p1Fighter = std::make_shared<Fighter>(
        GrivvetConfig::getArchetypeBySpecies(Species::bear)->createFighter());
    setup.p2Fighter = std::make_shared<Fighter>(
        GrivvetConfig::getArchetypeBySpecies(Species::fox)->createFighter());
    setup.seed = 3;
    setup.skipIntro = true;
    setup.wallTimers = &timers_;
    game_ = std::make_unique<BattleGame>(std::move(setup));
  }
  void attach(FrameHost* host) override { game_->frameClient().attach(host); }
  void resize(QSize size, double dpr) override { game_->frameClient().resize(size, dpr); }
  void update(double dt) override {
    QCoreApplication::processEvents();
    game_->frameClient().update(dt);
    auto* a = game_->p1View();
    auto* b = game_->p2View();
    if (!a || !b || !a->isMounted() || !b->isMounted()) return;
    clock_ += dt;
    if (clock_ >= next_) {
      script_(*game_, *a, *b, round_++);
      next_ += period_;
    }
  }
  void render(QPainter& painter, QSizeF size, double dpr) override {
    game_->frameClient().render(painter, size, dpr);
  }

 private:
  RecordingBattleAudio audio_;
  // Never advanced: without a log the scene ends the battle (a K.O.) once its end-of-log wait
  // runs out; the gallery is a stage without turns.
  FakeWallTimers timers_;
  std::unique_ptr<BattleGame> game_;
  Script script_;
  double period_;
  double clock_ = 0, next_ = 0.3;
  int round_ = 0;
};

QPointF chest(const PositionComponent& f) {
  return f.position().value() - QPointF(0, 0.5 * f.height());
}

void impacts(BattleGame& g, FighterComponent& a, FighterComponent& b, int) {
  const char* kinds[] = {"physical", "poison", "bleed", "electric", "tech", "fire"};
  const double w = g.size().width();
  // The procedural body of every kind on top (the shape forces it), the elements' own choice
  // (the hit sprite where its timeline is loaded) below.
  for (int i = 0; i < 6; ++i) {
    const QString element = QString::fromLatin1(kinds[i]);
    spawnProceduralImpact(
        g, element, QPointF(w * (i + 0.5) / 6, 170), 900,
        {.clamp = false, .outward = QPointF(1, 0), .shapeOverride = *impactShapeFor(element)});
    spawnProceduralImpact(g, element, QPointF(w * (i + 0.5) / 6, 380), 900,
                          {.clamp = false, .outward = QPointF(1, 0)});
  }
  fx::spawnElementImpactStrip(g, QStringLiteral("impact_nature"), chest(a), a.priority() + 2, 260);
  fx::spawnElementImpactStrip(g, QStringLiteral("impact_aether"), chest(b), b.priority() + 2, 260);
}

void reactions(BattleGame& g, FighterComponent& a, FighterComponent& b, int round) {
  switch (round % 3) {
    case 0:
      fx::spawnStunFx(g, &a, a.priority() + 1, QStringLiteral("bear_roar"),
                      fx::abilityPalette("electric"), 2.4);
      spawnWhiteSplash(g, chest(b), b.priority() + 2, -1);
      spawnLaserBolts(
          g, chest(a) + QPointF(60, 0), [](int, QPointF) {}, &b, 4);
      break;
    case 1:
      spawnSpikeVolley(
          g, &b, [](int, QPointF) {}, &a, 15);
      spawnWhiteSplash(g, chest(a) + QPointF(40, 0), a.priority() + 2, 1,
                       {.colors = {Qt::white, QColor(150, 220, 255)}});
      break;
    default:
      spawnSpikeBurst(g, &b);
      spawnNaturePuff(g, &a, a.priority() + 2);
      break;
  }
}

void swarms(BattleGame& g, FighterComponent&, FighterComponent&, int) {
  const auto& elements = pieceSwarmElements();
  const double w = g.size().width();
  for (std::size_t i = 0; i < elements.size(); ++i)
    spawnPieceSwarm(g, elements[i], QPointF(w * (i + 0.5) / elements.size(), 260), 900);
}

// A wall of each element in turn on the left (blocked once), the fallback form on the right with
// the motes-only barrier every other round.
void walls(BattleGame& g, FighterComponent& a, FighterComponent& b, int round) {
  const char* elements[] = {"wind",   "fire",   "poison", "bleed", "electric",
                            "aether", "nature", "tech",   "shadow"};
  const QString e = QString::fromLatin1(elements[round % 9]);
  g.addNew<BarrierWall>(&a, true, a.priority() + 2, 1.9,
                        BarrierWallOptions{.backSheetName = {}, .floorElement = e});
  if (round == 0)
    g.addNew<BarrierWall>(&b, false, b.priority() + 2, 30.0,
                          BarrierWallOptions{.backSheetName = QStringLiteral("no_such_sheet"),
                                             .floorElement = QStringLiteral("tech")});
  if (round % 2 == 1) g.addNew<BarrierParticlesFx>(&b, b.priority() + 2);
  g.addGameDelayed(0.9, [&g, &a] { triggerBarrierBlockFor(g, &a); });
}

// Zones, auras, a drain and the charge on both fighters.
void zones(BattleGame& g, FighterComponent& a, FighterComponent& b, int round) {
  if (round % 2 == 0) {
    g.addNew<IgniteZone>(QStringLiteral("bear_firepaw"), a.priority() + 1, 4, &a, 3.0);
    g.addNew<DebuffAura>(&b, b.priority() + 1, 3.0);
    g.addNew<SpiralSquares>(&b, b.priority() + 1, std::vector<QColor>{}, 60, 3.0);
    g.addNew<BuffEmberEmitter>(&a, std::vector<QColor>{QColor(255, 200, 90), Qt::white},
                               a.priority() + 1, 3.0);
  } else {
    g.addNew<PoisonCloud>(b.priority() + 1, &b);
    spawnLifeDrain(
        g, &b, [](int, QPointF) {}, &a, 8);
    spawnChargeFx(g, a.position().value(), QColor(255, 233, 92), QStringLiteral("electric"), &a);
    spawnDefenseDebuffFx(g, &b);
    spawnAirStreaks(g, &a);
  }
}

// A dash there and back over `seconds` each way.
void dash(FighterComponent& f, double by, double seconds) {
  f.add(SequenceEffect::of(MoveEffect::by({by, 0}, EffectTiming::linear(seconds)),
                           MoveEffect::by({-by, 0}, EffectTiming::linear(seconds))));
}

// The reactions on a fighter: echoes, trails, the fire paw, floor fire, flame flash, the HP-bar
// stream and the vine burst, two at a time.
void fighters(BattleGame& g, FighterComponent& a, FighterComponent& b, int round) {
  switch (round % 4) {
    case 0:
      g.addNew<EvasionEchoes>(&a, a.priority() - 3, 1.5);
      spawnHpBarStream(&g, &b, false);
      break;
    case 1:
      dash(a, 260, 0.4);
      spawnFireTrail(g, &a, 0.4);
      dash(b, -260, 0.4);
      spawnSparkleTrail(g, &b, fx::abilityPalette("aether")->burst(), 0.4);
      break;
    case 2:
      spawnFlameFlash(g, &a);
      spawnVineBurst(g, &b);
      break;
    default:
      spawnFirepawHit(g, &a, &b);
      spawnCasterFloorFire(&g, &a);
      break;
  }
}

const bool registered = [] {
  TestScenes::add({"hits_impacts", "the six procedural impacts and the element strips",
                   [] { return std::make_unique<GalleryClient>(impacts, 0.5); }, QSize(1280, 720)});
  TestScenes::add({"hits_reactions", "stun, splashes, laser bolts, spike volley and burst",
                   [] { return std::make_unique<GalleryClient>(reactions, 1.0); },
                   QSize(1280, 720)});
  TestScenes::add({"hits_walls", "a barrier wall of every element, blocked, and the fallback",
                   [] { return std::make_unique<GalleryClient>(walls, 2.0); }, QSize(1280, 720)});
  TestScenes::add({"hits_zones", "zones, auras, a drain, a charge and the defence icon",
                   [] { return std::make_unique<GalleryClient>(zones, 1.6); }, QSize(1280, 720)});
  TestScenes::add({"hits_fighters", "echoes, dash trails, fire paw, flame flash, vine burst",
                   [] { return std::make_unique<GalleryClient>(fighters, 1.6); },
                   QSize(1280, 720)});
  TestScenes::add({"hits_swarms", "a piece swarm of every element",
                   [] { return std::make_unique<GalleryClient>(swarms, 0.6); }, QSize(1280, 720)});
  return true;
}();

}  // namespace
