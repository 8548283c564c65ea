// A scene plotting every named curve, one small chart each, with a dot running along it.
#include <QPainter>

#include <array>
#include <cmath>

#include "core/curves.h"
#include "core/frame_client.h"
#include "core/test_scenes.h"

namespace {

using namespace grivvet;

// Time only accumulates in update; render derives the whole picture from it and the given size, so
// a frame can be redrawn without moving the dot.
class CurvesScene : public FrameClient {
 public:
  void update(double dt) override { time_ += dt; }

  void render(QPainter& p, QSizeF size, double) override {
    struct Named {
      const char* name;
      const Curve* curve;
    };
    const std::array<Named, 17> curves{{
        {"linear", &Curves::linear},
        {"easeIn", &Curves::easeIn},
        {"easeOut", &Curves::easeOut},
        {"easeInOut", &Curves::easeInOut},
        {"easeInQuad", &Curves::easeInQuad},
        {"easeOutQuad", &Curves::easeOutQuad},
        {"easeInCubic", &Curves::easeInCubic},
        {"easeOutCubic", &Curves::easeOutCubic},
        {"easeInOutCubic", &Curves::easeInOutCubic},
        {"easeOutQuart", &Curves::easeOutQuart},
        {"easeInBack", &Curves::easeInBack},
        {"easeOutBack", &Curves::easeOutBack},
        {"elasticIn", &Curves::elasticIn},
        {"elasticOut", &Curves::elasticOut},
        {"bounceOut", &Curves::bounceOut},
        {"bounceInOut", &Curves::bounceInOut},
        {"easeInOutSine", &Curves::easeInOutSine},
    }};
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(24, 26, 32));
    const int cols = 6;
    const double cw = size.width() / cols;
    const double ch = size.height() / 3;
    // A 1.5 s cycle: progress reaches 1 after one second and the clamp below holds the dot at the
    // end for the other half. At time 2.8 the remainder is 1.3, drawn as 1.
    const double progress = std::fmod(time_, 1.5) / 1.0;
    for (int i = 0; i < int(curves.size()); ++i) {
      // Fills row by row: index 7 lands in column 1 of row 1. Six columns by three rows give 18
      // cells, so more than 18 curves would need another row in ch.
      const QRectF cell(cw * (i % cols), ch * (i / cols), cw, ch);
      // At 960x480 a cell is 160x160 and the plot 140x116; the margin holds the label and any
      // curve values outside 0 to 1, which are not clamped.
      const QRectF plot = cell.adjusted(10, 22, -10, -22);
      p.setPen(QColor(70, 74, 88));
      p.drawRect(plot);
      p.setPen(QColor(230, 200, 90));
      QPointF prev;
      // The first sample only sets prev, so 101 samples make 100 segments.
      for (int s = 0; s <= 100; ++s) {
        const double t = s / 100.0;
        const QPointF pt(plot.left() + t * plot.width(),
                         plot.bottom() - curves[i].curve->transform(t) * plot.height());
        if (s > 0) p.drawLine(prev, pt);
        prev = pt;
      }
      const double t = std::min(progress, 1.0);
      // Uses the same mapping as the line, with y subtracted because it grows downwards, so the
      // dot sits on the curve.
      const QPointF dot(plot.left() + t * plot.width(),
                        plot.bottom() - curves[i].curve->transform(t) * plot.height());
      p.fillRect(QRectF(dot - QPointF(2, 2), QSizeF(5, 5)), QColor(120, 220, 255));
      p.setPen(Qt::white);
      p.drawText(cell.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                 QString::fromLatin1(curves[i].name));
    }
  }

 private:
  double time_ = 0.0;
};

// Initialised for its side effect, which makes the scene available by name without any call from
// main.
const bool registered =
    TestScenes::add({"curves", "every named curve plotted, with a dot moving along it",
                     [] { return std::make_unique<CurvesScene>(); }, QSize(960, 480)});

}  // namespace
