// Roster, recruit and shop rules: badges and the seen list, the grid that grows with the roster,
// species status order, recruit names, chest prices and drop-rate rows.

#include "ui/screens/recruit/recruit_screen.h"
#include "ui/screens/roster/roster_screen.h"
#include "ui/screens/shop/shop_screen.h"

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

using S = Species;

// Plain lists of species names, roster sizes, gold and levels go into the screens' rule functions,
// and the answers are checked mostly at the values where they change. The species rules build on
// one another: the badge counts what the seen list lacks, and marking a visit extends that list
// until the count is zero. Nothing here opens a screen or keeps state between tests.
TEST(Roster, RecruitBadgeCountsUnseenNonStarterSpecies) {
  const std::vector<std::string> unlocked = {"bear", "wolf", "owl", "dragon"};
  EXPECT_EQ(recruitBadgeCount(unlocked, {"owl"}), 1);  // wolf
  // Wolf and owl count. Bear is a starter and never does, and dragon adds nothing to the badge
  // either.
  EXPECT_EQ(recruitBadgeCount(unlocked, {}), 2);
  EXPECT_EQ(recruitBadgeCount({}, {}), 0);
  const auto seen = markUnlockedSeen({"owl"}, unlocked);
  // Names already seen keep their place and new ones follow in unlock order. Dragon is stored too,
  // although the badge ignores it.
  EXPECT_EQ(seen, (QStringList{"owl", "bear", "wolf", "dragon"}));
  EXPECT_EQ(recruitBadgeCount(unlocked, seen), 0);
  EXPECT_EQ(markUnlockedSeen(seen, unlocked), seen);  // a second visit changes nothing
}

TEST(Roster, EveryFighterHasACell) {
  struct Case {
    std::size_t fighters;
    int cells;
  };
  // There are at least 16 cells, and beyond that the count rounds up to a multiple of four: 17
  // fighters need 20 cells, and 21 need 24.
  for (const Case& c : {Case{0, 16}, Case{16, 16}, Case{17, 20}, Case{20, 20}, Case{21, 24}})
    EXPECT_EQ(rosterCellCount(c.fighters), c.cells) << c.fighters;
}

TEST(Recruit, StartersThenUnlockedThenLockedInCatalogueOrder) {
  const auto fresh = recruitGridOrder({});
  ASSERT_EQ(fresh.size(), 20u);
  // The starters are bear, lizard and fox. With nothing unlocked, badger is next as the first
  // locked species.
  EXPECT_THAT(std::vector<Species>(fresh.begin(), fresh.begin() + 4),
              ::testing::ElementsAre(S::bear, S::lizard, S::fox, S::badger));

  // Bat comes before owl because the catalogue decides, not the order of unlocking. "nonsense"
  // matches no species and is skipped, and "Fox" does not move or repeat the starter.
  const auto order = recruitGridOrder({"owl", "bat", "nonsense", "Fox"});
  EXPECT_THAT(std::vector<Species>(order.begin(), order.begin() + 6),
              ::testing::ElementsAre(S::bear, S::lizard, S::fox, S::bat, S::owl, S::badger));
  EXPECT_EQ(speciesStatus(S::fox, {"fox"}), SpeciesStatus::starter);
  EXPECT_EQ(speciesStatus(S::owl, {"OWL"}), SpeciesStatus::unlocked);
  EXPECT_EQ(speciesStatus(S::owl, {"owl "}), SpeciesStatus::locked);  // nothing is trimmed
}

TEST(Recruit, NamesAndStatBars) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Length is judged after trimming and must be 3 to 12: the padded abc counts as 3, three spaces
  // count as 0, and 13 letters are too many.
  for (const Case& c :
       {Case{"ab", false}, Case{"   ", false}, Case{"abc", true}, Case{"  abc  ", true},
        Case{"abcdefghijkl", true}, Case{"abcdefghijklm", false}})
    EXPECT_EQ(recruitNameValid(QString::fromLatin1(c.text)), c.valid) << c.text;
  EXPECT_EQ(statBarColour(0.8), 0xFF4ADE80u);
  // Exactly 0.75 no longer gets the colour of 0.8.
  EXPECT_EQ(statBarColour(0.75), 0xFFFFD700u);
  EXPECT_EQ(statBarColour(0.5), 0xFFFF8C00u);
  EXPECT_EQ(statBarColour(0.25), 0xFFFF4444u);
}

TEST(Shop, PricesDecideTheButtons) {
  struct Case {
    std::int64_t gold;
    bool common, rare, legendary;
  };
  // Gold equal to the price is enough: 299 buys nothing and 300 buys the first chest.
  for (const Case& c : {Case{299, false, false, false}, Case{300, true, false, false},
                        Case{600, true, true, false}, Case{1200, true, true, true}}) {
    EXPECT_EQ(canAfford(c.gold, 0), c.common) << c.gold;
    EXPECT_EQ(canAfford(c.gold, 1), c.rare) << c.gold;
    EXPECT_EQ(canAfford(c.gold, 2), c.legendary) << c.gold;
  }
  EXPECT_EQ(chestTiers()[2].price, 1200);
}

TEST(Shop, DropRatesByLevel) {
  using R = DropRateRow;
  auto rare = [](int tier, std::int64_t level) {
    // The tier 2 table opens with its GUARANTEED row, which pushes the Rare row from index 2 to 3.
    return dropRates(tier, level)[tier == 2 ? 3 : 2];
  };
  EXPECT_EQ(rare(0, 2), (R{"Rare", "8%"}));
  EXPECT_EQ(rare(0, 3), (R{"Rare", "2%"}));
  EXPECT_EQ(dropRates(0, 20)[1], (R{"Epic", "1%"}));
  // A rate that has fallen to 0% keeps its row.
  EXPECT_EQ(dropRates(1, 20).back(), (R{"Common", "0%"}));
  struct Guarantee {
    std::int64_t level;
    const char* value;
  };
  // The guarantee changes at level 20 itself; 19 still gives Rare.
  for (const Guarantee& g :
       {Guarantee{19, "1 x Rare"}, Guarantee{20, "1 x Epic"}, Guarantee{35, "1 x Legendary"}}) {
    const auto rows = dropRates(2, g.level);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (R{"GUARANTEED", g.value})) << g.level;
  }
  EXPECT_EQ(dropRates(2, 35)[1], (R{"Legendary", "5%"}));
  EXPECT_EQ(dropRateColour("Legendary"), QColor(0xFFFFD700));
  EXPECT_EQ(dropRateColour("GUARANTEED"), QColor(Qt::white));
}

}  // namespace
}  // namespace grivvet::app
