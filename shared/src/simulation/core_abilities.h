/*
 * Offers a fixed set of moves as static accessors: one call returns them all as a list, and the
 * rest return one move each by name. The class holds no per-object state, so callers use it
 * without creating an instance. The accessors hand out const references to existing handles, so a
 * caller that needs a varied move derives a copy, as CoreModifierFusion does, and leaves the
 * shared one alone.
 */
#pragma once
// The forty core moves, two per species, in their own fixed order (species by species, the
// loop-slot-0 move first). They follow the 108 catalogue abilities in BattleAction's list.

#include <vector>

#include "simulation/battle_action.h"

namespace grivvet {

class CoreAbilities {
 public:
  // The order is part of the contract, since code that finds a move by its position depends on it.
  static const std::vector<ActionPtr>& all();

  // The accessors are declared in pairs, so counting from zero species k has entries 2k and 2k+1:
  // foxCheap is 4 and foxReflex is 5.
  static const ActionPtr& bearPaw();
  static const ActionPtr& bearFirepaw();
  static const ActionPtr& frogClub();
  static const ActionPtr& frogToxic();
  static const ActionPtr& foxCheap();
  static const ActionPtr& foxReflex();
  static const ActionPtr& raccoonSmack();
  static const ActionPtr& raccoonSentry();
  static const ActionPtr& wolfBite();
  static const ActionPtr& wolfHowl();
  static const ActionPtr& lizardLash();
  static const ActionPtr& lizardGuard();
  static const ActionPtr& batScreech();
  static const ActionPtr& batDive();
  static const ActionPtr& boarRush();
  static const ActionPtr& boarSurge();
  static const ActionPtr& beetleSnap();
  static const ActionPtr& beetleShell();
  static const ActionPtr& badgerPalm();
  static const ActionPtr& badgerZen();
  static const ActionPtr& owlTalon();
  static const ActionPtr& owlOmen();
  static const ActionPtr& hawkDive();
  static const ActionPtr& hawkTailwind();
  static const ActionPtr& otterCrack();
  static const ActionPtr& otterMend();
  static const ActionPtr& scorpionSting();
  static const ActionPtr& scorpionLash();
  static const ActionPtr& craneSweep();
  static const ActionPtr& craneCounter();
  static const ActionPtr& pangolinSlam();
  static const ActionPtr& pangolinCurl();
  static const ActionPtr& chameleonSnap();
  static const ActionPtr& chameleonFade();
  static const ActionPtr& ramHeadbutt();
  static const ActionPtr& ramTempo();
  static const ActionPtr& mothDust();
  static const ActionPtr& mothSiphon();
  static const ActionPtr& salamanderBite();
  static const ActionPtr& salamanderCoat();
};

}  // namespace grivvet
