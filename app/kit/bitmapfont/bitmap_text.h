#pragma once
// BitmapText, the user interface's text element in the display font (visuals/bitmap_font.h),
// and the filter it recolours glyphs with.

#include "canvas/color_filter.h"
#include "grivvet/ui/basic.h"
#include "visuals/bitmap_font.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace grivvet::kit {

// The filter BitmapText draws a colour with: the hue rotation from gold to the colour's hue,
// shading kept; low-saturation colours multiply as bitmapTintFilter does, so white stays white.
ColorFilter bitmapTextFilter(const QColor& color);
// Tints the font for these colours now: the first frame showing a new colour need not.
void warmBitmapTextColours(const std::vector<QColor>& colours);
// Tints only the glyphs of `text` in these colours: what a few known texts (counters) show.
void warmBitmapTextGlyphs(const std::vector<QColor>& colours, const QString& text);

// The atlas draws a dark outline beside each glyph's face, as wide as neighbours overlap at the
// tightest letter spacing: at small sizes that is the outline a text needs, at title sizes it
// grows heavy. How much of a side's dark run (atlas pixels, from the glyph's edge to its face) is
// drawn, in atlas pixels, at `deviceScale` device pixels per atlas pixel: all of it while it is
// thin on the screen, else an outline that grows with the glyph's height (`glyphHeight` atlas
// pixels) at a small share of it.
double bitmapOutlineKept(double darkRun, double deviceScale, double glyphHeight);

class BitmapText final : public ui::StatelessWidget {
 public:
  struct Args {
    QString text;
    double scale = 1;
    std::optional<QColor> color;
    double letterSpacing = 0;
    std::optional<double> maxWidth;
    bool fitToWidth = false;
    ui::Key key;
  };
  explicit BitmapText(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<BitmapText>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  // The scale actually drawn at and the wrapping width (after fitting).
  struct Resolved {
    double scale;
    std::optional<double> wrapWidth;
    QSizeF size;
  };
  static Resolved resolve(const visuals::BitmapFont& font, const Args& a);
  Args args;
};

}  // namespace grivvet::kit
