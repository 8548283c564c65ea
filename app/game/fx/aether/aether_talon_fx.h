#pragma once
// The aether family's shared look (the additive bloom halo of sprite clips, the per-scene mote
// field) and the talon's charge, dash motes and hit rune.

#include <QPointF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fx/timeline/fx_timeline.h"

namespace grivvet {
class Component;
class PositionComponent;
class VisualRandom;
}  // namespace grivvet

namespace grivvet::game {
class VineLeafField;
struct VineLeafTile;
}  // namespace grivvet::game

namespace grivvet::fx {

class FxHost;
class TimelinePlayer;

enum class AetherBloom { off, light, medium };
// "AetherBloom.<name>".
std::string aetherBloomText(AetherBloom bloom);

struct AetherBloomRing {
  int radius;
  double alpha;
};
const std::vector<AetherBloomRing>& aetherBloomRings(AetherBloom bloom);
// The default strength, fixed at first use (light unless configured otherwise).
AetherBloom aetherTalonBloomDefault();

// Every sprite clip preceded in its track by additive copies one (and two) source pixels away.
FxTimeline aetherTalonBloomed(const FxTimeline& timeline, AetherBloom strength);
FxTimeline aetherTalonBloomed(const FxTimeline& timeline);

// Starts a timeline on a host (its width) with the default bloom; null when the store lacks it.
struct AetherSpawn {
  bool bloom = true;
  std::optional<bool> mirrored;
  double sizeScale = 1;
  bool worldLocked = true;
  std::optional<QPointF> feet;  // no host: a floor point
  double width = 140;
};
TimelinePlayer* spawnAetherTimeline(Component& game, const std::string& id, PositionComponent* host,
                                    const AetherSpawn& options = {});

// The scene's mote field (the first call's scale holds), or null without the mote sheet.
game::VineLeafField* aetherTalonMoteField(Component& game, double scale);
struct AetherMotes {
  QPointF at;
  int count = 0;
  double dir = 1;
  double fighterBox = 256;
  double speed = 1;
};
int spawnAetherTalonMotes(Component& game, const AetherMotes& motes);

// The generator every aether mote emission draws from.
VisualRandom& aetherMoteRandom();

// The points in time t = 0, step, 2 step, ... built by repeated addition while below `seconds`.
std::vector<double> steppedTimes(double step, double seconds);

void spawnAetherTalonCharge(FxHost& scene, PositionComponent* fighter, double feetScale = 1);
TimelinePlayer* spawnAetherFeetLoop(Component& game, PositionComponent* fighter,
                                    double sizeScale = 1);
void releaseAetherTalonHeld(PositionComponent* fighter);
void releaseAetherFeetLoop(PositionComponent* fighter);
void spawnAetherTalonDashMotes(FxHost& scene, PositionComponent* fighter, double seconds);
void spawnAetherTalonHitRune(FxHost& scene, PositionComponent* attacker, PositionComponent* target);

// Registry sizes (tests).
int aetherHeldCount();
int aetherFeetLoopCount();

// The 28 tiles of the sheet "aether_talon_motes".
const std::vector<game::VineLeafTile>& aetherTalonMoteTiles();

}  // namespace grivvet::fx
