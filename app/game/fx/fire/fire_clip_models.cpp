/*
 * Turns tagged timeline clips into procedural fire and keeps it in step with the clip from frame
 * to frame. A clip is claimed by kind, tags and mode; drive then gives its slot a FireModelState
 * on first use and takes either the beam path or the particle path. That state links the frames:
 * it tells whether the effect has been spawned, and an inactive frame resets it so that the clip
 * can play again. Slots also meet, since a burst searches the other slots' states for a running
 * orb to detonate before it makes a blast of its own.
 */
#include "fx/fire/fire_clip_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "components/fighter_component.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/clip_model_drivers.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/fire_model_tint.h"
#include "fx/fire/magma_urn_fx.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fire/procedural_flame_beam.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/particle_flight.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

bool hasTag(const FxClip& clip, const char* tag) {
  return std::find(clip.particleLayers.begin(), clip.particleLayers.end(), tag) !=
         clip.particleLayers.end();
}

// Without a host this is a default QSizeF, whose width and height are -1 and not 0.
QSizeF viewportOf(Game* game) {
  const FxHost* host = fxHostOf(game);
  return host ? host->viewSize() : QSizeF();
}

}  // namespace

// The model is neither removed nor forgotten and the spawn fields keep their values; only an
// inactive frame in driveModel resets those.
void FireModelState::despawn() {
  if (auto* c = carrier.get()) c->removeFromParent();
  if (auto* b = beam.get()) b->removeFromParent();
  carrier = nullptr;
  beam = nullptr;
}

// A beam needs the fireModel tag. A particle clip tagged fireSwarm is claimed whatever its mode,
// while any other needs both fireModel and a listed mode, so an "orb" without the tag is left
// alone.
bool FireClipModels::claims(const FxClip& clip) const {
  if (clip.kind == FxClipKind::beam) return hasTag(clip, "fireModel");
  if (clip.kind != FxClipKind::particle) return false;
  if (hasTag(clip, "fireSwarm")) return true;
  // These have to match the mode branches of driveModel: a mode listed only here would be claimed
  // and then draw nothing.
  static const std::array<const char*, 5> modes = {"orb", "edge", "burst", "debris", "floorBurst"};
  return hasTag(clip, "fireModel") &&
         std::any_of(modes.begin(), modes.end(), [&](const char* m) { return clip.mode == m; });
}

void FireClipModels::drive(const ClipModelContext& ctx) {
  if (!ctx.slot || !ctx.clip || !ctx.player) return;
  // Both paths below cast this state without checking its type, so it has to exist as a
  // FireModelState before they run.
  if (!ctx.slot->state) ctx.slot->state = std::make_shared<FireModelState>();
  if (ctx.clip->kind == FxClipKind::beam)
    driveFlameBeam(ctx);
  else
    driveModel(ctx);
}

void FireClipModels::driveFlameBeam(const ClipModelContext& ctx) {
  auto* state = static_cast<FireModelState*>(ctx.slot->state.get());
  auto* host = ctx.player->host();
  // Dropping the reference along with the beam lets the next active frame build a new one.
  if (!ctx.active || !ctx.game || !host) {
    if (auto* b = state->beam.get()) b->removeFromParent();
    state->beam = nullptr;
    return;
  }
  const FxClip& clip = *ctx.clip;
  // Recolour, spark tint and priority are fixed when the beam is made; the fields written further
  // down are the ones that follow the clip each frame.
  if (!state->beam) {
    const AbilityPalette* palette = ctx.player->paletteOf(clip);
    auto beam = std::make_unique<game::ProceduralFlameBeam>(
        game::fireToneRecolor(palette), game::fireSparkTintFor(palette), host->width());
    beam->setPriority(clip.priority ? *clip.priority
                                    : host->priority() + clip.priorityRel.value_or(8));
    state->beam = ctx.game->add(std::move(beam));
    ctx.player->trackSpawned(state->beam.get());
  }
  auto* beam = state->beam.get();
  const double t = ctx.localTime();
  double dir;
  // The beam points at the enemy, with equal x counting as right. Without an enemy the host's flip
  // decides, and right is the last resort.
  if (auto* enemy = ctx.player->fighterFor())
    dir = enemy->x() >= host->x() ? 1 : -1;
  else if (auto* f = asFxFighter(host))
    dir = f->isVlipped() ? -1 : 1;
  else
    dir = 1;
  const double k = clip.sizeRel.h > 0 ? clip.sizeRel.h : 0.42;
  beam->clipTime = t;
  beam->dir = dir;
  // The origin lies 0.42 host widths ahead: at x 100, width 200 and dir -1 it is 100 - 84 = 16.
  // The vertical keyframe is also measured in host widths, although the base offset uses the
  // height.
  beam->originX = host->x() + host->width() * dir * 0.42;
  beam->originY = host->y() - host->height() * 0.52 + clip.keyframes.posY(t) * host->width();
  // The far end lies 200 past the screen edge, so it stays out of sight: for a view 1000 wide,
  // 1200 to the right or -200 to the left.
  beam->endX = dir > 0 ? viewportOf(ctx.game).width() + 200 : -200;
  beam->thickness = host->height() * k * clip.keyframes.scaleAt(t);
  beam->opacity = clip.keyframes.opacityAt(t);
}

void FireClipModels::driveModel(const ClipModelContext& ctx) {
  auto* state = static_cast<FireModelState*>(ctx.slot->state.get());
  auto* H = ctx.player->host();
  // The carrier is removed, but the model is only let go of and stays in the game. Clearing the
  // spawn fields is what allows a replayed clip to spawn again.
  if (!ctx.active || !ctx.game || !H) {
    if (auto* c = state->carrier.get()) c->removeFromParent();
    state->carrier = nullptr;
    state->model = nullptr;
    state->lastSpawnX.reset();
    state->floorY.reset();
    state->spawned = false;
    state->spawnCount = 0;
    return;
  }
  const FxClip& clip = *ctx.clip;
  Game* game = ctx.game;
  // The host stands in when the clip targets an enemy and none is found.
  PositionComponent* T = H;
  if (clip.target == "enemy")
    if (auto* enemy = ctx.player->fighterFor()) T = enemy;
  const double t = ctx.localTime();
  double x, y;
  // Screen clips place themselves by fractions of the view, others by host widths from the target.
  // The half host height added here is taken off again in point when the target is the host: view
  // height 800, posY 0.5 and host height 100 give y 450 and point y 400.
  if (clip.space == "screen") {
    const QSizeF view = viewportOf(game);
    x = ctx.player->mirroredScreenX(clip.keyframes.posX(t)) * view.width();
    y = clip.keyframes.posY(t) * view.height() + H->height() * 0.5;
  } else {
    x = T->x() + ctx.player->mirrorSign() * clip.keyframes.posX(t) * H->width();
    y = T->y() + clip.keyframes.posY(t) * H->width();
  }
  const QPointF point(x, y - T->height() * 0.5);
  const AbilityPalette* palette = ctx.player->paletteOf(clip);
  const game::FireRecolor recolor = game::fireToneRecolor(palette);
  const int p = (clip.priority ? *clip.priority : H->priority() + clip.priorityRel.value_or(0)) + 3;
  const double s = T->width();

  // Tested ahead of the modes, so a clip tagged fireSwarm becomes a swarm even if its mode is
  // "orb".
  if (hasTag(clip, "fireSwarm") || clip.mode == "debris") {
    if (state->spawned) return;
    state->spawned = true;
    std::vector<std::uint32_t> tones = {game::kFireBallRim, game::kFireBallBody,
                                        game::kFireBallCore};
    if (recolor)
      for (auto& tone : tones) tone = recolor(tone);
    FireSparkSwarmShape shape;
    shape.pathRamp = 0.4;
    shape.count = 50;
    shape.speedMin = 1.6;
    shape.speedMax = 4.0;
    shape.drag = 6.0;
    shape.lifeScale = 0.7;
    shape.delayMax = 0.03;
    state->model = spawnFireSparkSwarm(game, point, p, s, std::nullopt, shape, tones);
    return;
  }
  if (clip.mode == "orb") {
    if (state->spawned) {
      // Later frames only move the carrier the fireball was built on; the ball itself is not
      // touched.
      if (auto* c = state->carrier.get()) c->setPosition(QPointF(x, y));
      return;
    }
    state->spawned = true;
    auto* carrier = game->addNew<PositionComponent>(QPointF(x, y), QSizeF());
    game::ProceduralFireball::Options o;
    o.charge = true;
    // Growth takes 60% of the clip, so a 2 s clip charges for 1.2 s.
    o.growSeconds = 0.6 * clip.duration;
    o.chargeScale = 1.8;
    o.chargeGrowByTime = true;
    o.gatherBoost = 2.2;
    o.priority = p;
    auto ball =
        std::make_unique<game::ProceduralFireball>(carrier, QPointF(x, y), QPointF(x, y), s, o);
    ball->recolor = recolor;
    ball->sparkTint = game::fireSparkTintFor(palette);
    state->model = game->add(std::move(ball));
    ctx.player->trackSpawned(carrier);
    state->carrier = carrier;
    return;
  }
  if (clip.mode == "edge") {
    if (state->spawned) return;
    state->spawned = true;
    // Only a fighter with a body sprite gets the glow; the floor fire below does not depend on it.
    if (auto* fighter = dynamic_cast<game::FighterComponent*>(T);
        fighter && fighter->bodySprite()) {
      // The callback outlives this call, so it holds a Ref and checks it instead of keeping the
      // raw player pointer.
      Component::Ref<TimelinePlayer> player(ctx.player);
      const double end = clip.start + clip.duration;
      game::FireAuraGlow::Options o;
      o.isActive = [player, end] {
        auto* pl = player.get();
        return pl && pl->findGame() && !pl->isRemoving() && pl->time() < end;
      };
      o.recolor = recolor;
      // The glow is given 0.35 s more than the clip, although isActive already turns false at the
      // clip's end.
      state->model =
          fighter->addNew<game::FireAuraGlow>(fighter->bodySprite(), clip.duration + 0.35, o);
    }
    if (hasTag(clip, "fireFloor"))
      game::spawnCasterFloorFire(game, T, game::fireArtTint(palette),
                                 game::firePaletteIsOwn(palette) ? nullptr : palette);
    return;
  }
  if (clip.mode == "burst") {
    if (state->spawned) return;
    state->spawned = true;
    if (clip.space != "screen" && clip.target != "enemy" && ctx.allSlots) {
      // A running orb of the same timeline is blown up where it hangs.
      for (ClipModelSlot* slot : ctx.allSlots()) {
        // Slots can hold the state of other drivers, hence the checked cast.
        auto* other = slot ? dynamic_cast<FireModelState*>(slot->state.get()) : nullptr;
        if (!other) continue;
        auto* ball = dynamic_cast<game::ProceduralFireball*>(other->model.get());
        auto* carrier = other->carrier.get();
        if (!ball || !carrier || carrier->isRemoving() || !carrier->findGame()) continue;
        // The position has to be read before the carrier goes. The orb's own state keeps spawned
        // set, so its clip does not start a second ball while it is still active.
        ball->detonateAt(carrier->position().value());
        carrier->removeFromParent();
        other->carrier = nullptr;
        state->model = ball;
        return;
      }
    }
    // A carrier that never enters the scene: the fireball only runs its blast.
    PositionComponent carrier(point, QSizeF());
    game::ProceduralFireball::Options o;
    o.priority = p;
    auto ball = std::make_unique<game::ProceduralFireball>(&carrier, point, point, s, o);
    ball->recolor = recolor;
    ball->sparkTint = game::fireSparkTintFor(palette);
    ball->detonateAt(point);
    state->model = game->add(std::move(ball));
    return;
  }
  if (clip.mode == "floorBurst") {
    const QPointF anchor = T->absolutePosition();
    const double X = anchor.x();
    // The first fire always spawns, and a further one needs the target to have moved 0.6 of its
    // width since the last, up to four in all. With width 100 and a fire at x 200, x 250 adds
    // nothing and x 265 adds one.
    if (state->spawned && !(std::abs(X - state->lastSpawnX.value_or(X)) >= 0.6 * T->width() &&
                            state->spawnCount <= 3))
      return;
    state->spawned = true;
    state->lastSpawnX = X;
    state->spawnCount += 1;
    // The first fire's floor height serves the later ones, so a target that jumps does not lift
    // them.
    if (!state->floorY) state->floorY = anchor.y();
    SpawnFxOptions o;
    o.feet = QPointF(X, *state->floorY);
    o.width = T->width();
    o.priorityRel = T->priority() + 2;
    o.spriteTint = game::fireArtTint(palette);
    if (!game::firePaletteIsOwn(palette)) o.palette = *palette;
    state->model = spawnFxTimeline(game, "floor_fire_tight_timeline", o);
  }
}

// One shared driver is enough, because what belongs to a single clip is kept in its slot's state.
FireClipModels& FireClipModels::instance() {
  static FireClipModels models;
  return models;
}

void registerFireClipModels() {
  registerClipModelDriver(FireClipModels::instance());
}

void registerFireArtSteps() {
  registerFxArtStep(QStringLiteral("bakeFlameBeamEdgeMasks"), [](ImageCache& cache) {
    return game::ProceduralFlameBeam::bakeFlameBeamEdgeMasks(cache);
  });
  registerFxArtStep(QStringLiteral("loadMagmaUrnArt"), [](ImageCache&) -> QCoro::Task<> {
    auto art = game::loadMagmaUrnArt();
    co_await art;
  });
}

}  // namespace grivvet::fx
