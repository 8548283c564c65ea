/*
 * Fights battles and keeps their consequences: rewards, records, results for absent defenders, and
 * attacks by built-in rivals. A player's battle runs through battleAnswer, which finds or
 * generates an opponent, fights, credits the player, stores the record and files a result if the
 * opponent is a stored fighter. A rival may then strike back through storeBattle, which records a
 * fight without paying the attacker. Both paths share the random generator, the id counters and
 * the battle and offline lists. Rivals attack only once addRivals has set their account id.
 */
#include "standin_state.h"

#include "models/battle_outcome.h"
#include "models/item.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"

#include "utils/json_text.h"

#include <algorithm>
#include <array>

namespace grivvet::standin {

namespace {

// The one place a battle is fought; everything else only stores and reports it.
BattleResult fightBattle(const SharedFighter& attacker, const SharedFighter& defender,
                         std::int64_t seed) {
  return BattleSimulator(attacker, defender, seed).simulate();
}

}  // namespace

// Adds gold and turns experience into levels, where leaving level n costs 100 * n. A fighter at
// level 2 with 150 experience who gains 400 has 550: 200 goes on level 2 and 300 on level 3,
// leaving level 4 with 50. League and score are not touched; battleAnswer sets them after its
// call.
void Game::State::giveRewards(SharedFighter& f, std::int64_t xp, std::int64_t gold) {
  std::int64_t newXp = f.xp + xp;
  std::int64_t level = f.level;
  while (newXp >= 100 * level) {
    newXp -= 100 * level;
    ++level;
  }
  f = f.copyWith({.gold = f.gold + gold, .level = level, .xp = newXp});
}

// Offers gold, experience and, if the item list is not empty, one random item; nothing is credited
// here. The level scales only the first two: level 5 gives 90 gold or 80 experience.
std::vector<RewardOption> Game::State::rewardOptions(std::int64_t enemyLevel) {
  std::vector<RewardOption> out;
  RewardOption gold;
  gold.id = "gold_" + std::to_string(rng() % 100000);
  gold.title = "Gold Pouch";
  gold.description = "A pouch of gold.";
  gold.type = RewardType::gold;
  gold.goldValue = 40 + 10 * enemyLevel;
  out.push_back(gold);
  RewardOption xp;
  xp.id = "xp_" + std::to_string(rng() % 100000);
  xp.title = "Training Scroll";
  xp.description = "Experience for your fighter.";
  xp.type = RewardType::xp;
  xp.xpValue = 30 + 10 * enemyLevel;
  out.push_back(xp);
  const auto& items = Item::allItems();
  if (!items.empty()) {
    const auto& item = items[rng() % items.size()];
    RewardOption o;
    o.id = "item_" + item->id;
    o.title = item->name;
    o.description = item->description;
    o.type = RewardType::item;
    // The reward's rarity number is one above the item's and stops at 4: 2 becomes 3, and 4 stays
    // 4.
    o.rarity = static_cast<RewardRarity>(std::min<int>(4, static_cast<int>(item->rarity) + 1));
    o.item = item;
    out.push_back(o);
  }
  return out;
}

// The opponent has the player's level and a random archetype. It is never put into the fighters
// map, so it has no row to collect wins, losses or an offline result.
SharedFighter Game::State::generatedOpponent(const SharedFighter& me) {
  const auto& all = GrivvetConfig::allArchetypes();
  SharedFighter f = all[rng() % all.size()].createFighter();
  f = f.copyWith({.level = std::max<std::int64_t>(1, me.level)});
  return f;
}

// Records the fight from the defender's side and counts the win or loss. The 20 or 5 experience
// and gold are only noted here; the claim routes in the battle handlers credit them.
void Game::State::fileDefenderResult(FighterRow& defenderRow, const SharedFighter& attacker,
                                     const BattleRow& battle) {
  const bool defenderWon = battle.winnerId == defenderRow.fighter.id;
  OfflineRow o{nextOfflineId++,
               defenderRow.fighter.id,
               attacker.name,
               std::string(nameOf(attacker.species)),
               attacker.level,
               defenderWon,
               defenderWon ? 20 : 5,
               defenderWon ? 20 : 5,
               false,
               battle.timestamp,
               battle.id,
               {}};
  // Only a successful defence carries options to choose from; after a defeat the list stays empty.
  if (defenderWon)
    for (const auto& option : rewardOptions(attacker.level))
      o.rewardOptions.push_back(option.toJson().dump());
  offline.push_back(o);
  (defenderWon ? defenderRow.wins : defenderRow.losses) += 1;
}

BattleRow Game::State::storeBattle(FighterRow& attacker, FighterRow& defender, std::int64_t seed,
                                   const std::string& simVersion) {
  const BattleResult result = fightBattle(attacker.fighter, defender.fighter, seed);
  // The three zeros are experience, gold and score change: the attacker gains none of them on this
  // path, only a win or a loss.
  BattleRow row{nextBattleId++,
                now(),
                attacker.fighter.id,
                defender.fighter.id,
                attacker.fighter.toJson().dump(),
                defender.fighter.toJson().dump(),
                seed,
                result.winnerId,
                0,
                0,
                0,
                leagueFor(attacker.fighter.level),
                simVersion};
  battles.push_back(row);
  (result.winnerId == attacker.fighter.id ? attacker.wins : attacker.losses) += 1;
  // Comes after the row is built, because the offline result copies its id, time and winner.
  fileDefenderResult(defender, attacker.fighter, row);
  return row;
}

void Game::State::addRivals() {
  AccountRow account;
  account.id = wire::Uuid::parse("00000000-0000-4000-8000-00000000a11e");
  // Set before the early return, so rivals loaded from an earlier run are still recognised by
  // rivalAttacks.
  rivalAccountId = account.id.text();
  if (accounts.count(rivalAccountId)) return;  // kept in the state file from an earlier run
  accounts[rivalAccountId] = account;
  static constexpr std::array<const char*, 9> kNames = {
      "Bramble", "Quill", "Sorrel", "Tansy", "Vetch", "Rowan", "Yarrow", "Hazel", "Juniper"};
  static constexpr std::array<std::int64_t, 9> kLevels = {3, 9, 18, 55, 70, 90, 99, 99, 99};
  static constexpr std::array<std::int64_t, 9> kScores = {20,  60,  140,  420, 520,
                                                          610, 900, 1100, 1300};
  const auto& all = GrivvetConfig::allArchetypes();
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // The three tables are read in step: index 3 is Tansy, level 55, score 420. The remainder
    // starts the archetypes over when there are fewer of them than rivals.
    SharedFighter f = all[i % all.size()].createFighter();
    f = f.copyWith({.level = kLevels[i], .name = kNames[i]});
    f.score = kScores[i];
    f.league = leagueFor(f.level);
    FighterRow row;
    row.rowId = nextFighterRow++;
    row.accountId = rivalAccountId;
    row.fighter = f;
    fighters[f.id] = row;
  }
}

void Game::State::rivalAttacks(FighterRow& target) {
  std::vector<FighterRow*> rivals;
  for (auto& [id, f] : fighters)
    if (f.accountId == rivalAccountId && !f.deleted) rivals.push_back(&f);
  if (rivals.empty()) return;
  FighterRow& rival = *rivals[rng() % rivals.size()];
  storeBattle(rival, target, static_cast<std::int64_t>(rng() & 0x7fffffff), kSimVersion);
}

Json Game::State::battleAnswer(Caller& c, const std::string& fighterId,
                               std::optional<std::string> opponentId,
                               const std::optional<std::string>& idempotencyKey) {
  FighterRow& me = ownedFighter(c, fighterId);
  bounded(idempotencyKey, kMaxIdempotencyKeyBytes, "Idempotency key");
  // The fighter id is part of the key, so the same client key used for two fighters gives two
  // separate answers.
  const std::string idemKey = idempotencyKey ? fighterId + "\n" + *idempotencyKey : "";
  // A repeated request gets the stored answer back before anything is fought, credited or recorded
  // again.
  if (idempotencyKey)
    if (auto it = idempotency.find(idemKey); it != idempotency.end()) return parseJson(it->second);

  takeRankSnapshot(me);
  FighterRow* defenderRow = nullptr;
  if (!opponentId) {
    // Another player's fighter only when it is a fair match: a newcomer never meets the
    // rivals of the higher boards.
    std::vector<FighterRow*> others;
    for (auto& [id, f] : fighters)
      if (!f.deleted && f.accountId != me.accountId &&
          std::abs(f.fighter.level - me.fighter.level) <= kFairLevelGap)
        others.push_back(&f);
    // With fair opponents at hand, about half the battles use one of them; the rest, and those
    // with none in range, get a generated opponent. A named opponent skips the level test.
    if (!others.empty() && rng() % 2 == 0) defenderRow = others[rng() % others.size()];
  } else {
    defenderRow = &fighterRow(*opponentId);
    if (defenderRow == &me) throw badRequest("A fighter cannot fight itself");
  }
  const SharedFighter enemy = defenderRow ? defenderRow->fighter : generatedOpponent(me.fighter);
  const std::int64_t seed = static_cast<std::int64_t>(rng() & 0x7fffffff);
  // Holds the fighter as it entered the battle. me.fighter is changed by the rewards below, while
  // the stored row and the defender's result need the earlier level.
  const SharedFighter attacker = me.fighter.copyWith({});
  const BattleResult result = fightBattle(attacker, enemy.copyWith({}), seed);
  const bool victory = result.winnerId == attacker.id;

  BattleOutcome outcome;
  outcome.seed = seed;
  outcome.result = result;
  // Beating a level 10 enemy gives 140 experience and 75 gold; a defeat gives 15 and 5 whatever
  // the level.
  outcome.xpReward = victory ? 40 + 10 * enemy.level : 15;
  outcome.goldReward = victory ? 25 + 5 * enemy.level : 5;
  outcome.itemRewards = victory ? rewardOptions(enemy.level) : std::vector<RewardOption>{};
  outcome.isVictory = victory;
  outcome.playerId = attacker.id;
  outcome.enemyId = enemy.id;
  // A defeat costs 10 points, but no more than the fighter has: a score of 4 drops to 0.
  outcome.scoreDelta = victory ? 15 : -std::min<std::int64_t>(10, me.fighter.score);
  outcome.isTimeout = result.isTimeout;

  // Experience and gold are the server's to credit, now; only the chosen reward waits.
  giveRewards(me.fighter, outcome.xpReward, outcome.goldReward);
  me.fighter.score += outcome.scoreDelta;
  // Follows giveRewards, since the experience may have raised the level that decides the league.
  me.fighter.league = leagueFor(me.fighter.level);
  outcome.league = me.fighter.league;
  (victory ? me.wins : me.losses) += 1;
  // Replaces whatever was still waiting, so options not claimed before the next battle are gone,
  // and a defeat leaves none.
  me.pendingRewards = outcome.itemRewards;

  BattleRow row{nextBattleId++,
                now(),
                attacker.id,
                enemy.id,
                attacker.toJson().dump(),
                enemy.toJson().dump(),
                seed,
                result.winnerId,
                outcome.xpReward,
                outcome.goldReward,
                outcome.scoreDelta,
                outcome.league,
                kSimVersion};
  battles.push_back(row);
  if (defenderRow) fileDefenderResult(*defenderRow, attacker, row);
  // Runs once the player's rewards are in, so the rival meets the fighter at its new level. The
  // outcome shows up among the offline battles, not in this answer.
  if (!rivalAccountId.empty() && me.accountId != rivalAccountId) rivalAttacks(me);

  wire::BattleResponse response{outcome.toJson().dump(), enemy.toJson().dump()};
  Json answer = response.toJson();
  if (idempotencyKey) {
    idempotency[idemKey] = answer.dump();
    idempotencyOrder.push_back(idemKey);
    // Drops the oldest answers first, from the map and the queue together. A replay returns early
    // and is never queued twice, so each key stands here once; a key that has been dropped starts
    // a new battle.
    while (idempotencyOrder.size() > kIdempotentAnswers) {
      idempotency.erase(idempotencyOrder.front());
      idempotencyOrder.pop_front();
    }
  }
  return answer;
}

}  // namespace grivvet::standin
