// The leaderboard's rules: the board of a level, the Friends board's order, renumbering, the
// rank rise's indices and counted ranks, and the centred scroll offsets.

#include <gtest/gtest.h>

#include "ui/screens/leaderboard/leaderboard_screen.h"

using namespace grivvet;
using namespace grivvet::app;

namespace {

// Each case feeds a small hand-made board or friend list to the leaderboard's free functions and
// checks the plain values that come back, so no screen is built. The helper here names the rows
// f0, f1 and so on, turns the row at viewerAt into "me", and renumbers last, so the viewer's rank
// becomes viewerAt + 1 whatever the row held before. The rise cases depend on that: they compare
// this fresh rank with the previous rank passed in.
std::vector<protocol::LeaderboardEntry> board(int n, int viewerAt, std::optional<int> previous) {
  std::vector<protocol::LeaderboardEntry> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    rows[std::size_t(i)].fighterId = "f" + std::to_string(i);
    rows[std::size_t(i)].rank = 100 + i;  // the server's ranks are ignored
  }
  rows[std::size_t(viewerAt)].fighterId = "me";
  if (previous) rows[std::size_t(viewerAt)].previousRank = *previous;
  renumber(rows);
  return rows;
}

}  // namespace

TEST(Leaderboard, BoardOfALevel) {
  struct Case {
    std::int64_t level;
    const char* board;
  };
  for (const Case c : {Case{1, "Training"}, Case{49, "Training"}, Case{50, "Gladiator"},
                       Case{98, "Gladiator"}, Case{99, "Champion"}, Case{120, "Champion"}})
    EXPECT_EQ(leaderboardFor(c.level), c.board) << c.level;
}

TEST(Leaderboard, FriendsScoredFirstThenByLevelAndRenumbered) {
  auto friendOf = [](std::string id, std::optional<std::int64_t> score,
                     std::optional<std::int64_t> level) {
    protocol::FriendEntry f;
    f.fighterId = std::move(id);
    f.name = f.fighterId;
    f.score = score;
    f.fighterLevel = level;
    f.fighterSpecies = "owl";
    return f;
  };
  const Fighter me(Fighter::Init{
      .id = "me", .name = "Me", .level = 4, .score = 0, .battleHistory = {true, false, true}});
  // Scores 120 and 50 put d and b first despite their levels 1 and 2. The other three follow by
  // level: a with 9, me with 4, c with 1.
  auto rows = friendsBoard({friendOf("a", 0, 9), friendOf("b", 50, 2),
                            friendOf("c", std::nullopt, std::nullopt), friendOf("d", 120, 1)},
                           me);
  renumber(rows);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.fighterId);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "a", "me", "c"}));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].rank, std::int64_t(i) + 1);
  EXPECT_EQ(rows[4].level, 1);  // a friend without a level counts as level 1
  EXPECT_EQ(rows[3].wins, 2);
  EXPECT_EQ(rows[3].losses, 1);
  EXPECT_EQ(rows[0].league, "Friends");
}

TEST(Leaderboard, RiseIndicesAndCountedRanks) {
  EXPECT_EQ(riseIndices(board(10, 4, 9), "me", "Gladiator"), std::make_pair(8, 4));
  // Ranks count from 1 and indices from 0, so previous rank 9 starts at index 8. Previous rank 50
  // lies past this board of 20 rows, so the start is held at the last index, 19.
  EXPECT_EQ(riseIndices(board(20, 4, 50), "me", "Training"), std::make_pair(19, 4));
  EXPECT_FALSE(riseIndices(board(10, 4, 9), "me", "Friends"));
  EXPECT_FALSE(riseIndices(board(10, 4, 5), "me", "Training"));  // unchanged
  EXPECT_FALSE(riseIndices(board(10, 4, 3), "me", "Training"));  // worse
  EXPECT_FALSE(riseIndices(board(10, 4, std::nullopt), "me", "Training"));
  EXPECT_FALSE(riseIndices(board(10, 4, 9), "", "Training"));
  std::vector<int> shown;
  // The first argument is an index and the second a rank: index 8 shows as rank 9, and the count
  // falls by one each quarter until it reaches 5.
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) shown.push_back(risingRank(8, 5, t));
  EXPECT_EQ(shown, (std::vector<int>{9, 8, 7, 6, 5}));
}

TEST(Leaderboard, CentredOffsets) {
  EXPECT_DOUBLE_EQ(centeredOffset(0, 500, 2000), 0);
  // 1080 is 10 * 108 and 196 is (500 - 108) / 2. The same sum gives -188 for row 0 and 4132 for
  // row 40, which are held to 0 and to the limit 2000.
  EXPECT_DOUBLE_EQ(centeredOffset(10, 500, 2000), 1080 + 8 - 196);
  EXPECT_DOUBLE_EQ(centeredOffset(40, 500, 2000), 2000);
}
