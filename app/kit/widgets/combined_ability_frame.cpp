/*
 * Draws a combined ability as an animated square: a frame coloured by rarity, the components'
 * icons in turn, a row of gems, and an additive effect on top. The widget's state owns three
 * looping controllers of different lengths and merges them into one repaint signal. The painter
 * only reads their values, and small free functions turn each value into an icon, a highlight or a
 * strip frame. Frame, icons and gems have drawn substitutes for missing sheets or need none; the
 * effect is left out without its strip.
 */
#include "kit/widgets/combined_ability_frame.h"

#include "canvas/color_filter.h"
#include "core/services/app_asset_loader.h"
#include "kit/widgets/ability_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <map>

namespace grivvet::kit {
namespace {

// Seconds. The icon period is for one component and is multiplied by their number; the other two
// are whole loops.
constexpr double kIconPeriod = 0.9, kSweepPeriod = 2.6, kFxPeriod = 0.62;

// Blends each channel linearly, alpha included: 0 gives a, 1 gives b. The factor is not clamped,
// so callers keep it between 0 and 1.
QColor mix(QColor a, QColor b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

// The second argument is the distance from centre to corner, so the shape is twice that wide and
// high.
QPainterPath diamond(QPointF c, double half) {
  QPainterPath p;
  p.moveTo(c.x(), c.y() - half);
  p.lineTo(c.x() + half, c.y());
  p.lineTo(c.x(), c.y() + half);
  p.lineTo(c.x() - half, c.y());
  p.closeSubpath();
  return p;
}

// Filtered copies of whole sheets (white flash, rarity modulate), made once per sheet and filter
// so that an animated frame only looks them up.
QImage filtered(const QImage& image, const ColorFilter& filter) {
  // One cache serves all the frames on screen and has no lock, so it must be used from one thread
  // only.
  static std::map<std::pair<qint64, QRgb>, QImage> cache;
  // The blend mode is mixed into the colour's top byte, which keeps two filters of the same colour
  // but different modes apart. The image's cache key changes with its content, so a replaced sheet
  // gets its own entry.
  const auto key =
      std::make_pair(image.cacheKey(), filter.color().rgba() ^ QRgb(int(filter.blendMode()) << 24));
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Emptied as a whole once it holds more than 64 copies, so it never exceeds 65. Images already
    // handed out stay valid, since QImage shares its data by reference count.
    if (cache.size() > 64) cache.clear();
    it = cache.emplace(key, filter.apply(image)).first;
  }
  return it->second;
}

class CombinedAbilityFrameState final : public ui::StateOf<CombinedAbilityFrame> {
 public:
  void initState() override {
    icons_ = std::make_unique<ui::AnimationController>(context(), period());
    sweep_ = std::make_unique<ui::AnimationController>(context(), kSweepPeriod);
    fx_ = std::make_unique<ui::AnimationController>(context(), kFxPeriod);
    icons_->repeat();
    sweep_->repeat();
    fx_->repeat();
    repaint_ = std::make_unique<ui::MergedListenable>(
        std::vector<ui::Listenable*>{icons_.get(), sweep_.get(), fx_.get()});
  }
  void didUpdateWidget(const ui::StatefulWidget& oldWidget) override {
    const auto& old = static_cast<const CombinedAbilityFrame&>(oldWidget);
    // Only the icon loop depends on the number of components: going from two to three changes it
    // from 1.8 to 2.7 s. Other changes to the widget reach the painter through build.
    if (count(old) != count(widget())) {
      icons_->duration = period();
      icons_->repeat();
    }
  }
  void dispose() override {
    icons_->dispose();
    sweep_->dispose();
    fx_->dispose();
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const double s = widget().args.size;
    // Each build makes a new painter on the same controllers, so a rebuild does not restart the
    // animation.
    auto painter = std::make_shared<CombinedFramePainter>(widget().args.combo,
                                                          app::AppAssetLoader::spriteSheets(),
                                                          icons_.get(), sweep_.get(), fx_.get());
    painter->repaintSignal = repaint_.get();
    return ui::RepaintBoundary::make(ui::SizedBox::make(
        {.width = s, .height = s, .child = ui::CustomPaint::make({.painter = painter})}));
  }

 private:
  static int count(const CombinedAbilityFrame& w) {
    return w.args.combo ? int(w.args.combo->components.size()) : 0;
  }
  // Counting at least one component avoids a loop of zero length for a null or empty combo.
  double period() const { return kIconPeriod * std::max(1, count(widget())); }

  std::unique_ptr<ui::AnimationController> icons_, sweep_, fx_;
  // Declared after the controllers it points to, so it is destroyed before them.
  std::unique_ptr<ui::MergedListenable> repaint_;
};

}  // namespace

// Splits the loop into n equal turns and flashes at the start of each, for about 0.066 s of 0.9.
// With n = 3, t = 0.34 gives p = 1.02: component 1, flashing; at t = 0.5 it is still component 1,
// without the flash. The wrap sends t = 1 back to component 0.
ComboIconPhase comboIconPhase(double t, int n) {
  if (n <= 0) return {};
  const double p = std::fmod(t * n, double(n));
  const int k = std::clamp(int(std::floor(p)), 0, n - 1);
  return {k, p - k < 0.07333};
}

// Distance from the sweep to the gem's middle, measured around a ring of m gems so that the light
// passes from the last gem to the first without a jump. With m = 5 and u = 0, gems 0 and 4 are
// both 0.5 away and both get 0.5.
double comboGemHighlight(double u, int m, int i) {
  const double e = std::abs(u * m - (i + 0.5));
  return std::clamp(1 - std::min(e, m - e), 0.0, 1.0);
}

// Frames are taken to be square and side by side: a strip of 512 × 64 has 8. The result is at
// least 1, so it can be divided by.
int comboFxFrameCount(QSize sheet) {
  if (sheet.height() <= 0) return 1;
  return std::clamp(int(std::lround(double(sheet.width()) / sheet.height())), 1, 64);
}

int comboFxFrame(double v, int frames) {
  frames = std::max(1, frames);
  return ((int(std::floor(v * frames)) % frames) + frames) % frames;
}

// More components make the effect stronger, up to five: two give 0.66, five or more 0.9. Zero
// counts as one, 0.58.
double comboFxOpacity(int n) {
  return std::clamp(0.5 + 0.4 * std::min(std::max(n, 1), 5) / 5.0, 0.0, 0.95);
}

// The animations are not owned and may be null; each then reads as 0.
CombinedFramePainter::CombinedFramePainter(std::shared_ptr<const CombinedBattleAction> combo,
                                           std::shared_ptr<const QHash<QString, QImage>> sheets,
                                           const ui::Animation* icons, const ui::Animation* sweep,
                                           const ui::Animation* fx)
    : combo_(std::move(combo)), sheets_(std::move(sheets)), icons_(icons), sweep_(sweep), fx_(fx) {}

QImage CombinedFramePainter::sheet(const char* path) const {
  return sheets_ ? sheets_->value(QString::fromLatin1(path)) : QImage();
}

// The order is the layering, with the effect last because it adds its light to what is already
// there. The null check here covers the four steps, which use the combo unchecked.
void CombinedFramePainter::paint(QPainter& p, QSizeF size) {
  if (!combo_) return;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  paintFrame(p, size);
  paintIcon(p, size);
  paintGems(p, size);
  paintFxLayer(p, size);
  p.restore();
}

// The combo is compared by pointer, so a changed one has to arrive as a new object. Animation
// ticks come through the repaint signal instead.
bool CombinedFramePainter::shouldRepaint(const ui::CustomPainter& old) const {
  const auto* o = dynamic_cast<const CombinedFramePainter*>(&old);
  return !o || o->combo_ != combo_ || o->sheets_ != sheets_;
}

void CombinedFramePainter::paintFrame(QPainter& p, QSizeF size) const {
  const double W = size.width();
  // The sheet holds four columns of equal width, one per rarity; clamping keeps the source
  // rectangle inside it.
  const int col = std::clamp(int(combo_->rarity), 0, 3);
  const QImage frames = sheet(kCombinedFramesPath);
  if (!frames.isNull()) {
    const double cw = frames.width() / 4.0;
    p.drawImage(QRectF(QPointF(), size), frames, QRectF(col * cw, 0, cw, frames.height()));
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const double stroke = 0.06 * W;
  p.setPen(QPen(comboRarityColors(combo_->rarity).main, stroke));
  p.setBrush(Qt::NoBrush);
  const double r = 0.08 * W;
  // Inset by half the stroke so the whole line stays on the canvas: at a width of 100 the stroke
  // is 6 and the inset 3.
  p.drawRoundedRect(
      QRectF(QPointF(), size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), r, r);
  p.restore();
}

void CombinedFramePainter::paintIcon(QPainter& p, QSizeF size) const {
  const auto& parts = combo_->components;
  const int n = int(parts.size());
  // Without components there is no valid index for the lookup below.
  if (n == 0) return;
  const ComboIconPhase phase = comboIconPhase(icons_ ? icons_->value() : 0, n);
  const BattleAction& part = *parts[std::size_t(phase.component)];
  const QRectF inner(0.22 * size.width(), 0.22 * size.height(), 0.56 * size.width(),
                     0.56 * size.height());
  p.save();
  p.setClipRect(inner, Qt::IntersectClip);
  const QImage icons =
      sheets_ ? sheets_->value(QString::fromStdString(part.assetPath())) : QImage();
  if (!icons.isNull()) {
    // SrcATop keeps the sheet's alpha, so the icon flashes as a white silhouette and not as a
    // white box.
    const QImage img =
        phase.flashing ? filtered(icons, ColorFilter::mode(Qt::white, BlendMode::SrcATop)) : icons;
    p.drawImage(inner, img, sheetCellRect(icons.size(), int(part.assetIndex())));
  } else {
    const double half = std::min(inner.width(), inner.height()) / 2;
    p.fillPath(diamond(inner.center(), half),
               phase.flashing ? QColor(Qt::white) : comboRarityColors(part.rarity).main);
  }
  p.restore();
}

// Shows the first five components in five fixed slots; slots without one get a small dark diamond,
// so the row keeps its width.
void CombinedFramePainter::paintGems(QPainter& p, QSizeF size) const {
  static constexpr double kX[] = {0.23, 0.365, 0.5, 0.635, 0.77};
  const double W = size.width(), g = 0.032 * W;
  const auto& parts = combo_->components;
  const int m = std::min(int(parts.size()), 5);
  const double u = sweep_ ? sweep_->value() : 0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int i = 0; i < 5; ++i) {
    const QPointF c(kX[i] * W, 0.1 * size.height());
    if (i >= m) {
      p.fillPath(diamond(c, 0.5 * g), QColor(0, 0, 0, 89));
      continue;
    }
    const QColor col = comboRarityColors(parts[std::size_t(i)]->rarity).main;
    const double h = comboGemHighlight(u, m, i);
    // Brightness: a pulse between 0.6 and 1 shared by all the gems, plus up to 0.6 for the gem
    // under the sweep. The peak of 1.6 gives the shine below an alpha of 0.88.
    const double r = 0.6 + 0.4 * (0.5 + 0.5 * std::sin(2 * M_PI * u)) + 0.6 * h;
    // The soft glow: a diamond fading outwards over about two blur sigmas.
    const double glowHalf = (1.5 + 0.5 * h) * g + 2 * (0.9 + 0.6 * h) * g;
    QRadialGradient glow(c, glowHalf);
    glow.setColorAt(0, withAlpha(col, 0.28 * r));
    glow.setColorAt(1, withAlpha(col, 0));
    p.fillPath(diamond(c, glowHalf), glow);
    QLinearGradient body(c - QPointF(0, g), c + QPointF(0, g));
    body.setColorAt(0, mix(mix(Qt::white, col, 0.35), Qt::white, 0.4 * h));
    body.setColorAt(0.5, col);
    body.setColorAt(1, mix(col, Qt::black, 0.3));
    const QPainterPath d = diamond(c, g);
    p.fillPath(d, body);
    // Top, right, centre and left corners: the shine covers just the upper half of the gem.
    QPainterPath shine;
    shine.moveTo(c.x(), c.y() - g);
    shine.lineTo(c.x() + g, c.y());
    shine.lineTo(c);
    shine.lineTo(c.x() - g, c.y());
    shine.closeSubpath();
    p.fillPath(shine, withAlpha(Qt::white, 0.55 * r));
    p.strokePath(d, QPen(withAlpha(mix(col, Qt::white, 0.5), 0.6 * r), 0.14 * g));
  }
  p.restore();
}

void CombinedFramePainter::paintFxLayer(QPainter& p, QSizeF size) const {
  const QImage strip = sheet(kCombineFxSheetPath);
  if (strip.isNull()) return;
  const int F = comboFxFrameCount(strip.size());
  const int f = comboFxFrame(fx_ ? fx_->value() : 0, F);
  const double fw = double(strip.width()) / F;
  // Modulate multiplies the strip by the rarity's colour. The tinted copy is of the whole strip,
  // so one cache entry serves all its frames.
  const QImage tinted = filtered(
      strip, ColorFilter::mode(comboRarityColors(combo_->rarity).main, BlendMode::Modulate));
  p.save();
  // Additive blending: black parts of the strip change nothing and bright ones lighten the layers
  // below. The restore at the end keeps this mode and the opacity from reaching later drawing.
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setOpacity(comboFxOpacity(int(combo_->components.size())));
  p.drawImage(QRectF(QPointF(), size), tinted, QRectF(f * fw, 0, fw, strip.height()));
  p.restore();
}

std::shared_ptr<ui::State> CombinedAbilityFrame::createState() const {
  return std::make_shared<CombinedAbilityFrameState>();
}

}  // namespace grivvet::kit
