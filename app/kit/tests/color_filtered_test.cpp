// The colour filter's layer: kept by content key, it draws what a layer made on every paint
// draws; a change of filter, size or content shows; the kept bytes stay within the limit.
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/icons.h"

#include "ui_test_support.h"

#include <QImage>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

QImage sheetOf(int seed) {
  QImage img(64, 64, QImage::Format_ARGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int v = (x * 29 + y * 53 + seed * 71) % 256;
      img.setPixel(x, y, qRgba(v, (v * 3) % 256, 255 - v, (x + y + seed) % 4 == 0 ? 0 : 255));
    }
  return img;
}

const ColorFilter kWash = ColorFilter::mode(QColor(80, 160, 255, 38), BlendMode::SrcATop);

struct Icon {
  QPointF at;
  double side = 40;
  double scale = 1;
  QImage sheet;
  int cell = 0;
  QString key;  // empty: not kept
  ColorFilter filter = kWash;
};

ui::WidgetPtr icons(const std::vector<Icon>& list) {
  ui::WidgetList placed;
  for (const Icon& i : list)
    placed.push_back(ui::Positioned::make(
        {.left = i.at.x(),
         .top = i.at.y(),
         .width = i.side,
         .height = i.side,
         .child = ui::Transform::scale(
             i.scale, ColorFiltered::make({.filter = i.filter,
                                           .child = SpriteIcon(i.sheet, i.cell, i.side),
                                           .contentKey = i.key}))}));
  return ui::Stack::make({.children = std::move(placed)});
}

QImage frameOf(const std::vector<Icon>& list) {
  ui::testing::UiHarness h(icons(list), QSize(240, 120));
  return h.pump();
}

std::vector<Icon> keyed(std::vector<Icon> list, const QString& key) {
  for (Icon& i : list) i.key = key;
  return list;
}

TEST(ColorFilteredTest, KeptLayersDrawAsLayersMadeEachPaint) {
  const QImage sheet = sheetOf(1);
  // Whole and fractional places, scaled and not: one key, one layer for all that share a size.
  const std::vector<Icon> row = {{{10, 10}, 40, 1, sheet, 5},
                                 {{60.5, 10.25}, 40, 1, sheet, 5},
                                 {{110.3, 20.7}, 37.5, 1.15, sheet, 5},
                                 {{160.6, 40.4}, 37.5, 1.15, sheet, 5},
                                 {{20.2, 60.9}, 33, 0.8, sheet, 5}};
  const QImage plain = frameOf(row);
  const int before = RenderColorFiltered::layersMade();
  EXPECT_EQ(frameOf(keyed(row, QStringLiteral("icon-5"))), plain);
  EXPECT_EQ(RenderColorFiltered::layersMade(), before + 3);
  // A screen built again draws from the kept layers.
  EXPECT_EQ(frameOf(keyed(row, QStringLiteral("icon-5"))), plain);
  EXPECT_EQ(RenderColorFiltered::layersMade(), before + 3);
}

TEST(ColorFilteredTest, AChangeOfFilterSizeOrContentShows) {
  const QImage sheet = sheetOf(2);
  const Icon base{{10.5, 10.5}, 40, 1.15, sheet, 3, QStringLiteral("icon-3")};
  frameOf({base});
  struct Case {
    const char* name;
    Icon icon;
  };
  Icon red = base, larger = base, other = base, moved = base;
  red.filter = ColorFilter::mode(QColor(255, 0, 0, 120), BlendMode::SrcATop);
  larger.side = 44;
  other.sheet = sheetOf(3);
  other.key = QStringLiteral("icon-3-other");
  moved.at = {70.25, 30.75};
  for (const Case& c :
       {Case{"filter", red}, Case{"size", larger}, Case{"content", other}, Case{"place", moved}}) {
    Icon plain = c.icon;
    plain.key.clear();
    EXPECT_EQ(frameOf({c.icon}), frameOf({plain})) << c.name;
  }
}

TEST(ColorFilteredTest, KeptBytesStayWithinTheLimit) {
  const QImage sheet = sheetOf(4);
  // 40 layers of 160 KB each, every one of its own key.
  for (int i = 0; i < 40; ++i) {
    frameOf({{{0, 0}, 200, 1, sheet, i % 16, QStringLiteral("big-%1").arg(i)}});
    EXPECT_LE(RenderColorFiltered::keptBytes(), RenderColorFiltered::kKeptLimitBytes) << i;
  }
}

}  // namespace
}  // namespace grivvet::kit
