/*
 * Builds the body of a reward option as one column of widgets, with nearly every size a fraction
 * of the width and height in the arguments. RewardContent asks rewardLayoutOf which kind of option
 * it has and hands over to one of four layout builders. Each of these stacks a top gap, a picture,
 * a name and the texts that apply, and the shared helpers supply the name, description, upgrade
 * line and button. Nothing is kept between calls: the display font and the sprite sheets are
 * looked up on each build, and fallbacks are drawn where the code checks for them.
 */
#include "ui/views/rewards/reward_content.h"

#include "core/services/app_asset_loader.h"
#include "core/utils/logging.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/item_sprite.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_glyphs.h"
#include "kit/widgets/pixel_text.h"
#include "models/species.h"
#include "simulation/fighter_archetype.h"
#include "ui/views/cards/detail_cards.h"
#include "ui/views/rewards/reward_visuals.h"
#include "visuals/bitmap_font.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

const QColor kWhite70(0xB3FFFFFF);

// Asked again on each build or tap, so a card built before the font arrives uses plain pixel text
// and a later build gets the bitmap name.
bool fontLoaded() {
  return visuals::BitmapFont::shared() != nullptr;
}

WidgetPtr gap(double h) {
  return SizedBox::make({.height = h});
}

// The scale is fixed at 0.18 and maxWidth is the limit that fitToWidth works to. The callers pass
// 0.75 of the card width, which is 180 on a 240 wide card.
WidgetPtr nameText(const QString& name, QColor color, double maxWidth) {
  return kit::BitmapText::make({.text = name.toUpper(),
                                .scale = 0.18,
                                .color = color,
                                .letterSpacing = -20,
                                .maxWidth = maxWidth,
                                .fitToWidth = true});
}

// The text size follows the card: 0.03 × 240 = 7.2. The cap of three lines matters because the
// column has a fixed height, and a long text would otherwise use up the room that tail() needs for
// the button.
WidgetPtr description(const RewardContentArgs& a, const QString& text) {
  const double w = a.width;
  return Padding::make(
      {.padding = EdgeInsets::symmetric(0.05 * w, 0),
       .child = Text::make({.text = text,
                            .style = kit::pixelText(0.03 * w, kWhite70).merge({.height = 1.4}),
                            .textAlign = TextAlign::Center,
                            .maxLines = 3,
                            .overflow = TextOverflow::Ellipsis})});
}

WidgetPtr selectButton(const RewardContentArgs& a) {
  // A missing onSelect is replaced by a function that does nothing, so the button is given
  // something callable in either case.
  return kit::LeagueButton::make({.label = QStringLiteral("SELECT"),
                                  .onPressed = a.onSelect ? a.onSelect : [] {},
                                  .width = 0.55 * a.width,
                                  .height = 0.15 * a.height,
                                  .fontSize = 0.04 * a.width});
}

// Must be the last thing added to a column. The Spacer takes up the height left over and so pushes
// the button to the bottom edge, with a gap of 0.025 × height under it. It relies on the fixed
// height that RewardContent sets around the column. Without showSelect the Spacer is still added,
// but no button.
void tail(WidgetList& col, const RewardContentArgs& a) {
  col.push_back(Spacer());
  if (a.showSelect) {
    col.push_back(selectButton(a));
    col.push_back(gap(0.025 * a.height));
  }
}

// Returns null when the option is not an upgrade, so callers test the result before adding it and
// no null child gets into the column. The raw pointer to the current action is only lent to
// rewardUpgradeLine for the call.
WidgetPtr upgradeLine(const RewardContentArgs& a) {
  const auto line = rewardUpgradeLine(a.option, a.currentAction.get());
  if (!line) return nullptr;
  QColor amber(0xFFFFD740);
  amber.setAlphaF(0.8f);
  return Padding::make({.padding = EdgeInsets::only(0, 12, 0, 0),
                        .child = Text::make({.text = *line,
                                             .style = kit::pixelText(0.03 * a.width, amber),
                                             .textAlign = TextAlign::Center})});
}

// A picture that opens a dialog on tap, with the pointing-hand cursor.
WidgetPtr tappable(WidgetPtr child, std::function<void(BuildContext&)> open) {
  // The Builder supplies a context from inside the tree, which the dialog needs and the layout
  // functions do not have. The tap handler keeps a pointer to it after the build returns, so that
  // context has to outlive the handler.
  return Builder::make([child, open](BuildContext& ctx) {
    BuildContext* c = &ctx;
    return MouseRegion::make({.cursor = MouseCursor::Click,
                              .child = GestureDetector::make({.onTap = [c, open] { open(*c); },
                                                              .behavior = HitTestBehavior::Opaque,
                                                              .child = child})});
  });
}

// Draws the ability's cell from its sprite sheet, or a single letter when the sheet cannot be had.
// Both come out white and take z as their size, so the frame around them need not know which one
// it got.
WidgetPtr actionSymbol(const BattleAction& action, double z) {
  const auto sheets = AppAssetLoader::spriteSheets();
  const QString path = QString::fromStdString(action.assetPath());
  // Sheets that are not loaded yet and a sheet that is not in the set both end as a null image, so
  // one test below covers both cases.
  const QImage sheet = sheets ? sheets->value(path) : QImage();
  if (!sheet.isNull())
    return kit::SpriteIcon(sheet, int(action.assetIndex()), z, QColor(Qt::white), BlendMode::SrcIn);
  // This runs on each build that lacks the sheet, so the message can repeat for the same ability.
  Debug::log(QStringLiteral("RewardCard: Missing sprite sheet '%1' for ability '%2'")
                 .arg(path, QString::fromStdString(action.id)));
  // An ability named "fireball" shows "F", and one with an empty name shows "?".
  const QString letter = action.name.empty()
                             ? QStringLiteral("?")
                             : QString::fromStdString(action.name).left(1).toUpper();
  return SizedBox::make(
      {.width = z,
       .height = z,
       .child = Center(Text::make(
           letter, {.fontSize = 0.6 * z, .fontWeight = 700, .color = QColor(Qt::white)}))});
}

// Needs a.option.action to be set, as it is dereferenced without a test. RewardContent guarantees
// that, because rewardLayoutOf gives the ability layout only when there is an action.
WidgetPtr abilityLayout(const RewardContentArgs& a) {
  const double w = a.width, h = a.height;
  const ActionPtr action = a.option.action;
  const auto look = kit::actionTypeLook(action->type);
  // The frame is 0.46 of the width and is then scaled by 1.2, so on a 240 wide card it goes from
  // 110.4 to about 132.5. The symbol inside is scaled along with it.
  auto picture =
      Transform::scale(1.2, kit::AbilityFrame::make({.frameType = look.frame,
                                                     .rarity = action->rarity,
                                                     .size = 0.46 * w,
                                                     .icon = actionSymbol(*action, 0.3 * w),
                                                     .tint = actionCardTint(action->type)}));
  // The handlers capture their own copy of the action pointer and not the arguments, because the
  // arguments are gone once RewardContent returns, long before a tap.
  WidgetList col{gap(0.12 * h),
                 tappable(picture,
                          [action](BuildContext& c) {
                            // The card is read with the display font; before it loads the tap
                            // waits.
                            if (!fontLoaded()) return;
                            showDialog(c, [action](BuildContext& ctx) {
                              // Closing goes through the dialog's own context and the root
                              // navigator, so that pop() takes away the dialog and not a page
                              // beneath it.
                              BuildContext* dc = &ctx;
                              return actionDetailCard(action,
                                                      [dc] { Navigator::of(*dc, true).pop(); });
                            });
                          }),
                 gap(0.05 * h)};
  const QString name = QString::fromStdString(action->name);
  // The two forms differ in colour as well as font: the bitmap name uses the card's accent, the
  // fallback the tint of the action type.
  col.push_back(fontLoaded()
                    ? nameText(name, a.color, 0.75 * w)
                    : Text::make({.text = name.toUpper(),
                                  .style = kit::pixelText(0.05 * w, actionCardTint(action->type)),
                                  .textAlign = TextAlign::Center}));
  col.push_back(gap(0.02 * h));
  if (a.showDescription) col.push_back(description(a, QString::fromStdString(action->description)));
  if (auto up = upgradeLine(a)) col.push_back(up);
  tail(col, a);
  return Column({.children = std::move(col)});
}

// Needs a.option.item to be set, which rewardLayoutOf has checked. Frame, fill and name take the
// rarity colour of the option, not the accent in a.color.
WidgetPtr itemLayout(const RewardContentArgs& a) {
  const double w = a.width, h = a.height;
  const ItemPtr item = a.option.item;
  const QColor rarity = rewardRarityColor(a.option.rarity);
  QColor fill = rarity;
  fill.setAlphaF(0.2f);
  // On a 240 wide card the sprite is 84, and the padding of 8 on each side makes the framed area
  // 100.
  auto picture = kit::PixelDecoratedBox::make(
      {.decoration = {.color = fill, .border = {4, 24, rarity, 4}},
       .child = Padding::make({.padding = EdgeInsets::all(8),
                               .child = kit::ItemSprite::make({.item = item, .size = 0.35 * w})})});
  WidgetList col{gap(0.12 * h),
                 tappable(picture,
                          [item](BuildContext& c) {
                            showDialog(c, [item](BuildContext& ctx) {
                              BuildContext* dc = &ctx;
                              return itemDetailCard(item, [dc] { Navigator::of(*dc, true).pop(); });
                            });
                          }),
                 gap(0.05 * h), nameText(QString::fromStdString(item->name), rarity, 0.75 * w),
                 gap(0.02 * h)};
  if (a.showDescription) col.push_back(description(a, QString::fromStdString(item->description)));
  if (auto up = upgradeLine(a)) col.push_back(up);
  tail(col, a);
  return Column({.children = std::move(col)});
}

// Needs characterSpecies to be set, which rewardLayoutOf has checked. The name comes from the
// archetype of that species, while the description comes from the option itself.
WidgetPtr characterLayout(const RewardContentArgs& a) {
  const double w = a.width, h = a.height;
  const auto* archetype = GrivvetConfig::getArchetypeBySpecies(*a.option.characterSpecies);
  // A species without an archetype gives an empty body; RewardContent still puts it in a box of
  // the full card size.
  if (!archetype) return SizedBox::shrink();
  WidgetList col{gap(0.12 * h),
                 RewardVisuals(a.option, 0.6 * w),
                 gap(0.04 * h),
                 kit::BitmapText::make({.text = QString::fromStdString(archetype->name).toUpper(),
                                        .scale = 0.18,
                                        .color = rewardRarityColor(a.option.rarity),
                                        .letterSpacing = -20,
                                        .maxWidth = 0.8 * w,
                                        .fitToWidth = true}),
                 gap(0.02 * h),
                 description(a, QString::fromStdString(a.option.description))};
  tail(col, a);
  return Column({.children = std::move(col)});
}

// The colour applies to the glyphs only, as a sheet cell is tinted white. A type other than gold,
// stat or xp gets the gift glyph.
WidgetPtr resourceIcon(const RewardOption& o, double z, QColor color) {
  if (WidgetPtr icon = rewardSheetIcon(o, z)) return icon;
  const kit::PixelGlyph glyph = o.type == RewardType::gold   ? kit::PixelGlyph::coin
                                : o.type == RewardType::stat ? kit::PixelGlyph::chart
                                : o.type == RewardType::xp   ? kit::PixelGlyph::star
                                                             : kit::PixelGlyph::gift;
  // The glyph is 0.8 of z but is centred in a full z box, so the layout is the same size as with a
  // sheet cell.
  return SizedBox::make(
      {.width = z, .height = z, .child = Center(kit::PixelGlyphIcon(glyph, 0.8 * z, color))});
}

// Takes the options that carry no ability, item or known character. The frame and glyph use the
// accent in a.color, while the title uses the rarity colour.
WidgetPtr resourceLayout(const RewardContentArgs& a) {
  const double w = a.width, h = a.height;
  QColor border = a.color;
  border.setAlphaF(0.6f);
  const QColor rarity = rewardRarityColor(a.option.rarity);
  const QString title = QString::fromStdString(a.option.title).toUpper();
  // Compact only shortens the top gap: at a height of 388.8 it is about 19 instead of 47.
  WidgetList col{
      gap((a.compact ? 0.05 : 0.12) * h),
      Container::make({.width = 0.4 * w,
                       .height = 0.4 * w,
                       .decoration = BoxDecoration{.color = QColor(0, 0, 0, 0x73),
                                                   .border = BorderSide{border, 2},
                                                   .borderRadius = BorderRadius::circular(8)},
                       .child = Center(resourceIcon(a.option, 0.35 * w, a.color)),
                       .key = Key("reward-card-icon-frame")}),
      gap(0.05 * h),
      fontLoaded()
          ? nameText(title, rarity, 0.75 * w)
          : Text::make(
                {.text = title,
                 .style =
                     kit::pixelText(0.04 * w, rarity)
                         .merge({.shadows = std::vector<TextShadow>{{.color = QColor(Qt::black),
                                                                     .offset = {2, 2}}}}),
                 .textAlign = TextAlign::Center}),
      gap(0.02 * h)};
  // Resource text is larger than the shared description, 0.045 × 240 = 10.8 against 7.2, and may
  // run to four lines before it fades.
  if (a.showDescription)
    col.push_back(
        Padding::make({.padding = EdgeInsets::symmetric(8, 0),
                       .child = Text::make({.text = QString::fromStdString(a.option.description),
                                            .style = kit::pixelText(0.045 * w, kWhite70)
                                                         .merge({.fontWeight = 700, .height = 1.2}),
                                            .textAlign = TextAlign::Center,
                                            .maxLines = 4,
                                            .overflow = TextOverflow::Fade})}));
  // Without a button the Spacer is left out too, unlike in the other layouts, which call tail() in
  // either case.
  if (a.showSelect) tail(col, a);
  return Column({.children = std::move(col)});
}

}  // namespace

// The switch has no default, so a new RewardLayout value needs its own case here, or body stays
// null.
WidgetPtr RewardContent(RewardContentArgs a) {
  WidgetPtr body;
  switch (rewardLayoutOf(a.option)) {
    case RewardLayout::ability:
      body = abilityLayout(a);
      break;
    case RewardLayout::item:
      body = itemLayout(a);
      break;
    case RewardLayout::character:
      body = characterLayout(a);
      break;
    case RewardLayout::resource:
      body = resourceLayout(a);
      break;
  }
  // The padding takes 0.05 of the width on each side, so a 240 wide card leaves 216 for the
  // column. The layouts still measure from the full width, so their fractions have to stay below
  // 0.9: the widest name limit, 0.8, gives 192.
  return SizedBox::make(
      {.width = a.width,
       .height = a.height,
       .child = Padding::make({.padding = EdgeInsets::all(0.05 * a.width), .child = body})});
}

}  // namespace grivvet::app
