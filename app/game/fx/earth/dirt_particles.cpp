/*
 * Loads the dirt atlas into one shared slot and throws bursts of clods cut from it. The slot has
 * to be filled before spawnDirtBurst adds anything; until then a burst comes back empty. For each
 * clod, pickDirtClod draws size, piece, direction and start from one shared generator, and the
 * result feeds a flight and a particle. The clods of a burst share a vector of origins, which a
 * floor pin can shift while they are in the air.
 */
#include "fx/earth/dirt_particles.h"
#include "fx/fx_sheet_registry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/floor_pin.h"
#include "fx/particle_flight.h"
#include "fx/piece_particle.h"
#include "utils/json_text.h"

namespace grivvet::game {

namespace {
std::unique_ptr<DirtAtlas>& dirtSlot() {
  static std::unique_ptr<DirtAtlas> atlas;
  // Static, so the release callback is registered once, on the first use of the slot.
  static const CacheRegistry::Handle entry =
      fx::releasedWithBattle("dirt particle atlas", [] { dirtSlot().reset(); });
  return atlas;
}
VisualRandom& dirtRng() {
  static VisualRandom rng;
  return rng;
}
}  // namespace

const DirtAtlas* dirtAtlas() {
  return dirtSlot().get();
}

void setDirtAtlasForTest(std::unique_ptr<DirtAtlas> atlas) {
  dirtSlot() = std::move(atlas);
}

std::optional<std::array<std::vector<QRectF>, 3>> parseDirtPieces(
    const nlohmann::ordered_json& json, QSize atlasSize) {
  if (!json.is_object() || !json.contains("pieces") || !json.at("pieces").is_array())
    return std::nullopt;
  std::array<std::vector<QRectF>, 3> out;
  const QRectF bounds(QPointF(0, 0), QSizeF(atlasSize));
  for (const auto& p : json.at("pieces")) {
    if (!p.is_object() || !p.contains("rect") || !p.contains("size")) return std::nullopt;
    const auto& r = p.at("rect");
    if (!r.is_array() || r.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
      if (!r[std::size_t(i)].is_number()) return std::nullopt;
      v[i] = r[std::size_t(i)].get<double>();
      if (!std::isfinite(v[i])) return std::nullopt;
    }
    const QRectF rect(v[0], v[1], v[2], v[3]);
    if (!(v[2] > 0 && v[3] > 0) || !bounds.contains(rect)) return std::nullopt;
    if (!p.at("size").is_string()) return std::nullopt;
    const std::string size = p.at("size").get<std::string>();
    if (size == "small")
      out[0].push_back(rect);
    else if (size == "medium")
      out[1].push_back(rect);
    else if (size == "large")
      out[2].push_back(rect);
    else
      return std::nullopt;
  }
  return out;
}

QCoro::Task<> loadDirtParticles(Component&) {
  if (dirtSlot()) co_return;
  try {
    const QImage image = ImageCache::shared().loadNow(QStringLiteral("fx/dirt_particles.png"));
    const auto text =
        AssetBundle::shared().loadText(QStringLiteral("assets/images/fx/dirt_particles.json"));
    if (image.isNull() || !text) co_return;
    auto pieces = parseDirtPieces(parseJson(text->toStdString()), image.size());
    if (!pieces) co_return;
    auto atlas = std::make_unique<DirtAtlas>();
    atlas->image = image;
    atlas->rects = std::move(*pieces);
    // Filled only once image and pieces are both ready, so dirtAtlas never exposes half an atlas.
    dirtSlot() = std::move(atlas);
  } catch (const std::exception&) {
  }
}

std::pair<double, double> dirtSizeShares(double power) {
  const double p = std::clamp(power, 0.0, 3.0);
  // Power 1 gives 0.18 large and 0.33 medium, leaving 0.49 small; at power 3 the caps of 0.35 and
  // 0.45 apply, leaving 0.2.
  return {std::min(0.1 * p + 0.08, 0.35), std::min(0.08 * p + 0.25, 0.45)};
}

std::optional<DirtClodPick> pickDirtClod(VisualRandom& random, const DirtAtlas& atlas, double power,
                                         double direction, QPointF at, double size, double floorY) {
  const auto [large, medium] = dirtSizeShares(power);
  const double u = random.nextDouble();
  const DirtSize chosen = u < large            ? DirtSize::large
                          : u < large + medium ? DirtSize::medium
                                               : DirtSize::small;
  std::optional<DirtSize> kind;
  // When the drawn size has no pieces, another list stands in, tried in the order medium, small,
  // large.
  for (DirtSize s : {chosen, DirtSize::medium, DirtSize::small, DirtSize::large})
    if (!atlas.of(s).empty()) {
      kind = s;
      break;
    }
  if (!kind) return std::nullopt;
  const auto& list = atlas.of(*kind);
  DirtClodPick pick{*kind, list[std::size_t(random.nextInt(int(list.size())))], 1, at, 0};
  // A given direction uses no random draw, so the draws that follow come one place earlier in the
  // sequence than in the random case.
  if (direction > 0)
    pick.direction = 1;
  else if (direction < 0)
    pick.direction = -1;
  else
    pick.direction = random.nextInt(2) == 0 ? 1 : -1;
  pick.origin.rx() += (random.nextDouble() - 0.5) * size * 0.08;
  const double unit = size / fx::kFlightUnitsPerGrid;
  // Turns the drop to the floor into flight units. Up to 6 per cent of size is added at random so
  // clods settle at different depths, std::max keeps the floor from lying above the start, and a
  // size of 0 or less gives no drop instead of a division by zero.
  pick.floorOffset =
      unit > 0
          ? std::max(0.0, (floorY + random.nextDouble() * 0.06 * size - pick.origin.y()) / unit)
          : 0;
  return pick;
}

std::vector<fx::PieceParticle*> spawnDirtBurst(Component& parent, QPointF at, int count,
                                               int priority,
                                               std::function<std::optional<int>(QPointF)> sortBy,
                                               double size, double power,
                                               DirtBurstOptions options) {
  std::vector<fx::PieceParticle*> out;
  const DirtAtlas* atlas = dirtAtlas();
  if (!atlas || count < 1) return out;
  auto& rng = dirtRng();
  const double floorY = options.floorY.value_or(at.y());
  // Shared origins, so a floor pin can move the clods while they fly.
  auto origins = std::make_shared<std::vector<QPointF>>();
  origins->reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const auto pick = pickDirtClod(rng, *atlas, power, options.direction, at, size, floorY);
    if (!pick) continue;
    auto flight =
        std::make_unique<fx::ParticleLanding>(rng, pick->floorOffset, pick->direction, power);
    // Taken from the vector and not from i, which would run ahead after a skipped clod.
    const std::size_t index = origins->size();
    origins->push_back(pick->origin);
    out.push_back(parent.add(std::make_unique<fx::PieceParticle>(
        std::move(flight), [origins, index] { return (*origins)[index]; }, priority, atlas->image,
        pick->source, size, sortBy)));
  }
  if (options.floorPinned && !out.empty()) {
    std::vector<QPointF*> points;
    for (auto& p : *origins) points.push_back(&p);
    std::vector<Component::Ref<fx::PieceParticle>> refs(out.begin(), out.end());
    // The predicate turns true once every clod is gone. Its capture of origins also keeps the
    // points alive for as long as the predicate itself is held.
    fx::pinPointsToFloor(parent.findGame(), points, at, [refs, origins] {
      return std::all_of(refs.begin(), refs.end(), [](const auto& r) { return !r.get(); });
    });
  }
  return out;
}

}  // namespace grivvet::game
