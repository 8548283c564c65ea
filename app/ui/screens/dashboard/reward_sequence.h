#pragma once
// The dashboard's playback of a reward record on a clock the dashboard drives: battle gold, the
// gold pop-up, battle experience with every level-up, the experience pop-up, then one pop-up per
// stat gain while the stats count up. Taps on the gold or experience box end that phase's waits
// at once and show its final values; the pop-ups of the phase still show.

#include <map>
#include "models/reward_animation_data.h"
#include "models/reward_option.h"

#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

// What the dashboard shows while a record plays.
struct RewardShown {
  std::int64_t gold = 0, xp = 0, level = 1;
  // Added to the stats the panel starts from (which are the total stats minus every gain).
  std::map<std::string, std::int64_t> statsAdded;
  bool levellingUp = false;
  std::optional<RewardOption> popup;  // the pop-up on screen
  int levelUps = 0;                   // level-ups played so far (each restarts "LEVEL UP!")
  bool finished = false;              // the shown fighter may follow the live one
  bool highlight = false;             // rewarded slots may play their highlight
};

class RewardSequence {
 public:
  static constexpr double kPopupMs = 1500;

  explicit RewardSequence(const RewardAnimationData& record);

  // Moves the clock on by `ms` and runs every step that comes due.
  void advance(double ms);
  void skipGold();
  void skipXp();

  const RewardShown& shown() const { return shown_; }
  // Milliseconds since the pop-up first appeared (a new option does not restart it).
  double popupAge() const { return popupAge_; }
  // Milliseconds since the latest level-up, none before the first.
  std::optional<double> levelUpAge() const { return levelUpAge_; }
  // True once every step has run (the end steps included).
  bool done() const { return next_ >= steps_.size(); }
  // Whether the record changes gold, experience or level at all (skip taps need it).
  bool changesSomething() const;
  // The pop-ups the record shows, in their order, each once.
  std::vector<RewardOption> popups() const;

 private:
  enum class Phase { gold, xp, other };
  enum class Kind { setGold, popup, setXp, levelUp, endLevelling, addStat, finish, highlight };
  struct Step {
    Kind kind;
    Phase phase;
    double waitAfterMs;
    std::int64_t a = 0, b = 0;
    std::string stat;
    std::optional<RewardOption> option;
  };
  void addXp(std::int64_t& level, std::int64_t& xp, std::int64_t amount);
  void run(const Step& step);
  bool skipped(Phase phase) const;

  RewardAnimationData record_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  double waitLeft_ = 0;
  Phase waitPhase_ = Phase::other;
  bool goldSkipped_ = false, xpSkipped_ = false;
  RewardShown shown_;
  double popupAge_ = 0;
  std::optional<double> levelUpAge_;
};

// The dashboard readies the pop-up cards ahead, one step a frame from the sequence's start: a
// card is built at one step and painted hidden at the next. At step n (from 1): how many cards
// are built, the one to paint hidden (none), and whether every card is ready.
struct PopupWarmStep {
  std::size_t built = 0;
  std::optional<std::size_t> paint;
  bool done = false;
};
PopupWarmStep popupWarmStep(int step, std::size_t popups);

// The pop-ups of the sequence (ids "gold_reward", "xp_reward", "stat_<name>").
RewardOption goldRewardPopup(std::int64_t amount);
RewardOption xpRewardPopup(std::int64_t amount);
RewardOption statRewardPopup(const std::string& stat, std::int64_t gain);

}  // namespace grivvet::app
