// The chest shop's tiers (0, 1, 2 at 300, 600 and 1,200 gold) and the control route that sets a
// fighter's progress and slots for the shop, roster and loadout flows.

#include "protocol/authentication_response.h"
#include "protocol/battle_response.h"
#include "protocol/client.h"
#include "protocol/fighter.h"
#include "protocol/key_manager.h"
#include "protocol/records.h"
#include "standin_fixture.h"

#include <gtest/gtest.h>

#include "support/await.h"

namespace grivvet::protocol {
namespace {

using testing::Standin;

using test_support::await;

// The account and fighter are copies from the time of recruiting. Tests use their ids and ask the
// server again for gold, level or slots.
struct ShopPlayer {
  std::unique_ptr<Client> client;
  Account account;
  Fighter fighter;
};

// Takes a new device all the way to a playable fighter: an anonymous sign-in yields the key, a
// second client holds it, and login supplies the account id that recruiting needs. The results are
// dereferenced directly, so each step has to succeed.
ShopPlayer recruit(Standin& standin, const std::string& device) {
  Client anonymous(standin.base());
  const auto auth = await(anonymous.account.authenticate(device, std::nullopt, "fp"));
  auto keys =
      std::make_shared<StoredKeyManager>(std::make_shared<MemorySecretStore>(), "production");
  // The coroutine gets its values as parameters, which are copied into its frame and do not depend
  // on the closure object.
  await([](std::shared_ptr<StoredKeyManager> k, std::string t) -> QCoro::Task<bool> {
    co_await k->put(t);
    co_return true;
  }(keys, std::to_string(*auth.keyId) + ":" + *auth.key));
  ShopPlayer p;
  p.client = std::make_unique<Client>(standin.base(), keys);
  p.account = *await(p.client->account.login(device, std::nullopt, "fp"));
  p.fighter = *await(p.client->fighter.recruit("Player", Species::owl, p.account.id, {}));
  return p;
}

TEST(StandinShop, EachTierCostsItsPriceAndRefusesWithoutTheGold) {
  Standin standin;
  ShopPlayer p = recruit(standin, "device-shop");
  struct Case {
    std::int64_t tier, gold;
    bool bought;
    std::int64_t goldAfter;
  };
  // Each price is tried exactly and with one gold less: 300 buys tier 0 and leaves 0, while 299
  // buys nothing and stays 299. The last case shows that the price is deducted and the rest kept:
  // 5,000 - 1,200 = 3,800.
  const Case cases[] = {{0, 300, true, 0},    {1, 600, true, 0},    {2, 1200, true, 0},
                        {0, 299, false, 299}, {1, 599, false, 599}, {2, 1199, false, 1199},
                        {2, 5000, true, 3800}};
  for (const auto& c : cases) {
    // Gold is set anew for every case, so no case depends on what an earlier one left.
    ASSERT_EQ(standin.control("fighter", {{"fighterId", p.fighter.uuid}, {"gold", c.gold}}), true);
    const auto answer = await(p.client->shop.purchaseChest(p.fighter.uuid, c.tier));
    EXPECT_EQ(answer.has_value(), c.bought) << c.tier << " with " << c.gold;
    if (answer) {
      const auto outcome = Json::parse(answer->outcomeJson);
      EXPECT_FALSE(outcome.at("itemRewards").empty());
    }
    EXPECT_EQ(await(p.client->fighter.getFighter(p.fighter.uuid))->gold, c.goldAfter);
  }
  // The tiers just outside 0 to 2 raise an error, whereas too little gold gives an empty answer.
  for (const std::int64_t tier : {-1, 3})
    EXPECT_THROW(await(p.client->shop.purchaseChest(p.fighter.uuid, tier)), ServerCallError)
        << tier;
}

TEST(StandinControl, SetsProgressAndPutsSlotEntriesAtTheirPlaces) {
  Standin standin;
  ShopPlayer p = recruit(standin, "device-control");
  // Kept for the slot count, which is compared before and after.
  const auto before = *await(p.client->fighter.getFighter(p.fighter.uuid));
  // Loop slot 0 gets another ability; inventory slot 5 an item; the rest stays.
  const Json slots = Json::array(
      {Json{{"slotType", 2}, {"slotIndex", 0}, {"level", 2}, {"actionId", "fireball"}},
       Json{{"slotType", 0}, {"slotIndex", 5}, {"level", 1}, {"itemId", "void_blade"}}});
  const auto answer = standin.control(
      "fighter",
      {{"fighterId", p.fighter.uuid}, {"gold", 777}, {"xp", 42}, {"level", 6}, {"slots", slots}});
  ASSERT_EQ(answer, true) << answer.dump();
  const auto after = *await(p.client->fighter.getFighter(p.fighter.uuid));
  EXPECT_EQ(after.gold, 777);
  EXPECT_EQ(after.xp, 42);
  EXPECT_EQ(after.level, 6);
  ASSERT_TRUE(after.slotRows && before.slotRows);
  // Counts the entries found, since the checks inside the loop would pass unnoticed if neither row
  // existed.
  int placed = 0;
  for (const auto& s : *after.slotRows) {
    if (s.slotType == 2 && s.slotIndex == 0) {
      // The ability was sent as actionId but comes back in itemId; isAction tells the two kinds
      // apart.
      EXPECT_EQ(s.itemId, "fireball");
      EXPECT_TRUE(s.isAction);
      ++placed;
    }
    if (s.slotType == 0 && s.slotIndex == 5) {
      EXPECT_EQ(s.itemId, "void_blade");
      ++placed;
    }
  }
  EXPECT_EQ(placed, 2);
  // The loop entry replaced the one at its place; the item took an empty place.
  EXPECT_EQ(after.slotRows->size(), before.slotRows->size() + 1);

  // Refused without changing anything: unknown fighter, unknown entry, a level below 1.
  for (const Json& bad :
       {Json{{"fighterId", "nobody"}, {"gold", 1}},
        Json{{"fighterId", p.fighter.uuid},
             {"slots",
              Json::array({Json{{"slotType", 0}, {"slotIndex", 1}, {"itemId", "no_such"}}})}},
        Json{{"fighterId", p.fighter.uuid}, {"level", 0}},
        Json{{"fighterId", p.fighter.uuid}, {"gold", "lots"}}})
    EXPECT_NE(standin.control("fighter", bad), true) << bad.dump();
  // Still the 777 from the accepted call, so neither the 1 nor the text "lots" got through.
  EXPECT_EQ(await(p.client->fighter.getFighter(p.fighter.uuid))->gold, 777);
}

TEST(StandinCombine, TheAbilityDroppedOnIsTheCoreAndTheComboKeepsTheDraggedPlace) {
  Standin standin;
  ShopPlayer p = recruit(standin, "device-combine");
  const Json slots = Json::array(
      {Json{{"slotType", 0}, {"slotIndex", 0}, {"level", 1}, {"actionId", "venom_fang"}},
       Json{{"slotType", 0}, {"slotIndex", 1}, {"level", 1}, {"actionId", "night_fang"}}});
  // Level and slots are set in one call, so both abilities are in place before they are combined.
  ASSERT_EQ(
      standin.control("fighter", {{"fighterId", p.fighter.uuid}, {"level", 60}, {"slots", slots}}),
      true);
  // venom_fang (inventory 0) dragged onto night_fang (inventory 1).
  const auto answer = await(p.client->fighter.combineAbilities(p.fighter.uuid, 0, 0, 0, 1));
  // A missing error and an empty one both mean success. The message reads the error only on
  // failure, when it is sure to be set.
  ASSERT_FALSE(answer.error && !answer.error->empty()) << *answer.error;
  const auto after = *await(p.client->fighter.getFighter(p.fighter.uuid));
  ASSERT_TRUE(after.slotRows);
  int combos = 0;
  for (const auto& s : *after.slotRows) {
    // Rows without components are plain entries. None may remain at inventory 1, where the target
    // lay.
    if (!s.componentsJson) {
      EXPECT_FALSE(s.slotType == 0 && s.slotIndex == 1) << "the target's place is emptied";
      continue;
    }
    ++combos;
    // The combo must sit at index 0, the place of the dragged venom_fang.
    EXPECT_EQ(s.slotIndex, 0);
    const Json parts = Json::parse(*s.componentsJson);
    ASSERT_EQ(parts.size(), 2u);
    // The order of the parts matters: the core, night_fang, comes first and the dragged ability
    // second.
    EXPECT_EQ(parts[0]["id"], "night_fang");
    EXPECT_EQ(parts[1]["id"], "venom_fang");
  }
  // Exactly one combo is expected. This also makes sure that the checks on its place and parts
  // have run.
  EXPECT_EQ(combos, 1);
}

}  // namespace
}  // namespace grivvet::protocol
