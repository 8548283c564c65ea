#pragma once
// Effects on a component's Paint (HasPaint): opacity and colour tint. Timing as in effect.h.

#include <QColor>

#include <optional>

#include "engine/effect.h"
#include "engine/paint.h"

namespace grivvet {

// Changes paint opacity; to(0) fades out, to(1) fades in.
class OpacityEffect : public Effect {
 public:
  static std::unique_ptr<OpacityEffect> to(double opacity, EffectTiming timing);
  static std::unique_ptr<OpacityEffect> by(double change, EffectTiming timing);
  static std::unique_ptr<OpacityEffect> fadeOut(EffectTiming timing) { return to(0.0, timing); }
  static std::unique_ptr<OpacityEffect> fadeIn(EffectTiming timing) { return to(1.0, timing); }

  bool bindTarget(Component* target) override;

 protected:
  void onStart() override;
  void apply(double progress, double delta) override;

 private:
  OpacityEffect(double value, bool absolute, EffectTiming timing);
  HasPaint* target_ = nullptr;
  double value_;
  double change_;
  bool absolute_;
};

// A colour flash: a source-atop colour filter whose opacity is peakOpacity x progress, so an
// alternating timing runs it 0 -> peak -> 0. When it finishes, the filter the target had before is
// restored, unless stayAfterFinish keeps the last one. reset() (and removal before the end)
// restores the previous filter too.
class ColorEffect : public Effect {
 public:
  ColorEffect(QColor color, double peakOpacity, EffectTiming timing, bool stayAfterFinish = false);

  bool bindTarget(Component* target) override;
  void reset();
  void onRemove() override;

  QColor color() const { return color_; }
  // The filter's current opacity.
  double currentOpacity() const { return current_; }

 protected:
  void onStart() override;
  void apply(double progress, double delta) override;
  void onFinish() override;

 private:
  HasPaint* target_ = nullptr;
  QColor color_;
  double peak_;
  bool stay_;
  double current_ = 0.0;
  bool saved_ = false;
  std::optional<ColorFilter> previous_;
};

}  // namespace grivvet
