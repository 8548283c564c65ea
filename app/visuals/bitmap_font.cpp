/*
 * Cuts a fixed atlas image into glyphs, lays text out with them and keeps one font for the whole
 * process. Loading decodes the atlas, builds a font and publishes it through setShared, and users
 * fetch it with shared(). Measuring and visiting glyphs go through the same walk in layoutText, so
 * a measured size and the visited positions follow the same wrapping. The tint functions at the
 * end stand apart and need no font.
 */
#include "visuals/bitmap_font.h"

#include "assets/asset_bundle.h"
#include "core/services/asset_delivery_service.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace grivvet::visuals {

namespace {
// x, y, width, height and y inside the cell, in the order of kCharacters.
constexpr double kGlyphTable[41][5] = {
    {11, 9, 109, 149, 9},    {138, 8, 109, 150, 8},   {266, 8, 107, 150, 8},
    {393, 8, 109, 150, 8},   {520, 8, 109, 150, 8},   {647, 8, 110, 150, 8},
    {775, 8, 108, 150, 8},   {902, 8, 110, 150, 8},   {27, 179, 76, 149, 9},
    {138, 179, 109, 149, 9}, {266, 179, 107, 149, 9}, {393, 179, 109, 149, 9},
    {520, 179, 109, 149, 9}, {647, 179, 110, 149, 9}, {775, 179, 108, 149, 9},
    {902, 179, 110, 149, 9}, {11, 349, 108, 149, 9},  {138, 349, 109, 149, 9},
    {265, 349, 108, 149, 9}, {393, 349, 109, 149, 9}, {520, 349, 109, 149, 9},
    {648, 349, 109, 149, 9}, {775, 349, 108, 149, 9}, {902, 349, 110, 149, 9},
    {11, 519, 108, 150, 9},  {138, 519, 109, 150, 9}, {265, 519, 113, 150, 9},
    {409, 519, 82, 150, 9},  {520, 519, 114, 150, 9}, {648, 519, 114, 150, 9},
    {775, 519, 113, 150, 9}, {902, 519, 115, 150, 9}, {11, 689, 113, 151, 9},
    {138, 689, 114, 151, 9}, {265, 689, 113, 151, 9}, {393, 689, 114, 151, 9},
    {551, 689, 48, 151, 9},  {647, 689, 110, 151, 9}, {771, 689, 122, 138, 9},
    {911, 740, 97, 48, 60},  {601, 798, 44, 42, 118},
};

// The replaced list only grows: each entry is the reference that keeps an earlier font alive, so
// removing entries could leave plain pointers dangling.
struct SharedFont {
  std::shared_ptr<const BitmapFont> current;
  std::vector<std::shared_ptr<const BitmapFont>> replaced;
};
SharedFont& sharedFont() {
  static SharedFont font;
  return font;
}
}  // namespace

// Pairs character i of kCharacters with row i of the table: 26 letters, 10 digits and 5 signs make
// the 41 rows. A new character needs its row at the same position, or the loop reads the wrong row
// or past the end.
BitmapFont::BitmapFont(QImage atlas) : image_(std::move(atlas)) {
  const QString chars = QString::fromLatin1(kCharacters);
  for (int i = 0; i < chars.size(); ++i) {
    const auto& g = kGlyphTable[i];
    glyphs_.insert(chars[i], SpriteGlyph{g[0], g[1], g[2], g[3], g[4]});
  }
}

// Nothing is awaited inside, so reading and decoding do not suspend; an exception is kept in the
// task and reaches whoever awaits it.
QCoro::Task<> BitmapFont::load() {
  const QString path = QString::fromLatin1(kAtlasPath);
  const QByteArray bytes = app::AssetDeliveryService::instance().loadRequiredAssetBytes(path);
  QImage image = decodeImage(bytes);
  // Throwing before setShared leaves the font in use untouched.
  if (image.isNull())
    throw std::runtime_error(("Required asset unavailable: " + path).toStdString());
  setShared(std::make_shared<BitmapFont>(std::move(image)));
  co_return;
}

std::shared_ptr<const BitmapFont> BitmapFont::shared() {
  return sharedFont().current;
}

void BitmapFont::setShared(std::shared_ptr<const BitmapFont> font) {
  SharedFont& s = sharedFont();
  // Without this check, setting the same font again would add it to the replaced list each time.
  if (s.current == font) return;
  if (s.current) s.replaced.push_back(std::move(s.current));
  s.current = std::move(font);
}

// The pointer leads into glyphs_, which is filled only in the constructor, so it must not outlive
// the font.
const SpriteGlyph* BitmapFont::getGlyph(QChar c) const {
  auto it = glyphs_.constFind(c);
  if (it != glyphs_.constEnd()) return &*it;
  it = glyphs_.constFind(c.toUpper());
  return it != glyphs_.constEnd() ? &*it : nullptr;
}

// At scale 1 without spacing, "A B" is 109 + 68 + 109 = 286 wide plus a margin of 17, so 303 by
// 170. With maxWidth 200, B moves to a second line; the widest line is then 109 + 68 = 177, its
// trailing space included, giving 194 by 340.
QSizeF BitmapFont::layoutText(const QString& text, double s, double ls,
                              std::optional<double> maxWidth, const GlyphVisitor& visit) const {
  if (text.isEmpty()) return {0, 0};
  const double L = kLineHeight;
  const double lineAdvance = L * s;
  const double spaceAdvance = (0.4 * L + ls) * s;
  const bool wraps = maxWidth && std::isfinite(*maxWidth);
  const double wrap = wraps ? *maxWidth : 0;
  double x = 0, y = 0, widest = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int li = 0; li < lines.size(); ++li) {
    if (li > 0) {
      y += lineAdvance;
      x = 0;
    }
    const QStringList words = lines[li].split(QLatin1Char(' '));
    for (int wi = 0; wi < words.size(); ++wi) {
      const QString& word = words[wi];
      // Consecutive spaces split into empty words; each adds one more space, without a wrap check.
      if (word.isEmpty() && wi > 0) {
        x += spaceAdvance;
        widest = std::max(widest, x);
        continue;
      }
      double wordWidth = 0;
      for (QChar c : word) {
        if (const SpriteGlyph* g = getGlyph(c)) wordWidth += (g->width + ls) * s;
      }
      // Requiring x > 0 avoids a blank line before a word that is too wide even for a line of its
      // own; the glyph loop breaks such a word instead.
      if (wraps && x > 0 && x + wordWidth > wrap) {
        y += lineAdvance;
        x = 0;
      }
      for (QChar c : word) {
        const SpriteGlyph* g = getGlyph(c);
        if (!g) continue;
        const double advance = (g->width + ls) * s;
        if (wraps && x > 0 && x + advance > wrap) {
          y += lineAdvance;
          x = 0;
        }
        // The pen is the top of the line, so the visitor must add the glyph's yOffset itself.
        if (visit) visit(*g, QPointF(x, y));
        x += advance;
        widest = std::max(widest, x);
      }
      if (wi + 1 < words.size()) {
        x += spaceAdvance;
        widest = std::max(widest, x);
      }
    }
  }
  return {widest + 0.1 * L * s, y + lineAdvance};
}

QSizeF BitmapFont::measureText(const QString& text, double scale, double letterSpacing,
                               std::optional<double> maxWidth) const {
  return layoutText(text, scale, letterSpacing, maxWidth, {});
}

double hueDegrees(const QColor& color) {
  const double h = color.toHsv().hsvHueF();
  // Qt reports a hue of -1 for colours without one.
  return h < 0 ? 0 : h * 360.0;
}

ColorFilter bitmapTintFilter(const QColor& color, double sourceHue) {
  const QColor hsv = color.toHsv();
  // A grey has no hue to turn to: hueDegrees would give 0 and rotate the art by -sourceHue.
  if (hsv.hsvSaturationF() < 0.2) return ColorFilter::mode(color, BlendMode::Modulate);
  // Pure green, hue 120, against a source hue of 45 rotates by 75 degrees, then keeps only the
  // green row. Alpha stays unscaled.
  const ColorMatrix m = ColorMatrix::hueRotation(hueDegrees(color) - sourceHue)
                            .scaledRows(color.redF(), color.greenF(), color.blueF(), 1.0);
  return ColorFilter::matrix(m);
}

}  // namespace grivvet::visuals
