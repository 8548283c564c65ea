/*
 * Turns a reward record into a list of timed steps and plays it on a clock that the caller moves.
 * The constructor lays out the whole list; advance() then walks it, and run() writes each due step
 * into shown_, which the caller reads back. The pause after the last step is kept together with
 * that step's phase, so a skip can cut it short without touching other phases. The warm-step
 * arithmetic stands apart and uses no sequence state.
 */
#include "ui/screens/dashboard/reward_sequence.h"

#include <algorithm>
#include <cctype>

namespace grivvet::app {

RewardOption goldRewardPopup(std::int64_t amount) {
  RewardOption o;
  o.id = "gold_reward";
  o.title = std::to_string(amount) + " GOLD";
  o.description = "Currency Reward";
  o.type = RewardType::gold;
  o.rarity = RewardRarity::common;
  o.goldValue = amount;
  o.sheetId = "stats_icons";
  o.sheetIndex = 5;
  return o;
}

RewardOption xpRewardPopup(std::int64_t amount) {
  RewardOption o;
  o.id = "xp_reward";
  o.title = std::to_string(amount) + " XP";
  o.description = "Experience Reward";
  o.type = RewardType::xp;
  o.rarity = RewardRarity::common;
  o.xpValue = amount;
  o.sheetId = "stats_icons";
  o.sheetIndex = 12;
  return o;
}

// A known stat gets its short label and icon cell: "attack" with 3 gives the id "stat_attack", the
// title "3 ATK" and cell 2. An unknown one keeps its upper-cased name and cell 0, which is also
// the cell for health.
RewardOption statRewardPopup(const std::string& stat, std::int64_t gain) {
  struct Row {
    const char* name;
    const char* label;
    int cell;
  };
  static const Row rows[] = {{"attack", "ATK", 2},
                             {"defense", "DEF", 6},
                             {"speed", "SPD", 4},
                             {"health", "HP", 0},
                             {"energy", "MAX AETHER", 1}};
  std::string label = stat;
  // The cast matters: toupper is undefined for a negative char.
  for (auto& c : label) c = char(std::toupper(static_cast<unsigned char>(c)));
  int cell = 0;
  for (const auto& r : rows)
    if (stat == r.name) {
      label = r.label;
      cell = r.cell;
    }
  RewardOption o;
  o.id = "stat_" + stat;
  o.title = std::to_string(gain) + " " + label;
  o.description = "Stat Upgrade";
  o.type = RewardType::stat;
  o.rarity = RewardRarity::common;
  o.sheetId = "stats_icons";
  o.sheetIndex = cell;
  return o;
}

// With two pop-ups, step 1 builds card 0, step 2 paints it, step 3 builds card 1, step 4 paints
// it, and step 5 is done. With none, step 1 is already done.
PopupWarmStep popupWarmStep(int step, std::size_t popups) {
  PopupWarmStep w;
  if (step <= 0) return w;
  const auto n = std::size_t(step);
  w.built = std::min((n + 1) / 2, popups);
  if (n % 2 == 0 && n / 2 <= popups) w.paint = n / 2 - 1;
  w.done = n > 2 * popups;
  return w;
}

RewardSequence::RewardSequence(const RewardAnimationData& r) : record_(r) {
  shown_.gold = r.goldBefore;
  shown_.xp = r.xpBefore;
  shown_.level = r.levelBefore;
  if (r.battleGold > 0)
    steps_.push_back({Kind::setGold, Phase::gold, 600, r.goldBefore + r.battleGold});
  if (r.rewardGold > 0) {
    // The wait of 500 ms is shorter than kPopupMs, so the card is still up while the counter
    // moves.
    steps_.push_back({.kind = Kind::popup,
                      .phase = Phase::gold,
                      .waitAfterMs = 500,
                      .option = goldRewardPopup(r.rewardGold)});
    steps_.push_back({Kind::setGold, Phase::gold, 600, r.goldAfter});
  }
  // Running values that addXp() updates by reference, so the reward's experience goes on from
  // where the battle's ended.
  std::int64_t level = r.levelBefore, xp = r.xpBefore;
  if (r.battleXp > 0) addXp(level, xp, r.battleXp);
  if (r.rewardXp > 0) {
    steps_.push_back({.kind = Kind::popup,
                      .phase = Phase::xp,
                      .waitAfterMs = 500,
                      .option = xpRewardPopup(r.rewardXp)});
    addXp(level, xp, r.rewardXp);
  }
  for (const auto& [stat, gain] : r.statChanges) {
    if (gain <= 0) continue;
    steps_.push_back({.kind = Kind::popup,
                      .phase = Phase::other,
                      .waitAfterMs = 500,
                      .option = statRewardPopup(stat, gain)});
    steps_.push_back({.kind = Kind::addStat,
                      .phase = Phase::other,
                      .waitAfterMs = 500,
                      .a = gain,
                      .stat = stat});
  }
  // These two steps are added for an empty record too, so done() is false until advance() has run
  // them.
  steps_.push_back({Kind::finish, Phase::other, 500});
  steps_.push_back({Kind::highlight, Phase::other, 0});
}

// The bar fills level by level: each full bar is a level-up with its own pause.
void RewardSequence::addXp(std::int64_t& level, std::int64_t& xp, std::int64_t amount) {
  // From level 2 with 150 xp, a gain of 100 fills the bar to 200, moves to level 3 and leaves 50,
  // shown as 50 of 300. A gain that fills the bar exactly also levels up and ends at 0 xp.
  while (amount > 0) {
    const std::int64_t need = level * 100;
    const std::int64_t start = xp;
    if (amount < need - xp) {
      xp += amount;
      steps_.push_back({Kind::setXp, Phase::xp, 800, level, xp});
      return;
    }
    steps_.push_back({Kind::setXp, Phase::xp, 800, level, need});
    ++level;
    xp = 0;
    steps_.push_back({Kind::levelUp, Phase::xp, 600, level, 0});
    steps_.push_back({Kind::endLevelling, Phase::xp, 0});
    amount -= need - start;
  }
}

bool RewardSequence::changesSomething() const {
  // Stat gains do not count, so both skips do nothing for a record that has no other change.
  return record_.goldBefore != record_.goldAfter || record_.xpBefore != record_.xpAfter ||
         record_.levelBefore != record_.levelAfter;
}

std::vector<RewardOption> RewardSequence::popups() const {
  std::vector<RewardOption> out;
  for (const Step& s : steps_)
    if (s.option && std::none_of(out.begin(), out.end(),
                                 [&](const RewardOption& o) { return o.id == s.option->id; }))
      out.push_back(*s.option);
  return out;
}

bool RewardSequence::skipped(Phase phase) const {
  return (phase == Phase::gold && goldSkipped_) || (phase == Phase::xp && xpSkipped_);
}

void RewardSequence::run(const Step& s) {
  switch (s.kind) {
    case Kind::setGold:
      // The step still runs after a skip but must not write, or an intermediate amount would
      // replace the final one.
      if (!goldSkipped_) shown_.gold = s.a;
      break;
    case Kind::popup:
      // A card that replaces one still on screen inherits its age. Stat cards come 1000 ms apart,
      // so a second one enters at about 1000 and leaves at 1500.
      if (!shown_.popup) popupAge_ = 0;
      shown_.popup = s.option;
      break;
    case Kind::setXp:
      if (!xpSkipped_) {
        shown_.level = s.a;
        shown_.xp = s.b;
      }
      break;
    case Kind::levelUp:
      if (!xpSkipped_) {
        shown_.levellingUp = true;
        shown_.level = s.a;
        shown_.xp = 0;
        ++shown_.levelUps;
        levelUpAge_ = 0;
      }
      break;
    case Kind::endLevelling:
      shown_.levellingUp = false;
      break;
    case Kind::addStat:
      shown_.statsAdded[s.stat] += s.a;
      break;
    case Kind::finish:
      shown_.finished = true;
      break;
    case Kind::highlight:
      shown_.highlight = true;
      break;
  }
}

void RewardSequence::advance(double ms) {
  // Ages are moved on before the steps run, so a card or level-up that starts in this call begins
  // at 0.
  if (shown_.popup) {
    popupAge_ += ms;
    if (popupAge_ >= kPopupMs) shown_.popup.reset();
  }
  if (levelUpAge_) *levelUpAge_ += ms;
  // May go below zero, and the overshoot shortens the next wait: 500 left and a call with 520
  // gives -20, so a following wait of 600 becomes 580. Slow frames therefore do not stretch the
  // playback, and one long call can run several steps.
  waitLeft_ -= ms;
  while (next_ < steps_.size()) {
    const Step& s = steps_[next_];
    // The tolerance absorbs the rounding left by adding up many fractional frame times.
    if (waitLeft_ > 1e-9 && !skipped(waitPhase_)) break;
    // A skip ends the wait of its phase; what was left of it is not carried on.
    if (waitLeft_ > 0) waitLeft_ = 0;
    run(s);
    ++next_;
    waitLeft_ += skipped(s.phase) ? 0 : s.waitAfterMs;
    waitPhase_ = s.phase;
  }
}

void RewardSequence::skipGold() {
  if (!changesSomething()) return;
  shown_.gold = record_.goldAfter;
  // Set before advance(0), which reads it to drop the current gold wait at once instead of at the
  // next frame.
  goldSkipped_ = true;
  advance(0);
}

void RewardSequence::skipXp() {
  if (!changesSomething()) return;
  shown_.level = record_.levelAfter;
  shown_.xp = record_.xpAfter;
  shown_.levellingUp = false;
  // If gold is still playing, its waits go on; the experience steps then run without pauses when
  // their turn comes.
  xpSkipped_ = true;
  advance(0);
}

}  // namespace grivvet::app
