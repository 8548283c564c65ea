/*
 * Builds the detail card for one battle action, a widget tree of framed icon, badges, description,
 * stats, effects and footer buttons. ActionDetailCard takes a level-scaled copy of the action for
 * power and effects, reads the other stats from the action itself, and hands the finished parts to
 * DetailCardShell. The choices of text, energy stat and footer labels sit in functions of their
 * own that return plain values instead of widgets. The colour lookups map rarity, level or type to
 * fixed colours and fall back to a default for unlisted values. No state is kept between calls.
 */
#include "ui/views/cards/action_detail_card.h"

#include "kit/widgets/ability_frame.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/icons.h"
#include "simulation/combined_battle_action.h"
#include "ui/views/cards/detail_card_shell.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

// Opaque ARGB values; each is wrapped in QColor where it is used. QColor's QRgb constructor
// ignores the alpha byte, so a translucent colour has to use the four-argument form, as the empty
// slots in componentRow do.
constexpr QRgb kCyanAccent = 0xFF18FFFF, kRedAccent = 0xFFFF5252, kGreenAccent = 0xFF69F0AE,
               kOrangeAccent = 0xFFFFAB40;

// Fill and border colour of one badge or button, kept together so that a lookup returns a matching
// pair.
struct Look {
  QColor face, rim;
};

Look rarityLook(ItemRarity r) {
  switch (r) {
    case ItemRarity::common:
      return {QColor(0xFF4A4A4A), QColor(0xFF757575)};
    case ItemRarity::rare:
      return {QColor(0xFF1565C0), QColor(0xFF42A5F5)};
    case ItemRarity::epic:
      return {QColor(0xFF6A1B9A), QColor(0xFFAB47BC)};
    case ItemRarity::legendary:
      return {QColor(0xFF8D6E00), QColor(0xFFFFD54F)};
  }
  // Reached only by a value outside the listed enumerators, which then looks like common.
  return {QColor(0xFF4A4A4A), QColor(0xFF757575)};
}

// Levels 0 and below share the look of level 1, and everything from 5 up shares the last one, so
// no level is without colours.
Look levelLook(std::int64_t level) {
  if (level <= 1) return {QColor(0xFF3E2723), QColor(0xFF5D4037)};
  if (level == 2) return {QColor(0xFF455A64), QColor(0xFF78909C)};
  if (level == 3) return {QColor(0xFFBF8F00), QColor(0xFFFFD54F)};
  if (level == 4) return {QColor(0xFF6A1B9A), QColor(0xFF9C27B0)};
  return {QColor(0xFFE65100), QColor(0xFFFFB74D)};
}

// Returns the badge's face colour and the cell of its icon in the "ui_icons" sheet, which the
// caller passes to uiIcon.
std::pair<QColor, int> typeBadge(ActionType t) {
  switch (t) {
    case ActionType::attack:
      return {QColor(0xFF8D3B3B), 5};
    case ActionType::buff:
      return {QColor(0xFF3C5A6E), 2};
    case ActionType::deploy:
      return {QColor(0xFF5E3C6E), 1};
    case ActionType::zone:
      return {QColor(0xFF6E563C), 9};
    case ActionType::heal:
      return {QColor(0xFF5D7D64), 7};
  }
  return {QColor(0xFF8D3B3B), 5};
}

// Gives a null widget when the sheet has no image, so the badge is then built with a null icon
// instead of a sprite cut from an empty image.
WidgetPtr uiIcon(int cell) {
  const QImage icons = loadedSheet(QStringLiteral("ui_icons"));
  return icons.isNull() ? WidgetPtr() : kit::SpriteIcon(icons, cell, 36);
}

WidgetPtr buildIcon(const BattleAction& a) {
  const QImage sheet = loadedSheet(QString::fromStdString(a.assetPath()));
  WidgetPtr icon;
  if (!sheet.isNull()) {
    icon = kit::SpriteIcon(sheet, int(a.assetIndex()), 100);
  } else {
    // The placeholder glyph sits in a box of the same 100 size as the sprite, so the frame's
    // content keeps its dimensions when the sheet is missing.
    icon = SizedBox::make({.width = 100,
                           .height = 100,
                           .child = Center(kit::PixelGlyphIcon(kit::PixelGlyph::help, 60,
                                                               QColor(255, 255, 255, 61)))});
  }
  const Look rarity = rarityLook(a.rarity);
  return Column(
      {.mainAxisSize = MainAxisSize::Min,
       .spacing = 2,
       .children = {
           kit::AbilityFrame::make({.frameType = kit::actionTypeLook(a.type).frame,
                                    .rarity = a.rarity,
                                    .size = 150,
                                    .icon = Center(icon),
                                    .tint = actionCardTint(a.type)}),
           detailBadge(QString::fromUtf8(nameOf(a.rarity)), rarity.face, rarity.rim, uiIcon(1))}});
}

// Shows a combined action's parts in order, padded to five places: two components give two slots
// and three empty boxes.
WidgetPtr componentRow(const CombinedBattleAction& combo) {
  WidgetList places;
  for (const auto& c : combo.components)
    places.push_back(Padding::make({.padding = EdgeInsets::symmetric(3, 0),
                                    .child = kit::ActionSlot::make({.ability = c, .size = 34})}));
  // Starts at the component count, so with five or more components no empty box is added;
  // components beyond five are still drawn by the loop above.
  for (std::size_t i = combo.components.size(); i < 5; ++i)
    places.push_back(Padding::make(
        {.padding = EdgeInsets::symmetric(3, 0),
         .child = Container::make(
             {.width = 30,
              .height = 30,
              .decoration = BoxDecoration{.color = QColor(0, 0, 0, 0x73),
                                          .border = BorderSide{QColor(255, 255, 255, 61), 2}}})}));
  return Row({.mainAxisAlignment = MainAxisAlignment::Center,
              .mainAxisSize = MainAxisSize::Min,
              .children = std::move(places)});
}

// SrcIn keeps the icon's alpha as the shape and replaces its own colours with the given one.
WidgetPtr tinted(WidgetPtr icon, QColor color) {
  return kit::ColorFiltered::make(
      {.filter = ColorFilter::mode(color, BlendMode::SrcIn), .child = std::move(icon)});
}

WidgetPtr footerButton(const QString& label, Look look, std::function<void()> onPressed) {
  return kit::GrivvButton::make({.label = label,
                                 .onPressed = std::move(onPressed),
                                 .faceColor = look.face,
                                 .rimColor = look.rim,
                                 .height = 40,
                                 .width = 170,
                                 .fontSize = 10});
}

}  // namespace

// A description stored on the action wins and is shown unchanged. Otherwise a sentence is chosen
// by type, and only attack and heal put a number in it: the level-scaled power, the same figure
// the card's first stat shows.
QString actionCardDescription(const BattleAction& a) {
  if (!a.description.empty()) return QString::fromStdString(a.description);
  const std::int64_t p = a.scaledForLevel()->power;
  switch (a.type) {
    case ActionType::attack:
      return QStringLiteral("Deals %1 damage to the opponent.").arg(p);
    case ActionType::buff:
      return QStringLiteral("Applies helpful effects to strengthen self.");
    case ActionType::deploy:
      return QStringLiteral("Deploys a unit to aid in battle.");
    case ActionType::zone:
      return QStringLiteral("Creates a zone effect on the battlefield.");
    case ActionType::heal:
      return QStringLiteral("Restores %1 health to self.").arg(p);
  }
  return {};
}

// Gain is tested before cost, so an action with gain 2 and cost 3 shows 2 with a plus and GAIN,
// and its cost is not shown. The value stays unsigned because the marker carries the sign. With
// both below 1, the cost appears in cyan without a marker.
EnergyStat actionEnergyStat(const BattleAction& a) {
  if (a.energyGain >= 1)
    return {a.energyGain, QColor(kGreenAccent), EnergyStat::Marker::plus, QStringLiteral("GAIN")};
  if (a.energyCost >= 1)
    return {a.energyCost, QColor(kRedAccent), EnergyStat::Marker::minus, QStringLiteral("AET")};
  return {a.energyCost, QColor(kCyanAccent), EnergyStat::Marker::none, QStringLiteral("AET")};
}

// A button is offered only if its callback is set. REMOVE and ADD TO LOOP exclude each other
// through isInLoop, and a split cost of 50 gives "SPLIT (50 G)". The list's order is the order of
// the buttons, and it is empty when no callback applies.
QStringList actionFooterLabels(const ActionDetailCardArgs& a) {
  QStringList labels;
  if (a.isInLoop && a.onRemove)
    labels << QStringLiteral("REMOVE");
  else if (!a.isInLoop && a.onAddToLoop)
    labels << QStringLiteral("ADD TO LOOP");
  if (a.onCombine) labels << QStringLiteral("COMBINE");
  if (a.onSplit)
    labels << (a.splitCost ? QStringLiteral("SPLIT (%1 G)").arg(*a.splitCost)
                           : QStringLiteral("SPLIT"));
  return labels;
}

// The action pointer is dereferenced at once, so it must not be null.
WidgetPtr ActionDetailCard(ActionDetailCardArgs a) {
  const BattleAction& action = *a.action;
  // Held in a local for the whole function because the power stat and both effect loops read from
  // it. Energy, speed, level, type and name come from the unscaled action.
  const ActionPtr scaled = action.scaledForLevel();
  WidgetList stats;
  const bool heal = action.type == ActionType::heal;
  stats.push_back(
      DetailStatItem({.value = QString::number(scaled->power),
                      .color = QColor(kOrangeAccent),
                      .iconIndex = heal ? 6 : 8,
                      .statKey = heal ? QStringLiteral("HEAL") : QStringLiteral("DMG")}));
  const EnergyStat energy = actionEnergyStat(action);
  // Stays null for an action that neither gains nor costs energy, so that stat has no sign.
  WidgetPtr marker;
  if (energy.marker == EnergyStat::Marker::plus)
    marker = tinted(kit::PixelPlusIcon(), energy.color);
  if (energy.marker == EnergyStat::Marker::minus)
    marker = tinted(kit::PixelMinusIcon(), energy.color);
  stats.push_back(DetailStatItem({.value = QString::number(energy.value),
                                  .color = energy.color,
                                  .iconIndex = 1,
                                  .marker = marker,
                                  .statKey = energy.statKey}));
  stats.push_back(DetailStatItem({.value = QString::number(action.speed),
                                  .color = QColor(kGreenAccent),
                                  .iconIndex = 4,
                                  .statKey = QStringLiteral("SPD")}));

  WidgetList effects;
  // Only a combined action yields a pointer here; its component row then goes above the effects,
  // with a gap of 8 below.
  if (const auto* combo = action.asCombined()) {
    effects.push_back(componentRow(*combo));
    effects.push_back(SizedBox::make({.height = 8}));
  }
  // Effects on the target are listed before those on the user; null entries in either list are
  // skipped.
  for (const auto& e : scaled->targetEffects)
    if (e) effects.push_back(EffectDisplay(*e));
  for (const auto& e : scaled->selfEffects)
    if (e) effects.push_back(EffectDisplay(*e));

  WidgetList buttons;
  // The label text picks the button's colours and callback, so a label changed in
  // actionFooterLabels must change here too. Split is the final branch because its text can
  // include a cost and would not match a fixed string.
  for (const QString& label : actionFooterLabels(a)) {
    if (label == QStringLiteral("REMOVE"))
      buttons.push_back(footerButton(label, {QColor(0xFF633332), QColor(0xFFB54E4B)}, a.onRemove));
    else if (label == QStringLiteral("ADD TO LOOP"))
      buttons.push_back(
          footerButton(label, {QColor(0xFF3F6340), QColor(0xFF538D56)}, a.onAddToLoop));
    else if (label == QStringLiteral("COMBINE"))
      buttons.push_back(footerButton(label, {QColor(0xFF6A1B9A), QColor(0xFFAB47BC)}, a.onCombine));
    else
      buttons.push_back(footerButton(label, {QColor(0xFF4D372D), QColor(0xFF815C4C)}, a.onSplit));
  }
  // Remains null without buttons. A single button is used directly, and only two or more go into a
  // centred Wrap that can break onto further lines.
  WidgetPtr footer;
  if (buttons.size() == 1) footer = buttons.front();
  if (buttons.size() > 1)
    footer = Wrap::make({.spacing = 8,
                         .runSpacing = 8,
                         .alignment = WrapAlignment::Center,
                         .children = std::move(buttons)});

  const auto [face, cell] = typeBadge(action.type);
  // The type badge's rim is its face colour at 70% opacity, unlike the rarity and level badges,
  // which have rim colours of their own.
  QColor rim = face;
  rim.setAlphaF(0.7f);
  const Look level = levelLook(action.level);
  return DetailCardShell(
      {.title = QStringLiteral("ABILITY"),
       .name = QString::fromStdString(action.name),
       .icon = buildIcon(action),
       .cornerBadge = detailBadge(QString::fromUtf8(nameOf(action.type)), face, rim, uiIcon(cell)),
       .levelBadge = detailBadge(QStringLiteral("LV.%1").arg(action.level), level.face, level.rim),
       .description = actionCardDescription(action),
       .stats = std::move(stats),
       .effects = std::move(effects),
       .footer = std::move(footer),
       .onClose = a.onClose});
}

// Tint for the ability frame that buildIcon draws, a brighter palette than the type badge's. A
// value outside the listed types gets the attack red, matching the fallback in typeBadge.
QColor actionCardTint(ActionType t) {
  switch (t) {
    case ActionType::attack:
      return QColor(0xFFF44336);
    case ActionType::buff:
      return QColor(0xFF2196F3);
    case ActionType::deploy:
      return QColor(0xFF9C27B0);
    case ActionType::zone:
      return QColor(0xFFFF9800);
    case ActionType::heal:
      return QColor(0xFF4CAF50);
  }
  return QColor(0xFFF44336);
}

}  // namespace grivvet::app
