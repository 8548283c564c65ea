// The challenge routes: challenge links, recruits and their milestone rewards.

#include "standin_state.h"

#include <algorithm>
#include <array>

namespace grivvet::standin {

namespace {

// The recruit milestones in the client's order with their rewards (chest tier -1: gold).
struct Milestone {
  const char* id;
  std::int64_t gold;
  std::int64_t chestTier;
};
// The ids double as keys: completed milestones are matched against them and ref.rewards is filed
// under them, so a renamed id would no longer match rewards filed under the old one.
constexpr std::array<Milestone, 6> kMilestones = {{{"seed_planted", 100, -1},
                                                   {"named", 150, -1},
                                                   {"registered", 100, -1},
                                                   {"first_win", 0, 0},
                                                   {"level_20", 0, 1},
                                                   {"level_50", 0, 2}}};

}  // namespace

// The routes form a chain: createChallenge makes a code, resolveChallenge turns it into a
// referral, getReferralStats files rewards for the recruit's milestones, and claimReward pays them
// out.
void Game::State::addChallengeRoutes() {
  auto& h = handlers;
  // --- challenge
  auto challengeInfo = [](State& s, const ChallengeRow& ch) {
    // at() throws for an id not in the map. A deleted fighter is still found, since deleteFighter
    // only sets a flag, so its challenge can still be shown.
    const auto& f = s.fighters.at(ch.fighterId).fighter;
    wire::ChallengeInfo info{ch.code,
                             f.name,
                             std::string(nameOf(f.species)),
                             f.level,
                             std::string(GRIVVET_STANDIN_SITE_URL) + "/fight/" + ch.code,
                             ch.timesAccepted,
                             true,
                             ch.createdAt};
    return info.toJson();
  };
  h["challenge.createChallenge"] = [challengeInfo](State& s, Caller& c, const Json& a) {
    const auto fighterId = arg<std::string>(a, "fighterUuid");
    const auto accountId = arg<wire::Uuid>(a, "accountId").text();
    FighterRow& row = s.ownedFighter(c, fighterId);
    // Owning the fighter is not enough: the account named must be the one the fighter is filed
    // under, because the challenge row keeps it and resolveChallenge later makes it the referrer.
    if (row.accountId != accountId) throw forbidden();
    // One challenge per fighter: asking again returns the first row with its code and count.
    for (const auto& ch : s.challenges)
      if (ch.fighterId == fighterId) return challengeInfo(s, ch);
    ChallengeRow ch{s.nextChallengeId++, secureHex(1), fighterId, accountId, 0, now()};
    s.challenges.push_back(ch);
    return challengeInfo(s, ch);
  };
  h["challenge.getChallenge"] = [challengeInfo](State& s, Caller&, const Json& a) {
    const auto fighterId = arg<std::string>(a, "fighterUuid");
    for (const auto& ch : s.challenges)
      if (ch.fighterId == fighterId) return challengeInfo(s, ch);
    return Json();
  };
  h["challenge.resolveChallenge"] = [](State& s, Caller& c, const Json& a) {
    const auto code = arg<std::string>(a, "code");
    const auto recruit = arg<wire::Uuid>(a, "newUserAccountId").text();
    s.ownedAccount(c, recruit);
    wire::ChallengeResolution r;
    for (auto& ch : s.challenges) {
      if (ch.code != code) continue;
      // Tested before the count and the referral, so opening one's own link changes neither.
      if (ch.accountId == recruit) {
        r.valid = false;
        r.errorMessage = "You cannot accept your own challenge";
        return r.toJson();
      }
      const auto& f = s.fighters.at(ch.fighterId);
      // Goes up again when the same recruit resolves the code twice, whereas the referral below is
      // added once.
      ++ch.timesAccepted;
      bool known = false;
      // The search covers the referrals of all referrers, not just this one: a recruit stays with
      // the link resolved first, and later links add no second referral.
      for (const auto& ref : s.referrals) known |= ref.recruitAccountId == recruit;
      if (!known) s.referrals.push_back({ch.accountId, recruit, {}});
      r.valid = true;
      r.challengerName = f.fighter.name;
      r.challengerSpecies = std::string(nameOf(f.fighter.species));
      r.challengerLevel = f.fighter.level;
      r.challengerFighterId = f.rowId;
      r.challengeId = ch.id;
      return r.toJson();
    }
    r.valid = false;
    r.errorMessage = "Challenge not found";
    return r.toJson();
  };
  h["challenge.getReferralStats"] = [](State& s, Caller& c, const Json& a) {
    const auto accountId = arg<wire::Uuid>(a, "accountId").text();
    s.ownedAccount(c, accountId);
    wire::ReferralStats r;
    for (auto& ref : s.referrals) {
      if (ref.referrerAccountId != accountId) continue;
      const RecruitProgress p = s.recruitProgress(ref.recruitAccountId);
      wire::RecruitSummary summary{ref.recruitAccountId,
                                   p.name,
                                   p.species,
                                   1,
                                   p.battles,
                                   p.level,
                                   1,
                                   false,
                                   p.named,
                                   p.registered,
                                   p.won,
                                   0,
                                   static_cast<std::int64_t>(kMilestones.size()),
                                   {}};
      for (const Milestone& m : kMilestones) {
        if (!p.completed.count(m.id)) continue;
        summary.completedMilestones.push_back(m.id);
        // Reading the stats files the rewards: the first call to find a milestone completed adds
        // its row and gives it an id, and later calls find that row with its id and claimed flag
        // intact. claimReward looks rewards up by these ids.
        auto [it, added] = ref.rewards.try_emplace(m.id);
        if (added) it->second.id = s.nextRewardId++;
        r.claimableRewards.push_back(wire::ClaimableReward{
            it->second.id, p.name, p.species, 1, m.id, m.chestTier, m.gold, it->second.claimed});
        // Claimed rewards stay in the list with their flag set; only the others are counted here.
        if (!it->second.claimed) ++r.unclaimedRewards;
      }
      // Replaces the 0 given above once the loop is done: three completed milestones read as 3 of
      // 6.
      summary.milestonesCompleted = static_cast<std::int64_t>(summary.completedMilestones.size());
      ++r.totalRecruits;
      ++r.tier1Recruits;
      r.recruits.push_back(std::move(summary));
    }
    return r.toJson();
  };
  h["challenge.claimReward"] = [](State& s, Caller& c, const Json& a) {
    const auto rewardId = arg<std::int64_t>(a, "rewardId");
    const auto accountId = arg<wire::Uuid>(a, "accountId").text();
    s.ownedAccount(c, accountId);
    for (auto& ref : s.referrals) {
      if (ref.referrerAccountId != accountId) continue;
      for (auto& [milestone, reward] : ref.rewards) {
        // A reward already claimed is passed over, so a repeated claim ends at the false below.
        if (reward.id != rewardId || reward.claimed) continue;
        // A named copy: the fuzzing build's clang cannot capture a structured binding.
        const auto milestoneId = milestone;
        const auto m = std::find_if(kMilestones.begin(), kMilestones.end(),
                                    [&](const Milestone& x) { return milestoneId == x.id; });
        FighterRow* target = nullptr;
        // The caller does not choose who is paid: it is the account's first fighter in the map's
        // order that is not deleted.
        for (auto& [id, f] : s.fighters)
          if (f.accountId == accountId && !f.deleted) {
            target = &f;
            break;
          }
        // Returns before the claimed flag is set, so the reward can still be claimed once the
        // account has a fighter.
        if (!target) return Json(false);
        reward.claimed = true;
        // For example, "named" has tier -1 and pays 150 gold, while "level_20" has tier 1 and
        // opens a chest. Of the chest's options only the item is applied; the gold and experience
        // ones are dropped.
        if (m->chestTier < 0) {
          giveRewards(target->fighter, 0, m->gold);
        } else {
          // A chest opens into one item of its tier's strength.
          for (const auto& option : s.rewardOptions(target->fighter.level * (m->chestTier + 1)))
            if (option.type == RewardType::item)
              target->fighter = target->fighter.applyReward(option);
        }
        return Json(true);
      }
    }
    return Json(false);
  };
}

}  // namespace grivvet::standin
