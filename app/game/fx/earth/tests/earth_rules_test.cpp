/*
 * Checks which element a floor burst takes: two listed actions must give nature, and three others
 * must give whatever the ability palette gives them, looked up at run time rather than written
 * here.
 */
#include <gtest/gtest.h>

#include "fx/ability/ability_palette.h"
#include "fx/earth/floor_burst_fx.h"
#include "simulation/battle_action.h"

namespace grivvet::fx {
namespace {

TEST(EarthRules, FloorBurstElementFollowsThePaletteExceptTheTwoNatureFloors) {
  for (const char* id : {"bat_dive", "moth_siphon"})
    EXPECT_EQ(game::floorElementFor(*BattleAction::getById(id)), "nature") << id;
  for (const char* id : {"fireball", "punch", "kunai"}) {
    const ActionPtr a = BattleAction::getById(id);
    ASSERT_TRUE(a) << id;
    EXPECT_EQ(game::floorElementFor(*a), QString::fromStdString(ability::elementFor(*a))) << id;
  }
}

}  // namespace
}  // namespace grivvet::fx
