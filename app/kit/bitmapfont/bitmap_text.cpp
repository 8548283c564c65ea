#include "kit/bitmapfont/bitmap_text.h"

#include "canvas/cache_registry.h"

#include <QHash>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace grivvet::kit {

ColorFilter bitmapTextFilter(const QColor& color) {
  if (color.toHsv().hsvSaturationF() < 0.2) return ColorFilter::mode(color, BlendMode::Modulate);
  return ColorFilter::matrix(ColorMatrix::hueRotation(visuals::hueDegrees(color) - 45));
}

double bitmapOutlineKept(double darkRun, double deviceScale, double glyphHeight) {
  if (darkRun <= 0 || deviceScale <= 0) return std::max(darkRun, 0.0);
  const double drawn = darkRun * deviceScale;
  const double most = 3 + 0.04 * glyphHeight * deviceScale;
  return std::min(drawn, most) / deviceScale;
}

// ----- BitmapText -------------------------------------------------------------------------------

namespace {

// A glyph's dark columns at its left and right edges, in atlas pixels: those without a pixel of
// the face (brightness above 100 of 255). A glyph without any face has none.
struct DarkSides {
  double left = 0, right = 0;
};

DarkSides darkSidesOf(const QImage& atlas, const visuals::SpriteGlyph& g) {
  static QHash<QString, DarkSides> known;
  const QString key =
      QStringLiteral("%1:%2:%3:%4").arg(atlas.cacheKey()).arg(g.x).arg(g.y).arg(g.width);
  if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
  const QRect box = QRectF(g.x, g.y, g.width, g.height).toAlignedRect() & atlas.rect();
  auto bright = [&](int x) {
    for (int y = box.top(); y <= box.bottom(); ++y) {
      const QRgb p = atlas.pixel(x, y);
      if (qAlpha(p) > 0 && std::max({qRed(p), qGreen(p), qBlue(p)}) > 100) return true;
    }
    return false;
  };
  DarkSides sides;
  int first = box.left();
  while (first <= box.right() && !bright(first)) ++first;
  if (first <= box.right()) {
    int last = box.right();
    while (last > first && !bright(last)) --last;
    sides.left = std::max(0.0, first - g.x);
    sides.right = std::max(0.0, g.x + g.width - (last + 1));
  }
  known.insert(key, sides);
  return sides;
}

// The atlas in one colour, tinted glyph by glyph as texts first ask for them. The filter works
// pixel by pixel, so a glyph comes out as in the whole atlas tinted at once, and the first text
// of a new colour pays for its own glyphs, not for the atlas.
struct TintedBitmapAtlas {
  QImage source;  // the font's atlas
  ColorFilter filter;
  QImage image;           // the atlas with the tinted glyphs
  QSet<quint64> tinted;   // glyph boxes done, by corner
  bool whole = false;     // every pixel tinted
  std::size_t bytes = 0;  // of the pixels tinted so far
};

// A battle's victory tints whole atlases in its colours: they go when it ends, and the hub
// after it tints its glyphs again as it draws them.
std::vector<std::unique_ptr<TintedBitmapAtlas>>& tintedAtlases() {
  static std::vector<std::unique_ptr<TintedBitmapAtlas>> atlases;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "bitmap text tints",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes =
                              [] {
                                std::size_t bytes = 0;
                                for (const auto& a : atlases) bytes += a->bytes;
                                return bytes;
                              },
                          .release = [] { atlases.clear(); }});
  return atlases;
}

TintedBitmapAtlas& tintedAtlasFor(const QImage& atlas, const ColorFilter& filter) {
  auto& atlases = tintedAtlases();
  for (const auto& a : atlases)
    if (a->source.cacheKey() == atlas.cacheKey() && a->filter == filter) return *a;
  // About the byte budget the whole-atlas copies had: the oldest colour goes first.
  if (atlases.size() >= 16) atlases.erase(atlases.begin());
  auto made = std::make_unique<TintedBitmapAtlas>();
  made->source = atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  made->filter = filter;
  // Left unfilled: only the tinted glyph boxes are ever drawn from, and the pages of the rest
  // are never touched.
  made->image = QImage(made->source.size(), QImage::Format_ARGB32_Premultiplied);
  atlases.push_back(std::move(made));
  return *atlases.back();
}

void tintGlyph(TintedBitmapAtlas& a, const visuals::SpriteGlyph& g) {
  if (a.whole) return;
  // A pixel of margin: the source rectangle need not fall on whole pixels.
  const QRect box =
      QRectF(g.x, g.y, g.width, g.height).toAlignedRect().adjusted(-1, -1, 1, 1) & a.image.rect();
  if (box.isEmpty()) return;
  const quint64 corner = (quint64(quint32(box.x())) << 32) | quint32(box.y());
  if (a.tinted.contains(corner)) return;
  a.tinted.insert(corner);
  a.bytes += std::size_t(box.width()) * std::size_t(box.height()) * 4;
  QImage piece = a.source.copy(box);
  a.filter.applyInPlace(piece);
  for (int row = 0; row < box.height(); ++row)
    std::memcpy(a.image.scanLine(box.y() + row) + std::size_t(box.x()) * 4,
                piece.constScanLine(row), std::size_t(box.width()) * 4);
}

QImage tintedAtlasForText(const visuals::BitmapFont& font, const QColor& color,
                          const QString& text) {
  TintedBitmapAtlas& a = tintedAtlasFor(font.image(), bitmapTextFilter(color));
  for (QChar c : text)
    if (const visuals::SpriteGlyph* g = font.getGlyph(c)) tintGlyph(a, *g);
  return a.image;
}

class BitmapTextPainter final : public ui::CustomPainter {
 public:
  BitmapTextPainter(QString text, std::shared_ptr<const visuals::BitmapFont> font, double scale,
                    std::optional<QColor> color, double letterSpacing, std::optional<double> wrap)
      : text_(std::move(text)),
        font_(std::move(font)),
        scale_(scale),
        color_(color),
        ls_(letterSpacing),
        wrap_(wrap) {}

  void paint(QPainter& painter, QSizeF) override {
    const QImage atlas = color_ ? tintedAtlasForText(*font_, *color_, text_) : font_->image();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double s = scale_;
    // Device pixels per atlas pixel, with the transforms around the text (titles scale it up).
    const QTransform t = painter.combinedTransform();
    const double device = s * std::hypot(t.m11(), t.m12());
    font_->layoutText(text_, s, ls_, wrap_, [&](const visuals::SpriteGlyph& g, QPointF pen) {
      // The glyph stays where the layout puts it; only the outer part of its outline is left out.
      const DarkSides dark = darkSidesOf(font_->image(), g);
      const double cutLeft = dark.left - bitmapOutlineKept(dark.left, device, g.height);
      const double cutRight = dark.right - bitmapOutlineKept(dark.right, device, g.height);
      const double w = g.width - cutLeft - cutRight;
      if (w <= 0) return;
      painter.drawImage(QRectF(pen.x() + cutLeft * s, pen.y() + g.yOffset * s, w * s, g.height * s),
                        atlas, QRectF(g.x + cutLeft, g.y, w, g.height));
    });
    painter.restore();
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const BitmapTextPainter*>(&old);
    return !o || o->text_ != text_ || o->scale_ != scale_ || o->color_ != color_ || o->ls_ != ls_ ||
           o->wrap_ != wrap_;
  }

 private:
  QString text_;
  std::shared_ptr<const visuals::BitmapFont> font_;
  double scale_;
  std::optional<QColor> color_;
  double ls_;
  std::optional<double> wrap_;
};

}  // namespace

void warmBitmapTextColours(const std::vector<QColor>& colours) {
  const auto font = visuals::BitmapFont::shared();
  if (!font || font->image().isNull()) return;
  for (const QColor& c : colours) {
    TintedBitmapAtlas& a = tintedAtlasFor(font->image(), bitmapTextFilter(c));
    if (a.whole) continue;
    a.image = a.filter.apply(a.source);
    a.whole = true;
    a.bytes = std::size_t(a.image.sizeInBytes());
  }
}

void warmBitmapTextGlyphs(const std::vector<QColor>& colours, const QString& text) {
  const auto font = visuals::BitmapFont::shared();
  if (!font || font->image().isNull()) return;
  for (const QColor& c : colours) tintedAtlasForText(*font, c, text);
}

BitmapText::Resolved BitmapText::resolve(const visuals::BitmapFont& font, const Args& a) {
  double scale = a.scale;
  std::optional<double> wrap = a.maxWidth;
  if (a.fitToWidth && a.maxWidth && std::isfinite(*a.maxWidth)) {
    const double w = font.measureText(a.text, scale, a.letterSpacing).width();
    if (w > *a.maxWidth && w > 0) scale *= *a.maxWidth / w;
    wrap.reset();
  }
  return {scale, wrap, font.measureText(a.text, scale, a.letterSpacing, wrap)};
}

ui::WidgetPtr BitmapText::build(ui::BuildContext&) const {
  const auto font = visuals::BitmapFont::shared();
  if (!font) {
    return ui::Text::make(args.text, {.fontWeight = 700, .color = QColor(Qt::red)});
  }
  const Resolved r = resolve(*font, args);
  return ui::CustomPaint::make(
      {.painter = std::make_shared<BitmapTextPainter>(args.text, font, r.scale, args.color,
                                                      args.letterSpacing, r.wrapWidth),
       .size = r.size});
}

}  // namespace grivvet::kit
