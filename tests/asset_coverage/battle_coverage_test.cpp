// Battles played through the real scene with the generated art and sounds: nothing the scene, its
// effects or its sounds ask for may be missing from the asset bundle.
//
// What is covered: a decided battle from the rules library played to the chest (intro words,
// world backdrop, music and ambience, both fighters, the effects of their moves, hit and
// knock-out sounds, chest and treasure); a scripted log that plays every ability of the catalogue
// once; and one scene per default world, which together load all twenty species.

#include "coverage_support.h"

#include "engine/visual_random.h"
#include "simulation/battle_action.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "tools/earth_showcase.h"
#include "tools/fire_showcase.h"
#include "tools/nature_showcase.h"
#include "tools/poison_showcase.h"
#include "tools/vine_showcase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using namespace grivvet;
using namespace grivvet::coverage;
using game::BattleGame;
using game::BattleSetup;

namespace {

std::shared_ptr<Fighter> fighterOf(Species species, const std::string& id) {
  auto f =
      std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(species)->createFighter());
  f->id = id;
  return f;
}

BattleSetup setupOf(std::shared_ptr<Fighter> left, std::shared_ptr<Fighter> right,
                    std::optional<BattleResult> result, std::int64_t seed, bool skipIntro) {
  BattleSetup setup;
  setup.p1Fighter = std::move(left);
  setup.p2Fighter = std::move(right);
  setup.result = std::move(result);
  setup.seed = seed;
  setup.skipIntro = skipIntro;
  setup.outcome.goldReward = 3;
  setup.outcome.xpReward = 4;
  return setup;
}

// The first seed at or after `from` whose scene picks the world at `index` of the default list.
std::int64_t seedForWorld(int index) {
  const int count = int(BattleGame::defaultWorlds().size());
  for (std::int64_t seed = 1;; ++seed) {
    VisualRandom pick(static_cast<std::uint64_t>(seed));
    if (pick.nextInt(count) == index) return seed;
  }
}

bool anyStartsWith(const QStringList& names, const QString& prefix) {
  for (const auto& n : names)
    if (n.startsWith(prefix)) return true;
  return false;
}

}  // namespace

TEST(AssetCoverage, ADecidedBattlePlayedToTheChestMissesNothing) {
  MissWatch watch;
  auto left = fighterOf(Species::chameleon, "left");
  auto right = fighterOf(Species::salamander, "right");
  const BattleResult result = BattleSimulator(*left, *right, 11).simulate();
  ASSERT_FALSE(result.logs.empty());
  CoverageScene scene(setupOf(left, right, result, 11, false));
  BattleGame& g = *scene.game;
  ASSERT_TRUE(scene.audioService->isReady()) << "without an audio device no sound would be read";
  int victories = 0;
  g.onVictoryShown = [&] { ++victories; };
  for (int i = 0; i < 60 * 600 && victories == 0; ++i) scene.frame();
  ASSERT_EQ(victories, 1) << "started " << g.battleStarted() << " log " << g.logIndex() << "/"
                          << result.logs.size() << " ended " << g.battleEnded();
  EXPECT_EQ(g.logIndex(), result.logs.size());
  g.swapEnemyWithChest();
  scene.seconds(1.0);
  g.openChest();
  scene.seconds(1.5);

  // The families a battle reads were all asked for.
  const QStringList& asked = scene.audio->asked;
  EXPECT_TRUE(asked.contains("battle_" + g.world() + ".mp3"));
  EXPECT_TRUE(asked.contains(g.world() + ".mp3"));
  EXPECT_TRUE(anyStartsWith(asked, "announcer_first_"));
  EXPECT_TRUE(anyStartsWith(asked, "announcer_second_"));
  EXPECT_TRUE(asked.contains("combat_ko.mp3"));
  EXPECT_TRUE(g.chest());

  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, EveryCatalogueAbilityPlaysWithoutAMiss) {
  MissWatch watch;
  auto left = fighterOf(Species::badger, "left");
  auto right = fighterOf(Species::otter, "right");
  BattleResult result;
  int turn = 0;
  for (const auto& action : BattleAction::allActionsList()) {
    BattleLog log;
    const bool leftActs = turn % 2 == 0;
    log.fighterId = leftActs ? "left" : "right";
    log.actionName = action->name;
    log.actionType = action->type;
    log.turn = ++turn;
    log.damageDealt = action->type == ActionType::heal     ? -5
                      : action->type == ActionType::attack ? 3
                                                           : 0;
    log.attackerRemainingEnergy = 50;
    log.defenderRemainingEnergy = 50;
    result.logs.push_back(log);
  }
  result.winnerId = "left";
  ASSERT_GT(result.logs.size(), 50u);
  CoverageScene scene(setupOf(left, right, result, 5, true));
  BattleGame& g = *scene.game;
  // Each entry gets a turn interval or more; every entry must be taken.
  for (int i = 0; i < 60 * 60 * 20 && g.logIndex() < result.logs.size(); ++i)
    scene.frame(1.0 / 60, 8);
  EXPECT_EQ(g.logIndex(), result.logs.size());
  scene.seconds(4.0);

  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, EveryWorldAndSpeciesLoadsWithoutAMiss) {
  MissWatch watch;
  const QStringList& worlds = BattleGame::defaultWorlds();
  const auto& species = allSpecies();
  std::map<QString, int> worldsSeen;
  for (int w = 0; w < int(worlds.size()); ++w) {
    // Two species per world, so that fifteen worlds show all twenty species.
    const auto a = species[std::size_t(w * 2) % species.size()];
    const auto b = species[std::size_t(w * 2 + 1) % species.size()];
    BattleResult none;
    CoverageScene scene(
        setupOf(fighterOf(a, "left"), fighterOf(b, "right"), none, seedForWorld(w), false));
    scene.seconds(0.5);
    ++worldsSeen[scene.game->world()];
    ASSERT_TRUE(scene.game->p1View() && scene.game->p2View());
    // A world's shader is looked up without a load (no miss would be recorded): it must exist.
    const QString config = "assets/images/backgrounds/" + scene.game->world() + "/config.json";
    if (auto text = AssetBundle::shared().loadText(config)) {
      const auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
      if (json.is_object() && json.contains("shader") && json["shader"].is_string()) {
        const auto shader = "assets/shaders/" + json["shader"].get<std::string>() + ".frag";
        EXPECT_TRUE(AssetBundle::shared().contains(QString::fromStdString(shader)))
            << config.toStdString();
      }
    }
  }
  EXPECT_EQ(int(worldsSeen.size()), int(worlds.size()));
  EXPECT_EQ(watch.text(), "");
}

// Adds the showcase and plays it to its end (or `seconds` of frames) at 60 frames a second,
// drawing every fourth frame; without the wall-clock timers, as a battle's log would end the
// battle under the show.
template <class Show>
Show* playShowcase(CoverageScene& scene, int seconds = 30) {
  auto* show = scene.game->add(std::make_unique<Show>(*scene.game));
  for (int i = 0; i < 60 * seconds && show->time() < Show::kLength; ++i) {
    QCoreApplication::processEvents();
    scene.game->tick(1.0 / 60);
    if (i % 4 == 0) {
      scene.canvas.fill(Qt::black);
      QPainter p(&scene.canvas);
      scene.game->paint(p);
    }
  }
  return show;
}

TEST(AssetCoverage, TheVineShowcaseMissesNothing) {
  MissWatch watch;
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  game::showcase::giveVineAbilities(*left);
  game::showcase::giveVineAbilities(*right);
  CoverageScene scene(setupOf(left, right, std::nullopt, 11, true));
  auto* show = playShowcase<game::showcase::VineShowcase>(scene);
  EXPECT_GE(show->time(), game::showcase::VineShowcase::kLength);
  EXPECT_TRUE(scene.game->overgrowthVines()) << "the rite's fighters load the floor vine set";
  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, TheEarthShowcaseMissesNothing) {
  MissWatch watch;
  CoverageScene scene(setupOf(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"),
                              std::nullopt, 11, true));
  auto* show = playShowcase<game::showcase::EarthShowcase>(scene);
  EXPECT_GE(show->time(), game::showcase::EarthShowcase::kLength);
  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, TheNatureShowcaseMissesNothing) {
  MissWatch watch;
  CoverageScene scene(setupOf(fighterOf(Species::chameleon, "left"),
                              fighterOf(Species::wolf, "right"), std::nullopt, 11, true));
  auto* show = playShowcase<game::showcase::NatureShowcase>(scene);
  EXPECT_GE(show->time(), game::showcase::NatureShowcase::kLength);
  EXPECT_TRUE(game::tongueSnapArt()) << "the generated tongue art measures";
  EXPECT_TRUE(game::ascensionScrollArtLoaded());
  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, ThePoisonShowcaseMissesNothing) {
  MissWatch watch;
  CoverageScene scene(setupOf(fighterOf(Species::frog, "left"), fighterOf(Species::fox, "right"),
                              std::nullopt, 11, true));
  auto* show = playShowcase<game::showcase::PoisonShowcase>(scene);
  EXPECT_GE(show->time(), game::showcase::PoisonShowcase::kLength);
  EXPECT_EQ(watch.text(), "");
}

TEST(AssetCoverage, TheFireShowcaseMissesNothing) {
  MissWatch watch;
  CoverageScene scene(setupOf(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"),
                              std::nullopt, 11, true));
  auto* show = playShowcase<game::showcase::FireShowcase>(scene, 20);
  EXPECT_GE(show->time(), game::showcase::FireShowcase::kLength);
  EXPECT_EQ(watch.text(), "");
}
