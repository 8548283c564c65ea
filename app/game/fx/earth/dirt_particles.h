#pragma once
// Dirt clods cut from the dirt atlas and thrown as landing pieces, and stone motes on the floor
// (the least of the earth family the nature effects use).

#include <QImage>
#include <QPointF>
#include <QRectF>
#include "qt_keywords.h"

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/position_component.h"

namespace grivvet::fx {
class PieceParticle;
}

namespace grivvet::game {

class NatureMote;

struct DirtAtlas {
  QImage image;
  std::vector<QRectF> small, medium, large;
};
// The atlas once loaded, else null.
const DirtAtlas* dirtAtlas();
QCoro::Task<> loadDirtParticles(Component& game);

struct DirtBurstOptions {
  std::optional<double> direction;
  bool floorPinned = false;
  std::optional<double> floorY;
};
std::vector<fx::PieceParticle*> spawnDirtBurst(Component& parent, QPointF at, int count,
                                               int priority,
                                               std::function<std::optional<int>(QPointF)> sortBy,
                                               double size, double strength,
                                               DirtBurstOptions options = {});
std::vector<NatureMote*> spawnStoneFloorMoteList(Component& game, QPointF at, int count,
                                                 double width, int hostPriority);

}  // namespace grivvet::game
