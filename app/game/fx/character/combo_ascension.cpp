/*
 * Plays the ascension intro as one coroutine: the body rises, flashes three times and slams down,
 * echoes and a pillar erupt around it, then a whiteout, a ghost of the intro pose and floor flames
 * close it. Several pieces run alongside the main line, which waits on the echoes and the whiteout
 * to keep time. The scene can go away during a wait, so each co_await is followed by an alive()
 * check before the sequence goes on, and phase makes the same check before it calls the caller's
 * cue.
 */
#include "fx/character/combo_ascension.h"

#include <chrono>

#include "components/fighter_component.h"
#include "core/curves.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "fx/character/character_fx.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_intro_support.h"
#include "fx/fx_host.h"

namespace grivvet::game {

using namespace std::chrono_literals;

namespace {

// The species' intro pose standing in for the body for a moment.
void showIntroPoseGhost(const ComboContext& ctx, const std::function<void(const QString&)>& phase) {
  // A missing body sprite or image ends up in the log, so the intro goes on without the ghost.
  try {
    FighterComponent* fighter = ctx.fighter;
    auto* body = fighter ? fighter->bodySprite() : nullptr;
    if (!body) throw std::runtime_error("no body sprite");
    const QString path = QStringLiteral("characters/%1/intro.png").arg(fighter->speciesName());
    const QImage image = ImageCache::shared().loadNow(path);
    if (image.isNull()) throw std::runtime_error(("missing image " + path).toStdString());
    auto* ghost =
        ctx.stage().addNew<SpriteComponent>(Sprite(image), ctx.position + QPointF(0, 4),
                                            QSizeF(ctx.width, ctx.width), Anchor::bottomCenter);
    ghost->setPriority(ctx.priority + 1);
    ghost->paint().nearest = true;
    ghost->paint().opacity = 0;
    if (phase) phase(QStringLiteral("ghost"));
    ghost->add(SequenceEffect::of(OpacityEffect::to(1, EffectTiming::linear(0.12)),
                                  MoveEffect::wait(1.15),
                                  OpacityEffect::to(0, EffectTiming::curved(1.3, Curves::easeOut)),
                                  std::make_unique<RemoveEffect>()));
    // The second step to 0 serves as a hold: the body fades for 0.55 s, stays hidden for 0.55 s
    // and returns over 0.6 s, 1.7 s in all, while the ghost fades out between 1.27 s and 2.57 s.
    body->add(SequenceEffect::of(OpacityEffect::to(0, EffectTiming::linear(0.55)),
                                 OpacityEffect::to(0, EffectTiming::linear(0.55)),
                                 OpacityEffect::to(1, EffectTiming::curved(0.6, Curves::easeIn))));
  } catch (const std::exception& e) {
    app::Debug::log(QStringLiteral("intro pose ghost error: %1").arg(e.what()));
  }
}

void pose(const ComboContext& ctx, const ComboAlive& alive, fx::FxPose p) {
  if (alive() && ctx.fighter && ctx.fighter->bodySprite()) ctx.fighter->setPose(p);
}

}  // namespace

SkyPillarOptions ascensionPillarOptions(QColor glow) {
  // The 0.45 s eruption equals the 450 ms timer in comboAscension that reports "pillar"; keep the
  // two equal, or the cue misses the moment the pillar reaches full height.
  return {.azure = true, .eruptDuration = 0.45, .spiralWrap = true, .tint = glow};
}

QCoro::Task<> comboAscension(ComboContext ctx, std::function<void(const QString&)> onPhase) {
  const ComboAlive alive(ctx);
  // The caller's cue may reach into the scene: it is only called while the scene is there.
  const std::function<void(const QString&)> phase = [alive, onPhase](const QString& name) {
    if (onPhase && alive()) onPhase(name);
  };
  WallTimers& wall = ctx.wallTimers();
  const fx::PaletteRef palette = ctx.palette ? ctx.palette : fx::abilityPalette("aether");
  const QColor core = QColor::fromRgba(palette->core), glow = QColor::fromRgba(palette->glow),
               spark = QColor::fromRgba(palette->spark);
  const QPointF p = ctx.position;
  const double w = ctx.width;
  const int r = ctx.priority;
  FighterComponent* fighter = ctx.fighter;
  Component::Ref<PositionComponent> body;
  if (fighter)
    body = fighter->bodySprite() ? static_cast<PositionComponent*>(fighter->bodySprite())
                                 : static_cast<PositionComponent*>(fighter);

  pose(ctx, alive, fx::FxPose::Idle);
  co_await wall.delay(400ms);
  if (!alive()) co_return;

  phase(QStringLiteral("rise"));
  pose(ctx, alive, fx::FxPose::Jump);
  if (body) {
    auto rise =
        MoveEffect::by(QPointF(0, -0.9 * w), EffectTiming::curved(0.45, Curves::easeOutCubic));
    // Taken before the move into add, which leaves rise empty. The fall further down covers the
    // same 0.9 * w, so the body returns to its starting height.
    auto risen = rise->completed();
    body->add(std::move(rise));
    co_await risen;
    if (!alive()) co_return;
  }

  for (int i = 0; i < 3; ++i) {
    phase(QStringLiteral("flash"));
    flashFighter(fighter, core);
    co_await wall.delay(260ms);
    if (!alive()) co_return;
  }
  // Three flashes of 260 ms and this 70 ms keep the body in the air for 850 ms.
  co_await wall.delay(70ms);
  if (!alive()) co_return;
  if (body) {
    auto fall =
        MoveEffect::by(QPointF(0, 0.9 * w), EffectTiming::curved(0.16, Curves::easeInCubic));
    auto fallen = fall->completed();
    body->add(std::move(fall));
    co_await fallen;
    if (!alive()) co_return;
  }
  pose(ctx, alive, fx::FxPose::Idle);
  phase(QStringLiteral("land"));

  spawnBackgroundFlash(ctx.scene, core);
  spawnEchoSyncedParticles(ctx.scene, ctx.torso(), {glow, spark, core}, r + 2, 3 * w);
  // Started here and awaited further down, so the squash, burst, pillar and pulses run during its
  // 1.15 + 1.05 + 0.06 = 2.26 s. Without a fighter or body sprite it finishes at once and "snap"
  // follows without that pause.
  QCoro::Task<> echoes = spawnEchoCopies(ctx.scene, fighter, 3, r, 0.55 * w, 1.05, 1.15, &wall);
  phase(QStringLiteral("echo"));

  if (body) {
    // Squashed about the current scale, so a fighter facing left keeps facing left.
    const QPointF s = body->scale();
    body->add(
        SequenceEffect::of(ScaleEffect::to(QPointF(1.14 * s.x(), 0.82 * s.y()),
                                           EffectTiming::curved(0.09, Curves::easeOut)),
                           ScaleEffect::to(s, EffectTiming::curved(0.14, Curves::easeOutBack))));
  }

  phase(QStringLiteral("erupt"));
  comboFloorBurst(ctx, QString::fromStdString(palette->name), 2.9);
  auto pillar = spawnSkyPillar(ctx.scene, p, r - 1, 2.85, 1.2 * w, ascensionPillarOptions(glow));
  (void)pillar;
  wall.start(450ms, [phase] { phase(QStringLiteral("pillar")); });
  std::function<void()> pulse = [phase] { phase(QStringLiteral("pulse")); };
  // The first pulse fires within this call and the next nominally after 2.2 * 0.24 = 0.528 s,
  // which puts "pillar" at 0.45 s between them; the seventh comes at about 2.07 s, before the
  // echoes end.
  QCoro::Task<> pulses = acceleratingFlash(ctx.scene, fighter, core, pulse, &wall);
  (void)pulses;

  co_await echoes;
  if (!alive()) co_return;
  phase(QStringLiteral("snap"));
  pose(ctx, alive, fx::FxPose::Jump);
  phase(QStringLiteral("finish"));

  QCoro::Task<> whiteout = spawnWhiteout(ctx.scene, r - 1);
  showIntroPoseGhost(ctx, phase);
  co_await wall.delay(350ms);
  if (!alive()) co_return;
  pose(ctx, alive, fx::FxPose::Idle);
  co_await whiteout;
  if (!alive()) co_return;

  phase(QStringLiteral("afterglow"));
  // Stays null without a fighter, and is tested again after the long wait because the flames may
  // be gone by then.
  Component::Ref<BurnFloorFlames> flames;
  if (fighter) {
    BurnBedOptions bed;
    bed.palette = *palette;
    flames = ctx.stage().addNew<BurnFloorFlames>(fighter, w, bed);
  }
  co_await wall.delay(3100ms);
  if (!alive()) co_return;
  phase(QStringLiteral("fade"));
  if (auto* f = flames.get()) f->extinguish();
}

}  // namespace grivvet::game
