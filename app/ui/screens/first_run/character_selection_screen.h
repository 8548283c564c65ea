#pragma once
// The first-run selection: a newcomer picks a first fighter, which is recruited and sent straight
// into its first battle. The option list, its paging, the entrance timeline and the battle start
// with its retries live here so they can be tested apart from the page (reached through
// routes.h).

#include "core/services/api_service.h"
#include "core/wall_timers.h"
#include "simulation/fighter.h"

#include <qcoro/qcorotask.h>
#include <QPointF>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

// One fresh level-1 fighter per choosable species: the account's unlocked species last-first, then
// the starters. Names that are no species are skipped, and each species is offered once (an
// unlocked starter keeps its unlocked place).
std::vector<Fighter> firstRunOptions(const std::vector<std::string>& unlockedSpecies);

struct FirstRunPage {
  int first = 0;  // the options first … end - 1 are shown
  int end = 0;
  bool hasPrevious = false;
  bool hasNext = false;
  bool operator==(const FirstRunPage&) const = default;
};
FirstRunPage firstRunPage(int page, int optionCount);

// Everything the entrance draws at one value t (0 … 1) of the 2 s entry clock.
struct FirstRunEntrance {
  std::array<double, 3> wordOpacity{}, wordScale{};
  std::array<QPointF, 3> wordShake{};
  std::array<double, 3> cardScale{}, cardTurns{}, cardFlash{};
  QPointF backgroundShake, contentShake;
};
FirstRunEntrance firstRunEntranceAt(double t);

// Recruits the chosen species (once per name) and starts its first battle: up to three attempts
// under one idempotency key, 400 ms and 800 ms apart. The recruited fighter and its key outlive a
// failed run, so Retry and a second tap on the same card reuse them; a run while another is under
// way is refused.
class FirstBattleStarter : public std::enable_shared_from_this<FirstBattleStarter> {
 public:
  static constexpr int kAttempts = 3;
  struct Calls {
    std::function<QCoro::Task<std::optional<Fighter>>(std::string name, Species species)> recruit;
    std::function<QCoro::Task<std::optional<BattleStart>>(Fighter fighter, std::string key)> start;
    std::function<QCoro::Task<std::optional<BattleStart>>(Fighter fighter, std::string code,
                                                          std::string key)>
        startChallenge;
    std::function<void(const QString& step)> logStep;
    // Whether the page that asked is still shown.
    std::function<bool()> shown;
  };
  enum class Result { Started, RecruitFailed, BattleFailed, Busy, Gone };
  struct Outcome {
    Result result = Result::Gone;
    std::optional<Fighter> fighter;  // the recruited fighter (Started, BattleFailed)
    std::optional<BattleStart> start;
  };

  static std::shared_ptr<FirstBattleStarter> create(WallTimers& timers) {
    return std::shared_ptr<FirstBattleStarter>(new FirstBattleStarter(timers));
  }
  // The wait after a failed attempt (none after the last).
  static std::chrono::milliseconds waitAfter(int attempt);

  // challengeCode: the pending challenge, consumed by this run whatever its end.
  QCoro::Task<Outcome> run(Calls calls, std::string name, Species species,
                           std::optional<std::string> challengeCode);
  bool busy() const { return busy_; }
  const std::optional<Fighter>& remembered() const { return fighter_; }
  const std::optional<std::string>& key() const { return key_; }

 private:
  explicit FirstBattleStarter(WallTimers& timers) : timers_(timers) {}
  WallTimers& timers_;
  std::optional<Fighter> fighter_;
  std::optional<std::string> key_;
  bool busy_ = false;
};

}  // namespace grivvet::app
