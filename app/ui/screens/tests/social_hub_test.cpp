// The social hub's rules: career statistics, the unclaimed-rewards label and the challenge link.

#include <gtest/gtest.h>

#include "core/config/app_config.h"
#include "ui/screens/social_hub/social_hub_screen.h"

using namespace grivvet;
using namespace grivvet::app;

// Each row lists the fights as won or lost, then the expected matches, wins, losses and the rate
// as text.
TEST(SocialHub, CareerStatisticsFromTheFightersHistory) {
  struct Case {
    std::vector<bool> history;
    int matches, wins, losses;
    const char* rate;
  };
  // The empty history must give a rate of 0.0 although there are no matches to divide by. Two wins
  // in three are 66.66 percent, so the 66.7 row also checks rounding to one decimal.
  for (const Case& c : {Case{{}, 0, 0, 0, "0.0"}, Case{{true, true, false}, 3, 2, 1, "66.7"},
                        Case{{false}, 1, 0, 1, "0.0"}, Case{{true}, 1, 1, 0, "100.0"}}) {
    const Fighter f(Fighter::Init{.id = "f", .battleHistory = c.history});
    const CareerStats s = careerStatsOf(f);
    EXPECT_EQ(s.matches, c.matches);
    EXPECT_EQ(s.wins, c.wins);
    EXPECT_EQ(s.losses, c.losses);
    EXPECT_EQ(s.winRate.toStdString(), c.rate);
  }
}

// The singular form belongs to a count of 1.
TEST(SocialHub, UnclaimedLabelAndChallengeLink) {
  EXPECT_EQ(unclaimedRewardsLabel(1), "1 UNCLAIMED REWARD");
  EXPECT_EQ(unclaimedRewardsLabel(3), "3 UNCLAIMED REWARDS");
  AppConfig config = AppConfig::defaults();
  config.siteBaseUrl = QStringLiteral("https://play.example/");
  // The base address ends in a slash, and the link must still have a single slash before the fight
  // segment.
  EXPECT_EQ(challengeLink(config, QStringLiteral("ab12cd34")),
            QStringLiteral("https://play.example/fight/ab12cd34"));
  // A code is one path segment, whatever it holds.
  EXPECT_EQ(challengeLink(config, QStringLiteral("a/../b?x=1#y")),
            QStringLiteral("https://play.example/fight/a%2F..%2Fb%3Fx%3D1%23y"));
}
