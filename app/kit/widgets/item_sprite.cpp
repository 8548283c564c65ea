/*
 * Turns an item into a square picture in two steps: build settles the side, from the given size or
 * from layout, and spriteOf picks the icon's cell and clips it to that square.
 */
#include "kit/widgets/item_sprite.h"

#include "kit/utils/kit_services.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_glyphs.h"

namespace grivvet::kit {
namespace {

ui::WidgetPtr spriteOf(const Item& item, double s) {
  const QImage sheet = KitImages::get(QString::fromStdString(item.iconSheet));
  ui::WidgetPtr content;
  if (sheet.isNull()) {
    content = ui::Center(PixelGlyphIcon(PixelGlyph::error, 0.5 * s, QColor(0xFFF44336)));
  } else {
    // Cells count row by row, four to a row: index 6 is row 1, column 2.
    const int i = static_cast<int>(item.iconIndex);
    content = ui::CustomPaint::make(
        {.painter = std::make_shared<SpriteIconPainter>(
             SpriteIconPainter::Args{.image = sheet, .row = i / 4, .column = i % 4})});
  }
  return ui::SizedBox::make(
      {.width = s, .height = s, .child = ui::Clip::make({.child = std::move(content)})});
}

}  // namespace

ui::WidgetPtr ItemSprite::build(ui::BuildContext&) const {
  if (!args.item) return ui::SizedBox::shrink();
  // A size of zero or less counts as none.
  if (args.size && *args.size > 0) return spriteOf(*args.item, *args.size);
  const ItemPtr item = args.item;
  return ui::LayoutBuilder::make([item](ui::BuildContext&, const ui::BoxConstraints& c) {
    return spriteOf(*item, c.hasBoundedWidth() ? c.maxWidth : 64);
  });
}

}  // namespace grivvet::kit
