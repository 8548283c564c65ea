// Which root the home page shows and which main control the start screen shows.

#include "core/state/game_state.h"
#include "ui/screens/home/app_home.h"
#include "ui/screens/start/start_screen.h"

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

// Both choices are ordered rules where the first that holds decides, and each table sets several
// conditions at once to show which one wins. The root is chosen from a GameState filled by hand
// plus a flag for a waiting challenge; the start screen's control is chosen from four plain flags.
// This helper makes fighters with nothing but an id and a name.
Fighter fighter(const char* id) {
  return Fighter({.id = id, .name = id});
}

TEST(HomeRoot, FirstMatchWins) {
  struct Case {
    bool firstRun;
    bool active;
    int roster;
    bool challenge;
    HomeRoot expected;
  };
  const Case cases[] = {
      {true, true, 1, true, HomeRoot::CharacterSelection},  // first run beats a pending challenge
      {false, true, 1, true, HomeRoot::ChallengeLaunch},
      {false, false, 2, true, HomeRoot::Roster},  // a challenge needs an active fighter
      {false, true, 1, false, HomeRoot::Dashboard},
      {false, false, 2, false, HomeRoot::Roster},
      {false, false, 0, false, HomeRoot::CharacterSelection},
  };
  for (const auto& c : cases) {
    GameState s;
    s.isFirstRun = c.firstRun;
    // The first fighter is always "a", so the active fighter set below is also in the roster.
    for (int i = 0; i < c.roster; ++i) s.roster.push_back(fighter(i == 0 ? "a" : "b"));
    if (c.active) s.activeFighter = fighter("a");
    EXPECT_EQ(homeRootFor(s, c.challenge), c.expected)
        << c.firstRun << c.active << c.roster << c.challenge;
  }
}

TEST(StartScreenControl, ChosenInOrderAndTheErrorOnlyMattersBeforeStart) {
  struct Case {
    bool update, canStart, challenge, error;
    MainControl expected;
  };
  // The first row sets every flag, so Update outranks the rest. An error changes nothing once
  // starting is possible, as the second row shows, and turns into Retry only when it is not.
  const Case cases[] = {
      {true, true, true, true, MainControl::Update},
      {false, true, false, true, MainControl::Start},
      {false, true, true, false, MainControl::AcceptChallenge},
      {false, false, true, false, MainControl::Connecting},
      {false, false, false, true, MainControl::Retry},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mainControlFor(c.update, c.canStart, c.challenge, c.error), c.expected)
        << c.update << c.canStart << c.challenge << c.error;
  // Until the server's version is known, its place is held by dots.
  EXPECT_EQ(versionLine(std::nullopt), QStringLiteral("C: 1.0.0+232  S: ..."));
  EXPECT_EQ(versionLine(QStringLiteral("2.1")), QStringLiteral("C: 1.0.0+232  S: 2.1"));
}

}  // namespace
}  // namespace grivvet::app
