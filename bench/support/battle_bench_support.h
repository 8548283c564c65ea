#pragma once
// What the battle-scene frame benches share: thread CPU time, percentiles, a scene seed that
// picks a given world and the standing battle the effect rows play on.

#include "battle_game.h"
#include "engine/visual_random.h"
#include "simulation/fighter_archetype.h"

#include <QString>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace grivvet::bench {

// CPU time of this thread: unlike wall time, not stretched while other processes hold the core.
// A log entry that plays `action` as the catalogue rows do: the fighters take turns by `slot`, a
// heal mends 5, an attack deals 3, both keep half their energy.
inline BattleLog catalogueEntryLog(const BattleAction& action, int slot, int turn) {
  BattleLog log;
  log.fighterId = slot % 2 == 0 ? "left" : "right";
  log.actionName = action.name;
  log.actionType = action.type;
  log.turn = turn;
  log.damageDealt = action.type == ActionType::heal     ? -5
                    : action.type == ActionType::attack ? 3
                                                        : 0;
  log.attackerRemainingEnergy = 50;
  log.defenderRemainingEnergy = 50;
  return log;
}

inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> v, int pct) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * std::size_t(pct) / 100)];
}

// A scene seed whose world is the given one (the world is drawn from the seed).
inline std::int64_t seedForWorld(const QString& world) {
  const auto& worlds = game::BattleGame::defaultWorlds();
  const int index = int(worlds.indexOf(world));
  for (std::int64_t seed = 1; seed < 100000; ++seed)
    if (VisualRandom(std::uint64_t(seed)).nextInt(int(worlds.size())) == index) return seed;
  throw std::runtime_error("no seed picks the world");
}

// Two catalogue fighters in `world`, the intro skipped, on the bench's own audio and timers.
inline game::BattleSetup standingBattle(Species left, Species right, const QString& world,
                                        game::BattleAudio& audio, WallTimers& timers) {
  game::BattleSetup setup;
  setup.audio = &audio;
  setup.p1Fighter =
      std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(left)->createFighter());
  setup.p2Fighter =
      std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(right)->createFighter());
  setup.seed = seedForWorld(world);
  setup.skipIntro = true;
  setup.wallTimers = &timers;
  return setup;
}

}  // namespace grivvet::bench
