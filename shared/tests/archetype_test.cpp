/*
 * Pins the fixed archetype catalogue and the fighters built from it. The first test ties each
 * entry's position to the numeric value of its species, so reordering either the enum or the list
 * breaks it. The second builds two fighters from one archetype and compares them, with the id as
 * the one permitted difference.
 */
#include "simulation/fighter_archetype.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "simulation/core_abilities.h"

namespace grivvet {
namespace {

TEST(GrivvetConfig, TwentyArchetypesInSpeciesOrderAndThreeStarters) {
  const auto& all = GrivvetConfig::allArchetypes();
  ASSERT_EQ(all.size(), 20u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(all[i].species), i);
    // Compares addresses, so the lookup has to return the catalogue's own element; an equal copy
    // would fail.
    EXPECT_EQ(GrivvetConfig::getArchetypeBySpecies(all[i].species), &all[i]);
    ASSERT_EQ(all[i].abilities.size(), 2u);
    EXPECT_TRUE(all[i].abilities[0]->isCore);
  }
  ASSERT_EQ(GrivvetConfig::starters().size(), 3u);
  EXPECT_EQ(GrivvetConfig::starters()[0], &GrivvetConfig::bear());
  EXPECT_EQ(GrivvetConfig::starters()[1], &GrivvetConfig::lizard());
  EXPECT_EQ(GrivvetConfig::starters()[2], &GrivvetConfig::fox());
  EXPECT_EQ(GrivvetConfig::bear().name, "Bear Brawler");
  EXPECT_EQ(GrivvetConfig::bear().baseStats, (Stats{110, 12, 9, 6, 80}));
  EXPECT_EQ(GrivvetConfig::hawk().baseStats, (Stats{75, 15, 5, 13, 100}));
  EXPECT_EQ(GrivvetConfig::chameleon().name, "Shadow Chameleon");
  // Bear (80) and salamander (120) are the two archetypes that depart from 100 energy.
  for (const auto& a : all) {
    if (a.species != Species::bear && a.species != Species::salamander) {
      EXPECT_EQ(a.baseStats.energy, 100) << a.name;
    }
  }
}

TEST(FighterArchetype, CreateFighter) {
  const FighterArchetype& salamander = GrivvetConfig::salamander();
  const Fighter a = salamander.createFighter();
  const Fighter b = salamander.createFighter();
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.name, "Ember Salamander");
  EXPECT_EQ(a.species, Species::salamander);
  EXPECT_EQ(a.baseStats, (Stats{95, 12, 6, 9, 120}));
  EXPECT_EQ(a.level, 1);
  EXPECT_EQ(a.xp, 0);
  EXPECT_EQ(a.league, "Rookie");
  ASSERT_EQ(a.slots.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(a.slots[i].slotType, SlotType::loop);
    EXPECT_EQ(a.slots[i].slotIndex, static_cast<std::int64_t>(i));
    EXPECT_EQ(a.slots[i].level, 1);
    // Both fighters point at the same action object, so changing an action through one fighter
    // would also change it for the other.
    EXPECT_EQ(a.slots[i].action.get(), b.slots[i].action.get());
  }
  EXPECT_EQ(a.slots[0].action.get(), CoreAbilities::salamanderBite().get());
  EXPECT_EQ(a.slots[1].action.get(), CoreAbilities::salamanderCoat().get());
  EXPECT_EQ(a.currentHealth, 95);
  EXPECT_EQ(a.currentEnergy, 120);
  auto ja = a.toJson(), jb = b.toJson();
  // The ids differ by design and must go before the remaining JSON can be compared.
  ja.erase("id");
  jb.erase("id");
  EXPECT_EQ(ja, jb);
}

}  // namespace
}  // namespace grivvet
