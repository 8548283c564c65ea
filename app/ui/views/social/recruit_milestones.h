#pragma once
// The six recruit milestones with their rewards, a recruit's progress, next task and waiting
// rewards, the milestone bar and the milestone dialog with its CLAIM.

#include "grivvet/ui/basic.h"
#include "protocol/claimable_reward.h"
#include "protocol/recruit_summary.h"
#include "protocol/referral_stats.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grivvet::app {

struct RecruitMilestone {
  std::string id;
  QString name, description, nextTask;
  std::int64_t gold = 0;
  int chestTier = -1;  // -1: a gold reward
};
// In the order of the bar's markers and of the next-task search.
const std::vector<RecruitMilestone>& recruitMilestones();
// An unknown id reads as its own name and next task, with no description, no gold and no chest.
RecruitMilestone recruitMilestone(const std::string& id);

// The share of the six milestones reached, 0 … 1; other ids do not count.
double recruitProgress(const std::vector<std::string>& completed);
// The next task of the first milestone not reached, in table order.
QString nextMilestoneTask(const std::vector<std::string>& completed);
// The recruit's unclaimed rewards: the records carry no recruit id, so name and species together
// tell recruits apart.
std::vector<protocol::ClaimableReward> recruitRewards(
    const std::optional<protocol::ReferralStats>& stats, const protocol::RecruitSummary& recruit);
// The rewards of one milestone that wait to be claimed.
std::vector<protocol::ClaimableReward> claimableFor(
    const std::vector<protocol::ClaimableReward>& rewards, const std::string& milestoneId);

// A chest's name, colour and odds rows as the milestone dialog shows them; tiers other than 1 and
// 2 read as Common.
struct ChestOdds {
  QString name;
  std::optional<QColor> color;
  std::vector<std::pair<QString, QString>> rows;  // rarity word, odds text
};
ChestOdds chestOdds(int chestTier);
// The colour of an odds row's key: white for Common and any word not a rarity.
QColor rarityColor(const QString& word);

// The left edge of marker i of `count` on a bar laid out `width` wide.
double milestoneMarkerLeft(int index, double width, int count);

struct RecruitBarArgs {
  int markerCount = 6;
  std::vector<std::string> completed;
  std::vector<protocol::ClaimableReward> rewards;
  double progress = 0;
  // A marker's tap: milestone id, reached, the recruit's rewards.
  std::function<void(const std::string&, bool, const std::vector<protocol::ClaimableReward>&)>
      onMarker;
  QString keyPrefix;  // markers are keyed keyPrefix + index when given
};
ui::WidgetPtr recruitProgressBar(RecruitBarArgs args);

// "NEXT: " and the task; the closing emoji is painted, as the pixel font has none.
ui::WidgetPtr nextTaskLine(const QString& task, double size, QColor color);

// Opens the milestone dialog; CLAIM closes it, then calls onClaim with the first waiting reward.
void showMilestoneDetails(ui::BuildContext& context, const std::string& milestoneId, bool completed,
                          const std::vector<protocol::ClaimableReward>& rewards,
                          std::function<void(protocol::ClaimableReward)> onClaim);

}  // namespace grivvet::app
