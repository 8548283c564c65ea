/*
 * Resolves text styles to fonts, then lays out, measures and paints paragraphs, and formats dates,
 * times and numbers. In Paragraph, setText marks the layout dirty, layout builds the lines through
 * relayout and aligns them, and paint, caretRect and indexAt read the result. The intrinsic
 * measurements reuse the same layout object and leave it dirty, so layout has to run again before
 * painting. generation_ goes up with each rebuild or realignment and so retires cached shadows. A
 * pixel font loaded after a paragraph took its style is not picked up until that style changes.
 */
#include "grivvet/ui/text.h"

#include "grivvet/ui/decoration.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#ifndef GRIVVET_PIXEL_FONT_PATH
#define GRIVVET_PIXEL_FONT_PATH ""
#endif

namespace grivvet::ui {

namespace {

// A function-local static is created on first use, so it does not depend on the initialisation
// order of other globals. The reference lets loadPixelFont replace the value.
QString& loadedPixelFamily() {
  static QString family;
  return family;
}

}  // namespace

// Fields set in o win and unset ones keep this style's value, so in a chain of merges the last
// style that sets a field decides it.
TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  if (o.fontFamily) r.fontFamily = o.fontFamily;
  if (o.fontSize) r.fontSize = o.fontSize;
  if (o.fontWeight) r.fontWeight = o.fontWeight;
  if (o.color) r.color = o.color;
  if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
  if (o.height) r.height = o.height;
  if (o.shadows) r.shadows = o.shadows;
  if (o.italic) r.italic = o.italic;
  return r;
}

QFont TextStyle::font() const {
  QFont f;
  QStringList families;
  const QString family = fontFamily.value_or(QString());
  // The pixel family is a placeholder name that is swapped for the name the loaded font file
  // reports. If none is loaded, just the fallback families remain.
  if (family == QLatin1String(Fonts::kPixelFamily)) {
    if (!loadedPixelFamily().isEmpty()) families << loadedPixelFamily();
  } else if (!family.isEmpty()) {
    families << family;
  }
  families << Fonts::fallbackFamilies();
  f.setFamilies(families);
  // Qt needs a pixel size above zero, and sizes are rounded to whole pixels: 14.5 becomes 15 and
  // 0.2 becomes 1.
  f.setPixelSize(std::max(1, int(std::lround(fontSize.value_or(14)))));
  f.setWeight(QFont::Weight(fontWeight.value_or(400)));
  f.setItalic(italic.value_or(false));
  if (letterSpacing && *letterSpacing != 0)
    f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

// Each failure returns false before the stored family is touched, so a font loaded earlier stays
// in use.
bool Fonts::loadPixelFont(const QString& path) {
  const QString file = path.isEmpty() ? defaultPixelFontPath() : path;
  if (file.isEmpty() || !QFile::exists(file)) return false;
  const int id = QFontDatabase::addApplicationFont(file);
  if (id < 0) return false;
  const QStringList fams = QFontDatabase::applicationFontFamilies(id);
  if (fams.isEmpty()) return false;
  loadedPixelFamily() = fams.front();
  return true;
}

bool Fonts::pixelFontLoaded() {
  return !loadedPixelFamily().isEmpty();
}

QString Fonts::defaultPixelFontPath() {
  return QStringLiteral(GRIVVET_PIXEL_FONT_PATH);
}

QStringList Fonts::fallbackFamilies() {
  return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")};
}

// ----- paragraph --------------------------------------------------------------------------------

Paragraph::Paragraph() = default;
Paragraph::~Paragraph() = default;

void Paragraph::setText(const QString& text, const TextStyle& style) {
  QString t = text;
  // QTextLayout breaks lines at the line separator, not at a newline. It is one character for one,
  // so caret indexes still match the caller's text. The comparison below uses the replaced form
  // because that is what text_ stores.
  t.replace(QLatin1Char('\n'), QChar::LineSeparator);
  if (t == text_ && style == style_) return;
  text_ = std::move(t);
  if (!(style == style_)) {
    style_ = style;
    font_ = style_.font();
    const QFontMetricsF fm(font_);
    // The share of a line above the baseline, used to place text when the style sets its own line
    // height. An ascent of 12 and a descent of 4 give 0.75.
    ascentRatio_ = fm.ascent() / std::max(1e-6, fm.ascent() + fm.descent());
  }
  dirty_ = true;
  // A negative width means not yet measured.
  naturalWidth_ = -1;
}

double Paragraph::lineHeight() const {
  // The style's height is a multiple of the font size: 14 with a height of 1.5 gives 21.
  if (style_.height) return style_.fontSize.value_or(14) * *style_.height;
  const QFontMetricsF fm(font_);
  return fm.ascent() + fm.descent();
}

// Width of the widest line when only hard breaks split the text. It uses a separate layout, so the
// current lines stay valid, and the result is kept until the text or style changes.
double Paragraph::maxIntrinsicWidth() {
  if (naturalWidth_ < 0) {
    QTextLayout l(text_, font_);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    l.setTextOption(opt);
    l.beginLayout();
    double w = 0;
    for (QTextLine line = l.createLine(); line.isValid(); line = l.createLine()) {
      line.setLineWidth(1e9);
      w = std::max(w, line.naturalTextWidth());
    }
    l.endLayout();
    naturalWidth_ = w;
  }
  return naturalWidth_;
}

// Lays out at width 0, so text that may wrap breaks wherever it can, and returns the widest piece.
// This replaces the lines in layout_.
double Paragraph::minIntrinsicWidth() {
  const double saveMin = minWidth_, saveMax = maxWidth_;
  relayout(0);
  double w = 0;
  for (int i = 0; i < layout_->lineCount(); ++i)
    w = std::max(w, layout_->lineAt(i).naturalTextWidth());
  minWidth_ = saveMin;
  maxWidth_ = saveMax;
  laidOutWidth_ = -1;
  // The lines now belong to the measurement, so the next layout call must rebuild them even under
  // unchanged constraints.
  dirty_ = true;
  return w;
}

// Runs the full relayout for the given width, so the line limit and ellipsis count towards the
// height. Like minIntrinsicWidth, it leaves the paragraph dirty.
double Paragraph::heightForWidth(double width) {
  const double saveMin = minWidth_, saveMax = maxWidth_;
  relayout(width);
  const double h = size_.height();
  minWidth_ = saveMin;
  maxWidth_ = saveMax;
  laidOutWidth_ = -1;
  dirty_ = true;
  return h;
}

void Paragraph::layout(double minWidth, double maxWidth) {
  if (!dirty_ && minWidth == minWidth_ && maxWidth == maxWidth_ && layout_) return;
  minWidth_ = minWidth;
  maxWidth_ = maxWidth;
  relayout(maxWidth);
  const double natural = maxIntrinsicWidth();
  // The inner max keeps the clamp's bounds in order if the minimum exceeds the maximum. A natural
  // width of 80 stays 80 within 0 to 200, but becomes 200 when both bounds are 200.
  double width = std::clamp(natural, minWidth, std::max(minWidth, maxWidth));
  if (!std::isfinite(width)) width = natural;
  // Lines stay as laid out: narrower than the max width means nothing wrapped.
  size_.setWidth(width);
  // Place lines for alignment now that the width is known.
  for (int i = 0; i < layout_->lineCount(); ++i) {
    QTextLine line = layout_->lineAt(i);
    // With width 200 and a line of 80, 120 is free, so centred text starts at 60 and right-aligned
    // text at 120.
    const double free = width - line.naturalTextWidth();
    double x = 0;
    if (align_ == TextAlign::Center) x = free / 2;
    if (align_ == TextAlign::Right) x = free;
    line.setPosition({x, line.position().y()});
  }
  ++generation_;
  dirty_ = false;
}

// Builds the lines for one width and applies the line limit and overflow mode. An infinite width
// turns wrapping off and uses a very large line width instead. Horizontal alignment other than
// justify is left to layout, which knows the final width.
void Paragraph::relayout(double width) {
  laidOutWidth_ = width;
  const double lineWidth = std::isfinite(width) ? std::max(0.0, width) : 1e9;
  const bool wrap = softWrap_ && std::isfinite(width);
  QTextOption opt;
  opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  if (align_ == TextAlign::Justify) opt.setAlignment(Qt::AlignJustify);
  const double lh = lineHeight();
  const double asc = ascentRatio_ * lh;
  exceeded_ = false;

  // Replaces layout_ with the given text, stopping after limit lines, or not at all when limit is
  // 0, and returns the total height.
  auto build = [&](const QString& text, int limit) {
    ++generation_;
    layout_ = std::make_unique<QTextLayout>(text, font_);
    layout_->setTextOption(opt);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    lineTops_.clear();
    double y = 0;
    for (;;) {
      if (limit > 0 && layout_->lineCount() >= limit) break;
      QTextLine line = layout_->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      const double thisLh = style_.height ? lh : line.height();
      const double baseline = style_.height ? asc : line.ascent();
      // Moves the line so its baseline sits at the wanted depth. With a line height of 20, a ratio
      // of 0.75 and a line ascent of 12, the baseline is at 15 and the line is placed 3 below its
      // top. Without a style height the shift is 0.
      line.setPosition({0, y + baseline - line.ascent()});
      // Stores the top of the line's slot, not the shifted text position; caretRect and indexAt
      // rely on this.
      lineTops_.push_back(y);
      y += thisLh;
    }
    layout_->endLayout();
    return y;
  };

  double height = build(text_, 0);
  const int lines = layout_->lineCount();
  // One line per hard break: nothing wrapped, so the widest line is the natural width, which
  // would otherwise take a second shaping of the text.
  if (naturalWidth_ < 0 && align_ != TextAlign::Justify &&
      lines == text_.count(QChar::LineSeparator) + 1) {
    // Measured before any ellipsis rebuild, which would give the width of the shortened text.
    // Justified lines are excluded above because they may be stretched.
    double widest = 0;
    for (int i = 0; i < lines; ++i)
      widest = std::max(widest, layout_->lineAt(i).naturalTextWidth());
    naturalWidth_ = widest;
  }
  const bool tooMany = maxLines_ > 0 && lines > maxLines_;
  // The 0.01 tolerance keeps rounding noise from counting as overflow.
  const bool tooWide = !wrap && std::isfinite(width) && lines > 0 &&
                       layout_->lineAt(0).naturalTextWidth() > width + 0.01;
  if (tooWide) exceeded_ = true;
  if (tooMany || (tooWide && overflow_ == TextOverflow::Ellipsis)) {
    exceeded_ = true;
    const int keep = tooMany ? maxLines_ : 1;
    if (overflow_ == TextOverflow::Ellipsis) {
      // Text before the last kept line stays as it is; everything from there on is joined into one
      // line and elided. With a limit of 2 and a second line starting at character 18, the first
      // 18 characters stay and the rest is shortened to the line width.
      const int lastStart = layout_->lineAt(keep - 1).textStart();
      QString rest = text_.mid(lastStart);
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      const QString elided = QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, lineWidth);
      const QString shown = text_.left(lastStart) + elided;
      const bool saveWrap = softWrap_;
      height = build(shown, keep);
      (void)saveWrap;
    } else if (tooMany) {
      height = build(text_, keep);
    }
  }
  double widest = 0;
  for (int i = 0; i < layout_->lineCount(); ++i)
    widest = std::max(widest, layout_->lineAt(i).naturalTextWidth());
  size_ = QSizeF(std::isfinite(width) ? std::min(width, widest) : widest, height);
}

int Paragraph::lineCount() const {
  return layout_ ? layout_->lineCount() : 0;
}

void Paragraph::paint(QPainter& painter, QPointF offset) const {
  if (!layout_) return;
  if (overflow_ == TextOverflow::Fade && exceeded_ && !size_.isEmpty()) {
    // Drawn into a layer whose end is faded out: the last line downwards when lines were cut,
    // else the right end over about one glyph.
    const QTransform device = painter.deviceTransform();
    // Length of the transformed x unit vector, so the layer has device resolution under rotation
    // too.
    const double scale = std::max(1e-6, std::hypot(device.m11(), device.m12()));
    QImage layer(int(std::ceil(size_.width() * scale)), int(std::ceil(size_.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      QPainter lp(&layer);
      lp.scale(scale, scale);
      Paragraph& self = const_cast<Paragraph&>(*this);
      const TextOverflow saved = overflow_;
      // Switching to Clip makes the nested paint take the plain path below instead of entering
      // this branch again.
      self.overflow_ = TextOverflow::Clip;
      paint(lp, {});
      self.overflow_ = saved;
      // Keeps the drawn pixels in proportion to the gradient's alpha; its colour has no effect.
      lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient g;
      if (lineCount() > 1 || (maxLines_ > 0 && lineCount() == maxLines_ && softWrap_)) {
        const double lh = lineHeight();
        g = QLinearGradient(0, size_.height() - lh, 0, size_.height());
      } else {
        // At font size 14 the fade is 21 wide, so in a box of 100 it runs from 79 to 100.
        const double fade = std::min(size_.width(), style_.fontSize.value_or(14) * 1.5);
        g = QLinearGradient(size_.width() - fade, 0, size_.width(), 0);
      }
      g.setColorAt(0, Qt::black);
      g.setColorAt(1, Qt::transparent);
      lp.fillRect(QRectF(QPointF(), size_), g);
    }
    painter.save();
    painter.translate(offset);
    painter.scale(1 / scale, 1 / scale);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
    return;
  }
  painter.save();
  if (style_.shadows) {
    for (const TextShadow& s : *style_.shadows) {
      if (s.blurRadius <= 0) {
        painter.setPen(s.color);
        layout_->draw(&painter, offset + s.offset);
        continue;
      }
      const std::size_t index = std::size_t(&s - style_.shadows->data());
      if (shadowCache_.size() <= index) shadowCache_.resize(index + 1);
      ShadowCache& cache = shadowCache_[index];
      // A new generation means the lines were rebuilt or moved, so outlines, blur image and paint
      // count all start over.
      if (cache.generation != generation_) cache = ShadowCache{.generation = generation_};
      // Outlines taken before Qt has drawn a glyph once can differ slightly from later ones, so
      // new lines keep their shadow from their second paint on.
      const bool keep = ++cache.paints >= 2;
      QPainterPath built;
      if (!cache.hasGlyphs) {
        for (int i = 0; i < layout_->lineCount(); ++i) {
          const QTextLine line = layout_->lineAt(i);
          for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const auto glyphs = run.glyphIndexes();
            const auto positions = run.positions();
            for (int g = 0; g < glyphs.size(); ++g) {
              built.addPath(raw.pathForGlyph(glyphs[g]).translated(positions[g]));
            }
          }
        }
        if (keep) {
          cache.glyphs = std::move(built);
          cache.hasGlyphs = true;
        }
      }
      const QPointF at = offset + s.offset;
      // Outlines are stored without the offset, so moving the text reuses them. The blur image is
      // made from the placed path, so it is also keyed by position.
      const QPainterPath placed = (cache.hasGlyphs ? cache.glyphs : built).translated(at);
      const double sigma = s.blurRadius / 2;
      if (!keep) {
        paintBlurredPath(painter, placed, s.color, sigma);
        continue;
      }
      const double scale = blurDeviceScale(painter);
      if (!cache.hasBlur || cache.at != at || cache.color != s.color || cache.sigma != sigma ||
          cache.blurred.scale != scale) {
        cache.blurred = blurPathImage(placed, s.color, sigma, scale);
        cache.hasBlur = true;
        cache.at = at;
        cache.color = s.color;
        cache.sigma = sigma;
      }
      drawBlurredPathImage(painter, placed, s.color, cache.blurred);
    }
  }
  painter.setPen(style_.color.value_or(QColor(Qt::black)));
  layout_->draw(&painter, offset);
  painter.restore();
}

QRectF Paragraph::caretRect(int index) const {
  const double lh = lineHeight();
  if (!layout_ || layout_->lineCount() == 0) return {0, 0, 1, lh};
  // The laid-out text can be shorter than text_ after an ellipsis, so the index is clamped to what
  // is shown.
  QTextLine line = layout_->lineForTextPosition(std::clamp(index, 0, int(layout_->text().size())));
  if (!line.isValid()) line = layout_->lineAt(layout_->lineCount() - 1);
  const double x = line.cursorToX(index) + line.position().x();
  const double top =
      lineTops_.empty() ? 0
                        : lineTops_[std::min<std::size_t>(line.lineNumber(), lineTops_.size() - 1)];
  return {x, top, 1, style_.height ? lh : line.height()};
}

int Paragraph::indexAt(QPointF p) const {
  if (!layout_ || layout_->lineCount() == 0) return 0;
  int li = 0;
  for (int i = 0; i < int(lineTops_.size()); ++i) {
    // Picks the last line that starts at or above the point. With tops 0, 21 and 42, y = 30 gives
    // the second line; a point above the text gives the first and one below gives the last.
    if (p.y() >= lineTops_[i]) li = i;
  }
  const QTextLine line = layout_->lineAt(std::min(li, layout_->lineCount() - 1));
  return line.xToCursor(p.x() - line.position().x());
}

// ----- render paragraph -------------------------------------------------------------------------

void RenderParagraph::performLayout() {
  const BoxConstraints& c = constraints();
  paragraph.layout(c.minWidth, c.maxWidth);
  setSize(paragraph.size());
}

void RenderParagraph::paint(PaintContext& context, QPointF offset) {
  QPainter& p = context.painter();
  if (clipOverflow) {
    p.save();
    p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    paragraph.paint(p, offset);
    p.restore();
    return;
  }
  paragraph.paint(p, offset);
}

// Measuring rewrites the paragraph's working layout, hence the const_cast; performLayout has to
// follow before the next paint.
double RenderParagraph::minIntrinsicWidth(double) const {
  return const_cast<Paragraph&>(paragraph).minIntrinsicWidth();
}
double RenderParagraph::maxIntrinsicWidth(double) const {
  return const_cast<Paragraph&>(paragraph).maxIntrinsicWidth();
}
double RenderParagraph::minIntrinsicHeight(double w) const {
  return const_cast<Paragraph&>(paragraph).heightForWidth(w);
}
double RenderParagraph::maxIntrinsicHeight(double w) const {
  return const_cast<Paragraph&>(paragraph).heightForWidth(w);
}

// ----- formats ----------------------------------------------------------------------------------

QString formatDate(const QDateTime& utc) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(utc.date(), QStringLiteral("MMM d, yyyy"));
}

// The AP marker gives a 12-hour clock: 13:05 becomes 1:05 PM.
QString formatTime(const QDateTime& utc) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(utc.time(), QStringLiteral("h:mm AP"));
}

QString formatOneDecimal(double v) {
  // QString::number ignores the locale, so the separator is a point: 2 gives 2.0.
  return QString::number(v, 'f', 1);
}

}  // namespace grivvet::ui
