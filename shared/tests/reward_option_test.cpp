/*
 * Exercises the JSON form of a reward option in both directions. Reading is lenient about rarity
 * and the upgrade flag, which have defaults, and strict about the rest: wrong types and unknown
 * ids end in DecodeError. Writing puts out the full key set, with null for values that are not
 * set. A combined action is the exception to the round trip, since it is written with its
 * components but read back as a plain action.
 */
#include "models/reward_option.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_read.h"
#include "simulation/combined_battle_action.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// The extra text is pasted in before the closing brace, so it must be empty or start with a comma.
RewardOption read(const std::string& extra) {
  return RewardOption::fromJson(Json::parse(
      R"({"id":"o1","title":"Gold","description":"Coins","type":"gold")" + extra + "}"));
}

TEST(RewardOption, RarityDefaultsToCommon) {
  EXPECT_EQ(read("").rarity, RewardRarity::common);
  // An unknown rarity falls back to common, whereas an unknown type throws in ReadingFails.
  EXPECT_EQ(read(R"(,"rarity":"mythic")").rarity, RewardRarity::common);
  EXPECT_EQ(read(R"(,"rarity":"epic")").rarity, RewardRarity::epic);
  EXPECT_FALSE(read("").isUpgrade);
  EXPECT_FALSE(read(R"(,"isUpgrade":null)").isUpgrade);
  EXPECT_TRUE(read(R"(,"isUpgrade":true)").isUpgrade);
}

TEST(RewardOption, MinimalOptionWritesSixteenKeys) {
  const Json j = read("").toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"o1","title":"Gold","description":"Coins","type":"gold","rarity":"common",)"
            R"("isUpgrade":false,"iconPath":null,"goldValue":null,"xpValue":null,"stats":null,)"
            R"("item":null,"sheetId":null,"sheetIndex":null,"color":null,"action":null,)"
            R"("characterSpecies":null})");
}

TEST(RewardOption, FullRoundTrip) {
  // Energy 0 has to survive the trip as 0 and not turn into the default of 100 that Stats uses for
  // a missing value.
  const Json j = Json::parse(
      R"({"id":"o2","title":"T","description":"D","type":"item","rarity":"legendary",)"
      R"("isUpgrade":true,"iconPath":"assets/x.png","goldValue":5,"xpValue":7,)"
      R"("stats":{"health":1,"attack":2,"defense":3,"speed":4,"energy":0},)"
      R"("item":{"id":"iron_sword","level":3},"sheetId":"items","sheetIndex":6,)"
      R"("color":4294901760,"action":{"id":"fireball","level":2},"characterSpecies":"owl"})");
  const RewardOption o = RewardOption::fromJson(j);
  EXPECT_EQ(o.type, RewardType::item);
  EXPECT_EQ(o.item->level, 3);
  EXPECT_EQ(o.action->level, 2);
  EXPECT_EQ(o.characterSpecies, Species::owl);
  // The colour exceeds 2147483647, so a signed 32-bit field could not hold it.
  EXPECT_EQ(o.color, 4294901760);
  EXPECT_EQ(o.toJson(), j);
  EXPECT_EQ(
      o.toString(),
      "RewardOption(id: o2, title: T, type: RewardType.item, rarity: RewardRarity.legendary)");
  EXPECT_EQ(toString(RewardRarity::uncommon), "RewardRarity.uncommon");
}

TEST(RewardOption, ComboActionComesBackAsItsCore) {
  RewardOption o = read("");
  o.type = RewardType::action;
  o.action = CombinedBattleAction::make(
      {BattleAction::getById("punch")->copyWithLevel(2), BattleAction::getById("kick")});
  const Json j = o.toJson();
  EXPECT_TRUE(j["action"].contains("combinedComponents"));
  const RewardOption back = RewardOption::fromJson(j);
  // The components are written but not rebuilt: what returns is the first component, punch, at its
  // level 2.
  EXPECT_EQ(back.action->asCombined(), nullptr);
  EXPECT_EQ(back.action->id, "punch");
  EXPECT_EQ(back.action->level, 2);
}

TEST(RewardOption, ReadingFails) {
  // Fractions are refused rather than truncated, species names are case-sensitive, and nested
  // item, action and stats objects pass their own failures on as DecodeError.
  for (const char* extra :
       {R"(,"type":"mystery")", R"(,"isUpgrade":"yes")", R"(,"goldValue":1.5)", R"(,"iconPath":3)",
        R"(,"characterSpecies":"dragon")", R"(,"characterSpecies":"Owl")",
        R"(,"item":{"id":"nope"})", R"(,"action":{"id":"nope"})", R"(,"stats":{"health":1})"})
    EXPECT_THROW(RewardOption::fromJson(Json::parse(
                     std::string(R"({"id":"o1","title":"T","description":"D","type":"gold")") +
                     extra + "}")),
                 DecodeError)
        << extra;
  EXPECT_THROW(RewardOption::fromJson(Json::parse(R"({"id":"o1","title":"T","type":"gold"})")),
               DecodeError);
  EXPECT_THROW(RewardOption::fromJson(
                   Json::parse(R"({"id":1,"title":"T","description":"D","type":"gold"})")),
               DecodeError);
}

}  // namespace
}  // namespace grivvet
