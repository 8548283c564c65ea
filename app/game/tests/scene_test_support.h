#pragma once
// Shared fixtures of the scene tests: fighters, a battle from the rules library, a scene driven
// by hand with exact frame times and fake wall-clock timers.

#include <QGuiApplication>

#include <functional>
#include <memory>
#include <vector>

#include "battle_audio.h"
#include "battle_game.h"
#include "core/wall_timers.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"

namespace grivvet::game::testing {

// Visits every component under `parent`, pending children included, each before its own children.
inline void eachComponent(const Component& parent, const std::function<void(Component&)>& visit) {
  for (const auto* list : {&parent.children(), &parent.pendingChildren()})
    for (const auto& c : *list) {
      visit(*c);
      eachComponent(*c, visit);
    }
}

// Every component of type T under `root`, in the order eachComponent visits them.
template <class T>
std::vector<T*> allOf(const Component& root) {
  std::vector<T*> out;
  eachComponent(root, [&](Component& c) {
    if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
  });
  return out;
}

inline std::shared_ptr<Fighter> fighterOf(Species species, const std::string& id) {
  auto f =
      std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(species)->createFighter());
  f->id = id;
  return f;
}

// A battle of one punch by "left", who wins: the smallest log a scene plays an ability beside.
inline BattleResult onePunchBattle() {
  BattleResult r;
  BattleLog idle;
  idle.fighterId = "left";
  idle.actionName = "Punch";
  idle.actionType = ActionType::attack;
  r.logs = {idle};
  r.winnerId = "left";
  return r;
}

// The application that lives until the process ends: a closed battle posts its teardown to it,
// and the preload's loads run over its event loop's turns.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "grivvet_game_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

struct SceneRig {
  RecordingBattleAudio audio;
  FakeWallTimers timers;
  std::unique_ptr<BattleGame> game;

  // A scene over the given battle; loaded and mounted after the first frames.
  SceneRig(std::shared_ptr<Fighter> left, std::shared_ptr<Fighter> right,
           std::optional<BattleResult> result, std::int64_t seed = 7, bool skipIntro = true,
           BattleOutcome outcome = {}, bool replay = false, std::function<void()> onExit = {}) {
    BattleSetup setup;
    setup.audio = &audio;
    setup.p1Fighter = std::move(left);
    setup.p2Fighter = std::move(right);
    setup.result = std::move(result);
    setup.seed = seed;
    setup.skipIntro = skipIntro;
    setup.outcome = outcome;
    setup.isReplay = replay;
    setup.onExit = std::move(onExit);
    setup.wallTimers = &timers;
    game = std::make_unique<BattleGame>(std::move(setup));
    game->resize(QSizeF(1280, 720));
    game->tick(0);
    game->tick(0);
  }
  // One frame of dt real seconds; wall-clock timers move with it.
  void frame(double dt = 1.0 / 60) {
    game->tick(dt);
    timers.advance(std::chrono::microseconds(static_cast<long long>(dt * 1e6)));
  }
  void seconds(double s, double dt = 1.0 / 60) {
    const int n = int(std::lround(s / dt));
    for (int i = 0; i < n; ++i) frame(dt);
  }
};

// A bear (left) against a fox (right) playing the given entries, the left fighter winning.
struct LoggedScene {
  std::shared_ptr<Fighter> left = fighterOf(Species::bear, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  std::unique_ptr<SceneRig> rig;
  explicit LoggedScene(std::vector<BattleLog> logs) {
    BattleResult r;
    r.logs = std::move(logs);
    r.winnerId = "left";
    rig = std::make_unique<SceneRig>(left, right, r);
  }
  BattleGame& g() { return *rig->game; }
};

// A decided battle of two default fighters.
struct DecidedBattle {
  std::shared_ptr<Fighter> left = fighterOf(Species::bear, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  BattleResult result;
  explicit DecidedBattle(std::int64_t seed = 11) {
    result = BattleSimulator(*left, *right, seed).simulate();
  }
};

}  // namespace grivvet::game::testing
