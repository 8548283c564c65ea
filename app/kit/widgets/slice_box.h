#pragma once
// Nine- and three-slice boxes: an image stretched (never tiled) behind a child, nearest-neighbour
// and without anti-aliasing. The box shows only its child until its image has loaded; an image
// that cannot be loaded leaves it so.

#include "grivvet/ui/basic.h"

#include <QImage>

#include <optional>
#include <vector>

namespace grivvet::kit {

// One image rectangle stretched to one box rectangle.
struct SlicePiece {
  QRectF source, target;
  bool operator==(const SlicePiece&) const = default;
};

// The pieces of a nine-slice of an image of `image` pixels into a box of `box` (rounded to
// whole pixels first). Insets larger than the image give the whole image fitted (never
// enlarged) and centred.
std::vector<SlicePiece> nineSlicePieces(QSize image, const ui::EdgeInsets& slice,
                                        const std::optional<ui::EdgeInsets>& dest, QSizeF box);
// Horizontal three-slice with end caps of capFraction of the image width each.
std::vector<SlicePiece> threeSlicePieces(QSize image, double capFraction, QSizeF box);
void paintSlicePieces(QPainter& painter, const QImage& image,
                      const std::vector<SlicePiece>& pieces);

class NineSliceBox final : public ui::StatefulWidget {
 public:
  struct Args {
    QString imagePath;
    ui::EdgeInsets sliceInsets;
    std::optional<ui::EdgeInsets> destInsets;
    ui::WidgetPtr child;
    ui::Key key;
  };
  explicit NineSliceBox(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<NineSliceBox>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

class ThreeSliceBox final : public ui::StatefulWidget {
 public:
  struct Args {
    QString imagePath = QStringLiteral("assets/images/ui/panel_title_bg.png");
    ui::WidgetPtr child;
    double capFraction = 0.4;
    ui::Axis axis = ui::Axis::Horizontal;  // only horizontal is painted
    ui::Key key;
  };
  explicit ThreeSliceBox(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ThreeSliceBox>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
