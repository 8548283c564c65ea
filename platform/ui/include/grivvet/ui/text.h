#pragma once
// Text: styles, the font set (the bundled pixel font plus fallback families for glyphs it lacks),
// a laid-out paragraph and its render box, and date formats.

#include "grivvet/ui/decoration.h"
#include "grivvet/ui/render_box.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace grivvet::ui {

struct TextShadow {
  QColor color = Qt::black;
  QPointF offset;
  double blurRadius = 0;
  bool operator==(const TextShadow&) const = default;
};

// Unset fields inherit from the enclosing default text style.
struct TextStyle {
  std::optional<QString> fontFamily;
  std::optional<double> fontSize;
  std::optional<int> fontWeight;  // 100 … 900; the pixel font synthesises bold
  std::optional<QColor> color;
  std::optional<double> letterSpacing;
  std::optional<double> height;  // line height as a multiple of the font size
  std::optional<std::vector<TextShadow>> shadows;
  std::optional<bool> italic;
  bool operator==(const TextStyle&) const = default;

  // This style with every field set in `over` replaced.
  TextStyle merge(const TextStyle& over) const;
  // The concrete font: families with fallbacks, pixel size, weight, spacing.
  QFont font() const;
};

// The font set of the process.
namespace Fonts {
// The family name the code uses for the pixel font; mapped to the file's own family.
inline constexpr const char* kPixelFamily = "PressStart2P";
// Loads the pixel font file; false (and fallback fonts only) when it is missing or unreadable.
bool loadPixelFont(const QString& path = {});
bool pixelFontLoaded();
// Where the build put the font file.
QString defaultPixelFontPath();
// Families tried, in order, for glyphs the requested family lacks.
QStringList fallbackFamilies();
}  // namespace Fonts

enum class TextAlign { Left, Center, Right, Justify };
enum class TextOverflow { Clip, Ellipsis, Fade, Visible };

// Laid-out text: wrapping, max lines with ellipsis, alignment, line height.
class Paragraph {
 public:
  Paragraph();
  ~Paragraph();
  void setText(const QString& text, const TextStyle& resolvedStyle);
  void setAlign(TextAlign a) {
    dirty_ |= align_ != a;
    align_ = a;
  }
  void setMaxLines(int n) {
    dirty_ |= maxLines_ != n;
    maxLines_ = n;
  }
  void setOverflow(TextOverflow o) {
    dirty_ |= overflow_ != o;
    overflow_ = o;
  }
  void setSoftWrap(bool w) {
    dirty_ |= softWrap_ != w;
    softWrap_ = w;
  }
  bool dirty() const { return dirty_; }
  // Lays out for a width range; cheap when nothing changed.
  void layout(double minWidth, double maxWidth);
  QSizeF size() const { return size_; }
  double maxIntrinsicWidth();
  double minIntrinsicWidth();
  double heightForWidth(double width);
  bool didExceedMaxLines() const { return exceeded_; }
  int lineCount() const;
  void paint(QPainter& painter, QPointF offset) const;
  // Caret geometry and hit testing for text fields (index in UTF-16 units).
  QRectF caretRect(int index) const;
  int indexAt(QPointF local) const;
  double lineHeight() const;

 private:
  void relayout(double width);
  QString text_;
  TextStyle style_;
  QFont font_;
  TextAlign align_ = TextAlign::Left;
  int maxLines_ = 0;
  TextOverflow overflow_ = TextOverflow::Clip;
  bool softWrap_ = true;
  bool dirty_ = true;
  bool exceeded_ = false;
  double laidOutWidth_ = -1;
  double minWidth_ = 0, maxWidth_ = 0;
  double naturalWidth_ = -1;
  double ascentRatio_ = 0.8;
  QSizeF size_;
  std::unique_ptr<QTextLayout> layout_;
  std::vector<double> lineTops_;
  // Blurred shadows cost glyph outlines, a raster and a blur: each keeps its pixels while the
  // lines, its place, colour and the device scale stay the same.
  struct ShadowCache {
    std::uint64_t generation = 0;
    int paints = 0;
    bool hasGlyphs = false, hasBlur = false;
    QPainterPath glyphs;
    QPointF at;
    QColor color;
    double sigma = 0;
    BlurredPathImage blurred;
  };
  std::uint64_t generation_ = 0;  // moves whenever the laid-out lines may have changed
  mutable std::vector<ShadowCache> shadowCache_;
};

class RenderParagraph : public RenderBox {
 public:
  Paragraph paragraph;
  void markTextChanged() { markNeedsLayout(); }
  void paint(PaintContext& context, QPointF offset) override;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;
  bool clipOverflow = false;

 protected:
  void performLayout() override;
};

// Dates from the server's UTC times, formatted as they are (no time-zone conversion), en-US.
QString formatDate(const QDateTime& utc);  // "MMM d, yyyy", e.g. "Mar 5, 2025"
QString formatTime(const QDateTime& utc);  // "h:mm AP", e.g. "3:07 PM"
// One decimal, '.' separator: 66.666 -> "66.7".
QString formatOneDecimal(double v);

}  // namespace grivvet::ui
