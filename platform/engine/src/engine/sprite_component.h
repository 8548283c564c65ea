#pragma once
// Positioned components that draw: a sprite, a sprite animation, a sprite-animation group keyed
// by a state enum, and a filled rectangle. All draw into their box (0, 0, width, height) with
// their Paint. A component's size does not follow its sprite once set (an empty size at
// construction takes the first sprite's source size).

#include <map>
#include <optional>

#include "engine/paint.h"
#include "engine/position_component.h"
#include "engine/sprite_animation.h"

namespace grivvet {

class SpriteComponent : public PositionComponent, public HasPaint {
 public:
  SpriteComponent() = default;
  explicit SpriteComponent(Sprite sprite, QPointF position = {}, QSizeF size = {},
                           Anchor anchor = Anchor::topLeft);

  const Sprite& sprite() const { return sprite_; }
  void setSprite(Sprite sprite) { sprite_ = std::move(sprite); }
  Paint& paint() override { return paint_; }
  const Paint& paint() const { return paint_; }

  void render(QPainter& painter) override;
  void renderTree(QPainter& painter) override;

 protected:
  bool rendersDeferrable() const override;

 private:
  Sprite sprite_;
  Paint paint_;
};

class SpriteAnimationComponent : public PositionComponent, public HasPaint {
 public:
  SpriteAnimationComponent() = default;
  explicit SpriteAnimationComponent(SpriteAnimation animation, QPointF position = {},
                                    QSizeF size = {}, Anchor anchor = Anchor::topLeft);
  ~SpriteAnimationComponent() override;

  const SpriteAnimation& animation() const { return animation_; }
  // Replaces the animation and restarts at frame 0.
  void setAnimation(SpriteAnimation animation);
  const SpriteAnimationTicker& ticker() const { return ticker_; }
  SpriteAnimationTicker& ticker() { return ticker_; }
  // Removes the component when a non-looping animation ends.
  bool removeOnFinish = false;
  bool playing = true;
  // Resolves when a non-looping animation ends, or the component is removed.
  Completion::Awaiter completed() const { return ticker_.completed(); }

  Paint& paint() override { return paint_; }
  void update(double dt) override;
  void render(QPainter& painter) override;
  void renderTree(QPainter& painter) override;
  void onRemove() override;

 protected:
  bool rendersDeferrable() const override;

 private:
  SpriteAnimation animation_;
  SpriteAnimationTicker ticker_;
  Paint paint_;
};

// The keys are ints so that the body is not a template; SpriteAnimationGroupComponent<State>
// below gives it the enum's type.
class SpriteAnimationGroupBase : public PositionComponent, public HasPaint {
 public:
  Paint& paint() override { return paint_; }
  bool playing = true;

  // The current animation's ticker (null without a current animation).
  const SpriteAnimationTicker* ticker() const { return current_ ? &ticker_ : nullptr; }
  // The current frame's sprite (image and source rectangle), or null.
  const Sprite* currentSprite() const { return current_ ? ticker_.currentSprite() : nullptr; }

  void update(double dt) override;
  void render(QPainter& painter) override;

 protected:
  void setAnimationsByKey(std::map<int, SpriteAnimation> animations);
  // Switching to another key restarts at frame 0; the same key changes nothing.
  void setCurrentKey(int key);
  std::optional<int> currentKey() const { return current_; }

 private:
  std::map<int, SpriteAnimation> animations_;
  std::optional<int> current_;
  SpriteAnimationTicker ticker_;
  Paint paint_;
};

template <class State>
class SpriteAnimationGroupComponent : public SpriteAnimationGroupBase {
 public:
  SpriteAnimationGroupComponent() = default;
  SpriteAnimationGroupComponent(std::map<State, SpriteAnimation> animations, State current) {
    setAnimations(std::move(animations));
    setCurrent(current);
  }
  void setAnimations(std::map<State, SpriteAnimation> animations) {
    std::map<int, SpriteAnimation> byKey;
    for (auto& [k, a] : animations) byKey.emplace(int(k), std::move(a));
    setAnimationsByKey(std::move(byKey));
  }
  void setCurrent(State state) { setCurrentKey(int(state)); }
  std::optional<State> current() const {
    auto k = currentKey();
    return k ? std::optional<State>(State(*k)) : std::nullopt;
  }
};

class RectangleComponent : public PositionComponent, public HasPaint {
 public:
  RectangleComponent() = default;
  RectangleComponent(QPointF position, QSizeF size, QColor color, Anchor anchor = Anchor::topLeft);
  Paint& paint() override { return paint_; }
  void render(QPainter& painter) override;

 private:
  Paint paint_;
};

}  // namespace grivvet
