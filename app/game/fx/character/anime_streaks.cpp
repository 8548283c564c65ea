#include "fx/character/anime_streaks.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas/colour_block.h"
#include "canvas/tapered_strip_cells.h"
#include "engine/sprite_blit.h"

namespace grivvet::game {

namespace {
constexpr double kCell = 2.5;
// A streak steps along 0.75 of a cell; it is dark to 0.45 of its length, then base, from 0.8 light.
constexpr StripGrid kStreakGrid{.cell = kCell, .step = 1.875, .bandStarts = {0.45, 0.8}};
constexpr double kJitterPeriod = 0.08;

double streakUniform(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

QColor mixed(const QColor& a, const QColor& b, double k) {
  auto mix = [k](int x, int y) { return int(std::lround(x + (y - x) * k)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                a.alpha());
}
}  // namespace

namespace {
bool rastersAhead = true;  // tests turn it off to hold the spread rasters to the due-time ones
bool rastersCut = true;    // and this, to hold rasters cut to the view to whole ones

std::array<double, 3> rollJitter(std::mt19937& rng) {
  const double angle = (streakUniform(rng) - 0.5) * 0.05;
  const double length = 0.85 + 0.3 * streakUniform(rng);
  const double width = 0.75 + 0.5 * streakUniform(rng);
  return {angle, length, width};
}
}  // namespace

namespace detail {
void setStreakRastersAhead(bool allowed) {
  rastersAhead = allowed;
}
void setStreakRastersCut(bool allowed) {
  rastersCut = allowed;
}
}  // namespace detail

void AnimeStreak::reroll(std::mt19937& rng) {
  const auto [angle, length, width] = rollJitter(rng);
  angleJitter = angle;
  lengthJitter = length;
  widthJitter = width;
  stale = true;
}

void AnimeStreak::rollAhead(std::mt19937& rng) {
  ahead = rollJitter(rng);
  aheadGrowth = -1;
}

void AnimeStreak::takeAhead() {
  angleJitter = ahead[0];
  lengthJitter = ahead[1];
  widthJitter = ahead[2];
  if (aheadGrowth >= 0) {
    std::swap(cells, aheadCells);
    std::swap(runs, aheadRuns);
    std::swap(hasCells, aheadHasCells);
    std::swap(within, aheadWithin);
    cachedGrowth = aheadGrowth;
    stale = false;
  } else {
    stale = true;
  }
  aheadGrowth = -1;
}

std::array<QColor, 3> AnimeStreak::bandShades() const {
  return {mixed(color, QColor(0, 0, 0, color.alpha()), 0.25), color,
          mixed(color, QColor(255, 255, 255, color.alpha()), 0.55)};
}

void AnimeStreak::rasterise(double growth, double innerRadius, double outerRadius,
                            double baseHalfWidth, bool withCells, std::optional<QRectF> cut) {
  cachedGrowth = growth;
  stale = false;
  within = cut;
  hasCells = rasteriseTaperedStrip(
      {angle + angleJitter, (outerRadius - innerRadius) * lengthFactor * lengthJitter * growth,
       baseHalfWidth * widthFactor * widthJitter, innerRadius},
      kStreakGrid, cells, runs, withCells, within);
}

void AnimeStreak::rasteriseAhead(double growth, double innerRadius, double outerRadius,
                                 double baseHalfWidth, bool withCells, std::optional<QRectF> cut) {
  aheadGrowth = growth;
  aheadWithin = cut;
  aheadHasCells = rasteriseTaperedStrip(
      {angle + ahead[0], (outerRadius - innerRadius) * lengthFactor * ahead[1] * growth,
       baseHalfWidth * widthFactor * ahead[2], innerRadius},
      kStreakGrid, aheadCells, aheadRuns, withCells, aheadWithin);
}

AnimeStreakBurst::AnimeStreakBurst(QPointF position, std::vector<QColor> colors, int count,
                                   int priority, double life, double innerRadius,
                                   double outerRadius)
    : PositionComponent(position, QSizeF(), Anchor::center),
      colors_(std::move(colors)),
      count_(count),
      life_(life),
      inner_(innerRadius),
      outer_(outerRadius) {
  setPriority(priority);
  if (colors_.empty()) colors_.push_back(Qt::white);
}

double AnimeStreakBurst::baseHalfWidth() const {
  return std::max(1.25, 0.006 * outer_);
}

double AnimeStreakBurst::fade() const {
  if (age_ <= life_ - 0.3) return 1;
  return std::clamp(1 - (age_ - (life_ - 0.3)) / 0.3, 0.0, 1.0);
}

double AnimeStreakBurst::growthAt(double sinceDelay) {
  const double p = std::clamp(sinceDelay / 0.2, 0.0, 1.0);
  return std::ceil((1 - (1 - p) * (1 - p)) * 5) / 5;
}

void AnimeStreakBurst::onMount() {
  streaks_.clear();
  for (int i = 0; i < count_; ++i) {
    AnimeStreak s;
    s.angle = i * 2 * M_PI / count_;
    s.color = colors_[std::size_t(i) % colors_.size()];
    s.delay = 0.2 * streakUniform(rng_);
    s.lengthFactor = 0.75 + 0.35 * streakUniform(rng_);
    s.widthFactor = 0.7 + 0.6 * streakUniform(rng_);
    s.reroll(rng_);
    streaks_.push_back(std::move(s));
  }
  for (auto& s : streaks_) s.rollAhead(rng_);
}

void AnimeStreakBurst::update(double dt) {
  age_ += dt;
  if (age_ >= life_) {
    removeFromParent();
    return;
  }
  lastDt_ = dt;
  jitterClock_ += dt;
  if (jitterClock_ >= kJitterPeriod) {
    jitterClock_ = std::fmod(jitterClock_, kJitterPeriod);
    // Each streak's jitter was drawn a reroll early; drawing the next one in the same order
    // keeps the generator's sequence.
    for (auto& s : streaks_) {
      s.takeAhead();
      s.rollAhead(rng_);
    }
  }
}

void AnimeStreakBurst::prepareAhead() {
  // Nothing for a reroll the burst does not live to see.
  if (!rastersAhead || age_ + (kJitterPeriod - jitterClock_) >= life_) return;
  int pending = 0;
  for (const auto& s : streaks_)
    if (s.aheadGrowth < 0 && growthAt(age_ - s.delay) == 1) ++pending;
  if (pending == 0) return;
  // Shared out over the frames drawn before the reroll (all in this one while no step is known);
  // a grown streak stays grown, so its next raster is the one due then.
  int frames = 1;
  if (lastDt_ > 0)
    frames = int(std::clamp(std::ceil((kJitterPeriod - jitterClock_) / lastDt_), 1.0, 8.0));
  int budget = (pending + frames - 1) / frames;
  const double half = baseHalfWidth();
  for (auto& s : streaks_) {
    if (budget == 0) break;
    if (s.aheadGrowth >= 0 || growthAt(age_ - s.delay) != 1) continue;
    s.rasteriseAhead(1, inner_, outer_, half, cellsWanted_, within_);
    --budget;
  }
}

namespace {
// Row runs filled straight into the pixels of a raster painter's image, as its fillRect fills
// them (the mapped rectangle's edges rounded the same way, the same source-over arithmetic),
// without the painter's per-call cost: a burst is thousands of small runs a frame.
class DirectRunFill {
 public:
  // False when the painter is not one this applies to: then it fills through the painter.
  bool open(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image ||
        painter.paintEngine()->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0 || painter.testRenderHint(QPainter::Antialiasing))
      return false;
    image_ = static_cast<QImage*>(device);
    if (image_->format() != QImage::Format_ARGB32_Premultiplied ||
        image_->devicePixelRatio() != 1.0)
      return false;
    const QTransform t = painter.combinedTransform();
    // A mirrored scale is left to the painter's own mapping.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
    scale_ = t.type() == QTransform::TxScale;
    m11_ = t.m11();
    m22_ = t.m22();
    dx_ = t.dx();
    dy_ = t.dy();
    bounds_ = image_->rect();
    if (painter.hasClipping()) {
      const auto clip = RectClipScope::deviceClip(painter);
      if (!clip) return false;
      bounds_ &= *clip;
    }
    // constBits: the painter writes into this very buffer; bits() could detach it.
    bits_ = const_cast<uchar*>(image_->constBits());
    stride_ = image_->bytesPerLine();
    return true;
  }

  // The painter's image (under its clip) in the coordinates of the fills, grown by two cells and
  // two pixels each side: a run cut to it fills the very pixels of the whole run.
  QRectF drawnRect() const {
    const QRectF r((bounds_.left() - dx_) / m11_, (bounds_.top() - dy_) / m22_,
                   bounds_.width() / m11_, bounds_.height() / m22_);
    const double mx = 2 * kCell + 2 / m11_, my = 2 * kCell + 2 / m22_;
    return r.adjusted(-mx, -my, mx, my);
  }

  // The colour premultiplied as the painter's fill takes it, worked out once per band.
  static QRgb premultiplied(const QColor& color) { return qPremultiply(color.rgba64()).toArgb32(); }

  void fill(const QRectF& rect, QRgb c) {
    const uint alpha = qAlpha(c);
    if (alpha == 0) return;
    const QRectF mapped = map(rect);
    const int left = std::max(qRound(mapped.x()), bounds_.left());
    const int top = std::max(qRound(mapped.y()), bounds_.top());
    const int right = std::min(qRound(mapped.right()) - 1, bounds_.right());
    const int bottom = std::min(qRound(mapped.bottom()) - 1, bounds_.bottom());
    if (left > right || top > bottom) return;
    fillColourBlock(bits_, stride_, left, top, right - left + 1, bottom - top + 1, c);
  }

 private:
  // QTransform::mapRect's arithmetic for a level, unmirrored transform, without its call (a
  // burst maps thousands of runs a frame).
  QRectF map(const QRectF& r) const {
    if (!scale_) return QRectF(r.x() + dx_, r.y() + dy_, r.width(), r.height());
    return QRectF(m11_ * r.x() + dx_, m22_ * r.y() + dy_, m11_ * r.width(), m22_ * r.height());
  }

  QImage* image_ = nullptr;
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  bool scale_ = false;
  double m11_ = 1, m22_ = 1, dx_ = 0, dy_ = 0;
  QRect bounds_;
};
}  // namespace

void AnimeStreakBurst::render(QPainter& painter) {
  const double f = fade();
  if (f <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // A turned painter rasterises a run's long edges apart from its cells' short ones.
  const bool joined = painter.transform().type() <= QTransform::TxScale;
  DirectRunFill direct;
  const bool straight = joined && direct.open(painter);
  // From the first turned painter on, rasters keep their cells too.
  cellsWanted_ = cellsWanted_ || !joined;
  // Straight fills of runs only: the rasters leave out what lies well outside the image (a burst
  // reaches far beyond the view), cut to a quarter more each side so that a moving camera keeps
  // them.
  std::optional<QRectF> drawn;
  within_.reset();
  if (straight && !cellsWanted_ && rastersCut) {
    drawn = direct.drawnRect();
    within_ = drawn->adjusted(-drawn->width() / 4, -drawn->height() / 4, drawn->width() / 4,
                              drawn->height() / 4);
  }
  for (auto& s : streaks_) {
    const double since = age_ - s.delay;
    if (since <= 0) continue;
    const double g = growthAt(since);
    const bool covers = !s.within || (drawn && s.within->contains(*drawn));
    if (s.stale || s.cachedGrowth != g || (!joined && !s.hasCells) || !covers)
      s.rasterise(g, inner_, outer_, baseHalfWidth(), cellsWanted_, within_);
    const auto shades = s.bandShades();
    for (int band = 0; band < 3; ++band) {
      QColor c = shades[std::size_t(band)];
      c.setAlphaF(c.alphaF() * 0.85 * f);
      const auto& rects = joined ? s.runs[std::size_t(band)] : s.cells[std::size_t(band)];
      if (straight) {
        const QRgb premultiplied = DirectRunFill::premultiplied(c);
        for (const QRectF& r : rects) direct.fill(r, premultiplied);
      } else {
        for (const QRectF& r : rects) painter.fillRect(r, c);
      }
    }
  }
  painter.restore();
  prepareAhead();
}

}  // namespace grivvet::game
