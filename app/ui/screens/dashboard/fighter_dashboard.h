#pragma once
// The hub page of one fighter (reached through routes.h): character and stats panels, the side
// menu (settings, leaderboard, social hub, shop), the fight loop and the fight button, the reward
// playback of a new record, the start-up pop-ups and the error display. The pure parts are here
// for the tests.

#include "models/reward_animation_data.h"
#include "simulation/fighter.h"
#include "simulation/stats.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace grivvet::app {

struct DashboardLayout {
  double contentWidth = 0, gap = 0, bottomHeight = 0, statsWidth = 0, inventoryWidth = 0;
  int inventoryColumns = 4;
  double panelScale = 0;
};
DashboardLayout dashboardLayout(QSizeF page);

// Tints the words of a reward record's pop-ups and "LEVEL UP!" in their colours and loads the
// pop-up card's art: the start-up asset step does it, so the frames that first show them do not.
void warmDashboardRewardArt();

// The stats the stats panel starts from: the total stats less every gain the record will play.
Stats dashboardStartStats(const Fighter& fighter, const std::optional<RewardAnimationData>& data);
// The fighter the character panel starts from: with a record, its values before the reward.
Fighter dashboardStartFighter(const Fighter& fighter,
                              const std::optional<RewardAnimationData>& data);

// The shown-fighter rule of every build. None: keep what is shown.
struct ShownFighterChange {
  Fighter fighter;
  bool dropRewardData = false;  // another fighter became live
};
std::optional<ShownFighterChange> shownFighterAfter(const Fighter& live,
                                                    const std::optional<std::string>& lastLiveId,
                                                    const Fighter& shown, bool playingRecord);

// The pictures of the dashboard's first frame, which the app's asset step decodes ahead.
QStringList dashboardPictures();

// The name is exactly an archetype's display name.
bool hasDefaultArchetypeName(const Fighter& fighter);
// The weekly reminder is due when none was shown or 7 days have passed since.
bool weeklyReminderDue(std::optional<qint64> lastShownMs, qint64 nowMs);
inline QString nameReminderKey(const std::string& fighterId) {
  return QStringLiteral("fighter_name_reminder_shown_at_") + QString::fromStdString(fighterId);
}

// The places a rank-up bubble shows (previous - current), none unless at least 1.
std::optional<int> rankUpPlaces(std::optional<std::int64_t> previousRank, std::int64_t currentRank);

// The fight button's request: one at a time; a Retry sends the key of the request it repeats,
// so the server fights at most one battle for it.
class FightRequestGate {
 public:
  using MakeKey = std::function<std::string()>;
  explicit FightRequestGate(MakeKey make) : make_(std::move(make)) {}
  // The key to send, or none while a request is under way. `retryOf` is the key being retried.
  std::optional<std::string> begin(const std::optional<std::string>& retryOf = std::nullopt);
  void end() { busy_ = false; }
  bool busy() const { return busy_; }

 private:
  MakeKey make_;
  bool busy_ = false;
};

}  // namespace grivvet::app
