// The catalogue's named members: each the same record as its place in allActionsList().

#include "simulation/battle_action.h"

namespace grivvet {
namespace {

// Positions of the catalogue members in the list.
enum Pos : std::size_t {
  // These numbers are zero-based places in allActionsList() and must move with it. Nothing here
  // compares an entry with the name beside it: an entry inserted at place 10 would leave kScratch
  // and kFireball right, while kBladeAura and the constants after it would yield the record that
  // used to stand one place earlier.
  kScratch = 2,
  kFireball = 9,
  kBladeAura = 11,
  kForcefield = 12,
  kMagmaUrn = 13,
  kLightningEmitter = 14,
  kSpiralCorePulse = 15,
  // The numbering skips places, here 16 and then 18, since a list entry without a constant still
  // takes up its place. Renumbering to close the gaps would point the constants at other records.
  kTalonslate = 17,
  kAetherPod = 19,
  kAetherWasps = 22,
  kRuneTrap = 23,
  kVacuumWave = 24,
  kDivineBarrier = 25,
  kPowerGauntlets = 26,
  kTypeADrone = 28,
  kModularMine = 29,
  kKingsAegis = 30,
  kHiPowerBullet = 31,
  kAmmoThruster = 32,
  kRoninOyoroi = 33,
  kAscensionRites = 34,
  kPotentEssence = 35,
  // Places 36 to 39 have no constant. The explicit value matters: without it the compiler would
  // count on from kPotentEssence and give 36.
  kRunicVolley = 40,
  kVoidPower = 42,
  kLightchaser = 43,
  kEternalSuit = 44,
  kMoonshadeSlash = 45,
  kVoidWaker = 47,
  kFirePunch = 48,
  kVineTrap = 49,
  kPawStrike = 50,
  kShieldBash = 51,
  kFoxMultiStrike = 53,
  kTailWhip = 54,
  kTuskGore = 56,
  // From here to kSporeCloud at 96 the places run without a gap, so a list entry added or removed
  // inside this stretch shifts the constants that follow it by one.
  kFocus = 59,
  kExoBracer = 60,
  kOilBond = 61,
  kEnergyCube = 62,
  kChaosBelt = 63,
  kArmyBelt = 64,
  kPrimalRoar = 65,
  kStoneSkin = 66,
  kFaeIllusion = 67,
  kAetherLodestone = 68,
  kBonePendant = 69,
  kTremor = 70,
  kVenomFang = 71,
  kPhantomStrike = 72,
  kCrushingBlow = 73,
  kNightFang = 74,
  kRampage = 75,
  kBloodFrenzy = 76,
  kToxicSnap = 77,
  kIronSlam = 78,
  kEarthShatter = 79,
  kFuryRush = 80,
  kThornGuard = 81,
  kShadowCloak = 82,
  kInnerCalm = 83,
  kCounterPlating = 84,
  kWarCry = 85,
  kMoonlitAura = 86,
  kMiasma = 87,
  kSigilMine = 88,
  kRepairUnit = 89,
  kWrathSigil = 90,
  kCinderVolley = 91,
  kPyreBurst = 92,
  kPhoenixRite = 93,
  kVenomSpit = 94,
  kCorrosiveBite = 95,
  kSporeCloud = 96,
  // Place 97 is skipped, as is 99 before kParalysis, so the distance between two constants is not
  // a count of named members.
  kAntivenomSkin = 98,
  kParalysis = 100,
  kThornSeed = 101,
  kHeartwoodRite = 102,
  kAegisOath = 103,
  kPhantomVeil = 104,
  kSiphonRune = 105,
  // This is the highest place used, so the list must hold at least 107 entries for the constants
  // to be valid indexes.
  kLeylineAnchor = 106,
};

// Goes to the list on each call and keeps no copy, so a named member and the list element at its
// place are the same ActionPtr object. The position is passed on without a range check here. The
// result is a reference to that element and is usable only while the element stays in place.
const ActionPtr& at(std::size_t pos) {
  return BattleAction::allActionsList()[pos];
}

}  // namespace

// The unscoped enumeration has std::size_t beneath it and converts to the parameter of at()
// without a cast. Here kScratch is 2, so the result is the third element of the list.
const ActionPtr& BattleAction::scratch() {
  return at(kScratch);
}
// The reference is const, so the list's pointer cannot be replaced through it. Copy the ActionPtr
// to hold the record independently of the list element.
const ActionPtr& BattleAction::fireball() {
  return at(kFireball);
}
const ActionPtr& BattleAction::bladeAura() {
  return at(kBladeAura);
}
const ActionPtr& BattleAction::forcefield() {
  return at(kForcefield);
}
const ActionPtr& BattleAction::magmaUrn() {
  return at(kMagmaUrn);
}
const ActionPtr& BattleAction::lightningEmitter() {
  return at(kLightningEmitter);
}
const ActionPtr& BattleAction::spiralCorePulse() {
  return at(kSpiralCorePulse);
}
const ActionPtr& BattleAction::talonslate() {
  return at(kTalonslate);
}
const ActionPtr& BattleAction::aetherPod() {
  return at(kAetherPod);
}
const ActionPtr& BattleAction::aetherWasps() {
  return at(kAetherWasps);
}
const ActionPtr& BattleAction::runeTrap() {
  return at(kRuneTrap);
}
const ActionPtr& BattleAction::vacuumWave() {
  return at(kVacuumWave);
}
const ActionPtr& BattleAction::divineBarrier() {
  return at(kDivineBarrier);
}
const ActionPtr& BattleAction::powerGauntlets() {
  return at(kPowerGauntlets);
}
const ActionPtr& BattleAction::typeADrone() {
  return at(kTypeADrone);
}
const ActionPtr& BattleAction::modularMine() {
  return at(kModularMine);
}
const ActionPtr& BattleAction::kingsAegis() {
  return at(kKingsAegis);
}
const ActionPtr& BattleAction::hiPowerBullet() {
  return at(kHiPowerBullet);
}
const ActionPtr& BattleAction::ammoThruster() {
  return at(kAmmoThruster);
}
const ActionPtr& BattleAction::roninOyoroi() {
  return at(kRoninOyoroi);
}
const ActionPtr& BattleAction::ascensionRites() {
  return at(kAscensionRites);
}
const ActionPtr& BattleAction::potentEssence() {
  return at(kPotentEssence);
}
const ActionPtr& BattleAction::runicVolley() {
  return at(kRunicVolley);
}
const ActionPtr& BattleAction::voidPower() {
  return at(kVoidPower);
}
const ActionPtr& BattleAction::lightchaser() {
  return at(kLightchaser);
}
const ActionPtr& BattleAction::eternalSuit() {
  return at(kEternalSuit);
}
const ActionPtr& BattleAction::moonshadeSlash() {
  return at(kMoonshadeSlash);
}
const ActionPtr& BattleAction::voidWaker() {
  return at(kVoidWaker);
}
const ActionPtr& BattleAction::firePunch() {
  return at(kFirePunch);
}
const ActionPtr& BattleAction::vineTrap() {
  return at(kVineTrap);
}
const ActionPtr& BattleAction::pawStrike() {
  return at(kPawStrike);
}
const ActionPtr& BattleAction::shieldBash() {
  return at(kShieldBash);
}
// kFoxMultiStrike is 53, two past kShieldBash, because place 52 has no constant; that entry is
// still reached by its index in allActionsList().
const ActionPtr& BattleAction::foxMultiStrike() {
  return at(kFoxMultiStrike);
}
const ActionPtr& BattleAction::tailWhip() {
  return at(kTailWhip);
}
const ActionPtr& BattleAction::tuskGore() {
  return at(kTuskGore);
}
const ActionPtr& BattleAction::focus() {
  return at(kFocus);
}
const ActionPtr& BattleAction::exoBracer() {
  return at(kExoBracer);
}
const ActionPtr& BattleAction::oilBond() {
  return at(kOilBond);
}
const ActionPtr& BattleAction::energyCube() {
  return at(kEnergyCube);
}
const ActionPtr& BattleAction::chaosBelt() {
  return at(kChaosBelt);
}
const ActionPtr& BattleAction::armyBelt() {
  return at(kArmyBelt);
}
const ActionPtr& BattleAction::primalRoar() {
  return at(kPrimalRoar);
}
const ActionPtr& BattleAction::stoneSkin() {
  return at(kStoneSkin);
}
const ActionPtr& BattleAction::faeIllusion() {
  return at(kFaeIllusion);
}
const ActionPtr& BattleAction::aetherLodestone() {
  return at(kAetherLodestone);
}
const ActionPtr& BattleAction::bonePendant() {
  return at(kBonePendant);
}
const ActionPtr& BattleAction::tremor() {
  return at(kTremor);
}
const ActionPtr& BattleAction::venomFang() {
  return at(kVenomFang);
}
const ActionPtr& BattleAction::phantomStrike() {
  return at(kPhantomStrike);
}
const ActionPtr& BattleAction::crushingBlow() {
  return at(kCrushingBlow);
}
const ActionPtr& BattleAction::nightFang() {
  return at(kNightFang);
}
const ActionPtr& BattleAction::rampage() {
  return at(kRampage);
}
const ActionPtr& BattleAction::bloodFrenzy() {
  return at(kBloodFrenzy);
}
const ActionPtr& BattleAction::toxicSnap() {
  return at(kToxicSnap);
}
const ActionPtr& BattleAction::ironSlam() {
  return at(kIronSlam);
}
const ActionPtr& BattleAction::earthShatter() {
  return at(kEarthShatter);
}
const ActionPtr& BattleAction::furyRush() {
  return at(kFuryRush);
}
const ActionPtr& BattleAction::thornGuard() {
  return at(kThornGuard);
}
const ActionPtr& BattleAction::shadowCloak() {
  return at(kShadowCloak);
}
const ActionPtr& BattleAction::innerCalm() {
  return at(kInnerCalm);
}
const ActionPtr& BattleAction::counterPlating() {
  return at(kCounterPlating);
}
const ActionPtr& BattleAction::warCry() {
  return at(kWarCry);
}
const ActionPtr& BattleAction::moonlitAura() {
  return at(kMoonlitAura);
}
const ActionPtr& BattleAction::miasma() {
  return at(kMiasma);
}
const ActionPtr& BattleAction::sigilMine() {
  return at(kSigilMine);
}
const ActionPtr& BattleAction::repairUnit() {
  return at(kRepairUnit);
}
const ActionPtr& BattleAction::wrathSigil() {
  return at(kWrathSigil);
}
const ActionPtr& BattleAction::cinderVolley() {
  return at(kCinderVolley);
}
const ActionPtr& BattleAction::pyreBurst() {
  return at(kPyreBurst);
}
const ActionPtr& BattleAction::phoenixRite() {
  return at(kPhoenixRite);
}
const ActionPtr& BattleAction::venomSpit() {
  return at(kVenomSpit);
}
const ActionPtr& BattleAction::corrosiveBite() {
  return at(kCorrosiveBite);
}
const ActionPtr& BattleAction::sporeCloud() {
  return at(kSporeCloud);
}
// With kAntivenomSkin at 98 this returns the 99th element. The accessors share one return type, so
// using the wrong constant in one of them would still compile.
const ActionPtr& BattleAction::antivenomSkin() {
  return at(kAntivenomSkin);
}
const ActionPtr& BattleAction::paralysis() {
  return at(kParalysis);
}
const ActionPtr& BattleAction::thornSeed() {
  return at(kThornSeed);
}
const ActionPtr& BattleAction::heartwoodRite() {
  return at(kHeartwoodRite);
}
const ActionPtr& BattleAction::aegisOath() {
  return at(kAegisOath);
}
const ActionPtr& BattleAction::phantomVeil() {
  return at(kPhantomVeil);
}
const ActionPtr& BattleAction::siphonRune() {
  return at(kSiphonRune);
}
// Another named member needs a constant holding its place in the list, an accessor like this one
// and a declaration in BattleAction. Appending its entry at the end of the list leaves the
// existing constants valid.
const ActionPtr& BattleAction::leylineAnchor() {
  return at(kLeylineAnchor);
}

}  // namespace grivvet
