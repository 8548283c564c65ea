/*
 * Fixes the JSON form of battle log entries, battle results and battle outcomes. Each type is
 * written, its keys are compared in order, and the text is read back to see that nothing was lost.
 * Sparse and damaged input then shows which fields have defaults, which are required and which
 * wrong types raise a DecodeError.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/battle_outcome.h"
#include "models/json_read.h"
#include "simulation/battle_result.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// A typical entry with none of the optional fields set, so its JSON holds the fixed keys alone.
// The other tests reuse it as filler for results and outcomes.
BattleLog sampleEntry() {
  BattleLog e;
  e.fighterId = "a";
  e.actionName = "Scratch";
  e.damageDealt = 12;
  e.turn = 3;
  e.message = "A hit with Scratch for 12 dmg.";
  e.attackerRemainingEnergy = 40;
  e.defenderRemainingEnergy = 55;
  e.actionType = ActionType::zone;
  e.appliedEffects = {"Ignited"};
  e.attackerStatusEffectIds = {"burn", "buff_shield"};
  return e;
}

// The ordered JSON type keeps insertion order, so comparing this list checks the order of the keys
// as well as their presence.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST(BattleLogJson, WritesFixedKeysThenOnlyTheOptionalOnesThatAreSet) {
  BattleLog e = sampleEntry();
  const Json plain = e.toJson();
  EXPECT_EQ(keysOf(plain),
            (std::vector<std::string>{"fighterId", "actionName", "damageDealt", "turn", "message",
                                      "isDefend", "isDodge", "isCrit", "attackerRemainingEnergy",
                                      "defenderRemainingEnergy", "success", "actionType",
                                      "missingEnergy", "energyGain", "appliedEffects",
                                      "attackerStatusEffectIds", "defenderStatusEffectIds"}));
  EXPECT_EQ(plain["actionType"], "zone");

  e.isCooldownSkip = true;
  e.actionIndex = 2;
  e.comboId = "combo:a+b";
  e.comboFxId = "combo_tempest";
  // Zero is a set value here, not a missing one: the key must still be written, which the check on
  // comboStep below confirms.
  e.comboStep = 0;
  e.comboSize = 1;
  e.energyDrained = 4;
  e.energyStolen = 2;
  e.energyDrainedFromId = "b";
  e.maxEnergyGrowth = 9;
  e.maxEnergyGrowthForId = "a";
  e.attackerMaxEnergy = 120;
  e.defenderMaxEnergy = 130;
  e.tickHeal = 3;
  e.lifestealHeal = 5;
  const Json full = e.toJson();
  const auto keys = keysOf(full);
  // The first 17 keys are the fixed ones listed above; what follows are the optional ones in their
  // own fixed order.
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 17, keys.end()),
            (std::vector<std::string>{"isCooldownSkip", "actionIndex", "comboId", "comboFxId",
                                      "comboStep", "comboSize", "energyDrained", "energyStolen",
                                      "energyDrainedFromId", "maxEnergyGrowth",
                                      "maxEnergyGrowthForId", "attackerMaxEnergy",
                                      "defenderMaxEnergy", "tickHeal", "lifestealHeal"}));
  EXPECT_EQ(full["comboStep"], 0);
  EXPECT_EQ(BattleLog::fromJson(full), e);
  EXPECT_EQ(BattleLog::fromJson(plain), sampleEntry());
}

TEST(BattleLogJson, ReaderDefaultsAndErrors) {
  // These five keys are enough for a valid entry; the checks below show the defaults that fill in
  // some of the others.
  const Json minimal = {
      {"fighterId", "a"}, {"actionName", "X"}, {"damageDealt", 0}, {"turn", 1}, {"message", "m"}};
  const BattleLog e = BattleLog::fromJson(minimal);
  EXPECT_EQ(e.actionType, ActionType::attack);
  EXPECT_TRUE(e.success);
  EXPECT_EQ(e.attackerRemainingEnergy, 0);
  EXPECT_TRUE(e.appliedEffects.empty());
  EXPECT_FALSE(e.comboStep.has_value());

  // Copies the minimal entry and sets one key, so each bad case differs from valid input in a
  // single place.
  auto with = [&](const char* key, Json value) {
    Json j = minimal;
    j[key] = std::move(value);
    return j;
  };
  // An explicit null reads like an absent key and gives the default; keys the reader does not know
  // are ignored.
  EXPECT_EQ(BattleLog::fromJson(with("actionType", nullptr)).actionType, ActionType::attack);
  EXPECT_EQ(BattleLog::fromJson(with("unknownKey", 5)).turn, 1);
  // Types are strict: enum names are case-sensitive, 1.5 is no integer, "3" is no number, 1 is no
  // boolean, and list elements are checked too.
  const Json bad[] = {with("actionType", "Attack"), with("turn", 1.5),
                      with("damageDealt", "3"),     with("appliedEffects", Json::array({1})),
                      with("success", 1),           with("comboId", 4)};
  for (const Json& j : bad) EXPECT_THROW(BattleLog::fromJson(j), DecodeError) << j.dump();
  Json missing = minimal;
  missing.erase("message");
  EXPECT_THROW(BattleLog::fromJson(missing), DecodeError);
}

TEST(BattleResultJson, CountsLogsAndIgnoresCountOnRead) {
  BattleResult r{.winnerId = "a",
                 .logs = std::vector<BattleLog>(37, sampleEntry()),
                 .isTimeout = true,
                 .maxTurns = 99};
  Json j = r.toJson();
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"winnerId", "logs", "logCount", "isTimeout", "maxTurns"}));
  EXPECT_EQ(j["logCount"], 37);
  // The count is derived from the logs when writing. A wrong value of 5 against 37 entries must
  // neither fail nor change what is read.
  j["logCount"] = 5;
  EXPECT_EQ(BattleResult::fromJson(j), r);

  const BattleResult bare = BattleResult::fromJson(Json{{"winnerId", "b"}});
  EXPECT_TRUE(bare.logs.empty());
  EXPECT_FALSE(bare.isTimeout);
  EXPECT_EQ(bare.maxTurns, 99);

  Json broken = r.toJson();
  // One bad entry deep in the list, at index 20, makes the whole read fail instead of being
  // dropped.
  broken["logs"][20]["turn"] = "x";
  EXPECT_THROW(BattleResult::fromJson(broken), DecodeError);
}

TEST(BattleOutcomeJson, KeysDefaultsAndNullResult) {
  BattleOutcome o;
  o.seed = -77;
  o.result = BattleResult{.winnerId = "p", .logs = {sampleEntry()}};
  o.xpReward = 40;
  o.goldReward = 12;
  o.isVictory = true;
  o.playerId = "p";
  o.enemyId = "e";
  o.scoreDelta = -3;
  o.league = "Gold";
  const Json j = o.toJson();
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"seed", "result", "xpReward", "goldReward",
                                                 "itemRewards", "isVictory", "playerId", "enemyId",
                                                 "scoreDelta", "league", "isTimeout"}));
  const BattleOutcome back = BattleOutcome::fromJson(j);
  // Comparing the dumped text also covers key order and number format, which a field comparison
  // would miss.
  EXPECT_EQ(back.toJson().dump(), j.dump());

  // The result key may be null, which leaves the optional empty. League, score delta and timeout
  // are left out here to show their defaults.
  Json sparse = {{"seed", 1},
                 {"result", nullptr},
                 {"xpReward", 0},
                 {"goldReward", 0},
                 {"itemRewards", Json::array()},
                 {"isVictory", false},
                 {"playerId", "p"},
                 {"enemyId", "e"}};
  const BattleOutcome s = BattleOutcome::fromJson(sparse);
  EXPECT_FALSE(s.result.has_value());
  EXPECT_EQ(s.league, "Rookie");
  EXPECT_EQ(s.scoreDelta, 0);
  EXPECT_FALSE(s.isTimeout);
  // Removing one key at a time shows that each of these is required, in contrast to the three
  // fields with defaults above.
  for (const char* key : {"seed", "xpReward", "itemRewards", "isVictory", "playerId"}) {
    Json j2 = sparse;
    j2.erase(key);
    EXPECT_THROW(BattleOutcome::fromJson(j2), DecodeError) << key;
  }
}

}  // namespace
}  // namespace grivvet
