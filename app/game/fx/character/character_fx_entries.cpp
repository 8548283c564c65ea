/*
 * Builds the ordered table that maps an effect id to a function playing that effect for a given
 * context of game, host, position and optional palette. The small accessors at the top read that
 * context, the wrappers around them turn a pose or a host-service call into a row, and the preview
 * coroutines stage longer effects with fixed numbers. Rows run long after the table is built, so
 * their lambdas capture ids and elements by value and look up everything else in the context at
 * play time. Work that outlasts the call holds components through Ref and checks them again before
 * use. A row whose requirements are not met mostly plays nothing instead of failing.
 */
#include "fx/character/character_fx_entries.h"

#include <QColor>

#include <array>
#include <set>
#include <string>

#include "battle_audio.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/timer_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/ability_props.h"
#include "fx/ability/ability_sequence.h"
#include "fx/ability/entity_art.h"
#include "fx/ability/prop_fx.h"
#include "fx/character/anime_streaks.h"
#include "fx/character/character_fx.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_preloader.h"
#include "fx/character/cutin_sequence.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fire/floor_sigil_light_visual.h"
#include "fx/fire/phoenix_rite_fx.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/ability_hits.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/dash_trail_fx.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/life_drain.h"
#include "fx/impacts/piece_particles.h"
#include "fx/impacts/procedural_impact.h"
#include "fx/impacts/spike_burst.h"
#include "fx/impacts/status_zones.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/paralysis_fx.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_fx.h"
#include "fx/shadow/spiral_smoke.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "models/species.h"

namespace grivvet::game {

namespace {

using fx::CharacterFxContext;
using fx::CharacterFxEntry;

// Null when the host is not an FxFighter, or when there is no host, since dynamic_cast of null
// gives null. Callers test the result before using it.
fx::FxFighter* bodyOf(const CharacterFxContext& ctx) {
  return dynamic_cast<fx::FxFighter*>(ctx.host);
}
fx::FxHost* hostOf(const CharacterFxContext& ctx) {
  return fx::fxHostOf(ctx.game);
}
// Reads ctx.host without a null check, as do the next three helpers, so a row may call them only
// when its context has a host.
double widthOf(const CharacterFxContext& ctx) {
  return ctx.host->width();
}
double heightOf(const CharacterFxContext& ctx) {
  return ctx.host->height();
}
int priorityOf(const CharacterFxContext& ctx) {
  return ctx.host->priority();
}
// The host's position is taken as the point between its feet. Y grows downwards, so rows subtract
// from y to reach the body: feetOf(ctx) - QPointF(0, 120) lies 120 units above the ground.
QPointF feetOf(const CharacterFxContext& ctx) {
  return ctx.host->position().value();
}
// Points into the context itself, so it is valid only as long as ctx is. Anything that must keep
// the palette for later needs the shared copy made by paletteOr.
const fx::AbilityPalette* paletteOf(const CharacterFxContext& ctx) {
  return ctx.palette ? &*ctx.palette : nullptr;
}
// The context's palette wins and is copied into a shared object that no longer depends on ctx;
// without one, the palette registered for the element is used.
fx::PaletteRef paletteOr(const CharacterFxContext& ctx, std::string_view element) {
  if (ctx.palette) return std::make_shared<const fx::AbilityPalette>(*ctx.palette);
  return fx::abilityPalette(element);
}
// fromRgba keeps the top byte as alpha, which the plain QColor(QRgb) constructor would drop:
// 0x80FF0000 becomes red with alpha 128. An empty list gives an empty list.
std::vector<QColor> qcolors(const std::vector<std::uint32_t>& argb) {
  std::vector<QColor> out;
  for (auto c : argb) out.push_back(QColor::fromRgba(c));
  return out;
}
// The null check covers only the insertion. Arguments are evaluated before the call, so a row
// passing priorityOf(ctx) still needs a host even when there is no game.
template <class T, class... Args>
void addToGame(const CharacterFxContext& ctx, Args&&... args) {
  if (ctx.game) ctx.game->addNew<T>(std::forward<Args>(args)...);
}
// A row whose body is a pose of the host.
CharacterFxEntry pose(std::string id,
                      std::function<void(fx::FxFighter&, const CharacterFxContext&)> f) {
  // The body moves into the row's own lambda, so nothing refers to the caller's function after
  // this returns. A host that is not a fighter makes the row a silent no-op.
  return {std::move(id), [f = std::move(f)](const CharacterFxContext& ctx) {
            if (auto* body = bodyOf(ctx)) f(*body, ctx);
          }};
}
// A row that needs the scene's host services (the spawners that take the host).
CharacterFxEntry onHost(std::string id,
                        std::function<void(fx::FxHost&, const CharacterFxContext&)> f) {
  // Same wrapping as pose, but the condition is on the game: the row plays only when the game
  // offers the FxHost services. The host component itself is not checked here, so f must do that
  // if it needs to.
  return {std::move(id), [f = std::move(f)](const CharacterFxContext& ctx) {
            if (auto* host = hostOf(ctx)) f(*host, ctx);
          }};
}
// A row whose spawner belongs to a family that has not built it yet: it plays nothing until the
// family fills it in.
[[maybe_unused]] CharacterFxEntry quiet(std::string id) {
  return {std::move(id), [](const CharacterFxContext&) {}};
}

// The player of a timeline as a child of the host, following it; nothing when it is not loaded.
void playOnHost(const CharacterFxContext& ctx, const std::string& timelineId) {
  auto timeline = fx::FxTimelineStore::of(timelineId);
  if (!timeline || !ctx.host) return;
  fx::TimelinePlayerOptions options;
  options.worldLocked = false;
  ctx.host->add(std::make_unique<fx::TimelinePlayer>(ctx.host, std::move(timeline), options));
}

// The text and flash of a preview hit over a fighter; a failure never stops the preview.
void previewHit(Game* game, PositionComponent* target, long long amount) {
  try {
    // Text and flash depend on separate casts. The number needs a FighterComponent and a game with
    // host services, the flash only an FxFighter, so a target may get one without the other. A
    // null target fails both casts and shows nothing.
    if (auto* f = dynamic_cast<FighterComponent*>(target))
      if (auto* host = fx::fxHostOf(game))
        host->showCharacterText(f, BattleTextLanguage::damage(amount, {}, false, {}, 0.11));
    if (auto* body = dynamic_cast<fx::FxFighter*>(target)) body->takeDamageVisual();
  } catch (const std::exception&) {
  }
}

// An already finished task with an empty failure list. It gives the preload callback the same
// return type on both branches when there is no battle audio.
QCoro::Task<QStringList> noSfxFailures() {
  co_return QStringList();
}

// Prefers the scene's second fighter and falls back to the effect's own host, so a preview still
// has a target in a scene with one fighter. When the host is itself the second fighter, it becomes
// its own target.
PositionComponent* secondFighterOr(const CharacterFxContext& ctx) {
  auto* host = dynamic_cast<fx::FxHost*>(ctx.game);
  PositionComponent* p2 = host ? host->p2() : nullptr;
  return p2 ? p2 : ctx.host;
}

// Takes the context by value because a coroutine's parameters are copied into its frame; a
// reference could dangle once the row that started it has returned. The caller must have checked
// ctx.game, which is dereferenced here.
fx::FxScript laserPreview(CharacterFxContext ctx) {
  PositionComponent* target = secondFighterOr(ctx);
  Game* game = ctx.game;
  // Hits land after this point, when the target may have left the scene. The Ref then yields null
  // and previewHit does nothing, where a raw pointer would dangle.
  Component::Ref<PositionComponent> targetRef(target);
  // Both callback arguments are ignored: each hit shows a fixed 3, unlike the spike volley, which
  // shows the amount it is handed.
  auto onHit = [game, targetRef](int, QPointF) { previewHit(game, targetRef.get(), 3); };
  co_await spawnLaserBolts(*ctx.game, feetOf(ctx) - QPointF(0, 120), onHit, target);
}

fx::FxScript spikeVolleyPreview(CharacterFxContext ctx) {
  PositionComponent* target = secondFighterOr(ctx);
  Game* game = ctx.game;
  Component::Ref<PositionComponent> targetRef(target);
  // The amount comes from spawnSpikeVolley, which receives 15 below, so the numbers shown follow
  // the volley's own split and are not fixed here.
  auto onHit = [game, targetRef](int amount, QPointF) {
    previewHit(game, targetRef.get(), amount);
  };
  co_await spawnSpikeVolley(*ctx.game, ctx.host, onHit, target, 15);
}

fx::FxScript lifeDrainPreview(CharacterFxContext ctx) {
  auto* host = dynamic_cast<fx::FxHost*>(ctx.game);
  // Victim and drainer are the scene's second and first fighter, whichever of them hosts the
  // effect. Each falls back to the host separately, so with neither present the host drains
  // itself.
  PositionComponent* victim = host && host->p2() ? host->p2() : ctx.host;
  PositionComponent* drainer = host && host->p1() ? host->p1() : ctx.host;
  Component::Ref<PositionComponent> drainerRef(drainer);
  auto onArrive = [host, drainerRef](int amount, QPointF) {
    // Exceptions end inside the callback, so a failed heal number cannot break off the drain that
    // is still running. The drainer is looked up anew on each arrival, and the arrival is dropped
    // when it has gone.
    try {
      auto* d = drainerRef.get();
      if (!d) return;
      if (host) host->showHealTick(amount, d);
      if (auto* body = dynamic_cast<fx::FxFighter*>(d)) body->flashHeal();
    } catch (const std::exception&) {
    }
  };
  co_await spawnLifeDrain(*ctx.game, victim, onArrive, drainer, 12);
}

// One weapon-prop strike of the ability from the host to the other fighter (or itself).
fx::FxScript propStrikePreview(CharacterFxContext ctx, std::string abilityId) {
  const ActionPtr action = BattleAction::getById(abilityId);
  const fx::ability::AbilityProp* prop = fx::ability::abilityPropFor(abilityId);
  // An ability that is unknown or has no prop ends the script before anything is spawned. The
  // check must precede the lines below, which dereference the action, the prop, the game and the
  // host.
  if (!action || !prop || !ctx.game || !ctx.host) co_return;
  PositionComponent* target = ctx.other ? ctx.other : ctx.host;
  // Strike direction: 1 to the right, -1 to the left. Equal x counts as right, which also covers
  // the case where the host is its own target.
  const double d = target->x() >= ctx.host->x() ? 1 : -1;
  const double w = widthOf(ctx);
  const QPointF hit = fx::raisedOn(target, 0.55);
  // Start of the strike, on the side facing the target and at half height. With w = 200, h = 300
  // and the target on the left (d = -1), the offset from the feet is (-44, -150).
  const QPointF hand = feetOf(ctx) + QPointF(w * d * 0.22, -0.5 * heightOf(ctx));
  Game* game = ctx.game;
  const QString id = QString::fromStdString(abilityId);
  // Each cue asks for the ability's own sound slot and passes the prop's generic sound for that
  // cue as the fallback. Sound errors are swallowed here so the strike goes on without them.
  PropCueCallback onCue = [game, id](const QString& cue) {
    try {
      if (auto* host = fx::fxHostOf(game))
        host->playAbilitySlotSfx(
            id, cue, QString::fromStdString(fx::ability::propCueFallback(cue.toStdString())), 0.5);
    } catch (const std::exception&) {
    }
  };
  Component::Ref<PositionComponent> targetRef(target);
  // The power is copied out now so that the hit callback needs no reference to the action. It is
  // shown as the damage number as it stands, without any battle calculation.
  const long long power = action->power;
  std::function<void()> onHit = [game, targetRef, power] {
    previewHit(game, targetRef.get(), power);
  };
  co_await spawnPropStrike(*game, *action, hit, onCue, onHit, hand, d,
                           fx::ability::propPaletteFor(*prop, *action), target->priority() + 4,
                           *prop, w);
}

// The cut-in chain of one species with fixed demonstration numbers. The other fighter's health
// comes back as it was before the chain (also when the chain fails).
QCoro::Task<> cutInFullChain(CharacterFxContext ctx, Species species) {
  // Needs two real fighters with battle data: unlike the strike previews there is no fallback to
  // the host itself, so without another fighter the row plays nothing.
  auto* game = hostOf(ctx);
  auto* host = dynamic_cast<FighterComponent*>(ctx.host);
  auto* other = dynamic_cast<FighterComponent*>(ctx.other);
  if (!game || !host || !other || !host->fighter || !other->fighter) co_return;
  const QString name = QString::fromLatin1(nameOf(species).data(), nameOf(species).size());
  // Runs only for a species whose preloader timeline is its own pixel cut-in. When the lookup
  // gives any other id, the chain ends here, before health is recorded or assets are loaded.
  if (CutInPreloader::timelineIdFor(name) !=
      "cutin_" + std::string(nameOf(species)) + "_px_timeline")
    co_return;
  Component::Ref<FighterComponent> hostRef(host), otherRef(other);
  // Shared ownership keeps the battle data alive until the health is put back, even if the
  // component that shows it has been removed by then.
  const std::shared_ptr<Fighter> otherFighter = other->fighter;
  const bool otherIsP1 = game->p1() == other;
  const long long healthBefore = otherFighter->currentHealth;
  const QString otherSpecies = other->speciesName();
  Component::Ref<Component> gameRef(fx::sceneComponent(*game));
  // Runs when the chain ends, fails or is dropped with the scene.
  struct Restore {
    // Everything the destructor needs is stored by value or by Ref, since it may run after the
    // scene has gone. The health number is restored in any case; the display is refreshed only
    // when a game is still found.
    Component::Ref<Component> game;
    std::shared_ptr<Fighter> fighter;
    bool isP1;
    long long health;
    ~Restore() {
      fighter->currentHealth = health;
      if (auto* g = fx::fxHostOf(dynamic_cast<Game*>(game.get())))
        g->showFighterHealth(isP1, health);
    }
  } restore{gameRef, otherFighter, otherIsP1, healthBefore};
  // The cast to BattleAudio is done once, when the lambda is created. With another kind of audio
  // the callback reports no failures, so preloading carries on with the images.
  PreloadSfx preloadSfx = [audio = dynamic_cast<BattleAudio*>(game->audio())](QStringList names) {
    return audio ? audio->preloadSfxFailures(std::move(names)) : noSfxFailures();
  };
  // Both species are warmed, because the other fighter is on screen during the chain too.
  QStringList warmed;
  warmed << name << otherSpecies;
  co_await CutInPreloader::preload(ImageCache::shared(), preloadSfx, warmed);
  // The preload may suspend, and the scene or either fighter can disappear meanwhile. The raw
  // pointers game, host and other are used again below only because this check passed.
  if (!gameRef || !hostRef || !otherRef) co_return;
  const auto combination = fx::cutInRigCombination(species);
  BattleLog entry;
  entry.fighterId = host->fighter->id;
  // Takes the name of the combination's first component. An empty list or a null first entry gives
  // an empty name; the order of the two tests keeps front() from being called on an empty list.
  entry.actionName = combination->components.empty() || !combination->components.front()
                         ? std::string()
                         : combination->components.front()->name;
  // The same 120 is passed to playCutInSequence below. Change both together, or the damage in the
  // sequence and the damage in the log entry will differ.
  entry.damageDealt = 120;
  entry.turn = 1;
  entry.message = "";
  entry.actionType = ActionType::attack;
  // Both energies are taken from the fighters as they are now, so the log entry describes a hit
  // without energy cost and applying it does not introduce invented values.
  entry.attackerRemainingEnergy = host->fighter->currentEnergy;
  entry.defenderRemainingEnergy = other->fighter->currentEnergy;
  entry.success = true;
  entry.comboId = combination->id;
  entry.comboStep = 1;
  entry.comboSize = 1;
  // Named before the await: GCC 12 destroys a temporary of a co_await expression twice.
  std::function<void()> onResolve = [game, entry, hostRef, otherRef] {
    if (hostRef && otherRef)
      game->applyTurnResultState(entry, hostRef.get(), otherRef.get(), true, true);
  };
  // Declared after restore, so it is destroyed before it: locals go in reverse order, and the
  // health is put back only once the sequence's task is gone.
  QCoro::Task<bool> sequence =
      fx::playCutInSequence(host, combination, other, *game, true, onResolve, name, 120);
  co_await std::move(sequence);
}

}  // namespace

std::vector<CharacterFxEntry> initCharacterFxRegistry() {
  std::vector<CharacterFxEntry> r;
  // Only reserves capacity. Rows beyond this number would still be stored, after a reallocation,
  // so adding a row does not depend on changing it.
  r.reserve(127);

  // Poses, status visuals and the common effects.
  r.push_back(pose("attack", [](fx::FxFighter& f, auto&) { f.playAttackAnimation(); }));
  r.push_back(
      pose("jump_attack", [](fx::FxFighter& f, auto&) { f.playJumpAttackAnimation(-180, 0.6); }));
  // Shared by the ids "cast_pose" and "cast", which therefore play the same pose. Without a
  // palette in the context the fighter receives null.
  auto castPose = [](fx::FxFighter& f, const CharacterFxContext& ctx) {
    f.playCastAnimation(paletteOf(ctx));
  };
  r.push_back(pose("cast_pose", castPose));
  r.push_back(pose("charge_pose", [](fx::FxFighter& f, const CharacterFxContext& ctx) {
    f.playChargeAnimation(paletteOf(ctx));
  }));
  r.push_back(pose("crouch_pose", [](fx::FxFighter& f, auto&) { f.playCrouchAnimation(); }));
  r.push_back(pose("block", [](fx::FxFighter& f, auto&) { f.playBlockAnimation(); }));
  r.push_back(pose("dodge", [](fx::FxFighter& f, auto&) { f.playDodgeAnimation(); }));
  r.push_back(pose("damage", [](fx::FxFighter& f, auto&) { f.playDamageAnimation(); }));
  r.push_back(pose("cast", castPose));
  r.push_back(pose("win", [](fx::FxFighter& f, auto&) { f.playWinAnimation(); }));
  r.push_back(pose("lose", [](fx::FxFighter& f, auto&) { f.playLoseAnimation(); }));
  r.push_back(pose("damage_flash", [](fx::FxFighter& f, auto&) { f.takeDamageVisual(); }));
  r.push_back(pose("burn_on", [](fx::FxFighter& f, auto&) { f.updateStatusEffects({"burn"}); }));
  // Every status visual of the host ends, not only the burn.
  r.push_back(pose("burn_off", [](fx::FxFighter& f, auto&) { f.updateStatusEffects({}); }));
  r.push_back(onHost("hit_impact", [](fx::FxHost& g, const CharacterFxContext& ctx) {
    spawnDamageImpact(g, feetOf(ctx), false, heightOf(ctx), QStringLiteral("physical"), 40);
  }));
  r.push_back(onHost("hit_impact_flipped", [](fx::FxHost& g, const CharacterFxContext& ctx) {
    spawnDamageImpact(g, feetOf(ctx), true, heightOf(ctx), QStringLiteral("physical"), 120);
  }));
  r.push_back(onHost("block_impact", [](fx::FxHost& g, const CharacterFxContext& ctx) {
    spawnBlockImpact(g, feetOf(ctx), heightOf(ctx), false, QStringLiteral("physical"));
  }));
  r.push_back(onHost("landing_dust", [](fx::FxHost& g, const CharacterFxContext& ctx) {
    auto* body = bodyOf(ctx);
    // A host that is not a fighter has no foot data, so the dust is centred (offset 0) and uses a
    // footprint of 0.17.
    spawnLandingDust(g, feetOf(ctx), priorityOf(ctx), widthOf(ctx), body ? body->footOffsetX() : 0,
                     body ? body->footprintFraction() : 0.17);
  }));
  // The captured element is a pointer to a string literal, which exists for the whole run, so it
  // stays valid after the loop ends. The same holds for the other loops over literal lists. This
  // effect starts at the context's own position, not at the host's feet.
  for (const char* element : {"fire", "nature", "physical", "aether"}) {
    r.push_back({std::string("vfx_") + element, [element](const CharacterFxContext& ctx) {
                   if (!ctx.game) return;
                   auto running = spawnElementalVfx(*ctx.game, ctx.position,
                                                    QString::fromLatin1(element), heightOf(ctx));
                   (void)running;
                 }});
  }
  for (const char* element : {"physical", "fire", "bleed", "electric", "poison", "nature", "wind",
                              "tech", "aether", "shadow"}) {
    r.push_back({std::string("floor_") + element, [element](const CharacterFxContext& ctx) {
                   if (!ctx.game) return;
                   // Passing the host lets the burst relate to that fighter; only the element
                   // differs between these rows, and the time is the same 2.3 seconds for all of
                   // them.
                   FloorBurstOptions options;
                   options.host = ctx.host;
                   options.seconds = 2.3;
                   spawnFloorBurst(*ctx.game, QString::fromLatin1(element), options);
                 }});
  }
  for (const char* id :
       {"combo_cataclysm", "combo_ascension", "combo_overdrive", "combo_tempest"}) {
    r.push_back(onHost(id, [id](fx::FxHost& g, const CharacterFxContext& ctx) {
      // Looked up when the row plays, not when the table is built, so an id without a template
      // simply plays nothing.
      const ComboIntro* intro = findComboFxTemplate(QString::fromLatin1(id));
      if (!intro) return;
      ComboContext context{g,
                           dynamic_cast<FighterComponent*>(ctx.host),
                           feetOf(ctx),
                           widthOf(ctx),
                           priorityOf(ctx),
                           nullptr};
      // The palette slot starts as null and is filled only when the context brings one. A shared
      // copy is made because the intro may still be running after ctx has gone.
      if (ctx.palette) context.palette = std::make_shared<const fx::AbilityPalette>(*ctx.palette);
      auto running = (*intro)(context);
      (void)running;
    }));
  }
  // Plays one timeline on the host and nothing more: no second fighter, preload or damage is
  // involved, unlike the chains below.
  r.push_back({"cutin_badger_anime",
               [](const CharacterFxContext& ctx) { playOnHost(ctx, "cutin_badger_timeline"); }});

  // A full cut-in chain per species, in the species' declared order.
  for (Species species : allSpecies()) {
    // The species is captured by value, giving each row its own. A QCoro task starts running when
    // called and continues after its handle is dropped, so the row can return at once while the
    // chain plays on.
    r.push_back(
        {"cutin_" + std::string(nameOf(species)) + "_px", [species](const CharacterFxContext& ctx) {
           auto running = cutInFullChain(ctx, species);
           (void)running;
         }});
  }

  // Effects of single abilities and their previews.
  r.push_back({"combo_crescent_fang", [](const CharacterFxContext& ctx) {
                 playOnHost(ctx, "combo_crescent_fang_timeline");
               }});
  r.push_back({"anime_streaks", [](const CharacterFxContext& ctx) {
                 if (!ctx.game) return;
                 // Uses the palette's spark colour next to white, or a fixed colour when the
                 // context has no palette.
                 const QColor second = ctx.palette ? QColor::fromRgba(ctx.palette->spark)
                                                   : QColor::fromRgba(0xFFFFE082u);
                 ctx.game->addNew<AnimeStreakBurst>(feetOf(ctx) - QPointF(0, 0.4 * heightOf(ctx)),
                                                    std::vector<QColor>{Qt::white, second}, 28,
                                                    priorityOf(ctx) - 2, 1.6, 70.0, 400.0);
               }});
  r.push_back({"anime_focus_lines", [](const CharacterFxContext& ctx) {
                 const double w = ctx.host ? ctx.host->width() : 0;
                 // Scales the line width to a host 256 wide, with a lower limit of 1.5. Width 512
                 // gives f = 2 and 6; width 100 gives about 1.17, raised to 1.5. A missing host or
                 // zero width counts as f = 1, so 3.
                 const double f = w > 0 ? w / 256 : 1;
                 const QColor main =
                     QColor::fromRgba(ctx.palette ? ctx.palette->core : 0xFFFFF1B0u);
                 const QColor second =
                     QColor::fromRgba(ctx.palette ? ctx.palette->floor : 0xFFD62F1Eu);
                 addToGame<AnimeFocusLines>(ctx, main, second, ctx.position, ctx.host, ctx.duration,
                                            std::max(1.5, 3 * f));
               }});
  r.push_back({"white_splash", [](const CharacterFxContext& ctx) {
                 if (ctx.game)
                   spawnWhiteSplash(*ctx.game, feetOf(ctx) - QPointF(0, 40), priorityOf(ctx) + 1,
                                    1);
               }});
  r.push_back({"life_drain", [](const CharacterFxContext& ctx) {
                 // The check belongs here because lifeDrainPreview dereferences the game itself.
                 // The laser and spike rows guard their scripts in the same way.
                 if (ctx.game) lifeDrainPreview(ctx);
               }});
  r.push_back({"fire_trail", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnFireTrail(*ctx.game, ctx.host);
               }});
  r.push_back({"ignite_flames", [](const CharacterFxContext& ctx) {
                 addToGame<IgniteZone>(ctx, QStringLiteral("bear_firepaw"), priorityOf(ctx) + 1, 4,
                                       ctx.host, 5.0);
               }});
  r.push_back({"stun_fx", [](const CharacterFxContext& ctx) {
                 if (ctx.game)
                   fx::spawnStunFx(*ctx.game, ctx.host, priorityOf(ctx) + 1, QString(),
                                   fx::PaletteRef());
               }});
  r.push_back({"poison_cloud", [](const CharacterFxContext& ctx) {
                 addToGame<PoisonCloud>(ctx, priorityOf(ctx) + 1, ctx.host);
               }});
  r.push_back({"spike_burst", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnSpikeBurst(*ctx.game, ctx.host);
               }});
  r.push_back(onHost("bleed_tick", [](fx::FxHost& g, const CharacterFxContext& ctx) {
    spawnLeechTick(*fx::sceneComponent(g), dynamic_cast<FighterComponent*>(ctx.host));
  }));
  r.push_back({"debuff_aura", [](const CharacterFxContext& ctx) {
                 addToGame<DebuffAura>(ctx, ctx.host, priorityOf(ctx) + 1, 5.0);
               }});
  r.push_back({"evasion_echoes", [](const CharacterFxContext& ctx) {
                 // Ranked three below the host's priority, while the aura and cloud rows around it
                 // rank above the host.
                 addToGame<EvasionEchoes>(ctx, ctx.host, priorityOf(ctx) - 3, 5.0);
               }});
  r.push_back({"spiral_squares", [](const CharacterFxContext& ctx) {
                 addToGame<SpiralSquares>(ctx, ctx.host, priorityOf(ctx) + 2, std::vector<QColor>{},
                                          60.0, 6.0);
               }});
  r.push_back({"air_streaks", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnAirStreaks(*ctx.game, ctx.host);
               }});
  r.push_back(onHost("wind_spiral", [](fx::FxHost& g, const CharacterFxContext& ctx) {
    auto running = spawnWindSpiralWrap(g, ctx.host, 3);
    (void)running;
  }));
  r.push_back({"buff_embers", [](const CharacterFxContext& ctx) {
                 addToGame<BuffEmberEmitter>(ctx, ctx.host,
                                             std::vector<QColor>{QColor::fromRgba(0xFF57E389u),
                                                                 QColor::fromRgba(0xFF9BF2B0u)},
                                             priorityOf(ctx) + 1, 4.0);
               }});
  r.push_back({"stat_rise", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnStatRiseFx(*ctx.game, ctx.host);
               }});
  r.push_back({"defense_debuff", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnDefenseDebuffFx(*ctx.game, ctx.host);
               }});
  r.push_back({"laser_bolts", [](const CharacterFxContext& ctx) {
                 if (ctx.game) laserPreview(ctx);
               }});
  r.push_back({"spike_volley", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spikeVolleyPreview(ctx);
               }});
  r.push_back({"fire_hit_sheet", [](const CharacterFxContext& ctx) {
                 // Without another fighter the host stands in as the target of its own hit.
                 if (ctx.game)
                   spawnFirepawHit(*ctx.game, ctx.host, ctx.other ? ctx.other : ctx.host);
               }});
  r.push_back({"fire_burst", [](const CharacterFxContext& ctx) {
                 if (!ctx.game) return;
                 const double w = widthOf(ctx);
                 auto* body = bodyOf(ctx);
                 const double d = body && body->isVlipped() ? -1 : 1;
                 const QPointF feet = feetOf(ctx);
                 fx::SpawnFxOptions options;
                 options.host = ctx.host;
                 options.width = w;
                 // The offset is in host widths on both axes, and x is mirrored for a flipped
                 // fighter. With feet at (100, 200), position (130, 150), w = 200 and d = -1 it is
                 // (-0.15, -0.25). Zero width would divide by zero, so the default offset is kept
                 // then.
                 if (w > 0)
                   options.offsetRel = QPointF((ctx.position.x() - feet.x()) / w * d,
                                               (ctx.position.y() - feet.y()) / w);
                 fx::spawnFxTimeline(ctx.game, "fire_explosion_timeline", options);
               }});
  r.push_back({"generic_hit", [](const CharacterFxContext& ctx) {
                 if (!ctx.game) return;
                 // Palettes exist for more elements than there are impact looks, so the name is
                 // mapped first: "wind" gives "physical". The shape below is chosen from the
                 // mapped element as well, which keeps colour and shape consistent.
                 const QString e = genericHitElement(ctx.palette ? ctx.palette->name : "physical");
                 ProceduralImpactOptions options;
                 options.clamp = false;
                 options.shapeOverride = entityShotImpactShape(e);
                 spawnProceduralImpact(*ctx.game, e, ctx.position, priorityOf(ctx) + 2, options);
               }});
  r.push_back({"vine_burst", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnVineBurst(*ctx.game, ctx.host);
               }});
  r.push_back({"barrier_wall", [](const CharacterFxContext& ctx) {
                 if (!ctx.game) return;
                 // The named walls are always mirrored, whichever side their host stands on.
                 ctx.game->addNew<BarrierWall>(ctx.host, true, priorityOf(ctx) + 2, 4.0);
                 Component::Ref<PositionComponent> host(ctx.host);
                 Game* game = ctx.game;
                 // Shows the wall reacting to a block 1.1 seconds after it appears. The callback
                 // identifies the wall by its host instead of holding a pointer to it, and does
                 // nothing when the host has gone. The timer is a child of the game it refers to.
                 ctx.game->addNew<TimerComponent>(1.1, [game, host] {
                   if (host) triggerBarrierBlockFor(*game, host.get());
                 });
               }});
  r.push_back({"barrier_particles", [](const CharacterFxContext& ctx) {
                 addToGame<BarrierParticlesFx>(ctx, ctx.host, priorityOf(ctx) + 2);
               }});
  for (const char* element : {"fire", "poison", "bleed", "electric", "aether", "nature", "tech"}) {
    r.push_back({std::string("barrier_wall_") + element, [element](const CharacterFxContext& ctx) {
                   if (!ctx.game) return;
                   BarrierWallOptions options;
                   // The sheet name is built from the element, for example
                   // "fire_barrier_back_concept", so a new element in this list needs a sheet
                   // named by that pattern. The floor uses the same element.
                   options.backSheetName =
                       QString::fromLatin1(element) + QStringLiteral("_barrier_back_concept");
                   options.floorElement = QString::fromLatin1(element);
                   ctx.game->addNew<BarrierWall>(ctx.host, true, priorityOf(ctx) + 2, 4.0, options);
                 }});
  }
  r.push_back({"hp_bar_stream", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnHpBarStream(ctx.game, ctx.host, true);
               }});
  r.push_back({"leyline_floor", [](const CharacterFxContext& ctx) {
                 if (!ctx.game) return;
                 // Everything here derives from the action's palette: its name selects the floor
                 // element and its burst colours tint the squares. The context's palette is
                 // ignored, and both parts are given the same 10.
                 const fx::PaletteRef p = fx::ability::paletteFor(*BattleAction::leylineAnchor());
                 FloorBurstOptions options;
                 options.host = ctx.host;
                 options.seconds = 10;
                 spawnFloorBurst(*ctx.game, QString::fromStdString(p->name), options);
                 ctx.game->addNew<SpiralSquares>(ctx.host, priorityOf(ctx) + 2, qcolors(p->burst()),
                                                 60.0, 10.0);
               }});

  // Floor sigil lights of each element (the sigil preview waits on the deployed entities' art).
  for (const char* element : {"physical", "fire", "bleed", "electric", "poison", "nature", "wind",
                              "tech", "aether", "shadow"})
    r.push_back({std::string("sigil_light_") + element, [element](const CharacterFxContext& ctx) {
                   if (!ctx.game || !ctx.host) return;
                   // Loading may finish after this row has returned, so position and colour are
                   // copied and the components held by Ref. The glow comes from the element's
                   // palette, never from the context's.
                   Component::Ref<Component> game = ctx.game;
                   Component::Ref<PositionComponent> host = ctx.host;
                   const QPointF at = ctx.position;
                   const QColor glow = QColor::fromRgba(fx::abilityPalette(element)->glow);
                   fx::ability::loadEntityAnimation("sigil_mine")
                       .then([game, host, at, glow](const fx::ability::EntityAnimation& anim) {
                         // Resolved again when the art arrives. The light is dropped if the
                         // animation failed to load or if the scene or host has left in the
                         // meantime.
                         Component* g = game.get();
                         PositionComponent* h = host.get();
                         if (!anim || !g || !h) return;
                         auto light = std::make_unique<FloorSigilLightVisual>(
                             *anim, glow, QSizeF(h->width(), h->width()));
                         light->setPosition(at);
                         light->setPriority(h->priority() - 1);
                         // The light removes itself after 4.8 seconds. Its raw pointer is usable
                         // in the callback because the timer is the light's own child and does not
                         // outlive it.
                         light->addNew<TimerComponent>(
                             4.8, [l = light.get()] { l->removeFromParent(); });
                         // Ownership passes to the scene here, so position, priority and timer
                         // must be set before this line; light is empty afterwards.
                         g->add(std::move(light));
                       });
                 }});

  // Piece swarms in the swarm table's order; fire throws sparks, not pieces.
  for (const QString& key : pieceSwarmElements()) {
    // The key is copied into the lambda, as the loop's reference ends with the table's
    // construction. The swarm starts at 55% of the host's height: 110 above the feet for a height
    // of 200.
    r.push_back({"piece_swarm_" + key.toStdString(), [key](const CharacterFxContext& ctx) {
                   if (!ctx.game) return;
                   const QPointF p = feetOf(ctx) - QPointF(0, 0.55 * heightOf(ctx));
                   if (key == QStringLiteral("fire"))
                     fx::spawnFireSparkSwarm(ctx.game, p, priorityOf(ctx) + 1, widthOf(ctx));
                   else
                     spawnPieceSwarm(*ctx.game, key, p, priorityOf(ctx) + 1);
                 }});
  }

  // Gas and smoke.
  r.push_back(fx::poisonCharacterFxRow("gas_puff_pieces"));
  // These rows are made by the poison effects and selected by id; they are inserted here so that
  // they keep their place in the list.
  r.push_back(fx::poisonCharacterFxRow("poison_smoke_column"));
  r.push_back(fx::poisonCharacterFxRow("poison_sting_smoke"));
  r.push_back({"poison_sting_smoke_appear", [](const CharacterFxContext& ctx) {
                 if (!ctx.game) return;
                 fx::SpawnFxOptions options;
                 // Anchored to the context's position and given no host, so the smoke is tied to
                 // that point. The fire burst row, by contrast, passes its host and an offset from
                 // it.
                 options.feet = ctx.position;
                 options.width = widthOf(ctx);
                 options.priorityRel = priorityOf(ctx) - 1;
                 fx::spawnFxTimeline(ctx.game, "poison_sting_smoke_appear_timeline", options);
               }});
  r.push_back({"spiral_smoke", [](const CharacterFxContext& ctx) {
                 if (!ctx.game || !ctx.host) return;
                 fx::spawnSpiralSmoke(*ctx.game, ctx.position, ctx.host, paletteOf(ctx),
                                      widthOf(ctx));
               }});

  // One weapon-prop strike per motion, with the first ability of the prop table that uses it
  // (broadsword, sniper_shot, horn_strike, brick, boomerang); the strike itself is the ability
  // playback's.
  for (const auto& [motion, ability] :
       std::initializer_list<std::pair<const char*, const char*>>{{"swing", "broadsword"},
                                                                  {"lockOn", "sniper_shot"},
                                                                  {"thrust", "horn_strike"},
                                                                  {"slam", "brick"},
                                                                  {"thrown", "boomerang"}}) {
    const std::string id = ability;
    // The row id uses the motion while the lambda keeps the ability, so "prop_swing" plays the
    // broadsword. An ability without a prop leaves the row silent, because propStrikePreview
    // returns early.
    r.push_back({std::string("prop_") + motion, [id](const CharacterFxContext& ctx) {
                   if (ctx.game) propStrikePreview(ctx, id);
                 }});
  }

  // Rites and lingering effects.
  r.push_back(pose("fire_charge_flash", [](fx::FxFighter& f, const CharacterFxContext& ctx) {
    const fx::PaletteRef p = paletteOr(ctx, "fire");
    f.playCastAnimation(p.get());
    if (ctx.game) spawnFlameFlash(*ctx.game, ctx.host);
  }));
  r.push_back({"phoenix_wings", [](const CharacterFxContext& ctx) {
                 if (ctx.game) spawnPhoenixWings(*ctx.game, ctx.host, paletteOf(ctx), ctx.duration);
               }});
  r.push_back({"phoenix_rite_rebirth", [](const CharacterFxContext& ctx) {
                 if (!ctx.game || !ctx.host) return;
                 auto* host = dynamic_cast<fx::FxHost*>(ctx.game);
                 auto cue = [host](const QString& slot) {
                   if (host)
                     host->playAbilitySlotSfx(QStringLiteral("phoenix_rite"), slot,
                                              QStringLiteral("cast_buff.mp3"), 0.4);
                 };
                 playPhoenixRite(*ctx.game, ctx.host, cue, *paletteOr(ctx, "fire"), 6);
               }});
  r.push_back(fx::poisonCharacterFxRow("paralysis_lock"));
  r.push_back({"paralysis_rite", [](const CharacterFxContext& ctx) {
                 // Needs a second fighter and does not fall back to the host, since the rite runs
                 // between two of them.
                 if (!ctx.game || !ctx.other) return;
                 auto* host = dynamic_cast<fx::FxHost*>(ctx.game);
                 auto cue = [host](const QString& slot) {
                   // A failing cue sound is swallowed so that it cannot interrupt the rite.
                   try {
                     if (host)
                       host->playAbilitySlotSfx(QStringLiteral("paralysis"), slot,
                                                QStringLiteral("cast_buff.mp3"), 0.4);
                   } catch (const std::exception&) {
                   }
                 };
                 // The palette is handed over as a shared reference, so it does not depend on ctx.
                 // The context's palette takes precedence over the poison one.
                 auto running = playParalysis(*ctx.game, ctx.host, ctx.other, cue,
                                              paletteOr(ctx, "poison"), 5, {});
                 (void)running;
               }});
  r.push_back({"bleed_dot_linger", [](const CharacterFxContext& ctx) {
                 addToGame<BuffEmberEmitter>(ctx, ctx.host,
                                             qcolors(fx::effectPalette("bleed")->ramp()),
                                             priorityOf(ctx) + 1, 5.0);
               }});
  // Centred in the view, (400, 300) for a view of 800 by 600, regardless of where the host stands;
  // the context is therefore unused.
  r.push_back(onHost("ko_text", [](fx::FxHost& g, const CharacterFxContext&) {
    spawnKoText(g, QPointF(g.viewSize().width() / 2, g.viewSize().height() / 2));
  }));
  return r;
}

QString genericHitElement(const std::string& paletteName) {
  // Built once, on the first call. The match is exact and case-sensitive: "bleed" stays "bleed",
  // while "shadow", "Fire" and an empty name all become "physical".
  static const std::set<std::string> kImpactElements = {"physical", "poison", "bleed",
                                                        "electric", "tech",   "fire"};
  return QString::fromStdString(kImpactElements.count(paletteName) ? paletteName : "physical");
}

void installCharacterFxEntries() {
  // Hands over the function, not a finished list, so the rows are built when the engine calls it.
  fx::installCharacterFxRegistry(&initCharacterFxRegistry);
}

}  // namespace grivvet::game
