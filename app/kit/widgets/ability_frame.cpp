#include "kit/widgets/ability_frame.h"

#include "grivvet/ui/basic.h"
#include "kit/widgets/pixel_border.h"

namespace grivvet::kit {

QColor abilityRarityColour(ItemRarity rarity) {
  switch (rarity) {
    case ItemRarity::common:
      return QColor(0xFF9E9E9E);
    case ItemRarity::rare:
      return QColor(0xFF448AFF);
    case ItemRarity::epic:
      return QColor(0xFFE040FB);
    case ItemRarity::legendary:
      return QColor(0xFFFFAB40);
  }
  return QColor(0xFF9E9E9E);
}

ui::WidgetPtr AbilityFrame(AbilityFrameArgs a) {
  QColor fill = a.tint;
  fill.setAlpha(0x55);
  const double stroke = std::max(1.0, a.size / 16);
  return PixelFrame::make(
      {.decoration = {.color = fill,
                      .border = {stroke, a.size / 6, abilityRarityColour(a.rarity), stroke}},
       .padding = ui::EdgeInsets::all(a.size * 0.18),
       .width = a.size,
       .height = a.size,
       .alignment = ui::Alignment::center(),
       .child = a.symbol ? a.symbol : ui::SizedBox::shrink()});
}

}  // namespace grivvet::kit
