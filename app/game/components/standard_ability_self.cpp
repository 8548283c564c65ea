// Heal and buff casts, the element self-cast pieces, self-damage buffs and the phoenix rebirth.
#include "components/standard_ability.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/icon_component.h"
#include "components/loop_fade.h"
#include "core/utils/qt_text.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "fx/ability/fx_rulebook.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/afterimage_fx.h"
#include "fx/character/character_fx.h"
#include "fx/character/combo_fx.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/earth/stone_skin_fx.h"
#include "fx/fire/phoenix_rite_fx.h"
#include "fx/fire/wrath_sigil_fx.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/impacts/spike_burst.h"
#include "fx/impacts/status_zones.h"
#include "fx/nature/ascension_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/tidal_mend_fx.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/poison/poison_fx.h"
#include "fx/poison/slow_death_sigil_fx.h"
#include "fx/shadow/shadow_fx.h"
#include "fx/shadow/spiral_smoke.h"
#include "fx/shadow/veil_pillar.h"
#include "fx/tech/tech_strike_fx.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {
// One battle turn is shown as 2.5 s of effect life.
constexpr double kTurnSeconds = 2.5;

using app::q;
// fromRgba keeps the alpha byte; QColor's plain QRgb constructor would ignore it and give an
// opaque colour.
QColor argb(std::uint32_t c) {
  return QColor::fromRgba(c);
}
std::vector<QColor> colours(const std::vector<std::uint32_t>& argbs) {
  std::vector<QColor> out;
  for (std::uint32_t c : argbs) out.push_back(argb(c));
  return out;
}
// Both _selfBuffTurns and _spawnStatRises filter by this test, so the turns they report come from
// the same set of effects.
bool isStatBuff(const StatusEffect& e) {
  return e.is<StatModEffect>() || e.is<DamageBuffEffect>();
}
// Null entries are skipped, and an empty effect list gives false.
template <class T>
bool hasSelfEffect(const BattleAction& action) {
  return std::any_of(action.selfEffects.begin(), action.selfEffects.end(),
                     [](const EffectTemplate& e) { return e && e->is<T>(); });
}
// Counts self effects of every kind, while _selfBuffTurns looks at stat buffs alone. Gives 0 when
// the list is empty or holds nothing but nulls, so callers pick their own fallback.
int longestSelfDuration(const BattleAction& action) {
  std::int64_t turns = 0;
  for (const auto& e : action.selfEffects)
    if (e) turns = std::max(turns, e->duration());
  return int(turns);
}
// Core moves count as common.
bool isEpicTier(const BattleAction& action) {
  return !action.isCore &&
         (action.rarity == ItemRarity::epic || action.rarity == ItemRarity::legendary);
}
// The longest barrier, else the longest self effect; below 1 turn shows 2 turns.
double guardSeconds(const BattleAction& action) {
  // A barrier wins even when another self effect lasts longer. A 3-turn barrier gives 7.5 s; no
  // barrier and a longest effect of 4 turns gives 10 s; neither gives 2 turns, so 5 s.
  int turns = barrierTurnsFor(action);
  if (turns == 0) turns = longestSelfDuration(action);
  return (turns < 1 ? 2 : turns) * kTurnSeconds;
}
// The two plated self casts of the tech family.
const ab::TechKit* techSelfKitFor(const std::string& id) {
  // The null result doubles as the test in _handleHealBuff, which skips the plating sound and art
  // for any other id.
  if (id != "beetle_shell" && id != "counter_plating") return nullptr;
  return fx::techCastKitFor(id);
}
void flashBody(FighterComponent* fighter, QColor colour, double seconds) {
  // A fighter without a body sprite is skipped, so the flash is optional and callers need no test
  // of their own.
  if (!fighter || !fighter->bodySprite()) return;
  fighter->bodySprite()->add(
      std::make_unique<ColorEffect>(colour, 0.7, EffectTiming::linear(seconds).alternating(2)));
}
bool contains(std::initializer_list<std::string_view> ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

// --- Heal and buff ------------------------------------------------------------------------------

int StandardAbility::_selfBuffTurns(const BattleAction* action) {
  // Longest stat buff in turns, never below 1: a null action, or one with no timed stat buff,
  // counts as 3 turns. Callers multiply the result by kTurnSeconds, so the fallback shows for 7.5
  // s.
  std::int64_t turns = 0;
  if (action)
    for (const auto& e : action->selfEffects)
      if (e && isStatBuff(*e)) turns = std::max(turns, e->duration());
  return turns < 1 ? 3 : int(turns);
}

// Queues the rising stat rows and returns the longest stat buff in turns, or 0 when there is none
// or the caster is missing. Its callers run it after applyOnce, so the rows are worked out from
// the caster's stats as they stand after the entry.
int StandardAbility::_spawnStatRises(const BattleAction* action) {
  FighterComponent* caster = caster_.get();
  if (!action || !caster || !caster->fighter) return 0;
  const QColor glow = argb(paletteOf(action)->glow);
  const Stats stats = caster->fighter->totalStats();
  const QString qid = q(action->id);
  BattleGame* scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster;
  // One running delay serves all effects, so rows never start together even when they come from
  // different buffs. Three rows start at 0.15, 0.50 and 0.85 s.
  double delay = 0.15;
  std::int64_t longest = 0;
  for (const auto& e : action->selfEffects) {
    if (!e || !isStatBuff(*e)) continue;
    // Taken before the rows are looked at, so a buff that yields no visible row still counts
    // towards the returned duration.
    longest = std::max(longest, e->duration());
    for (const BattleTextSpec& row : BattleTextLanguage::status(*e, glow, stats)) {
      // Word rows are passed over before the delay is raised, so they leave no gap between the
      // rows that do show.
      if (row.isWord) continue;
      // The row is captured by copy because the loop variable is gone when the callback runs. The
      // caster is held by reference handle: if it has left by then, the sound still plays and the
      // text is dropped.
      game_.addGameDelayed(delay, [scene, casterRef, row, qid] {
        scene->playAbilitySlotSfx(qid, QStringLiteral("rise"), QStringLiteral("ui_count.mp3"), 0.3);
        if (auto* c = casterRef.get()) scene->textStackFor(c).show(row);
      });
      delay += 0.35;
    }
  }
  return int(longest);
}

// Cast animation and icon come first, then a 0.3 s wait, then applyOnce, and after that the
// visuals that depend on the entry. Phoenix rebirth, fox_reflex and self-damage buffs branch off
// early and call for the result on their own schedule.
QCoro::Task<> StandardAbility::_handleHealBuff(const BattleAction* action) {
  // Decided from the log entry's name and tested first, so the rebirth plays even when action is
  // null.
  if (isPhoenixRebirth(log_->actionName)) {
    co_await _playPhoenixRebirth();
    co_return;
  }
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  // With no action the id is empty, so the id comparisons below fail and only the plain path is
  // left.
  const std::string id = action ? action->id : std::string();
  const QString qid = q(id);
  const fx::PaletteRef palette = paletteOf(action);
  // qid is captured by reference, which holds because the lambda is used only inside this
  // coroutine, whose frame keeps qid across the waits. A delayed scene callback would need a copy
  // instead, as in _poisonSelfPieces.
  auto sfx = [this, &qid](const char* slot, const char* file, double volume) {
    game_.playAbilitySlotSfx(qid, QString::fromLatin1(slot), QString::fromLatin1(file), volume);
  };
  if (caster) caster->playCastAnimation(action ? palette.get() : nullptr);
  if (id == "oil_bond" && caster && target) fx::spawnAetherTetherCast(game_, caster, target);

  if (id == "fox_reflex") {
    sfx("pop", "energy_gain.mp3", 0.4);
    if (caster) {
      // The cast's future outlives this playback if the scene drops it: resume on a copy.
      std::shared_ptr<StandardAbility> self = _detached();
      // After the await only self and sceneRef are used, since this object and the action pointer
      // may both be gone. The scene is tested before applyOnce, and the action is read again from
      // the copy.
      Component::Ref<BattleGame> sceneRef = &game_;
      Completion::Awaiter cast = spawnSpikedReflexesCast(game_, caster);
      co_await cast;
      if (!sceneRef) co_return;
      self->applyOnce();
      self->_maybeSpawnSelfEvasionEchoes(self->action_.get());
      co_return;
    }
    // Without a caster there is no cast to wait for, so the entry is applied at once.
    applyOnce();
    _maybeSpawnSelfEvasionEchoes(action);
    co_return;
  }
  // Needs both a buff entry in the log and self-damage of at least 1. That handler has its own
  // waits and its own applyOnce, so nothing below may run after it.
  if (action && log_->actionType == ActionType::buff && action->selfDamage >= 1) {
    co_await _handleSelfDamageBuff(action);
    co_return;
  }

  // wolf_howl skips the icon here and gets its pop sound from _buffVisuals instead, after the
  // wait. punch gets neither.
  const bool howl = id == "wolf_howl";
  if (action && caster && id != "punch" && !howl) {
    sfx("pop", "energy_gain.mp3", 0.4);
    // The scene owns the icon and its effects run in sequence: grow, settle, rise, fade, then
    // RemoveEffect takes it out. Nothing here waits for it, so it is still moving when the 0.3 s
    // wait ends.
    auto icon = std::make_unique<IconComponent>(action_, 64);
    icon->setPosition(caster->toAbsolute({caster->width() / 2, -40}));
    icon->setAnchor(Anchor::center);
    icon->setPriority(caster->priority() + 1);
    icon->add(SequenceEffect::of(
        ScaleEffect::to({1.2, 1.2}, EffectTiming::curved(0.2, Curves::easeOut)),
        ScaleEffect::to({1.0, 1.0}, EffectTiming::curved(0.2, Curves::bounceOut)),
        MoveEffect::by({0, -30}, EffectTiming::linear(0.5).delay(0.2)),
        std::make_unique<IconFade>(0.3), std::make_unique<RemoveEffect>()));
    game_.add(std::move(icon));
  }

  // applyOnce comes before the gone() test on purpose of order: the entry's result must land even
  // if the playback was dropped during the wait, while the visuals may be skipped.
  co_await wait(0.3);
  applyOnce();
  // Both fighters are read again, because either may have been removed during the wait and the
  // earlier raw pointers would then dangle.
  caster = caster_.get();
  target = target_.get();
  if (gone() || !action || !caster) co_return;

  // The split follows the log's action type, not the type stored in the action. A heal shows its
  // stat rises here; a buff gets them inside _buffVisuals, so they are not queued twice.
  if (log_->actionType == ActionType::heal) {
    sfx("heal", "cast_heal.mp3", 0.45);
    _spawnStatRises(action);
    if (hasSelfEffect<HealOverTimeEffect>(*action)) sfx("aura", "cast_buff.mp3", 0.35);
  }
  if (log_->actionType == ActionType::buff) _buffVisuals(*action, palette);

  // These run for heal and buff entries alike. Each tests the action's id itself and returns when
  // it has nothing to show.
  _poisonSelfPieces(*action);
  _natureSelfPieces(*action);
  _shadowSelfPieces(*action);
  if (const ab::TechKit* kit = techSelfKitFor(id)) {
    sfx("plating", "cast_buff.mp3", 0.3);
    fx::spawnTechSelf(game_, caster, *kit);
  }
  _maybeSpawnSelfEvasionEchoes(action);
  // heartwood_rite keeps the cast open until the tour completes. That wait can outlast the
  // playback, hence the second gone() test.
  if (id == "heartwood_rite" && overgrowthTourDone) {
    co_await waitFor(*overgrowthTourDone);
    if (gone()) co_return;
  }
  // Set by _buffVisuals earlier in this same cast for phoenix_rite, so the cast does not end
  // before the arming sequence does.
  if (phoenixArming) co_await waitFor(*phoenixArming);
}

// Layers the art of a buff over two separate lengths: u for the buff's own turns and the barrier's
// time when there is one. Delayed parts are handed to the scene's timer and capture the scene, not
// this object, so they can outlive the playback.
void StandardAbility::_buffVisuals(const BattleAction& action, const fx::PaletteRef& palette) {
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  const std::string& id = action.id;
  const QString qid = q(id);
  auto sfx = [this, &qid](const char* slot, const char* file, double volume) {
    game_.playAbilitySlotSfx(qid, QString::fromLatin1(slot), QString::fromLatin1(file), volume);
  };
  const bool howl = id == "wolf_howl";
  const bool fire = action.hasTag(AbilityTag::fire);
  const double w = caster->width();
  BattleGame* scene = &game_;

  if (howl) sfx("pop", "energy_gain.mp3", 0.4);
  if (id != "phoenix_rite") flashBody(caster, Qt::white, 0.12);

  // The call both queues the stat rows and returns their turns; the next line widens that to the
  // longest self effect of any kind. A revive effect replaces the figure with the stat buff's
  // turns alone: a 3-turn buff beside a 5-turn revive gives m = 3 and u = 7.5 s.
  int m = _spawnStatRises(&action);
  m = std::max(m, longestSelfDuration(action));
  if (hasSelfEffect<ReviveEffect>(action)) m = _selfBuffTurns(&action);
  const int t = barrierTurnsFor(action);
  const double u = m * kTurnSeconds;

  // The floor burst stands in for a barrier, so it needs t to be 0. phoenix_rite and otter_mend
  // are left out, phantom_veil gets it without particles, and poison coats are skipped because
  // _poisonSelfPieces lays their foot bed.
  if (m > 0 && t == 0 && id != "phoenix_rite" && id != "otter_mend") {
    if (id == "phantom_veil") {
      spawnFloorBurst(game_, floorElementFor(action),
                      {.host = caster, .particles = false, .seconds = u});
    } else if (ab::poisonFxKind(id) != ab::FxKind::coat) {
      spawnFloorBurst(game_, floorElementFor(action),
                      {.abilityId = qid, .host = caster, .seconds = u});
    }
  }
  if (howl) {
    sfx("aura", "energy_gain.mp3", 0.35);
    spawnHpBarStream(&game_, caster, caster == game_.p1(), themePiecesForAction(action));
  }
  if (t > 0) {
    // The edge glow, the wall and the closing sound of a fire barrier share this length, so they
    // end together: 2 turns give 5 s.
    const double barrier = t * kTurnSeconds;
    sfx("shield", "combat_block.mp3", 0.45);
    if (fire) {
      sfx("aura", "cast_area.mp3", 0.35);
      sfx("sparks", "hit_light.mp3", 0.2);
      game_.addGameDelayed(barrier, [scene, qid] {
        scene->playAbilitySlotSfx(qid, QStringLiteral("out"), QStringLiteral("ability_break.mp3"),
                                  0.25);
      });
      caster->holdEdgeGlow(*palette, barrier);
      spawnCasterFloorFire(&game_, caster, std::nullopt, palette.get());
      fx::spawnFireSparkSwarm(
          &game_, {caster->x(), caster->y() - 0.45 * caster->height()}, caster->priority() + 3, w,
          std::nullopt, {0.35, 40, 0.6, 1.6, 5.0, std::numbers::pi, 0.0, 0.55, 1.0, 0.12, 0.08});
    }
    // The wall stands for any element. At priority +2 it sits one step under the fire sparks,
    // which use +3.
    game_.add(std::make_unique<BarrierWall>(caster, caster == game_.p1(), caster->priority() + 2,
                                            barrier, BarrierWallOptions{.action = action}));
  }
  if (action.hasTag(AbilityTag::momentum)) {
    sfx("aura", "cast_buff.mp3", 0.35);
    // Fire momentum casts get no wind wrap; without a barrier, the burn bed further down gives
    // them their ground effect.
    if (!fire) {
      auto wrapped = spawnWindSpiralWrap(game_, caster, u);  // finishes at once; the layers fade
      (void)wrapped;
    }
  }
  if (hasSelfEffect<HealOverTimeEffect>(action)) {
    sfx("heal", "cast_heal.mp3", 0.4);
    sfx("aura", "cast_buff.mp3", 0.35);
    // The ramp follows the action's own type, not the log type that led here, so a heal action
    // logged as a buff keeps its heal colours.
    const auto ramp = action.type == ActionType::heal ? palette->heal() : palette->support();
    game_.add(std::make_unique<BuffEmberEmitter>(caster, colours(ramp), caster->priority() + 1, u,
                                                 themePiecesForAction(action)));
  }
  // phantom_veil takes the pillar in place of echo copies. The copies are for epic rarity only:
  // legendary gets none, poison actions have their own pieces, and core moves are not excluded as
  // they are in isEpicTier.
  if (id == "phantom_veil") {
    fx::spawnVeilPillar(game_, caster, u);
  } else if (action.rarity == ItemRarity::epic && !ab::poisonFxKind(id)) {
    // The copies' flight runs on its own; nothing here waits for it.
    auto flight = spawnEchoCopies(game_, caster, 2, caster->priority(), 0.4 * w);
    (void)flight;
  }
  if (id == "fury_rush") {
    sfx("burst", "cast_area.mp3", 0.3);
    fx::spawnFxTimeline(&game_, "fire_explosion_timeline",
                        {.host = caster, .priorityRel = -3, .width = w});
    caster->holdEdgeGlow(*palette, u);
  }
  if (id == "phoenix_rite") {
    // The cue callback owns a detached copy, so it stays valid if the playback is dropped while
    // arming runs. _handleHealBuff waits on the stored phoenixArming at its end.
    std::shared_ptr<StandardAbility> self = _detached();
    phoenixArming = playPhoenixArming(
        game_, caster, [self](const QString& slot) { self->_phoenixCue(slot); }, *palette);
  }
  // Needs t to be 0 because a fire barrier has already laid its own floor fire above.
  if (fire && t == 0 && id != "phoenix_rite") {
    sfx("aura", "cast_area.mp3", 0.35);
    BurnBedOptions options;
    options.sfxAbilityId = qid;
    Component::Ref<BurnFloorFlames> bed =
        game_.add(std::make_unique<BurnFloorFlames>(caster, 1.6 * w, options));
    // Puts the bed out when the buff's time is over. The handle is tested because the bed may have
    // been removed earlier; the sound plays either way.
    game_.addGameDelayed(u, [scene, qid, bed] {
      scene->playAbilitySlotSfx(qid, QStringLiteral("out"), QStringLiteral("ability_break.mp3"),
                                0.25);
      if (auto* b = bed.get()) b->extinguish();
    });
  }
}

// --- Element self-cast pieces -------------------------------------------------------------------

void StandardAbility::_poisonSelfPieces(const BattleAction& action) {
  // Plays the poison art for the action's kind, and does nothing when the id has no kind or the
  // caster is gone.
  FighterComponent* caster = caster_.get();
  const std::optional<ab::FxKind> kind = ab::poisonFxKind(action.id);
  if (!kind || !caster) return;
  const QString qid = q(action.id);
  const fx::PaletteRef palette = paletteOf(&action);
  BattleGame* scene = &game_;
  // Captures scene and qid by value because copies of this lambda go into delayed callbacks below,
  // which run after this method has returned.
  auto sfx = [scene, qid](const char* slot, const char* file, double volume) {
    scene->playAbilitySlotSfx(qid, QString::fromLatin1(slot), QString::fromLatin1(file), volume);
  };
  switch (*kind) {
    case ab::FxKind::coat: {
      // A coat without a timed self effect shows 3 turns, so 7.5 s; a 4-turn one shows 10 s. The
      // glow, the foot bed, the wall and the closing sound all take b, so they finish together.
      const int turns = longestSelfDuration(action);
      const double b = (turns > 0 ? turns : 3) * kTurnSeconds;
      sfx("aura", "cast_area.mp3", 0.35);
      sfx("sparks", "hit_light.mp3", 0.2);
      game_.addGameDelayed(b, [sfx] { sfx("out", "ability_break.mp3", 0.25); });
      caster->holdEdgeGlow(*palette, b);
      fx::spawnPoisonFootBed(game_, caster, qid, b);
      fx::spawnPoisonBubbleSwarm(game_, {caster->x(), caster->y() - 0.45 * caster->height()},
                                 caster->priority() + 3, fx::poisonSplashBubbles(), caster->width(),
                                 caster->priority() - 1);
      game_.add(std::make_unique<BarrierWall>(caster, caster == game_.p1(), caster->priority() + 2,
                                              b, BarrierWallOptions{.action = action}));
      _poisonSpiralSmoke(action, *palette, b);
      break;
    }
    case ab::FxKind::selfCast: {
      sfx("burst", "cast_area.mp3", 0.3);
      fx::spawnPoisonExplosion(game_, {.host = caster, .priorityRel = -3});
      caster->holdEdgeGlow(*palette, kTurnSeconds);
      fx::spawnCasterPoisonFoot(game_, caster);
      _poisonSpiralSmoke(action, *palette, kTurnSeconds);
      // The sigil is given two queries rather than values, so it can ask for the current state
      // whenever it needs it. Both capture reference handles, since either fighter may leave while
      // the sigil stands.
      if (action.id == "slow_death") {
        Component::Ref<FighterComponent> casterRef = caster;
        Component::Ref<FighterComponent> targetRef = target_;
        fx::spawnSlowDeathSigil(
            game_, caster,
            {.victimPoisoned = [scene,
                                targetRef] { return scene->isPoisonedByLog(targetRef.get()); },
             .casterTurns = [scene, casterRef] { return scene->turnsActedBy(casterRef.get()); }});
      }
      break;
    }
    case ab::FxKind::legendary: {
      sfx("rise", "cast_buff.mp3", 0.4);
      fx::spawnCasterPoisonFoot(game_, caster);
      spawnFloorBurst(game_, QStringLiteral("poison"), {.host = caster, .seconds = kTurnSeconds});
      caster->holdEdgeGlow(*palette, kTurnSeconds);
      fx::spawnPoisonVortex(game_, caster);
      // The caster's part starts at once and the target's follows 0.45 s later. If the target has
      // left by then, the burst, its sound and the shake are all skipped.
      Component::Ref<FighterComponent> targetRef = target_;
      game_.addGameDelayed(0.45, [scene, sfx, targetRef] {
        FighterComponent* t = targetRef.get();
        if (!t || !t->isMounted()) return;
        sfx("burst", "cast_area.mp3", 0.35);
        fx::spawnPoisonExplosion(*scene, {.host = t});
        const double w = t->width(), h = t->height();
        const fx::BubbleSwarmShape& coat = fx::poisonSplashBubbles();
        // Three swarms surround the body: one at priority -1 and two at +2. With y at the feet, a
        // target 100 wide and 200 high gets them at (-25, -120), (+25, -100) and (0, -40).
        fx::spawnPoisonBubbleSwarm(*scene, {t->x() - 0.25 * w, t->y() - 0.6 * h}, t->priority() - 1,
                                   coat, w);
        fx::spawnPoisonBubbleSwarm(*scene, {t->x() + 0.25 * w, t->y() - 0.5 * h}, t->priority() + 2,
                                   coat, w);
        fx::spawnPoisonBubbleSwarm(*scene, {t->x(), t->y() - 0.2 * h}, t->priority() + 2, coat, w);
        scene->shakeCamera(3);
      });
      break;
    }
    default:
      break;
  }
}

void StandardAbility::_poisonSpiralSmoke(const BattleAction& action,
                                         const fx::AbilityPalette& palette, double seconds) {
  FighterComponent* caster = caster_.get();
  if (!caster || !contains({"antivenom_skin", "slow_death"}, action.id)) return;
  fx::SpiralSmokeShape shape;
  // The smoke is given 1.9 s less than the effect it belongs to, with a floor of 1.5 s: 7.5 s
  // gives 5.6, while a single turn of 2.5 s would give 0.6 and is raised to 1.5.
  shape.span = std::max(1.5, seconds - 1.9);
  fx::spawnSpiralSmoke(game_, caster->position(), caster, &palette, caster->width(), shape);
}

// Each id has its own branch and returns from it, so the vine guard at the end is reached by
// lizard_guard and thorn_guard alone.
void StandardAbility::_natureSelfPieces(const BattleAction& action) {
  FighterComponent* caster = caster_.get();
  const std::string& id = action.id;
  if (!caster || id == "heartwood_rite") return;
  const QString qid = q(id);
  BattleGame* scene = &game_;
  if (id == "fitness_guide") {
    const fx::PaletteRef palette = paletteOf(&action);
    game_.playAbilitySlotSfx(qid, QStringLiteral("rise"), QStringLiteral("cast_buff.mp3"), 0.3);
    Component::Ref<FighterComponent> casterRef = caster;
    // The glow starts from the rite's callback, not now. The palette is captured by value to keep
    // it alive until then, and the caster is looked up again.
    spawnAscensionRite(game_, caster, [scene, qid, casterRef, palette] {
      scene->playAbilitySlotSfx(qid, QStringLiteral("aura"), QStringLiteral("cast_buff.mp3"), 0.3);
      if (auto* c = casterRef.get()) c->holdEdgeGlow(*palette, kTurnSeconds);
    });
    return;
  }
  if (id == "otter_mend") {
    // The mend shows only for a heal entry; a buff entry with this id returns without art here.
    if (log_->actionType == ActionType::heal) spawnTidalMend(game_, caster, tidalMendTicks(action));
    return;
  }
  if (id == "stone_skin") {
    _stoneSkinPieces(action);
    return;
  }
  if (!contains({"lizard_guard", "thorn_guard"}, id)) return;
  const VineKit kit = natureKitFor(action);
  const bool explosion = natureSelfExplosion(action);
  const bool epic = isEpicTier(action);
  if (explosion)
    game_.playAbilitySlotSfx(qid, QStringLiteral("burst"), QStringLiteral("cast_area.mp3"), 0.3);
  // One length drives both the vines and the epic glow, so they end together.
  const double x = guardSeconds(action);
  spawnVineGuard(game_, caster, natureCastBackVines(action), epic, explosion, kit, x, epic);
  // Common and rare casts, and core moves of any rarity, stop here. The glow, backdrop tint,
  // slow-down and tier shake belong to the epic tier.
  if (!epic) return;
  caster->holdEdgeGlow(*paletteOf(&action), x);
  spawnNatureBackdropTint(game_);
  // A later slow-down of the scene owns the restore.
  game_.slowDown(0.5, 0.12);
  game_.shakeCamera(natureTierFor(action).shake);
}

// Follows the same shape as the vine guard: a guard length from guardSeconds, then scene-wide
// extras for the epic tier. The light shake of 1.5 comes from the callback given to the effect and
// is separate from the tier shake at the end.
void StandardAbility::_stoneSkinPieces(const BattleAction& action) {
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  game_.playAbilitySlotSfx(q(action.id), QStringLiteral("burst"), QStringLiteral("cast_area.mp3"),
                           0.3);
  const double x = guardSeconds(action);
  BattleGame* scene = &game_;
  fx::spawnStoneSkin(
      game_, caster, [scene] { scene->shakeCamera(1.5); }, x);
  if (!isEpicTier(action)) return;
  caster->holdEdgeGlow(*paletteOf(&action), x);
  spawnNatureBackdropTint(game_);
  game_.slowDown(0.5, 0.12);
  game_.shakeCamera(natureTierFor(action).shake);
}

void StandardAbility::_shadowSelfPieces(const BattleAction& action) {
  FighterComponent* caster = caster_.get();
  const std::string& id = action.id;
  if (!caster || !contains({"chameleon_fade", "void_power", "illusion", "pendant", "shadow_cloak",
                            "phantom_veil"},
                           id))
    return;
  const QString qid = q(id);
  BattleGame* scene = &game_;
  // The effect decides how hard the camera shakes and returns it; 0 means no shake. It also names
  // the sound slots, which all share one fallback file here.
  const double shake =
      fx::spawnShadowSelf(game_, qid, caster, target_.get(), [scene, qid](const QString& slot) {
        scene->playAbilitySlotSfx(qid, slot, QStringLiteral("cast_buff.mp3"), 0.3);
      });
  if (shake > 0) game_.shakeCamera(shake);
  if (id == "phantom_veil") {
    // The timer completes its own copy while barsHold keeps another, both standing for the same
    // state. Since the scene runs the timer, whoever waits on barsHold is released after 1.55 s
    // even if this playback has been dropped.
    Completion hold;
    game_.addGameDelayed(1.55, [hold]() mutable { hold.complete(); });
    barsHold = hold;
  }
}

// --- Self-damage buffs --------------------------------------------------------------------------

QCoro::Task<> StandardAbility::_handleSelfDamageBuff(const BattleAction* action) {
  // The caller has already checked that action is not null. The jump and red flash start at 0 s,
  // the damage number shows at 0.35 s, and the entry is applied with its stat rises at 0.80 s.
  FighterComponent* caster = caster_.get();
  const std::string id = action->id;
  const QString qid = q(id);
  const fx::PaletteRef palette = paletteOf(action);
  BattleGame* scene = &game_;
  game_.playAbilitySlotSfx(qid, QStringLiteral("laugh"), QStringLiteral("cast_buff.mp3"), 0.6);
  const bool wrath = id == "wrath_sigil";
  if (caster) {
    if (wrath) {
      // The storm lasts as long as the stat buff: 4 turns give 10 s. The time counts from the
      // landing, because the fade-out is scheduled inside the landing callback.
      const double s = _selfBuffTurns(action) * kTurnSeconds;
      // The landing callback calls back into this class, so it holds a detached copy instead of a
      // bare pointer to this object.
      std::shared_ptr<StandardAbility> self = _detached();
      playWrathSigilJump(
          game_, caster, *action,
          [scene, qid](const QString& slot) {
            scene->playAbilitySlotSfx(qid, slot, QStringLiteral("cast_area.mp3"), 0.25);
          },
          [self, scene, qid, s] {
            scene->playAbilitySlotSfx(qid, QStringLiteral("land"),
                                      QStringLiteral("floor/floor_fire_burst.flac"), 0.2);
            self->_wrathLandingThud();
            std::shared_ptr<fx::FxLoopHandle> storm =
                scene->startAbilitySlotLoop(qid, QStringLiteral("storm"));
            // No loop handle means no storm was started, so there is nothing to fade.
            if (storm)
              scene->addGameDelayed(s, [scene, storm] { fadeOutLoop(*scene, storm, 0.35); });
          },
          s);
    } else {
      caster->playJumpAttackAnimation(140, 0.8);
    }
    flashBody(caster, Qt::red, 0.14);
  }
  co_await wait(0.35);
  caster = caster_.get();
  // Only the art is skipped when the caster is gone; the method goes on to applyOnce below.
  if (!gone() && caster) {
    if (wrath)
      game_.playAbilitySlotSfx(qid, QStringLiteral("hurt"), QStringLiteral("hit_light.mp3"), 0.3);
    // This is display only: the number comes from the action and appears 0.45 s before the entry
    // is applied.
    game_.textStackFor(caster).show(
        BattleTextLanguage::damage(action->selfDamage, std::nullopt, false, std::nullopt, 0.13));
    game_.playAbilitySlotSfx(qid, QStringLiteral("pop"), QStringLiteral("energy_gain.mp3"), 0.4);
    flashBody(caster, argb(palette->glow), 0.14);
  }
  co_await wait(0.45);
  // Applied before the gone() test, as in _handleHealBuff, so a dropped playback still lands its
  // result.
  applyOnce();
  caster = caster_.get();
  if (gone() || !caster) co_return;
  const int c = _spawnStatRises(action);
  game_.playAbilitySlotSfx(qid, QStringLiteral("aura"), QStringLiteral("cast_buff.mp3"), 0.35);
  // wrath_sigil already has its storm, so it skips the floor burst and the squares that the other
  // self-damage buffs get.
  if (wrath) co_return;
  // No stat buff falls back to 3 turns, so 7.5 s; the burst and the squares share the length.
  const double f = (c < 1 ? 3 : c) * kTurnSeconds;
  spawnFloorBurst(game_, floorElementFor(*action),
                  {.abilityId = qid, .host = caster, .seconds = f});
  game_.add(std::make_unique<SpiralSquares>(
      caster, caster->priority() + 2,
      std::vector<QColor>{argb(palette->glow), argb(palette->spark), argb(palette->smoke)}, 60, f,
      themePiecesForAction(*action)));
}

// Called from the jump's landing callback, which may come after the caster has left the scene,
// hence the mounted test.
void StandardAbility::_wrathLandingThud() {
  FighterComponent* caster = caster_.get();
  if (!caster || !caster->isMounted()) return;
  game_.shakeCamera(3);
  caster->playCrouchAnimation(0.3);
  PositionComponent* body = caster->bodySprite();
  if (!body) return;
  // Squash and dip use relative steps that cancel out: 0.92 times 1/0.92 is 1, and a 200-high
  // fighter moves 8 down and 8 back up. Both sequences share the same 0.07 and 0.2 s timing, so
  // changing one half alone would leave the body off its scale or place.
  const double dip = 0.04 * caster->height();
  body->add(SequenceEffect::of(
      ScaleEffect::by({0.92, 0.92}, EffectTiming::curved(0.07, Curves::easeOut)),
      ScaleEffect::by({1 / 0.92, 1 / 0.92}, EffectTiming::curved(0.2, Curves::easeOut))));
  body->add(
      SequenceEffect::of(MoveEffect::by({0, dip}, EffectTiming::curved(0.07, Curves::easeOut)),
                         MoveEffect::by({0, -dip}, EffectTiming::curved(0.2, Curves::easeOut))));
}

// --- Phoenix rebirth ----------------------------------------------------------------------------

void StandardAbility::_phoenixCue(const QString& slot) {
  // The id is fixed because the rebirth is recognised by log name and may have no action to read
  // it from.
  game_.playAbilitySlotSfx(QStringLiteral("phoenix_rite"), slot, QStringLiteral("cast_buff.mp3"),
                           0.4);
}

std::int64_t StandardAbility::phoenixBurnFor(const Fighter* reviver) {
  // The base stays 5 unless phoenix_rite is found with a revive effect. It is then scaled by the
  // reviver's base attack, not its total stats; a null reviver gets the unscaled base.
  std::int64_t base = 5;
  if (const ActionPtr rite = BattleAction::getById("phoenix_rite"))
    for (const auto& e : rite->selfEffects)
      if (e && e->is<ReviveEffect>()) base = e->as<ReviveEffect>().burnDamage;
  return reviver ? reviveBurnPerTurn(base, reviver->baseStats.attack) : base;
}

void StandardAbility::_riseOutOfTheFall() {
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  // Done before the rite starts, so the fighter is no longer held in its fallen pose and the
  // arming sigil is not left standing under the new effect.
  caster->poseLocked = false;
  endPhoenixArmingSigil(caster);
}

void StandardAbility::_phoenixHeal() {
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  // Cleared ahead of the applied test, so the pending mark goes away even when the entry has
  // already been applied.
  caster->rebirthPending = false;
  const std::shared_ptr<bool> flag = appliedFlag();
  if (*flag) return;
  *flag = true;
  // The entry's heal (its negative damage) lifts the fighter from 0 to its revived health.
  if (caster->fighter) caster->fighter->currentHealth = 0;
  // The entry is applied directly here because health has to be set to 0 first: damage of -30 then
  // leaves the fighter at 30. The flag is set beforehand so that a second call stops early.
  game_.applyTurnResultState(*log_, caster, target_.get(), false);
}

QCoro::Task<> StandardAbility::_playPhoenixRebirth() {
  // If the rite cannot be looked up, the plain fire palette is used and the rebirth still plays.
  const ActionPtr rite = BattleAction::getById("phoenix_rite");
  const fx::PaletteRef palette = rite ? ab::paletteFor(*rite) : fx::abilityPalette("fire");
  const QString qid = QStringLiteral("phoenix_rite");
  game_.playAbilitySlotSfx(qid, QStringLiteral("rise"), QStringLiteral("cast_buff.mp3"), 0.5);
  _riseOutOfTheFall();
  FighterComponent* caster = caster_.get();
  // The rite's callbacks may come after the scene has dropped this playback.
  std::shared_ptr<StandardAbility> self = _detached();
  // The rite calls land at its landing moment, and it is called again below once the rite is over.
  // The shared flag lets the first call heal and makes the second do nothing, so a rite that ends
  // early still revives the fighter.
  auto landed = std::make_shared<bool>(false);
  auto land = [self, landed] {
    if (std::exchange(*landed, true)) return;
    self->_phoenixHeal();
  };
  // Two separate ends: riteDone lets the burn begin, settled marks the moment the whole sequence
  // may finish. With no caster both are completed by hand, otherwise the waits below would never
  // return.
  Completion settled;
  Completion riteDone;
  if (caster) {
    riteDone = playPhoenixRite(
        game_, caster, [self](const QString& slot) { self->_phoenixCue(slot); }, *palette, 2.4,
        land, [settled]() mutable { settled.complete(); });
  } else {
    riteDone.complete();
    settled.complete();
  }
  co_await waitFor(riteDone);
  land();
  // The caster is read again after the wait; if it has gone, the base burn is used.
  const std::int64_t burn = phoenixBurnFor(caster_.get() ? caster_.get()->fighter.get() : nullptr);
  BattleGame* scene = &game_;
  Component::Ref<FighterComponent> targetRef = target_;
  // Scheduled before the gone() test, so the zone still appears when the playback has been
  // dropped. It covers 3 turns, 7.5 s, and is skipped if the target has left.
  game_.addGameDelayed(0.15, [scene, qid, targetRef, burn, palette] {
    scene->playAbilitySlotSfx(qid, QStringLiteral("ignite"), QStringLiteral("cast_area.mp3"), 0.4);
    FighterComponent* t = targetRef.get();
    if (!t) return;
    scene->add(std::make_unique<IgniteZone>(qid, t->priority() + 1, int(burn), t, 3 * kTurnSeconds,
                                            palette));
  });
  if (gone()) co_return;
  co_await waitFor(settled);
}

}  // namespace grivvet::game
