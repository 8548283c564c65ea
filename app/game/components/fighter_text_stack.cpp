#include "components/fighter_text_stack.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "battle_game.h"
#include "canvas/avx2_pixels.h"
#include "canvas/layer.h"
#include "canvas/layer_buffers.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particle_flight.h"
#include "fx/source_in_fill.h"
#include "fx/turned_cells.h"
#include "scene_visuals.h"

namespace grivvet::game {

namespace {
constexpr double kLeading = 1.3;
constexpr double kSlide = 0.15;

double elasticOut(double t) {
  return std::pow(2.0, -10 * t) * std::sin((t - 0.1) * 2 * std::numbers::pi / 0.4) + 1;
}

std::optional<double> fallbackWidth(QChar c) {
  if (c == QLatin1Char('-')) return 0.55;
  if (c == QLatin1Char('+')) return 0.72;
  if (c == QLatin1Char('%')) return 0.85;
  return std::nullopt;
}

double lineHeightOf(const BitmapFont* font) {
  return font ? font->lineHeight() : 150.0;
}

// Tests turn it off to hold the outline taken from the layer to the one drawn on its own.
bool silhouetteFromLayer = true;
bool stampsAllowed = true;

// The outline's own silhouette, where it cannot be stamped from the row's layer (a faded row, a
// clip): one image kept for every row, grown and never shrunk, from the layers' resident reserve,
// since a fresh one of a row's size faults its pages in mid-frame. Its rows are cleared as used.
int silhouettesMade = 0;
QImage& outlineSilhouette(QSize size) {
  static QImage kept;
  if (LayerBuffers::growToFit(kept, size)) ++silhouettesMade;
  return kept;
}
}  // namespace

double glyphHash(long long v) {
  const auto low = static_cast<unsigned long long>(v) * 31153ull;
  return double(low % 65536ull) / 65535.0;
}

ColorFilter rowTintFilter(QColor color) {
  if (color.hsvSaturationF() >= 0.2 || color.valueF() >= 0.9) return bitmapTintFilter(color);
  const float v = float(color.valueF());
  ColorMatrix m;
  const float row[5] = {0.299f * v, 0.587f * v, 0.114f * v, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) m.m[std::size_t(r * 5 + c)] = row[c];
  m.m[18] = 1;
  return ColorFilter::matrix(m);
}

// --- Row renderer ------------------------------------------------------------------------------

namespace {
// The outline of a legendary row: the accent mixed towards the row colour by f.
QColor legendaryOutlineMix(QColor color, QColor accent, double f) {
  return QColor::fromRgbF(float(accent.redF() + (color.redF() - accent.redF()) * f),
                          float(accent.greenF() + (color.greenF() - accent.greenF()) * f),
                          float(accent.blueF() + (color.blueF() - accent.blueF()) * f));
}
constexpr double kLegendaryOutlineMix[4] = {0.0, 0.5, 1.0, 0.5};
constexpr QRgb kLegendaryOutlineFlash = 0xFFFFF1B0u;
// The glyphs' dark outline, drawn in black over the bands.
ColorFilter legendaryInkFilter() {
  ColorMatrix ink;
  ink.m[15] = -0.897f;
  ink.m[16] = -1.761f;
  ink.m[17] = -0.342f;
  ink.m[18] = 1.0f;
  return ColorFilter::matrix(ink);
}
}  // namespace

void FighterTextRowComponent::setOutlineStampsAllowed(bool allowed) {
  stampsAllowed = allowed;
}

int FighterTextRowComponent::outlineSilhouettesMade() {
  return silhouettesMade;
}

void FighterTextRowComponent::setOutlineFromLayerAllowed(bool allowed) {
  silhouetteFromLayer = allowed;
}

std::vector<ColorFilter> FighterTextRowComponent::legendaryFilters() {
  // The outline takes its colour after the white copy is drawn, so no palette needs a copy of the
  // atlas of its own (a fresh copy is a frame-long stall, and a few palettes' copies filled the
  // shared cache).
  return {ColorFilter::mode(Qt::white, BlendMode::SrcIn), legendaryInkFilter()};
}

FighterTextRowComponent::FighterTextRowComponent(
    QString text, QColor color, std::optional<std::vector<QColor>> fill, const BitmapFont* font,
    std::optional<int> icon, double height, double duration, double width, QImage iconSheet,
    bool legendary, std::optional<QColor> accent, std::optional<double> fighterBox)
    : PositionComponent(QPointF(), QSizeF(width, height), Anchor::center),
      text_(std::move(text)),
      color_(color),
      fill_(fill ? *fill : std::vector<QColor>{color}),
      font_(font),
      icon_(icon),
      duration_(duration),
      iconSheet_(std::move(iconSheet)),
      legendary_(legendary),
      accent_(accent),
      fighterBox_(fighterBox),
      tint_(rowTintFilter(color)) {
  if (fill_.empty()) fill_ = {color};
  for (std::size_t i = fill_.size() / 2; i < fill_.size(); ++i)
    emberTones_.push_back(fill_[i].rgba());
  setOpacity(1);
}

FighterTextRowComponent::~FighterTextRowComponent() = default;

void FighterTextRowComponent::setOpacity(double o) {
  opacity_ = std::clamp(o, 0.0, 1.0);
  if (!legendary_) return;
  const int alpha = int(std::lround(opacity_ * 255));
  fillArgb_.clear();
  for (const QColor& c : fill_)
    fillArgb_.push_back((c.rgba() & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24));
}

double FighterTextRowComponent::fighterBox() const {
  if (fighterBox_) return *fighterBox_;
  if (auto* stack = dynamic_cast<const FighterTextStack*>(parent()))
    if (auto* owner = stack->owner()) return owner->width();
  return 140;
}

int FighterTextRowComponent::wordEnd(std::size_t word) const {
  int k = words_[word].first;
  while (k < text_.size() && text_[k] != QLatin1Char(' ')) ++k;
  return k;
}

QPointF FighterTextRowComponent::shakeOffset() const {
  double b = 0;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const double a = age - 0.15 * double(i);
    if (a >= 0 && a < 0.12) b = std::max(b, 1 - a / 0.12);
  }
  if (b <= 0) return {};
  return QPointF(std::sin(173 * age), std::cos(211 * age)) * 0.06 * lineHeightOf(font_) * b;
}

double FighterTextRowComponent::slamScale(double t) {
  if (t >= 0.18) return 1;
  return 1 + 1.4 * (1 - Curves::easeOutBack.transform(std::clamp(t / 0.18, 0.0, 1.0)));
}

double FighterTextRowComponent::burnFactor() const {
  if (age < duration_ - 0.5) return 0;
  return std::clamp((age - (duration_ - 0.5)) / 0.5, 0.0, 1.0);
}

void FighterTextRowComponent::measureWords() {
  if (measured_) return;
  measured_ = true;
  const double L = lineHeightOf(font_);
  double pen = 0;
  std::optional<Word> open;
  for (int i = 0; i < text_.size(); ++i) {
    const QChar c = text_[i];
    charX_.push_back(pen);
    if (c == QLatin1Char(' ')) {
      if (open) {
        open->endX = pen;
        words_.push_back(*open);
        open.reset();
      }
      pen += 0.5 * L;
      continue;
    }
    if (!open) open = Word{i, pen, pen};
    if (const SpriteGlyph* g = font_ ? font_->getGlyph(c) : nullptr)
      pen += g->width + 1;
    else if (auto fw = fallbackWidth(c))
      pen += *fw * L + 1;
  }
  if (open) {
    open->endX = pen;
    words_.push_back(*open);
  }
}

bool FighterTextRowComponent::glyphShown(int k, double burn) const {
  if (k < 0 || k >= text_.size() || text_[k] == QLatin1Char(' ')) return false;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const int end = i + 1 < words_.size() ? words_[i + 1].first : int(text_.size());
    if (k >= words_[i].first && k < end) {
      if (age - 0.15 * double(i) < 0) return false;
      break;
    }
  }
  return burn <= 0.3 + 0.7 * glyphHash(k);
}

double FighterTextRowComponent::drawText(QPainter& painter, const QImage& atlas,
                                         bool withFallback) {
  const double L = lineHeightOf(font_);
  double pen = 0;
  for (const QChar c : text_) {
    if (c == QLatin1Char(' ')) {
      pen += 0.5 * L;
      continue;
    }
    if (const SpriteGlyph* g = font_->getGlyph(c)) {
      painter.drawImage(QRectF(pen, g->yOffset, g->width, g->height), atlas,
                        QRectF(g->x, g->y, g->width, g->height));
      pen += g->width + 1;
    } else if (auto fw = fallbackWidth(c)) {
      if (withFallback) drawFallback(painter, c, pen);
      pen += *fw * L + 1;
    }
  }
  return pen;
}

void FighterTextRowComponent::drawFallback(QPainter& painter, QChar ch, double x0) {
  const double L = lineHeightOf(font_);
  const QColor ink = QColor::fromRgbF(0, 0, 0, float(opacity_));
  // The bar colours go through the row's tint like the glyphs do.
  auto tinted = [&](QRgb rgb) {
    QImage px(1, 1, QImage::Format_ARGB32_Premultiplied);
    px.setPixel(0, 0, rgb);
    QColor c = tint_.apply(px).pixelColor(0, 0);
    c.setAlphaF(float(opacity_ * c.alphaF()));
    return c;
  };
  const QColor top = tinted(0xFFFFEF31);
  const QColor bottom = tinted(0xFFD08A10);
  const double c = 0.06 * L;
  const double W = *fallbackWidth(ch) * L;
  auto bar = [&](QRectF r) {
    painter.fillRect(r.adjusted(-c, -c, c, c), ink);
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), top);
    painter.fillRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2), bottom);
  };
  const double e = x0 + c;
  const double l = W - 2 * c;
  const double f = 0.52 * L;
  const double g = 0.17 * L;
  const double t0 = f - g / 2;
  if (ch == QLatin1Char('-')) {
    bar(QRectF(e, t0, l, g));
  } else if (ch == QLatin1Char('+')) {
    const QRectF H(e, t0, l, g);
    const QRectF V(x0 + W / 2 - g / 2, f - l / 2, g, l);
    painter.fillRect(H.adjusted(-c, -c, c, c), ink);
    painter.fillRect(V.adjusted(-c, -c, c, c), ink);
    painter.fillRect(QRectF(V.left(), V.top(), V.width(), f - V.top()), top);
    painter.fillRect(QRectF(V.left(), f, V.width(), V.bottom() - f), bottom);
    painter.fillRect(QRectF(H.left(), H.top(), H.width(), H.height() / 2), top);
    painter.fillRect(QRectF(H.left(), H.center().y(), H.width(), H.height() / 2), bottom);
  } else {
    const double q = 0.26 * L, v = 0.12 * L, b = 0.92 * L, s = 0.075 * L;
    const double sx = (l - q) / 4, sy = (b - v - q) / 4;
    auto centre = [&](int i) { return QPointF(x0 + W - c - q / 2 - sx * i, v + q / 2 + sy * i); };
    for (int i = 0; i < 5; ++i) {
      const QPointF p = centre(i);
      painter.fillRect(QRectF(p.x() - s - c, p.y() - s - c, 2 * (s + c), 2 * (s + c)), ink);
    }
    for (int i = 0; i < 5; ++i) {
      const QPointF p = centre(i);
      painter.fillRect(QRectF(p.x() - s, p.y() - s, 2 * s, 2 * s), i < 3 ? top : bottom);
    }
    bar(QRectF(e, v, q, q));
    bar(QRectF(x0 + W - c - q, b - q, q, q));
  }
}

// --- Outline stamps --------------------------------------------------------------------------

namespace {

// A row's columns [first, end) from its first pixel that is not zero to past its last (empty:
// none).
struct LitColumns {
  int first = 0, end = 0;
};

#if defined(__x86_64__) && defined(__GNUC__)
// Whether every pixel of the first `used` of `silhouette` is zero or opaque; then also, per row,
// its lit columns: from its first pixel that is not zero to past its last.
__attribute__((target("avx2"))) bool zeroOrOpaqueAvx2(const QImage& silhouette, QSize used,
                                                      std::vector<LitColumns>& lit) {
  lit.assign(std::size_t(used.height()), LitColumns{});
  const __m256i zero = _mm256_setzero_si256(), alpha = _mm256_set1_epi32(int(0xFF000000u));
  for (int y = 0; y < used.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(silhouette.constScanLine(y));
    int first = -1, last = -1;
    int x = 0;
    __m256i bad = zero;
    for (; x + 8 <= used.width(); x += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
      const __m256i isZero = _mm256_cmpeq_epi32(v, zero);
      const __m256i ok =
          _mm256_or_si256(isZero, _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), alpha));
      bad = _mm256_or_si256(bad, _mm256_xor_si256(ok, _mm256_set1_epi32(-1)));
      const unsigned set = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(isZero))) & 0xFFu;
      if (set) {
        if (first < 0) first = x + __builtin_ctz(set);
        last = x + 31 - __builtin_clz(set);
      }
    }
    if (!_mm256_testz_si256(bad, bad)) return false;
    for (; x < used.width(); ++x) {
      if (row[x] == 0) continue;
      if (qAlpha(row[x]) != 255) return false;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) lit[std::size_t(y)] = {first, last + 1};
  }
  return true;
}

__attribute__((target("avx2"))) inline __m256i loadEight(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight shifted copies of a silhouette whose pixels are zero or opaque, each taking the opaque
// `colour` where it is lit and drawn in turn in source-over at opacity 1: where any covers a
// pixel it holds the colour, elsewhere the frame is as it was. One pass instead of eight, over
// each row's columns that some copy's lit columns reach.
__attribute__((target("avx2"))) void stampSilhouetteAvx2(QImage& frame, const QRect& area,
                                                         const QImage& silhouette, QSize used,
                                                         const std::vector<LitColumns>& lit,
                                                         QPoint at, const QPoint* shifts, int count,
                                                         std::uint32_t colour) {
  constexpr int kShifts = 8;
  thread_local std::vector<std::uint32_t> zeros;
  if (zeros.size() < std::size_t(area.width()) + 8) zeros.assign(std::size_t(area.width()) + 8, 0);
  auto* bits = const_cast<uchar*>(frame.constBits());  // the painter's own buffer
  const qsizetype stride = frame.bytesPerLine();
  const __m256i zero = _mm256_setzero_si256(), c = _mm256_set1_epi32(int(colour));
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Per copy, the source pixel of device column x is row[k][x - lo[k]] for x in [lo, hi); a
    // copy that misses this device row reads the zero row.
    const std::uint32_t* row[kShifts];
    int lo[kShifts], hi[kShifts];
    int fastFrom = area.left(), fastEnd = area.right() + 1;
    int from = fastEnd, end = area.left();  // the columns some copy's lit columns reach
    for (int k = 0; k < kShifts; ++k) {
      const int sy = k < count ? y - at.y() - shifts[k].y() : -1;
      if (sy < 0 || sy >= used.height()) {
        row[k] = zeros.data();
        lo[k] = area.left();
        hi[k] = area.right() + 1;
        continue;
      }
      row[k] = reinterpret_cast<const std::uint32_t*>(silhouette.constScanLine(sy));
      lo[k] = at.x() + shifts[k].x();
      hi[k] = lo[k] + used.width();
      fastFrom = std::max(fastFrom, lo[k]);
      fastEnd = std::min(fastEnd, hi[k]);
      const LitColumns& columns = lit[std::size_t(sy)];
      if (columns.end > columns.first) {
        from = std::min(from, lo[k] + columns.first);
        end = std::max(end, lo[k] + columns.end);
      }
    }
    from = std::max(from, area.left());
    end = std::min(end, area.right() + 1);
    auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    auto one = [&](int x) {
      std::uint32_t any = 0;
      for (int k = 0; k < kShifts; ++k)
        if (x >= lo[k] && x < hi[k]) any |= row[k][x - lo[k]];
      if (any) out[x] = colour;
    };
    int x = from;
    for (; x < std::min(fastFrom, end); ++x) one(x);
    for (; x + 8 <= std::min(fastEnd, end); x += 8) {
      const std::uint32_t* p[kShifts];
      for (int k = 0; k < kShifts; ++k) p[k] = row[k] + (x - lo[k]);
      const __m256i any =
          _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(loadEight(p[0]), loadEight(p[1])),
                                          _mm256_or_si256(loadEight(p[2]), loadEight(p[3]))),
                          _mm256_or_si256(_mm256_or_si256(loadEight(p[4]), loadEight(p[5])),
                                          _mm256_or_si256(loadEight(p[6]), loadEight(p[7]))));
      auto* at8 = reinterpret_cast<__m256i*>(out + x);
      _mm256_storeu_si256(
          at8, _mm256_blendv_epi8(c, _mm256_loadu_si256(at8), _mm256_cmpeq_epi32(any, zero)));
    }
    for (; x < end; ++x) one(x);
  }
}
#endif

// The copies of `silhouette` (its first `used` pixels) filled with `colour` in source-in, at `at`
// plus each shift, as painter.drawImage draws them one after the other with no transform,
// straight into the frame's pixels; answers true. False, with nothing drawn, unless the painter
// is an active raster painter on an ARGB32_Premultiplied image at device pixel ratio 1, without a
// transform or a clip, at opacity 1, in source-over, `colour` is opaque, every silhouette pixel
// is zero or opaque (so that the fill makes it clear or `colour`), and there are at most eight
// shifts.
bool stampSilhouette(QPainter& painter, const QImage& silhouette, QSize used, QPoint at,
                     std::span<const QPoint> shifts, QRgb colour) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (!stampsAllowed || !cpuHasAvx2() || shifts.empty() || shifts.size() > 8 || used.isEmpty() ||
      qAlpha(colour) != 255 || !painter.isActive() || !painter.paintEngine() ||
      painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device() ||
      painter.device()->devType() != QInternal::Image)
    return false;
  auto* frame = static_cast<QImage*>(painter.device());
  if (frame->format() != QImage::Format_ARGB32_Premultiplied || frame->devicePixelRatio() != 1.0 ||
      painter.hasClipping() || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter.deviceTransform().isIdentity())
    return false;
  thread_local std::vector<LitColumns> lit;
  if (!zeroOrOpaqueAvx2(silhouette, used, lit)) return false;
  QRect area;
  for (const QPoint& s : shifts) area |= QRect(at + s, used);
  area &= frame->rect();
  if (!area.isEmpty())
    stampSilhouetteAvx2(*frame, area, silhouette, used, lit, at, shifts.data(), int(shifts.size()),
                        colour);
  return true;
#else
  return false;
#endif
}

}  // namespace

void FighterTextRowComponent::render(QPainter& painter) {
  if (!font_ || font_->image().isNull() || opacity_ <= 0) return;
  if (legendary_) {
    renderLegendary(painter);
    return;
  }
  const double L = lineHeightOf(font_);
  painter.save();
  painter.setOpacity(painter.opacity() * opacity_);
  if (accent_) {
    const QImage ring = FilteredImageCache::shared().get(
        font_->image(), ColorFilter::mode(*accent_, BlendMode::SrcIn));
    static const QPointF offsets[] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const QPointF& o : offsets) {
      painter.save();
      painter.translate(o * 0.07 * L);
      drawText(painter, ring, false);
      painter.restore();
    }
  }
  const QImage atlas = FilteredImageCache::shared().get(font_->image(), tint_);
  const double w = drawText(painter, atlas, true);
  if (icon_ && !iconSheet_.isNull()) {
    const double cell = iconSheet_.width() / 4.0;
    const QRectF src((*icon_ % 4) * cell, (*icon_ / 4) * cell, cell, cell);
    painter.drawImage(QRectF(w + 0.22 * L, 0, L, L), iconSheet_, src);
  }
  painter.restore();
}

// One text ember: where it starts (row units), its spark path and its tone.
struct FighterTextRowComponent::RowEmber {
  double born;
  double x;
  double y;
  double size;
  fx::FireSpark spark;
  std::uint32_t tone;
};

int FighterTextRowComponent::emberCount() const {
  return int(embers_.size());
}

void FighterTextRowComponent::update(double) {
  if (!legendary_ || !font_ || !findGame()) return;
  measureWords();
  const double L = lineHeightOf(font_);
  const double box = fighterBox();

  // A burst of sparks where each word slams down.
  for (std::size_t i = 0; i < words_.size(); ++i) {
    if (age - 0.15 * double(i) < 0 || slammed_.count(int(i))) continue;
    slammed_.insert(int(i));
    const QPointF at = toAbsolute(QPointF((words_[i].startX + words_[i].endX) / 2, 0.5 * L));
    const int priority = (parent() ? parent()->priority() : 40) + 1;
    fx::FireSparkSwarmShape shape;
    shape.pathRamp = 0.0;
    shape.count = 14;
    shape.speedMin = 0.25;
    shape.speedMax = 0.7;
    shape.drag = 4.0;
    shape.spread = 1.3;
    shape.lift = 0.1;
    shape.lifeScale = 0.55;
    shape.pathWeight = 0.6;
    shape.delayMax = 0.04;
    shape.jitter = 0.2;
    fx::spawnFireSparkSwarm(findGame(), at, priority, box, std::nullopt, shape, emberTones_);
  }

  std::erase_if(embers_, [this](RowEmber& e) { return age - e.born >= e.spark.life() - 0.000001; });

  // Twenty ticks a second of row age, each throwing at most one ember off a shown glyph; missed
  // ticks are caught up.
  const double burn = burnFactor();
  const auto textHash = std::uint64_t(qHash(text_, 0));
  std::vector<int> shown;
  while (emberTick_ * 0.05 <= age + 0.000001) {
    const int n = emberTick_++;
    VisualRandom random(std::uint64_t(n) * 7919u + textHash);
    shown.clear();
    for (int k = 0; k < text_.size(); ++k)
      if (glyphShown(k, burn)) shown.push_back(k);
    if (shown.empty()) continue;
    const int j = shown[std::size_t(random.nextInt(int(shown.size())))];
    const SpriteGlyph* g = font_->getGlyph(text_[j]);
    if (!g) continue;
    const double x = charX_[std::size_t(j)] + random.nextDouble() * g->width;
    const double y = burn > 0 ? g->yOffset - burn * L * 0.14 * (glyphHash(j) + 0.4) : g->yOffset;
    fx::FireSpark spark(random);
    spark.setLife(spark.life() / 2);
    const std::uint32_t tone =
        emberTones_.empty() ? color_.rgba()
                            : emberTones_[std::size_t(random.nextInt(int(emberTones_.size())))];
    const double size = random.nextDouble() + 0.45;
    embers_.push_back(RowEmber{n * 0.05, x, y, size, std::move(spark), tone});
  }
}

void FighterTextRowComponent::renderLegendary(QPainter& painter) {
  // Words slam in from 2.4 times their size and shake; every glyph is cut into seven strips
  // that jitter by a screen pixel, filled with bands of the ramp moving upwards while the dark
  // outline stays, flashed white as its word lands and burnt away glyph by glyph at the end.
  measureWords();
  const double L = lineHeightOf(font_);
  const double burn = burnFactor();
  const QPointF S = shakeOffset();
  const QTransform& m = painter.transform();
  const double screen = std::hypot(m.m11(), m.m12());
  const double p = screen > 0.000001 ? 1 / screen : 1;
  const long long X = static_cast<long long>(std::floor(age * 10));
  const long long Y = static_cast<long long>(std::floor(age * 12));
  const int n = int(fillArgb_.size());
  const double o = L / 10;
  const double d = L / 2;

  flashes_.clear();
  strips_.clear();
  bands_.clear();
  bandIndex_.clear();
  QRectF bounds;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const double ai = age - 0.15 * double(i);
    if (ai < 0) continue;
    const double z = slamScale(ai);
    const double cx = (words_[i].startX + words_[i].endX) / 2;
    auto map = [&](double x, double y) { return QPointF((x - cx) * z + cx, (y - d) * z + d); };
    const int first = int(strips_.size());
    const int end = wordEnd(i);
    for (int k = words_[i].first; k < end; ++k) {
      const SpriteGlyph* g = font_->getGlyph(text_[k]);
      if (!g || !glyphShown(k, burn)) continue;
      const double hk = glyphHash(k);
      const double lift = burn > 0 ? (hk + 0.4) * (-burn * L * 0.14) : 0;
      const double top = g->yOffset + lift;
      const bool flicker = burn > 0 && (k + static_cast<long long>(std::floor(age * 16))) % 3 == 0;
      const double w = g->width;
      const double h = g->height;
      const double gx = charX_[std::size_t(k)];

      for (int s = 0; s < 7; ++s) {
        const int r0 = int(std::lround(s * h / 7));
        const int r1 = int(std::lround((s + 1) * h / 7));
        if (r1 <= r0) continue;
        const auto key = std::uint32_t(X * 1000003 + k * 8191 + s * 131);
        const double F = glyphHash(key);
        const double dx = F >= 0.3 ? 0 : F >= 0.15 ? p : -p;
        SpriteCell cell;
        cell.source = QRect(int(g->x), int(g->y) + r0, int(w), r1 - r0);
        cell.scos = float(z);
        cell.ssin = 0;
        cell.tx = float((gx + dx - cx) * z + cx);
        cell.ty = float((top + r0 - d) * z + d);
        strips_.push_back(cell);
      }

      const double Ft = top - p;
      const double Fb = top + h + p;
      const int a = int(std::floor(hk * 8));
      static constexpr int kWave[8] = {0, 0, 1, 2, 3, 2, 1, 0};
      const double halves[2][2] = {{gx - p, gx + w / 2}, {gx + w / 2 - p, gx + w + p}};
      for (int half = 0; half < 2; ++half)
        for (int K = int(std::floor(Ft / o)); K <= int(std::ceil(Fb / o)) - 1; ++K) {
          const double y0 = std::max(K * o, Ft);
          const double y1 = std::min((K + 1) * o, Fb);
          if (y1 <= y0) continue;
          const double u = std::clamp(((K + 0.5) * o - top) / h, 0.0, 1.0);
          const int base = int(std::lround(u * (n - 4)));
          const int wave = kWave[((Y + K + half + a) % 8 + 8) % 8];
          const int index = std::clamp(base + wave + (flicker ? 3 : 0), 0, n - 1);
          bands_.push_back({QRectF(map(halves[half][0], y0), map(halves[half][1], y1)),
                            fillArgb_[std::size_t(index)]});
          bandIndex_.push_back(index);
        }
      bounds |= QRectF(map(gx - p, Ft), map(gx + w + p, Fb));
    }
    if (ai < 0.14 && int(strips_.size()) > first)
      flashes_.push_back({first, int(strips_.size()), (1 - ai / 0.14) * 0.9 * opacity_});
  }
  if (strips_.empty()) return;

  const QImage& atlas = font_->image();
  auto& cache = FilteredImageCache::shared();
  painter.save();
  painter.translate(S);

  // The strips go into the layer first: with the outline on, their silhouette is the layer's
  // alpha so far, taken from there rather than drawn again.
  const QRectF layerBounds = bounds.adjusted(-p, -p, p, p);
  Layer layer(painter, layerBounds);
  QPainter& lp = layer.painter();
  // Strips and bands straight into the layer's pixels where that gives the painter's own:
  // a row is a hundred strips and a few hundred bands a frame.
  fx::drawTurnedCellBatch(lp, atlas, strips_);

  if (accent_) {
    QColor outline;
    if (!flashes_.empty() && static_cast<long long>(std::floor(age * 28)) % 2 == 0) {
      outline = QColor::fromRgba(kLegendaryOutlineFlash);
    } else {
      const double f = kLegendaryOutlineMix[static_cast<long long>(std::floor(age * 6)) % 4];
      outline = legendaryOutlineMix(color_, *accent_, f);
    }
    // The eight shifted copies are one silhouette of the strips, drawn once in device pixels
    // and stamped eight times.
    static const QPointF offsets[] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const QTransform T = painter.transform();
    const QRect area = T.mapRect(layerBounds).toAlignedRect();
    if (!area.isEmpty()) {
      // The layer holds the same strips on the same pixels unless the device or a clip cut it:
      // the outline's fill below keeps their alpha alone, the same whatever their colours. The
      // stamps read it in place; only the copies drawn in turn need a silhouette of their own.
      const bool fromLayer = silhouetteFromLayer && painter.combinedTransform() == T &&
                             layer.deviceOrigin() == area.topLeft() &&
                             layer.image().size() == area.size();
      const QRect used(QPoint(0, 0), area.size());
      QImage* own = nullptr;
      if (!fromLayer) {
        own = &outlineSilhouette(area.size());
        for (int y = 0; y < area.height(); ++y)
          std::memset(own->scanLine(y), 0, std::size_t(area.width()) * 4);
        QPainter sp(own);
        sp.setTransform(T * QTransform::fromTranslate(-area.left(), -area.top()));
        fx::drawTurnedCellBatch(
            sp, cache.get(atlas, ColorFilter::mode(Qt::white, BlendMode::SrcIn)), strips_);
      }
      const QPointF origin = T.map(QPointF(0, 0));
      painter.save();
      painter.resetTransform();
      painter.setOpacity(painter.opacity() * opacity_);
      QPoint shifts[std::size(offsets)];
      for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const QPointF shift = T.map(offsets[i] * 0.07 * L) - origin;
        shifts[i] = QPoint(int(std::round(shift.x())), int(std::round(shift.y())));
      }
      if (!stampSilhouette(painter, own ? *own : layer.image(), area.size(), area.topLeft(), shifts,
                           qPremultiply(outline.rgba64()).toArgb32())) {
        if (!own) {
          own = &outlineSilhouette(area.size());
          const QImage& drawn = layer.image();
          const auto bytes = std::size_t(area.width()) * 4;
          for (int y = 0; y < area.height(); ++y)
            std::memcpy(own->scanLine(y), drawn.constScanLine(y), bytes);
        }
        {
          // The atlas's alpha is all or nothing, so this is the outline-coloured copy's result.
          QPainter sp(own);
          sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
          if (fx::SourceInFill direct; direct.open(sp))
            direct.fill(used, outline);
          else
            sp.fillRect(used, outline);
        }
        for (const QPoint& shift : shifts)
          painter.drawImage(QPointF(area.topLeft() + shift), *own, used);
      }
      painter.restore();
    }
  }

  {
    lp.save();
    lp.setRenderHint(QPainter::Antialiasing, false);
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    fx::SourceInFill direct;
    const bool straight = direct.open(lp);
    for (const Band& band : bands_) {
      if (straight)
        direct.fill(band.rect, QColor::fromRgba(band.color));
      else
        lp.fillRect(band.rect, QColor::fromRgba(band.color));
    }
    lp.restore();
  }
  layer.end();

  // The glyphs' dark outline returns over the bands, in black.
  fx::drawTurnedCellBatch(painter, cache.get(atlas, legendaryInkFilter()), strips_,
                          BlendMode::SrcOver, opacity_);

  if (!flashes_.empty()) {
    const QImage white = cache.get(atlas, ColorFilter::mode(Qt::white, BlendMode::SrcIn));
    for (const Flash& f : flashes_)
      fx::drawTurnedCellBatch(
          painter, white,
          std::span<const SpriteCell>(strips_.data() + f.first, std::size_t(f.end - f.first)),
          BlendMode::SrcOver, f.alpha);
  }

  drawEmbers(painter, S);
  painter.restore();
}

void FighterTextRowComponent::drawEmbers(QPainter& painter, QPointF S) {
  const double zr = scale().x();
  if (embers_.empty() || zr <= 0) return;
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  const double box = fighterBox();
  const double e = box / 530;
  const std::size_t need = embers_.size();
  if (emberX_.size() < need) {
    for (auto* v : {&emberX_, &emberY_, &emberAngle_, &emberSize_}) v->resize(need * 2);
    emberRow_.resize(need * 2);
    emberFrame_.resize(need * 2);
    emberTint_.resize(need * 2);
  }
  int count = 0;
  for (RowEmber& ember : embers_) {
    const double t = age - ember.born;
    const double life = ember.spark.life();
    if (t < 0 || t >= life) continue;
    const double q = t / life;
    const double grow = std::clamp(q / 0.18, 0.0, 1.0);
    const double fade =
        grow * grow * (3 - 2 * grow) * (q >= 0.6 ? std::clamp(1 - (q - 0.6) / 0.4, 0.0, 1.0) : 1.0);
    if (fade <= 0) continue;
    const QPointF off = ember.spark.offsetAt(t);
    const auto i = std::size_t(count++);
    emberX_[i] = float((ember.x + S.x()) * zr + off.x() * e * 0.5);
    emberY_[i] = float((ember.y + S.y()) * zr + off.y() * e * 0.5 - t * 0.25 * box);
    emberSize_[i] = float(63 * e * 0.2 * fade * ember.size);
    emberAngle_[i] = float(ember.spark.angleAt(t));
    emberRow_[i] = std::uint8_t(ember.spark.row);
    emberFrame_[i] = std::uint8_t(ember.spark.col);
    emberTint_[i] = ember.tone;
  }
  if (count == 0) return;
  painter.save();
  painter.scale(1 / zr, 1 / zr);
  fx::drawParticles(painter, sheet, emberAngle_.data(), emberFrame_.data(), count, this, box,
                    emberRow_.data(), emberSize_.data(), emberTint_.data(), emberX_.data(),
                    emberY_.data());
  painter.restore();
}

// --- Stack -------------------------------------------------------------------------------------

FighterTextStack::FighterTextStack(FighterComponent* owner) : owner_(owner) {
  setPriority(40);
}

double FighterTextStack::measureText(const QString& text, double L, const BitmapFont* font) {
  if (!font) return double(text.size()) * 110;
  double w = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char(' '))
      w += 0.5 * L;
    else if (const SpriteGlyph* g = font->getGlyph(c))
      w += g->width + 1;
    else if (auto fw = fallbackWidth(c))
      w += *fw * L + 1;
  }
  return w;
}

std::pair<double, double> FighterTextStack::measureRow(const QString& text, std::optional<int> icon,
                                                       const BitmapFont* font) {
  const double L = lineHeightOf(font);
  double w = measureText(text, L, font);
  if (icon) w += 1.22 * L;
  return {w, L};
}

double FighterTextStack::anchorY() const {
  auto* o = owner_.get();
  return o ? o->y() - o->height() - 12 : y();
}

void FighterTextStack::onMount() {
  if (!iconSheet_.isNull() || !findGame()) return;
  iconSheet_ = ImageCache::shared().loadNow(QString::fromLatin1(kIconSheet));
  for (auto& r : rows_) r.component->setIconSheet(iconSheet_);
}

const FighterTextRow& FighterTextStack::show(const BattleTextSpec& s) {
  return push(s.text, s.color, s.fill, s.icon, s.legendary, s.headroom, s.duration, s.scale,
              s.accent, s.tag);
}

double FighterTextStack::fitScale(const FighterTextRow& row) const {
  if (!lane) return row.scale;
  const double laneWidth = lane->second - lane->first - 8;
  if (!(laneWidth > 0)) return row.scale;
  const double need = row.width * row.scale * kLeading;
  return need > laneWidth ? row.scale * laneWidth / need : row.scale;
}

void FighterTextStack::removeRowAt(std::size_t index) {
  rows_[index].component->removeFromParent();
  rows_.erase(rows_.begin() + std::ptrdiff_t(index));
  if (rows_.empty()) heldAnchor_.reset();
}

const FighterTextRow& FighterTextStack::push(const QString& text, QColor color,
                                             std::optional<std::vector<QColor>> fill,
                                             std::optional<int> icon, bool legendary,
                                             double headroom, double duration, double scale,
                                             std::optional<QColor> accent,
                                             std::optional<QString> tag) {
  if (tag)
    for (std::size_t i = rows_.size(); i-- > 0;)
      if (rows_[i].tag == tag) removeRowAt(i);
  auto* o = owner_.get();
  if (!heldAnchor_) heldAnchor_ = QPointF(o ? o->x() : x(), anchorY() - (o ? o->liftHeight() : 0));
  const BitmapFont* font = BitmapFont::shared().get();
  const auto [w, h] = measureRow(text, icon, font);
  auto component = std::make_unique<FighterTextRowComponent>(
      text, color, std::move(fill), font, icon, h, duration, w, iconSheet_, legendary, accent);
  FighterTextRow row;
  row.scale = scale;
  row.duration = duration;
  row.tag = tag;
  row.width = w;
  row.height = h;
  row.headroom = headroom;
  row.fittedScale = fitScale(row);
  component->setScale(row.fittedScale * 0.1);
  row.component = component.get();
  rows_.push_back(row);
  add(std::move(component));
  while (int(rows_.size()) > kMaxRows) removeRowAt(0);
  layout();
  return rows_.back();
}

void FighterTextStack::update(double dt) {
  for (std::size_t i = 0; i < rows_.size();) {
    rows_[i].age += dt;
    rows_[i].slideTime += dt;
    if (rows_[i].age >= rows_[i].duration - 0.000001)
      removeRowAt(i);
    else
      ++i;
  }
  layout();
}

void FighterTextStack::layout() {
  auto* o = owner_.get();
  setPosition(heldAnchor_ ? *heldAnchor_ : QPointF(o ? o->x() : x(), anchorY()));
  if (rows_.empty()) return;
  std::vector<double> targets(rows_.size());
  double y = 0;
  for (std::size_t i = rows_.size(); i-- > 0;) {
    auto& r = rows_[i];
    r.fittedScale = fitScale(r);
    y -= r.headroom;
    const double extent = r.height * r.fittedScale * kLeading;
    targets[i] = y - extent / 2;
    y -= extent;
  }
  if (minTop) {
    const double top = this->y() + y;
    if (top < *minTop)
      for (double& t : targets) t += *minTop - top;
  }
  auto shownY = [](const FighterTextRow& r) {
    return r.fromY + (r.targetY - r.fromY) *
                         Curves::easeOutCubic.transform(std::clamp(r.slideTime / kSlide, 0.0, 1.0));
  };
  bool changed = false;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    changed = changed || !rows_[i].placed || rows_[i].targetY != targets[i];
  if (changed) {
    std::vector<double> current(rows_.size());
    int newestPlaced = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].placed) {
        current[i] = shownY(rows_[i]);
        newestPlaced = int(i);
      }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto& r = rows_[i];
      if (r.placed) {
        r.fromY = current[i];
        r.slideTime = 0;
      } else {
        r.placed = true;
        if (newestPlaced < 0) {
          r.fromY = targets[i];
          r.slideTime = kSlide;
        } else {
          const auto& n = rows_[std::size_t(newestPlaced)];
          r.fromY = current[std::size_t(newestPlaced)] + n.height * n.fittedScale * kLeading / 2 +
                    r.height * r.fittedScale * kLeading / 2;
          r.slideTime = 0;
        }
      }
      r.targetY = targets[i];
    }
  }
  for (auto& r : rows_) {
    r.offsetX = 0;
    if (lane) {
      const double half = r.width * r.fittedScale * kLeading / 2;
      const double lo = lane->first + 4 + half - x();
      const double hi = lane->second - 4 - half - x();
      if (lo <= hi) r.offsetX = std::clamp(0.0, lo, hi);
    }
    r.component->setPosition(QPointF(r.offsetX, shownY(r)));
    const double pop =
        r.component->legendary() ? 1.0 : 0.1 + 0.9 * elasticOut(std::clamp(r.age / 0.3, 0.0, 1.0));
    r.component->setScale(r.fittedScale * pop);
    const double fadeStart = r.duration - 0.3;
    r.component->setOpacity(r.age <= fadeStart ? 1.0
                                               : 1.0 - Curves::easeIn.transform(std::clamp(
                                                           (r.age - fadeStart) / 0.3, 0.0, 1.0)));
    r.component->age = r.age;
  }
}

std::unique_ptr<FighterTextCallout> FighterTextStack::callout(
    QColor color, std::vector<QColor> fill, QPointF startPoint, std::optional<QColor> accent,
    QPointF restPoint, double restAngle, double swing, double gap,
    const std::vector<CalloutWord>& words) {
  const BitmapFont* font = BitmapFont::shared().get();
  const double L = lineHeightOf(font);
  const double H0 = words.empty() ? 0 : words.front().height;
  std::vector<std::unique_ptr<FighterTextRowComponent>> rows;
  std::vector<double> delays;
  double running = 0;
  auto* o = owner_.get();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    const double m = measureText(w.text, L, font);
    const double t = w.height / L;
    auto row = std::make_unique<FighterTextRowComponent>(
        w.text, color, fill, font, std::nullopt, L, FighterTextCallout::kLife - w.delay, m,
        iconSheet_, true, accent, o ? std::optional<double>(o->width()) : std::nullopt);
    row->setScale(t);
    if (i == 0) {
      row->setPosition(QPointF(m * t / 2, H0 / 2));
      running = m * t;
    } else {
      row->setPosition(QPointF(running + gap + m * t / 2, H0 - w.height / 2 - 0.04 * H0));
      running += gap + m * t;
    }
    rows.push_back(std::move(row));
    delays.push_back(w.delay);
  }
  return std::make_unique<FighterTextCallout>(std::move(rows), std::move(delays), startPoint,
                                              restPoint, restAngle, swing, QSizeF(running, H0));
}

// --- Callout -----------------------------------------------------------------------------------

FighterTextCallout::FighterTextCallout(std::vector<std::unique_ptr<FighterTextRowComponent>> rows,
                                       std::vector<double> delays, QPointF startPoint,
                                       QPointF restPoint, double restAngle, double swing,
                                       QSizeF size)
    : PositionComponent(startPoint, size, Anchor::center),
      delays_(std::move(delays)),
      start_(startPoint),
      rest_(restPoint),
      restAngle_(restAngle),
      swing_(swing) {
  setPriority(910);
  for (auto& r : rows) rows_.push_back(add(std::move(r)));
  place();
}

void FighterTextCallout::update(double dt) {
  age += dt;
  if (age >= kLife - 0.000001) {
    removeFromParent();
    return;
  }
  place();
}

void FighterTextCallout::place() {
  const double k = Curves::easeOutBack.transform(std::clamp(age / kEntry, 0.0, 1.0));
  setPosition(start_ + (rest_ - start_) * k);
  setAngle(std::remainder(restAngle_ + swing_ * (1 - k), 2 * std::numbers::pi));
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->age = age - delays_[i];
}

void FighterTextCallout::renderTree(QPainter& painter) {
  auto* scene = dynamic_cast<BattleGame*>(findGame());
  if (!scene) {
    PositionComponent::renderTree(painter);
    return;
  }
  painter.save();
  painter.translate(scene->stageOffset().value());
  painter.scale(scene->stageZoom(), scene->stageZoom());
  PositionComponent::renderTree(painter);
  painter.restore();
}

}  // namespace grivvet::game
