/*
 * Plays a combination's cut-in: the species' timeline on the attacker, an aftermath that overlaps
 * its end, then a beam strike that lands the components one after another on the target. The
 * functions ahead of the unnamed namespace choose the combination, timeline, element and beats and
 * need no running scene. `playCutInSequence` builds cards and palette from the combination, holds
 * the designed-audio gate and hands its state to the coroutine `beamStrike`. Both wait in game
 * time, during which components can disappear, so component references are checked after a wait
 * before the sequence goes on.
 */
#include "fx/character/cutin_sequence.h"

namespace grivvet::game {

// Needs both a matching combination in the fighter's slots and a timeline. As the timeline lookup
// falls back to the badger's, the second test fails only when neither the species' nor the
// badger's timeline is loaded.
bool cutInPlaysFor(const Fighter& fighter, const BattleLog& log) {
  return fx::comboForLog(fighter, log) &&
         fx::cutInTimelineIdFor(QString::fromStdString(std::string(nameOf(fighter.species))));
}

}  // namespace grivvet::game

#include "fx/character/cutin_sequence.h"

#include <algorithm>
#include <limits>
#include <set>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "core/utils/logging.h"
#include "engine/game.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/cutin_cards.h"
#include "fx/character/cutin_preloader.h"
#include "fx/cut_in_card.h"
#include "fx/earth/earth_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fire/fire_vortex.h"
#include "fx/fire/pyre_burst_burn_fx.h"
#include "fx/fx_host.h"
#include "fx/impacts/fireball_detonation.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/status_zones.h"
#include "fx/particle_flight.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter_archetype.h"

namespace grivvet::fx {

std::shared_ptr<const CombinedBattleAction> comboForLog(const Fighter& fighter,
                                                        const BattleLog& log) {
  if (!log.comboId) return nullptr;
  for (const auto& slot : fighter.slots) {
    if (!slot.action) continue;
    // `asCombined` proves the type, which makes the static cast below valid; the cast shares
    // ownership with the slot, so the combination outlives a later change of the slot.
    if (const auto* combo = slot.action->asCombined(); combo && combo->id == *log.comboId)
      return std::static_pointer_cast<const CombinedBattleAction>(slot.action);
  }
  return nullptr;
}

std::shared_ptr<const CombinedBattleAction> cutInRigCombination(Species species) {
  ActionPtr first;
  if (const auto* archetype = GrivvetConfig::getArchetypeBySpecies(species))
    for (const auto& a : archetype->abilities)
      if (a && a->type == ActionType::attack) {
        first = a;
        break;
      }
  if (!first) first = BattleAction::getById("badger_palm");
  std::vector<ActionPtr> parts{first};
  // Fills up to three parts. A first part of "badger_palm" gives badger_palm, bear_firepaw,
  // lizard_lash and never reaches wolf_bite; a first part of "bear_firepaw" is skipped in the list
  // and gives bear_firepaw, lizard_lash, wolf_bite.
  for (const char* id : {"bear_firepaw", "lizard_lash", "wolf_bite"}) {
    if (parts.size() == 3) break;
    if (first && first->id == id) continue;
    parts.push_back(BattleAction::getById(id));
  }
  return std::make_shared<const CombinedBattleAction>(std::move(parts));
}

std::optional<std::string> cutInTimelineIdFor(const QString& species) {
  if (auto id = game::CutInPreloader::timelineIdFor(species)) return id;
  return game::CutInPreloader::timelineIdFor(QStringLiteral("badger"));
}

std::string cutInElementFor(const CombinedBattleAction& combination, const QString& species) {
  static const std::map<QString, std::string> bySpecies = {
      {"badger", "wildfire"}, {"bat", "shadow"},       {"bear", "fire"},       {"beetle", "tech"},
      {"boar", "electric"},   {"chameleon", "nature"}, {"crane", "wind"},      {"fox", "fire"},
      {"frog", "poison"},     {"hawk", "physical"},    {"lizard", "nature"},   {"moth", "aether"},
      {"otter", "nature"},    {"owl", "aether"},       {"pangolin", "tech"},   {"raccoon", "tech"},
      {"ram", "fire"},        {"salamander", "fire"},  {"scorpion", "poison"}, {"wolf", "bleed"}};
  const auto& parts = combination.components;
  // An empty combination or a null first component counts as physical and so takes the species'
  // element.
  const std::string element =
      parts.empty() || !parts.front() ? "physical" : ability::elementFor(*parts.front());
  // A fire component on a frog stays fire, while a physical one on a frog becomes poison. A
  // species outside the table keeps the component's element.
  if (element != "physical" && element != "wind") return element;
  const auto it = bySpecies.find(species);
  return it == bySpecies.end() ? element : it->second;
}

double cutInBeat(int index) {
  if (index <= 0) return 0.05;
  if (index == 1) return 0.8;
  if (index == 2) return 0.75;
  return 0.6;
}

// With a 4 s timeline and 3.2 s already waited this gives 0.95 s; with a 2 s timeline the
// difference is negative and the lower bound of 0.15 s holds.
double beamSettleSeconds(double duration, double elapsed) {
  // The upper bound is held at 0.15 s: std::clamp with lo > hi is undefined.
  return std::clamp(duration - elapsed + 0.15, 0.15, std::max(0.15, duration));
}

QString componentTrackPrefix(const std::string& trackName) {
  static const QString separator = QString::fromUtf8(" \xC2\xB7 ");  // space, middle dot, space
  const QString name = QString::fromStdString(trackName);
  const qsizetype at = name.indexOf(separator);
  // Covers both a missing separator (-1) and one at the very start (0), which would leave an empty
  // prefix.
  if (at <= 0) return {};
  const QString prefix = name.left(at);
  // Capitals and spaces, a capital first; checked by hand, as this runs while a chain plays.
  auto capital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
  if (!capital(prefix.front())) return {};
  for (QChar c : prefix)
    if (!capital(c) && c != u' ') return {};
  return prefix;
}

// The values point into the given timeline, so it must outlive the map; `beamStrike` keeps its
// shared pointer for that.
std::map<QString, const FxTrack*> componentTracks(const FxTimeline& beamStrike) {
  std::map<QString, const FxTrack*> out;
  for (const FxTrack& track : beamStrike.tracks)
    if (const QString prefix = componentTrackPrefix(track.name); !prefix.isEmpty())
      out[prefix] = &track;
  return out;
}

double componentTrackHit(const FxTrack& track) {
  double earliest = std::numeric_limits<double>::infinity();
  for (const FxClip& clip : track.clips) {
    // The first shake in list order decides, even when another clip starts earlier: clips at 0.1
    // and 0.5 with a shake at 0.9 give 0.9.
    if (clip.kind == FxClipKind::shake) return clip.start;
    earliest = std::min(earliest, clip.start);
  }
  return earliest;
}

FxTimeline componentTrackAtBeat(const FxTrack& track, double beat) {
  // Infinity comes back only for a track without clips, and then the loop below does not run and
  // never uses it.
  const double hit = componentTrackHit(track);
  std::vector<FxClip> clips;
  double duration = 0;
  for (const FxClip& clip : track.clips) {
    FxClipChanges change;
    // With the impact at 1.2 and a beat of 0.8, a clip at 1.0 moves to 0.6. One at 0.2 would land
    // at -0.2 and is held at 0, so lead-in clips can bunch up at the start when the beat is short.
    change.start = std::max(0.0, beat - hit + clip.start);
    clips.push_back(clip.copyWith(change));
    duration = std::max(duration, clips.back().end());
  }
  return FxTimeline{
      "combo_beam_strike_timeline/" + track.name, duration, {track.copyWith(std::move(clips))}};
}

const AbilityPalette& cutInPalette(const CombinedBattleAction& combination,
                                   const QString& species) {
  return *abilityPalette(cutInElementFor(combination, species));
}

namespace {

using game::FighterComponent;

constexpr const char* kAftermath = "cutin_aftermath_timeline";
constexpr const char* kBeamStrike = "combo_beam_strike_timeline";

void logCutIn(const QString& line) {
  app::Debug::log(line);
}

// Keeps the designed-audio gate closed while it is in the scene. The scene owns it, so a battle
// left mid-sequence (whose waits then never resume) still opens the gate when it goes.
class DesignedAudioHold : public Component {
 public:
  explicit DesignedAudioHold(std::shared_ptr<void> hold) : hold_(std::move(hold)) {}
  // Gives up the hold at once, without waiting for the component itself to be destroyed.
  void release() { hold_.reset(); }

 private:
  std::shared_ptr<void> hold_;
};

// Opens the gate when the sequence ends, also when a step throws.
struct DesignedAudioScope {
  explicit DesignedAudioScope(FxHost& host) {
    // Without audio, or when no hold is given, `hold` stays empty and the destructor has nothing
    // to do.
    if (auto* audio = host.audio())
      if (auto held = audio->holdDesignedGate())
        hold = sceneComponent(host)->add(std::make_unique<DesignedAudioHold>(std::move(held)));
  }
  ~DesignedAudioScope() {
    if (auto* h = hold.get()) {
      h->release();
      h->removeFromParent();
    }
  }
  DesignedAudioScope(const DesignedAudioScope&) = delete;
  DesignedAudioScope& operator=(const DesignedAudioScope&) = delete;
  // A reference, not ownership: it reads as null once the scene has dropped the component, whose
  // end has then released the hold already.
  Component::Ref<DesignedAudioHold> hold;
};

void playOn(FighterComponent* attacker, std::shared_ptr<const FxTimeline> timeline,
            std::optional<AbilityPalette> palette,
            std::shared_ptr<const CutInCards> cards = nullptr, std::set<std::string> muted = {}) {
  TimelinePlayerOptions options;
  options.palette = std::move(palette);
  options.cards = std::move(cards);
  options.mutedTracks = std::move(muted);
  options.worldLocked = false;
  attacker->add(std::make_unique<TimelinePlayer>(attacker, std::move(timeline), options));
}

QString cardsText(const CutInCards* cards) {
  if (!cards) return QStringLiteral("json defaults");
  QStringList parts;
  for (const CutInCard& card : cards->componentCards()) parts << game::cutInCardText(card);
  return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// What the strike needs, passed by value so that the coroutine owns it across its waits.
// `playCutInSequence` fills it by position, so the order of the members must match the initializer
// there.
struct BeamStrike {
  Component::Ref<FighterComponent> attacker;
  Component::Ref<FighterComponent> target;
  // The scene, and its host services while it is there.
  Component::Ref<Component> game;
  FxHost* host = nullptr;
  std::shared_ptr<const CombinedBattleAction> combination;
  std::shared_ptr<const CutInCards> cards;
  std::optional<AbilityPalette> palette;
  bool hit = false;
  std::function<void()> onResolve;
  long long damage = 0;
  int burnsOnTarget = 0;

  bool present() const { return game && attacker && target; }
};

// The ignite zone of a burn bonus against a target that is not burning yet.
void lightIgniteZone(FxHost& host, FighterComponent* target, const std::string& abilityId,
                     double beat) {
  // The callback runs later, so it holds references it can test instead of raw pointers. The zone
  // starts 0.6 s before the hit: for a beat of 0.8 after 0.2 s, for a beat of 0.05 at once.
  Component::Ref<FighterComponent> targetRef(target);
  Component::Ref<Component> gameRef(sceneComponent(host));
  host.addGameDelayed(std::max(0.0, beat - 0.6), [gameRef, targetRef, abilityId, beat] {
    auto* g = gameRef.get();
    auto* t = targetRef.get();
    if (!g || !t || !t->isMounted()) return;
    g->add(std::make_unique<game::IgniteZone>(QString::fromStdString(abilityId), t->priority() + 1,
                                              0, t, beat + 1));
  });
}

void fireSparkSwarms(Component& game, FighterComponent* target, int stacks) {
  FireSparkSwarmShape shape;
  shape.pathRamp = 0.4;
  shape.count = 50;
  shape.speedMin = 1.6;
  shape.speedMax = 4.0;
  shape.drag = 6.0;
  shape.spread = 3.14159265358979323846;
  shape.lift = 0;
  shape.lifeScale = 0.7;
  shape.pathWeight = 1.0;
  shape.delayMax = 0.03;
  shape.jitter = 0.08;
  const QPointF chest = fx::raisedOn(target, 0.45);
  for (int j = 0; j < stacks; ++j) {
    // Swarms fan out to alternating sides: offsets 0, 6, -12, 18 for the first four stacks.
    const double dx = (j % 2 == 1 ? 1 : -1) * j * 6.0;
    // Seeded with the stack's index, so the swarms of one hit differ from each other.
    VisualRandom random{std::uint64_t(j)};
    game.add(std::make_unique<FireSparkSwarmComponent>(
        chest + QPointF(dx, 0), target->priority() + 3, random, shape,
        std::vector<std::uint32_t>{0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u}, target->width()));
  }
}

// Runs the strike on one clock: onResolve at 0.4 s, then with three components the hits at 0.45,
// 1.25 and 2.0 s, the total at 2.7 s and the closing wait from 3.2 s. On a miss the loop ends
// after the first beat, with no rows, bursts or total.
QCoro::Task<> beamStrike(BeamStrike s) {
  auto beam = FxTimelineStore::of(kBeamStrike);
  if (!beam || !s.present()) co_return;
  Component& game = *s.game.get();
  FxHost& host = *s.host;
  // Empty without cards or a combination, which also skips the component loop. The loop indexes
  // components, colours and damage parts by the same i, so the card helpers must give one entry
  // per component, in order.
  const QStringList names =
      s.cards && s.combination ? game::cutInPartNames(*s.combination) : QStringList();
  const auto tracks = componentTracks(*beam);
  std::set<std::string> muted;
  // Component tracks are silenced in the shared player because the loop plays each one on its own,
  // shifted to its beat; unmuted they would show twice. Without cards nothing is muted and the
  // timeline plays as designed.
  if (s.cards)
    for (const auto& [prefix, track] : tracks) muted.insert(track->name);
  playOn(s.attacker.get(), beam, s.palette, nullptr, muted);

  double elapsed = 0;
  // Game time; after each wait the strike goes on only while scene and fighters are there.
  auto wait = [&](double seconds) {
    // Adds up the requested waits, counted from the start of the beam timeline, so that the
    // closing wait can work out how much of it is left.
    elapsed += seconds;
    return fxDelay(&game, seconds);
  };
  co_await wait(0.4);
  if (!s.present()) co_return;
  if (s.onResolve) s.onResolve();
  // Checked again because the callback can change the scene or remove a fighter.
  if (!s.present()) co_return;

  FighterComponent* target = s.target.get();
  const double direction = s.attacker.get() == host.p1() ? 1.0 : -1.0;
  // A point above the target's position, as a fraction of its height: 0.58 on a height of 100 is
  // 58 up. The sideways shift of 8 flips with the attacker's side.
  const auto popAt = [&](double fraction) {
    FighterComponent* t = s.target.get();
    return t->position().value() + QPointF(-8 * direction, -fraction * t->height());
  };
  if (s.hit) {
    const AbilityPalette& p = s.palette ? *s.palette : *abilityPalette("aether");
    game::WhiteSplashOptions splash;
    splash.colors = {Qt::white, QColor::fromRgba(p.spark), QColor::fromRgba(p.glow)};
    splash.scale = 1.35;
    game::spawnWhiteSplash(game, popAt(0.58), target->priority() - 1, direction, splash);
  }
  // Split once, ahead of the loop, so that the shares come from the whole damage and not from
  // rounding each hit by itself.
  const std::vector<long long> parts =
      s.combination ? game::cutInSplitDamage(*s.combination, s.damage) : std::vector<long long>();
  std::vector<std::uint32_t> colors;
  if (s.cards && s.combination)
    colors = game::cutInPartColors(*s.combination, s.palette ? &*s.palette : nullptr);

  for (int i = 0; i < names.size(); ++i) {
    const double beat = cutInBeat(i);
    const ActionPtr& component = s.combination->components[std::size_t(i)];
    if (!component) continue;
    const std::string element = ability::elementFor(*component);
    const bool plain = element == "physical" || element == "wind";
    // The track's prefix has to equal the component's name exactly; otherwise the component counts
    // as having no track.
    const auto track = tracks.find(names[i]);
    const bool hasTrack = track != tracks.end();
    // Started before the wait on purpose: the retimed track needs the whole beat to bring its
    // impact to the moment the wait ends. Plain elements keep the cut-in's palette, others paint
    // in their own.
    if (s.hit && hasTrack) {
      auto retimed = std::make_shared<const FxTimeline>(componentTrackAtBeat(*track->second, beat));
      playOn(s.attacker.get(), std::move(retimed),
             plain ? s.palette : std::optional<AbilityPalette>(*abilityPalette(element)));
    }
    // A copy, because it may be set to 0 below.
    long long perBurn = component->damagePerBurn;
    int stacks = 0;
    if (s.hit && perBurn > 0) {
      target = s.target.get();
      if (s.burnsOnTarget == 0 && !target->burnFlames())
        lightIgniteZone(host, target, component->id, beat);
      game::pyreBurstFlareBurns(host, target, beat);
      // A burn bonus against a target without burns still blows one stack, the one the ignite zone
      // stands for.
      stacks = std::max(1, s.burnsOnTarget);
    }
    co_await wait(beat);
    // The target is fetched again only after this check, as the pointer from before the wait may
    // no longer be valid.
    if (!s.present()) co_return;
    target = s.target.get();
    if (!s.hit) break;
    if (i > 0 && !hasTrack) {
      const bool natureBurst = component->id == "bat_dive" || component->id == "moth_siphon";
      game::FloorBurstOptions burst;
      burst.host = target;
      game::spawnFloorBurst(
          game, natureBurst ? QStringLiteral("nature") : QString::fromStdString(element), burst);
    }
    const QColor color = QColor::fromRgba(colors[std::size_t(i)]);
    host.textStackOf(target)->push(names[i], color, {}, {}, false, 0, 1.0, 0.11);
    long long part = parts[std::size_t(i)];
    if (stacks >= 1) {
      // The burn shares may not exceed this component's part. With 3 stacks of 12, a part of 50
      // leaves 14 for the row below; a part of 30 sets the burn share to 0, so the blasts still
      // play and the row shows the full 30.
      if (part < perBurn * stacks) perBurn = 0;
      game::pyreBurstBlowBurns(host, target, perBurn, stacks);
      game::detonateFireballAt(game, target, s.attacker.get()->width());
      host.shakeCamera(3.0);
      fireSparkSwarms(game, target, stacks);
      part -= stacks * perBurn;
    }
    // No row when the burns used up the whole part or the component has no share, such as a heal
    // or buff.
    if (part > 0)
      host.textStackOf(target)->push(QStringLiteral("-%1").arg(part), color, {}, {}, false, 0, 1.0,
                                     0.2);
  }
  co_await wait(0.7);
  if (!s.present()) co_return;
  if (s.hit) host.showCharacterText(s.target.get(), game::BattleTextLanguage::total(s.damage));
  co_await wait(0.5);
  if (!s.present()) co_return;
  co_await fxDelay(&game, beamSettleSeconds(beam->duration, elapsed));
}

}  // namespace

QCoro::Task<bool> playCutInSequence(FighterComponent* attacker,
                                    std::shared_ptr<const CombinedBattleAction> combination,
                                    PositionComponent* target, FxHost& host, bool hit,
                                    std::function<void()> onResolve, QString species,
                                    long long damage, int burnsOnTarget) {
  const std::optional<std::string> id = cutInTimelineIdFor(species);
  std::shared_ptr<const FxTimeline> timeline = id ? FxTimelineStore::of(*id) : nullptr;
  // The only exit that answers false, taken before anything is played. A later early end answers
  // true, so true tells that the cut-in was started, not that the strike ran.
  if (!timeline || !attacker) co_return false;
  std::shared_ptr<const CutInCards> cards;
  std::optional<AbilityPalette> palette;
  if (combination) {
    cards = std::make_shared<const CutInCards>(game::cutInCardsOf(*combination));
    palette = cutInPalette(*combination, species);
  }
  const auto& report = game::CutInPreloader::lastReport();
  // Says only that the last preload visited this timeline; its assets may still be listed as
  // missing in that report.
  const bool preloaded = report && report->assets.timelines.count(*id) > 0;
  logCutIn(
      QStringLiteral("[CUTIN] trigger %1 (preloaded=%2) cards=%3 fused=%4 palette=%5")
          .arg(QString::fromStdString(*id), preloaded ? "true" : "false", cardsText(cards.get()),
               cards ? game::cutInCardText(cards->fused()) : QStringLiteral("json default"),
               palette ? QString::fromStdString(palette->name) : QStringLiteral("json literal")));

  // Lives in the coroutine's frame, so the gate stays closed through every wait below and opens on
  // each way out.
  const DesignedAudioScope gate(host);
  Component& game = *sceneComponent(host);
  Component::Ref<Component> gameRef(&game);
  Component::Ref<FighterComponent> attackerRef(attacker);
  // A target that is no fighter gives null: the cut-in and aftermath still play, but the strike is
  // left out.
  auto* targetFighter = dynamic_cast<FighterComponent*>(target);
  const auto present = [&] { return gameRef && attackerRef && attackerRef->isMounted(); };

  playOn(attacker, timeline, palette, cards);
  if (!palette || palette->name == "fire") spawnFireVortex(host, attacker);
  // The aftermath starts 0.6 s before the cut-in's end and the strike 0.25 s after that: for a 3 s
  // timeline at 2.4 s and 2.65 s. Timelines shorter than 0.6 s start the aftermath without
  // waiting.
  co_await fxDelay(&game, std::max(0.0, timeline->duration - 0.6));
  if (!present()) co_return true;
  if (auto aftermath = FxTimelineStore::of(kAftermath))
    playOn(attackerRef.get(), aftermath, palette);
  co_await fxDelay(&game, 0.25);
  if (!present() || !targetFighter) co_return true;

  BeamStrike strike{attackerRef,
                    targetFighter,
                    gameRef,
                    &host,
                    std::move(combination),
                    std::move(cards),
                    palette,
                    hit,
                    std::move(onResolve),
                    damage,
                    burnsOnTarget};
  QCoro::Task<> running = beamStrike(std::move(strike));
  co_await running;
  co_return true;
}

}  // namespace grivvet::fx
