/*
 * Compares SquareFill, which writes squares straight into a raster image, with what QPainter draws
 * for the same input. The main tests paint one list of random squares twice onto copies of a
 * translucent background, once through each path, and look for the first pixel that differs.
 * SquareFill takes its conditions from the painter it is built on and falls back to that painter
 * when it cannot write directly, so direct() is checked as well. Cell runs are a separate static
 * entry that takes triangle vertices with colours.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <random>
#include <vector>

#include "engine/sprite_blit.h"
#include "fx/particles/square_fill.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// A busy translucent background, so blending shows every rounding difference.
QImage background(QImage::Format format) {
  QImage img(97, 71, format);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int a = (x * 37 + y * 11) % 256;
      img.setPixelColor(x, y, QColor((x * 13) % 256, (y * 29) % 256, (x * y) % 256, a));
    }
  return img;
}

struct Square {
  QRectF rect;
  std::uint32_t argb;
  float alpha;  // < 0: keep the colour's own alpha
};

// Positions from -30 to 120 reach past the 97 x 71 image on all sides, and sides from -2 allow
// negative sizes. The mask for i % 7 comes after the one for i % 4, so square 28 ends up fully
// transparent. The alpha choice takes the first match: i = 55 divides by both 5 and 11 and keeps
// its own alpha.
std::vector<Square> randomSquares(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(-30, 120), side(-2, 14), frac(0, 1);
  std::vector<Square> out;
  for (int i = 0; i < 400; ++i) {
    Square s;
    // Half the squares on half-pixel edges, where rounding decides.
    const double x = i % 2 ? std::floor(pos(rng)) + 0.5 : pos(rng);
    const double y = i % 3 ? std::floor(pos(rng)) + 0.5 : pos(rng);
    s.rect = QRectF(x, y, side(rng), side(rng));
    s.argb = std::uint32_t(rng());
    if (i % 4 == 0) s.argb |= 0xFF000000u;
    if (i % 7 == 0) s.argb &= 0x00FFFFFFu;
    const double f = frac(rng);
    s.alpha = i % 5 == 0 ? -1.f : i % 11 == 0 ? 0.f : i % 13 == 0 ? 1.f : float(f);
    out.push_back(s);
  }
  return out;
}

// The order matters. The clip is set before the transform and is therefore in image pixels, the
// scope then marks it as a plain rectangle, and SquareFill is built last, once transform and
// smoothing are in place.
void paintWith(QImage& img, const QTransform& t, bool smooth, const std::vector<Square>& squares,
               bool direct, const QRect* clip, bool* wasDirect = nullptr) {
  QPainter p(&img);
  if (clip) p.setClipRect(*clip);
  const RectClipScope scope(p);
  p.setTransform(t);
  p.setRenderHint(QPainter::Antialiasing, smooth);
  SquareFill fill(p);
  if (wasDirect) *wasDirect = fill.direct();
  for (const Square& s : squares) {
    if (direct) {
      if (s.alpha < 0)
        fill.fill(s.rect, s.argb);
      else
        fill.fill(s.rect, s.argb, s.alpha);
    } else {
      // The reference for a given alpha: setAlphaF replaces the alpha in the colour and does not
      // multiply it.
      QColor c = QColor::fromRgba(s.argb);
      if (s.alpha >= 0) c.setAlphaF(s.alpha);
      p.fillRect(s.rect, c);
    }
  }
}

// Gives y * width + x of the first difference, or -1 for equal pixels. At width 97, a difference
// at x = 3, y = 2 gives 197, and callers get it back as 197 % 97 = 3 and 197 / 97 = 2. Both images
// must have the same size.
int firstDifference(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return y * a.width() + x;
  return -1;
}

}  // namespace

// The direct path must give QPainter's pixels exactly, under every transform the stage uses,
// aliased and antialiased.
TEST(SquareFill, SamePixelsAsThePainter) {
  const QRect clip(5, 7, 60, 50);
  struct Case {
    const char* name;
    QTransform transform;
    bool clipped;
    bool smooth;
  };
  const Case cases[] = {
      {"identity", QTransform(), false, false},
      {"whole translation", QTransform::fromTranslate(12, -7), false, false},
      {"half-pixel translation", QTransform::fromTranslate(10.5, 3.25), false, false},
      {"stage zoom out", QTransform(0.8, 0, 0, 0.8, 3.3, 1.7), false, false},
      {"stage zoom in", QTransform(1.6, 0, 0, 1.6, -20.5, -4), false, false},
      {"mirrored", QTransform(-1, 0, 0, 1, 90, 0), false, false},
      {"clipped", QTransform::fromTranslate(2.5, 1), true, false},
      {"smooth identity", QTransform(), false, true},
      {"smooth zoom", QTransform(0.8, 0, 0, 0.8, 3.3, 1.7), false, true},
      {"smooth zoom in", QTransform(1.6, 0, 0, 1.6, -20.5, -4), false, true},
      {"smooth mirrored", QTransform(-1, 0, 0, 1, 90.25, 0), false, true},
      {"smooth clipped", QTransform::fromTranslate(2.5, 1), true, true},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    const auto squares = randomSquares(seed++);
    QImage viaPainter = background(QImage::Format_ARGB32_Premultiplied);
    QImage viaFill = viaPainter.copy();
    paintWith(viaPainter, c.transform, c.smooth, squares, false, c.clipped ? &clip : nullptr);
    bool direct = false;
    paintWith(viaFill, c.transform, c.smooth, squares, true, c.clipped ? &clip : nullptr, &direct);
    // Without this check a silent fallback would compare the painter with itself and pass.
    EXPECT_TRUE(direct) << c.name;
    const int at = firstDifference(viaPainter, viaFill);
    EXPECT_EQ(at, -1) << c.name << " differs at x " << at % viaFill.width() << " y "
                      << at / viaFill.width();
  }
}

// A fill under an opacity gives the painter's pixels after setOpacity: whole, truncated and
// vanishing opacities, translucent colours, whole and half-pixel placements.
TEST(SquareFill, UnderAnOpacityMatchesThePainterOpacity) {
  const double opacities[] = {1.0, 0.999, 0.5, 0.35, 0.1, 0.004, 0.0};
  unsigned seed = 40;
  for (const QTransform& t :
       {QTransform(), QTransform::fromTranslate(3.5, -2.25), QTransform(0.8, 0, 0, 0.8, 3.3, 1.7)})
    for (const double opacity : opacities) {
      const auto squares = randomSquares(seed++);
      QImage viaPainter = background(QImage::Format_ARGB32_Premultiplied);
      QImage viaFill = viaPainter.copy();
      {
        QPainter p(&viaPainter);
        p.setTransform(t);
        // Only the reference painter gets the opacity. Set on the other one it would switch off
        // direct writing, so there it is passed with the fills instead.
        p.setOpacity(opacity);
        for (const Square& s : squares) p.fillRect(s.rect, QColor::fromRgba(s.argb));
      }
      {
        QPainter p(&viaFill);
        p.setTransform(t);
        SquareFill fill(p);
        ASSERT_TRUE(fill.direct());
        for (const Square& s : squares) fill.fillUnderOpacity(s.rect, s.argb, opacity);
      }
      const int at = firstDifference(viaPainter, viaFill);
      EXPECT_EQ(at, -1) << "opacity " << opacity << " dx " << t.dx() << " differs at x "
                        << at % viaFill.width() << " y " << at / viaFill.width();
    }
}

// Overlay squares give the painter's pixels in overlay mode: translucent colours on a translucent
// background, on whole and half pixels, under the stage's transforms.
TEST(SquareFill, OverlayMatchesThePaintersOverlay) {
  unsigned seed = 70;
  for (const QTransform& t :
       {QTransform(), QTransform::fromTranslate(3.5, -2.25), QTransform(0.8, 0, 0, 0.8, 3.3, 1.7),
        QTransform(1.6, 0, 0, 1.6, -20.5, -4)}) {
    const auto squares = randomSquares(seed++);
    QImage viaPainter = background(QImage::Format_ARGB32_Premultiplied);
    QImage viaFill = viaPainter.copy();
    {
      QPainter p(&viaPainter);
      p.setTransform(t);
      // The mode is set on the reference alone; fillOverlay blends this way by itself while its
      // painter stays in the default mode.
      p.setCompositionMode(QPainter::CompositionMode_Overlay);
      for (const Square& s : squares) p.fillRect(s.rect, QColor::fromRgba(s.argb));
    }
    {
      QPainter p(&viaFill);
      p.setTransform(t);
      SquareFill fill(p);
      ASSERT_TRUE(fill.direct());
      for (const Square& s : squares) fill.fillOverlay(s.rect, QColor::fromRgba(s.argb));
    }
    const int at = firstDifference(viaPainter, viaFill);
    EXPECT_EQ(at, -1) << "dx " << t.dx() << " differs at x " << at % viaFill.width() << " y "
                      << at / viaFill.width();
  }
}

TEST(SquareFill, FallsBackToThePainterWhereItCannotWriteDirectly) {
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  {
    // A fresh SquareFill is built after each change of state. The opacity, mode and rotation are
    // undone before the next step, so a false result can be put down to a single cause.
    EXPECT_TRUE(SquareFill(p).direct());
    p.setOpacity(0.5);
    EXPECT_FALSE(SquareFill(p).direct());
    p.setOpacity(1);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    EXPECT_FALSE(SquareFill(p).direct());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.rotate(10);
    EXPECT_FALSE(SquareFill(p).direct());
    p.resetTransform();
    // A clip the game did not open as a plain rectangle.
    p.setClipRect(QRect(2, 2, 5, 5));
    EXPECT_FALSE(SquareFill(p).direct());
  }
  // The fallback still draws.
  SquareFill(p).fill(QRectF(2, 2, 3, 3), 0xFF00FF00u);
  // The clip set above is still active and contains the 3 x 3 square, so (3, 3) is painted, while
  // (8, 8) lies outside both.
  p.end();
  EXPECT_EQ(img.pixel(3, 3), 0xFF00FF00u);
  EXPECT_EQ(img.pixel(8, 8), 0u);
}

TEST(SquareFill, CellRunsFillWithoutSmoothingWhateverThePainterSays) {
  // Two runs sharing an edge at x = 3.5 under a scale of 2: neither overlaps nor leaves a seam.
  const float xy[24] = {0.5f, 0.5f, 3.5f, 0.5f, 0.5f, 2.5f, 3.5f, 0.5f, 3.5f, 2.5f, 0.5f, 2.5f,
                        3.5f, 0.5f, 6.f,  0.5f, 3.5f, 2.5f, 6.f,  0.5f, 6.f,  2.5f, 3.5f, 2.5f};
  // There is one colour per vertex, and each run is two triangles of three vertices, hence six
  // equal entries per run and a count of 12.
  const std::uint32_t colours[12] = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u,
                                     0x80FF0000u, 0x80FF0000u, 0xFF00FF00u, 0xFF00FF00u,
                                     0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  QImage img(16, 8, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    SquareFill::fillCellRuns(p, xy, colours, 12);
    EXPECT_TRUE(p.testRenderHint(QPainter::Antialiasing));  // given back
  }
  // Scaled by 2, the first run covers x 1 to 6 and the second x 7 to 11, both on rows 1 to 4. The
  // shared edge falls at 7: an overlap would raise the alpha at x = 6 above 0x80, and a gap would
  // leave a pixel there or at x = 7 empty.
  EXPECT_EQ(img.pixel(0, 2), 0u);
  EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0x80);
  EXPECT_EQ(qAlpha(img.pixel(6, 4)), 0x80);
  EXPECT_EQ(img.pixel(7, 4), 0xFF00FF00u);
  EXPECT_EQ(img.pixel(11, 4), 0xFF00FF00u);
  EXPECT_EQ(img.pixel(12, 4), 0u);
  EXPECT_EQ(img.pixel(7, 5), 0u);
}

TEST(SquareFill, CellRunsUnderATranslationMatchTheRasterEngine) {
  // Half-pixel and off-image edges, corners given either way round, a translucent run over an
  // opaque one: the same pixels as the painter's own fillRect, whatever the translation.
  const std::vector<std::array<float, 4>> runs = {
      {0.5f, 0.5f, 3.5f, 1.5f}, {6.f, 2.25f, 2.5f, 0.75f}, {-2.f, 3.5f, 4.49f, 4.51f},
      {1.5f, 1.f, 9.5f, 6.5f},  {13.5f, 5.5f, 18.f, 9.f},  {4.f, 4.f, 4.f, 6.f}};
  const std::vector<std::uint32_t> colours = {0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu,
                                              0x80FFFF00u, 0xFF00FFFFu, 0xFFFFFFFFu};
  std::vector<float> xy;
  std::vector<std::uint32_t> vertexColours;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto [x0, y0, x1, y1] = runs[r];
    // Splits the rectangle into two triangles that share the diagonal from (x1, y0) to (x0, y1),
    // the same vertex order as in the test above.
    for (const float v : {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1}) xy.push_back(v);
    vertexColours.insert(vertexColours.end(), 6, colours[r]);
  }
  for (const QPointF shift : {QPointF(0, 0), QPointF(0.5, 0.25), QPointF(-1.5, 2.5)}) {
    SCOPED_TRACE(testing::Message() << shift.x() << ", " << shift.y());
    // The copy shares its pixels with fast until the first fill detaches them, so the two fills
    // below give separate, equal backgrounds.
    QImage fast(16, 10, QImage::Format_ARGB32_Premultiplied), painted = fast;
    fast.fill(0xFF202020u);
    painted.fill(0xFF202020u);
    {
      QPainter p(&fast);
      p.translate(shift);
      SquareFill::fillCellRuns(p, xy.data(), vertexColours.data(), int(vertexColours.size()));
    }
    {
      QPainter p(&painted);
      p.translate(shift);
      for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto [x0, y0, x1, y1] = runs[r];
        // The second run is given from right to left and bottom to top, so it is normalized for
        // the painter; fillCellRuns gets the corners as they stand.
        p.fillRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized(),
                   QColor::fromRgba(colours[r]));
      }
    }
    EXPECT_EQ(fast, painted);
  }
}
