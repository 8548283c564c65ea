#pragma once
// Species archetypes: a species' default name, base stats and two core moves, and the table of
// all twenty with the three starter species.

#include <optional>
#include <string>
#include <vector>

#include "models/species.h"
#include "simulation/battle_action.h"
#include "simulation/fighter.h"
#include "simulation/stats.h"

namespace grivvet {

struct FighterArchetype {
  std::string name;
  Species species = Species::bear;
  Stats baseStats;
  std::vector<ActionPtr> abilities;  // loop slot 0 first

  // A new level-1 fighter with a fresh random id, the archetype's name and stats, and its two
  // core moves in loop slots 0 and 1.
  Fighter createFighter() const;
};

class GrivvetConfig {
 public:
  // The twenty archetypes in species order.
  static const std::vector<FighterArchetype>& allArchetypes();
  // bear, lizard, fox.
  static const std::vector<const FighterArchetype*>& starters();
  static const FighterArchetype* getArchetypeBySpecies(Species species);

  static const FighterArchetype& bear();
  static const FighterArchetype& lizard();
  static const FighterArchetype& fox();
  static const FighterArchetype& badger();
  static const FighterArchetype& bat();
  static const FighterArchetype& beetle();
  static const FighterArchetype& boar();
  static const FighterArchetype& frog();
  static const FighterArchetype& raccoon();
  static const FighterArchetype& wolf();
  static const FighterArchetype& owl();
  static const FighterArchetype& hawk();
  static const FighterArchetype& otter();
  static const FighterArchetype& scorpion();
  static const FighterArchetype& crane();
  static const FighterArchetype& pangolin();
  static const FighterArchetype& chameleon();
  static const FighterArchetype& ram();
  static const FighterArchetype& moth();
  static const FighterArchetype& salamander();
};

}  // namespace grivvet
