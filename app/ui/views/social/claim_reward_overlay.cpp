/*
 * Turns a claimed reward into a short animated card that closes itself. What the card says and how
 * it looks at a given moment come from two plain functions of their arguments, so both can be
 * checked without a running animation. The state's controller runs once from 0 to 1, and its
 * value, scaled to seconds, picks the frame. The end of the run and a tap outside the card lead to
 * the same close(), which must cope with a route that has already gone.
 */
#include "ui/views/social/claim_reward_overlay.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "ui/views/social/social_look.h"

#include <algorithm>

namespace grivvet::app {

using namespace grivvet::ui;

namespace {
const QColor kGold(0xFFFFD700);
const QColor kPaleGreen(0xFFDCEDC8);
}  // namespace

std::optional<QColor> chestTierColor(std::int64_t chestTier) {
  if (chestTier == 2) return kGold;
  if (chestTier == 1) return QColor(0xFFADD8E6);
  return std::nullopt;
}

// The sign of the tier picks the branch, and the other value is ignored: (150, -1) gives "+150g",
// while (150, 1) gives "RARE CHEST" in light blue. Tier 0 and tiers above 2 count as COMMON,
// without a tint and with the pale green text.
ClaimRewardLook claimRewardLook(std::int64_t gold, std::int64_t chestTier) {
  ClaimRewardLook look;
  look.chest = chestTier >= 0;
  if (!look.chest) {
    look.headline = QStringLiteral("GOLD CLAIMED!");
    look.amount = QStringLiteral("+%1g").arg(gold);
    look.amountColor = kPaleGreen;
    return look;
  }
  const QString word = chestTier == 2   ? QStringLiteral("LEGENDARY")
                       : chestTier == 1 ? QStringLiteral("RARE")
                                        : QStringLiteral("COMMON");
  look.headline = QStringLiteral("CHEST EARNED!");
  look.amount = word + QStringLiteral(" CHEST");
  look.chestTint = chestTierColor(chestTier);
  look.amountColor = look.chestTint.value_or(kPaleGreen);
  return look;
}

ClaimOverlayFrame claimOverlayFrame(double seconds) {
  using Seq = TweenSequence<double>;
  // The weights add up to 100, so they are percentages of 2.2 s: the card grows until 0.44 s,
  // settles at full size by 0.66 s, holds until 1.76 s and then shrinks. easeOutBack runs past its
  // end value, so the card is briefly larger than 1.15.
  static const Seq scale({{{0, 1.15}, 20, Curves::easeOutBack},
                          {{1.15, 1.0}, 10},
                          {{1.0, 1.0}, 50},
                          {{1.0, 0.8}, 20, Curves::easeIn}});
  // The fade-out has the same last 20 % as the shrinking above, so both start at 1.76 s; change
  // the weights together.
  static const Seq opacity({{{0, 1}, 10}, {{1, 1}, 70}, {{1, 0}, 20}});
  // Times before the start or after the end give the first or last frame. At 1.98 s t is 0.9,
  // halfway through the last step.
  const double t = std::clamp(seconds / kClaimOverlaySeconds, 0.0, 1.0);
  return {scale.transform(t), std::clamp(opacity.transform(t), 0.0, 1.0)};
}

namespace {

// Each branch is given the size 64, including the blank box used when the icon sheet is not
// loaded, so the card's layout does not depend on the assets.
WidgetPtr picture(const ClaimRewardLook& look) {
  if (look.chest)
    return squareImage(QStringLiteral("assets/images/ui/chest_closed.png"), 64, look.chestTint);
  const auto sheets = AppAssetLoader::spriteSheets();
  if (!sheets || !sheets->contains(QStringLiteral("stats_icons")))
    return SizedBox::make({.width = 64, .height = 64});
  return kit::SpriteIcon(sheets->value(QStringLiteral("stats_icons")), 1 * 4 + 1, 64);
}

WidgetPtr card(const ClaimRewardLook& look) {
  auto column = Column({.mainAxisSize = MainAxisSize::Min,
                        .children = {picture(look), SizedBox::make({.height = 12}),
                                     Text::make({.text = look.headline,
                                                 .style = socialPixel(12, kGold),
                                                 .textAlign = TextAlign::Center}),
                                     SizedBox::make({.height = 16}),
                                     Text::make({.text = look.amount,
                                                 .style = socialPixel(14, look.amountColor),
                                                 .textAlign = TextAlign::Center})}});
  auto framed = kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xFF3E2723), .border = {3, 12, kGold, 3}},
       .padding = EdgeInsets::symmetric(32, 24),
       .child = column});
  // The glow is soft, which the stepped frame's own shadows are not.
  auto glowing = DecoratedBox::make(
      {.decoration = {.borderRadius = BorderRadius::circular(12),
                      .boxShadow = {BoxShadow{
                          .color = QColor(255, 215, 0, 77), .blurRadius = 24, .spreadRadius = 4}}},
       .child = framed});
  // Taps on the card itself do not close the overlay.
  return GestureDetector::make(
      {.onTap = [] {}, .behavior = HitTestBehavior::Opaque, .child = glowing});
}

class ClaimRewardOverlay final : public StatefulWidget {
 public:
  ClaimRewardOverlay(std::int64_t gold, std::int64_t chestTier)
      : gold(gold), chestTier(chestTier) {}
  std::shared_ptr<State> createState() const override;
  std::int64_t gold, chestTier;
};

class ClaimRewardOverlayState final : public StateOf<ClaimRewardOverlay> {
 public:
  void initState() override {
    // Created here and not in the field's initialiser, because the controller needs the state's
    // context.
    controller_ = std::make_unique<AnimationController>(context(), kClaimOverlaySeconds);
    auto* self = this;
    // The listener is added before forward(), so the end of the run cannot be missed. mounted() is
    // checked because close() looks up the route through the context.
    controller_->addStatusListener([self](AnimationStatus s) {
      if (s == AnimationStatus::Completed && self->mounted()) self->close();
    });
    controller_->forward();
  }
  void dispose() override { controller_->dispose(); }

  WidgetPtr build(BuildContext&) override {
    // The card is built once per build and captured; each tick only wraps the same card in a new
    // opacity and scale.
    auto content = card(claimRewardLook(widget().gold, widget().chestTier));
    auto* self = this;
    auto animated = AnimatedBuilder(*controller_, [self, content](BuildContext&) {
      const ClaimOverlayFrame f =
          claimOverlayFrame(self->controller_->value() * kClaimOverlaySeconds);
      return Opacity::make({.opacity = f.opacity, .child = Transform::scale(f.scale, content)});
    });
    // Opaque hit testing makes the whole area around the card take the tap; the card's own
    // detector, with its empty handler, keeps taps on the card from getting here.
    return GestureDetector::make({.onTap = [self] { self->close(); },
                                  .behavior = HitTestBehavior::Opaque,
                                  .child = Center(animated),
                                  .key = Key("claim_overlay")});
  }

 private:
  // Closes this overlay's own route only: one the player closed already pops nothing.
  void close() {
    Route* route = routeOf(context());
    if (!route || !route->isActive()) return;
    NavigatorState* nav = route->navigator();
    // If another route lies on top, pop() would close that one, so this route is then taken out
    // from beneath it.
    if (route->isCurrent())
      nav->pop();
    else
      nav->removeRoute(*route);
  }

  std::unique_ptr<AnimationController> controller_;
};

std::shared_ptr<State> ClaimRewardOverlay::createState() const {
  return std::make_shared<ClaimRewardOverlayState>();
}

}  // namespace

WidgetPtr claimRewardOverlay(std::int64_t gold, std::int64_t chestTier) {
  return std::make_shared<ClaimRewardOverlay>(gold, chestTier);
}

Future<std::any> showClaimRewardOverlay(BuildContext& context, std::int64_t gold,
                                        std::int64_t chestTier) {
  // The two numbers are captured by value because the builder can run again after this function
  // has returned.
  return showDialog(
      context, [gold, chestTier](BuildContext&) { return claimRewardOverlay(gold, chestTier); },
      {.barrierColor = QColor(0, 0, 0, 138)});
}

}  // namespace grivvet::app
