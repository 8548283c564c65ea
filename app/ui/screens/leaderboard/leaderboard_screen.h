#pragma once
// The leaderboard's rules that need no widget: the board of a level, the Friends board, the
// renumbering, the rank rise and the scroll offsets.

#include "protocol/friend_entry.h"
#include "protocol/leaderboard_entry.h"
#include "simulation/fighter.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grivvet::app {

inline constexpr double kLeaderboardRowStride = 108;

// "Training" below level 50, "Gladiator" to 98, "Champion" from 99.
std::string leaderboardFor(std::int64_t level);
// The friends and the player's own row, scored rows first by score, the rest by level.
std::vector<protocol::LeaderboardEntry> friendsBoard(
    const std::vector<protocol::FriendEntry>& friends, const std::optional<Fighter>& me);
// Rank i + 1 at index i, every other field kept.
void renumber(std::vector<protocol::LeaderboardEntry>& rows);
// The rise of the player's row (from index, to index), when it climbed on a ranked board.
std::optional<std::pair<int, int>> riseIndices(const std::vector<protocol::LeaderboardEntry>& rows,
                                               const std::string& viewerId,
                                               const std::string& board);
// The scroll offset that centres row i in a viewport that high.
double centeredOffset(int index, double viewport, double maxScroll);
// The rank the rising row shows at eased time t.
int risingRank(int fromIndex, std::int64_t rank, double t);

}  // namespace grivvet::app
