/*
 * Holds the table of species presets and makes new fighters from them. The table is built once, on
 * the first call to allArchetypes, and lives until the program ends; the starters, the search by
 * species and the named accessors hand out pointers or references into it. The named accessors
 * pick a row by its position, so the row order and their indexes have to change together. The
 * search compares species and does not depend on the order.
 */
#include "simulation/fighter_archetype.h"

#include "simulation/core_abilities.h"
#include "utils/uuid.h"

namespace grivvet {

// The position in abilities becomes the loop slot index, which is the order Fighter::actions
// returns. The ability objects are shared with the archetype, not cloned, so fighters of one
// species point at the same moves. Progress fields not named here keep the defaults of Init.
Fighter FighterArchetype::createFighter() const {
  std::vector<EntrySlot> slots;
  for (std::size_t i = 0; i < abilities.size(); ++i)
    slots.push_back(EntrySlot{.slotType = SlotType::loop,
                              .slotIndex = static_cast<std::int64_t>(i),
                              .item = nullptr,
                              .action = abilities[i],
                              .level = 1});
  return Fighter({.id = uuidV4(),
                  .name = name,
                  .species = species,
                  .baseStats = baseStats.scale(1.0),
                  .slots = std::move(slots),
                  .level = 1});
}

namespace {

// Keeps functions for the two moves instead of the moves themselves, so they are fetched when the
// table is built and not while the program's static data is being set up.
struct ArchetypeRow {
  Species species;
  const char* name;
  Stats stats;  // health, attack, defense, speed, energy
  const ActionPtr& (*slot0)();
  const ActionPtr& (*slot1)();
};

}  // namespace

const std::vector<FighterArchetype>& GrivvetConfig::allArchetypes() {
  // A local static is initialised once, even when several threads make the first call together.
  // The vector is const and does not grow afterwards, so addresses of its elements stay valid.
  static const std::vector<FighterArchetype> all = [] {
    using S = Species;
    using C = CoreAbilities;
    // New rows belong at the end: one put in the middle would shift the rows behind it, and their
    // named accessors would return the wrong species. Energy is 100 except for the bear with 80
    // and the salamander with 120.
    const ArchetypeRow rows[] = {
        {S::bear, "Bear Brawler", {110, 12, 9, 6, 80}, &C::bearPaw, &C::bearFirepaw},
        {S::lizard, "Lizard Shield", {105, 11, 11, 8, 100}, &C::lizardLash, &C::lizardGuard},
        {S::fox, "Fox Blade", {90, 14, 6, 12, 100}, &C::foxCheap, &C::foxReflex},
        {S::badger, "Tunnel Badger", {120, 13, 9, 8, 100}, &C::badgerPalm, &C::badgerZen},
        {S::bat, "Night Bat", {80, 11, 6, 12, 100}, &C::batScreech, &C::batDive},
        {S::beetle, "Shell Beetle", {115, 12, 10, 6, 100}, &C::beetleSnap, &C::beetleShell},
        {S::boar, "Storm Boar", {120, 12, 8, 7, 100}, &C::boarRush, &C::boarSurge},
        {S::frog, "Mist Frog", {95, 11, 8, 9, 100}, &C::frogClub, &C::frogToxic},
        {S::raccoon, "Gear Raccoon", {90, 11, 8, 9, 100}, &C::raccoonSmack, &C::raccoonSentry},
        {S::wolf, "Lunar Wolf", {95, 11, 8, 9, 100}, &C::wolfBite, &C::wolfHowl},
        {S::owl, "Owl Oracle", {85, 12, 7, 10, 100}, &C::owlTalon, &C::owlOmen},
        {S::hawk, "Sky Hawk", {75, 15, 5, 13, 100}, &C::hawkDive, &C::hawkTailwind},
        {S::otter, "Tide Otter", {100, 10, 9, 9, 100}, &C::otterCrack, &C::otterMend},
        {S::scorpion, "Venom Scorpion", {95, 13, 8, 8, 100}, &C::scorpionSting, &C::scorpionLash},
        {S::crane, "Crane Dancer", {100, 11, 10, 8, 100}, &C::craneSweep, &C::craneCounter},
        {S::pangolin, "Iron Pangolin", {115, 10, 12, 5, 100}, &C::pangolinSlam, &C::pangolinCurl},
        {S::chameleon,
         "Shadow Chameleon",
         {90, 11, 7, 11, 100},
         &C::chameleonSnap,
         &C::chameleonFade},
        {S::ram, "Battle Ram", {105, 13, 8, 7, 100}, &C::ramHeadbutt, &C::ramTempo},
        {S::moth, "Eclipse Moth", {85, 11, 7, 11, 100}, &C::mothDust, &C::mothSiphon},
        {S::salamander,
         "Ember Salamander",
         {95, 12, 6, 9, 120},
         &C::salamanderBite,
         &C::salamanderCoat},
    };
    std::vector<FighterArchetype> v;
    // Calls both functions of the row; slot0 comes first and so lands in loop slot 0.
    for (const ArchetypeRow& r : rows)
      v.push_back(FighterArchetype{r.name, r.species, r.stats, {r.slot0(), r.slot1()}});
    return v;
  }();
  return all;
}

// The pointers refer to rows of the static table and must not be deleted. The first call also
// builds the table if nothing has done so yet.
const std::vector<const FighterArchetype*>& GrivvetConfig::starters() {
  static const std::vector<const FighterArchetype*> list{&bear(), &lizard(), &fox()};
  return list;
}

// Returns null when no row has the species, so the result has to be tested before use. With two
// rows of one species, the first would win.
const FighterArchetype* GrivvetConfig::getArchetypeBySpecies(Species species) {
  for (const FighterArchetype& a : allArchetypes())
    if (a.species == species) return &a;
  return nullptr;
}

// Relies on the bear being row 0; the accessors below count on in table order.
const FighterArchetype& GrivvetConfig::bear() {
  return allArchetypes()[0];
}
const FighterArchetype& GrivvetConfig::lizard() {
  return allArchetypes()[1];
}
const FighterArchetype& GrivvetConfig::fox() {
  return allArchetypes()[2];
}
const FighterArchetype& GrivvetConfig::badger() {
  return allArchetypes()[3];
}
const FighterArchetype& GrivvetConfig::bat() {
  return allArchetypes()[4];
}
const FighterArchetype& GrivvetConfig::beetle() {
  return allArchetypes()[5];
}
const FighterArchetype& GrivvetConfig::boar() {
  return allArchetypes()[6];
}
const FighterArchetype& GrivvetConfig::frog() {
  return allArchetypes()[7];
}
const FighterArchetype& GrivvetConfig::raccoon() {
  return allArchetypes()[8];
}
const FighterArchetype& GrivvetConfig::wolf() {
  return allArchetypes()[9];
}
const FighterArchetype& GrivvetConfig::owl() {
  return allArchetypes()[10];
}
const FighterArchetype& GrivvetConfig::hawk() {
  return allArchetypes()[11];
}
const FighterArchetype& GrivvetConfig::otter() {
  return allArchetypes()[12];
}
const FighterArchetype& GrivvetConfig::scorpion() {
  return allArchetypes()[13];
}
const FighterArchetype& GrivvetConfig::crane() {
  return allArchetypes()[14];
}
const FighterArchetype& GrivvetConfig::pangolin() {
  return allArchetypes()[15];
}
const FighterArchetype& GrivvetConfig::chameleon() {
  return allArchetypes()[16];
}
const FighterArchetype& GrivvetConfig::ram() {
  return allArchetypes()[17];
}
const FighterArchetype& GrivvetConfig::moth() {
  return allArchetypes()[18];
}
// The last of the twenty rows. The index is not checked, so taking a row out of the table without
// adjusting this would read past its end.
const FighterArchetype& GrivvetConfig::salamander() {
  return allArchetypes()[19];
}
}  // namespace grivvet
