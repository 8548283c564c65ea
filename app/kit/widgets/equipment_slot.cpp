/*
 * Builds a square equipment slot whose side comes from the width the layout offers. An empty slot
 * shows a faint glyph for its position, a filled one the item's sprite under a rarity-coloured
 * rim, optionally draggable. The tap handler is wrapped around whichever content was chosen, so it
 * works for empty slots too.
 */
#include "kit/widgets/equipment_slot.h"

#include "grivvet/ui/drag_drop.h"
#include "grivvet/ui/gestures.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/item_sprite.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_glyphs.h"
#include "models/inventory_drag_data.h"

namespace grivvet::kit {
namespace {

// The switch has no default, so compilers can warn when a new slot lacks a glyph; the return after
// it covers values outside the enum.
PixelGlyph glyphOf(ItemSlot position) {
  switch (position) {
    case ItemSlot::head:
      return PixelGlyph::face;
    case ItemSlot::body:
      return PixelGlyph::hanger;
    case ItemSlot::mainHand:
      return PixelGlyph::pipette;
    case ItemSlot::secondary:
      return PixelGlyph::openHand;
  }
  return PixelGlyph::face;
}

// The callbacks are copied into locals because the lambdas outlive this call, whereas a is only a
// reference.
ui::WidgetPtr slotOf(const EquipmentSlot::Args& a, double s) {
  ui::WidgetPtr content;
  if (!a.item) {
    content = ui::Center(PixelGlyphIcon(glyphOf(a.position), 0.5 * s, QColor(255, 255, 255, 31)));
  } else if (!a.draggable) {
    content = equipmentItemVisual(a.item, s);
  } else {
    auto onStart = a.onDragStart;
    auto onEnd = a.onDragEnd;
    // The payload describes the item as gear with a fixed index of 0, so a drop target cannot tell
    // from the index which position it came from.
    const EntrySlot gear{
        .slotType = SlotType::gear, .slotIndex = 0, .item = a.item, .action = nullptr, .level = 1};
    content = ui::Draggable::make(
        {.data = InventoryDragData{.entry = gear},
         .child = equipmentItemVisual(a.item, s),
         .feedback = ui::IgnorePointer::make(ui::SizedBox::make(
             {.width = s,
              .height = s,
              .child = ui::Transform::scale(1.1, equipmentItemVisual(a.item, s))})),
         .childWhenDragging =
             ui::Opacity::make({.opacity = 0.3, .child = equipmentItemVisual(a.item, s)}),
         .start = ui::DragStart::OnMove,
         .anchor = ui::DragAnchor::Pointer,
         .feedbackOffset = QPointF(-0.55 * s, -0.55 * s),
         .onDragStarted =
             [onStart] {
               // The sound plays even when no drag callback was given.
               KitSound::play(QStringLiteral("ui_drag.mp3"));
               if (onStart) onStart();
             },
         .onDragEnd =
             [onEnd](const ui::DraggableDetails&) {
               if (onEnd) onEnd();
             }});
  }
  content = ui::SizedBox::make({.width = s, .height = s, .child = content});
  // Added last, around the sized box, so the whole s × s square responds, not just the painted
  // parts.
  if (a.onTap) {
    auto onTap = a.onTap;
    content = ui::GestureDetector::make({.onTap =
                                             [onTap] {
                                               KitSound::play(QStringLiteral("ui_click.mp3"));
                                               onTap();
                                             },
                                         .behavior = ui::HitTestBehavior::Opaque,
                                         .child = content});
  }
  return content;
}

}  // namespace

// Moves each channel 35% of the way to a dark brown, which mutes the rim. For rare, (25, 118, 210)
// becomes (31, 87, 145): red is 25 + 17 × 0.35 = 30.95, rounded to 31.
QColor equipmentRimColor(ItemRarity rarity) {
  QColor c;
  switch (rarity) {
    case ItemRarity::common:
      c = QColor(0xFF3E2723);
      break;
    case ItemRarity::rare:
      c = QColor(0xFF1976D2);
      break;
    case ItemRarity::epic:
      c = QColor(0xFF7B1FA2);
      break;
    case ItemRarity::legendary:
      c = QColor(0xFFEF6C00);
      break;
  }
  const QColor brown(0xFF2A1E18);
  auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * 0.35)); };
  return QColor(mix(c.red(), brown.red()), mix(c.green(), brown.green()),
                mix(c.blue(), brown.blue()));
}

// The item must not be null, since its rarity is read here; slotOf checks that first. The rim lies
// over the sprite and ignores the pointer, so it does not intercept input meant for what is below.
ui::WidgetPtr equipmentItemVisual(const ItemPtr& item, double s) {
  return ui::SizedBox::make(
      {.width = s,
       .height = s,
       .child = ui::Stack::make(
           {.fit = ui::StackFit::Expand,
            .children = {
                ui::Center(ItemSprite::make({.item = item, .size = s})),
                ui::IgnorePointer::make(PixelDecoratedBox::make(
                    {.decoration = {.border = {2, 8, equipmentRimColor(item->rarity), 3}}}))}})});
}

// The arguments are copied so the builder does not depend on this widget's lifetime. Height is not
// consulted, and an unbounded width falls back to a side of 64.
ui::WidgetPtr EquipmentSlot::build(ui::BuildContext&) const {
  const Args a = args;
  return ui::LayoutBuilder::make([a](ui::BuildContext&, const ui::BoxConstraints& c) {
    return slotOf(a, c.hasBoundedWidth() ? c.maxWidth : 64);
  });
}

}  // namespace grivvet::kit
