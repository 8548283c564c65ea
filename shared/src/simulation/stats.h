#pragma once
// The five stats of a fighter or a gear bonus, and the level factor that scales them.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace grivvet {

struct Stats {
  std::int64_t health = 0;
  std::int64_t attack = 0;
  std::int64_t defense = 0;
  std::int64_t speed = 0;
  std::int64_t energy = 100;

  // Levels below 1 scale like level 1; 1..3 grow linearly, later levels logarithmically.
  static double getLevelScalingFactor(std::int64_t level);
  // sqrt(getLevelScalingFactor(level)), the scale of energy pools and costs.
  static double sqrtLevelScalingFactor(std::int64_t level);

  // Health, attack, defense and speed multiplied and rounded; energy is copied unchanged.
  Stats scale(double factor) const;

  Stats operator+(const Stats& other) const;
  bool operator==(const Stats&) const = default;

  nlohmann::ordered_json toJson() const;
  // Energy is optional and defaults to 100; the other four are required integers.
  static Stats fromJson(const nlohmann::ordered_json& json);
};

}  // namespace grivvet
