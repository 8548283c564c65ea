/*
 * Draws the stock icons and a spinning progress ring. Icon shapes are composed on a 24-unit grid
 * by iconPath, built once and filled by paintVectorIcon. paintStockIcon sits in front of it and
 * keeps rendered images, going back to the path when the painter is rotated or sheared or the
 * image store is full. The Icon widget paints through paintStockIcon, while the ring is drawn
 * afresh from the current value of its animation.
 */
#include "grivvet/ui/icons.h"

#include "grivvet/ui/animation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>

namespace grivvet::ui {

// Declared early because paintStockIcon calls it ahead of its definition.
void paintVectorIcon(QPainter& painter, StockIcon icon, double size, const QColor& color);

namespace {

// Paths on a 24 x 24 grid.
QPainterPath polygon(std::initializer_list<QPointF> pts) {
  QPainterPath p;
  bool first = true;
  for (QPointF pt : pts) {
    if (first)
      p.moveTo(pt);
    else
      p.lineTo(pt);
    first = false;
  }
  p.closeSubpath();
  return p;
}

QPainterPath circle(QPointF c, double r) {
  QPainterPath p;
  p.addEllipse(c, r, r);
  return p;
}

QPainterPath rect(double x, double y, double w, double h, double r = 0) {
  QPainterPath p;
  p.addRoundedRect(QRectF(x, y, w, h), r, r);
  return p;
}

QPainterPath ring(QPointF c, double outer, double inner) {
  return circle(c, outer).subtracted(circle(c, inner));
}

// Turns a line into a filled outline, so it can be united with other shapes. The width is centred
// and the caps are round: width 2 from (12, 8) to (12, 12) covers x 11 to 13 and y 7 to 13.
QPainterPath stroke(const QPainterPath& path, double width) {
  QPainterPathStroker s;
  s.setWidth(width);
  s.setCapStyle(Qt::RoundCap);
  s.setJoinStyle(Qt::RoundJoin);
  return s.createStroke(path);
}

QPainterPath line(QPointF a, QPointF b, double width = 2) {
  QPainterPath p(a);
  p.lineTo(b);
  return stroke(p, width);
}

// Gives one path per icon, with y growing downwards. Parts are merged with united because
// QPainterPath fills odd-even by default, so parts that merely overlapped would leave holes. Real
// holes are cut with subtracted.
QPainterPath iconPath(StockIcon icon) {
  const QPointF c(12, 12);
  switch (icon) {
    case StockIcon::Settings: {
      QPainterPath gear = circle(c, 7);
      // Eight teeth, 45 degrees apart. A tooth is built around the origin, rotated there and then
      // moved to the centre. It spans 6.5 to 10.5 units from the centre, so its foot lies inside
      // the body of radius 7 and no gap shows.
      for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(12, 12);
        t.rotate(i * 45);
        gear = gear.united(t.map(rect(-1.6, -10.5, 3.2, 4)));
      }
      return gear.subtracted(circle(c, 3));
    }
    case StockIcon::Leaderboard:
      // The three bars share the baseline y = 21.
      return rect(3, 11, 5, 10).united(rect(9.5, 5, 5, 16)).united(rect(16, 14, 5, 7));
    case StockIcon::History: {
      QPainterPath arc;
      // Without this move, arcTo would first draw a line from the origin. The arc starts at the
      // upper left and runs 300 degrees clockwise, leaving a 60 degree gap on the left beside the
      // arrowhead.
      arc.arcMoveTo(QRectF(4, 4, 16, 16), 150);
      arc.arcTo(QRectF(4, 4, 16, 16), 150, -300);
      return stroke(arc, 2)
          .united(polygon({{2, 8}, {7, 9}, {3.5, 13}}))
          .united(line({12, 8}, {12, 12}))
          .united(line({12, 12}, {15, 14}));
    }
    case StockIcon::Store:
      return polygon({{3, 9}, {5, 4}, {19, 4}, {21, 9}})
          .united(rect(4, 10, 16, 10))
          .subtracted(rect(10, 14, 4, 6));
    case StockIcon::Warning:
      return polygon({{12, 2}, {23, 21}, {1, 21}})
          .subtracted(rect(11, 8, 2, 7))
          .subtracted(rect(11, 16.5, 2, 2));
    case StockIcon::Close:
      return line({5, 5}, {19, 19}, 3).united(line({19, 5}, {5, 19}, 3));
    case StockIcon::Lightning:
      return polygon({{14, 1}, {4, 14}, {11, 14}, {9, 23}, {20, 9}, {13, 9}});
    case StockIcon::Shield:
      return polygon({{12, 2}, {20, 5}, {20, 11}, {17, 18}, {12, 22}, {7, 18}, {4, 11}, {4, 5}});
    case StockIcon::Running:
      return circle({14, 4}, 2.2)
          .united(line({13, 8}, {10, 14}, 2.6))
          .united(line({10, 14}, {14, 17}, 2.4))
          .united(line({14, 17}, {13, 22}, 2.4))
          .united(line({10, 14}, {7, 18}, 2.4))
          .united(line({7, 18}, {3, 18}, 2.4))
          .united(line({12, 9}, {8, 10}, 2))
          .united(line({13, 9}, {17, 12}, 2));
    case StockIcon::Heart: {
      QPainterPath p;
      // The right half mirrors the left about x = 12.
      p.moveTo(12, 21);
      p.cubicTo(2, 14, 1, 8, 5, 5);
      p.cubicTo(8, 3, 11, 4, 12, 7);
      p.cubicTo(13, 4, 16, 3, 19, 5);
      p.cubicTo(23, 8, 22, 14, 12, 21);
      return p;
    }
    case StockIcon::Fist:
      return rect(5, 6, 14, 8, 2).united(rect(6, 13, 12, 8, 3)).united(rect(3, 10, 5, 5, 2));
    case StockIcon::ArrowUp:
      return polygon({{12, 3}, {20, 12}, {15, 12}, {15, 21}, {9, 21}, {9, 12}, {4, 12}});
    case StockIcon::Crosshair:
      return ring(c, 8, 6)
          .united(rect(11, 1, 2, 7))
          .united(rect(11, 16, 2, 7))
          .united(rect(1, 11, 7, 2))
          .united(rect(16, 11, 7, 2));
    case StockIcon::Layers: {
      // Both strokes run parallel to the lower edges of the top sheet, 4 and 8 units further down.
      QPainterPath mid({2, 12});
      mid.lineTo(12, 17);
      mid.lineTo(22, 12);
      QPainterPath low({2, 16});
      low.lineTo(12, 21);
      low.lineTo(22, 16);
      return polygon({{12, 3}, {22, 8}, {12, 13}, {2, 8}})
          .united(stroke(mid, 2))
          .united(stroke(low, 2));
    }
    case StockIcon::Plaster: {
      // Built level around the origin, then tilted so that the right end points up, and moved to
      // the centre.
      QTransform t;
      t.translate(12, 12);
      t.rotate(-45);
      return t.map(rect(-10, -4, 20, 8, 4).subtracted(rect(-3, -3, 6, 6)));
    }
    case StockIcon::Person:
      return circle({12, 7}, 4.5).united(rect(4, 13, 16, 9, 5));
    case StockIcon::Paw:
      return circle({12, 16}, 5)
          .united(circle({6, 9}, 2.4))
          .united(circle({10, 5.5}, 2.4))
          .united(circle({14, 5.5}, 2.4))
          .united(circle({18, 9}, 2.4));
    case StockIcon::Help: {
      QPainterPath q;
      q.moveTo(9, 9.5);
      q.cubicTo(9, 6, 15, 6, 15, 9.5);
      q.cubicTo(15, 12, 12, 12, 12, 14.5);
      return ring(c, 11, 9).united(stroke(q, 2)).united(rect(11, 16.5, 2, 2));
    }
    case StockIcon::Back:
      return polygon({{3, 12}, {11, 4}, {11, 9}, {21, 9}, {21, 15}, {11, 15}, {11, 20}});
    case StockIcon::Forward:
      return polygon({{21, 12}, {13, 4}, {13, 9}, {3, 9}, {3, 15}, {13, 15}, {13, 20}});
    case StockIcon::Delete:
      return rect(5, 7, 14, 15, 1)
          .united(rect(3, 4, 18, 2))
          .united(rect(9, 2, 6, 2))
          .subtracted(rect(8.5, 10, 1.5, 9))
          .subtracted(rect(14, 10, 1.5, 9));
    case StockIcon::LockClosed: {
      // Both legs end at y = 11, inside the body that starts at y = 10, so the union joins them.
      QPainterPath shackle;
      shackle.moveTo(7, 11);
      shackle.lineTo(7, 7);
      shackle.cubicTo(7, 1, 17, 1, 17, 7);
      shackle.lineTo(17, 11);
      return rect(4, 10, 16, 12, 2).united(stroke(shackle, 2.5)).subtracted(rect(11, 14, 2, 4));
    }
    case StockIcon::LockOpen: {
      // The right leg stops at y = 5; with its round cap it reaches 6.25, clear of the body at y =
      // 10.
      QPainterPath shackle;
      shackle.moveTo(7, 11);
      shackle.lineTo(7, 7);
      shackle.cubicTo(7, 1, 17, 1, 17, 5);
      return rect(4, 10, 16, 12, 2).united(stroke(shackle, 2.5)).subtracted(rect(11, 14, 2, 4));
    }
    case StockIcon::CheckCircle: {
      QPainterPath tick({7, 12});
      tick.lineTo(10.5, 15.5);
      tick.lineTo(17, 9);
      // The tick is cut out, so the background shows through it.
      return circle(c, 11).subtracted(stroke(tick, 2.5));
    }
    case StockIcon::ExclamationCircle:
      return ring(c, 11, 9).united(rect(11, 6, 2, 8)).united(rect(11, 16, 2, 2));
  }
  return {};
}

class IconPainter final : public CustomPainter {
 public:
  IconPainter(StockIcon icon, QColor color) : icon_(icon), color_(color) {}
  // In a box that is not square the icon takes the shorter side and sits at the top left.
  void paint(QPainter& p, QSizeF size) override {
    paintStockIcon(p, icon_, std::min(size.width(), size.height()), color_);
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto& o = static_cast<const IconPainter&>(old);
    return o.icon_ != icon_ || o.color_ != color_;
  }
  bool hitTest(QPointF) const override { return false; }

 private:
  StockIcon icon_;
  QColor color_;
};

// Holds the animation by reference, so the animation must outlive the painter. As the repaint
// signal it drives painting without a new painter for each step.
class RingPainter final : public CustomPainter {
 public:
  RingPainter(Animation& turn, double stroke, QColor color)
      : turn_(turn), stroke_(stroke), color_(color) {
    repaintSignal = &turn;
  }
  void paint(QPainter& p, QSizeF size) override {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color_, stroke_);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // The pen is centred on the outline, so half its width is taken off each side. With size 24
    // and stroke 4 the rectangle runs from 2 to 22 and the ink from 0 to 24.
    const QRectF r =
        QRectF(QPointF(), size).adjusted(stroke_ / 2, stroke_ / 2, -stroke_ / 2, -stroke_ / 2);
    // Qt counts these angles in sixteenths of a degree, counter-clockwise. The minus sign makes
    // the ring turn clockwise: a value of 0.25 starts the arc at -90 degrees, or -1440. The arc
    // spans three quarters of the circle.
    const double start = -turn_.value() * 360.0;
    p.drawArc(r, int(start * 16), int(270 * 16));
    p.restore();
  }
  bool hitTest(QPointF) const override { return false; }

 private:
  Animation& turn_;
  double stroke_;
  QColor color_;
};

// Owns the controller that the painters refer to. initState must run before build, which
// dereferences it.
class ProgressRingState final : public StateOf<ProgressRing> {
 public:
  void initState() override {
    turn_ = std::make_unique<AnimationController>(context(), 1.0);
    turn_->repeat();
  }
  void dispose() override { turn_->dispose(); }
  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    return RepaintBoundary::make(
        CustomPaint::make({.painter = std::make_shared<RingPainter>(*turn_, a.strokeWidth, a.color),
                           .size = QSizeF(a.size, a.size)}));
  }

 private:
  std::unique_ptr<AnimationController> turn_;
};

}  // namespace

void paintStockIcon(QPainter& painter, StockIcon icon, double size, const QColor& color) {
  // Rasterised once per icon, size, colour and device scale; later paints are image blits.
  static std::map<std::tuple<int, int, QRgb, int>, QImage> images;
  const QTransform device = painter.deviceTransform();
  const double scale = std::hypot(device.m11(), device.m12());
  // The image key does not cover rotation or shear, so such painters get the path instead.
  const bool plain = device.m12() == 0 && device.m21() == 0;
  // Images are not evicted, so the limit bounds the memory they take.
  if (plain && images.size() < 2048) {
    // Edge length in device pixels: size 24 at scale 2 gives 48.
    const int px = int(std::lround(size * scale));
    const auto key = std::make_tuple(int(icon), px, color.rgba(), 0);
    auto it = images.find(key);
    if (it == images.end()) {
      QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
      // A new QImage has undefined contents.
      img.fill(Qt::transparent);
      QPainter ip(&img);
      ip.scale(scale, scale);
      paintVectorIcon(ip, icon, size, color);
      it = images.emplace(key, std::move(img)).first;
    }
    painter.save();
    // Cancels the device scale so that image pixels match device pixels. At scale 2 a 48 pixel
    // image then covers 24 logical units.
    painter.scale(1 / scale, 1 / scale);
    painter.drawImage(QPointF(0, 0), it->second);
    painter.restore();
    return;
  }
  paintVectorIcon(painter, icon, size, color);
}

void paintVectorIcon(QPainter& painter, StockIcon icon, double size, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(size / 24.0, size / 24.0);
  // Paths are built once: their boolean operations cost far more than filling them.
  static std::vector<QPainterPath> cache = [] {
    std::vector<QPainterPath> v;
    // The cache is indexed by enum value, so values must run from 0 without gaps and
    // ExclamationCircle must stay the last one. An icon added after it would be read past the end.
    for (int i = 0; i <= int(StockIcon::ExclamationCircle); ++i)
      v.push_back(iconPath(StockIcon(i)));
    return v;
  }();
  painter.fillPath(cache[std::size_t(icon)], color);
  painter.restore();
}

WidgetPtr Icon::build(BuildContext&) const {
  return CustomPaint::make({.painter = std::make_shared<IconPainter>(args.icon, args.color),
                            .size = QSizeF(args.size, args.size)});
}

WidgetPtr ProgressRing::make() {
  return make(Args{});
}

std::shared_ptr<State> ProgressRing::createState() const {
  return std::make_shared<ProgressRingState>();
}

}  // namespace grivvet::ui
