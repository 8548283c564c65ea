#pragma once
// The short celebration after a recruit reward is claimed: a framed card pops in with the chest's
// tier or the gold amount, holds, shrinks and fades, and closes its own dialog after 2.2 s.

#include "grivvet/ui/basic.h"
#include "grivvet/ui/future.h"

#include <QColor>
#include <QString>

#include <any>
#include <cstdint>
#include <optional>

namespace grivvet::app {

inline constexpr double kClaimOverlaySeconds = 2.2;

// A chest's tint by tier: gold for 2, light blue for 1, none for any other.
std::optional<QColor> chestTierColor(std::int64_t chestTier);

// What the card says; a negative chest tier means a gold reward.
struct ClaimRewardLook {
  bool chest = false;
  QString headline;  // "CHEST EARNED!" or "GOLD CLAIMED!"
  QString amount;    // "RARE CHEST" or "+150g"
  QColor amountColor;
  std::optional<QColor> chestTint;
};
ClaimRewardLook claimRewardLook(std::int64_t gold, std::int64_t chestTier);

struct ClaimOverlayFrame {
  double scale = 0, opacity = 0;
};
// The card's scale and opacity at `seconds` since the overlay opened.
ClaimOverlayFrame claimOverlayFrame(double seconds);

ui::WidgetPtr claimRewardOverlay(std::int64_t gold, std::int64_t chestTier);

// Opens the overlay as a modal dialog (barrier black at 54 %); the future completes when it has
// closed, by itself or by a tap outside the card.
ui::Future<std::any> showClaimRewardOverlay(ui::BuildContext& context, std::int64_t gold,
                                            std::int64_t chestTier);

}  // namespace grivvet::app
