#include "ui/views/battle/battle_page.h"

#include "battle_game.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "scene_neighbours.h"

namespace grivvet::app {

void handFontToScene() {
  const auto font = kit::BitmapFont::shared();
  const game::BitmapFont* current = game::BitmapFont::app();
  if (font && (!current || current->atlas().cacheKey() != font->image().cacheKey()))
    game::BitmapFont::setApp(game::BitmapFont::adapt(*font));
}

ui::WidgetPtr battlePage(game::BattleGame& scene, BattlePageOverlays overlays) {
  std::map<QString, ui::GameWidget::OverlayBuilder> builders;
  if (overlays.hud) builders.emplace(QStringLiteral("hud"), std::move(overlays.hud));
  if (overlays.victory) builders.emplace(QStringLiteral("victory"), std::move(overlays.victory));
  return ui::GameWidget::make({.game = &scene,
                               .overlayBuilders = std::move(builders),
                               .initialActiveOverlays = {QStringLiteral("hud")}});
}

}  // namespace grivvet::app
