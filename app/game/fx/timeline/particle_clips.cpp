/*
 * Builds, places and removes the pair of fields that draw a particle clip, working from the
 * player's current time. Outside the clip's span, or without a mounted host, the pair is removed;
 * inside it a missing pair is built once and afterwards only updated. The anchor is followed live,
 * mapped from the screen, or held as a base point in the ParticleClipState, so the caller has to
 * pass the same state for the same clip on each update.
 */
#include "fx/timeline/particle_clips.h"

#include "engine/game.h"
#include "fx/ability_palette.h"
#include "fx/particles/particle_modes.h"
#include "fx/particles/particle_renderer.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/particle_field.h"
#include "fx/timeline/timeline_player.h"

#include <cmath>

namespace grivvet::fx {

namespace {
// The length a looping clip was designed with, before the timeline was stretched to a wanted
// length: the same clip of the stored timeline. A floor bed held for minutes otherwise plays its
// burst once and shows nothing after it.
double designedLoop(const TimelinePlayer& player, const FxClip& clip) {
  if (!clip.loop) return clip.duration;
  const FxTimeline& playing = player.timeline();
  const auto stored = FxTimelineStore::of(playing.id);
  // With no stored timeline, or when the player runs the stored object itself, there is no other
  // length to compare with, so the clip's own duration stands.
  if (!stored || stored.get() == &playing) return clip.duration;
  // The player drives its own copies of the clips: the clip is found by what it holds.
  for (std::size_t t = 0; t < playing.tracks.size() && t < stored->tracks.size(); ++t) {
    const auto& clips = playing.tracks[t].clips;
    for (std::size_t c = 0; c < clips.size(); ++c) {
      const FxClip& k = clips[c];
      // Of several clips in a track that agree in these values, the first one decides the index.
      if (k.kind != clip.kind || k.mode != clip.mode || k.start != clip.start ||
          k.duration != clip.duration || !k.loop)
        continue;
      // The stored clip is taken at the same track and clip index. If that slot is missing, does
      // not loop or has another kind, the stretched duration is used.
      const auto& original = stored->tracks[t].clips;
      if (c >= original.size() || !original[c].loop || original[c].kind != clip.kind)
        return clip.duration;
      const double period = original[c].duration;
      // A stored loop of 2 s stretched to 60 s gives 2. A stored length of zero, or one not
      // shorter than the playing clip, gives the playing duration, which switches the wrapping in
      // driveParticleClip off.
      return period > 0 && period < clip.duration ? period : clip.duration;
    }
  }
  return clip.duration;
}
}  // namespace

void ParticleClipState::removeFields() {
  // The base point is left in the state, so fields rebuilt with it return to the point taken
  // earlier.
  for (auto* ref : {&backField, &frontField}) {
    if (ParticleField* f = ref->get()) f->removeFromParent();
    *ref = nullptr;
  }
}

void driveParticleClip(TimelinePlayer& player, const FxClip& clip, ParticleClipState& state) {
  driveParticleClip(player, clip, state, player.colorsOf(clip));
}

void driveParticleClip(TimelinePlayer& player, const FxClip& clip, ParticleClipState& state,
                       std::vector<std::uint32_t> colors) {
  const double T = player.time();
  PositionComponent* host = player.host();
  // The end is exclusive: a clip with start 1 and duration 2 is live at time 1 and gone at 3.
  if (T < clip.start || T >= clip.start + clip.duration || !host || !host->isMounted()) {
    state.removeFields();
    return;
  }
  Game* game = player.findGame();
  if (!game) return;

  // A clip aimed at an enemy falls back to the host when there is none, and then also takes the
  // host's facing and frozen point.
  PositionComponent* enemy = clip.target == "enemy" ? player.fighterFor("enemy") : nullptr;
  PositionComponent* target = enemy ? enemy : host;
  const ParticleMode& mode = particleModeOf(clip.mode);

  // The front field stands for the pair: when it is gone, both halves are built anew.
  if (!state.frontField.get()) {
    // A field of a previous visit that was removed from outside goes too.
    state.removeFields();
    if (colors.empty()) colors = {0xFFFFFFFFu};
    const AbilityPalette* palette = player.paletteOf(clip);
    for (bool front : {false, true}) {
      auto field = std::make_unique<ParticleField>(target, clip.mode, front);
      field->clockwise = !clip.flipX;
      field->colors = colors;
      field->count = clip.count;
      field->drag = clip.drag;
      field->gravity = clip.gravity;
      field->loopSeconds = designedLoop(player, clip);
      field->value = clip.value;
      field->layers = clip.particleLayers;
      if (palette) field->palette = *palette;
      field->timelineId = player.timeline().id;
      // The factory gets the field after the clip's values are in it, and the renderer is in place
      // before the game takes the field over.
      field->setRenderer(mode.factory(field.get()));
      ParticleField* added = game->add(std::move(field));
      player.trackSpawned(added);
      (front ? state.frontField : state.backField) = added;
    }
  }

  const int p = clip.priority ? *clip.priority : host->priority() + clip.priorityRel.value_or(0);
  const double local = T - clip.start;
  const double W = host->width();
  const double m = player.mirrorSign();
  // Both axes scale with the host's width, so a keyframed path keeps its proportions whatever the
  // host's height.
  const double dx = m * clip.keyframes.posX(local) * W;
  const double dy = clip.keyframes.posY(local) * W;
  // With an enemy, the effect faces from the host to it: host at 500 and enemy at 300 gives -1,
  // equal positions give 1.
  const int facing = enemy ? (enemy->x() >= host->x() ? 1 : -1) : int(m);

  QPointF at;
  if (clip.space == "screen") {
    const QSizeF view = game->camera().viewportSize();
    at = {player.mirroredScreenX(clip.keyframes.posX(local)) * view.width(),
          clip.keyframes.posY(local) * view.height() + host->height() / 2};
  } else {
    // The player's detached point replaces the host's position, so it does not count for a clip
    // that found an enemy.
    const bool frozenCounts = player.frozenAt() && !enemy;
    if (mode.worldAnchored || player.options().worldLocked || frozenCounts) {
      if (!state.particleBase) {
        if (frozenCounts) {
          state.baseIsFrozen = true;
          state.particleBase = *player.frozenAt();
        } else {
          state.particleBase =
              QPointF(target->x(), clip.mode == "floorBurst" ? floorYOf(target) : target->y());
        }
      }
      // A base taken from the detached point moves with it.
      const QPointF base =
          state.baseIsFrozen && player.frozenAt() ? *player.frozenAt() : *state.particleBase;
      at = base + QPointF(dx, dy);
    } else {
      at = QPointF(target->x() + dx, target->y() + dy);
    }
  }

  // Both halves get the same time, facing and position, which keeps them one effect. With a period
  // of 2 s, a local time of 5.5 becomes 1.5.
  for (auto* ref : {&state.backField, &state.frontField}) {
    ParticleField* f = ref->get();
    if (!f) continue;
    // A loop held past its designed length starts over each period.
    f->localTime = f->loopSeconds > 0 && f->loopSeconds < clip.duration
                       ? std::fmod(local, f->loopSeconds)
                       : local;
    f->facing = facing;
    f->setPosition(at);
  }
  if (auto* b = state.backField.get()) b->setPriority(p - 1);
  if (auto* f = state.frontField.get()) f->setPriority(p + mode.frontOffset);
}

}  // namespace grivvet::fx
