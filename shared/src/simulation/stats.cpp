/*
 * Computes the level factor and handles the arithmetic and JSON form of Stats. Both factor getters
 * read levels 0 to 255 from one shared table and compute others directly with the same formula, so
 * the two paths agree.
 */
#include "simulation/stats.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "models/json_read.h"
#include "simulation/arith.h"

namespace grivvet {

namespace {
double computeLevelFactor(std::int64_t level) {
  if (level < 1) return 1.0;
  if (level <= 3) return 0.5 * static_cast<double>(level) + 0.5;
  // The curves meet without a jump: level 3 gives 2.0 on the linear branch, and here log(1) would
  // also give 2.0. Level 4 gives about 2.35. The level is at least 4 here, so the logarithm's
  // argument stays positive.
  return 0.5 * std::log(static_cast<double>(level - 2)) + 2.0;
}

// The battle engine asks for the factor many times per turn; ordinary levels come from a table.
constexpr std::int64_t kTabledLevels = 256;
struct FactorTable {
  double factor[kTabledLevels];
  double root[kTabledLevels];
  FactorTable() {
    // Starts at 0 so that the index is the level itself; entry 0 holds 1.0, like level 1.
    for (std::int64_t l = 0; l < kTabledLevels; ++l) {
      factor[l] = computeLevelFactor(l);
      root[l] = std::sqrt(factor[l]);
    }
  }
};
const FactorTable& factorTable() {
  // Built once on first use; the language makes that initialization thread-safe.
  static const FactorTable table;
  return table;
}
}  // namespace

double Stats::getLevelScalingFactor(std::int64_t level) {
  if (level >= 0 && level < kTabledLevels) return factorTable().factor[level];
  return computeLevelFactor(level);
}

double Stats::sqrtLevelScalingFactor(std::int64_t level) {
  if (level >= 0 && level < kTabledLevels) return factorTable().root[level];
  return std::sqrt(computeLevelFactor(level));
}

Stats Stats::scale(double factor) const {
  return Stats{roundHalfAway(static_cast<double>(health) * factor),
               roundHalfAway(static_cast<double>(attack) * factor),
               roundHalfAway(static_cast<double>(defense) * factor),
               roundHalfAway(static_cast<double>(speed) * factor), energy};
}

Stats Stats::operator+(const Stats& o) const {
  // Energy is summed too, and a default Stats holds 100, so a bonus meant to add none must set
  // energy to 0.
  return Stats{checkedAdd(health, o.health), checkedAdd(attack, o.attack),
               checkedAdd(defense, o.defense), checkedAdd(speed, o.speed),
               checkedAdd(energy, o.energy)};
}

nlohmann::ordered_json Stats::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["health"] = health;
  j["attack"] = attack;
  j["defense"] = defense;
  j["speed"] = speed;
  j["energy"] = energy;
  return j;
}

Stats Stats::fromJson(const nlohmann::ordered_json& json) {
  using namespace json_read;
  requireObject(json, "stats");
  Stats s;
  s.health = requiredInt(json, "health");
  s.attack = requiredInt(json, "attack");
  s.defense = requiredInt(json, "defense");
  s.speed = requiredInt(json, "speed");
  s.energy = optionalInt(json, "energy").value_or(100);
  return s;
}

}  // namespace grivvet
