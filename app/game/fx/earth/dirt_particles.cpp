#include "fx/earth/dirt_particles.h"

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_motes.h"
#include "fx/particle_flight.h"
#include "fx/piece_particle.h"
#include "utils/json_text.h"

namespace grivvet::game {

namespace {
std::unique_ptr<DirtAtlas>& dirtSlot() {
  static std::unique_ptr<DirtAtlas> atlas;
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

QCoro::Task<> loadDirtParticles(Component&) {
  if (dirtSlot()) co_return;
  try {
    const QImage image = ImageCache::shared().loadNow(QStringLiteral("fx/dirt_particles.png"));
    const auto text =
        AssetBundle::shared().loadText(QStringLiteral("assets/images/fx/dirt_particles.json"));
    if (image.isNull() || !text) co_return;
    const auto json = parseJson(text->toStdString());
    auto atlas = std::make_unique<DirtAtlas>();
    atlas->image = image;
    const QRectF bounds(QPointF(0, 0), QSizeF(image.size()));
    for (const auto& p : json.at("pieces")) {
      const auto& r = p.at("rect");
      const QRectF rect(r.at(0).get<double>(), r.at(1).get<double>(), r.at(2).get<double>(),
                        r.at(3).get<double>());
      if (!rect.isValid() || !bounds.contains(rect)) co_return;
      const std::string size = p.at("size").get<std::string>();
      (size == "small"    ? atlas->small
       : size == "medium" ? atlas->medium
                          : atlas->large)
          .push_back(rect);
    }
    if (atlas->small.empty() && atlas->medium.empty() && atlas->large.empty()) co_return;
    dirtSlot() = std::move(atlas);
  } catch (const std::exception&) {
  }
}

std::vector<fx::PieceParticle*> spawnDirtBurst(Component& parent, QPointF at, int count,
                                               int priority,
                                               std::function<std::optional<int>(QPointF)> sortBy,
                                               double size, double strength,
                                               DirtBurstOptions options) {
  std::vector<fx::PieceParticle*> out;
  const DirtAtlas* atlas = dirtAtlas();
  if (!atlas || count < 1) return out;
  std::vector<QRectF> all = atlas->small;
  all.insert(all.end(), atlas->medium.begin(), atlas->medium.end());
  all.insert(all.end(), atlas->large.begin(), atlas->large.end());
  auto& rng = dirtRng();
  const double floorOffset = options.floorY && size > 0
                                 ? (*options.floorY - at.y()) / (size / fx::kFlightUnitsPerGrid)
                                 : 0;
  for (int i = 0; i < count; ++i) {
    const QRectF rect = all[std::size_t(rng.nextInt(int(all.size())))];
    const double dir = options.direction ? *options.direction : (rng.nextBool() ? 1.0 : -1.0);
    auto flight =
        std::make_unique<fx::ParticleLanding>(rng, std::max(0.0, floorOffset), dir, strength);
    out.push_back(parent.add(std::make_unique<fx::PieceParticle>(
        std::move(flight), [at] { return at; }, priority, atlas->image, rect, size, sortBy)));
  }
  return out;
}

std::vector<NatureMote*> spawnStoneFloorMoteList(Component& game, QPointF at, int count,
                                                 double width, int hostPriority) {
  NatureMotesOptions o;
  o.clodShare = 1.0;
  o.hostPriority = hostPriority;
  return spawnNatureMotes(game, at, count, width, 0.2, 0.03, o);
}

}  // namespace grivvet::game
