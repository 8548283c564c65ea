/*
 * Answers, by exact ability id, which parts of an outcome an ability already shows itself. The
 * lists are independent: bite is in the drain and impact lists but not the blink list.
 */
#include "fx/ability/self_shown_outcome.h"

#include <set>

namespace grivvet::fx::ability {

bool showsOwnEnergyDrain(const std::string& id) {
  return id == "moth_siphon" || id == "owl_talon" || id == "bite";
}

bool blinksTargetItself(const std::string& id) {
  return id == "scratch" || id == "tusk_gore" || id == "blood_frenzy" || id == "night_fang";
}

bool playsOwnImpact(const std::string& id) {
  static const std::set<std::string> ownImpact = {
      "bite", "sharkmaw", "durian", "oil_bond", "missile_bit", "magnet", "hyper_beam"};
  return ownImpact.count(id) > 0;
}

}  // namespace grivvet::fx::ability
