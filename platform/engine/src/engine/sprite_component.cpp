/*
 * Draws sprites, animation frames and filled rectangles into boxes that start at the component's
 * own origin. For a childless sprite or animation, renderTree() first tries a fast blit and
 * otherwise falls back to the ordinary tree walk. Animated components advance a ticker in update()
 * and draw the sprite it points to, so the ticker must be given its animation again whenever the
 * stored ones are replaced.
 */
#include "engine/sprite_component.h"

#include <QPainter>

#include <typeinfo>

#include "canvas/painting.h"
#include "engine/sprite_blit.h"

namespace grivvet {

// QSizeF counts as empty when either side is zero or less, so 32x0 is replaced whole by the source
// size. The base is initialised before sprite_, so `sprite` has not been moved from when its size
// is read.
SpriteComponent::SpriteComponent(Sprite sprite, QPointF position, QSizeF size, Anchor anchor)
    : PositionComponent(position, size.isEmpty() ? sprite.sourceSize() : size, anchor),
      sprite_(std::move(sprite)) {}

void SpriteComponent::render(QPainter& painter) {
  sprite_.render(painter, QRectF(QPointF(0, 0), size()), paint_);
}

namespace {
// A childless component of exactly this type (a subclass may draw more in render()) whose sprite
// can take the fast path is drawn without touching the painter's transform: thousands of sprites
// a frame spend more on painter state than on pixels otherwise.
template <class T>
bool isPlainLeaf(const T& self) {
  return typeid(self) == typeid(T) && !self.hasVisibleChildren();
}

template <class T>
void renderLeaf(T& self, QPainter& painter, const Sprite* sprite, const Paint& paint) {
  if (sprite && isPlainLeaf(self) &&
      sprite->renderFast(painter, QRectF(QPointF(0, 0), self.size()), paint,
                         self.transform() * painter.deviceTransform()))
    return;
  // Anything else draws at once: held-back draws first, and none held back meanwhile.
  DeferredBlits::flush();
  const DeferredBlits none(nullptr);
  // The qualified call skips virtual dispatch, which would come back to the caller's override and
  // recurse without end.
  self.PositionComponent::renderTree(painter);
}
}  // namespace

void SpriteComponent::renderTree(QPainter& painter) {
  renderLeaf(*this, painter, &sprite_, paint_);
}

bool SpriteComponent::rendersDeferrable() const {
  return isPlainLeaf(*this);
}

// --- SpriteAnimationComponent ----------------------------------------------------------------

SpriteAnimationComponent::SpriteAnimationComponent(SpriteAnimation animation, QPointF position,
                                                   QSizeF size, Anchor anchor)
    : PositionComponent(position, size, anchor), animation_(std::move(animation)) {
  ticker_.setAnimation(&animation_);
  if (size.isEmpty() && !animation_.isEmpty())
    setSize(animation_.frames().front().sprite.sourceSize());
}

SpriteAnimationComponent::~SpriteAnimationComponent() = default;

void SpriteAnimationComponent::setAnimation(SpriteAnimation animation) {
  animation_ = std::move(animation);
  ticker_.setAnimation(&animation_);
  // Only an empty box takes the new frames' size: a 32x32 component given 64x64 frames still draws
  // them into 32x32.
  if (size().isEmpty() && !animation_.isEmpty())
    setSize(animation_.frames().front().sprite.sourceSize());
}

void SpriteAnimationComponent::update(double dt) {
  // Leaving early once done means removeFromParent() is reached only in the step that ends the
  // animation.
  if (!playing || ticker_.isDone()) return;
  ticker_.update(dt);
  if (ticker_.isDone() && removeOnFinish) removeFromParent();
}

void SpriteAnimationComponent::render(QPainter& painter) {
  if (const Sprite* s = ticker_.currentSprite())
    s->render(painter, QRectF(QPointF(0, 0), size()), paint_);
}

void SpriteAnimationComponent::renderTree(QPainter& painter) {
  renderLeaf(*this, painter, ticker_.currentSprite(), paint_);
}

bool SpriteAnimationComponent::rendersDeferrable() const {
  return isPlainLeaf(*this);
}

void SpriteAnimationComponent::onRemove() {
  ticker_.release();
}

// --- SpriteAnimationGroupBase ----------------------------------------------------------------

void SpriteAnimationGroupBase::setAnimationsByKey(std::map<int, SpriteAnimation> animations) {
  // This destroys the old map's entries, so a current animation's ticker must be pointed at the
  // new map's entry, or at null if the key is gone.
  animations_ = std::move(animations);
  if (current_) {
    auto it = animations_.find(*current_);
    ticker_.setAnimation(it == animations_.end() ? nullptr : &it->second);
  }
}

void SpriteAnimationGroupBase::setCurrentKey(int key) {
  // An unset current_ equals no int, so a first call with key 0 still goes through.
  if (current_ == key) return;
  // Kept even when the key has no animation yet; a later setAnimationsByKey() then finds it.
  current_ = key;
  auto it = animations_.find(key);
  ticker_.setAnimation(it == animations_.end() ? nullptr : &it->second);
  if (size().isEmpty() && it != animations_.end() && !it->second.isEmpty())
    setSize(it->second.frames().front().sprite.sourceSize());
}

void SpriteAnimationGroupBase::update(double dt) {
  if (playing && current_) ticker_.update(dt);
}

void SpriteAnimationGroupBase::render(QPainter& painter) {
  if (const Sprite* s = currentSprite()) s->render(painter, QRectF(QPointF(0, 0), size()), paint_);
}

// --- RectangleComponent ----------------------------------------------------------------------

RectangleComponent::RectangleComponent(QPointF position, QSizeF size, QColor color, Anchor anchor)
    : PositionComponent(position, size, anchor) {
  paint_.color = color;
}

void RectangleComponent::render(QPainter& painter) {
  const double opacity = paint_.clampedOpacity();
  if (opacity <= 0.0) return;
  QColor c = paint_.color;
  // Opacity is folded into the alpha before any filter runs: alpha 0.5 at opacity 0.5 reaches the
  // filter as about 0.25.
  c.setAlphaF(float(c.alphaF() * opacity));
  if (paint_.colorFilter && !paint_.colorFilter->isNone()) {
    // Filter the colour itself: a 1x1 image through the filter.
    QImage px(1, 1, QImage::Format_ARGB32_Premultiplied);
    px.setPixelColor(0, 0, c);
    c = paint_.colorFilter->apply(px).pixelColor(0, 0);
  }
  fillRectBlended(painter, QRectF(QPointF(0, 0), size()), c, paint_.blendMode);
}

}  // namespace grivvet
