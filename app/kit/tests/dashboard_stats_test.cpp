// The STATS panel's rows and height rule, and the rank arrow's direction and colour.

#include "kit/widgets/dashboard_stats_panel.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

TEST(DashboardStatsRules, RowsHeightAndArrows) {
  // Both heights below are 0.18 of the panel's: 200 gives 36 and 50 gives 9. At 40 the same share
  // would be 7.2, but the rule returns no height at all.
  EXPECT_FALSE(statsPanelRowHeight(40));
  EXPECT_DOUBLE_EQ(*statsPanelRowHeight(200), 36);
  EXPECT_DOUBLE_EQ(*statsPanelRowHeight(50), 9);

  // The aether value goes in last but comes out as the second row, so the rows do not follow the
  // order of the fields.
  const auto rows = statsPanelRows(Stats{120, 15, 9, 11, 100});
  struct Want {
    const char* label;
    std::int64_t value;
    QRgb color;
    int row, column;
    bool striped;
  };
  const Want want[] = {{"HP", 120, 0xFFF44336, 0, 0, false},
                       {"AET", 100, 0xFFFFEB3B, 0, 1, true},
                       {"ATK", 15, 0xFFFF9800, 0, 2, false},
                       {"DEF", 9, 0xFF2196F3, 0, 3, true},
                       {"SPD", 11, 0xFF4CAF50, 1, 0, false}};
  // Stops here on a mismatch, since the loop indexes want by the row count.
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, QString::fromLatin1(want[i].label));
    EXPECT_EQ(rows[i].value, want[i].value) << want[i].label;
    EXPECT_EQ(rows[i].color, QColor::fromRgba(want[i].color)) << want[i].label;
    EXPECT_EQ(rows[i].iconRow, want[i].row);
    EXPECT_EQ(rows[i].iconColumn, want[i].column);
    EXPECT_EQ(rows[i].striped, want[i].striped);
  }

  // Only the sign picks the arrow; no change and no known change both give none.
  EXPECT_EQ(rankArrowOf(-3), RankArrow::down);
  EXPECT_EQ(rankArrowOf(2), RankArrow::up);
  EXPECT_EQ(rankArrowOf(0), RankArrow::none);
  EXPECT_EQ(rankArrowOf(std::nullopt), RankArrow::none);
  EXPECT_EQ(rankArrowColor(RankArrow::down), QColor(0xFFC62828));
  EXPECT_EQ(rankArrowColor(RankArrow::up), QColor(0xFF43A047));
}

}  // namespace
}  // namespace grivvet::kit
