#pragma once
// RewardCard: the collectible-card look of one reward option (frame sized from the screen width,
// a glow for epic and legendary, a slow pulse for legendary, the NEW or UPGRADE badge the server
// decided, the rarity written out, and the option's content). RewardPopupOverlay: the short
// pop-up of a taken reward on the dashboard; it grows in, holds, swells and fades in 1.5 s.

#include "grivvet/ui/basic.h"
#include "models/reward_option.h"

#include <functional>

namespace grivvet::app {

// Card size for a screen width: w = clamp(0.2 × width, 240, 600), h = 1.62 × w.
QSizeF rewardCardSize(double screenWidth);
// How far the epic and legendary glow reaches outside a card of this width.
double rewardCardGlowReach(double cardWidth);
// The card's accent: the option's own colour when it has one, else its rarity colour.
QColor rewardCardColor(const RewardOption& option);
// "UPGRADE" or "NEW": exactly one of them, as the server set it.
QString rewardBadgeText(const RewardOption& option);
// The badge's colour for an upgrade or a new reward.
QColor rewardBadgeColor(bool upgrade);

// Decodes and tints the art a card of this option first draws, so its first frame does not.
void warmRewardCardArt(const RewardOption& option);

class RewardCard final : public ui::StatefulWidget {
 public:
  struct Args {
    RewardOption option;
    std::function<void()> onSelect;
    bool showShadow = true;
    ActionPtr currentAction;
    bool showSelect = true;
    // Paints the card once and draws that picture under hover, pulse and any outer transform
    // (resampled, so edges are a little softer than painting at each scale).
    bool snapshot = false;
    ui::Key key;
  };
  explicit RewardCard(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<RewardCard>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// The pop-up's scale and opacity at t seconds (0 … 1.5).
struct RewardPopupFrame {
  double scale, opacity;
};
RewardPopupFrame rewardPopupFrame(double seconds);

class RewardPopupOverlay final : public ui::StatefulWidget {
 public:
  struct Args {
    RewardOption option;
    std::function<void()> onComplete;
    double width = 300, height = 300;
    ui::Key key;
  };
  explicit RewardPopupOverlay(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<RewardPopupOverlay>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::app
