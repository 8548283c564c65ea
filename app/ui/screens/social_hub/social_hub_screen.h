#pragma once
// The social hub's rules that need no widget: career statistics, the unclaimed-rewards label and
// the challenge link.

#include "simulation/fighter.h"

#include <QString>

namespace grivvet::app {

struct AppConfig;

struct CareerStats {
  int matches = 0, wins = 0, losses = 0;
  QString winRate;  // one decimal, "0.0" without matches
};
CareerStats careerStatsOf(const Fighter& fighter);

// "1 UNCLAIMED REWARD", "3 UNCLAIMED REWARDS".
QString unclaimedRewardsLabel(std::int64_t count);

// The site's "/fight/" link of a challenge code; the code enters as one percent-encoded segment.
QString challengeLink(const AppConfig& config, const QString& code);

}  // namespace grivvet::app
