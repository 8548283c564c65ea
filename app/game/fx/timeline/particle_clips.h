#pragma once
// Plays one particle clip of a timeline: while the player's time lies in the clip's span it keeps
// a back and a front ParticleField in the game, renderers chosen by the clip's mode, and moves
// them every update from the clip's keyframes.

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/component.h"

namespace grivvet::fx {

struct FxClip;
class ParticleField;
class TimelinePlayer;

struct ParticleClipState {
  Component::Ref<ParticleField> backField;
  Component::Ref<ParticleField> frontField;
  // The world point of a world-fixed clip, fixed at its first update inside the span.
  std::optional<QPointF> particleBase;
  // The base is the player's detached point itself (follows shiftWorld).
  bool baseIsFrozen = false;

  void removeFields();
};

// Colours from the clip's colour roles and the player's palette.
void driveParticleClip(TimelinePlayer& player, const FxClip& clip, ParticleClipState& state);
// colors: the clip's colours as the player resolves them (empty for opaque white).
void driveParticleClip(TimelinePlayer& player, const FxClip& clip, ParticleClipState& state,
                       std::vector<std::uint32_t> colors);

}  // namespace grivvet::fx
