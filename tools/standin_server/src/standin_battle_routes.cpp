// The battle routes (battles, claims, offline results) and the shop's chests, whose rewards
// wait for a claim as a won battle's do.

#include "standin_state.h"

#include "models/battle_outcome.h"

#include "utils/json_text.h"

namespace grivvet::standin {

// Handlers go into a table and may be called after this function has returned, so a helper such as
// summary is captured by copy, not by reference.
void Game::State::addBattleRoutes() {
  auto& h = handlers;
  // --- battle
  h["battle.startBattle"] = [](State& s, Caller& c, const Json& a) {
    return s.battleAnswer(c, arg<std::string>(a, "fighterId"),
                          arg<std::optional<std::string>>(a, "opponentId"),
                          arg<std::optional<std::string>>(a, "idempotencyKey"));
  };
  h["battle.startChallengeBattle"] = [](State& s, Caller& c, const Json& a) {
    // An unknown code answers null. A known one names the opponent for battleAnswer, so no random
    // opponent is drawn; timesAccepted is left to resolveChallenge.
    const auto code = arg<std::string>(a, "challengeCode");
    for (auto& ch : s.challenges)
      if (ch.code == code)
        return s.battleAnswer(c, arg<std::string>(a, "fighterId"), ch.fighterId,
                              arg<std::optional<std::string>>(a, "idempotencyKey"));
    return Json();
  };
  h["battle.claim"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto index = arg<std::int64_t>(a, "rewardIndex");
    if (index < 0 || index >= static_cast<std::int64_t>(row.pendingRewards.size()))
      return Json(false);
    // Copied before the clear, which destroys the element. Clearing the whole list is what limits
    // a battle or chest to one reward: a second claim finds a size of 0 and answers false.
    const RewardOption option = row.pendingRewards[static_cast<std::size_t>(index)];
    row.pendingRewards.clear();
    row.fighter = row.fighter.applyReward(option);
    return Json(true);
  };
  // Lists a fighter's unclaimed results and, with claim set, also settles them. Both callers run
  // ownedFighter first, since the fighters[...] lookups here would add an empty row for an id not
  // in the map.
  auto summary = [](State& s, const std::string& fighterId, bool claim) {
    wire::OfflineBattleSummary r;
    for (auto& o : s.offline) {
      if (o.fighterId != fighterId || o.claimed) continue;
      wire::OfflineBattleResult w;
      w.id = o.id;
      w.fighterId = s.fighters[fighterId].rowId;
      w.opponentName = o.opponentName;
      w.opponentSpecies = o.opponentSpecies;
      w.opponentLevel = o.opponentLevel;
      w.isVictory = o.isVictory;
      w.goldReward = o.goldReward;
      w.xpReward = o.xpReward;
      w.claimed = claim;
      w.createdAt = o.createdAt;
      w.battleRecordId = o.battleRecordId;
      if (!o.rewardOptions.empty()) w.rewardOptions = o.rewardOptions;
      r.totalGoldEarned += o.goldReward;
      r.totalXpEarned += o.xpReward;
      (o.isVictory ? r.wins : r.losses) += 1;
      r.results.push_back(std::move(w));
      if (claim) {
        o.claimed = true;
        giveRewards(s.fighters[fighterId].fighter, o.xpReward, o.goldReward);
      }
    }
    return r.toJson();
  };
  h["battle.getOfflineBattles"] = [summary](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::string>(a, "fighterId");
    s.ownedFighter(c, id);
    return summary(s, id, false);
  };
  h["battle.claimOfflineBattles"] = [summary](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::string>(a, "fighterId");
    s.ownedFighter(c, id);
    return summary(s, id, true);
  };
  h["battle.claimSingleOfflineBattle"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::int64_t>(a, "offlineResultId");
    const auto index = arg<std::int64_t>(a, "rewardIndex");
    for (auto& o : s.offline) {
      if (o.id != id) continue;
      FighterRow& row = s.ownedFighter(c, o.fighterId);
      // Losses and settled results cannot be claimed singly. A loss's smaller gold and experience
      // come through claimOfflineBattles, which has no victory test.
      if (o.claimed || !o.isVictory || index < 0 ||
          index >= static_cast<std::int64_t>(o.rewardOptions.size()))
        return Json(false);
      o.claimed = true;
      giveRewards(row.fighter, o.xpReward, o.goldReward);
      // fileDefenderResult keeps each option as JSON text, so the chosen one is parsed back before
      // it is applied.
      row.fighter = row.fighter.applyReward(
          RewardOption::fromJson(parseJson(o.rewardOptions[static_cast<std::size_t>(index)])));
      return Json(true);
    }
    return Json(false);
  };

  // --- shop
  h["shop.purchaseChest"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterUuid"));
    const auto tier = arg<std::int64_t>(a, "tier");
    // Tiers 0, 1 and 2 cost 300, 600 and 1,200 gold.
    if (tier < 0 || tier > 2) throw badRequest("Unknown chest tier");
    const std::int64_t price = 300 << tier;
    // Too little gold answers null, before anything is charged or drawn.
    if (row.fighter.gold < price) return Json();
    row.fighter = row.fighter.copyWith({.gold = row.fighter.gold - price});
    BattleOutcome outcome;
    outcome.seed = static_cast<std::int64_t>(s.rng() & 0x7fffffff);
    // A level 10 fighter buying tier 2 gets options for level 30: 340 gold, 330 experience or an
    // item. They replace any options still waiting from a battle, and battle.claim hands out one.
    outcome.itemRewards = s.rewardOptions(row.fighter.level * (tier + 1));
    outcome.isVictory = true;
    outcome.playerId = row.fighter.id;
    outcome.league = row.fighter.league;
    row.pendingRewards = outcome.itemRewards;
    // battleAnswer puts the enemy's JSON in the second field; a chest has no enemy, so an empty
    // object goes there.
    return wire::BattleResponse{outcome.toJson().dump(), "{}"}.toJson();
  };
}

}  // namespace grivvet::standin
