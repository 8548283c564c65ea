#include "fx/fire/overgrowth_flame_ring.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/double_lanes.h"
#include "canvas/scaled_blit.h"
#include "engine/game.h"
#include "fx/ability_palette.h"
#include "fx/fire/fire_model_tint.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fire_spark_sprites.h"
#include "fx/floor_sort_layer.h"
#include "fx/fx_host.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/particle_spiral.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/particle_flight.h"

namespace grivvet::game {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeSeconds = 0.35;
constexpr double kGrowSeconds = 0.45;
constexpr double kBuildSeconds = 1.0 / 30;
constexpr double kEmberSeconds = 0.015;

const FireRecolor& natureRecolor() {
  static const FireRecolor recolor = fireAuraRecolor(*fx::abilityPalette("nature"));
  return recolor;
}

// Highest priority + front or lowest priority + behind; `none` without fighters.
int byFighters(const std::vector<PositionComponent*>& fighters, bool inFront, int front, int behind,
               int none) {
  bool any = false;
  int hi = std::numeric_limits<int>::min(), lo = std::numeric_limits<int>::max();
  for (auto* f : fighters) {
    if (!f) continue;
    any = true;
    hi = std::max(hi, f->priority());
    lo = std::min(lo, f->priority());
  }
  if (!any) return none;
  return inFront ? hi + front : lo + behind;
}

// The ring's colour index of a flame value, 0 for none. Counted without branches: the values
// follow the noise, which no branch predictor can.
template <class D>
auto ringColour(const D& v) {
  return lanesCount(v >= 0.18, v >= 0.35, v >= 0.6, v >= 0.95);
}

// The noise lies in [0, 1], so a flame's reach E is at most max(96 D, 1) and its gain k at most
// 1.6 (with a margin for rounding): a texel whose bound stays under the first colour's 0.18 stays
// clear. The bound grows with the level D, so a texel out of bounds at D = 1 is out at any D.
constexpr double kMaxGain = 1.6001;
double flameBound(double part, double h, double D) {
  const double maxE = std::max(96 * D * 1.0001, 1.0);
  const double f = h >= 0 ? (1 - h / maxE) * D : 0.0;
  return std::max(part, f) * kMaxGain;
}

// What of a texel's flame value depends on its place only, worked out once for the ring's grid:
// the ellipse band's strength b (the distance to the ellipse costs a root and a division), row by
// row as the build walks; per column the rows of the ring's front and back edges; and per row
// the runs of columns that could light at the full level, the only texels a build visits.
struct RingGeometry {
  std::vector<double> band;
  std::vector<double> frontEdge, backEdge;
  // Row j's runs are spans[spanStart[j]] up to spans[spanStart[j + 1]], each [first, last).
  std::vector<std::uint32_t> spanStart;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> spans;
  // Per half (back, front) and row, the columns [first, last) outside which its texels never
  // light (first == last: none of the row does).
  std::array<std::vector<std::pair<int, int>>, 2> halfRows;
};

// The tables the ring's builds read, counted as made (tests): the geometry and the blended
// noise rows are near a megabyte in all, fresh pages when made in a cast's frame.
long tablesMadeAnew = 0;

std::unique_ptr<const RingGeometry>& ringGeometrySlot() {
  static std::unique_ptr<const RingGeometry> geometry;
  return geometry;
}

const RingGeometry& ringGeometry() {
  auto& slot = ringGeometrySlot();
  if (slot) return *slot;
  ++tablesMadeAnew;
  slot = std::make_unique<const RingGeometry>([] {
    constexpr int W = OvergrowthFlameRing::kImageWidth, H = OvergrowthFlameRing::kImageHeight;
    constexpr double cx = OvergrowthFlameRing::kCentreX, cy = OvergrowthFlameRing::kCentreY;
    constexpr double rx = OvergrowthFlameRing::kRadiusX, ry = OvergrowthFlameRing::kRadiusY;
    constexpr double a2 = ry * ry, b2 = rx * rx;
    RingGeometry g;
    g.band.assign(std::size_t(W) * H, 0.0);
    g.frontEdge.assign(std::size_t(W), 0.0);
    g.backEdge.assign(std::size_t(W), 0.0);
    std::vector<std::uint8_t> lit(std::size_t(W) * H, 0);
    for (auto& rows : g.halfRows) rows.assign(std::size_t(H), {0, 0});
    for (int i = 0; i < W; ++i) {
      const double dx = i + 0.5 - cx;
      const double gi = dx / rx;
      const double q = 1 - gi * gi;
      if (q < -0.02) continue;
      const double A = ry * std::sqrt(std::max(q, 0.0));
      const double frontEdge = cy + A, backEdge = cy - A;
      g.frontEdge[std::size_t(i)] = frontEdge;
      g.backEdge[std::size_t(i)] = backEdge;
      for (int j = 0; j < H; ++j) {
        const double dy = j + 0.5 - cy;
        const double F = (dy / ry) * (dy / ry) + gi * gi;
        const double gy = 2 * dy / a2, gx = 2 * dx / b2;
        const double e = std::abs(F - 1) / std::max(std::sqrt(gy * gy + gx * gx), 0.000001);
        const double b = 1 - e / 11;
        const double hF = frontEdge - j, hB = backEdge - j;
        const std::size_t at = std::size_t(j) * W + std::size_t(i);
        g.band[at] = b;
        const bool front = flameBound(dy >= 0 ? b : 0.0, hF, 1.0) >= 0.18;
        const bool back = flameBound(dy < 0 ? b : 0.0, hB, 1.0) >= 0.18;
        lit[at] = front || back;
        for (const int half : {0, 1}) {
          if (!(half ? front : back)) continue;
          auto& [first, last] = g.halfRows[std::size_t(half)][std::size_t(j)];
          if (first == last) first = i;
          last = i + 1;
        }
      }
    }
    g.spanStart.assign(std::size_t(H) + 1, 0);
    for (int j = 0; j < H; ++j) {
      g.spanStart[std::size_t(j)] = std::uint32_t(g.spans.size());
      const std::uint8_t* row = lit.data() + std::size_t(j) * W;
      for (int i = 0; i < W;) {
        if (!row[i]) {
          ++i;
          continue;
        }
        const int first = i;
        while (i < W && row[i]) ++i;
        g.spans.emplace_back(std::uint16_t(first), std::uint16_t(i));
      }
    }
    g.spanStart[std::size_t(H)] = std::uint32_t(g.spans.size());
    return g;
  }());
  return *slot;
}

// Lattice rows blended across the image's columns, by the first lattice row they start at (see
// buildPixels).
struct BlendTable {
  std::optional<std::int64_t> first;
  std::vector<double> rows;
};

// The last texel row lies (kImageHeight - 1) / 14 lattice rows past the first, plus a part.
constexpr int kSlotsA = (OvergrowthFlameRing::kImageHeight - 1) / 14 + 3;
constexpr int kSlotsB = (OvergrowthFlameRing::kImageHeight - 1) / 6 + 3;

std::array<BlendTable, 2>& blendTables() {
  thread_local std::array<BlendTable, 2> tables;
  return tables;
}

// Sized (and their pages touched) for every build to come.
void sizeBlendTables() {
  constexpr std::array<int, 2> kSlots = {kSlotsA, kSlotsB};
  auto& tables = blendTables();
  for (std::size_t n = 0; n < tables.size(); ++n) {
    const std::size_t size = std::size_t(kSlots[n]) * OvergrowthFlameRing::kImageWidth;
    if (tables[n].rows.size() >= size) continue;
    tables[n].rows.resize(size);
    ++tablesMadeAnew;
  }
}

// Tests turn the AVX2 runs off to hold the plain ones to the same bytes.
bool ringAvx2Allowed = true;

// One row of a build: what every texel of the row shares, and where its bytes go.
struct RingRow {
  const double* band;
  const double *topA, *bottomA, *topB, *bottomB;
  double sA, sB;
  const double *frontEdge, *backEdge;
  double j, D;
  bool lower;
  // Eight words, as lanes pick them; the last three are never picked.
  const std::uint32_t* colours;
  // The row's first texel in each buffer.
  std::uint8_t *front, *back;
};

// Which halves a run writes: a texel of a half that never lights is left as it is (clear).
enum class Halves { both, front, back };

// Texels [i, last) of a row, lanes at a time while whole ones fit, then one at a time: the ring's
// formula for texel i of row j, its half of the band chosen at compile time. The row's fields are
// read into locals: the byte stores could otherwise be the row itself as far as the compiler
// knows, and it read every field again for each texel.
template <class D, Halves halves, bool lower>
void buildRunOf(const RingRow& r, int i, int last) {
  using Io = LaneIo<D>;
  constexpr bool front = halves != Halves::back, back = halves != Halves::front;
  const double *const topA = r.topA, *const bottomA = r.bottomA;
  const double *const topB = r.topB, *const bottomB = r.bottomB;
  const double *const band = r.band, *const frontEdge = r.frontEdge, *const backEdge = r.backEdge;
  std::uint8_t *const frontOut = r.front, *const backOut = r.back;
  const double sA = r.sA, sB = r.sB, level = r.D, j = r.j;
  const std::uint32_t* const colours = r.colours;
  // A flame that does not reach the texel (h at or past E) adds nothing there: its value would be
  // at most 0, under the band's or the first colour's.
  auto reach = [&](const D& h, const D& E) {
    return lanesSelect((h >= 0.0) & (h < E), (1 - h / E) * level, 0.0);
  };
  for (; i + Io::width <= last; i += Io::width) {
    const D tA = Io::load(topA + i), tB = Io::load(topB + i);
    const D na = tA + (Io::load(bottomA + i) - tA) * sA;
    const D nb = tB + (Io::load(bottomB + i) - tB) * sB;
    const D m = 0.65 * na + 0.35 * nb;
    const D E = lanesMax((0.85 * m + 0.15) * 96 * level, 1.0);
    const D k = 0.9 * m + 0.7;
    const D b = Io::load(band + i) * level;
    // Colour 0 is clear, as the images are: every visited texel is written.
    if constexpr (front) {
      const D vF = lanesMax(lower ? b : D(0.0), reach(Io::load(frontEdge + i) - j, E)) * k;
      Io::storeWords(frontOut + std::size_t(i) * 4, Io::pickOfEight(colours, ringColour(vF)));
    }
    if constexpr (back) {
      const D vB = lanesMax(lower ? D(0.0) : b, reach(Io::load(backEdge + i) - j, E)) * k;
      Io::storeWords(backOut + std::size_t(i) * 4, Io::pickOfEight(colours, ringColour(vB)));
    }
  }
  if constexpr (Io::width > 1) buildRunOf<double, halves, lower>(r, i, last);
}

template <Halves halves>
void buildRun(const RingRow& r, int first, int last) {
  withLanes(ringAvx2Allowed, [&]<class D>() {
    if (r.lower)
      buildRunOf<D, halves, true>(r, first, last);
    else
      buildRunOf<D, halves, false>(r, first, last);
  });
}

// Images of gone rings, for the next, kept by half. A build writes every texel of its half that
// can light and no other ever lights (see buildPixels), so an image the same half of another ring
// built needs no clearing: the first build gives the very bytes a clear image would take. (The
// other half's image would not do: its lit texels lie where this half never writes.)
constexpr std::size_t kKeptImages = 4;  // two rings' of a half: a fading ring and its successor
std::vector<QImage>& spareImages(bool front) {
  static std::array<std::vector<QImage>, 2> spares;
  return spares[front ? 1 : 0];
}
long imagesMadeAnew = 0;

QImage clearRingImage() {
  QImage image(OvergrowthFlameRing::kImageWidth, OvergrowthFlameRing::kImageHeight,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  ++imagesMadeAnew;
  return image;
}

QImage ringImage(bool front) {
  auto& spares = spareImages(front);
  while (!spares.empty()) {
    QImage image = std::move(spares.back());
    spares.pop_back();
    // One a half still shows would be copied by the first build's bits().
    if (image.isDetached()) return image;
  }
  return clearRingImage();
}

void setPriorityIfChanged(Component* c, int priority) {
  if (c && c->priority() != priority) c->setPriority(priority);
}

}  // namespace

// --- Halves ------------------------------------------------------------------------------------

OvergrowthFlameRingHalf::OvergrowthFlameRingHalf(bool front)
    : PositionComponent(QPointF(), QSizeF(),
                        Anchor{OvergrowthFlameRing::kCentreX / OvergrowthFlameRing::kImageWidth,
                               OvergrowthFlameRing::kCentreY / OvergrowthFlameRing::kImageHeight}),
      front_(front) {}

void OvergrowthFlameRingHalf::render(QPainter& painter) {
  if (image_.isNull()) return;
  // Straight into the frame's pixels where that gives the painter's own result, passing over
  // the texels of the ring's own images that can never light.
  const bool ringSized = image_.width() == OvergrowthFlameRing::kImageWidth &&
                         image_.height() == OvergrowthFlameRing::kImageHeight;
  const auto* rows = ringSized ? ringGeometry().halfRows[front_ ? 1 : 0].data() : nullptr;
  if (blitImageScaledNearest(painter, QRectF(QPointF(0, 0), size()), image_, rows)) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(QRectF(QPointF(0, 0), size()), image_);
  painter.restore();
}

// --- Ring --------------------------------------------------------------------------------------

OvergrowthFlameRing::OvergrowthFlameRing(QPointF point, Fighters fighters,
                                         PositionComponent* floorSprite, double width,
                                         std::optional<std::uint64_t> seed)
    : fighters_(std::move(fighters)),
      floorSprite_(floorSprite),
      width_(width),
      local_(floorSprite ? floorSprite->fromParent(point) : point),
      ownedBack_(std::make_unique<OvergrowthFlameRingHalf>(false)),
      ownedFront_(std::make_unique<OvergrowthFlameRingHalf>(true)),
      back_(ownedBack_.get()),
      front_(ownedFront_.get()),
      random_(seed ? VisualRandom(*seed) : VisualRandom()) {
  // Builds write only the texels that can light; the others stay clear from here on.
  for (const bool front : {false, true})
    for (QImage& image : front ? frontImages_ : backImages_) image = ringImage(front);
  place();
}

OvergrowthFlameRing::~OvergrowthFlameRing() {
  for (const bool front : {false, true}) {
    auto& spares = spareImages(front);
    for (QImage& image : front ? frontImages_ : backImages_)
      if (spares.size() < kKeptImages) spares.push_back(std::move(image));
  }
}

void OvergrowthFlameRing::warmSpareImages() {
  for (const bool front : {false, true}) {
    auto& spares = spareImages(front);
    while (spares.size() < 2) spares.push_back(clearRingImage());
  }
  (void)ringGeometry();
  sizeBlendTables();
}

long OvergrowthFlameRing::tablesMade() {
  return tablesMadeAnew;
}

void OvergrowthFlameRing::dropTables() {
  ringGeometrySlot().reset();
  for (BlendTable& table : blendTables()) table = BlendTable();
}

long OvergrowthFlameRing::imagesMade() {
  return imagesMadeAnew;
}

void OvergrowthFlameRing::dropSpareImages() {
  for (const bool front : {false, true}) spareImages(front).clear();
}

double OvergrowthFlameRing::fadeOut() {
  if (!fadeStart_) fadeStart_ = age_;
  return *fadeStart_;
}

double OvergrowthFlameRing::level() const {
  const double grow = std::clamp(age_ / kGrowSeconds, 0.0, 1.0);
  const double fade =
      fadeStart_ ? std::clamp(1 - (age_ - *fadeStart_) / kFadeSeconds, 0.0, 1.0) : 1.0;
  return std::min(grow, fade);
}

void OvergrowthFlameRing::hand(std::unique_ptr<OvergrowthFlameRingHalf>& owned, double rootY) {
  if (!owned) return;
  OvergrowthFlameRingHalf* raw = owned.release();
  // In a battle scene the floor sort layer takes the half; elsewhere the ring's parent does.
  if (!fx::floorSort(findGame(), raw, rootY)) parent()->add(std::unique_ptr<Component>(raw));
}

void OvergrowthFlameRing::onMount() {
  place();
  if (!parent()) return;
  const double s = width_ / 256;
  hand(ownedBack_, world_.y() - kRadiusY * s);
  hand(ownedFront_, world_.y() + kRadiusY * s);
}

void OvergrowthFlameRing::place() {
  auto* floor = floorSprite_.get();
  world_ = floor ? floor->transform().map(local_) : local_;
  const double s = width_ / 256;
  const double angle = floor ? floor->angle() : 0;
  const auto fighters = fighters_ ? fighters_() : std::vector<PositionComponent*>{};
  Game* game = isMounted() && parent() ? findGame() : nullptr;
  for (auto* half : {back_.get(), front_.get()}) {
    if (!half) continue;
    half->setPosition(world_);
    half->setSize(QSizeF(kImageWidth * s, kImageHeight * s));
    half->setAngle(angle);
    // The back half's line sits one ring pixel above the centre, not on the far edge.
    half->depthLine = half->front() ? world_.y() + kRadiusY * s : world_.y() - s;
    setPriorityIfChanged(half, overgrowthPriority(fighters, half->depthLine));
    const bool handed = half->front() ? !ownedFront_ : !ownedBack_;
    if (game && handed)
      fx::floorSort(game, half,
                    half->front() ? world_.y() + kRadiusY * s : world_.y() - kRadiusY * s);
  }
}

void OvergrowthFlameRing::buildPixels() {
  const double lv = level();
  const double D = 1 - (1 - lv) * (1 - lv);
  built_ ^= 1;
  // bits() copies an image a half still shows (a delivery failed) and leaves the other alone.
  QImage& backImage = backImages_[built_];
  QImage& frontImage = frontImages_[built_];
  uchar* backBits = backImage.bits();
  uchar* frontBits = frontImage.bits();
  const qsizetype stride = backImage.bytesPerLine();
  if (lv <= 0) {
    backImage.fill(0);
    frontImage.fill(0);
    return;
  }
  // At any level the build writes every texel that can light at the full one (clear where a
  // texel does not light now) and no other texel ever lights, so the images need no clearing.
  const double t = age_;
  const RingGeometry& geometry = ringGeometry();
  // Rebuilt 30 times a second over 100k texels: each noise is blended once along its lattice
  // rows for every column, so a texel only blends between two rows; the four ring colours are
  // recoloured once; texels no noise can lift to a colour are never visited; and rows are walked
  // in the buffers' order.
  const float* latticeA = fireLattice(41).data();
  const float* latticeB = fireLattice(42).data();
  constexpr int W = kImageWidth;
  // Each texel row's lattice row pair as a slot counted from the first row's.
  std::array<double, kImageHeight> rowSA, rowSB;
  std::array<int, kImageHeight> slotA, slotB;
  const double firstA = std::floor(2.6 * t), firstB = std::floor(4.2 * t);
  for (int j = 0; j < kImageHeight; ++j) {
    const double a = j / 14.0 + 2.6 * t, b = j / 6.0 + 4.2 * t;
    rowSA[std::size_t(j)] = fireNoiseAxis(a).s;
    rowSB[std::size_t(j)] = fireNoiseAxis(b).s;
    slotA[std::size_t(j)] = int(std::int64_t(std::floor(a)) - std::int64_t(firstA));
    slotB[std::size_t(j)] = int(std::int64_t(std::floor(b)) - std::int64_t(firstB));
  }
  // rows[k * W + i]: lattice row first + k blended across column i's two lattice columns, for
  // as many rows as any build reads. It depends on `first` alone, which moves a few times a
  // second, so builds in between (and other rings) take the table as it is; when it moves, the
  // rows it shares with the last table move with it and only the others are blended.
  sizeBlendTables();
  auto& [blendA, blendB] = blendTables();
  auto blendRows = [](BlendTable& table, const float* lattice, double divisor, double first,
                      int slots) {
    const auto to = std::int64_t(first);
    if (table.first == to) return;
    const std::int64_t by = table.first ? to - *table.first : slots;
    table.rows.resize(std::size_t(slots) * W);
    // Rows [fresh0, fresh1) of the new table are blended; the others are the last table's.
    int fresh0 = 0, fresh1 = slots;
    if (by > 0 && by < slots) {
      std::memmove(table.rows.data(), table.rows.data() + std::size_t(by) * W,
                   std::size_t(slots - by) * W * sizeof(double));
      fresh0 = slots - int(by);
    } else if (by < 0 && -by < slots) {
      std::memmove(table.rows.data() + std::size_t(-by) * W, table.rows.data(),
                   std::size_t(slots + by) * W * sizeof(double));
      fresh1 = int(-by);
    }
    table.first = to;
    for (int i = 0; i < W; ++i) {
      const FireNoiseAxis column = fireNoiseAxis(i / divisor);
      for (int k = fresh0; k < fresh1; ++k) {
        const std::size_t row = std::size_t((to + std::int64_t(k)) & 255);
        const double l = lattice[row * 256 + column.i0], r = lattice[row * 256 + column.i1];
        table.rows[std::size_t(k) * W + std::size_t(i)] = l + (r - l) * column.s;
      }
    }
  };
  blendRows(blendA, latticeA, 6.0, firstA, kSlotsA);
  blendRows(blendB, latticeB, 3.0, firstB, kSlotsB);
  // The ring colours as the premultiplied pixels a texel takes.
  static const std::array<std::uint32_t, 8> kColours = [] {
    const std::array<QRgb, 5> ring = {0, 0xFFB8341Au, 0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};
    std::array<std::uint32_t, 8> out{};
    for (std::size_t n = 1; n < ring.size(); ++n) out[n] = qPremultiply(natureRecolor()(ring[n]));
    return out;
  }();
  // The runs by halves (in the enum's order).
  using RunOf = void (*)(const RingRow&, int, int);
  static constexpr std::array<RunOf, 3> kRuns = {buildRun<Halves::both>, buildRun<Halves::front>,
                                                 buildRun<Halves::back>};
  RingRow row{};
  row.frontEdge = geometry.frontEdge.data();
  row.backEdge = geometry.backEdge.data();
  row.D = D;
  row.colours = kColours.data();
  for (int j = 0; j < kImageHeight; ++j) {
    const auto* spans = geometry.spans.data();
    const std::uint32_t firstSpan = geometry.spanStart[std::size_t(j)];
    const std::uint32_t endSpan = geometry.spanStart[std::size_t(j) + 1];
    if (firstSpan == endSpan) continue;
    row.band = geometry.band.data() + std::size_t(j) * W;
    row.topA = blendA.rows.data() + std::size_t(slotA[std::size_t(j)]) * W;
    row.bottomA = row.topA + W;
    row.topB = blendB.rows.data() + std::size_t(slotB[std::size_t(j)]) * W;
    row.bottomB = row.topB + W;
    row.sA = rowSA[std::size_t(j)];
    row.sB = rowSB[std::size_t(j)];
    row.j = j;
    row.lower = j + 0.5 - kCentreY >= 0;
    row.front = frontBits + stride * j;
    row.back = backBits + stride * j;
    // Each span cut to the columns where either half can light: both halves where both can,
    // one alone where only it can (the far side of the ring above the flames' reach, say).
    const auto [backFirst, backLast] = geometry.halfRows[0][std::size_t(j)];
    const auto [frontFirst, frontLast] = geometry.halfRows[1][std::size_t(j)];
    auto run = [&](Halves halves, int first, int last) {
      if (first < last) kRuns[std::size_t(halves)](row, first, last);
    };
    for (std::uint32_t n = firstSpan; n < endSpan; ++n) {
      const int f0 = std::max<int>(spans[n].first, frontFirst);
      const int f1 = std::min<int>(spans[n].second, frontLast);
      const int b0 = std::max<int>(spans[n].first, backFirst);
      const int b1 = std::min<int>(spans[n].second, backLast);
      const int both0 = std::max(f0, b0), both1 = std::min(f1, b1);
      if (both0 >= both1) {
        run(Halves::front, f0, f1);
        run(Halves::back, b0, b1);
        continue;
      }
      run(Halves::front, f0, both0);
      run(Halves::back, b0, both0);
      run(Halves::both, both0, both1);
      run(Halves::front, both1, f1);
      run(Halves::back, both1, b1);
    }
  }
}

void OvergrowthFlameRing::setWideBuildAllowed(bool allowed) {
  ringAvx2Allowed = allowed;
}

void OvergrowthFlameRing::update(double dt) {
  age_ += dt;
  if (fadeStart_ && age_ - *fadeStart_ >= kFadeSeconds) {
    removeFromParent();
    return;
  }
  place();
  emitEmbers(dt);
  sinceBuild_ += dt;
  if (sinceBuild_ < kBuildSeconds || pending()) return;
  sinceBuild_ = 0;
  buildPixels();
  Component::Ref<OvergrowthFlameRing> self(this);
  // The sinks die with the ring, so `this` is alive whenever an image arrives; a failed
  // conversion keeps the half's previous image.
  auto deliverTo = [this](Component::Ref<OvergrowthFlameRingHalf> half) {
    return [this, half](std::optional<QImage> image) {
      auto* h = half.get();
      if (image && h && (h->isMounted() || isMounted())) h->setImage(std::move(*image));
    };
  };
  backSink_.deliver(backImage(), deliverTo(back_));
  frontSink_.deliver(frontImage(), deliverTo(front_));
}

void OvergrowthFlameRing::emitEmbers(double dt) {
  if (level() < 0.5 || embersOff) return;
  emberClock_ += dt;
  if (emberClock_ < kEmberSeconds) return;
  emberClock_ = 0;
  Component* root = findGame();
  if (!root) return;
  for (int n = 0; n < 3; ++n) emitEmber(*root);
}

void OvergrowthFlameRing::emitEmber(Component& root) {
  auto& r = random_;
  const double v = level();
  const double a = r.nextDouble(), b = r.nextDouble(), c = r.nextDouble(), d = r.nextDouble();
  const double sigma = emberSide_ ? 1 : -1;
  emberSide_ = !emberSide_;
  const double dir = r.nextBool() ? 1 : -1;
  const double g = r.nextDouble(), h = r.nextDouble();
  const int frame = 2 + r.nextInt(4);
  const auto [colour, gains] = overgrowthLeafColour(r);
  constexpr double k = fx::kFlightUnitsPerTexel;
  auto flight = std::make_unique<ParticleSpiral>(
      (0.55 + 0.4 * g) * kRadiusX * k, sigma * (0.15 + 0.7 * a) * kPi, dir * (2.6 + 1.6 * h),
      (140 + 96 * (0.4 + 0.6 * c)) * k, 0.3, -(0.8 + 0.6 * b) * 96 * v * k, 3 * dir,
      (0.7 + 0.6 * d) * 0.8 * 1.8);
  auto priorityFor = [fighters = fighters_](bool inFront) {
    return byFighters(fighters ? fighters() : std::vector<PositionComponent*>{}, inFront, 2, -1, 0);
  };
  root.add(std::make_unique<fx::FlightSpark>(frame, colour, priorityFor, std::move(flight), gains,
                                             width_, world_, natureMoteSheet(),
                                             kNatureMoteWidths[0][std::size_t(frame)]));
}

void OvergrowthFlameRing::onRemove() {
  for (auto* half : {back_.get(), front_.get()})
    if (half && half->parent()) half->removeFromParent();
}

// --- Leaf colour and swarm -------------------------------------------------------------------

std::pair<QColor, std::optional<std::array<double, 3>>> overgrowthLeafColour(VisualRandom& random) {
  if (random.nextDouble() >= 0.3) return {QColor(Qt::white), std::array<double, 3>{1.0, 1.0, 1.0}};
  return {QColor::fromRgba(0xFFD4FF63u), std::nullopt};
}

fx::ParticleSwarm* spawnOvergrowthLeafSwarm(Component& game, PositionComponent* fighter,
                                            OvergrowthFlameRing::Fighters fighters,
                                            std::optional<std::uint64_t> seed) {
  if (!fighter) return nullptr;
  VisualRandom random = seed ? VisualRandom(*seed) : VisualRandom();
  const double W = fighter->width(), s = W / 256;
  const auto* onStage = dynamic_cast<const fx::FxFighter*>(fighter);
  const QPointF P =
      onStage ? QPointF(fighter->x(), onStage->floorPoint().y()) : fighter->position().value();
  auto* swarm =
      game.add(std::make_unique<fx::ParticleSwarm>(std::pair{20 * s, 190 * s}, P, P, W, 135 * s));
  auto depth = [fighters](bool inFront) {
    const auto fs = fighters ? fighters() : std::vector<PositionComponent*>{};
    const int p = byFighters(fs, inFront, 3, -2, 0);
    return inFront ? p : std::max(p, -2);
  };
  for (int n = 0; n < 60; ++n) {
    const int frame = 2 + random.nextInt(4);
    const auto [colour, gains] = overgrowthLeafColour(random);
    auto member = std::make_unique<fx::SwarmMember>(swarm, random);
    auto* spark = game.add(std::make_unique<fx::FlightSpark>(
        frame, colour, depth, std::move(member), gains, W, P, natureMoteSheet(),
        kNatureMoteWidths[0][std::size_t(frame)]));
    swarm->members.emplace_back(spark);
  }
  Game* scene = dynamic_cast<Game*>(&game);
  if (!scene) scene = game.findGame();
  if (scene) {
    Component::Ref<fx::ParticleSwarm> ref(swarm);
    const auto fs = fighters ? fighters() : std::vector<PositionComponent*>{};
    for (auto* f : fs) {
      if (!f) continue;
      fx::ParticleDepthZone zone;
      // An empty floor span: the zone only cuts the fighter out of the front members' layer.
      zone.bounds = [] { return fx::ParticleDepthZone::Bounds{1.0, 0.0, 0.0}; };
      zone.priority = [depth] { return depth(true); };
      // Alive from the add on (the swarm mounts on the next frame) until it leaves the scene.
      zone.alive = [ref] {
        auto* s = ref.get();
        return s && !s->isRemoving() && !s->isRemoved();
      };
      zone.fighter = Component::Ref<Component>(f);
      fx::addParticleDepthZone(scene, std::move(zone));
    }
  }
  return swarm;
}

}  // namespace grivvet::game
