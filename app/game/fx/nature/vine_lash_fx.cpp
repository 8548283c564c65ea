// The vine kits, the leaf field, the vine art with its sheet debris, the frame pieces and the
// charge burst. Wraps, travelling lashes and beds are in vine_lash_wrap.cpp and
// vine_lash_travel.cpp.
#include "fx/nature/vine_lash_fx.h"
#include "fx/fx_sheet_registry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/turned_cells.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_motes.h"
#include "fx/particle_flight.h"
#include "fx/piece_particle.h"
#include "utils/json_text.h"

namespace grivvet::game {

namespace {

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int roundAway(double v) {
  return int(std::lround(v));
}

}  // namespace

// --- Kits -------------------------------------------------------------------------------------

const NatureVineTier& natureVineTierCommon() {
  static const NatureVineTier t{3, {0.3, 0.56}, false, 260, 320, 0.0, 1, 0};
  return t;
}
const NatureVineTier& natureVineTierRare() {
  static const NatureVineTier t{4, {0.3, 0.56}, true, 300, 320, 1.5, 1, 1};
  return t;
}
const NatureVineTier& natureVineTierEpic() {
  static const NatureVineTier t{5, {0.3, 0.56, 0.8}, true, 480, 512, 3.0, 3, 2};
  return t;
}
const NatureVineTier& natureVineTierLegendary() {
  static const NatureVineTier t{6, {0.3, 0.56, 0.8}, true, 512, 512, 3.0, 3, 2};
  return t;
}

// Returns one offset per volley. Counts without a hand-set row are spread evenly from -0.1 to 0.1,
// so 2 gives -0.1 and 0.1; zero or less gives an empty list.
std::vector<double> vineVolleyOffsets(int volleys) {
  switch (volleys) {
    case 1:
      return {0.0};
    case 3:
      return {-0.07, 0.0, 0.06};
    case 4:
      return {-0.09, -0.03, 0.03, 0.08};
    case 5:
      return {-0.1, -0.05, 0.0, 0.05, 0.09};
    case 6:
      return {-0.11, -0.07, -0.02, 0.02, 0.06, 0.1};
    default: {
      std::vector<double> out;
      for (int i = 0; i < volleys; ++i)
        out.push_back(volleys > 1 ? -0.1 + 0.2 * i / (volleys - 1) : 0.0);
      return out;
    }
  }
}

// Particle counts grow in proportion to the tier's size, with 260 as the unit. A size of 390 gives
// x = 1.5, hence 3 bits, 15 motes and 25 * 1.5 = 37.5, rounded to 38 impact leaves. Frames,
// spread, stride and tip offsets are the same for every tier.
VineKit VineKit::forTier(const NatureVineTier& tier) {
  const double x = tier.size / 260.0;
  VineKit k;
  k.frames = 24;
  k.volleys = tier.volleys;
  k.lateralOffsets = vineVolleyOffsets(tier.volleys);
  k.coilHeights = tier.coilHeights;
  k.spread = 0.5;
  k.bitCount = roundAway(2 * x);
  k.moteCount = roundAway(10 * x);
  k.impactLeafCount = roundAway(25 * x);
  k.burstLeafCount = roundAway(30 * x);
  k.castLeafCount = roundAway(10 * x);
  k.releaseLeafCount = roundAway(12 * x);
  k.leafPool = tier.leafPool;
  k.tierValue = tier.kitValue;
  k.tipOffsets = {-10.0, 0.0, 8.0};
  k.stride = 2;
  k.backVineIndex = tier.backVineIndex;
  return k;
}

// --- Leaf field -------------------------------------------------------------------------------

const std::vector<VineLeafTile>& defaultVineLeafTiles() {
  static const std::vector<VineLeafTile> tiles{{303, 0, 16, 23}, {320, 0, 16, 23},
                                               {337, 0, 22, 23}, {360, 0, 22, 23},
                                               {383, 0, 19, 18}, {403, 0, 19, 18}};
  return tiles;
}

// The field sits at the origin with no size of its own; leaves carry their own positions, and
// render() subtracts the field's.
VineLeafField::VineLeafField(QImage image, int pool, double scale, std::vector<VineLeafTile> tiles,
                             std::vector<VineLeafBloom> bloom, bool smoke)
    : PositionComponent(QPointF(0, 0), QSizeF(0, 0)),
      image_(std::move(image)),
      scale_(scale),
      tiles_(std::move(tiles)),
      bloom_(std::move(bloom)),
      smoke_(smoke) {
  setPriority(12);
  ensurePool(pool);
}

// The pool only grows, so a smaller request keeps the leaves already flying. Reserving both cell
// lists here spares render() from allocating while it fills them.
void VineLeafField::ensurePool(int n) {
  while (int(leaves_.size()) < n) leaves_.push_back(VineLeaf{});
  cells_.reserve(leaves_.size());
  bloomCells_.reserve(leaves_.size());
}

// Fills dead slots only, so a crowded pool emits fewer leaves than asked for and the return value
// tells how many. The order of the random draws is part of the result: adding, dropping or
// swapping one changes every later leaf of a seeded burst.
int VineLeafField::emit(int count, VisualRandom& rng, double x0, double y0, double direction,
                        double linger, double speed) {
  if (count <= 0 || tiles_.empty()) return 0;
  const double s = scale_;
  const int n = int(tiles_.size());
  int emitted = 0;
  for (auto& leaf : leaves_) {
    if (emitted >= count) break;
    if (leaf.alive) continue;
    const bool lingers = rng.nextDouble() < linger;
    // The angle stays within 0.9 either way, where the cosine is positive, so the sign of
    // direction alone decides the side a leaf flies to.
    const double a = (rng.nextDouble() - 0.5) * 1.8;
    // At scale 1 and speed 1 this runs from 280 to 1000, and smoke gets 70% of it.
    const double b = (smoke_ ? 0.7 : 1.0) * (70 + 180 * rng.nextDouble()) * speed * s * 4;
    leaf.alive = true;
    leaf.tile = rng.nextInt(n);
    (void)rng.nextInt(1);
    leaf.sizeFactor = 1;
    leaf.x = x0 + (rng.nextDouble() - 0.5) * 24 * s;
    leaf.y = y0;
    leaf.vx = std::cos(a) * b * direction * (0.4 + 0.5 * rng.nextDouble());
    // Both terms are subtracted and y grows downwards, so with a positive speed and scale each
    // leaf starts upwards.
    leaf.vy = -std::abs(std::sin(a)) * b - (0.3 + 0.5 * rng.nextDouble()) * b;
    leaf.age = 0;
    // Lingering leaves live 0.9 to 1.6 s and fall slowly; the others are gone after 0.3 to 0.65 s.
    leaf.life = lingers ? 0.9 + 0.7 * rng.nextDouble() : 0.3 + 0.35 * rng.nextDouble();
    leaf.rotation = 6.283 * rng.nextDouble();
    leaf.spin = (rng.nextDouble() - 0.5) * (lingers ? 3 : 8);
    leaf.swayPhase = 6.283 * rng.nextDouble();
    leaf.gravity = lingers ? 60 : 260;
    leaf.drag = lingers ? 3.4 : 2.6;
    // Smoke replaces the motion set above but comes after its draws. k places the puff across 36
    // scaled pixels to each side and also pushes it outwards, so a puff at the far edge can drift
    // against the direction. Its gravity is negative, which makes it rise.
    if (smoke_) {
      const double k = (rng.nextDouble() - 0.5) * 2;
      leaf.x = x0 + k * 36 * s;
      leaf.y = y0 + (rng.nextDouble() - 0.5) * 24 * s;
      leaf.vx = ((0.3 + 0.7 * rng.nextDouble()) * direction + 0.8 * k) * b;
      leaf.vy = -b * 0.35 * rng.nextDouble();
      leaf.sizeFactor = 1;
      leaf.life = (lingers ? 1.0 : 0.55) + 0.6 * rng.nextDouble();
      leaf.rotation = 0;
      leaf.spin = 0;
      leaf.gravity = -(30 + 40 * rng.nextDouble()) * s;
      leaf.drag = 2.4;
    }
    ++emitted;
  }
  // Records the peak right after emitting, the only step that raises the live count.
  mostLive_ = std::max(mostLive_, liveCount());
  return emitted;
}

int VineLeafField::liveCount() const {
  return int(
      std::count_if(leaves_.begin(), leaves_.end(), [](const VineLeaf& l) { return l.alive; }));
}

void VineLeafField::update(double dt) {
  for (auto& l : leaves_) {
    if (!l.alive) continue;
    l.age += dt;
    // An expired leaf is freed before it moves, and its slot is open to the next emit().
    if (l.age >= l.life) {
      l.alive = false;
      continue;
    }
    // Drag takes a share of the velocity per step: a drag of 2.6 over 0.02 s keeps 94.8%.
    const double k = 1 - l.drag * dt;
    l.vx *= k;
    l.vy = (l.vy + l.gravity * dt) * k;
    // The sway is added to the position and not to the velocity, so drag does not damp it and it
    // leaves no lasting drift speed. The phase keeps neighbouring leaves from swinging together.
    l.x += l.vx * dt + std::sin(9 * l.age + l.swayPhase) * 28 * scale_ * dt;
    l.y += l.vy * dt;
    l.rotation += l.spin * dt;
  }
}

void VineLeafField::render(QPainter& painter) {
  if (image_.isNull() || tiles_.empty()) return;
  cells_.clear();
  const double texel = scale_;
  for (const auto& l : leaves_) {
    if (!l.alive) continue;
    const VineLeafTile& tile = tiles_[std::clamp(l.tile, 0, int(tiles_.size()) - 1)];
    // Opaque until the last 40% of its life, then fading evenly: a leaf living 1 s has half its
    // alpha at 0.8 s.
    const double a = std::clamp((l.life - l.age) / (l.life * 0.4), 0.0, 1.0);
    // Snaps the centre to whole texels so that leaves stay on the pixel grid. With a texel of 2,
    // an offset of 7.3 becomes 4 texels, or 8.
    const double ox = std::round((l.x - x()) / texel), oy = std::round((l.y - y()) / texel);
    const double sc = l.sizeFactor * texel;
    const double scos = std::cos(l.rotation) * sc, ssin = std::sin(l.rotation) * sc;
    SpriteCell c;
    // The top is fixed at 0, so tiles have to lie along the upper edge of the image.
    c.source = QRect(tile.x, 0, tile.width, tile.height);
    c.scos = float(scos);
    c.ssin = float(ssin);
    // Takes back half of the turned and scaled tile, so the tile's centre, not its corner, lands
    // on the snapped point and the leaf spins about its middle.
    c.tx = float(ox * texel - scos * tile.width / 2 + ssin * tile.height / 2);
    c.ty = float(oy * texel - ssin * tile.width / 2 - scos * tile.height / 2);
    c.color = qRgba(255, 255, 255, int(std::lround(a * 255)));
    cells_.push_back(c);
  }
  if (cells_.empty()) return;
  for (const auto& ring : bloom_) {
    // Works on a copy, since each ring dims the original alphas and the plain leaves still have to
    // be drawn at full strength afterwards.
    bloomCells_ = cells_;
    for (auto& c : bloomCells_)
      c.color = qRgba(255, 255, 255, int(std::lround(qAlpha(c.color) * ring.alpha)));
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& d : dirs) {
      // Each ring is the leaves drawn additively in eight shifted places. The shift is undone by
      // hand after each draw, so the two translations must stay exact opposites.
      painter.translate(d[0] * ring.offset * texel, d[1] * ring.offset * texel);
      drawTurnedCells(painter, image_, bloomCells_, BlendMode::Plus);
      painter.translate(-d[0] * ring.offset * texel, -d[1] * ring.offset * texel);
    }
  }
  drawTurnedCells(painter, image_, cells_);
}

namespace {
// One leaf field per game; a weak handle so that a field that left its game is made anew and a
// game that is gone leaves nothing behind.
std::vector<std::pair<Component::Ref<Component>, Component::Ref<VineLeafField>>>& leafFields() {
  static std::vector<std::pair<Component::Ref<Component>, Component::Ref<VineLeafField>>> map;
  return map;
}
}  // namespace

VisualRandom& vineLeafRng() {
  static VisualRandom rng;
  return rng;
}

// Finds or makes the game's field. The scale counts only when a field is made: a later call with
// another scale gets the existing field unchanged, while a larger pool still extends it. Null
// without tiles.
VineLeafField* vineLeafFieldOf(Component& game, int pool, double scale) {
  const VineLashArt* art = vineLashArt();
  if (!art || art->runtimeTiles.isNull()) return nullptr;
  auto& map = leafFields();
  std::erase_if(map, [](const auto& e) { return !e.first || !e.second; });
  VineLeafField* field = nullptr;
  for (auto& [g, f] : map)
    if (g.get() == &game) {
      if (f && !f->isRemoving() && !f->isRemoved()) field = f.get();
    }
  if (!field) {
    // Drops the entry of a field that is on its way out, so that a game has one entry at a time.
    std::erase_if(map, [&](const auto& e) { return e.first.get() == &game; });
    field = game.add(std::make_unique<VineLeafField>(art->runtimeTiles, pool, scale));
    map.emplace_back(&game, field);
  }
  field->ensurePool(pool);
  return field;
}

// Returns how many leaves really started, which is 0 without art and may fall short when the pool
// is full. Uses the shared generator unless the options bring their own.
int spawnVineLeaves(Component& game, QPointF point, int count, double direction, double speed,
                    double scale, VineLeavesOptions options) {
  VineLeafField* field = vineLeafFieldOf(game, options.pool, scale);
  if (!field) return 0;
  return field->emit(count, options.rng ? *options.rng : vineLeafRng(), point.x(), point.y(),
                     direction, options.linger, speed);
}

// --- Art --------------------------------------------------------------------------------------

namespace {

// The release goes through resetVineLashArt(), so the debris and field lists are emptied with the
// art.
std::unique_ptr<VineLashArt>& vineArtSlot() {
  static std::unique_ptr<VineLashArt> art;
  static const CacheRegistry::Handle entry =
      fx::releasedWithBattle("vine lash art", [] { resetVineLashArt(); });
  return art;
}

// Debris by the cache key of the sheet image: an image's key lives as long as its pixels.
std::map<qint64, SheetDebris>& debrisMap() {
  static std::map<qint64, SheetDebris> map;
  return map;
}

double finiteNumber(const nlohmann::ordered_json& v, const char* what) {
  if (!v.is_number()) throw std::runtime_error(std::string(what) + " is not a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw std::runtime_error(std::string(what) + " is not finite");
  return d;
}

std::vector<double> numbers(const nlohmann::ordered_json& v, std::size_t n, const char* what) {
  if (!v.is_array() || v.size() != n)
    throw std::runtime_error(std::string(what) + " is not a list of " + std::to_string(n));
  std::vector<double> out;
  for (const auto& x : v) out.push_back(finiteNumber(x, what));
  return out;
}

}  // namespace

// Sheets are eight cells wide with the row count rounded up: 12 frames make 2 rows, and frame 11
// is column 3 of row 1. The cell height comes from the image height divided by those rows, so a
// wrong frame count can cut every cell wrongly.
std::optional<VineSheet> vineSheetOf(QString name, QImage image, int frames) {
  if (image.isNull() || frames <= 0) return std::nullopt;
  const int rows = (frames + 7) / 8;
  VineSheet s;
  s.name = std::move(name);
  s.image = image;
  s.frames = frames;
  s.cellSize = QSizeF(image.width() / 8.0, double(image.height()) / rows);
  if (s.cellSize.isEmpty()) return std::nullopt;
  for (int i = 0; i < frames; ++i)
    s.sprites.emplace_back(
        image,
        QRectF(QPointF((i % 8) * s.cellSize.width(), (i / 8) * s.cellSize.height()), s.cellSize));
  return s;
}

std::vector<Sprite> sheetFrames(const VineSheet& sheet, int n) {
  n = std::clamp(n, 0, int(sheet.sprites.size()));
  return {sheet.sprites.begin(), sheet.sprites.begin() + n};
}

const VineLashArt* vineLashArt() {
  return vineArtSlot().get();
}

// Clears everything keyed to the art together. Leaf fields still in a game are only forgotten
// here, not removed; the next request makes a new one from the new art.
void resetVineLashArt() {
  vineArtSlot().reset();
  debrisMap().clear();
  leafFields().clear();
}

// Strict by design of its checks: a missing key, wrong type, negative size or rectangle outside
// the atlas throws, and no partly read debris is returned. The caller has to catch.
SheetDebris parseSheetDebris(const nlohmann::ordered_json& entry, QImage atlas) {
  if (!entry.is_object()) throw std::runtime_error("sheet entry is not an object");
  SheetDebris d;
  d.image = atlas;
  const auto cell = numbers(entry.at("cell"), 2, "cell");
  const auto root = numbers(entry.at("root"), 2, "root");
  if (cell[0] <= 0 || cell[1] <= 0) throw std::runtime_error("cell size is not positive");
  d.cellWidth = cell[0];
  d.rootCellX = root[0];
  const auto& frames = entry.at("frames");
  if (!frames.is_array()) throw std::runtime_error("frames is not a list");
  const QRectF bounds(QPointF(0, 0), QSizeF(atlas.size()));
  for (const auto& list : frames) {
    if (!list.is_array()) throw std::runtime_error("a frame entry is not a list");
    std::vector<SheetDebrisBit> bits;
    for (const auto& b : list) {
      if (!b.is_object()) throw std::runtime_error("a bit is not an object");
      const auto r = numbers(b.at("rect"), 4, "rect");
      if (r[2] < 0 || r[3] < 0) throw std::runtime_error("a bit has a negative size");
      const QRectF rect(r[0], r[1], r[2], r[3]);
      if (!bounds.contains(rect)) throw std::runtime_error("a bit lies outside its atlas");
      const auto pos = numbers(b.at("pos"), 2, "pos");
      const auto& kind = b.at("kind");
      if (!kind.is_string()) throw std::runtime_error("kind is not a text");
      const auto& from = b.at("from");
      if (!from.is_number_integer()) throw std::runtime_error("from is not an integer");
      // Every kind other than "float" is treated as a falling bit.
      bits.push_back({rect, pos[0], pos[1], kind.get<std::string>() == "float", from.get<int>()});
    }
    d.frames.push_back(std::move(bits));
  }
  return d;
}

std::optional<SheetDebris> sheetDebrisFor(const QImage& sheetImage) {
  if (sheetImage.isNull()) return std::nullopt;
  auto it = debrisMap().find(sheetImage.cacheKey());
  if (it == debrisMap().end()) return std::nullopt;
  return it->second;
}

// A second registration for the same pixels replaces the first; a null image is ignored.
void registerSheetDebris(const QImage& sheetImage, SheetDebris debris) {
  if (!sheetImage.isNull()) debrisMap()[sheetImage.cacheKey()] = std::move(debris);
}

// Returns true at once when art is already loaded. The travel sheet and all three hoop pairs are
// required; the tiles, the charge burst and the back vines may be missing. Art is built in a local
// object, so a failed load leaves the slot empty and can be tried again.
bool loadVineLashArtFrom(const std::function<QImage(const QString&)>& image,
                         const std::function<std::optional<QString>(const QString&)>& text) {
  if (vineArtSlot()) return true;
  auto sheet = [&](const QString& name, int frames) {
    return vineSheetOf(name, image(QStringLiteral("fx/%1.png").arg(name)), frames);
  };
  auto art = std::make_unique<VineLashArt>();
  auto travel = sheet(QStringLiteral("vine_lash_travel_sheet"), 24);
  if (!travel) return false;
  art->travel = *travel;
  for (const char* name : {"narrow", "medium", "wide"}) {
    auto back = sheet(QStringLiteral("vine_lash_hoop_%1_back").arg(name), 12);
    auto front = sheet(QStringLiteral("vine_lash_hoop_%1_front").arg(name), 12);
    if (!back || !front) return false;
    art->hoops.push_back({QString::fromLatin1(name), *back, *front});
  }
  art->runtimeTiles = image(QStringLiteral("fx/vine_lash_runtime_tiles.png"));
  art->chargeBurst = sheet(QStringLiteral("vine_lash_charge_burst_sheet"), 16);
  for (const char* tier : {"common", "rare", "epic"}) {
    auto s = sheet(QStringLiteral("vine_cast_backvines_%1_sheet").arg(tier), 16);
    if (!s) {
      // The back vines are kept as a full set or not at all, so positions in the list always match
      // common, rare, epic.
      art->backVines.clear();
      break;
    }
    art->backVines.push_back(*s);
  }
  // The debris is read before the art is published; a failure there is silent and keeps the art.
  std::vector<std::pair<QString, QImage>> named{{art->travel.name, art->travel.image}};
  if (art->chargeBurst) named.emplace_back(art->chargeBurst->name, art->chargeBurst->image);
  for (const auto& b : art->backVines) named.emplace_back(b.name, b.image);
  try {
    const QImage atlas = image(QStringLiteral("fx/nature_sheet_debris.png"));
    const auto json = text(QStringLiteral("images/fx/nature_sheet_debris.json"));
    if (!atlas.isNull() && json) {
      const auto doc = parseJson(json->toStdString());
      const auto& sheets = doc.at("sheets");
      if (sheets.is_object())
        for (const auto& [name, img] : named) {
          const std::string key = name.toStdString();
          // A sheet without an entry just has no debris. When a later sheet throws, those
          // registered before it keep theirs.
          if (sheets.contains(key))
            registerSheetDebris(img, parseSheetDebris(sheets.at(key), atlas));
        }
    }
  } catch (const std::exception&) {
  }
  vineArtSlot() = std::move(art);
  return true;
}

bool loadVineLashArtFromBundle() {
  return loadVineLashArtFrom(
      [](const QString& key) { return ImageCache::shared().loadNow(key); },
      [](const QString& path) {
        return AssetBundle::shared().loadText(QStringLiteral("assets/") + path);
      });
}

// Finishes its work without suspending and drops the result, so a failed load shows only as
// vineLashArt() returning null.
QCoro::Task<> loadVineLashArt(Component&) {
  loadVineLashArtFromBundle();
  co_return;
}

// Frame 0 means fully grown: the index falls from the last frame to 0 while growing, rests at 0
// and climbs back while retracting, then there is none. With 16 frames and 0.3 s to retract, 0.1 s
// after the hold gives 15 / 3 = 5. A zero retract time ends it as soon as the hold is over.
std::optional<int> vineLashFrameAt(int n, double t, double growEnd, double holdEnd,
                                   double retractSeconds) {
  const int last = std::max(n - 1, 0);
  if (t < growEnd) {
    const double p = growEnd > 0 ? std::clamp(t / growEnd, 0.0, 1.0) : 1.0;
    return roundAway((1 - Curves::easeOut(p)) * last);
  }
  if (t < holdEnd) return 0;
  const double p = retractSeconds > 0 ? std::clamp((t - holdEnd) / retractSeconds, 0.0, 1.0) : 1.0;
  if (p >= 1) return std::nullopt;
  return roundAway(p * last);
}

// Keeps the frames whose extent in the table fits the limit, and the first one in any case. With
// the charge burst table and a limit of 100, the extents 7, 27, 46, 70 and 91 stay and 102 stops
// it, leaving 5 frames. Frames beyond the table are cut too.
std::vector<Sprite> growthUpTo(std::vector<Sprite> frames, const std::vector<double>& table,
                               std::optional<double> maxTexels) {
  if (!maxTexels || frames.empty()) return frames;
  std::size_t i = 1;
  while (i < frames.size() && i < table.size() && table[i] <= *maxTexels) ++i;
  frames.resize(i);
  return frames;
}

const std::vector<double>& chargeBurstGrowthTable() {
  // One extent per frame of the 16-frame sheet. The values must not decrease, because growthUpTo()
  // stops at the first one over the limit.
  static const std::vector<double> t{7,   27,  46,  70,  91,  102, 112, 120,
                                     123, 127, 129, 131, 132, 132, 132, 132};
  return t;
}

const std::vector<double>& backVineGrowthTable(int index) {
  static const std::vector<double> tables[3] = {
      {35, 78, 89, 99, 112, 118, 157, 166, 178, 187, 226, 242, 253, 267, 281, 300},
      {46, 105, 119, 133, 150, 157, 210, 221, 237, 249, 301, 322, 337, 356, 375, 400},
      {58, 131, 149, 166, 187, 196, 263, 277, 296, 312, 377, 403, 421, 445, 469, 500}};
  // An index outside the three tables uses the nearest one.
  return tables[std::clamp(index, 0, 2)];
}

// --- Fighters ---------------------------------------------------------------------------------

QPointF fighterFloorPoint(const PositionComponent* f) {
  // A lifted fighter's floor lies below its y, hence the added lift height. Other components count
  // as standing at their own position, and null gives the origin.
  if (auto* fc = dynamic_cast<const FighterComponent*>(f)) return fc->floorPoint();
  if (auto* fx = dynamic_cast<const fx::FxFighter*>(f)) return {f->x(), f->y() + fx->liftHeight()};
  return f ? f->position().value() : QPointF();
}

double fighterFloorY(const PositionComponent* f) {
  if (auto* fx = dynamic_cast<const fx::FxFighter*>(f)) return fx->floorY();
  return f ? f->y() : 0;
}

bool fighterFacesLeft(const PositionComponent* f) {
  if (auto* fx = dynamic_cast<const fx::FxFighter*>(f)) return fx->isVlipped();
  return false;
}

double fighterFootOffsetX(const PositionComponent* f) {
  if (auto* fc = dynamic_cast<const FighterComponent*>(f)) return fc->footOffsetX();
  return 0;
}

// Being removed already counts as absent, as does having no game above it.
bool fighterPresent(const PositionComponent* f) {
  return f && !f->isRemoving() && !f->isRemoved() && f->findGame() != nullptr;
}

// Debris normally goes in front of all fighters, at the highest priority plus 2. A point within
// 22% of a fighter's width of its x and above its floor goes behind it instead. With priorities 5
// and 8, a point 30 from the first, 200 wide, gets 4; a point near neither gets 10.
int vineDebrisPriority(const std::vector<PositionComponent*>& fighters, QPointF point) {
  std::optional<int> best;
  int top = 0;
  for (auto* f : fighters) {
    if (!f || f->isRemoving() || f->isRemoved()) continue;
    top = std::max(top, f->priority() + 2);
    if (std::abs(point.x() - f->x()) < 0.22 * f->width() && point.y() < fighterFloorY(f))
      best = best ? std::min(*best, f->priority() - 1) : f->priority() - 1;
  }
  return best ? *best : top;
}

// --- Frame pieces ------------------------------------------------------------------------------

VineLashFramePiece::VineLashFramePiece(std::vector<Sprite> frames, QPointF position, QSizeF size,
                                       VineLashFramePieceOptions options)
    : PositionComponent(position, size, options.anchor),
      clip(options.clip),
      clipRows(options.clipRows),
      debrisPriority(std::move(options.debrisPriority)),
      floatBits(options.floatBits),
      maxBits(options.maxBits),
      frames_(std::move(frames)) {
  setPriority(options.priority);
  paint_.nearest = true;
  // Debris is looked up once, by the sheet image of the first frame, so it has to be registered
  // before the piece is built.
  if (!frames_.empty()) debris_ = sheetDebrisFor(frames_.front().image());
}

void VineLashFramePiece::setFrame(int n) {
  frame_ = n;
  // Bits fly only when the piece grows past its furthest frame so far; shrinking or growing again
  // throws none.
  if (n <= lastFrame_) return;
  const int old = lastFrame_;
  lastFrame_ = n;
  // When a sheet is split between clipped pieces, only the one holding the top left corner throws,
  // or each bit would appear twice. In the charge burst that is the back piece.
  const bool holdsTopLeft = (!clip || clip->first <= 0) && (!clipRows || clipRows->first <= 0);
  if (debris_ && holdsTopLeft) throwBits(old, n);
}

void VineLashFramePiece::throwBits(int from, int to) {
  // The list used belongs to the last frame this piece can reach, so growth cut short throws the
  // bits of its own final frame.
  const int k = int(frames_.size()) - 1;
  if (k < 0 || std::size_t(k) >= debris_->frames.size()) return;
  Game* game = findGame();
  if (!game || debris_->cellWidth <= 0) return;
  // Converts sheet pixels to the drawn size: a cell of 128 drawn 256 wide doubles every offset.
  const double c = width() / debris_->cellWidth;
  const double rootX = toAbsolute(QPointF(debris_->rootCellX * c, 0)).x();
  for (const auto& bit : debris_->frames[std::size_t(k)]) {
    if (maxBits && bitsThrown_ >= *maxBits) return;
    // Open at the start and closed at the end, so a jump from frame 3 to 5 throws the bits of 4
    // and 5, and none is thrown again on the next step.
    if (!(from < bit.from && bit.from <= to)) continue;
    if (bit.floats && !floatBits) continue;
    const QPointF centre = toAbsolute(
        QPointF((bit.x + bit.rect.width() / 2) * c, (bit.y + bit.rect.height() / 2) * c));
    std::unique_ptr<fx::ParticleFlight> flight;
    if (bit.floats)
      flight = std::make_unique<fx::FireSpark>(rng_);
    else
      flight = std::make_unique<fx::ParticleFall>(rng_, centre.x() >= rootX ? 1.0 : -1.0);
    std::optional<int> p = debrisPriority ? debrisPriority(centre) : std::nullopt;
    game->add(std::make_unique<fx::PieceParticle>(
        std::move(flight), [centre] { return centre; }, p ? *p : priority() + 1, debris_->image,
        bit.rect, 256 * c, debrisPriority));
    ++bitsThrown_;
  }
}

void VineLashFramePiece::render(QPainter& painter) {
  // Written as a negation so that an opacity that is not a number also draws nothing.
  if (!(opacity > 0) || frames_.empty()) return;
  paint_.opacity = std::clamp(opacity, 0.0, 1.0);
  const bool clipped = clip || clipRows;
  if (clipped) {
    // Clips are fractions of the piece's size, and a missing axis means its full extent.
    // Intersecting keeps any clip already set by a parent.
    const auto cx = clip.value_or(std::pair{0.0, 1.0});
    const auto cy = clipRows.value_or(std::pair{0.0, 1.0});
    painter.save();
    painter.setClipRect(QRectF(width() * cx.first, height() * cy.first,
                               width() * (cx.second - cx.first), height() * (cy.second - cy.first)),
                        Qt::IntersectClip);
  }
  // A frame number out of range shows the nearest frame.
  frames_[std::size_t(std::clamp(frame_, 0, int(frames_.size()) - 1))].render(
      painter, QRectF(QPointF(0, 0), size()), paint_);
  if (clipped) painter.restore();
}

// --- Charge burst ------------------------------------------------------------------------------

VineLashChargeBurst::VineLashChargeBurst(VineLashFramePiece* back, PositionComponent* fighter,
                                         VineLashFramePiece* front,
                                         std::vector<PositionComponent*> nearby, double holdSeconds)
    : back_(back), fighter_(fighter), front_(front), holdSeconds_(holdSeconds) {
  for (auto* n : nearby) nearby_.emplace_back(n);
}

void VineLashChargeBurst::update(double dt) {
  elapsed_ += dt;
  auto* back = back_.get();
  auto* front = front_.get();
  if (auto* f = fighter_.get(); f && back && front) {
    // The back piece stays just behind the fighter. The front piece goes above the fighter and
    // above any neighbour whose floor is higher on the screen than the piece, since that one
    // stands farther away. Rechecked each step because priorities can change.
    int a = f->priority();
    for (auto& r : nearby_)
      if (auto* n = r.get(); n && !n->isRemoving() && fighterFloorY(n) < front->y())
        a = std::max(a, n->priority());
    if (back->priority() != f->priority() - 1) back->setPriority(f->priority() - 1);
    if (front->priority() != a + 1) front->setPriority(a + 1);
  }
  const int n = back ? back->frameCount() : 0;
  // Grows for 0.14 s, holds, and retracts for 0.3 s: a hold of 0.5 s ends at 0.64 s and the burst
  // is gone at 0.94 s.
  const auto r = vineLashFrameAt(n, elapsed_, 0.14, holdSeconds_ + 0.14, 0.3);
  // The pieces and this driver end together, also when one piece has vanished early.
  if (!r || !back || !front) {
    if (back) back->removeFromParent();
    if (front) front->removeFromParent();
    removeFromParent();
    return;
  }
  // The returned index has 0 as fully grown while these frames run from small to large, so it is
  // turned round: with 16 frames, 15 becomes frame 0 and 0 becomes frame 15. Both halves get the
  // same frame so that they join.
  back->setFrame(n - 1 - *r);
  front->setFrame(n - 1 - *r);
}

// Leaves and dust are started before the art is checked, so a null result means no burst animation
// and not that nothing was spawned. Null is also returned without a fighter, and then nothing
// starts.
VineLashChargeBurst* spawnVineLashChargeBurst(Component& game, PositionComponent* fighter,
                                              const VineKit& kit, ChargeBurstOptions options) {
  if (!fighter) return nullptr;
  const double t = fighter->width() / 256;
  const QPointF base = options.at ? *options.at : fighterFloorPoint(fighter);
  const double f = fighterFacesLeft(fighter) ? -1 : 1;
  for (double d : {f, -f})
    if (auto* field = vineLeafFieldOf(game, kit.leafPool, t))
      field->emit(kit.burstLeafCount / 2, vineLeafRng(), base.x(), base.y() - 12 * t, d, 0.3, 1.8);
  if (options.dust) spawnVineDust(game, base, fighter->priority() + 1, t);
  const VineLashArt* art = vineLashArt();
  if (!art || !art->chargeBurst) return nullptr;
  const QSizeF size = art->chargeBurst->cellSize * t * options.pixelScale;
  auto frames =
      growthUpTo(sheetFrames(*art->chargeBurst, 16), chargeBurstGrowthTable(), options.maxTexels);
  const QPointF pos(base.x(), base.y() + 0.14 * size.height());
  std::vector<PositionComponent*> sorted{fighter};
  sorted.insert(sorted.end(), options.nearby.begin(), options.nearby.end());
  VineLashFramePieceOptions bo;
  // The back piece shows the rows above 74% of the height and the front piece those below. Both
  // clips must share that value, or the burst shows a gap or a doubled band.
  bo.clipRows = std::pair{0.0, 0.74};
  bo.priority = fighter->priority() - 1;
  bo.floatBits = options.leafBits;
  bo.debrisPriority = [sorted](QPointF p) -> std::optional<int> {
    return vineDebrisPriority(sorted, p);
  };
  VineLashFramePieceOptions fo;
  fo.clipRows = std::pair{0.74, 1.0};
  fo.priority = fighter->priority() + 1;
  auto* back = game.add(std::make_unique<VineLashFramePiece>(frames, pos, size, bo));
  auto* front = game.add(std::make_unique<VineLashFramePiece>(frames, pos, size, fo));
  // The component passed in may itself be the game, which is tried when it finds no game above it.
  if (auto* g = game.findGame() ? game.findGame() : dynamic_cast<Game*>(&game))
    fx::pinPiecesToFloor(g, {back, front}, base);
  return game.add(std::make_unique<VineLashChargeBurst>(back, fighter, front, options.nearby,
                                                        options.holdSeconds));
}

VineLashChargeBurst* spawnVineExplosion(Component& game, PositionComponent* fighter,
                                        const VineKit& kit, ChargeBurstOptions options) {
  options.pixelScale = 1;
  return spawnVineLashChargeBurst(game, fighter, kit, std::move(options));
}

void spawnVineDust(Component& game, QPointF point, int priority, double texel) {
  NatureMotesOptions o;
  o.clodShare = 1.0;
  o.hostPriority = priority - 1;
  // Multiplying by 256 turns the texel back into a fighter's width, the reverse of the division in
  // the charge burst.
  spawnNatureMotes(game, point, 4, texel * 256, 0.07, 0.02, o);
}

}  // namespace grivvet::game
