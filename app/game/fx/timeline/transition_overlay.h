#pragma once
// The entrance and exit of a clip at a local time: factors and offsets that the drivers combine
// with the clip's keyframes. One record per player, re-evaluated for each clip.

#include <optional>

#include "fx/timeline/fx_timeline.h"

namespace grivvet::fx {

enum class DissolveDir { none, left, right, up, down };

struct TransitionOverlay {
  double opacity = 1;
  double scale = 1;
  double offsetX = 0;
  double offsetY = 0;
  bool tinted = false;
  DissolveDir dissolveDir = DissolveDir::none;
  double dissolve = 1;
  std::optional<double> streak;

  void evaluate(const FxClip& clip, double localTime);

 private:
  void applyPreset(const FxTransition& t, double progress, double localTime);
};

}  // namespace grivvet::fx
