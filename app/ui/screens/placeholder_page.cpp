/*
 * Builds a centred two-line page on a dark background: placeholderPage stacks a larger gold title
 * over a smaller pale line, and both take their style from pixel, which fixes the font family and
 * leaves size and colour to the caller.
 */
#include "ui/screens/placeholder_page.h"

#include "grivvet/ui/basic.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

TextStyle pixel(double size, QColor color) {
  return TextStyle{
      .fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
}

}  // namespace

// The Min main-axis size shrinks the column to its children, so Center places title, gap and line
// as one block.
WidgetPtr placeholderPage(const QString& title, const QString& line) {
  return ColoredBox(QColor(0xFF1B0F0A),
                    Center(Column({.mainAxisSize = MainAxisSize::Min,
                                   .children = {Text::make({.text = title,
                                                            .style = pixel(20, QColor(0xFFFFD700)),
                                                            .textAlign = TextAlign::Center}),
                                                SizedBox::make({.height = 16}),
                                                Text::make({.text = line,
                                                            .style = pixel(10, QColor(0xFFDCEDC8)),
                                                            .textAlign = TextAlign::Center})}})));
}

}  // namespace grivvet::app
