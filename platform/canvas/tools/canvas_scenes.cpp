// Test scenes of the canvas helpers: every blend mode, the colour filters and image filters on a
// small sprite, layers, and a particle swarm through the sprite blitter into a texel raster.
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <random>
#include <vector>

#include "canvas/blend_mode.h"
#include "canvas/color_filter.h"
#include "canvas/image_filters.h"
#include "canvas/layer.h"
#include "canvas/painting.h"
#include "canvas/sprite_batch.h"
#include "core/frame_client.h"
#include "core/test_scenes.h"

namespace {

using namespace grivvet;

// A 16 x 16 pixel-art gem: outlined, shaded, transparent around.
QImage gem() {
  // The diamond is centred on pixel (8, 8) and reaches 7 steps out, so row 0 and column 0 stay
  // transparent.
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int d = std::abs(x - 8) + std::abs(y - 8);
      if (d > 7) continue;
      // Inside the outline d is 0 to 6 and x - y is -6 to 6, which keeps red in 130 to 220, green
      // in 60 to 120 and blue in 54 to 126, all valid for QColor.
      QColor c = d == 7 ? QColor(30, 20, 40) : QColor(220 - d * 15, 60 + d * 10, 90 + (x - y) * 6);
      // Only pixel (6, 6) passes: its d is 4, and its neighbours up or left already have 5. It is
      // the glint.
      if (x < 7 && y < 7 && d < 5) c = QColor(255, 230, 240);
      img.setPixelColor(x, y, c);
    }
  }
  return img;
}

// A backdrop square: a gradient from blue to yellow with a grey bar.
void backdrop(QPainter& p, const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(40, 70, 200));
  g.setColorAt(1, QColor(240, 210, 60));
  p.fillRect(r, g);
  p.fillRect(QRectF(r.left(), r.center().y() - 4, r.width(), 8), QColor(128, 128, 128));
}

// Draws three bands from top to bottom: the blend modes over a backdrop, filtered copies of the
// sprite, and two layer groups. Positions are absolute and size only bounds the background fill,
// so the size given at registration has to hold the whole layout.
class BlendScene : public FrameClient {
 public:
  void render(QPainter& p, QSizeF size, double) override {
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(20, 22, 28));
    struct Named {
      const char* name;
      BlendMode mode;
    };
    const Named modes[] = {
        {"srcOver", BlendMode::SrcOver},   {"plus", BlendMode::Plus},
        {"srcIn", BlendMode::SrcIn},       {"srcATop", BlendMode::SrcATop},
        {"dstIn", BlendMode::DstIn},       {"dstOut", BlendMode::DstOut},
        {"clear", BlendMode::Clear},       {"src", BlendMode::Src},
        {"screen", BlendMode::Screen},     {"multiply", BlendMode::Multiply},
        {"overlay", BlendMode::Overlay},   {"color", BlendMode::Color},
        {"modulate", BlendMode::Modulate},
    };
    const QImage sprite = gem();
    p.setPen(Qt::white);
    for (int i = 0; i < int(std::size(modes)); ++i) {
      // Seven cells to a row: i = 8 is column 1 of row 1, at (100, 120).
      const QRectF cell(10 + (i % 7) * 90, 10 + (i / 7) * 110, 80, 80);
      backdrop(p, cell);
      // The inset leaves 64 x 64 for the 16 x 16 sprite, a 4x scale, with a rim of plain backdrop
      // to compare against.
      drawImageBlended(p, cell.adjusted(8, 8, -8, -8), sprite, modes[i].mode, 0.9);
      p.drawText(QPointF(cell.left(), cell.bottom() + 14), QString::fromLatin1(modes[i].name));
    }

    // Filters on the same sprite.
    ColorMatrix bright = ColorMatrix::identity();
    bright.m[0] = bright.m[6] = 1.25f;
    bright.m[4] = 40;
    bright.m[9] = 28;
    // Unlike bright, this does not start from the identity; only entries 15 to 18 are set here.
    ColorMatrix ink;
    ink.m[15] = -0.897f;
    ink.m[16] = -1.761f;
    ink.m[17] = -0.342f;
    ink.m[18] = 1;
    struct Filtered {
      const char* name;
      QImage image;
    };
    const Filtered filtered[] = {
        {"none", sprite},
        {"tint atop",
         ColorFilter::mode(QColor(0, 255, 255, 160), BlendMode::SrcATop).apply(sprite)},
        {"white in", ColorFilter::mode(Qt::white, BlendMode::SrcIn).apply(sprite)},
        {"modulate", ColorFilter::mode(QColor(255, 160, 0), BlendMode::Modulate).apply(sprite)},
        {"hue 120", ColorFilter::matrix(ColorMatrix::hueRotation(120)).apply(sprite)},
        {"bright", ColorFilter::matrix(bright).apply(sprite)},
        {"ink", ColorFilter::matrix(ink).apply(sprite)},
        {"blur 1", boxBlur(sprite, 1)},
        {"erode", erode(sprite, 1, 1)},
        {"dilate", dilate(sprite, 1, 1)},
    };
    for (int i = 0; i < int(std::size(filtered)); ++i) {
      // Ten cells at a step of 63 end at x = 633, inside the registered width of 650. Another
      // filter needs a smaller step or a wider scene.
      const QRectF cell(10 + i * 63, 240, 56, 56);
      p.fillRect(cell, QColor(60, 64, 76));
      p.drawImage(cell.adjusted(4, 4, -4, -4), filtered[i].image);
      p.drawText(QPointF(cell.left(), cell.bottom() + 14), QString::fromLatin1(filtered[i].name));
    }

    // Layers: a faded group, and particles with a cut-out.
    const QRectF a(10, 330, 120, 60);
    backdrop(p, a);
    {
      // The block ends the layer's lifetime before p is drawn on again. Painted straight onto p at
      // 0.5, the overlap from (50, 350) to (80, 380) would reach 0.75 coverage instead of 0.5.
      Layer faded(p, a, LayerPaint(0.5));
      faded.painter().fillRect(QRectF(20, 340, 60, 40), Qt::red);
      faded.painter().fillRect(QRectF(50, 350, 60, 30), Qt::red);  // overlap stays even
    }
    const QRectF b(150, 330, 120, 60);
    backdrop(p, b);
    {
      Layer particles(p, b);
      for (int i = 0; i < 12; ++i)
        particles.painter().fillRect(QRectF(155 + i * 9, 335 + (i % 3) * 15, 8, 8),
                                     QColor(255, 120, 40));
      // The cut goes into the particle layer's painter, so it removes sparks and not the backdrop.
      // It is declared after particles and is therefore destroyed first, while the painter it was
      // given still exists.
      Layer cut(particles.painter(), b, LayerPaint(1.0, BlendMode::DstOut));
      // With dst-out only the source's alpha counts, not the black. The strip from x = 190 to 230
      // removes squares 4 to 7 and the first 3 pixels of square 8, which starts at 227.
      cut.painter().fillRect(QRectF(190, 330, 40, 60), Qt::black);
    }
    p.drawText(QPointF(10, 406), QStringLiteral("layer at 0.5"));
    p.drawText(QPointF(150, 406), QStringLiteral("layer with dst-out cut"));
  }
};

// A swarm of coloured spark cells blitted into a 160 x 90 texel raster, shown 4x with nearest
// sampling: the particle layers' path.
class SwarmScene : public FrameClient {
 public:
  SwarmScene() : atlas_(8 * 8, 8, QImage::Format_ARGB32_Premultiplied) {
    atlas_.fill(Qt::transparent);
    for (int f = 0; f < 8; ++f) {
      // A plus-shaped spark growing thinner along the strip.
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Twice the distance from the cell's centre at 3.5, which keeps it a whole number: 7, 5,
          // 3, 1, 1, 3, 5, 7. The arm is four texels wide in frames 0 and 1, where the limit is 3,
          // and two in the others.
          const int dx = std::abs(2 * x - 7), dy = std::abs(2 * y - 7);
          const bool on = (dx <= 1 + (7 - f) / 3) || (dy <= 1 + (7 - f) / 3);
          // setPixel stores the raw premultiplied value; opaque white is the same in both forms.
          if (on && dx + dy < 12 - f / 2) atlas_.setPixel(f * 8 + x, y, qRgba(255, 255, 255, 255));
        }
      }
    }
    // The fixed seed gives the same swarm on each run. Braces evaluate left to right, so the four
    // draws of a seed keep their order: angle, hue and size, speed, phase.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 900; ++i) seeds_.push_back({u(rng), u(rng), u(rng), u(rng)});
  }

  void update(double dt) override { t_ += dt; }

  // Nothing is stored per spark: each position, frame and colour is computed afresh from its seed
  // and t_, so the picture depends only on the accumulated time.
  void render(QPainter& p, QSizeF size, double) override {
    QImage raster(160, 90, QImage::Format_ARGB32_Premultiplied);
    raster.fill(QColor(16, 12, 24));
    std::vector<SpriteCell> cells;
    for (const auto& s : seeds_) {
      // A spark runs 0.4 to 1.4 lives per second and restarts at the centre when the fraction
      // wraps. With s[2] = 0.6, s[3] = 0.25 and t_ = 0.5, life is 0.75, giving radius 52.5, frame
      // 6 and alpha 0.25.
      const double life = std::fmod(t_ * (0.4 + s[2]) + s[3], 1.0);
      const double angle = s[0] * 6.283;
      const double r = life * 70;
      const QPointF at(80 + std::cos(angle) * r, 45 + std::sin(angle) * r * 0.6 - life * 10);
      const int frame = std::min(7, int(life * 8));
      const QColor c = QColor::fromHsvF(std::fmod(0.02 + s[1] * 0.12, 1.0), 0.8, 1.0, 1.0 - life);
      cells.push_back(SpriteCell::centred(QRect(frame * 8, 0, 8, 8), at, 0.6 + s[1] * 0.6,
                                          angle + t_ * 3, c.rgba()));
    }
    blitSprites(raster, atlas_, cells, BlendMode::Plus);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    drawImageBlended(p, QRectF(0, 0, 640, 360), raster);
  }

 private:
  QImage atlas_;
  std::vector<std::array<double, 4>> seeds_;
  double t_ = 0;
};

// The initialiser runs during static initialisation, so both scenes are registered before main()
// looks for them. The lambdas build a scene only when called.
const bool registered = [] {
  TestScenes::add({"blend_modes", "every blend mode, colour filters, image filters, layers",
                   [] { return std::make_unique<BlendScene>(); }, QSize(650, 420)});
  TestScenes::add({"sprite_swarm", "coloured spark cells blitted into a texel raster, 4x",
                   [] { return std::make_unique<SwarmScene>(); }, QSize(640, 360)});
  return true;
}();

}  // namespace
