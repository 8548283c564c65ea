// grivvet_battle_scenes: renders battle scenes to PNG files so that people can look at them.
//   grivvet_battle_scenes battle --frames 600 --every 60 --size 1280x720 --out dir

#include <qcoro/qcorotask.h>
#include <QCoreApplication>

#include <functional>
#include <memory>
#include <utility>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "core/frame_client.h"
#include "core/services/app_asset_loader.h"
#include "core/test_scenes.h"
#include "core/wall_timers.h"
#include "engine/visual_random.h"
#include "fx/character/anime_streaks.h"
#include "fx/character/character_fx.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/character/combo_ascension.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "simulation/battle_action.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "tools/display_font_support.h"
#include "tools/earth_showcase.h"
#include "tools/fire_showcase.h"
#include "tools/nature_showcase.h"
#include "tools/poison_showcase.h"
#include "tools/vine_showcase.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;

// The UI sheets the app loads at start-up: ability icons draw from them.
void loadUiSheets() {
  // Loading is a coroutine, and waitFor blocks until it has finished, so the caller can draw icons
  // straight away. The check on spriteSheets() keeps a second scene in the same process from
  // loading the sheets again.
  if (!app::AppAssetLoader::spriteSheets()) QCoro::waitFor(app::AppAssetLoader::loadAssets());
}

// A family's effects played one after another on a stage without turns.
enum class Showcase { none, vines, earth, nature, poison, fire };

// Owns a scene over a decided battle (or a showcase) and forwards the host's calls to it.
class BattleSceneClient : public FrameClient {
 public:
  // Two seeds keep the fight and the stage apart: seed feeds the simulator, and sceneSeed, when
  // given, replaces it for the BattleGame. A script takes the place of the simulation, and an
  // empty BattleResult{} still counts as a script, with no log entries, whereas nullopt means
  // simulate. A showcase overrides both and leaves the result unset.
  BattleSceneClient(Species left, Species right, std::int64_t seed,
                    std::optional<std::int64_t> sceneSeed = std::nullopt,
                    std::optional<BattleResult> script = std::nullopt,
                    Showcase show = Showcase::none)
      : showcase_(show) {
    // Font and sheets come before the game is built so that its first frame can draw with them.
    // The returned font pointer is dropped, so a missing atlas does not stop the scene.
    testing::useDisplayFont();
    loadUiSheets();
    auto a = std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(left)->createFighter());
    auto b =
        std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(right)->createFighter());
    // The abilities go onto the fighters before the setup receives them, so the BattleGame is
    // built with fighters that already have them.
    if (show == Showcase::vines) {
      showcase::giveVineAbilities(*a);
      showcase::giveVineAbilities(*b);
    }
    BattleSetup setup;
    // The setup takes raw pointers to audio_ and timers_, so both members must live as long as the
    // game does.
    setup.audio = &audio_;
    setup.p1Fighter = a;
    setup.p2Fighter = b;
    // The ids must be set before the simulator runs on these fighters, and they must match the
    // strings in scriptOf, which names the actor and the winner of a scripted battle by "left" and
    // "right".
    a->id = "left";
    b->id = "right";
    // The showcases play on a stage without turns.
    if (show != Showcase::none)
      setup.result = std::nullopt;
    else
      setup.result = script ? *script : BattleSimulator(*a, *b, seed).simulate();
    // With no sceneSeed one number serves both purposes: the "battle" scene passes 11 for the
    // fight and gets 11 for the stage too.
    setup.seed = sceneSeed.value_or(seed);
    setup.skipIntro = true;
    setup.wallTimers = &timers_;
    setup.outcome.goldReward = 6;
    setup.outcome.xpReward = 3;
    game_ = std::make_unique<BattleGame>(std::move(setup));
    // The show is added after construction because each showcase takes a reference to the finished
    // game. The game takes over ownership through the unique_ptr.
    switch (show) {
      case Showcase::none:
        break;
      case Showcase::vines:
        game_->add(std::make_unique<showcase::VineShowcase>(*game_));
        break;
      case Showcase::earth:
        game_->add(std::make_unique<showcase::EarthShowcase>(*game_));
        break;
      case Showcase::nature:
        game_->add(std::make_unique<showcase::NatureShowcase>(*game_));
        break;
      case Showcase::poison:
        game_->add(std::make_unique<showcase::PoisonShowcase>(*game_));
        break;
      case Showcase::fire:
        game_->add(std::make_unique<showcase::FireShowcase>(*game_));
        break;
    }
  }
  void attach(FrameHost* host) override { game_->frameClient().attach(host); }
  void resize(QSize size, double dpr) override { game_->frameClient().resize(size, dpr); }
  // Rows of every kind on both fighters, once they stand (a look at the text renderer).
  bool showRows = false;
  // Run once, when both fighters stand.
  std::function<void(BattleGame&)> onStand;
  // The order matters: pending events first, so that finished loads are seen by this frame, then
  // the game step, then the one-time hooks, which can thus react to fighters mounted during that
  // step, and last the wall clock.
  void update(double dt) override {
    // Between frames the app's event loop runs the asynchronous loads (effect timelines).
    QCoreApplication::processEvents();
    game_->frameClient().update(dt);
    if (showRows && game_->p1View() && game_->p1View()->isMounted()) {
      // Cleared before the rows are added, so the block runs for a single frame.
      showRows = false;
      auto* a = game_->p1View();
      auto* b = game_->p2View();
      game_->showCharacterText(a, BattleTextLanguage::energy(-12));
      game_->showCharacterText(a, BattleTextLanguage::stat(StatKind::attack, 15, true));
      game_->showCharacterText(a, BattleTextLanguage::absorbed(25));
      game_->showCharacterText(a, BattleTextLanguage::heal(30));
      game_->showCharacterText(b, BattleTextLanguage::noAether());
      game_->showCharacterText(b, BattleTextLanguage::word("Cooldown", textcolors::grey, 0.1));
      game_->showCharacterText(b, BattleTextLanguage::damage(48, std::nullopt, true, 200.0));
      // legendaryCast gives a list of rows, and the first one is enough here.
      game_->showCharacterText(
          b, BattleTextLanguage::legendaryCast("Phoenix Rite", *fx::abilityPalette("fire"))[0]);
    }
    // The hook waits until both views exist and are mounted, since the callbacks read positions
    // and sizes from them. exchange empties the member before the call, so the hook runs once,
    // while the temporary it returns keeps the function alive until the call is over.
    if (onStand && game_->p1View() && game_->p1View()->isMounted() && game_->p2View() &&
        game_->p2View()->isMounted())
      std::exchange(onStand, nullptr)(*game_);
    // Without a log the battle would end once the end-of-log wait runs out; the showcase holds it.
    if (showcase_ == Showcase::none)
      timers_.advance(std::chrono::microseconds(static_cast<long long>(dt * 1e6)));
  }
  void render(QPainter& painter, QSizeF size, double dpr) override {
    game_->frameClient().render(painter, size, dpr);
  }
  // Points into this object, so it is valid as long as the client is. The factories hand the
  // client over by unique_ptr, which leaves its address unchanged, so a callback may keep the
  // pointer.
  WallTimers* wallTimers() { return &timers_; }

 private:
  RecordingBattleAudio audio_;
  // Moves on by the dt passed to update, not by real time, so slow rendering does not shift what
  // hangs on it. The step is cut to whole microseconds: a dt of 1/60 s adds 16666. In a showcase
  // it stands still.
  FakeWallTimers timers_;
  Showcase showcase_;
  // Declared last and so destroyed first, while the audio and timers it was given pointers to
  // still exist.
  std::unique_ptr<BattleGame> game_;
};

// Scripted entries, one per ability id (the fighters take turns), each 3 damage or a small heal.
BattleResult scriptOf(const std::vector<std::string>& ids) {
  BattleResult result;
  // Counts the entries written, not the ids read. An id without an action is skipped before the
  // count goes up, so it neither leaves a gap in the turns nor makes one fighter act twice in a
  // row.
  int turn = 0;
  for (const auto& id : ids) {
    const ActionPtr a = BattleAction::getById(id);
    if (!a) continue;
    BattleLog log;
    // Read before the increment below: the first entry sees 0, goes to "left" and is stored as
    // turn 1; the second sees 1, goes to "right" and becomes turn 2.
    log.fighterId = turn % 2 == 0 ? "left" : "right";
    log.actionName = a->name;
    // Paralysis is logged as a buff whatever type the action itself has. The damage below still
    // goes by the action's own type.
    log.actionType = id == "paralysis" ? ActionType::buff : a->type;
    log.turn = ++turn;
    // A heal is written as negative damage: -5 for a heal, 3 for an attack, 0 for other types.
    log.damageDealt = a->type == ActionType::heal ? -5 : a->type == ActionType::attack ? 3 : 0;
    // Both energies are fixed values, so the scripted casts show no running cost.
    log.attackerRemainingEnergy = 50;
    log.defenderRemainingEnergy = 50;
    result.logs.push_back(log);
  }
  // The winner does not follow from the entries; the left fighter wins even when the script is
  // empty.
  result.winnerId = "left";
  return result;
}

// The first legendary attack that opens the bars, and the first attack of several hits.
std::vector<std::string> castShowcase() {
  // Both are filled in one pass, and the empty() tests keep the first match. One action may fill
  // both, and a string stays empty when nothing matches.
  std::string legendary, volley;
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    if (a->type != ActionType::attack) continue;
    if (legendary.empty() && a->rarity == ItemRarity::legendary && a->id != "hyper_beam")
      legendary = a->id;
    if (volley.empty() && a->hits > 1) volley = a->id;
  }
  // The order decides who casts, as scriptOf alternates the sides: if every id is found, the
  // legendary, owl_talon and paralysis fall to the left fighter, fireball and the volley to the
  // right.
  return {legendary, "fireball", "owl_talon", volley, "paralysis"};
}

// Runs during static initialization, where no application object can be relied on. That is why the
// scenes are passed as factories: fonts, sheets and games are touched when a factory is called,
// not here.
const bool registered = [] {
  TestScenes::add(
      {"battle", "a decided battle played back (bear against fox)",
       [] { return std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11); },
       QSize(1280, 720)});
  TestScenes::add({"battle_text", "floating battle text of every kind",
                   [] {
                     auto c = std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11);
                     c->showRows = true;
                     return c;
                   },
                   QSize(1280, 720)});
  TestScenes::add({"battle_shader", "a battle in the crystal cavern, whose layers run a shader",
                   [] {
                     // Searches upwards from 1 for a seed whose first draw below 15 is the index
                     // of the wanted world; for index 3 it stops at the first seed that draws 3.
                     // This relies on the stage picking its world by that same draw, and it ends
                     // only if the index lies between 0 and 14.
                     std::int64_t seed = 1;
                     const int index = int(BattleGame::defaultWorlds().indexOf("crystal_cavern"));
                     while (VisualRandom(std::uint64_t(seed)).nextInt(15) != index) ++seed;
                     // The fight keeps seed 11, so it is the one from the "battle" scene on
                     // another stage.
                     return std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11,
                                                                seed);
                   },
                   QSize(1280, 720)});
  TestScenes::add(
      {"ability_casts", "a legendary cast name, a fireball, an aether claw, a volley and paralysis",
       [] {
         // With a script, seed 5 has no say in the fight and just sets the stage.
         return std::make_unique<BattleSceneClient>(Species::badger, Species::otter, 5,
                                                    std::nullopt, scriptOf(castShowcase()));
       },
       QSize(1280, 720)});
  TestScenes::add(
      {"battle_snow", "a battle in a world with weather",
       [] { return std::make_unique<BattleSceneClient>(Species::owl, Species::wolf, 5); },
       QSize(1280, 720)});
  TestScenes::add(
      {"character_fx",
       "landing dust and a streak burst on the left fighter, the K.O. text, then a legendary zoom "
       "and letterbox on the right fighter",
       [] {
         auto c = std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11);
         c->onStand = [](BattleGame& g) {
           FighterComponent* a = g.p1View();
           spawnLandingDust(g, a->position().value(), a->priority(), a->width(), a->footOffsetX(),
                            a->footprintFraction());
           // The middle of the 1280x720 scene.
           spawnKoText(g, QPointF(640, 360));
           // A fighter's position is at its feet and y grows downwards, so subtracting 0.4 of the
           // height puts the burst on the body: 80 above the ground for a height of 200.
           g.addNew<AnimeStreakBurst>(a->position().value() - QPointF(0, 0.4 * a->height()),
                                      std::vector<QColor>{Qt::white, QColor::fromRgba(0xFFFFE082u)},
                                      28, a->priority() - 2, 1.6, 70, 400);
           // The framing follows once the text has popped.
           fx::LegendaryLetterbox::play(g, {.delay = 1.2});
           // The same delay as the letterbox, so that the two start together.
           fx::LegendaryZoom::play(g, g.p2View(), {.delay = 1.2});
         };
         return c;
       },
       QSize(1280, 720)});
  TestScenes::add({"fx_vines",
                   "the vine toolkit: bursts, wraps, lashes, beds, thorn seed, talonslate and a "
                   "staged overgrowth with its tour",
                   [] {
                     return std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11,
                                                                std::nullopt, std::nullopt,
                                                                Showcase::vines);
                   },
                   QSize(1280, 720)});
  TestScenes::add({"fx_earth_aether",
                   "floor bursts, dirt, aether talon and wave pieces, shadow hits, tech glyphs, "
                   "missile, waves and a lightning bolt",
                   [] {
                     // The last cue of this show comes at 19.4 s, so a shorter run misses the zoom
                     // and the sniper shot.
                     return std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11,
                                                                std::nullopt, std::nullopt,
                                                                Showcase::earth);
                   },
                   QSize(1280, 720)});
  TestScenes::add({"fx_nature",
                   "nature hits and self casts: ascension rite, tongue snap into a vine bind, the "
                   "leech choreographies and ticks, tidal mend, trap, vine shot, trail",
                   [] {
                     return std::make_unique<BattleSceneClient>(Species::chameleon, Species::wolf,
                                                                11, std::nullopt, std::nullopt,
                                                                Showcase::nature);
                   },
                   QSize(1280, 720)});
  TestScenes::add({"fx_poison",
                   "the poison and gas effects: pools, globs, bubbles, gas clouds, the lobbed "
                   "zone, smokes, spore ticks, the slow-death sigil, paralysis and a dash trail",
                   [] {
                     return std::make_unique<BattleSceneClient>(Species::frog, Species::fox, 11,
                                                                std::nullopt, std::nullopt,
                                                                Showcase::poison);
                   },
                   QSize(1280, 720)});
  TestScenes::add(
      {"character_fx_hits",
       "kit hits of four elements and a block on the right fighter, burn and poison beds under "
       "both, the right bed flaring",
       [] {
         auto c = std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11);
         c->onStand = [](BattleGame& g) {
           FighterComponent* a = g.p1View();
           FighterComponent* b = g.p2View();
           // Copied once, so all the delayed hits land where the fighter stood at the start, even
           // if the battle moves it meanwhile.
           const QPointF feet = b->position().value();
           int round = 0;
           for (const char* element : {"electric", "tech", "aether", "nature", "physical"}) {
             // The hits come at 0.2, 0.7, 1.2, 1.7 and 2.2 s. Capturing the bare element pointer
             // is fine because string literals live as long as the program.
             g.addGameDelayed(0.2 + 0.5 * round++, [&g, feet, b, element] {
               spawnDamageImpact(g, feet, true, b->height(), QString::fromLatin1(element), 120);
             });
           }
           // Comes 0.6 s after the last hit. Unlike the hits, it reads the fighter's position when
           // it fires.
           g.addGameDelayed(2.8, [&g, a] {
             spawnBlockImpact(g, a->position().value(), a->height(), false, QStringLiteral("tech"));
           });
           a->claimBurnFlames();
           b->claimSporeCloud();
           if (auto* bed = b->claimBurnFlames()) bed->flare();
         };
         return c;
       },
       QSize(1280, 720)});
  TestScenes::add({"fx_fire",
                   "the fire effects: fire and poison auras, a flame beam that retracts, a "
                   "fireball burst, a lava pool, a charge orb detonated in place and a "
                   "flame-sprite pixel beam",
                   [] {
                     return std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11,
                                                                std::nullopt, std::nullopt,
                                                                Showcase::fire);
                   },
                   QSize(1280, 720)});
  // Combo intros: each plays on the left fighter at its turn, with the frames' own wall clock.
  TestScenes::add(
      {"fx_combo_intros",
       "the combo intros on the left fighter: tempest at 0 s, overdrive at 3 s, cataclysm at "
       "5 s, ascension at 9 s; focus lines with the right fighter cut out at 19 s",
       [] {
         // The empty result keeps the simulator from running, so no logged action gets in the way
         // of the intros. As this is not a showcase, the wall clock that the intros are given
         // still advances.
         auto c = std::make_unique<BattleSceneClient>(Species::bear, Species::fox, 11, std::nullopt,
                                                      BattleResult{});
         WallTimers* wall = c->wallTimers();
         c->onStand = [wall](BattleGame& g) {
           // The start time of the next intro. Each pass schedules first and then adds the time
           // its intro needs, giving starts at 0, 3, 5 and 9 s.
           double at = 0;
           for (const char* id :
                {"combo_tempest", "combo_overdrive", "combo_cataclysm", "combo_ascension"}) {
             g.addGameDelayed(at, [&g, wall, id] {
               FighterComponent* f = g.p1View();
               // Position, size and priority are read when the intro starts, not when it is
               // scheduled, so they fit the fighter at that moment.
               ComboContext context{g,       f,   f->position().value(), f->width(), f->priority(),
                                    nullptr, wall};
               // The lookup is dereferenced directly, so every id in the list above must have a
               // template.
               auto running = (*findComboFxTemplate(QString::fromLatin1(id)))(context);
               (void)running;
             });
             // Converted to std::string so that the text is compared and not the pointers.
             at += std::string(id) == "combo_overdrive" ? 2
                   : std::string(id) == "combo_tempest" ? 3
                                                        : 4;
           }
           // Leaves the ascension, which starts at 9 s, ten seconds to play out.
           g.addGameDelayed(19, [&g] {
             FighterComponent* a = g.p1View();
             FighterComponent* b = g.p2View();
             FocusLinesOptions options;
             options.fadeOut = 0.3;
             options.accent = QColor::fromRgba(0xFF7FE3FFu);
             // A function rather than a fixed list, so the lines can ask for the cut-out
             // components while they run.
             options.occluders = [b] { return std::vector<PositionComponent*>{b}; };
             g.add(std::make_unique<AnimeFocusLines>(
                 QColor::fromRgba(0xFFFFF1B0u), QColor::fromRgba(0xFFD62F1Eu),
                 b->position().value() - QPointF(0, 0.5 * b->height()), a, 2.0, 3.0, options));
           });
         };
         return c;
       },
       QSize(1280, 720)});
  TestScenes::add(
      {"self_casts_strikes",
       "heal and buff casts (icon and stat rows), a self-damage buff, the six signature strikes "
       "and the slam and thrown props",
       [] {
         // The sides alternate along the list, so inserting or removing one id hands every later
         // cast to the other fighter.
         return std::make_unique<BattleSceneClient>(
             Species::badger, Species::otter, 5, std::nullopt,
             scriptOf({"fury_rush", "earth_shatter", "otter_mend", "thorn_seed", "wrath_sigil",
                       "lizard_lash", "stone_skin", "hyper_beam", "thorn_guard", "brick",
                       "crushing_blow", "boomerang", "chameleon_snap"}));
       },
       QSize(1280, 720)});
  // Cut-ins: the badger's at 0 s with the rig combination, a bear's at 7 s from the right.
  TestScenes::add(
      {"fx_cutins",
       "species cut-ins with cards, aftermath and beam strike: the badger's from the left at "
       "0 s, the bear's from the right at 7 s",
       [] {
         auto c = std::make_unique<BattleSceneClient>(Species::badger, Species::otter, 11,
                                                      std::nullopt, BattleResult{});
         c->onStand = [](BattleGame& g) {
           g.addGameDelayed(0, [&g] {
             auto running =
                 fx::playCutInSequence(g.p1View(), fx::cutInRigCombination(Species::badger),
                                       g.p2View(), g, true, {}, "badger", 180);
             (void)running;
           });
           // The views are swapped so that the right fighter is the one who performs. That fighter
           // is still the otter; the bear comes from the rig combination and the name passed here.
           g.addGameDelayed(7, [&g] {
             auto running =
                 fx::playCutInSequence(g.p2View(), fx::cutInRigCombination(Species::bear),
                                       g.p1View(), g, true, {}, "bear", 150);
             (void)running;
           });
         };
         return c;
       },
       QSize(1280, 720)});
  // The value has no meaning of its own; it gives the constant something to hold so that the
  // lambda runs.
  return true;
}();

}  // namespace
