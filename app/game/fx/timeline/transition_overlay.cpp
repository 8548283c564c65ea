/*
 * Turns a clip's entrance and exit into opacity, scale, offset, dissolve and streak values for one
 * local time. evaluate() resets the record, then applies the entrance and the exit through the
 * same preset code, with progress rising from 0 to 1 on the way in and falling back on the way
 * out. Factors and offsets accumulate when both overlap in a short clip, while dissolve and streak
 * take the later value, the exit's.
 */
#include "fx/timeline/transition_overlay.h"

#include <algorithm>
#include <cmath>

#include "core/curves.h"

namespace grivvet::fx {

namespace {
const Curve& curveOf(const std::string& name) {
  if (name == "easeIn") return Curves::easeIn;
  if (name == "easeOut") return Curves::easeOut;
  if (name == "easeInOut") return Curves::easeInOut;
  if (name == "easeOutBack") return Curves::easeOutBack;
  if (name == "easeInBack") return Curves::easeInBack;
  if (name == "easeOutCubic") return Curves::easeOutCubic;
  // An unknown curve name falls back to linear instead of failing.
  return Curves::linear;
}
}  // namespace

void TransitionOverlay::evaluate(const FxClip& clip, double lt) {
  *this = TransitionOverlay();
  if (clip.entrance && lt < clip.entrance->seconds)
    applyPreset(*clip.entrance, lt / clip.entrance->seconds, lt);
  if (clip.exit && (clip.duration - lt) < clip.exit->seconds)
    applyPreset(*clip.exit, std::clamp((clip.duration - lt) / clip.exit->seconds, 0.0, 1.0), lt);
}

void TransitionOverlay::applyPreset(const FxTransition& t, double p, double lt) {
  const double e = curveOf(t.curve)(std::clamp(p, 0.0, 1.0));
  using P = FxTransitionPreset;
  switch (t.preset) {
    case P::fade:
      opacity *= std::clamp(e, 0.0, 1.0);
      break;
    case P::scalePop:
      scale *= 0.2 + 0.8 * e;
      // Uses the raw progress, not the eased one: the clip is fully opaque after a quarter of the
      // transition, while the scale is still growing.
      opacity *= std::clamp(4 * p, 0.0, 1.0);
      break;
    case P::slideUp:
      offsetY += 0.5 * (1 - e);
      opacity *= std::clamp(3 * p, 0.0, 1.0);
      break;
    case P::slideDown:
      offsetY -= 0.5 * (1 - e);
      opacity *= std::clamp(3 * p, 0.0, 1.0);
      break;
    case P::slideLeft:
      offsetX += 0.5 * (1 - e);
      opacity *= std::clamp(3 * p, 0.0, 1.0);
      break;
    case P::slideRight:
      offsetX -= 0.5 * (1 - e);
      opacity *= std::clamp(3 * p, 0.0, 1.0);
      break;
    case P::blink: {
      // Slots of 0.06 seconds alternate: at 0.07 the slot is 1, so the clip is dimmed to 0.35 and
      // untinted.
      const long n = long(std::floor(lt / 0.06));
      if (n % 2 == 0) {
        tinted = t.color.has_value();
      } else {
        tinted = false;
        opacity *= 0.35;
      }
      break;
    }
    case P::dissolveLeft:
      dissolveDir = DissolveDir::left;
      dissolve = e;
      break;
    case P::dissolveRight:
      dissolveDir = DissolveDir::right;
      dissolve = e;
      break;
    case P::dissolveUp:
      dissolveDir = DissolveDir::up;
      dissolve = e;
      break;
    case P::dissolveDown:
      dissolveDir = DissolveDir::down;
      dissolve = e;
      break;
    case P::streaksTowardHost:
      streak = e;
      break;
  }
}

}  // namespace grivvet::fx
