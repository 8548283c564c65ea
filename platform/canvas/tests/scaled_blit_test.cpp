// The direct scaled draw must give exactly QPainter's nearest-sampled drawImage pixels.
#include <gtest/gtest.h>

#include <QPainter>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "canvas/layer_buffers.h"
#include "canvas/scaled_blit.h"
#include "canvas_test_util.h"

namespace grivvet {
namespace detail {
void setScaledBlitWideVectors(bool allowed);
void setScaledBlitSkipsClearEnds(bool skipped);
void setScaledBlitSharesSamples(bool shared);
}  // namespace detail
namespace {

// Premultiplied texels: about half transparent, a quarter opaque, the rest translucent.
QImage randomImage(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned kind = rng() % 4;
      const int a = kind < 2 ? 0 : kind == 2 ? 255 : int(1 + rng() % 254);
      const auto c = [&] { return a == 0 ? 0 : int(rng() % unsigned(a + 1)); };
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(c(), c(), c(), a);
    }
  return image;
}

struct Case {
  const char* name;
  QSize image;
  QRectF target;
  QTransform transform;
  bool antialiased = false;
  double opacity = 1;
  enum class Art { noisy, blocky, flat };
  // noisy: randomImage; blocky: opaque, clear and translucent blocks of texels, as sprite art
  // has; flat: opaque and clear texels alone, as the flame ring's pixels are.
  Art art = Art::noisy;
};

// Blocks of four by three texels, each opaque, clear or translucent throughout.
QImage blockyImage(int w, int h) {
  QImage image = randomImage(w, h, 29);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int block = (x / 4) * 7 + (y / 3) * 3;
      QRgb& texel = reinterpret_cast<QRgb*>(image.scanLine(y))[x];
      if (block % 3 == 0)
        texel = qRgba(x * 9 % 256, y * 17 % 256, 120, 255);
      else if (block % 3 == 1)
        texel = 0;
      else
        texel = qRgba(20, 30, x * 3 % 90, 90);
    }
  return image;
}

// Each texel opaque or clear at random, and every fifth row opaque throughout.
QImage flatImage(int w, int h) {
  std::mt19937 rng(31);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] =
          y % 5 == 4 || rng() % 2 ? qRgba(int(rng() % 256), x * 7 % 256, y * 13 % 256, 255) : 0;
  return image;
}

QImage background() {
  QImage frame = randomImage(64, 48, 7);
  QPainter p(&frame);
  p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
  p.fillRect(frame.rect(), QColor(0x1B, 0x1F, 0x2E));  // opaque under translucent pixels
  return frame;
}

TEST(ScaledBlit, SamePixelsAsPainterDrawImage) {
  const Case cases[] = {
      {"texel grid 260/256",
       QSize(20, 14),
       QRectF(3 * 1.015625, 5 * 1.015625, 20 * 1.015625, 14 * 1.015625),
       {}},
      {"whole factor 2", QSize(9, 7), QRectF(4, 6, 18, 14), {}},
      {"whole factor 3 from a half pixel", QSize(7, 5), QRectF(10.5, 2.5, 21, 15), {}},
      {"fractional 1.7", QSize(13, 11), QRectF(1.3, 2.6, 13 * 1.7, 11 * 1.7), {}},
      {"minified 0.6", QSize(30, 25), QRectF(5.2, 4.9, 18, 15), {}},
      {"anisotropic", QSize(11, 9), QRectF(7.25, 3.75, 30.5, 12.4), {}},
      {"cut at the left and top", QSize(16, 12), QRectF(-9.4, -7.7, 32, 24), {}},
      {"cut at the right and bottom", QSize(16, 12), QRectF(50.2, 37.6, 35.2, 26.4), {}},
      {"bigger than the frame", QSize(40, 30), QRectF(-20.3, -15.1, 110, 82.5), {}},
      {"wholly outside", QSize(8, 8), QRectF(70, 10, 16, 16), {}},
      {"painter translate and whole scale", QSize(10, 8), QRectF(2, 3, 10.5, 8.4),
       QTransform::fromTranslate(1.5, -2.25).scale(2, 2)},
      {"painter fractional scale", QSize(12, 10), QRectF(1, 1, 12, 10),
       QTransform::fromScale(1.015625, 1.015625)},
      {"antialiasing hint",
       QSize(12, 10),
       QRectF(3.3, 4.6, 12 * 1.015625, 10 * 1.015625),
       {},
       true},
      {"two texels", QSize(2, 1), QRectF(11.5, 9.5, 6.1, 3.05), {}},
      // Opacities whose 1/256 steps truncate (0.35 is 89.6 steps) and one just under full.
      {"faded 0.35, factor 3", QSize(7, 5), QRectF(10.5, 2.5, 21, 15), {}, false, 0.35},
      {"faded 0.7, texel grid", QSize(20, 14), QRectF(3.05, 5.08, 20.3, 14.2), {}, false, 0.7},
      {"faded 0.999, minified", QSize(30, 25), QRectF(5.2, 4.9, 18, 15), {}, false, 0.999},
      {"faded 1/256", QSize(9, 7), QRectF(4, 6, 18, 14), {}, false, 1.0 / 256},
      {"blocks, magnified 2.7",
       QSize(29, 13),
       QRectF(-3.4, 2.2, 29 * 2.7, 13 * 2.7),
       {},
       false,
       1,
       Case::Art::blocky},
      {"blocks, magnified 1.6, faded 0.5",
       QSize(29, 13),
       QRectF(1.7, 0.6, 29 * 1.6, 13 * 1.6),
       {},
       false,
       0.5,
       Case::Art::blocky},
      {"flat, magnified 1.46",
       QSize(47, 19),
       QRectF(-2.3, 1.4, 47 * 1.46, 19 * 1.46),
       {},
       false,
       1,
       Case::Art::flat},
      {"flat, magnified 2.5",
       QSize(23, 13),
       QRectF(3.5, -4.1, 23 * 2.5, 13 * 2.5),
       {},
       false,
       1,
       Case::Art::flat},
      {"flat, minified 0.7",
       QSize(61, 40),
       QRectF(1.2, 3.3, 61 * 0.7, 40 * 0.7),
       {},
       false,
       1,
       Case::Art::flat},
      {"flat, cut at the right",
       QSize(37, 21),
       QRectF(40.6, 8.2, 37 * 1.3, 21 * 1.3),
       {},
       false,
       1,
       Case::Art::flat},
      {"flat, faded 0.6",
       QSize(37, 21),
       QRectF(0.6, 2.2, 37 * 1.3, 21 * 1.3),
       {},
       false,
       0.6,
       Case::Art::flat},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // And placements at random: positions and sizes on a 1/64 pixel grid and off it.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(-20, 70), size(2, 60);
  for (int i = 0; i < 300; ++i) {
    QRectF r(pos(rng), pos(rng), size(rng), size(rng));
    if (i % 2)
      r = QRectF(std::round(r.x() * 64) / 64, std::round(r.y() * 64) / 64,
                 std::round(r.width() * 64) / 64, std::round(r.height() * 64) / 64);
    all.push_back({"random",
                   QSize(2 + int(rng() % 20), 2 + int(rng() % 20)),
                   r,
                   {},
                   i % 3 == 0,
                   i % 4 == 1 ? 0.05 + 0.9 * double(rng() % 1000) / 1000 : 1.0});
  }
  for (const bool wide : {true, false})
    for (const Case& c : all) {
      detail::setScaledBlitWideVectors(wide);
      SCOPED_TRACE(::testing::Message()
                   << (wide ? "wide vectors, " : "") << c.name << " opacity " << c.opacity << " "
                   << " " << c.target.x() << "," << c.target.y() << " " << c.target.width() << "x"
                   << c.target.height());
      if (c.target.size() == QSizeF(c.image) && c.transform.isIdentity()) continue;
      const QImage image =
          c.art == Case::Art::blocky ? blockyImage(c.image.width(), c.image.height())
          : c.art == Case::Art::flat ? flatImage(c.image.width(), c.image.height())
                                     : randomImage(c.image.width(), c.image.height(), 11);
      QImage viaPainter = background(), direct = background();
      {
        QPainter p(&viaPainter);
        p.setRenderHint(QPainter::Antialiasing, c.antialiased);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setTransform(c.transform);
        p.setOpacity(c.opacity);
        p.drawImage(c.target, image, QRectF(image.rect()));
      }
      {
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing, c.antialiased);
        p.setTransform(c.transform);
        p.setOpacity(c.opacity);
        ASSERT_TRUE(blitImageScaledNearest(p, c.target, image));
      }
      int differing = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
          if (test::px(direct, x, y) != test::px(viaPainter, x, y) && differing++ == 0) {
            firstX = x;
            firstY = y;
          }
      EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
    }
  detail::setScaledBlitWideVectors(true);
}

// Row spans only skip what is clear: the same pixels as the whole image, for spans that hug the
// texels, spans wider than them and clear rows, on both vector paths.
TEST(ScaledBlit, RowSpansSkipOnlyClearTexels) {
  std::mt19937 rng(9);
  for (const bool wide : {true, false})
    for (int i = 0; i < 200; ++i) {
      detail::setScaledBlitWideVectors(wide);
      const int w = 2 + int(rng() % 40), h = 2 + int(rng() % 20);
      QImage image = randomImage(w, h, unsigned(i));
      std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(h));
      for (int y = 0; y < h; ++y) {
        int a = int(rng() % unsigned(w + 1)), b = int(rng() % unsigned(w + 1));
        if (a > b) std::swap(a, b);
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
          if (x < a || x >= b) row[x] = 0;
        // Some spans reach past the texels they hold, or past the image.
        spans[std::size_t(y)] = {a - int(rng() % 3), b + int(rng() % 3)};
        if (rng() % 8 == 0) {
          std::fill(row, row + w, 0u);
          spans[std::size_t(y)] = {w, 0};
        }
      }
      const QRectF target(double(rng() % 300) / 10 - 5, double(rng() % 200) / 10 - 5,
                          w * (0.4 + double(rng() % 300) / 100),
                          h * (0.4 + double(rng() % 300) / 100));
      QImage whole = background(), spanned = background();
      {
        QPainter p(&whole);
        ASSERT_TRUE(blitImageScaledNearest(p, target, image));
      }
      {
        QPainter p(&spanned);
        ASSERT_TRUE(blitImageScaledNearest(p, target, image, spans.data()));
      }
      EXPECT_EQ(whole, spanned) << (wide ? "wide " : "") << i;
    }
  detail::setScaledBlitWideVectors(true);
}

// Screen, Multiply and Plus draws of a whole image or a cell of it, clipped or not, mirrored or
// not, under translation alone (the engine rasterizes those) and under scale (it rounds their
// corners): QPainter's pixels, within the level its 16-bit composing rounds apart.
TEST(ScaledBlit, ComposedSamePixelsAsPainterDrawImage) {
  struct Composed {
    std::string name;
    QSize image;
    QRectF target;
    QTransform transform;
    std::optional<QRectF> clip;
    double opacity = 1;
    bool sparse = false;  // mote art: clear but for a small lit patch
  };
  std::vector<Composed> all = {
      {"translated, fractional 1.7", QSize(13, 11), QRectF(1.3, 2.6, 13 * 1.7, 11 * 1.7), {}, {}},
      {"scaled 1.5", QSize(10, 8), QRectF(2, 3, 10.5, 8.4), QTransform::fromScale(1.5, 1.5), {}},
      {"mirrored",
       QSize(12, 9),
       QRectF(0, 0, 20.6, 14.3),
       QTransform::fromTranslate(40.4, 5.2).scale(-1, 1),
       {}},
      {"rising (vertical scale)",
       QSize(12, 9),
       QRectF(-10.3, -30, 20.6, 30),
       QTransform::fromTranslate(30.2, 44).scale(1, 0.37),
       {}},
      {"minified", QSize(40, 40), QRectF(5.2, 4.9, 22.4, 22.4), {}, {}},
      {"clipped", QSize(10, 16), QRectF(4.4, -6.3, 30.2, 48.1), {}, QRectF(3.3, 7.6, 27.7, 20.2)},
      {"clipped and mirrored", QSize(10, 16), QRectF(4.4, -6.3, 30.2, 48.1),
       QTransform::fromTranslate(50, 0).scale(-1, 1), QRectF(2.8, 7.5, 27.7, 20.5)},
      {"faded 0.35", QSize(7, 5), QRectF(10.5, 2.5, 21, 15), {}, {}, 0.35},
      {"sparse, magnified 3.1", QSize(20, 15), QRectF(-2.3, 1.6, 62, 46.5), {}, {}, 1, true},
      {"sparse, magnified and mirrored",
       QSize(20, 15),
       QRectF(0, 0, 70.4, 45),
       QTransform::fromTranslate(66.2, 0.7).scale(-1, 1),
       {},
       0.6,
       true},
      {"sparse, clipped",
       QSize(20, 15),
       QRectF(-3.3, -2.2, 80, 60),
       {},
       QRectF(9.6, 5.2, 40, 30),
       1,
       true},
  };
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(-20, 70), size(2, 60), unit(0, 1);
  for (int i = 0; i < 200; ++i) {
    const QRectF r(pos(rng), pos(rng), size(rng), size(rng));
    QTransform t;
    if (i % 3 == 1)
      t = QTransform::fromTranslate(pos(rng), pos(rng))
              .scale(0.3 + 2 * unit(rng), 0.3 + 2 * unit(rng));
    if (i % 3 == 2) t = QTransform::fromTranslate(64, 0).scale(-1, 1);
    std::optional<QRectF> clip;
    if (i % 2) clip = QRectF(pos(rng), pos(rng), size(rng), size(rng));
    all.push_back({"random", QSize(2 + int(rng() % 20), 2 + int(rng() % 20)), r, t, clip,
                   i % 4 == 1 ? 0.05 + 0.9 * unit(rng) : 1.0});
  }
  // A cell of a sheet: whole texels, or a fractional rectangle as a trimmed frame has.
  const auto sourceOf = [](const Composed& c, bool cell) {
    if (!cell) return QRectF(QPointF(0, 0), QSizeF(c.image));
    const int w = c.image.width(), h = c.image.height();
    return w >= 4 && h >= 3 ? QRectF(1.5, 1, w - 2.25, h - 2.0) : QRectF(0.5, 0, w - 0.75, h);
  };
  for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Multiply,
                          QPainter::CompositionMode_Plus})
    for (const bool wide : {true, false})
      for (const bool cell : {false, true})
        for (const Composed& c : all) {
          detail::setScaledBlitWideVectors(wide);
          const QRectF source = sourceOf(c, cell);
          SCOPED_TRACE(::testing::Message()
                       << "mode " << int(mode) << (wide ? ", wide vectors, " : ", ")
                       << (cell ? "cell, " : "") << c.name << " opacity " << c.opacity << " "
                       << c.target.x() << "," << c.target.y() << " " << c.target.width() << "x"
                       << c.target.height());
          if (c.target.size() == source.size() && c.transform.isIdentity()) continue;
          QImage image = randomImage(c.image.width(), c.image.height(), 13);
          if (c.sparse)  // rows and runs of eight and more clear texels, as motes have
            for (int y = 0; y < image.height(); ++y)
              for (int x = 0; x < image.width(); ++x)
                if (y < 5 || y > 9 || x < 8 || x > 13)
                  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = 0;
          // A cell's clip is the painter's own, one device rectangle (as a hosting widget's).
          const std::optional<QRect> deviceClip =
              cell && c.clip ? std::optional(c.clip->toAlignedRect()) : std::nullopt;
          QImage viaPainter = background(), direct = background();
          const auto setUp = [&](QPainter& p) {
            if (deviceClip) p.setClipRect(*deviceClip);
            p.setTransform(c.transform);
            p.setOpacity(c.opacity);
            p.setCompositionMode(mode);
          };
          {
            QPainter p(&viaPainter);
            setUp(p);
            if (c.clip && !cell) p.setClipRect(*c.clip);
            p.drawImage(c.target, image, source);
          }
          {
            QPainter p(&direct);
            setUp(p);
            if (cell)
              ASSERT_TRUE(blitImageScaledNearestBlended(p, c.target, image, source,
                                                        deviceClip ? &*deviceClip : nullptr));
            else
              ASSERT_TRUE(
                  blitImageScaledNearestBlended(p, c.target, image, c.clip ? &*c.clip : nullptr));
          }
          // The engine composes these modes at 16 bits a channel: a level apart where it rounds.
          const auto apart = [](QRgb a, QRgb b) {
            for (int shift = 0; shift < 32; shift += 8)
              if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 1) return true;
            return false;
          };
          int differing = 0, firstX = -1, firstY = -1;
          for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x)
              if (apart(test::px(direct, x, y), test::px(viaPainter, x, y)) && differing++ == 0) {
                firstX = x;
                firstY = y;
              }
          EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ") " << std::hex
                                  << test::px(direct, firstX, firstY) << " vs "
                                  << test::px(viaPainter, firstX, firstY);
        }
  detail::setScaledBlitWideVectors(true);
}

// The wide vectors take a shorter sum where all eight pixels under them are opaque; it must give
// the pixels of the narrow path exactly, over opaque frames, translucent ones and rows where the
// two alternate every few pixels, wholly covered or faded, minified and magnified (sampled rows).
TEST(ScaledBlit, ComposedWideVectorsGiveTheNarrowPixelsOverAnyFrame) {
  const auto alternating = [] {
    QImage frame = background();
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        if ((x / 3 + y) % 4 == 0)
          reinterpret_cast<QRgb*>(frame.scanLine(y))[x] = qRgba(10, 40, 20, 90);
    return frame;
  };
  const std::pair<const char*, QImage> frames[] = {{"opaque", background()},
                                                   {"translucent", randomImage(64, 48, 5)},
                                                   {"alternating", alternating()}};
  const std::pair<QSize, QRectF> draws[] = {{QSize(40, 30), QRectF(3.2, 2.6, 27.4, 20.1)},
                                            {QSize(9, 7), QRectF(-2.3, 1.4, 61.7, 44.9)},
                                            {QSize(13, 11), QRectF(5.5, 9.25, 13 * 3.4, 11 * 1.6)}};
  const QImage image = randomImage(40, 30, 21);
  for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Multiply,
                          QPainter::CompositionMode_Plus})
    for (const auto& [frameName, frame] : frames)
      for (const auto& [size, target] : draws)
        for (const double opacity : {1.0, 0.45}) {
          SCOPED_TRACE(::testing::Message()
                       << "mode " << int(mode) << ", " << frameName << ", " << size.width() << "x"
                       << size.height() << ", opacity " << opacity);
          const QImage art = image.copy(QRect(QPoint(0, 0), size));
          QImage out[2] = {frame, frame};
          for (const bool wide : {true, false}) {
            detail::setScaledBlitWideVectors(wide);
            QPainter p(&out[wide ? 1 : 0]);
            p.setOpacity(opacity);
            p.setCompositionMode(mode);
            ASSERT_TRUE(blitImageScaledNearestBlended(p, target, art, nullptr));
          }
          EXPECT_EQ(out[1], out[0]);
        }
  detail::setScaledBlitWideVectors(true);
}

// Stretched art repeats its rows, and a row with the texels of the row sampled last takes that
// row's samples: the narrow path's bytes for rows repeated next to each other, across a clear
// row, one texel apart, apart only outside the drawn source, drawn stretched, at about one row a
// row (each row sampled once), minified and mirrored, each mode, faded or not.
TEST(ScaledBlit, ComposedRepeatedRowsGiveTheNarrowPixels) {
  QImage image(14, 11, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const auto stripes = [&](int y) {
    for (int x = 1; x < 12; ++x)
      if (x % 4 != 3) image.setPixel(x, y, x % 2 ? 0xff6040c0u : qRgba(30, 60, 90, 120));
  };
  for (const int y : {0, 1, 2, 3, 5, 6, 7, 9}) stripes(y);
  image.setPixel(8, 6, 0xff6141c0u);          // one texel apart from the rows around it
  image.setPixel(8, 7, 0xff6141c0u);          // and the row below it the same again
  image.setPixel(13, 2, 0xff102030u);         // apart outside the cut source only
  image.setPixel(12, 10, qRgba(9, 9, 9, 9));  // lit further than the rows above
  const std::pair<QRectF, QTransform> draws[] = {
      {QRectF(2.3, 1.6, 14 * 3.1, 11 * 3.7), QTransform()},
      {QRectF(4.6, 0.4, 14 * 2.2, 11 * 1.05), QTransform()},
      {QRectF(5.2, 4.9, 11.3, 6.6), QTransform()},
      {QRectF(-4.3, 3, 70.2, 40.5), QTransform::fromTranslate(0, 47).scale(1, -1)},
  };
  const QRectF sources[] = {QRectF(0, 0, 14, 11), QRectF(0.5, 0, 12, 11)};
  for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Multiply,
                          QPainter::CompositionMode_Plus})
    for (const auto& [target, transform] : draws)
      for (const QRectF& source : sources)
        for (const double opacity : {1.0, 0.6}) {
          SCOPED_TRACE(::testing::Message()
                       << "mode " << int(mode) << ", " << target.width() << "x" << target.height()
                       << ", source " << source.width() << ", opacity " << opacity);
          QImage out[2] = {background(), background()};
          for (const bool wide : {true, false}) {
            detail::setScaledBlitWideVectors(wide);
            QPainter p(&out[wide ? 1 : 0]);
            p.setTransform(transform);
            p.setOpacity(opacity);
            p.setCompositionMode(mode);
            ASSERT_TRUE(blitImageScaledNearestBlended(p, target, image, source, nullptr));
          }
          EXPECT_EQ(out[1], out[0]);
        }
  detail::setScaledBlitWideVectors(true);
}

// A composed row visits only the pixels that sample its source row's lit texels: the same bytes
// as visiting the whole row, with lit texels inside the rows, on the source's (or the cell's)
// first and last columns, in rows of their own and none at all, under magnified, minified,
// mirrored and fractional draws, each mode, faded or not, with wide vectors and without.
TEST(ScaledBlit, ComposedRowsSkipOnlyTheirClearEnds) {
  struct Layout {
    const char* name;
    std::vector<QPoint> lit;  // in a 16x12 image
  };
  const Layout layouts[] = {
      {"inside the rows", {{5, 2}, {9, 2}, {7, 6}, {6, 7}}},
      {"on the first and last columns", {{0, 1}, {15, 1}, {0, 8}, {15, 10}}},
      {"one texel a row, moving", {{0, 0}, {3, 3}, {8, 5}, {15, 7}, {1, 11}}},
      {"nothing lit", {}},
  };
  const std::pair<QRectF, QTransform> draws[] = {
      {QRectF(2.3, 1.6, 16 * 3.1, 12 * 2.7), QTransform()},
      {QRectF(5.2, 4.9, 11.3, 8.6), QTransform()},
      {QRectF(0, 0, 40.6, 30.3), QTransform::fromTranslate(50.4, 2.2).scale(-1, 1)},
      {QRectF(-4.3, 3, 70.2, 20.5), QTransform::fromTranslate(0, 47).scale(1, -1)},
  };
  const QRectF sources[] = {QRectF(0, 0, 16, 12), QRectF(0.5, 1.5, 14.75, 9.5)};
  for (const Layout& layout : layouts) {
    QImage image(16, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (const QPoint& p : layout.lit)
      image.setPixel(p, p.y() % 2 ? 0xffc08040u : qRgba(30, 60, 90, 120));
    for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Multiply,
                            QPainter::CompositionMode_Plus})
      for (const auto& [target, transform] : draws)
        for (const QRectF& source : sources)
          for (const double opacity : {1.0, 0.6})
            for (const bool wide : {true, false}) {
              SCOPED_TRACE(::testing::Message()
                           << layout.name << ", mode " << int(mode) << ", " << target.width() << "x"
                           << target.height() << ", source " << source.width() << ", opacity "
                           << opacity << (wide ? ", wide vectors" : ""));
              detail::setScaledBlitWideVectors(wide);
              QImage out[2] = {background(), background()};
              for (const bool skipped : {false, true}) {
                detail::setScaledBlitSkipsClearEnds(skipped);
                QPainter p(&out[skipped ? 1 : 0]);
                p.setTransform(transform);
                p.setOpacity(opacity);
                p.setCompositionMode(mode);
                ASSERT_TRUE(blitImageScaledNearestBlended(p, target, image, source, nullptr));
              }
              EXPECT_EQ(out[1], out[0]);
            }
  }
  detail::setScaledBlitSkipsClearEnds(true);
  detail::setScaledBlitWideVectors(true);
}

// A bloom: a sprite's copies a texel or two away in each direction (three column walks, shared
// by the copies shifted up and down), then the sprite, over two frames, then the art redrawn in
// place and a second image of the same size at the same places. The rows one draw samples are
// kept for the next draw on the same columns: the same bytes as each draw sampling its own,
// magnified, mirrored, under a device clip, faded or not, in each mode.
TEST(ScaledBlit, ComposedDrawsOnTheSameColumnsShareTheirSampledRows) {
  struct Look {
    const char* name;
    QRectF source;
    QRectF target;
    QTransform transform;
    std::optional<QRect> clip;
  };
  const Look looks[] = {
      {"magnified 3.2", QRectF(0, 0, 20, 15), QRectF(4.3, 3.7, 64, 48), {}, {}},
      {"a cell, mirrored",
       QRectF(1.5, 1, 17, 12),
       QRectF(0, 0, 54.4, 38.4),
       QTransform::fromTranslate(60.2, 2.6).scale(-1, 1),
       {}},
      {"clipped", QRectF(0, 0, 20, 15), QRectF(-6.1, -4.4, 80, 60), {}, QRect(3, 5, 50, 36)},
  };
  const std::vector<int> blooms[] = {{1}, {1, 2}};  // one ring of copies, or two
  for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Multiply,
                          QPainter::CompositionMode_Plus})
    for (const Look& look : looks)
      for (const std::vector<int>& rings : blooms)
        for (const double opacity : {1.0, 0.24}) {
          SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << ", " << look.name << ", "
                                            << rings.size() << " rings, opacity " << opacity);
          QImage out[2] = {background(), background()};
          for (const bool shared : {false, true}) {
            detail::setScaledBlitSharesSamples(shared);
            QImage art = randomImage(20, 15, 31);
            for (int y = 0; y < 15; ++y)  // clear rows and clear ends, as sprite art has
              for (int x = 0; x < 20; ++x)
                if (y < 2 || y > 12 || x < 3 + y % 4 || x > 16)
                  reinterpret_cast<QRgb*>(art.scanLine(y))[x] = 0;
            const QImage other = randomImage(20, 15, 37);
            const double texel = look.target.width() / look.source.width();
            const auto draw = [&](const QImage& image, QPointF shift, double alpha) {
              QPainter p(&out[shared ? 1 : 0]);
              if (look.clip) p.setClipRect(*look.clip);
              p.setTransform(look.transform);
              p.setOpacity(alpha);
              p.setCompositionMode(mode);
              ASSERT_TRUE(blitImageScaledNearestBlended(p, look.target.translated(shift), image,
                                                        look.source,
                                                        look.clip ? &*look.clip : nullptr));
            };
            for (int frame = 0; frame < 4; ++frame) {
              if (frame == 2)
                for (int x = 5; x < 15; ++x) art.setPixel(x, 7, qRgba(200, 40, 90, 220));
              const QImage& image = frame == 3 ? other : art;
              for (const int ring : rings)
                for (const auto& [dx, dy] : {std::pair{1, 0},
                                             {-1, 0},
                                             {0, 1},
                                             {0, -1},
                                             {1, 1},
                                             {1, -1},
                                             {-1, 1},
                                             {-1, -1}})
                  draw(image, QPointF(dx, dy) * ring * texel, opacity * 0.5);
              draw(image, QPointF(), opacity);
            }
          }
          EXPECT_EQ(out[1], out[0]);
        }
  detail::setScaledBlitSharesSamples(true);
}

// The kept rows live in one block per column walk that grows as rows are sampled and serves the
// next walk, wider or narrower: a walk that samples a few rows (under device rows), then the
// rest (the block grows under rows kept), then the same again a texel lower, then walks of other
// widths and places (the blocks serve new keys), then the first again give the bytes of each
// draw sampling its own rows, in each mode, faded or not.
TEST(ScaledBlit, ComposedRowsKeptThroughGrowthAndOtherWalksGiveEachDrawsOwnPixels) {
  QImage art = randomImage(30, 40, 41);
  for (int y = 0; y < 40; ++y)  // clear ends and a clear row, as sprite art has
    for (int x = 0; x < 30; ++x)
      if (y == 17 || x < y % 5 || x > 26 - y % 3) reinterpret_cast<QRgb*>(art.scanLine(y))[x] = 0;
  struct Draw {
    QRectF target;
    std::optional<QRect> deviceRows;
  };
  const QRectF first(3.4, -2.2, 30 * 4.1, 40 * 3.3);
  const std::vector<Draw> draws = {
      {first, QRect(0, 20, 160, 7)},
      {first, {}},
      {first.translated(0, 3.3), {}},
      {QRectF(-7.7, 1.5, 30 * 5.6, 40 * 2.4), {}},
      {QRectF(20.3, 4.1, 30 * 2.2, 40 * 2.9), {}},
      {QRectF(1.1, 0.6, 30 * 4.9, 40 * 2.1), {}},
      {QRectF(9.9, 2.5, 30 * 3.05, 40 * 3.1), {}},
      {QRectF(0.2, -30.5, 30 * 1.7, 40 * 4.3), {}},
      {first, {}},
  };
  for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Plus})
    for (const double opacity : {1.0, 0.5}) {
      SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << ", opacity " << opacity);
      QImage out[2] = {randomImage(160, 120, 43), randomImage(160, 120, 43)};
      for (const bool shared : {false, true}) {
        detail::setScaledBlitSharesSamples(shared);
        for (const Draw& d : draws) {
          QPainter p(&out[shared ? 1 : 0]);
          p.setOpacity(opacity);
          p.setCompositionMode(mode);
          ASSERT_TRUE(blitImageScaledNearestBlended(p, d.target, art, nullptr,
                                                    d.deviceRows ? &*d.deviceRows : nullptr));
        }
      }
      EXPECT_EQ(out[1], out[0]);
    }
  detail::setScaledBlitSharesSamples(true);
}

// The rows a magnified composed draw samples take one block per column walk from the layer
// reserve, kept for the draws that follow: a first large draw grows no heap (whose fresh pages
// would fault in mid-frame), and later walks as wide over other images take nothing more. Its
// own suite: it maps a reserve for the process.
TEST(ScaledBlitRows, SampledRowsTakeTheLayerReserveAndKeepIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no glibc heap";
#else
  LayerBuffers::reserve(std::size_t(16) << 20);
  ASSERT_GT(LayerBuffers::reservedBytes(), 0u);
  const QImage art = blockyImage(64, 96);
  std::vector<QImage> images;  // copies: each its own cache key, so its own walk
  for (int i = 0; i < 12; ++i) images.push_back(art.copy());
  QImage frame = test::solid(1200, 700, 0xff1b1f2eu);
  // The heap taken by one draw, mapped blocks included; 96 rows of 1,120 columns are 430 KB.
  const auto heapTaken = [&](const QImage& image) {
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    const struct mallinfo2 before = mallinfo2();
    EXPECT_TRUE(blitImageScaledNearestBlended(p, QRectF(40.5, 1.5, 64 * 17.5, 96 * 7.2), image));
    const struct mallinfo2 after = mallinfo2();
    return std::int64_t(after.uordblks + after.hblkhd) -
           std::int64_t(before.uordblks + before.hblkhd);
  };
  for (int i = 0; i < 4; ++i) EXPECT_LT(heapTaken(images[std::size_t(i)]), 32 << 10) << i;
  const std::size_t free = LayerBuffers::reservedFreeBytes();
  EXPECT_LT(free, LayerBuffers::reservedBytes() - 4 * 96 * 1120 * 4);
  for (std::size_t i = 4; i < images.size(); ++i) {
    EXPECT_LT(heapTaken(images[i]), 32 << 10) << i;
    EXPECT_EQ(LayerBuffers::reservedFreeBytes(), free) << i;
  }
#endif
}

// Each row's lit texels are kept per image: a texel lit later, outside them, must show.
TEST(ScaledBlit, ComposedTexelLitLaterShows) {
  QImage image(16, 12, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(7, 5, 0xff808080u);
  const QRectF target(2.5, 3.5, 16 * 2.6, 12 * 2.6);
  auto draw = [&](bool direct) {
    QImage frame = background();
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    if (direct)
      EXPECT_TRUE(blitImageScaledNearestBlended(p, target, image, nullptr));
    else
      p.drawImage(target, image);
    p.end();
    return frame;
  };
  const QImage before = draw(true);
  image.setPixel(14, 5, 0xff406080u);
  const QImage after = draw(true);
  EXPECT_NE(before, after);
  EXPECT_EQ(after, draw(false));
}

// Limited to device rows, a composed draw paints those rows as the whole draw does and leaves the
// others as they are, with a painter-coordinate clip or without; a painter clipping on its own
// is declined untouched.
TEST(ScaledBlit, ComposedDrawLimitedToDeviceRows) {
  const QImage image = blockyImage(13, 11);
  const QRectF target(-4.3, 3.6, 13 * 3.1, 11 * 2.7);
  const QRectF clips[] = {QRectF(0, 0, 64, 48), QRectF(5.5, 7.2, 40, 22.6)};
  const QRect rows[] = {QRect(0, 9, 64, 13), QRect(0, 0, 64, 20), QRect(0, 31, 64, 17),
                        QRect(0, 12, 64, 0)};
  for (const auto mode : {QPainter::CompositionMode_Screen, QPainter::CompositionMode_Plus})
    for (const QRectF& clip : clips)
      for (const QRect& shown : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " clip " << clip.y()
                                          << " rows " << shown.top() << "+" << shown.height());
        auto draw = [&](const QRect* limit) {
          QImage frame = background();
          QPainter p(&frame);
          p.setCompositionMode(mode);
          p.setOpacity(0.72);
          EXPECT_TRUE(blitImageScaledNearestBlended(p, target, image, &clip, limit));
          p.end();
          return frame;
        };
        const QImage whole = draw(nullptr), limited = draw(&shown), blank = background();
        int untouched = 0;
        for (int y = 0; y < whole.height(); ++y) {
          const bool inside = y >= shown.top() && y <= shown.bottom();
          const QImage row = limited.copy(0, y, limited.width(), 1);
          EXPECT_EQ(row, (inside ? whole : blank).copy(0, y, limited.width(), 1)) << "row " << y;
          untouched += !inside && whole.copy(0, y, whole.width(), 1) != row ? 1 : 0;
        }
        EXPECT_GT(untouched, 0) << "no row outside the limit was drawn at all";
      }
  QImage frame = background();
  const QImage before = frame;
  QPainter p(&frame);
  p.setClipRect(0, 0, 30, 30);
  p.setCompositionMode(QPainter::CompositionMode_Screen);
  EXPECT_FALSE(blitImageScaledNearestBlended(p, target, image, nullptr, &rows[0]));
  p.end();
  EXPECT_EQ(frame, before);
}

// Where the painter's state is not one the direct path reproduces, it draws nothing.
TEST(ScaledBlit, DeclinesWhatItDoesNotReproduce) {
  const QImage image = randomImage(6, 6, 3);
  const QRectF target(2, 2, 12, 12);
  struct Decline {
    const char* name;
    std::function<void(QPainter&)> setUp;
    QImage picture;
  };
  const Decline declines[] = {
      {"clipped", [](QPainter& p) { p.setClipRect(0, 0, 10, 10); }, image},
      {"opacity under one step", [](QPainter& p) { p.setOpacity(0.003); }, image},
      {"additive", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); },
       image},
      {"turned", [](QPainter& p) { p.rotate(30); }, image},
      {"mirrored", [](QPainter& p) { p.scale(-1, 1); }, image},
      {"straight alpha image", [](QPainter&) {}, image.convertToFormat(QImage::Format_ARGB32)},
      {"one pixel", [](QPainter&) {}, image.copy(0, 0, 1, 1)},
      {"unstretched", [](QPainter&) {}, image.scaled(12, 12)},
  };
  for (const Decline& d : declines) {
    SCOPED_TRACE(d.name);
    QImage frame = background();
    const QImage before = frame;
    {
      QPainter p(&frame);
      d.setUp(p);
      EXPECT_FALSE(blitImageScaledNearest(p, target, d.picture));
    }
    EXPECT_EQ(frame, before);
  }
  QImage rgb(20, 20, QImage::Format_RGB32);
  rgb.fill(Qt::black);
  QPainter p(&rgb);
  EXPECT_FALSE(blitImageScaledNearest(p, target, image));
}

}  // namespace
}  // namespace grivvet
