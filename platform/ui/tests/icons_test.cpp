// Stock icons and the progress ring render (written to GRIVVET_UI_ICONS for a look).

#include "grivvet/ui/icons.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

// Paints the stock icons in white on a dark ground, wrapped into rows, and counts bright pixels in
// each icon's square. The loops end at ExclamationCircle, so an icon placed after it in the enum
// would not be covered.
TEST(Icons, EveryIconPaintsSomethingInsideItsSquare) {
  WidgetList icons;
  for (int i = 0; i <= int(StockIcon::ExclamationCircle); ++i) {
    icons.push_back(Icon::make({.icon = StockIcon(i), .size = 32, .color = QColor(Qt::white)}));
  }
  // Comes last, so it does not shift the icons' cells; its pixels are not checked.
  icons.push_back(ProgressRing::make());
  testing::UiHarness h(ColoredBox(
      QColor(0x20, 0x20, 0x30),
      Padding::make({.padding = EdgeInsets::all(8),
                     .child = Wrap::make({.spacing = 8, .runSpacing = 8, .children = icons})})));
  const QImage& img = h.pump(0.25);
  if (const QByteArray out = qgetenv("GRIVVET_UI_ICONS"); !out.isEmpty())
    img.save(QString::fromUtf8(out));
  for (int i = 0; i <= int(StockIcon::ExclamationCircle); ++i) {
    // Icon 10 is in row 1, column 1, so its square starts at (48, 48).
    const int row = i / 9, col = i % 9;  // 9 per 400 px row (8 + 9 * 40 <= 400)
    int lit = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x)
        lit += img.pixelColor(8 + col * 40 + x, 8 + row * 40 + y).red() > 200;
    }
    EXPECT_GT(lit, 20) << "icon " << i;
  }
}

}  // namespace
}  // namespace grivvet::ui
