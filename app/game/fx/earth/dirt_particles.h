#pragma once
// Dirt clods cut from the dirt atlas, thrown from a point: they fly, land on a floor line, hop once
// and fade. Clod sizes are shared out by the strength of the blow.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include "qt_keywords.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>
#include <nlohmann/json_fwd.hpp>

#include "engine/position_component.h"

namespace grivvet {
class VisualRandom;
}
namespace grivvet::fx {
class PieceParticle;
}

namespace grivvet::game {

enum class DirtSize { small = 0, medium = 1, large = 2 };

struct DirtAtlas {
  QImage image;
  std::array<std::vector<QRectF>, 3> rects;  // by DirtSize
  const std::vector<QRectF>& of(DirtSize size) const { return rects[std::size_t(size)]; }
};
// The atlas once loaded, else null.
const DirtAtlas* dirtAtlas();
// Loads once; a failure leaves it unloaded for a later try.
QCoro::Task<> loadDirtParticles(Component& game);
// The piece lists of the JSON for an atlas of that size; none for a bad file (a wrong type, an
// unknown size name, a non-finite number or a rectangle outside the atlas).
std::optional<std::array<std::vector<QRectF>, 3>> parseDirtPieces(
    const nlohmann::ordered_json& json, QSize atlasSize);
// For tests: the atlas to use (null unloads it).
void setDirtAtlasForTest(std::unique_ptr<DirtAtlas> atlas);

// (large share, medium share); small takes the rest.
std::pair<double, double> dirtSizeShares(double power);

// One clod's draws before its flight, in the order the generator is read.
struct DirtClodPick {
  DirtSize size;
  QRectF source;
  double direction;
  QPointF origin;
  double floorOffset;  // flight units (a size of 530)
};
// None (after drawing only the size) when every list is empty.
std::optional<DirtClodPick> pickDirtClod(VisualRandom& random, const DirtAtlas& atlas, double power,
                                         double direction, QPointF at, double size, double floorY);

struct DirtBurstOptions {
  double direction = 0;  // 0: each clod left or right at random
  bool floorPinned = false;
  std::optional<double> floorY;
};
std::vector<fx::PieceParticle*> spawnDirtBurst(Component& parent, QPointF at, int count,
                                               int priority,
                                               std::function<std::optional<int>(QPointF)> sortBy,
                                               double size, double power,
                                               DirtBurstOptions options = {});

}  // namespace grivvet::game
