#pragma once
// The dashboard's STATS body (DashboardStatsPanel: one rolling row per stat with its icon and a
// tap-to-explain tooltip) and the two rank markers of the leaderboard: RankChangeArrow, a tiny
// up or down triangle, and RankUpBubble, a pulsing green "+N" bubble.

#include "grivvet/ui/basic.h"
#include "simulation/fighter.h"

#include <QImage>

#include <optional>

namespace grivvet::kit {

// Tints the stat icon sheet as the rows draw it, so the first panel shown need not.
void warmStatsPanelIcons(const QImage& icons);
// Tints the digits of every row's colour: the values count up through all ten.
void warmStatsPanelValues();

// The row height for a panel height: 0.18 × height; none below 50 px (nothing is drawn).
std::optional<double> statsPanelRowHeight(double height);

struct StatsPanelRow {
  QString label;
  std::int64_t value;
  QColor color;
  int iconRow, iconColumn;
  bool striped;
};
std::vector<StatsPanelRow> statsPanelRows(const Stats& stats);

ui::WidgetPtr DashboardStatsPanel(const Fighter& fighter, QImage statsIcons, const Stats& stats);

// Up in green for a positive direction, down in red for a negative one; none for 0 or none.
enum class RankArrow { none, up, down };
RankArrow rankArrowOf(std::optional<int> direction);
QColor rankArrowColor(RankArrow arrow);
ui::WidgetPtr RankChangeArrow(std::optional<int> direction);

class RankUpBubble final : public ui::StatefulWidget {
 public:
  explicit RankUpBubble(int placesGained, ui::Key key = {})
      : StatefulWidget(std::move(key)), placesGained(placesGained) {}
  static ui::WidgetPtr make(int placesGained) {
    return std::make_shared<RankUpBubble>(placesGained);
  }
  std::shared_ptr<ui::State> createState() const override;
  int placesGained;
};

}  // namespace grivvet::kit
