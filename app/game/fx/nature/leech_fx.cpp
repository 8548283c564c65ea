/*
 * Starts the drain effects on a fighter: hits built from one or more timelines, and the status
 * tick. A choreographed piece has position keys shifted to the victim's body, then leaves its host
 * and is pinned to the floor point of the hit. Later pieces run on timers, most with delays read
 * from the fade-outs of earlier timelines, so those should be loaded before a hit is spawned;
 * otherwise fixed fallbacks apply. A later piece is skipped once the victim has gone, while a
 * missing first piece does not hold back the later ones.
 */
#include "fx/nature/leech_fx.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/fighter_component.h"
#include "engine/game.h"
#include "fx/ability/ability_palette.h"
#include "fx/fighter_steps.h"
#include "fx/floor_pin.h"
#include "fx/foot_anchor.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/battle_action.h"
#include "simulation/over_time_effects.h"
#include "visuals/species_visual_config.h"

namespace grivvet::game {

namespace {

// Centre and height of the body the timelines were drawn for, as fractions of the frame height. A
// body with exactly these values gets a shift of 0.
constexpr double kReferenceCentre = 0.640625;
constexpr double kReferenceHeight = 0.6875;
constexpr double kBiteAnchor = 0.7617;

// Where a piece's fade-out begins: the second-last opacity key of the first clip, else a share of
// that clip; the fallback when the timeline or that clip is missing.
double fadeStart(const char* id, double fallback, double share = 0.75) {
  const auto t = fx::FxTimelineStore::of(id);
  if (!t || t->tracks.empty() || t->tracks.front().clips.empty()) return fallback;
  const fx::FxClip& clip = t->tracks.front().clips.front();
  const auto& keys = clip.keyframes.opacity;
  // The share counts only here: a clip of 0.8 with share 0.75 gives 0.6. With opacity keys at 0,
  // 0.1, 0.5 and 0.9 the answer is 0.5, whatever the share.
  if (keys.size() < 2) return clip.duration * share;
  return keys[keys.size() - 2].t;
}

// Needs at least one value. Takes a copy because it sorts; an even count gives the upper of the
// middle pair, so 0.1, 0.2, 0.3, 0.4 gives 0.3.
double upperMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Gives nothing outside the idle pose, since the ticker would then count the frames of another
// animation. A null victim also gives nothing, because dynamic_cast of null is null.
std::optional<int> idleFrameOf(const PositionComponent* victim) {
  auto* f = dynamic_cast<const FighterComponent*>(victim);
  auto* body = f ? f->bodySprite() : nullptr;
  if (!body || body->current() != FighterState::idle || !body->ticker()) return std::nullopt;
  return body->ticker()->currentIndex();
}

QString speciesOf(const PositionComponent* victim) {
  auto* f = dynamic_cast<const FighterComponent*>(victim);
  return f ? f->speciesName() : QString();
}

// A piece fitted to the victim's body, left where the hit happened.
fx::TimelinePlayer* spawnFitted(Component& game, PositionComponent* victim, const char* id,
                                double anchorHeight, QPointF floor) {
  fx::SpawnFxOptions o;
  o.host = victim;
  o.width = victim->width();
  // The transform holds a Ref, so a victim that has gone reads as null, which the casts in
  // speciesOf and idleFrameOf let through.
  Component::Ref<PositionComponent> ref(victim);
  o.transform = [ref, anchorHeight](const fx::FxTimeline& t) {
    return leechOnBody(t, ref.get(), {}, anchorHeight);
  };
  auto* player = fx::spawnFxTimeline(&game, id, o);
  if (!player) return nullptr;
  player->detachFromHost();
  fx::pinToFloor(gameOf(game), player, floor);
  return player;
}

// The id is kept as a bare pointer until the timer fires, so it has to be a string literal or live
// as long. The floor is that of the hit, while the body fit is worked out anew when the piece
// starts.
void laterFitted(Component& game, PositionComponent* victim, double delay, const char* id,
                 double anchorHeight, QPointF floor) {
  // Placed only while the victim is still on the stage when its time comes.
  fx::timerWhilePresent(&game, delay, game, victim,
                        [id, anchorHeight, floor](Component& g, PositionComponent* v) {
                          spawnFitted(g, v, id, anchorHeight, floor);
                        });
}

}  // namespace

// --- Leech hits -------------------------------------------------------------------------------

double leechBurstDelay() {
  return fadeStart("leech_hit_timeline", 0.4, 0.65);
}
double drainingClawsDrainDelay() {
  return fadeStart("leech_claw_timeline", 1.0);
}
double leechTuskColumnDelay() {
  return fadeStart("leech_tusk_timeline", 0.3);
}
// Delays count from the hit, so the column's own fade is added to the column's start: with both
// fallbacks, 0.3 + 0.9 = 1.2.
double leechTuskDrainDelay() {
  return leechTuskColumnDelay() + fadeStart("leech_tusk_column_timeline", 0.9);
}
double feedingFrenzySnapDelay() {
  return fadeStart("leech_frenzy_timeline", 1.17);
}
double feedingFrenzyDrainDelay() {
  return feedingFrenzySnapDelay() + 0.125;
}
double nightFangDrinkDelay() {
  return fadeStart("leech_eclipse_timeline", 0.9);
}
double nightFangDrainDelay() {
  return nightFangDrinkDelay() + 0.25;
}
// The ring waits for the drink to fade, with the fallbacks at 0.9 + 1.0 = 1.9, while the drain may
// already begin at 1.15.
double nightFangRingDelay() {
  return nightFangDrinkDelay() + fadeStart("leech_eclipse_drink_timeline", 1.0);
}

std::optional<std::pair<double, double>> leechBodySpan(const fx::FighterSilhouette& silhouette,
                                                       std::optional<int> idleFrame) {
  const auto& frames = silhouette.frames;
  if (frames.empty()) return std::nullopt;
  if (idleFrame && *idleFrame >= 0 && *idleFrame < int(frames.size())) {
    const auto& f = frames[std::size_t(*idleFrame)];
    return std::make_pair(f.bottom, f.top);
  }
  std::vector<double> bottoms, tops;
  for (const auto& f : frames) {
    bottoms.push_back(f.bottom);
    tops.push_back(f.top);
  }
  // Bottoms and tops are sorted apart, so the pair need not belong to one frame. One stretched
  // frame among many hardly moves it.
  return std::make_pair(upperMedian(bottoms), upperMedian(tops));
}

double leechBodyShift(double bottom, double top, double anchorHeight) {
  const double a = std::min(1.0, (bottom - top) / kReferenceHeight);
  return (top + bottom) / 2 + (anchorHeight - kReferenceCentre) * a - anchorHeight;
}

fx::FxTimeline leechOnBody(const fx::FxTimeline& timeline, const PositionComponent* victim,
                           const LeechTrackFilter& filter, double anchorHeight) {
  const fx::FighterSilhouette* silhouette = fx::fighterSilhouetteFor(speciesOf(victim));
  if (!silhouette) return timeline;
  const auto span = leechBodySpan(*silhouette, idleFrameOf(victim));
  if (!span) return timeline;
  return leechShifted(timeline, filter, leechBodyShift(span->first, span->second, anchorHeight));
}

fx::FxTimeline leechShifted(const fx::FxTimeline& timeline, const LeechTrackFilter& filter,
                            double shift) {
  // The shift goes into a copy, so the caller's timeline keeps its keys and repeated hits do not
  // add up.
  fx::FxTimeline out = timeline;
  for (auto& track : out.tracks) {
    if (filter && !filter(track)) continue;
    for (auto& clip : track.clips)
      for (auto& key : clip.keyframes.pos) key.y += shift;
  }
  return out;
}

fx::FxTimeline leechBiteRibbonsOnBody(const fx::FxTimeline& timeline,
                                      const PositionComponent* victim) {
  // Only tracks with "ribbons" in their name follow the body; the bite's other tracks keep their
  // drawn height.
  return leechOnBody(
      timeline, victim,
      [](const fx::FxTrack& t) { return t.name.find("ribbons") != std::string::npos; },
      kBiteAnchor);
}

// Compares the victim's head height with the bear's, both in the victim's own frame size, and
// takes the nearest step. While the list holds only 1.0 the answer is 1.0 for every victim. With
// steps 0.75 and 1.0, a ratio of 0.8 would take 0.75.
double leechBiteSizeScale(const PositionComponent* victim) {
  if (!victim) return 1.0;
  // One size step for now: every species bites at the bear's size.
  static const std::vector<double> steps{1.0};
  const QSizeF size = victim->size();
  const auto* fighter = dynamic_cast<const fx::FxFighter*>(victim);
  const auto own = fighter ? fighter->fxAnchorFraction(QStringLiteral("head")) : std::nullopt;
  const auto bearHead = visuals::speciesFxAnchor(Species::bear, QStringLiteral("head"));
  const double y = fx::resolveFxAnchor("head", size, own).y();
  const double bearY = fx::resolveFxAnchor("head", size, bearHead).y();
  // A head above the origin has a negative y. Anything else would give a meaningless ratio or
  // divide by zero.
  if (y >= 0 || bearY >= 0) return 1.0;
  const double r = y / bearY;
  double best = steps.front();
  for (double s : steps)
    if (std::abs(s - r) < std::abs(best - r)) best = s;
  return best;
}

fx::TimelinePlayer* spawnLeechBiteHit(Component& game, PositionComponent* victim,
                                      std::optional<QPointF> floorAt) {
  if (!victim) return nullptr;
  fx::SpawnFxOptions o;
  o.host = victim;
  o.width = victim->width();
  o.sizeScale = leechBiteSizeScale(victim);
  Component::Ref<PositionComponent> ref(victim);
  o.transform = [ref](const fx::FxTimeline& t) { return leechBiteRibbonsOnBody(t, ref.get()); };
  auto* player = fx::spawnFxTimeline(&game, "leech_bite_timeline", o);
  if (!player) return nullptr;
  player->detachFromHost();
  // A caller that starts the bite late passes the floor point of its hit; otherwise the victim's
  // present position counts.
  fx::pinToFloor(gameOf(game), player, floorAt.value_or(victim->position().value()));
  return player;
}

fx::TimelinePlayer* spawnDrainingClawsHit(Component& game, PositionComponent* victim) {
  if (!victim) return nullptr;
  const QPointF floor = victim->position().value();
  auto* first = spawnFitted(game, victim, "leech_claw_timeline", 0.676, floor);
  // The claws' bite comes 0.125 s later but on the floor point of the hit, even if the victim has
  // moved by then.
  fx::timerWhilePresent(&game, 0.125, game, victim, [floor](Component& g, PositionComponent* v) {
    spawnLeechBiteHit(g, v, floor);
  });
  return first;
}

fx::TimelinePlayer* spawnLeechTuskHit(Component& game, PositionComponent* victim) {
  if (!victim) return nullptr;
  const QPointF floor = victim->position().value();
  auto* first = spawnFitted(game, victim, "leech_tusk_timeline", 0.735, floor);
  laterFitted(game, victim, leechTuskColumnDelay(), "leech_tusk_column_timeline", 0.735, floor);
  return first;
}

fx::TimelinePlayer* spawnFeedingFrenzyHit(Component& game, PositionComponent* victim) {
  if (!victim) return nullptr;
  const QPointF floor = victim->position().value();
  auto* first = spawnFitted(game, victim, "leech_frenzy_timeline", 0.664, floor);
  laterFitted(game, victim, feedingFrenzySnapDelay(), "leech_frenzy_snap_timeline", 0.664, floor);
  // The mark follows the snap by 0.125 and is fitted at its own, slightly lower anchor height.
  laterFitted(game, victim, feedingFrenzyDrainDelay(), "leech_frenzy_mark_timeline", 0.683, floor);
  return first;
}

fx::TimelinePlayer* spawnNightFangHit(Component& game, PositionComponent* victim) {
  if (!victim) return nullptr;
  const QPointF floor = victim->position().value();
  auto* first = spawnFitted(game, victim, "leech_eclipse_timeline", 0.703, floor);
  laterFitted(game, victim, nightFangDrinkDelay(), "leech_eclipse_drink_timeline", 0.703, floor);
  laterFitted(game, victim, nightFangRingDelay(), "leech_eclipse_ring_timeline", 0.703, floor);
  return first;
}

fx::TimelinePlayer* spawnLeechExplosion(Component& game, PositionComponent* victim) {
  if (!victim) return nullptr;
  fx::SpawnFxOptions o;
  o.host = victim;
  o.width = victim->width();
  // Not detached, unlike the fitted pieces: the burst stays with its host.
  return fx::spawnFxTimeline(&game, "leech_explosion_timeline", o);
}

void spawnLeechHit(Component& game, PositionComponent* victim, const std::string& abilityId,
                   ItemRarity rarity) {
  if (!victim) return;
  if (auto* host = fx::fxHostOf(&game)) host->shakeCamera(3);
  // The signature drains play the same at any rarity; only the generic branch looks at it.
  if (abilityId == "wolf_bite") {
    spawnLeechBiteHit(game, victim);
  } else if (abilityId == "scratch") {
    spawnDrainingClawsHit(game, victim);
  } else if (abilityId == "tusk_gore") {
    spawnLeechTuskHit(game, victim);
  } else if (abilityId == "blood_frenzy") {
    spawnFeedingFrenzyHit(game, victim);
  } else if (abilityId == "night_fang") {
    spawnNightFangHit(game, victim);
  } else {
    fx::SpawnFxOptions o;
    o.host = victim;
    o.width = victim->width();
    fx::spawnFxTimeline(&game, "leech_hit_timeline", o);
    if (rarity != ItemRarity::common)
      fx::timerWhilePresent(&game, leechBurstDelay(), game, victim,
                            [](Component& g, PositionComponent* v) { spawnLeechExplosion(g, v); });
  }
}

// --- Ticks --------------------------------------------------------------------------------------

fx::TimelinePlayer* spawnLeechFloorPuff(Component& game, PositionComponent* fighter) {
  if (!fighter) return nullptr;
  fx::SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  auto* puff = fx::spawnFxTimeline(&game, "leech_floor_timeline", o);
  if (!puff) return nullptr;
  puff->detachFromHost();
  fx::pinToFloor(gameOf(game), puff, fighter->position().value());
  return puff;
}

fx::TimelinePlayer* spawnLeechTick(Component& game, PositionComponent* fighter) {
  if (!fighter) return nullptr;
  // Puff and tick do not depend on each other: either still plays when the other's timeline is
  // missing. The puff's result is dropped, so null here speaks only of the tick.
  spawnLeechFloorPuff(game, fighter);
  fx::SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  return fx::spawnFxTimeline(&game, "leech_tick_timeline", o);
}

void spawnLeechTickFor(Component& game, PositionComponent* fighter, const QString& statusName) {
  if (fx::ability::elementForStatusName(statusName.toStdString()) == "bleed" &&
      statusName != kLeechBiteDotName())
    spawnLeechTick(game, fighter);
}

const QString& kLeechBiteDotName() {
  // Filled on the first call and kept for the whole process, even when the lookup finds nothing,
  // so the abilities have to be available by then.
  static const QString name = [] {
    if (auto a = BattleAction::getById("wolf_bite"))
      for (const auto& e : a->targetEffects)
        if (e && e->is<DoTEffect>()) return QString::fromStdString(e->name.str());
    return QString();
  }();
  return name;
}

}  // namespace grivvet::game
