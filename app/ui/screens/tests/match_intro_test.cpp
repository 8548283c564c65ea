// The match intro's pure parts: the diagonal cut, distinct themes, the confetti burst and the
// pop-in schedule of each half; and the battle preload the intro starts.

#include "ui/screens/fight_road/match_intro_screen.h"

#include "battle_preloader.h"
#include "fx/character/cutin_preloader.h"
#include "grivvet/state/providers.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/routes.h"
#include "ui_test_support.h"

#include <chrono>

#include <gmock/gmock.h>

#include <cmath>

namespace grivvet::app {
namespace {

// The pure helpers are called directly with a fixed page size, a seeded generator or a start
// factor, and their results are compared with worked values or ranges. The last test instead
// mounts the whole intro screen in a harness, drives its timers by hand and reads what the two
// preloaders report. Those reports are static state shared by the process, so that test clears
// them before it starts and again when it ends.
TEST(MatchIntro, TheTwoHalvesCoverThePageSplitByTheLine) {
  const QSizeF page(1280, 720);
  const auto left = diagonalClip(IntroSide::left, page);
  const auto right = diagonalClip(IntroSide::right, page);
  struct Case {
    QPointF at;
    bool inLeft;
  };
  // The line runs from (768, 0) to (512, 720).
  const Case cases[] = {{{760, 5}, true},    {{776, 5}, false}, {{505, 715}, true},
                        {{520, 715}, false}, {{10, 360}, true}, {{1270, 360}, false},
                        {{645, 360}, false}, {{635, 360}, true}};
  // Every point sits a few pixels from the line. At y = 5 the line is at x = 766.2, between 760
  // and 776; at y = 360 it is at 640, between 635 and 645; at y = 715 it is at 513.8, between 505
  // and 520.
  for (const auto& c : cases) {
    EXPECT_EQ(left.contains(c.at), c.inLeft) << c.at.x() << "," << c.at.y();
    // The right clip must be the complement of the left: a point in both halves would be drawn
    // twice, and a point in neither would leave a gap.
    EXPECT_EQ(right.contains(c.at), !c.inLeft) << c.at.x() << "," << c.at.y();
  }
}

TEST(MatchIntro, ThemesAlwaysDifferPatternsMayNot) {
  std::mt19937 rng(7);
  bool samePattern = false;
  for (int i = 0; i < 500; ++i) {
    const auto t = chooseIntroThemes(rng);
    EXPECT_NE(t.leftTheme, t.rightTheme);
    EXPECT_GE(t.leftTheme, 0);
    EXPECT_LT(t.rightTheme, int(kit::backgroundThemes().size()));
    // One match in the 500 draws is enough. The fixed seed gives the same draws on each run, so
    // this does not pass or fail by luck.
    samePattern |= t.leftPattern == t.rightPattern;
  }
  EXPECT_TRUE(samePattern);
}

TEST(MatchIntro, ConfettiBurstsFromTheMiddleWithinItsRanges) {
  std::mt19937 rng(3);
  const auto particles = introConfetti(rng);
  ASSERT_EQ(particles.size(), 60u);
  for (const auto& p : particles) {
    EXPECT_EQ(p.origin, QPointF(0.5, 0.5));
    const double speed = std::hypot(p.velocity.x(), p.velocity.y());
    // The speed is rebuilt from its x and y parts, and rounding can put it a hair under 0.4, hence
    // the tolerance.
    EXPECT_GE(speed, 0.4 - 1e-9);
    EXPECT_LT(speed, 1.2);
    EXPECT_GE(p.size, 4);
    EXPECT_LT(p.size, 10);
    EXPECT_GE(p.spin, -0.1);
    EXPECT_LT(p.spin, 0.1);
    EXPECT_EQ(p.rotation, 0);
  }
}

TEST(MatchIntro, PopInScheduleOfEachHalf) {
  struct Case {
    double factor;
    IntroSide side;
    int image, level, stat0, stat4, item0, item1, move0, move2;
  };
  // Times are in milliseconds and start at factor * 10000, so 0.14 gives 1400. The level follows
  // 500 later on the left but 1000 later on the right, then the stats start after 500 and come 500
  // apart. Items wait 4000 after the last stat on the left and 500 on the right, so with factors
  // 0.14 and 0.44 both halves reach their items together: 4400 + 4000 = 7900 + 500 = 8400.
  const Case cases[] = {
      {0.14, IntroSide::left, 1400, 1900, 2400, 4400, 8400, 8600, 8900, 9300},
      {0.44, IntroSide::right, 4400, 5400, 5900, 7900, 8400, 8600, 8900, 9300},
      {0, IntroSide::left, 0, 500, 1000, 3000, 7000, 7200, 7500, 7900},  // the detail view
      {0, IntroSide::right, 0, 1000, 1500, 3500, 4000, 4200, 4500, 4900},
  };
  for (const auto& c : cases) {
    const auto d = introSideDelays(c.factor, c.side);
    EXPECT_EQ(d.image, c.image);
    EXPECT_EQ(d.name, c.image);
    EXPECT_EQ(d.level, c.level);
    EXPECT_EQ(d.stat(0), c.stat0);
    EXPECT_EQ(d.stat(4), c.stat4);
    EXPECT_EQ(d.item(0), c.item0);
    EXPECT_EQ(d.item(1), c.item1);
    // Moves start 500 after the first item and come 200 apart, so move(2) is 400 after move(0).
    EXPECT_EQ(d.move(0), c.move0);
    EXPECT_EQ(d.move(2), c.move2);
  }
}

// The intro preloads both fighters and both species' cut-ins while it plays, so the battle's load
// after it only waits for what is loaded or under way.
TEST(MatchIntroPreload, TheIntroPreloadsBothFightersAndBothSpeciesCutIns) {
  game::BattlePreloader::reset();
  game::CutInPreloader::resetLastReport();
  Fighter player = GrivvetConfig::getArchetypeBySpecies(Species::bear)->createFighter();
  Fighter enemy = GrivvetConfig::getArchetypeBySpecies(Species::frog)->createFighter();
  player.id = "intro-player";
  enemy.id = "intro-enemy";
  // Declared before the harness so that it is destroyed after it; the mounted tree is built on
  // this container.
  state::ProviderContainer container;
  ui::testing::UiHarness h(state::ProviderScope::make(container, matchIntroScreen(
                                                                     player, enemy, [] {}, 5)),
                           QSize(1280, 720));
  const auto& reports = game::BattlePreloader::lastReports();
  const auto& cutIns = game::CutInPreloader::lastReport();
  // Loading finishes over several turns, so the test alternates timer steps with pumping. It stops
  // as soon as the cut-in report appears and gives up after 600 steps of 17 ms, 10.2 s of driven
  // time. cutIns is bound by reference, which is how the loop sees the report arrive.
  for (int i = 0; i < 600 && !cutIns; ++i) {
    h.timers.advance(std::chrono::milliseconds(17));
    h.pump();
  }
  EXPECT_TRUE(reports.count(QStringLiteral("intro-player")));
  EXPECT_TRUE(reports.count(QStringLiteral("intro-enemy")));
  // A fatal check, because the loop may have ended without a report and the next lines dereference
  // it.
  ASSERT_TRUE(cutIns);
  for (const char* id : {"cutin_bear_px_timeline", "cutin_frog_px_timeline"})
    EXPECT_TRUE(cutIns->assets.timelines.count(id)) << id;
  game::BattlePreloader::reset();
  game::CutInPreloader::resetLastReport();
}

}  // namespace
}  // namespace grivvet::app
