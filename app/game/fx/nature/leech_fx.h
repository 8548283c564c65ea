#pragma once
// The leech: its per-turn tick on the drained fighter and the floor puff under it.

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "models/slot_enums.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet
namespace grivvet::fx {
class TimelinePlayer;
struct FighterSilhouette;
struct FxTimeline;
struct FxTrack;
}  // namespace grivvet::fx

namespace grivvet::game {

// --- Leech hits -------------------------------------------------------------------------------

// The victim's hit: a body-fitted choreography for the five signature drains, else the generic
// hit with a burst after it for rarer abilities. Shakes the camera.
void spawnLeechHit(Component& game, PositionComponent* victim, const std::string& abilityId,
                   ItemRarity rarity);
// Each gives its first piece, or null when that timeline is missing (later pieces still come).
fx::TimelinePlayer* spawnLeechBiteHit(Component& game, PositionComponent* victim,
                                      std::optional<QPointF> floorAt = std::nullopt);
fx::TimelinePlayer* spawnDrainingClawsHit(Component& game, PositionComponent* victim);
fx::TimelinePlayer* spawnLeechTuskHit(Component& game, PositionComponent* victim);
fx::TimelinePlayer* spawnFeedingFrenzyHit(Component& game, PositionComponent* victim);
fx::TimelinePlayer* spawnNightFangHit(Component& game, PositionComponent* victim);
fx::TimelinePlayer* spawnLeechExplosion(Component& game, PositionComponent* victim);

// The victim's body span now as (bottom, top) fractions of the frame height: the idle frame's
// when the idle pose shows a frame of the list, else the upper medians; none without frames.
std::optional<std::pair<double, double>> leechBodySpan(const fx::FighterSilhouette& silhouette,
                                                       std::optional<int> idleFrame);
// How far to move position keys drawn for the reference body so the anchor height lands on the
// same relative place of this body (never stretched past the reference size).
double leechBodyShift(double bottom, double top, double anchorHeight);
using LeechTrackFilter = std::function<bool(const fx::FxTrack&)>;
// The timeline with shift added to the y of every position key of the tracks the filter keeps
// (all tracks without a filter).
fx::FxTimeline leechShifted(const fx::FxTimeline& timeline, const LeechTrackFilter& filter,
                            double shift);
fx::FxTimeline leechOnBody(const fx::FxTimeline& timeline, const PositionComponent* victim,
                           const LeechTrackFilter& filter, double anchorHeight);
fx::FxTimeline leechBiteRibbonsOnBody(const fx::FxTimeline& timeline,
                                      const PositionComponent* victim);
double leechBiteSizeScale(const PositionComponent* victim);

// When each next piece starts and when the drain may begin, read from the loaded timelines.
double leechBurstDelay();
double drainingClawsDrainDelay();
double leechTuskColumnDelay();
double leechTuskDrainDelay();
double feedingFrenzySnapDelay();
double feedingFrenzyDrainDelay();
double nightFangDrinkDelay();
double nightFangDrainDelay();
double nightFangRingDelay();

// --- Ticks --------------------------------------------------------------------------------------

// A floor puff and the tick timeline on the fighter; null without the tick timeline.
fx::TimelinePlayer* spawnLeechTick(Component& game, PositionComponent* fighter);
// The puff stays on the floor where the fighter stood; null without its timeline.
fx::TimelinePlayer* spawnLeechFloorPuff(Component& game, PositionComponent* fighter);
// The leech tick a status tick of that name starts on the drained fighter: one for every bleed
// status except the leech bite's own damage over time.
void spawnLeechTickFor(Component& game, PositionComponent* fighter, const QString& statusName);
// The first damage-over-time name among the target effects of "wolf_bite" (read once).
const QString& kLeechBiteDotName();

}  // namespace grivvet::game
