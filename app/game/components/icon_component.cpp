/*
 * Cuts an action's icon out of a shared sheet and shows it as a child sprite that onLoad() adds.
 * Opacity is kept here and pushed down to the children, since the sprite draws with its own paint.
 */
#include "components/icon_component.h"

#include "core/services/app_asset_loader.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

IconComponent::IconComponent(ActionPtr action, double size)
    : PositionComponent(QPointF(), QSizeF(size, size), Anchor::center),
      action_(std::move(action)) {}

// On a 256 x 256 sheet, index 6 is column 2, row 1: the cell at (128, 64), 64 units a side.
// Indices must stay within 0 to 15.
QRectF IconComponent::cellRect(QSizeF imageSize, int index) {
  const double w = imageSize.width() / 4.0, h = imageSize.height() / 4.0;
  return {(index & 3) * w, (index / 4) * h, w, h};
}

Sprite IconComponent::_spriteFromImage(const QImage& image, int index) {
  return Sprite(image, cellRect(QSizeF(image.size()), index));
}

std::optional<Sprite> IconComponent::_getSpriteForAction(const BattleAction& action) {
  const auto sheets = app::AppAssetLoader::spriteSheets();
  if (!sheets) return std::nullopt;
  // A zero iconSheet selects the shared "ui_icons" sheet instead of the action's own path.
  const QString key = action.iconSheet != 0 ? QString::fromStdString(action.assetPath())
                                            : QStringLiteral("ui_icons");
  const auto it = sheets->constFind(key);
  if (it == sheets->constEnd() || it->isNull()) return std::nullopt;
  return _spriteFromImage(*it, int(action.assetIndex()));
}

QCoro::Task<> IconComponent::onLoad() {
  if (!action_) co_return;
  if (auto sprite = _getSpriteForAction(*action_))
    add(std::make_unique<SpriteComponent>(std::move(*sprite), QPointF(), size()));
}

void IconComponent::setOpacity(double value) {
  if (value == opacity_) return;
  opacity_ = value;
  ++opacityChanges_;
  // Nested icons are tested first because they pass the value on to their own children.
  for (const auto& child : children()) {
    if (auto* icon = dynamic_cast<IconComponent*>(child.get()))
      icon->setOpacity(value);
    else if (auto* painted = dynamic_cast<HasPaint*>(child.get()))
      painted->paint().opacity = value;
  }
}

}  // namespace grivvet::game
