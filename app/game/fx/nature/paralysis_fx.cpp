/*
 * Plays the paralysis cast as a set of timers whose moments are read from the clips of a timeline,
 * and works out how many turns the victim loses. playParalysis hands a shared completion to
 * startParalysis, which starts the caster's effects, the letterbox and the zoom, then schedules
 * creep, lift, lock and landing on the victim and finally completes the cast. The poison on the
 * floor runs on its own timer and can outlast the cast. The turn count comes from the battle log,
 * or from the stun effect if the log has no answer, and feeds a separate callout beside the
 * victim.
 */
#include "fx/nature/paralysis_fx.h"

#include <QColor>

#include <algorithm>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/position_component.h"
#include "engine/timer_component.h"
#include "fx/character/character_fx.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/edge_glow.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/poison/poison_fx.h"
#include "fx/poison/poison_pool.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "log/diagnostic_log.h"
#include "simulation/protective_effects.h"

namespace grivvet::fx {

namespace {

// Returns the first match in track order, as a pointer into the timeline, so it is valid only
// while that timeline lives and stays unchanged.
const FxClip* clipOf(const FxTimeline& timeline, FxClipKind kind) {
  for (const FxTrack& track : timeline.tracks)
    for (const FxClip& clip : track.clips)
      if (clip.kind == kind) return &clip;
  return nullptr;
}

const BubbleSwarmShape& seizeShape() {
  static const BubbleSwarmShape s =
      BubbleSwarmShape{18, 0, 0, 0.22, 0.42, 0.7, 1.2, 0.05, 1.4, 0.02, 8, 18, 0.3, 0.3, 0.22};
  return s;
}

void setHeldAloft(PositionComponent* fighter, bool held) {
  if (auto* f = dynamic_cast<game::FighterComponent*>(fighter)) f->isLifted = held;
}

// Adds the lift height to y, which grows downwards, so floor effects land on the ground below a
// raised fighter and not in the air at its feet.
QPointF liftedFeet(PositionComponent* fighter) {
  const FxFighter* fx = asFxFighter(fighter);
  return fighter->position().value() + QPointF(0, fx ? fx->liftHeight() : 0);
}

// Looks at direct children only; a glow nested deeper is not found.
bool hasGlow(const Component* fighter) {
  for (const auto& c : fighter->children())
    if (c->is<FighterEdgeGlow>() || c->is<game::BodyGlow>()) return true;
  return false;
}

}  // namespace

ParalysisTimes paralysisTimes(const FxTimeline* timeline, double holdSeconds) {
  ParalysisTimes t;
  if (timeline) {
    if (const FxClip* move = clipOf(*timeline, FxClipKind::fighterMove)) {
      t.lift = move->start;
      t.land = move->start + move->duration;
    }
    if (const FxClip* effect = clipOf(*timeline, FxClipKind::effect)) t.lock = effect->start;
  }
  // The ground effect starts 0.55 s into the cast, so that offset is taken off to make it end at
  // lock plus the hold, and not before the landing. With lock 1.5, land 2.5 and a hold of 3, it
  // lasts 3 + 0.95 = 3.95 s and ends at 4.5. With a hold of 0.4 the landing wins: 1 + 0.95 = 1.95
  // s, ending at 2.5.
  t.ground = std::max(holdSeconds, t.land - t.lock) + (t.lock - 0.55);
  return t;
}

// Returns the timer that ends the effect, which is also the member under which the pool is joined.
// A null fighter gives null, and onEnd is then not called.
Component* spawnParalysisGround(Component& scene, PositionComponent* fighter,
                                std::function<void()> onEnd, double seconds) {
  if (!fighter) return nullptr;
  FxFighter* fx = asFxFighter(fighter);
  const QPointF centre = fighter->position().value() + QPointF(fx ? fx->footOffsetX() : 0, 0);
  const double w = fighter->width();
  // The timer is built before the spore cloud is claimed, so both share this flag; the callback
  // releases the cloud only if this call claimed it and the fighter is still present.
  auto claimed = std::make_shared<bool>(false);
  Component::Ref<PositionComponent> ref(fighter);
  auto timer = std::make_unique<TimerComponent>(seconds, [claimed, ref, onEnd] {
    if (*claimed && isPresent(ref.get()))
      if (FxFighter* f = asFxFighter(ref.get())) f->releaseSporeCloud();
    *claimed = false;
    if (onEnd) onEnd();
  });
  TimerComponent* end = scene.add(std::move(timer));
  PoisonPoolField::JoinOptions join;
  join.member = end;
  join.spotScale = 62.0 / 39.0;
  PoisonPoolField::join(scene, centre, {centre}, 0.52 * w, 8 * w, join);
  if (fx) {
    fx->claimSporeCloud(QStringLiteral("paralysis"), w);
    *claimed = true;
  }
  return end;
}

// Fires the lock effects around the victim, with offsets given as fractions of its width so that
// they scale with the fighter. A null palette falls back to the poison one.
void spawnParalysisLock(Component& scene, PositionComponent* victim, const PaletteRef& given) {
  if (!victim) return;
  const PaletteRef palette = given ? given : abilityPalette("poison");
  const double w = victim->width();
  scene.add(std::make_unique<game::AnimeFocusLines>(
      QColor::fromRgba(palette->core), QColor::fromRgba(palette->floor), raisedOn(victim, 0.5),
      victim, 0.45, std::max(1.5, 3 * (w > 0 ? w / 256 : 1))));
  struct Blast {
    double dx, dy, t;
  };
  static constexpr Blast kBlasts[] = {{-0.34, 0.06, 0}, {0.34, 0.06, 0.08}, {0, 0.16, 0.16}};
  // Each blast waits for its own delay and is skipped if the victim has gone by then. dy counts
  // upwards, hence the minus sign.
  for (const Blast& b : kBlasts)
    timerWhilePresent(victim, b.t, scene, victim, [b, w](Component& s, PositionComponent* v) {
      SpawnFxOptions o;
      o.host = v;
      o.width = w;
      o.priorityRel = -1;
      o.sizeScale = 0.7;
      o.offsetRel = QPointF(b.dx, -b.dy);
      spawnFxTimeline(&s, "poison_explosion_timeline", o);
    });
  struct Swarm {
    double dx, dy, t;
    bool front;
  };
  static constexpr Swarm kSwarms[] = {{-0.3, 0.6, 0, false},     {0.3, 0.6, 0, true},
                                      {0, 0.5, 0.06, true},      {0, 0.3, 0.1, false},
                                      {-0.42, 0.72, 0.14, true}, {0.42, 0.72, 0.14, false}};
  for (const Swarm& sw : kSwarms)
    timerWhilePresent(victim, sw.t, scene, victim, [sw, w](Component& s, PositionComponent* v) {
      // The position is read when the timer fires, so a swarm follows a victim that moved
      // meanwhile. Three of the six swarms are drawn in front of the victim and three behind.
      spawnPoisonBubbleSwarm(s, v->position().value() + QPointF(sw.dx * w, -sw.dy * w),
                             v->priority() + (sw.front ? 2 : -1), poisonSplashBubbles(), w);
    });
  game::FloorBurstOptions burst;
  burst.feet = liftedFeet(victim);
  burst.width = w;
  burst.seconds = 1.0;
  game::spawnFloorBurst(scene, QStringLiteral("poison"), burst);
}

// Returns at once; the rest runs from timers. Those on the victim are given absolute times from
// the start of the cast, so lift, lock and land must come from the same timeline that the player
// runs.
void startParalysis(Component& scene, PositionComponent* caster, PositionComponent* victim,
                    std::function<void(const QString&)> cue, const PaletteRef& palette,
                    double holdSeconds, std::function<void()> onLock,
                    std::shared_ptr<Completion> done) {
  auto timeline = FxTimelineStore::of("paralysis_timeline");
  if (!timeline || !victim) {
    DiagnosticLog::instance().info(QStringLiteral("Paralysis"),
                                   QStringLiteral("playParalysis: no paralysis_timeline timeline"));
    // Without a timeline or a victim nothing is played, yet the lock callback and the completion
    // still run, or the coroutine waiting on done would never resume.
    if (onLock) onLock();
    done->complete();
    return;
  }
  const ParalysisTimes t = paralysisTimes(timeline.get(), holdSeconds);
  auto say = [cue](const char* name) {
    if (cue) cue(QString::fromLatin1(name));
  };
  say("aura");
  say("text");
  const AbilityPalette& pal = palette ? *palette : *abilityPalette("poison");
  FxHost* host = fxHostOf(&scene);
  if (host && caster) {
    const auto rows = game::BattleTextLanguage::legendaryCast(QStringLiteral("Paralysis"), pal);
    if (!rows.empty()) host->showCharacterText(caster, rows.front().copyWith(t.lift));
  }
  if (FxFighter* c = asFxFighter(caster)) {
    c->playCastAnimation(&pal);
    if (host) spawnCasterPoisonFoot(*host, caster);
    game::FloorBurstOptions burst;
    burst.host = caster;
    burst.seconds = t.land;
    game::spawnFloorBurst(scene, QStringLiteral("poison"), burst);
    c->holdEdgeGlow(pal, t.land + 0.8);
  }
  TimelinePlayerOptions options;
  options.palette = pal;
  victim->add(std::make_unique<TimelinePlayer>(victim, timeline, options));
  LetterboxOptions letterbox;
  letterbox.delay = 0.45;
  letterbox.seconds = 2.1;
  LegendaryLetterbox::play(scene, letterbox);
  ZoomOptions zoom;
  zoom.delay = 0.5;
  zoom.seconds = 2.05;
  zoom.sizeH = 0.38;
  LegendaryZoom::play(scene, victim, zoom);

  Component::Ref<Component> sceneRef(&scene);
  Component::Ref<PositionComponent> ref(victim);
  // Held by shared reference because the lift callback reads the palette long after this function
  // has returned.
  const PaletteRef paletteRef = palette ? palette : abilityPalette("poison");
  timerOn(victim, 0.45, [say] { say("cinema"); });
  timerWhilePresent(victim, 0.55, scene, victim, [say, t](Component& s, PositionComponent* v) {
    say("creep");
    game::FloorBurstOptions burst;
    burst.host = v;
    // Lasts until the lift begins, as this callback runs at 0.55 s.
    burst.seconds = t.lift - 0.55;
    game::spawnFloorBurst(s, QStringLiteral("poison"), burst);
    spawnParalysisGround(
        s, v, [say] { say("out"); }, t.ground);
  });
  timerWhilePresent(
      victim, t.lift, scene, victim, [say, t, paletteRef](Component& s, PositionComponent* v) {
        setHeldAloft(v, true);
        say("seize");
        spawnPoisonStingSmoke(s, v, liftedFeet(v));
        // A glow that is already on the victim is left alone; otherwise the new one lasts until
        // 0.8 s after the landing, like the caster's.
        if (!hasGlow(v))
          if (FxFighter* f = asFxFighter(v)) f->holdEdgeGlow(*paletteRef, t.land - t.lift + 0.8);
        const double w = v->width();
        struct Rise {
          double dy, delay;
        };
        static constexpr Rise kRises[] = {{0.08, 0}, {0.32, 0.14}, {0.58, 0.28}};
        for (const Rise& r : kRises)
          timerWhilePresent(v, r.delay, s, v, [r, w](Component& s2, PositionComponent* v2) {
            spawnPoisonBubbleSwarm(s2, v2->position().value() - QPointF(0, r.dy * w),
                                   v2->priority() + 2, seizeShape(), w, v2->priority() - 1);
          });
      });
  timerOn(victim, t.lift + 0.2, [say] { say("hover"); });
  timerOn(victim, t.lock, [say, onLock] {
    say("lock");
    say("bubbles");
    if (onLock) onLock();
  });
  timerOn(victim, t.lock + 0.14, [say] { say("bubbles"); });
  timerOn(victim, t.land + 0.02, [sceneRef, ref, say, done] {
    // Completes before the presence check, so the cast ends even when the scene or victim is gone.
    // The scene timer below calls complete() again half a second later in a normal run, so a
    // repeated call must stay harmless.
    done->complete();
    Component* s = sceneRef.get();
    PositionComponent* v = ref.get();
    if (!s || !isPresent(v)) return;
    say("land");
    // Clears the flag set at the lift before the landing burst and the crouch are started.
    setHeldAloft(v, false);
    game::FloorBurstOptions burst;
    burst.feet = liftedFeet(v);
    burst.width = v->width();
    burst.seconds = 1.2;
    game::spawnFloorBurst(*s, QStringLiteral("poison"), burst);
    if (FxFighter* f = asFxFighter(v)) f->playCrouchAnimation(0.35);
  });
  // The victim's own timers stop when it leaves; the scene still completes the cast.
  scene.add(std::make_unique<TimerComponent>(t.land + 0.5, [done] { done->complete(); }));
}

QCoro::Task<> playParalysis(Component& scene, PositionComponent* caster, PositionComponent* target,
                            std::function<void(const QString&)> cue, const fx::PaletteRef& palette,
                            double seconds, std::function<void()> onLock) {
  // Shared with the timers, which can fire after this coroutine has resumed and finished.
  auto done = std::make_shared<Completion>();
  startParalysis(scene, caster, target, std::move(cue), palette, seconds, std::move(onLock), done);
  co_await done->wait();
}

std::vector<QString> paralysisTurnsRows(int turns) {
  return {QStringLiteral("-") + QString::number(turns),
          turns == 1 ? QStringLiteral("TURN") : QStringLiteral("TURNS")};
}

// Counts the victim's consecutive paralysed turns after the given entry. Rows with the same turn
// number form one turn, which is judged when the next begins. If the victim is stunned by
// paralysis in turns 3 and 4 and acts in turn 5, count reaches 2 when turn 5 opens, and the result
// is 2. A free first turn gives 0; no later row of the victim gives nothing.
std::optional<int> paralysisTurnsLost(const std::vector<BattleLog>& logs, const BattleLog& entry,
                                      const std::string& victimId) {
  // Compares addresses, not contents, so entry must be a reference to an element of logs; a copy
  // is not found and gives nothing.
  auto it =
      std::find_if(logs.begin(), logs.end(), [&](const BattleLog& l) { return &l == &entry; });
  if (it == logs.end()) return std::nullopt;
  bool seen = false, paralysed = false;
  std::int64_t turn = 0;
  int count = 0;
  for (++it; it != logs.end(); ++it) {
    if (it->fighterId != victimId) continue;
    if (!seen || it->turn != turn) {
      if (seen) {
        if (!paralysed) return count;
        ++count;
      }
      seen = true;
      turn = it->turn;
      paralysed = false;
    }
    if (it->actionName == "Stunned")
      for (const std::string& id : it->attackerStatusEffectIds)
        if (id == "paralysis") paralysed = true;
  }
  if (!seen) return std::nullopt;
  // The last turn has no following row to close it, so it is added here if it was paralysed.
  return count + (paralysed ? 1 : 0);
}

int paralysisTurnsShown(const std::vector<BattleLog>& logs, const BattleLog& log,
                        const std::string& targetFighterId, const BattleAction& action) {
  // The log takes precedence, even when it says 0, because it holds the turns really lost; the
  // effect's duration, cut to a whole number, serves only when the log has no answer.
  if (auto lost = paralysisTurnsLost(logs, log, targetFighterId)) return *lost;
  for (const auto& e : action.targetEffects)
    if (e && e->is<StunEffect>() && e->id == "paralysis") return int(e->duration());
  return 0;
}

Component* spawnParalysisTurnsCallout(Component& scene, PositionComponent* caster,
                                      PositionComponent* victim, const fx::PaletteRef& palette,
                                      int turns) {
  // Null means that nothing was shown: no turns to announce, a victim that is absent or not
  // mounted, no palette, or, below, no text stack.
  if (turns <= 0 || !victim || !victim->isMounted() || !palette) return nullptr;
  FxHost* host = fxHostOf(&scene);
  game::FighterTextStack* stack = host ? host->textStackOf(victim) : nullptr;
  if (!stack) return nullptr;
  const double w = victim->width();
  // Puts the callout on the side away from the caster, or to the right when there is no caster or
  // both share the same x. With a caster on the left and a width of 200, the anchor is 144 right
  // of and 124 above the victim's position, and the start lies a further 220 right and 100 up. A
  // caster on the right mirrors the x offsets and the angles.
  const double side = caster && caster->x() > victim->x() ? -1 : 1;
  const QPointF anchor(victim->x() + 0.72 * side * w, victim->y() - 0.62 * w);
  const QPointF start = anchor + QPointF(1.1 * side * w, -0.5 * w);
  std::vector<game::FighterTextStack::CalloutWord> words;
  const auto rows = paralysisTurnsRows(turns);
  for (std::size_t i = 0; i < rows.size(); ++i)
    words.push_back({rows[i], i == 0 ? 0.62 * w : 0.24 * w, i == 0 ? 0.0 : 0.05});
  auto callout = stack->callout(
      QColor::fromRgba(palette->glow), game::BattleTextLanguage::legendaryFill(*palette), start,
      QColor::fromRgba(palette->floor), anchor, -0.21 * side, -0.35 * side, 0.04 * w, words);
  return scene.add(std::move(callout));
}

}  // namespace grivvet::fx
