#pragma once
// Tech glyphs (a pooled per-scene field) and focus lines, and the missile-bit and drone spawns.

#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

#include "fx/fx_timeline_spawn.h"

namespace grivvet::game {
class VineLeafField;
struct VineLeafTile;
}  // namespace grivvet::game

namespace grivvet::fx {

class FxHost;

// Up to `count` glyphs at the point towards `direction`; the number emitted.
int spawnTechGlyphs(Component& scene, QPointF at, int count, double direction, double width,
                    double speed = 1);
// The scene's glyph field at the first emission's scale; null without the "tech_glyphs" sheet.
game::VineLeafField* techGlyphField(Component& scene, double scale);
// The 54 tiles of the glyph sheet, packed left to right with a 1 px gap.
const std::vector<game::VineLeafTile>& techGlyphTiles();
// 3 x width / 256 (1 when the width is not positive), at least 1.5.
double techFocusLineScale(double width);
void spawnTechFocusLines(Component& scene, PositionComponent* host, double width, double seconds,
                         std::optional<QPointF> focus = std::nullopt);

// The missile body on a new anchor at `from`, mirrored when flying left; the caller moves it.
FloorBurstAnchor* spawnTechMissileFlight(FxHost& scene, QPointF from, QPointF to, double width);
void spawnTechMissileHit(FxHost& scene, PositionComponent* target, double fromX);
void spawnTechMissileBitCast(FxHost& scene, PositionComponent* caster);
// The forming of a deployed drone at a moving point; onDone once it has played.
void spawnTechDroneForm(FxHost& scene, std::function<QPointF()> at, bool mirrored,
                        std::function<void()> onDone, double width, double size);

// A floor anchor that rides a moving point.
class TechRidingPoint : public FloorBurstAnchor {
 public:
  TechRidingPoint(std::function<QPointF()> at, double width);
  void update(double dt) override;

 private:
  std::function<QPointF()> at_;
};

}  // namespace grivvet::fx
