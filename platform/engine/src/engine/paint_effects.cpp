/*
 * Changes a target's Paint over time: bindTarget finds the HasPaint side of the component, onStart
 * takes what it needs from the paint, and apply writes to it. Opacity moves by increments, so
 * several effects add up on one target, while a tint replaces the whole filter, so the last one
 * applied shows.
 */
#include "engine/paint_effects.h"

#include <algorithm>

namespace grivvet {

OpacityEffect::OpacityEffect(double value, bool absolute, EffectTiming timing)
    : Effect(timing), value_(value), change_(value), absolute_(absolute) {}

std::unique_ptr<OpacityEffect> OpacityEffect::to(double opacity, EffectTiming timing) {
  return std::unique_ptr<OpacityEffect>(new OpacityEffect(opacity, true, timing));
}

std::unique_ptr<OpacityEffect> OpacityEffect::by(double change, EffectTiming timing) {
  return std::unique_ptr<OpacityEffect>(new OpacityEffect(change, false, timing));
}

bool OpacityEffect::bindTarget(Component* target) {
  target_ = dynamic_cast<HasPaint*>(target);
  return target_ != nullptr;
}

void OpacityEffect::onStart() {
  // The opacity at the start is the base for the difference: to(0) starting at 0.8 gives a change
  // of -0.8.
  if (absolute_ && target_) change_ = value_ - target_->paint().opacity;
}

void OpacityEffect::apply(double, double delta) {
  if (target_) target_->paint().opacity += change_ * delta;
}

ColorEffect::ColorEffect(QColor color, double peakOpacity, EffectTiming timing,
                         bool stayAfterFinish)
    : Effect(timing), color_(color), peak_(peakOpacity), stay_(stayAfterFinish) {}

bool ColorEffect::bindTarget(Component* target) {
  target_ = dynamic_cast<HasPaint*>(target);
  return target_ != nullptr;
}

void ColorEffect::onStart() {
  if (!target_) return;
  previous_ = target_->paint().colorFilter;
  saved_ = true;
  // A flash over a running flash: the filter to come back to is the one from before the first,
  // not the first one's tint (which would otherwise stay on once both are over).
  if (auto* owner = dynamic_cast<Component*>(target_)) {
    for (ColorEffect* other : owner->childrenOfType<ColorEffect>()) {
      if (other != this && other->saved_ && !other->isFinished()) {
        previous_ = other->previous_;
        break;
      }
    }
  }
}

void ColorEffect::apply(double progress, double) {
  if (!target_) return;
  current_ = std::clamp(peak_ * progress, 0.0, 1.0);
  QColor c = color_;
  c.setAlphaF(float(current_));
  target_->paint().colorFilter = ColorFilter::mode(c, BlendMode::SrcATop);
}

void ColorEffect::onFinish() {
  if (!stay_) reset();
}

void ColorEffect::reset() {
  if (target_ && saved_) {
    target_->paint().colorFilter = previous_;
    // Makes a second reset() do nothing, so it cannot overwrite a filter set since.
    saved_ = false;
    current_ = 0.0;
  }
}

void ColorEffect::onRemove() {
  // A finished effect is left alone, so a tint kept by stay_ outlives the effect's removal.
  if (!isFinished()) reset();
  Effect::onRemove();
}

}  // namespace grivvet
