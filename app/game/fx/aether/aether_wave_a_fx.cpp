/*
 * Plays the aether wave abilities through charge, flight, hit and detonation, choosing timelines
 * and mote counts by ability id. A charge stores its held player under the fighter, and the flight
 * or the hit releases it. Some hits lodge a sigil in the target, which runs out after its hold
 * time or is ended early by a detonation. The detonation plays its timeline at once and erupts
 * 0.26 s later, and the game-side function at the end adds sound, camera shake and, for the omen,
 * a pillar and helix.
 */
#include "fx/aether/aether_wave_a_fx.h"

#include <map>
#include <vector>

#include "components/deployed_entity_component.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "engine/visual_random.h"
#include "fx/aether/aether_rune_helix.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/ref_registry.h"
#include "fx/character/character_fx.h"
#include "fx/character/combo_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

// Separate from the talon's own registry of held players, so releasing one kind does not end the
// other; only the feet loop is shared.
RefRegistry<PositionComponent, TimelinePlayer>& waveHeld() {
  static RefRegistry<PositionComponent, TimelinePlayer> r;
  return r;
}

using Lodged = std::vector<Component::Ref<TimelinePlayer>>;
// The sigils lodged in each fighter. Every call first drops the entries of fighters that are gone,
// which can move the rest, so references and iterators from one call must not be used after the
// next.
std::vector<std::pair<Component::Ref<PositionComponent>, Lodged>>& lodged() {
  static std::vector<std::pair<Component::Ref<PositionComponent>, Lodged>> m;
  std::erase_if(m, [](const auto& e) { return !e.first.get(); });
  return m;
}

QPointF handOf(const PositionComponent* f) {
  return f->position().value() + QPointF(facingSign(f) * 0.35 * f->width(), -0.55 * f->height());
}

// Callers fill this by position, as in {{}, dir < 0, false}, so the order of the fields matters.
// An empty hold plays the timeline at its own length.
struct Play {
  std::optional<double> hold;
  std::optional<bool> mirrored;
  bool worldLocked = true;
};
// The host must not be null, since its width is read.
TimelinePlayer* play(Component& game, const std::string& id, PositionComponent* host,
                     const Play& p = {}) {
  SpawnFxOptions o;
  o.host = host;
  o.width = host->width();
  o.mirrored = p.mirrored;
  o.worldLocked = p.worldLocked;
  const auto hold = p.hold;
  o.transform = [hold](const FxTimeline& t) {
    // Holding has to come before the bloom. It stretches only the last clip of a track, and the
    // bloom puts its copies before the clip, so in the other order the sigil would be held without
    // its halo.
    return aetherTalonBloomed(hold ? aetherWaveAHeldFor(t, *hold) : t);
  };
  return spawnFxTimeline(&game, id, o);
}

// The count is for each side: 16 sends 16 motes left and 16 right. Without a mote field nothing is
// emitted.
void twinBursts(Component& game, QPointF point, double width, int count, double speed) {
  for (double side : {-1.0, 1.0})
    if (auto* field = aetherTalonMoteField(game, width / 256))
      field->emit(count, aetherMoteRandom(), point.x(), point.y(), side, 0.4, speed);
}

// Keeps one entry per target and appends to it, so several sigils can sit in one fighter and all
// end together. Null, from a timeline that did not start, is ignored.
void lodge(PositionComponent* target, TimelinePlayer* player) {
  if (!player) return;
  auto& all = lodged();
  for (auto& [f, list] : all)
    if (f.get() == target) {
      list.emplace_back(player);
      return;
    }
  all.emplace_back(target, Lodged{player});
}

// The omen is the stronger form, with 52 motes in all against 32 and a larger value for the focus
// lines. The term scaled by width is 3 at a width of 256 and does not go below 1.5, which a width
// of 100 (1.17) would otherwise do.
void erupt(Component& game, PositionComponent* target, bool omen, double dir) {
  play(game, "aether_talon_burst_timeline", target, {{}, dir < 0});
  play(game, "aether_talon_hit_rune_timeline", target, {{}, dir < 0});
  twinBursts(game, raisedOn(target, 0.5), target->width(), omen ? 26 : 16, 1.2);
  const double w = target->width();
  game.add(std::make_unique<game::AnimeFocusLines>(
      QColor::fromRgba(0xFFB8F8E0), QColor::fromRgba(0xFF309080), raisedOn(target, 0.5), target,
      omen ? 0.55 : 0.4, std::max(1.5, 3 * (w > 0 ? w / 256 : 1.0)),
      game::FocusLinesOptions{.accent = QColor::fromRgba(0xFF70D0C0), .accentShare = 0.5}));
}

}  // namespace

// An unknown id gets the default record rather than an error. The table and the default are
// statics, so the reference stays valid.
const AetherWaveACharge& aetherWaveAChargeFor(const std::string& abilityId) {
  static const std::map<std::string, AetherWaveACharge> table = {
      {"owl_omen", {true, true, true, false, false}},
      {"moth_siphon", {false, true, true, false, false}},
      {"moth_dust", {false, true, false, false, true}},
      {"revolver", {true, false, true, false, false}},
      {"drill_shot", {true, false, false, true, false}},
  };
  static const AetherWaveACharge none;
  const auto it = table.find(abilityId);
  return it != table.end() ? it->second : none;
}

// An empty result means the ability has no flight timeline; the flight then moves its anchor with
// motes alone.
std::string aetherWaveAFlightTimeline(const std::string& abilityId) {
  if (abilityId == "moth_dust") return "aether_dust_wave_timeline";
  if (abilityId == "revolver") return "aether_bolt_timeline";
  if (abilityId == "drill_shot") return "aether_spiral_core_timeline";
  return {};
}

// Splits each track's last clip into a loop of the given length and a tail that plays its exit.
// With a start of 0.2, a hold of 6 and an exit of 0.25 s, the loop starts at 0.2 and the tail at
// 6.2. The duration only grows, to cover the latest clip end, and empty tracks pass through.
FxTimeline aetherWaveAHeldFor(const FxTimeline& timeline, double seconds) {
  std::vector<FxTrack> tracks;
  double duration = timeline.duration;
  for (const auto& track : timeline.tracks) {
    std::vector<FxClip> clips;
    if (!track.clips.empty()) {
      clips.assign(track.clips.begin(), track.clips.end() - 1);
      const FxClip& last = track.clips.back();
      FxClipChanges loop;
      loop.duration = seconds;
      loop.loop = true;
      // The loop is given no exit of its own, so that the fade happens once, in the tail.
      loop.exit = std::optional<FxTransition>();
      clips.push_back(last.copyWith(loop));
      const double e = last.exit ? last.exit->seconds : 0.25;
      // The tail lasts as long as the exit, or 0.25 s if the clip has none, and a step time of the
      // same length lets it hold one frame while it fades.
      FxClipChanges tail;
      tail.start = last.start + seconds;
      tail.duration = e;
      tail.stepTime = e;
      clips.push_back(last.copyWith(tail));
    }
    for (const auto& c : clips) duration = std::max(duration, c.end());
    tracks.push_back(track.copyWith(std::move(clips)));
  }
  return timeline.copyWith(std::move(tracks), duration);
}

void releaseAetherWaveAHeld(PositionComponent* fighter) {
  if (auto* p = waveHeld().take(fighter)) p->endWithExit();
  releaseAetherFeetLoop(fighter);
}

// The sigil, the feet loop and some motes come with every ability; the table decides the rest. The
// old held player is ended even when the new ability holds nothing, so nothing from an earlier
// charge lingers.
void spawnAetherWaveACharge(FxHost& scene, PositionComponent* fighter,
                            const std::string& abilityId) {
  Component* game = sceneComponent(scene);
  if (!game || !fighter) return;
  const AetherWaveACharge& c = aetherWaveAChargeFor(abilityId);
  if (c.talon) play(*game, "aether_talon_charge_timeline", fighter);
  play(*game, "aether_talon_sigil_timeline", fighter);
  if (c.arc) play(*game, "aether_talon_arc_timeline", fighter);
  spawnAetherFeetLoop(*game, fighter, 1);
  if (auto* old = waveHeld().take(fighter)) old->endWithExit();
  if (c.held || c.core) {
    Play p;
    p.worldLocked = false;
    // If a record asks for both, the core's timeline wins over the held talon. A player is stored
    // only if its timeline started.
    if (auto* h =
            play(*game, c.core ? "aether_spiral_core_form_timeline" : "aether_talon_held_timeline",
                 fighter, p))
      waveHeld().put(fighter, h);
  }
  if (!c.dust) {
    spawnAetherTalonMotes(*game, {handOf(fighter), 10, facingSign(fighter), fighter->width(), 0.4});
  } else {
    // Dust rises from both sides of the body instead of the hand, with 9 motes each way.
    for (double side : {-1.0, 1.0}) {
      const QPointF at = fighter->position().value() +
                         QPointF(side * 0.3 * fighter->width(), -0.6 * fighter->height());
      if (auto* field = aetherTalonMoteField(*game, fighter->width() / 256))
        field->emit(9, aetherMoteRandom(), at.x(), at.y(), side, 0.4, 0.45);
    }
  }
}

// `to` only sets the direction, and a target straight above or below counts as to the right. The
// caster's charge is released first, so the held effect does not stay in the hand while the wave
// flies. The scene owns the anchor; the result is null without a scene or caster.
FloorBurstAnchor* spawnAetherWaveAFlight(FxHost& scene, const std::string& abilityId,
                                         PositionComponent* caster, QPointF from, QPointF to) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return nullptr;
  const double width = caster->width();
  const double dir = to.x() >= from.x() ? 1 : -1;
  releaseAetherWaveAHeld(caster);
  spawnAetherTalonMotes(*game, {from, 14, dir, width, 0.9});
  auto* anchor = game->add(std::make_unique<FloorBurstAnchor>(from, width, nullptr, 100));
  if (const std::string id = aetherWaveAFlightTimeline(abilityId); !id.empty())
    play(*game, id, anchor, {{}, dir < 0, false});
  const int trail = abilityId == "moth_dust" ? 4 : 2;
  Component::Ref<FloorBurstAnchor> ref(anchor);
  Component::Ref<Component> gameRef(game);
  // The trail is scheduled for a fixed 0.4 s whatever the length of the flight. Each callback
  // reads the anchor's position at that moment, and does nothing once the anchor has left the
  // scene.
  for (double t : steppedTimes(0.04, 0.4))
    scene.addGameDelayed(t, [ref, gameRef, trail, dir, width] {
      auto* a = ref.get();
      if (!a || !a->isMounted() || !gameRef.get()) return;
      spawnAetherTalonMotes(*gameRef.get(), {a->position().value(), trail, -dir, width, 0.3});
    });
  return anchor;
}

// Siphon replaces the burst with its vortex, and the omen replaces it with a lodged sigil. The
// drill shot has both burst and sigil. Ids not named here get the burst, the hit rune and 28
// motes.
void spawnAetherWaveAHit(FxHost& scene, const std::string& abilityId, PositionComponent* attacker,
                         PositionComponent* target, double lodgeSeconds) {
  Component* game = sceneComponent(scene);
  if (!game || !attacker || !target) return;
  const double facing = facingSign(attacker);
  releaseAetherWaveAHeld(attacker);
  const Play mirrored{{}, facing < 0};
  const Play sigil{lodgeSeconds, {}};
  int motes = 28;
  if (abilityId == "moth_siphon") {
    play(*game, "aether_siphon_vortex_timeline", target, mirrored);
    play(*game, "aether_talon_hit_rune_timeline", target, mirrored);
    motes = 30;
  } else if (abilityId == "owl_omen") {
    lodge(target, play(*game, "aether_talon_sigil_timeline", target, sigil));
    play(*game, "aether_talon_hit_rune_timeline", target, mirrored);
    motes = 24;
  } else {
    play(*game, "aether_talon_burst_timeline", target, mirrored);
    play(*game, "aether_talon_hit_rune_timeline", target, mirrored);
    if (abilityId == "drill_shot")
      lodge(target, play(*game, "aether_talon_sigil_timeline", target, sigil));
    else if (abilityId == "moth_dust")
      motes = 40;
  }
  spawnAetherTalonMotes(*game, {raisedOn(target, 0.5), motes, facing, target->width(), 1});
}

// Returns the camera shake for the caller to apply, even when there is no scene or target to draw
// on. Without another fighter the blast points opposite to the target's facing.
double spawnAetherWaveADetonation(FxHost& scene, PositionComponent* target,
                                  const QString& statusName, PositionComponent* other) {
  const bool omen = statusName == QLatin1String("Omen");
  const double shake = omen ? 0.5 : 0.3;
  Component* game = sceneComponent(scene);
  if (!game || !target) return shake;
  const double dir = other ? facingSign(other) : -facingSign(target);
  auto& all = lodged();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it->first.get() == target) {
      // The list is moved out before its entry is erased, so the loop below works on its own copy.
      // The iterator is invalid after the erase, which is why the search breaks off.
      const Lodged list = std::move(it->second);
      all.erase(it);
      for (const auto& p : list)
        if (auto* player = p.get(); player && player->isMounted()) player->endWithExit();
      break;
    }
  play(*game, omen ? "aether_omen_detonation_timeline" : "aether_spiral_rune_detonation_timeline",
       target);
  Component::Ref<PositionComponent> ref(target);
  Component::Ref<Component> gameRef(game);
  // The target can leave during the delay, in which case the eruption is skipped.
  scene.addGameDelayed(0.26, [ref, gameRef, omen, dir] {
    auto* t = ref.get();
    if (!t || !t->isMounted() || !gameRef.get()) return;
    erupt(*gameRef.get(), t, omen, dir);
  });
  return shake;
}

// Counts the stored refs, which a detonation clears, and not the players still running.
int aetherLodgedCount(PositionComponent* fighter) {
  for (const auto& [f, list] : lodged())
    if (f.get() == fighter) return int(list.size());
  return 0;
}

}  // namespace grivvet::fx

namespace grivvet::game {

namespace {
// Anything other than P1 gets P1 as its opponent.
PositionComponent* otherOf(fx::FxHost& scene, PositionComponent* f) {
  return f == scene.p1() ? scene.p2() : scene.p1();
}
}  // namespace

// `actor` is the marked fighter, on whom the detonation plays, and the opposing fighter supplies
// its direction. Any name containing "omen" in any case takes the first branch, while "Spiral
// Rune" must match exactly; other names do nothing.
void playAetherMarkDetonation(fx::FxHost& scene, FighterComponent* actor, const QString& name) {
  if (name.toLower().contains(QLatin1String("omen"))) {
    scene.playAbilitySlotSfx(QStringLiteral("owl_omen"), QStringLiteral("detonate"),
                             QStringLiteral("cast_area.mp3"), 0.5);
    spawnSkyPillar(scene, actor->position().value(), actor->priority() - 1, 1.8,
                   1.1 * actor->width());
    spawnAetherRuneHelix(*fx::sceneComponent(scene), actor->position().value(),
                         actor->priority() - 1, actor->width(), 1.1 * actor->width());
    // The detonation's shake (0.5 or 0.3) is within the scene's limit for its own shakes.
    scene.shakeCamera(fx::spawnAetherWaveADetonation(scene, actor, name, otherOf(scene, actor)));
    const bool actorLeft = actor == scene.p1();
    // Only owl_omen entities owned by the side opposite the marked fighter leave; the fighter's
    // own stay.
    for (auto* p : scene.deployedEntityList())
      if (auto* e = dynamic_cast<DeployedEntityComponent*>(p);
          e && e->ability()->id == "owl_omen" && e->ownerIsLeft() != actorLeft)
        e->leaveScene();
  }
  if (name == QLatin1String("Spiral Rune")) {
    scene.playAbilitySlotSfx(QStringLiteral("drill_shot"), QStringLiteral("detonate"),
                             QStringLiteral("cast_area.mp3"), 0.5);
    scene.shakeCamera(fx::spawnAetherWaveADetonation(scene, actor, name, otherOf(scene, actor)));
  }
}

}  // namespace grivvet::game
