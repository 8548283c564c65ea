/*
 * Plays the aether cast, hit, mark and energy-orb visuals, and turns battle-log entries into such
 * effects. Casts and hits build on a few small spawners for motes, focus lines and cinema
 * timelines, and schedule their later beats on the scene. Marks live in a function-local registry
 * keyed by fighter, so a later hit, log entry or recast can find a mark and end it. A charge
 * started here stays held until a release timer, a landed hit or the lance shot releases it, so
 * charge must come before hit or fire. Delayed steps hold Refs and check them again when they run,
 * since a body may leave meanwhile.
 */
#include "fx/aether/aether_wave_b_fx.h"

#include <QColor>

#include <memory>

#include "components/ability_component.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "core/utils/logging.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/ref_registry.h"
#include "fx/character/character_fx.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/life_drain.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

// The registry's list holds the lasting strong reference to a mark, and timers hold weak ones, so
// removing a mark from the list also silences its pending pulses. The player is a Ref because its
// timeline can finish before the mark is ended.
struct Mark {
  Component::Ref<TimelinePlayer> player;
  std::string kind;
  bool alive = true;
};
using MarkList = std::vector<std::shared_ptr<Mark>>;

// Keyed by a Ref, so a fighter that leaves takes its marks along.
std::vector<std::pair<Component::Ref<PositionComponent>, std::shared_ptr<MarkList>>>& marks() {
  // One registry serves every scene in the process, so entries are told apart by fighter pointer
  // alone.
  static std::vector<std::pair<Component::Ref<PositionComponent>, std::shared_ptr<MarkList>>> m;
  // Stale entries are dropped on each access, before any lookup, so the searches below never
  // compare against a fighter that has gone.
  std::erase_if(m, [](const auto& e) { return !e.first.get(); });
  return m;
}

// Searches linearly and returns a pointer into the shared list, not into the outer vector, so
// growth of the registry doesn't move the list. With create false, a fighter without an entry
// gives null. A list that has been emptied stays registered until its fighter goes.
MarkList* marksOf(PositionComponent* fighter, bool create) {
  auto& all = marks();
  for (auto& [f, list] : all)
    if (f.get() == fighter) return list.get();
  if (!create) return nullptr;
  all.emplace_back(fighter, std::make_shared<MarkList>());
  return all.back().second.get();
}

// Supplies the random side of mark pulses. The lance has its own generator, so neither effect
// shifts the other's sequence.
VisualRandom& waveRng() {
  static VisualRandom rng;
  return rng;
}
double rngSign() {
  return waveRng().nextBool() ? 1 : -1;
}

// Takes null as well, so a delayed step can pass ref.get() straight in and treat a destroyed body
// and an unmounted one alike.
bool mounted(const Component* c) {
  return c && c->isMounted();
}

}  // namespace

// No transform is set here, unlike marks and lance timelines, which pass theirs through
// aetherTalonBloomed.
TimelinePlayer* spawnAetherCinema(Component& game, PositionComponent* fighter,
                                  const std::string& timelineId) {
  if (!fighter) return nullptr;
  SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  o.worldLocked = false;
  return spawnFxTimeline(&game, timelineId, o);
}

// Width 512 gives 6, width 100 gives 1.17 and is raised to 1.5, and width 0 gives 3.
// spawnAetherFocusLines repeats this expression inline, so a change to the formula has to be made
// in both places.
double aetherFocusLineScale(double width) {
  return std::max(3 * (width > 0 ? width / 256 : 1.0), 1.5);
}

void spawnAetherFocusLines(Component& game, PositionComponent* fighter, double seconds) {
  if (!fighter) return;
  const double w = fighter->width();
  game.add(std::make_unique<game::AnimeFocusLines>(
      QColor::fromRgba(0xFFB8F8E0), QColor::fromRgba(0xFF309080), raisedOn(fighter, 0.5), fighter,
      seconds, std::max(1.5, 3 * (w > 0 ? w / 256 : 1.0)),
      game::FocusLinesOptions{.accent = QColor::fromRgba(0xFF50C0B0), .accentShare = 0.5}));
}

// Reads the fighter's width and position at the moment of the call, so delayed bursts start from
// where the fighter is by then. Without a fighter it returns 0.
int spawnAetherFighterMotes(Component& game, PositionComponent* fighter, int count, double dir,
                            double height, double speed) {
  if (!fighter) return 0;
  return spawnAetherTalonMotes(game,
                               {raisedOn(fighter, height), count, dir, fighter->width(), speed});
}

// An amount of zero or less, or a missing body, ends the call before the drain sound, so nothing
// is heard without orbs to go with it.
void spawnAetherEnergyTransfer(FxHost& scene, const QString& abilityId, int amount,
                               PositionComponent* from, PositionComponent* to, bool ticks) {
  Component* game = sceneComponent(scene);
  if (amount <= 0 || !game || !from || !to) return;
  scene.playAbilitySlotSfx(abilityId, QStringLiteral("drain"), QStringLiteral("cast_heal.mp3"),
                           0.4);
  FxHost* host = &scene;
  Component::Ref<Component> gameRef(game);
  Component::Ref<PositionComponent> toRef(to);
  // Settled once, before the orbs leave: a receiver that is not a fighter, such as a deployed
  // entity, gets the absorb sound but no energy text.
  const bool fighterTo = asFxFighter(to) != nullptr;
  game::LifeDrainOptions o;
  o.orb = game::LifeOrbArt::aether;
  o.toColor = QColor::fromRgba(0xFF70D0C0);
  game::spawnLifeDrain(
      *game, from,
      [host, gameRef, toRef, abilityId, ticks, fighterTo](int share, QPointF) {
        // host is a plain pointer, so the scene's Ref is tested before host is used.
        if (!gameRef.get()) return;
        host->playAbilitySlotSfx(abilityId, QStringLiteral("absorb"),
                                 QStringLiteral("energy_gain.mp3"), 0.35);
        // The text shows this orb's share, not the whole amount. A receiver that has left loses
        // the text, while the sound above still plays.
        if (ticks && fighterTo && toRef.get())
          host->showCharacterText(toRef.get(), game::BattleTextLanguage::energy(share, 0.11));
      },
      to, amount, o);
}

std::vector<double> aetherMarkPulseTimes(double seconds, double pulse) {
  std::vector<double> out;
  // A pulse of zero or less would never advance the loop, so it yields no times.
  if (pulse <= 0) return out;
  for (double t = pulse; t < seconds - 0.4; t += pulse) out.push_back(t);
  return out;
}

// Registers the mark and schedules all its pulses up front. Each pulse decides when it fires
// whether the mark still stands, so ending a mark needs no timer to be cancelled.
void spawnAetherMark(FxHost& scene, PositionComponent* fighter, const std::string& kind,
                     double seconds, double pulse, int pulseMotes) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  // Ending the earlier mark first keeps at most one mark of a kind per fighter; marks of other
  // kinds are left running.
  endAetherMark(fighter, kind);
  SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  o.seconds = std::max(0.0, seconds);
  o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  auto mark = std::make_shared<Mark>();
  // The mark is registered even if no player comes back, so its pulses and aetherMarkCount work
  // without the timeline.
  mark->player = spawnFxTimeline(game, "aether_mark_timeline", o);
  mark->kind = kind;
  marksOf(fighter, true)->push_back(mark);
  // The floor point is taken once, so pulses keep rising from where the fighter stood when marked,
  // while its height and width are read afresh at each pulse.
  const QPointF floor = game::fighterFloorPoint(fighter);
  Component::Ref<PositionComponent> ref(fighter);
  Component::Ref<Component> gameRef(game);
  std::weak_ptr<Mark> weak = mark;
  for (double t : aetherMarkPulseTimes(seconds, pulse))
    scene.addGameDelayed(t, [weak, ref, gameRef, floor, pulseMotes] {
      auto m = weak.lock();
      auto* f = ref.get();
      // A pulse lapses if the mark was ended or replaced, if its time ran out, or if the fighter
      // or scene has gone.
      if (!m || !m->alive || !mounted(f) || !gameRef.get()) return;
      // Subtracting from y lifts the origin above the floor by 8% of the fighter's height; each
      // pulse drifts to a random side.
      spawnAetherTalonMotes(*gameRef.get(), {floor - QPointF(0, 0.08 * f->height()), pulseMotes,
                                             rngSign(), f->width(), 0.3});
    });
  // Expiry clears just the flag. The record stays in the list until endAetherMark removes it or
  // the fighter goes, which is why aetherMarkCount can tell all marks from living ones.
  scene.addGameDelayed(seconds, [weak] {
    if (auto m = weak.lock()) m->alive = false;
  });
}

// Calling this for a fighter without marks, or without that kind, does nothing, so callers need
// not check first.
void endAetherMark(PositionComponent* fighter, const std::string& kind) {
  MarkList* list = marksOf(fighter, false);
  if (!list) return;
  // The loop walks a copy because it erases from the real list, which would invalidate iterators
  // into it. The copied pointers also keep each mark alive until the loop ends.
  const MarkList snapshot = *list;
  for (const auto& m : snapshot) {
    if (m->kind != kind) continue;
    m->alive = false;
    // The timeline is asked to play its exit rather than being cut off; it may already be gone if
    // the mark ran its course.
    if (auto* p = m->player.get()) p->endWithExit();
    std::erase(*list, m);
  }
}

int aetherMarkCount(PositionComponent* fighter, const std::string& kind, bool aliveOnly) {
  MarkList* list = marksOf(fighter, false);
  if (!list) return 0;
  int n = 0;
  // The whole condition is a bool added as 0 or 1, because += binds more loosely than == and &&.
  for (const auto& m : *list) n += m->kind == kind && (!aliveOnly || m->alive);
  return n;
}

// The two names are matched as literal text and appear again in onAetherWaveBLog, so renaming
// either action means changing both functions.
bool isAetherWaveBFieldTick(const BattleLog& log) {
  return (log.actionName == "Aether Tether" || log.actionName == "Lodestone Pull") &&
         log.actionType == ActionType::buff && log.damageDealt == 0;
}

QString aetherWaveBLogLine(const BattleLog& log) {
  // An entry that steals energy but drains none gives no line, while "Pod Burst" gives one even
  // with both at zero.
  if (!(log.energyDrained > 0 || log.actionName == "Pod Burst")) return {};
  return QStringLiteral("aether wave B log %1: drained %2, stolen %3")
      .arg(game::printableForLog(log.actionName))
      .arg(log.energyDrained)
      .arg(log.energyStolen);
}

// Picks the effect by action name and ignores names it doesn't know. The actor is the body the
// entry belongs to: it loses energy to the other in a field tick, carries the pod in a burst, and
// owns the wasp in a sting.
void onAetherWaveBLog(FxHost& scene, const BattleLog& log, PositionComponent* other,
                      int otherShownEnergy, PositionComponent* actor) {
  Component* game = sceneComponent(scene);
  // Logged ahead of the null checks, so the line is written even when there is no scene or actor
  // to draw on.
  if (const QString line = aetherWaveBLogLine(log); !line.isEmpty())
    app::Debug::log(line, QStringLiteral("AetherWaveB"));
  if (!game || !actor) return;
  const SharedText& name = log.actionName;
  if (name == "Aether Tether" || name == "Lodestone Pull") {
    if (log.energyStolen <= 0 && log.energyDrained <= 0) return;
    if (!other) return;
    // Motes drift from the actor towards the other body; equal x counts as the right side.
    spawnAetherFighterMotes(*game, actor, 10, other->x() >= actor->x() ? 1 : -1, 0.5, 0.5);
    // The stolen amount wins over the drained one, and text rows appear only for stolen energy.
    // With 3 stolen and 5 drained, orbs carry 3 with rows; with 0 stolen and 5 drained, they carry
    // 5 without rows, as the receiver gained nothing.
    spawnAetherEnergyTransfer(
        scene, name == "Aether Tether" ? QStringLiteral("oil_bond") : QStringLiteral("magnet"),
        int(log.energyStolen > 0 ? log.energyStolen : log.energyDrained), actor, other,
        log.energyStolen > 0);
  } else if (name == "Pod Burst") {
    // The gain is the energy left after the entry minus what is still displayed: 7 left against 4
    // shown sends 3. A zero or negative difference plays the burst without orbs.
    if (log.damageDealt > 0)
      playAetherPodBurst(scene, actor, other, int(log.defenderRemainingEnergy - otherShownEnergy));
  } else if (name == "Aether-Wasps") {
    if (log.actionType != ActionType::attack || log.energyDrained <= 0 || !other) return;
    const bool actorIsLeft = actor == scene.p1();
    PositionComponent* wasp = nullptr;
    // The loop has no break, so with several matching wasps on the actor's side the last in the
    // list receives the orbs.
    for (auto* e : scene.deployedEntityList())
      if (auto* d = dynamic_cast<game::DeployedEntityComponent*>(e);
          d && d->ability() && d->ability()->id == "missile_bit" && d->ownerIsLeft() == actorIsLeft)
        wasp = d;
    if (!wasp) return;
    Component::Ref<PositionComponent> waspRef(wasp), otherRef(other);
    const int amount = int(log.energyDrained);
    FxHost* host = &scene;
    // Orbs fly from the struck body to the wasp. Both are checked again after the delay because
    // either can be removed within it, and the wasp is no fighter, so rows are off.
    scene.addGameDelayed(0.45, [host, waspRef, otherRef, amount] {
      if (!mounted(waspRef.get()) || !mounted(otherRef.get())) return;
      spawnAetherEnergyTransfer(*host, QStringLiteral("missile_bit"), amount, otherRef.get(),
                                waspRef.get(), false);
    });
  }
}

void playAetherPodBurst(FxHost& scene, PositionComponent* carrier, PositionComponent* other,
                        int energyGain) {
  Component* game = sceneComponent(scene);
  if (!game || !carrier) return;
  endAetherMark(carrier, "durian");
  // Points away from the other body, so the first burst opens outward from it. Without another
  // body it points right.
  const double dir = !other || carrier->x() >= other->x() ? 1 : -1;
  scene.playAbilitySlotSfx(QStringLiteral("durian"), QStringLiteral("burst"),
                           QStringLiteral("cast_area.mp3"), 0.5);
  spawnAetherTimeline(*game, "aether_talon_sigil_timeline", carrier);
  AetherSpawn first;
  first.mirrored = dir < 0;
  first.sizeScale = 1.5;
  spawnAetherTimeline(*game, "aether_talon_burst_timeline", carrier, first);
  Component::Ref<PositionComponent> ref(carrier), otherRef(other);
  Component::Ref<Component> gameRef(game);
  // A smaller second burst follows, mirrored against the first, so the pod opens to both sides.
  scene.addGameDelayed(0.12, [ref, gameRef, dir] {
    if (!mounted(ref.get()) || !gameRef.get()) return;
    AetherSpawn second;
    second.mirrored = !(dir < 0);
    second.sizeScale = 1.2;
    spawnAetherTimeline(*gameRef.get(), "aether_talon_burst_timeline", ref.get(), second);
  });
  AetherSpawn rune;
  rune.mirrored = dir < 0;
  spawnAetherTimeline(*game, "aether_talon_hit_rune_timeline", carrier, rune);
  spawnAetherFighterMotes(*game, carrier, 30, 1);
  spawnAetherFighterMotes(*game, carrier, 30, -1);
  spawnAetherFocusLines(*game, carrier, 0.5);
  spawnAetherCinema(*game, carrier, "aether_cinema_rare_timeline");
  scene.shakeCamera(3.5);
  if (energyGain > 0) {
    FxHost* host = &scene;
    // A missing other body is caught here by mounted, so a burst without an opponent simply sends
    // no orbs.
    scene.addGameDelayed(0.45, [host, ref, otherRef, energyGain] {
      if (!mounted(ref.get()) || !mounted(otherRef.get())) return;
      spawnAetherEnergyTransfer(*host, QStringLiteral("durian"), energyGain, ref.get(),
                                otherRef.get(), true);
    });
  }
}

// --- Casts and hits ---------------------------------------------------------------------------

namespace {

// The catalogue's ability, or a common one without effects when the catalogue lacks it.
ActionPtr abilityOrFallback(const char* id) {
  if (auto a = BattleAction::getById(id)) return a;
  // Built once and shared by later calls. Having no target effects, it makes aetherEffectTurns
  // answer 2, so marks cast with it last 6 seconds.
  static const ActionPtr fallback = [] {
    auto a = std::make_shared<BattleAction>();
    a->id = "aether_fallback";
    return ActionPtr(a);
  }();
  return fallback;
}

// The part common to all the hits below. It releases the attacker's held charge, so a hit branch
// that skipped it would leave the charge hanging. The size applies to the burst alone, not to the
// rune.
void hitCore(Component& game, PositionComponent* attacker, PositionComponent* target, int motes,
             double size) {
  const double dir = facingSign(attacker);
  releaseAetherTalonHeld(attacker);
  AetherSpawn burst;
  burst.mirrored = dir < 0;
  burst.sizeScale = size;
  spawnAetherTimeline(game, "aether_talon_burst_timeline", target, burst);
  AetherSpawn rune;
  rune.mirrored = dir < 0;
  spawnAetherTimeline(game, "aether_talon_hit_rune_timeline", target, rune);
  spawnAetherFighterMotes(game, target, motes, dir);
}

}  // namespace

double aetherWaveBRarityScale(const BattleAction& ability) {
  switch (ability.rarity) {
    case ItemRarity::rare:
      return 1.12;
    case ItemRarity::epic:
      return 1.25;
    case ItemRarity::legendary:
      return 1.45;
    default:
      return 1;
  }
}

int aetherEffectTurns(const BattleAction* ability, EffectKind kind) {
  if (!ability) return 2;
  // Null entries are skipped and the first match wins, even if a later effect of that kind lasts
  // longer; the duration is cut to whole turns.
  for (const auto& e : ability->targetEffects)
    if (e && e->kind() == kind) return int(e->duration());
  return 2;
}

double aetherMarkSeconds(const BattleAction* ability, EffectKind kind) {
  // Two turns give 6 seconds and three give 8.5.
  return aetherEffectTurns(ability, kind) * 2.5 + 1;
}

// Without releaseAfter the charge stays held until hitCore or firePrismLance lets it go, so a
// caller that leaves it out must make sure one of them follows.
void spawnAetherWaveBCharge(FxHost& scene, PositionComponent* fighter, const BattleAction& ability,
                            std::optional<double> releaseAfter) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  const double scale = aetherWaveBRarityScale(ability);
  const bool big = ability.rarity == ItemRarity::epic || ability.rarity == ItemRarity::legendary;
  spawnAetherTalonCharge(scene, fighter, scale);
  const double dir = facingSign(fighter);
  spawnAetherFighterMotes(*game, fighter, big ? 22 : 12, dir, 0.4, 0.45);
  // Epic and legendary charges get a second wave from the other side and higher up, 0.3 seconds
  // after the first.
  if (big)
    afterIfAllMounted(scene, 0.3, {fighter},
                      [fighter = Component::Ref<PositionComponent>(fighter), dir](Component& g) {
                        spawnAetherFighterMotes(g, fighter.get(), 18, -dir, 0.6, 0.5);
                      });
  if (releaseAfter) {
    // Runs for a fighter that left too; its registry entries went with it.
    Component::Ref<PositionComponent> ref(fighter);
    scene.addGameDelayed(*releaseAfter, [ref] {
      if (auto* f = ref.get()) releaseAetherTalonHeld(f);
    });
  }
}

// Chooses the effect by ability id; an id not listed here draws nothing and leaves the attacker's
// charge held.
void spawnAetherWaveBHit(FxHost& scene, const BattleAction& ability, PositionComponent* attacker,
                         PositionComponent* target, const BattleLog& entry) {
  Component* game = sceneComponent(scene);
  if (!game || !attacker || !target) return;
  const std::string& id = ability.id;
  const QString qid = QString::fromStdString(id);
  if (id == "bite") {
    scene.playAbilitySlotSfx(qid, QStringLiteral("snap"), QStringLiteral("hit_light.mp3"), 0.4);
    AetherSpawn jaws;
    jaws.mirrored = facingSign(attacker) < 0;
    spawnAetherTimeline(*game, "aether_snap_jaws_timeline", target, jaws);
    hitCore(*game, attacker, target, 36, 1.1);
    spawnAetherFocusLines(*game, target, 0.35);
    spawnAetherCinema(*game, target, "aether_cinema_rare_timeline");
    scene.shakeCamera(3);
    // The orbs wait 0.55 seconds so they leave the target after the bite itself has played.
    if (entry.energyGain > 0) {
      const int gain = int(entry.energyGain);
      // Both bodies are checked: either may have left the scene by then.
      afterIfAllMounted(scene, 0.55, {target, attacker},
                        [host = &scene, qid, gain, t = Component::Ref<PositionComponent>(target),
                         a = Component::Ref<PositionComponent>(attacker)](Component&) {
                          spawnAetherEnergyTransfer(*host, qid, gain, t.get(), a.get(), true);
                        });
    }
  } else if (id == "sharkmaw") {
    hitCore(*game, attacker, target, 40, 1.3);
    spawnAetherFighterMotes(*game, target, 18, facingSign(attacker), 0.75, 0.7);
    spawnAetherFocusLines(*game, target, 0.4);
    spawnAetherCinema(*game, target, "aether_cinema_rare_timeline");
    scene.shakeCamera(3.5);
  } else if (id == "durian") {
    hitCore(*game, attacker, target, 30, 1.15);
    spawnAetherCinema(*game, target, "aether_cinema_rare_timeline");
    scene.shakeCamera(3);
    // A dodged hit still shows its impact but plants no pod. The "durian" mark set here is the one
    // playAetherPodBurst ends, so the kind string must match there.
    if (!entry.isDodge)
      spawnAetherMark(scene, target, "durian",
                      aetherMarkSeconds(&ability, EffectKind::DelayedTrigger), 0.45, 4);
  } else if (id == "hyper_beam") {
    hitCore(*game, attacker, target, 30, 1.2);
    spawnAetherFocusLines(*game, target, 0.3);
  }
}

void spawnAetherTetherCast(FxHost& scene, PositionComponent* caster, PositionComponent* target) {
  if (!sceneComponent(scene) || !caster || !target) return;
  const ActionPtr ability = abilityOrFallback("oil_bond");
  spawnAetherWaveBCharge(scene, caster, *ability, 1.1);
  FxHost* host = &scene;
  Component::Ref<PositionComponent> c(caster), t(target);
  // The lambda keeps its own ActionPtr, so the ability outlives this function until the mark's
  // length is read from it.
  afterIfAllMounted(scene, 0.35, {target, caster}, [host, ability, c, t](Component& g) {
    host->playAbilitySlotSfx(QStringLiteral("oil_bond"), QStringLiteral("field"),
                             QStringLiteral("cast_zone.mp3"), 0.4);
    spawnAetherMark(*host, t.get(), "oil_bond", aetherMarkSeconds(ability.get(), EffectKind::Zone));
    // Here the motes run from the target towards the caster, the reverse of the lodestone cast.
    spawnAetherFighterMotes(g, t.get(), 20, c->x() >= t->x() ? 1 : -1, 0.5, 0.6);
    spawnAetherFocusLines(g, c.get(), 0.35);
    spawnAetherCinema(g, c.get(), "aether_cinema_rare_timeline");
  });
}

void spawnAetherLodestoneCast(FxHost& scene, PositionComponent* caster, PositionComponent* target) {
  Component* game = sceneComponent(scene);
  if (!game || !caster || !target) return;
  const ActionPtr ability = abilityOrFallback("magnet");
  spawnAetherCinema(*game, caster, "aether_cinema_epic_timeline");
  spawnAetherWaveBCharge(scene, caster, *ability, 0.6);
  FxHost* host = &scene;
  Component::Ref<PositionComponent> c(caster), t(target);
  afterIfAllMounted(scene, 0.45, {target, caster}, [host, ability, c, t](Component& g) {
    host->playAbilitySlotSfx(QStringLiteral("magnet"), QStringLiteral("burst"),
                             QStringLiteral("cast_area.mp3"), 0.4);
    // Direction comes from the positions at this moment, not at the cast, so it stays right if the
    // two have swapped sides. Mirroring and offset both follow it and must change together.
    const double dir = t->x() >= c->x() ? 1 : -1;
    SpawnFxOptions o;
    o.host = t.get();
    o.width = t->width();
    o.mirrored = dir < 0;
    o.sizeScale = 1.3;
    o.offsetRel = QPointF(0.55 * dir, 0);
    o.transform = [](const FxTimeline& tl) { return aetherTalonBloomed(tl); };
    spawnFxTimeline(&g, "aether_talon_burst_timeline", o);
    AetherSpawn rune;
    rune.mirrored = dir < 0;
    spawnAetherTimeline(g, "aether_talon_hit_rune_timeline", t.get(), rune);
    spawnAetherMark(*host, t.get(), "magnet", aetherMarkSeconds(ability.get(), EffectKind::Zone),
                    0.5, 4);
    spawnAetherFighterMotes(g, t.get(), 36, dir);
    spawnAetherFocusLines(g, t.get(), 0.6);
  });
}

void spawnAetherWaspsCast(FxHost& scene, PositionComponent* caster) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return;
  const ActionPtr ability = abilityOrFallback("missile_bit");
  spawnAetherCinema(*game, caster, "aether_cinema_epic_timeline");
  spawnAetherWaveBCharge(scene, caster, *ability, 0.6);
  const double dir = facingSign(caster);
  FxHost* host = &scene;
  Component::Ref<PositionComponent> c(caster);
  afterIfAllMounted(scene, 0.45, {caster}, [host, c, dir](Component& g) {
    host->playAbilitySlotSfx(QStringLiteral("missile_bit"), QStringLiteral("burst"),
                             QStringLiteral("cast_area.mp3"), 0.4);
    spawnAetherFocusLines(g, c.get(), 0.55);
    SpawnFxOptions o;
    o.host = c.get();
    o.width = c->width();
    o.mirrored = dir < 0;
    o.sizeScale = 1.3;
    o.offsetRel = QPointF(0.55 * dir, -0.1);
    o.transform = [](const FxTimeline& tl) { return aetherTalonBloomed(tl); };
    spawnFxTimeline(&g, "aether_talon_burst_timeline", o);
    // These delays start inside the 0.45 second step, so the two volleys leave 0.45 and 0.57
    // seconds after the cast, each with its own check on the caster.
    for (double t : {0.0, 0.12})
      afterIfAllMounted(*host, t, {c.get()}, [c, dir](Component& g2) {
        spawnAetherFighterMotes(g2, c.get(), 30, dir, 0.55, 1.1);
      });
  });
}

void spawnAetherWaspSting(FxHost& scene, PositionComponent* caster, PositionComponent* target) {
  Component* game = sceneComponent(scene);
  if (!game || !caster || !target) return;
  // Uses positions instead of the caster's facing, so the sting points at the target whichever way
  // the caster is turned.
  const double dir = target->x() >= caster->x() ? 1 : -1;
  AetherSpawn s;
  s.mirrored = dir < 0;
  s.sizeScale = 0.6;
  spawnAetherTimeline(*game, "aether_talon_burst_timeline", target, s);
  spawnAetherFighterMotes(*game, target, 12, dir, 0.5, 0.8);
}

void spawnAetherMawThrust(FxHost& scene, PositionComponent* attacker, PositionComponent* target,
                          double contactSeconds) {
  if (!sceneComponent(scene) || !attacker || !target) return;
  const bool mirrored = facingSign(attacker) < 0;
  Component::Ref<PositionComponent> t(target);
  // The claw starts 0.42 seconds ahead of contact: contact at 1.0 starts it at 0.58, and contact
  // at 0.3 starts it without delay. Facing was read beforehand, so the attacker may leave without
  // stopping it.
  afterIfAllMounted(scene, std::max(0.0, contactSeconds - 0.42), {target},
                    [t, mirrored](Component& g) {
                      AetherSpawn s;
                      s.mirrored = mirrored;
                      spawnAetherTimeline(g, "aether_maw_claw_timeline", t.get(), s);
                    });
}

// --- Prism lance --------------------------------------------------------------------------------

namespace {

// Dereferences host unchecked, so callers must pass a live body. An empty mirrored or seconds
// leaves that choice to spawnFxTimeline.
TimelinePlayer* lanceTimeline(Component& game, const char* id, PositionComponent* host,
                              std::optional<bool> mirrored, double sizeScale,
                              std::optional<double> seconds = std::nullopt) {
  SpawnFxOptions o;
  o.host = host;
  o.width = host->width();
  o.mirrored = mirrored;
  o.sizeScale = sizeScale;
  o.seconds = seconds;
  o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  return spawnFxTimeline(&game, id, o);
}
VisualRandom& lanceRng() {
  static VisualRandom rng;
  return rng;
}

}  // namespace

std::vector<double> prismLancePulseTimes() {
  std::vector<double> out;
  // Gives 0.4, 0.68, 0.96 and 1.24, all ahead of the climax at 1.4 seconds in firePrismLance.
  for (double t = 0.4; t < 1.3; t += 0.28) out.push_back(t);
  return out;
}

void spawnPrismLanceCharge(FxHost& scene, PositionComponent* caster) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return;
  ActionPtr ability = BattleAction::getById("hyper_beam");
  // A blank action is enough because the charge reads nothing from it but the rarity.
  if (!ability) ability = std::make_shared<BattleAction>();
  spawnAetherCinema(*game, caster, "prism_lance_cinema_timeline");
  LegendaryLetterbox::play(*game, {.delay = 0.05, .entrance = 0.25, .seconds = 3.3});
  LegendaryZoom::play(*game, caster,
                      {.delay = 0.1, .entrance = 0.35, .exit = 0.3, .seconds = 1.3, .sizeH = 0.46});
  // No release time is passed: the charge is held until firePrismLance releases it.
  spawnAetherWaveBCharge(scene, caster, *ability);
  const double dir = facingSign(caster);
  for (const auto& [t, sign] : {std::pair{0.35, 1.0}, std::pair{0.7, -1.0}, std::pair{1.05, 1.0}})
    afterIfMounted(scene, t, caster, [d = dir * sign](Component& g, PositionComponent* c) {
      spawnAetherFighterMotes(g, c, 16, d, 0.45, 0.5);
    });
  FxHost* host = &scene;
  afterIfMounted(scene, 0.6, caster, [host](Component& g, PositionComponent* c) {
    host->playAbilitySlotSfx(QStringLiteral("hyper_beam"), QStringLiteral("surge"),
                             QStringLiteral("cast_area.mp3"), 0.4);
    lanceTimeline(g, "aether_talon_arc_timeline", c, std::nullopt, 1.45);
    lanceTimeline(g, "aether_talon_sigil_timeline", c, std::nullopt, 1.6);
    spawnAetherFocusLines(g, c, 0.7);
  });
}

// The callback runs 0.12 seconds after launch, while the returned completion finishes with the
// climax at 1.4 seconds, so a caller can react to the shot and still wait for the beam.
Completion firePrismLance(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                          std::function<void()> callback) {
  Completion done;
  Component* game = sceneComponent(scene);
  // With nothing to draw, the callback and the completion are still served at once, so a waiting
  // caller is not left hanging. A missing target, by contrast, lets the beam play without impacts.
  if (!game || !caster) {
    if (callback) callback();
    done.complete();
    return done;
  }
  const double dir = facingSign(caster);
  releaseAetherTalonHeld(caster);
  scene.playAbilitySlotSfx(QStringLiteral("hyper_beam"), QStringLiteral("launch"),
                           QStringLiteral("cast_projectile.mp3"), 0.5);
  scene.playAbilitySlotSfx(QStringLiteral("hyper_beam"), QStringLiteral("travel"),
                           QStringLiteral("cast_projectile.mp3"), 0.3);
  Component::Ref<TimelinePlayer> beam =
      lanceTimeline(*game, "prism_lance_beam_timeline", caster, dir < 0, 1, 1.4);
  scene.addGameDelayed(0.12, [callback] {
    if (callback) callback();
  });
  for (double t : prismLancePulseTimes())
    if (target)
      afterIfMounted(scene, t, target, [dir](Component& g, PositionComponent* tg) {
        lanceTimeline(g, "aether_talon_burst_timeline", tg, dir < 0, 0.8);
        spawnAetherFighterMotes(g, tg, 10, dir, 0.5, 0.9);
      });
  FxHost* host = &scene;
  Component::Ref<PositionComponent> targetRef(target);
  Component::Ref<Component> gameRef(game);
  // The lambda completes its own copy of done, which relies on copies sharing state with the
  // returned one; mutable allows that call on a captured value.
  scene.addGameDelayed(1.4, [host, beam, targetRef, gameRef, dir, done]() mutable {
    if (auto* p = beam.get()) p->endWithExit();
    auto* t = targetRef.get();
    if (t && t->isMounted() && gameRef.get()) {
      Component& g = *gameRef.get();
      host->playAbilitySlotSfx(QStringLiteral("hyper_beam"), QStringLiteral("climax"),
                               QStringLiteral("cast_area.mp3"), 0.6);
      lanceTimeline(g, "aether_talon_burst_timeline", t, dir < 0, 2.0);
      afterIfMounted(*host, 0.1, t, [dir](Component& g2, PositionComponent* t2) {
        lanceTimeline(g2, "aether_talon_burst_timeline", t2, !(dir < 0), 1.5);
      });
      lanceTimeline(g, "aether_talon_hit_rune_timeline", t, dir < 0, 1.3);
      lanceTimeline(g, "aether_talon_sigil_timeline", t, std::nullopt, 1.4);
      spawnAetherFighterMotes(g, t, 40, dir, 0.5, 1.2);
      spawnAetherFighterMotes(g, t, 30, -dir, 0.5, 0.9);
      spawnAetherFocusLines(g, t, 0.7);
      // These late motes fall 1.8 and 2.15 seconds after launch, when the completion has already
      // finished, so nothing should wait for them.
      for (double at : {0.4, 0.75})
        afterIfMounted(*host, at, t, [](Component& g2, PositionComponent* t2) {
          spawnAetherFighterMotes(g2, t2, 12, lanceRng().nextBool() ? 1 : -1, 0.7, 0.3);
        });
    }
    // Kept outside the target check so the sequence also ends when the target has left.
    done.complete();
  });
  return done;
}

}  // namespace grivvet::fx
