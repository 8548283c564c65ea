#pragma once
// The dashboard's character panel: the shown fighter standing in a small live scene, with the
// LVL box, name plaque, gold box and XP bar over it. The dashboard hands it new values during a
// reward sequence; the gold and XP boxes count up to them with ticks, the LVL box bounces and a
// sunburst flares behind the fighter on a level-up. Taps on gold or XP skip their count.

#include "engine/game.h"
#include "grivvet/ui/framework.h"
#include "simulation/fighter.h"

#include <QColor>
#include <QSizeF>

#include <functional>
#include <memory>

class QPainter;

namespace grivvet::game {
class FighterComponent;
}

namespace grivvet::app {

// Below this width the gold box sits beside LVL and the name gets its own row.
inline constexpr double kCharacterPanelWideFrom = 240;
inline bool characterPanelIsNarrow(double width) {
  return width < kCharacterPanelWideFrom;
}
// The XP bar's maximum: 100 per level, at least 100.
std::int64_t characterPanelXpToNextLevel(std::int64_t level);
// The preview fighter's scale for a scene viewport: 0.9 of the shorter side over 256 px,
// within 0.5 … 3.
double dashboardPreviewScale(QSizeF viewport);
// The level-up sunburst over a box of `size`: sixteen rays from its centre, `scale` times as long
// as its diagonal, turned by `angle`, hard-edged and cut at the box; the same pixels as drawing
// them into a layer of the box and drawing that.
void paintLevelUpSunburst(QPainter& painter, QSizeF size, QColor color, double angle, double scale);
// The tick pitch of a count at linear progress t (0 … 1).
inline double characterPanelTickPitch(double t) {
  return 0.8 + 0.7 * t;
}

// A scene of one fighter standing on the bottom edge of its viewport, scaled to it.
class DashboardPreviewGame final : public Game {
 public:
  explicit DashboardPreviewGame(Fighter fighter);
  ~DashboardPreviewGame() override;
  const Fighter& fighter() const { return *fighter_; }
  game::FighterComponent* fighterComponent() const { return component_; }
  QCoro::Task<> onLoad() override;
  void onGameResize(QSizeF size) override;
  std::optional<std::uint64_t> drawingKey() const override;

 private:
  void place(QSizeF size);
  std::shared_ptr<Fighter> fighter_;
  game::FighterComponent* component_ = nullptr;
};

class DashboardCharacterPanel final : public ui::StatefulWidget {
 public:
  struct Args {
    Fighter displayFighter;
    double scale = 36;  // the size unit of the boxes, px
    std::function<void()> onTap;
    bool isLevelingUp = false;
    std::function<void()> onGoldSkip, onXpSkip;
    int badgeCount = 0;
    ui::Key key;
  };
  explicit DashboardCharacterPanel(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) {
    return std::make_shared<DashboardCharacterPanel>(std::move(a));
  }
  std::shared_ptr<ui::State> createState() const override;
  Args args;

  // The keys of the parts a test or a screenshot looks for.
  static inline const char* kGoldText = "character_gold";
  static inline const char* kXpText = "character_xp";
  static inline const char* kLevelText = "character_level";
  static inline const char* kNameText = "character_name";
  static inline const char* kSunburst = "character_sunburst";
  static inline const char* kPreview = "character_preview";
};

}  // namespace grivvet::app
