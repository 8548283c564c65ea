/*
 * Turns an ability into a square cell: build() settles the side length, slotOf() picks the combo
 * or the plain frame, and abilityIcon() supplies the plain frame's picture. abilityIconKey()
 * repeats that icon's sheet lookup, so the two must change together or a key would name a picture
 * other than the one drawn.
 */
#include "kit/widgets/action_slot.h"

#include "core/services/app_asset_loader.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/combined_ability_frame.h"
#include "kit/widgets/icons.h"
#include "simulation/combined_battle_action.h"

namespace grivvet::kit {
namespace {

ui::WidgetPtr slotOf(const ActionPtr& ability, double s) {
  ui::WidgetPtr content;
  // The raw pointer only answers whether this is a combo. The frame receives a shared pointer to
  // the same object and so shares its ownership.
  if (const auto* combo = ability->asCombined()) {
    content = CombinedAbilityFrame::make(
        {.combo = std::static_pointer_cast<const CombinedBattleAction>(ability),
         .size = s,
         .blendMode = BlendMode::Plus});
    (void)combo;
  } else {
    const ActionTypeLook look = actionTypeLook(ability->type);
    content =
        ui::Stack::make({.children = {ui::Positioned::make(
                             {.left = 0,
                              .top = 0,
                              .width = AbilityFrame::outerSide(s),
                              .height = AbilityFrame::outerSide(s),
                              .child = AbilityFrame::make({.frameType = look.frame,
                                                           .rarity = ability->rarity,
                                                           .size = s,
                                                           .icon = abilityIcon(*ability),
                                                           .iconKey = abilityIconKey(*ability),
                                                           .tint = look.tint})})}});
  }
  // Layout sees a side of s while the drawing is enlarged: a slot of 64 is drawn 73.6 wide.
  return ui::SizedBox::make(
      {.width = s, .height = s, .child = ui::Transform::scale(1.15, std::move(content))});
}

}  // namespace

ui::WidgetPtr abilityIcon(const BattleAction& ability) {
  const auto sheets = app::AppAssetLoader::spriteSheets();
  const QImage sheet =
      sheets ? sheets->value(QString::fromStdString(ability.assetPath())) : QImage();
  // Sheets not yet there and a null image for the path both fall through to the glyph.
  if (!sheet.isNull()) {
    // Cells are numbered row by row, four to a row: index 6 is row 1, column 2.
    const int i = static_cast<int>(ability.assetIndex());
    return ui::CustomPaint::make(
        {.painter = std::make_shared<SpriteIconPainter>(
             SpriteIconPainter::Args{.image = sheet, .row = i / 4, .column = i % 4})});
  }
  const ActionTypeLook look = actionTypeLook(ability.type);
  // The glyph takes half of the frame's side; the icon box is 0.6 of it.
  return ui::FractionallySizedBox::make(
      {.widthFactor = 0.5 / 0.6,
       .heightFactor = 0.5 / 0.6,
       .child = ui::LayoutBuilder::make([look](ui::BuildContext&, const ui::BoxConstraints& c) {
         // The shorter side keeps the glyph square inside a box that is not.
         return PixelGlyphIcon(look.glyph, std::min(c.maxWidth, c.maxHeight), look.glyphColor);
       })});
}

QString abilityIconKey(const BattleAction& ability) {
  const auto sheets = app::AppAssetLoader::spriteSheets();
  const QImage sheet =
      sheets ? sheets->value(QString::fromStdString(ability.assetPath())) : QImage();
  if (sheet.isNull()) return {};
  // The sheet's cache key changes with its pixels, so a reloaded sheet never meets an old copy.
  return QStringLiteral("ability-cell/%1/%2").arg(sheet.cacheKey()).arg(ability.assetIndex());
}

ui::WidgetPtr ActionSlot::build(ui::BuildContext&) const {
  // Must come before slotOf(), which dereferences the ability.
  if (!args.ability) return ui::SizedBox::shrink();
  if (args.size > 0) return slotOf(args.ability, args.size);
  const ActionPtr ability = args.ability;
  // The callback holds its own shared pointer to the ability, so it does not depend on this widget
  // staying alive.
  return ui::LayoutBuilder::make([ability](ui::BuildContext&, const ui::BoxConstraints& c) {
    // An unbounded width gives no usable side, hence the fixed 64.
    return slotOf(ability, c.hasBoundedWidth() ? c.maxWidth : 64);
  });
}

}  // namespace grivvet::kit
