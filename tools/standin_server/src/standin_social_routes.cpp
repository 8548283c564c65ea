// The leaderboard and social routes: boards, friends, match history and renames.

#include "standin_state.h"

#include "utils/json_text.h"

#include <QString>

namespace grivvet::standin {

// Fills the handler table with the board and social routes. The lambdas capture nothing and use
// only the State they are handed, because Game::call may hand them a draft copy; a captured this
// would reach the state that the copy was made from. They refuse by throwing, which Game::call
// turns into a status.
void Game::State::addSocialRoutes() {
  auto& h = handlers;
  // --- leaderboard
  h["leaderboard.getLeaderboard"] = [](State& s, Caller&, const Json& a) {
    const auto league = arg<std::string>(a, "league");
    // Read and then dropped: the board is the same whoever looks at it.
    arg<std::optional<std::string>>(a, "viewerFighterId");
    std::vector<wire::LeaderboardEntry> out;
    std::int64_t rank = 0;
    for (const FighterRow* f : s.board(league)) {
      // Raised before the test, so the first fighter has rank 1 and the hundredth is the last one
      // listed. Rank is simply the place in the board's order, so equal scores still get different
      // ranks.
      if (++rank > 100) break;
      wire::LeaderboardEntry e;
      e.name = f->fighter.name;
      e.fighterId = f->fighter.id;
      e.league = league;
      // Converts by number, which holds only while both enums list the species in the same order.
      e.species = static_cast<wire::Species>(static_cast<int>(f->fighter.species));
      e.score = f->fighter.score;
      e.wins = f->wins;
      e.losses = f->losses;
      e.rank = rank;
      e.level = f->fighter.level;
      e.countryCode = f->fighter.countryCode;
      if (const auto previous = s.previousRank(f->fighter.id, league)) {
        e.previousRank = previous;
        // Positive means climbed: from rank 5 to rank 3 gives 2, from 3 to 5 gives -2. Without a
        // previous rank both fields are left alone.
        e.rankDirection = *previous - rank;
      }
      out.push_back(std::move(e));
    }
    return enc(out);
  };
  h["leaderboard.getMyRankChange"] = [](State& s, Caller&, const Json& a) {
    const FighterRow& me = s.fighterRow(arg<std::string>(a, "fighterId"));
    const auto [league, rank] = s.rankOf(me);
    // Ranks start at 1, so 0 stands for a fighter on no board, and the answer is null.
    if (rank == 0) return Json();
    return wire::RankChange{league, rank, s.previousRank(me.fighter.id, league)}.toJson();
  };

  // --- social
  h["social.getFriends"] = [](State& s, Caller&, const Json& a) {
    const auto me = arg<std::string>(a, "fighterUuid");
    std::vector<wire::FriendEntry> out;
    for (const auto& [x, y] : s.friendships) {
      // A friendship is a one-way pair: the fighter who added sees the other, but not the reverse
      // until that one adds too.
      if (x != me) continue;
      const auto it = s.fighters.find(y);
      // The pair outlives a deleted fighter, so such friends are passed over here.
      if (it == s.fighters.end() || it->second.deleted) continue;
      const auto& f = it->second;
      wire::FriendEntry e;
      e.name = f.fighter.name;
      e.fighterId = f.fighter.id;
      e.fighterSpecies = std::string(nameOf(f.fighter.species));
      e.fighterLevel = f.fighter.level;
      e.wins = f.wins;
      e.losses = f.losses;
      e.score = f.fighter.score;
      e.isOnline = false;
      e.countryCode = f.fighter.countryCode;
      out.push_back(std::move(e));
    }
    return enc(out);
  };
  h["social.addFriend"] = [](State& s, Caller& c, const Json& a) {
    const auto me = arg<std::string>(a, "myUuid");
    const auto target = arg<std::string>(a, "targetUuid");
    // The rows returned here and on the next line go unused; both lookups come before the insert,
    // so a refusal from either leaves the friendships unchanged.
    s.ownedFighter(c, me);
    s.fighterRow(target);
    if (me == target) return Json(false);
    // insert reports whether the pair is new, so adding the same friend twice answers true, then
    // false.
    return Json(s.friendships.insert({me, target}).second);
  };
  h["social.getMatchHistory"] = [](State& s, Caller& c, const Json& a) {
    const auto me = arg<std::string>(a, "fighterUuid");
    s.ownedFighter(c, me);
    std::vector<wire::MatchHistoryEntry> out;
    // Walks from the back of the list, so the battles stored last come first.
    for (auto it = s.battles.rbegin(); it != s.battles.rend(); ++it) {
      const BattleRow& b = *it;
      if (b.attackerId != me && b.defenderId != me) continue;
      const bool attacker = b.attackerId == me;
      // The player snapshot is the attacker's and the opponent snapshot the defender's, so a
      // defender finds the other side in the player snapshot.
      const Json other = parseJson(attacker ? b.opponentSnapshot : b.playerSnapshot);
      wire::MatchHistoryEntry e;
      e.opponentName = other.value("name", "");
      e.opponentId = attacker ? b.defenderId : b.attackerId;
      e.opponentSpecies = other.value("species", "bear");
      e.opponentLevel = other.value("level", 1);
      // The type is tested because the country may be null in a snapshot, which get would refuse
      // with an exception.
      if (other.contains("countryCode") && other["countryCode"].is_string())
        e.opponentCountryCode = other["countryCode"].get<std::string>();
      e.result = b.winnerId == me ? "win" : "loss";
      e.league = b.league;
      // Score change and gold belong to the attacker; for a defended battle the change stays unset
      // and the gold is 0.
      if (attacker) e.scoreDelta = b.scoreDelta;
      e.timestamp = b.timestamp;
      e.goldReward = attacker ? b.goldReward : 0;
      e.battleRecordId = b.id;
      out.push_back(std::move(e));
    }
    return enc(out);
  };
  h["social.getDetailedMatchRecord"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::int64_t>(a, "battleRecordId");
    const auto me = arg<std::string>(a, "fighterUuid");
    for (const auto& b : s.battles) {
      if (b.id != id) continue;
      // Readable by either participant, through a fighter the caller owns.
      if (b.attackerId != me && b.defenderId != me) throw forbidden();
      s.ownedFighter(c, me);
      // Result and opponent as the asking fighter saw them; the snapshots stay in fight order.
      const bool attacker = b.attackerId == me;
      const Json opponent = parseJson(attacker ? b.opponentSnapshot : b.playerSnapshot);
      wire::MatchRecord r;
      // Not swapped for a defender: the opponent fields below then describe the attacker, whose
      // snapshot is still sent as the player's.
      r.playerSnapshot = b.playerSnapshot;
      r.opponentSnapshot = b.opponentSnapshot;
      r.seed = b.seed;
      r.timestamp = b.timestamp;
      r.goldReward = attacker ? b.goldReward : 0;
      r.xpReward = attacker ? b.xpReward : 0;
      r.result = b.winnerId == me ? "win" : "loss";
      r.league = b.league;
      if (attacker) r.scoreDelta = b.scoreDelta;
      r.opponentId = attacker ? b.defenderId : b.attackerId;
      r.opponentName = opponent.value("name", "");
      r.opponentSpecies = opponent.value("species", "bear");
      r.opponentLevel = opponent.value("level", 1);
      r.simVersion = b.simVersion;
      return r.toJson();
    }
    // No battle has this id: the answer is null rather than a refusal.
    return Json();
  };
  h["social.markHistoryViewed"] = [](State& s, Caller& c, const Json& a) {
    s.ownedFighter(c, arg<std::string>(a, "fighterUuid")).lastHistoryViewedAt = now();
    return Json(true);
  };
  h["social.getUnseenBattleCount"] = [](State& s, Caller& c, const Json& a) {
    const auto me = arg<std::string>(a, "fighterUuid");
    const FighterRow& row = s.ownedFighter(c, me);
    std::int64_t n = 0;
    // Only battles fought against this fighter count, not its own attacks. A battle at exactly the
    // time of the last viewing counts as seen, and without any viewing all of them are unseen.
    for (const auto& b : s.battles)
      if (b.defenderId == me &&
          (!row.lastHistoryViewedAt || b.timestamp > *row.lastHistoryViewedAt))
        ++n;
    return Json(n);
  };
  h["social.isNameAvailable"] = [](State& s, Caller&, const Json& a) {
    const auto name = arg<std::string>(a, "name");
    // Names are compared exactly, so case matters, and a deleted fighter's name is free again. The
    // naming rules of acceptedName are not applied here, so a name may be free and still be
    // refused by the rename.
    for (const auto& [id, f] : s.fighters)
      if (!f.deleted && f.fighter.name == name) return Json(false);
    return Json(!name.empty());
  };
  h["social.updateFighterNameWithReason"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::string>(a, "fighterUuid");
    const auto name = arg<std::string>(a, "newName");
    // Most failures are answered as a reason text with status 200; only another account's fighter
    // is refused by throwing.
    if (id.empty()) return Json("missing_fighter_id");
    const auto it = s.fighters.find(id);
    if (it == s.fighters.end() || it->second.deleted) return Json("fighter_not_found");
    if (!s.owns(c, it->second)) throw forbidden();
    // Tested before acceptedName so that a name of nothing but spaces gets its own reason.
    if (QString::fromStdString(name).trimmed().isEmpty()) return Json("empty_name");
    const auto accepted = acceptedName(name);
    if (!accepted) return Json("invalid_name");
    // Compares the accepted form, which is also the one stored. The fighter itself is left out, or
    // keeping its own name would count as taken.
    for (const auto& [other, f] : s.fighters)
      if (other != id && !f.deleted && f.fighter.name == *accepted) return Json("name_taken");
    SharedFighter& fighter = it->second.fighter;
    // Must come before the cost, so that an unchanged name is not charged.
    if (*accepted == fighter.name) return Json("ok");
    // The first naming and the weekly reminder rename a fighter that bears its species' default
    // name, for free; every other rename is paid here, once.
    const std::int64_t cost = renameCost(fighter);
    if (fighter.gold < cost) return Json("server_error");
    // Gold and name change in one step. Gold equal to the cost is enough: with a cost of 50, a
    // fighter holding 50 is renamed and left with 0, one holding 49 is not renamed.
    fighter = fighter.copyWith({.gold = fighter.gold - cost, .name = *accepted});
    return Json("ok");
  };
}

}  // namespace grivvet::standin
