/*
 * Translates an item into the arguments of the shared card shell. Rarity and slot select badge
 * colours and icons, the nonzero stats become stat widgets, and the passives become effect
 * plaques. The footer holds at most one button, chosen by isEquipped together with the matching
 * callback. No state is kept, so a change to the item shows only when the card is built again.
 */
#include "ui/views/cards/item_detail_card.h"

#include "core/utils/logging.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/item_sprite.h"
#include "kit/widgets/pixel_glyphs.h"
#include "simulation/status_effect.h"
#include "ui/views/cards/detail_card_shell.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

// The switch has no default, so compilers can warn when a rarity is added. The return after it
// covers values outside the enumeration and repeats the common colours.
std::pair<QColor, QColor> rarityColors(ItemRarity r) {
  switch (r) {
    case ItemRarity::common:
      return {QColor(0xFF3E2723), QColor(0xFF5D4037)};
    case ItemRarity::rare:
      return {QColor(0xFF1976D2), QColor(0xFF42A5F5)};
    case ItemRarity::epic:
      return {QColor(0xFF7B1FA2), QColor(0xFFAB47BC)};
    case ItemRarity::legendary:
      return {QColor(0xFFEF6C00), QColor(0xFFFFB74D)};
  }
  return {QColor(0xFF3E2723), QColor(0xFF5D4037)};
}

// The number is the icon's cell in the "ui_icons" sheet, passed on to itemUiIcon.
std::pair<QColor, int> slotBadge(ItemSlot s) {
  switch (s) {
    case ItemSlot::head:
      return {QColor(0xFF3C5A6E), 13};
    case ItemSlot::body:
      return {QColor(0xFF795548), 6};
    case ItemSlot::mainHand:
      return {QColor(0xFF8D3B3B), 5};
    case ItemSlot::secondary:
      return {QColor(0xFF4E7069), 6};
  }
  return {QColor(0xFF3C5A6E), 13};
}

// While the sheet is missing this returns a null widget, which detailBadge also takes as its
// default, so the badge is built with its label alone.
WidgetPtr itemUiIcon(int cell) {
  const QImage icons = loadedSheet(QStringLiteral("ui_icons"));
  return icons.isNull() ? WidgetPtr() : kit::SpriteIcon(icons, cell, 36);
}

}  // namespace

// Only the main hand has a text of its own, written with a space; the other slots show their
// nameOf() in capitals.
QString itemSlotDisplayName(ItemSlot slot) {
  if (slot == ItemSlot::mainHand) return QStringLiteral("MAIN HAND");
  return QString::fromUtf8(nameOf(slot)).toUpper();
}

// The table's order is the display order, while the icon number is a cell in the sheet, so energy
// comes last yet uses cell 1. With health 12, speed -3 and the rest 0, the result is two rows:
// "12" in the health colour with icon 0, and "-3" in red with icon 4.
std::vector<ItemStatRow> itemStatRows(const Stats& b) {
  const struct {
    std::int64_t value;
    QRgb color;
    int icon;
    const char* key;
  } all[] = {{b.health, 0xFFE57373, 0, "HP"},
             {b.attack, 0xFFF06292, 2, "ATK"},
             {b.defense, 0xFF64B5F6, 3, "DEF"},
             {b.speed, 0xFF81C784, 4, "SPD"},
             {b.energy, 0xFF18FFFF, 1, "AET"}};
  std::vector<ItemStatRow> rows;
  for (const auto& s : all) {
    // Zero means the item leaves that stat alone; an item with no modifiers yields an empty list.
    if (s.value == 0) continue;
    rows.push_back({QString::number(s.value), s.value < 0 ? QColor(0xFFFF5252) : QColor(s.color),
                    s.icon, QString::fromLatin1(s.key)});
  }
  return rows;
}

// The item must not be null, as it is dereferenced at once. The reference stays valid because the
// arguments, taken by value, hold the pointer until the return.
WidgetPtr ItemDetailCard(ItemDetailCardArgs a) {
  const Item& item = *a.item;
  Debug::log(QStringLiteral("ItemDetailCard - ") + QString::fromStdString(item.name),
             QStringLiteral("ItemDetail"));
  Debug::log(QStringLiteral("  Modifiers: H=%1 A=%2 D=%3 S=%4")
                 .arg(item.stats.health)
                 .arg(item.stats.attack)
                 .arg(item.stats.defense)
                 .arg(item.stats.speed),
             QStringLiteral("ItemDetail"));
  const auto [face, rim] = rarityColors(item.rarity);
  WidgetList badges{
      detailBadge(QString::fromUtf8(nameOf(item.rarity)), face, rim, itemUiIcon(1)),
      detailBadge(QStringLiteral("LV.%1").arg(item.level), QColor(0xFF3E2723), QColor(0xFF5D4037))};
  const auto [slotFace, slotCell] = slotBadge(item.slot);
  QColor slotRim = slotFace;
  // The rim is the slot's own colour at 70 % opacity, so slotBadge needs to supply only one colour
  // per slot.
  slotRim.setAlphaF(0.7f);
  WidgetList stats;
  for (const auto& row : itemStatRows(item.stats))
    stats.push_back(DetailStatItem({.value = row.value,
                                    .color = row.color,
                                    .iconIndex = row.iconIndex,
                                    .statKey = row.statKey}));
  WidgetList effects;
  // Null entries are skipped because EffectDisplay takes a reference.
  for (const auto& p : item.passives)
    if (p) effects.push_back(EffectDisplay(*p));
  WidgetPtr footer;
  // The flag and the callback must agree: an equipped item given only onEquip gets no button, nor
  // does one without callbacks. The footer then stays null and the shell leaves out both it and
  // its spacing.
  if (a.isEquipped && a.onUnequip) {
    footer =
        kit::GrivvButton::make({.label = QStringLiteral("UNEQUIP"),
                                .onPressed = a.onUnequip,
                                .icon = kit::PixelGlyphIcon(kit::PixelGlyph::error, 16, Qt::white),
                                .faceColor = QColor(0xFF633332),
                                .rimColor = QColor(0xFFB54E4B),
                                .height = 40,
                                .width = 200,
                                .fontSize = 10});
  } else if (!a.isEquipped && a.onEquip) {
    footer = kit::GrivvButton::make({.label = QStringLiteral("EQUIP"),
                                     .onPressed = a.onEquip,
                                     .icon = kit::PixelCheckIcon(14),
                                     .faceColor = QColor(0xFF3F6340),
                                     .rimColor = QColor(0xFF538D56),
                                     .height = 40,
                                     .width = 200,
                                     .fontSize = 10});
  }
  // levelBadge is not set because the level already sits among the row badges. Designated
  // initialisers must follow the order in which the struct declares its fields, so moving a field
  // there means moving it here.
  return DetailCardShell({.title = QStringLiteral("ITEM"),
                          .name = QString::fromStdString(item.name),
                          .icon = Center(kit::ItemSprite::make({.item = a.item, .size = 100})),
                          .rowBadges = std::move(badges),
                          .cornerBadge = detailBadge(itemSlotDisplayName(item.slot), slotFace,
                                                     slotRim, itemUiIcon(slotCell)),
                          .description = QString::fromStdString(item.description),
                          .stats = std::move(stats),
                          .effects = std::move(effects),
                          .footer = std::move(footer),
                          .onClose = a.onClose});
}

}  // namespace grivvet::app
