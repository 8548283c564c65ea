/*
 * Draws a reward option as a large card that reacts to the pointer, and as a short popup that
 * plays once and reports its end. The card's build gets its size from the window width and its
 * colour from the option, through the free functions further down. In snapshot mode the card's
 * picture is cached and reused until the widget is updated or the width changes, with shadow and
 * glow layered beneath it; otherwise everything goes into one stack. The popup turns its
 * controller's progress into seconds and asks rewardPopupFrame for scale and opacity.
 */
#include "ui/views/rewards/reward_card.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/snapshot_cache.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/slice_box.h"
#include "ui/views/rewards/reward_content.h"
#include "ui/views/rewards/reward_visuals.h"
#include "visuals/bitmap_font.h"

#include <algorithm>

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

const QString kFramePath = QStringLiteral("assets/images/ui/character_card_frame_pixel.png");

// Fractions of the card's width: a card 300 wide gets a blur radius of 30 and a spread of 6.
// rewardCardGlowReach uses the same two values, so the room kept for the glow follows them.
constexpr double kGlowBlur = 0.1, kGlowSpread = 0.02;
// Room around the card's own picture (without the glow) for edges that spill past its box.
constexpr double kPictureMargin = 4;

QString rarityLabel(RewardRarity r) {
  return QString::fromUtf8(nameOf(r)).toUpper();
}

// Combines two independent inputs, the pointer's hover and the legendary pulse. Both end in a
// scale around a finished card widget, so their animation steps do not build the card's content
// again.
class RewardCardState final : public StateOf<RewardCard> {
 public:
  void initState() override {
    // The controller is made for every rarity because build reads it and dispose ends it without a
    // check; only legendary cards set it running.
    pulse_ = std::make_unique<AnimationController>(context(), 2.0);
    if (widget().args.option.rarity == RewardRarity::legendary) pulse_->repeat(true);
  }
  void dispose() override { pulse_->dispose(); }
  // New arguments may change the option or what the content shows, so the cached picture is
  // dropped and the next build makes a new one. Hover changes go through setState instead and keep
  // it.
  void didUpdateWidget(const StatefulWidget&) override { picture_ = nullptr; }

  WidgetPtr build(BuildContext& context) override {
    const auto& a = widget().args;
    const QSizeF size = rewardCardSize(WindowMetrics::of(context).size.width());
    const double w = size.width(), h = size.height();
    const QColor c = rewardCardColor(a.option);
    // With a snapshot, what changes with the pointer (shadow, glow) lies under the card's own
    // picture rather than in it; both glows are painted ahead and the pointer's state only picks
    // one, so hovering neither blurs nor paints the card again.
    WidgetList layers, under;
    // Without a snapshot the shadow and glow are pushed into the card's own layers first, so they
    // end up below the frame that still() adds. With one, `layers` stays empty and they go into
    // `under`.
    WidgetList& changing = a.snapshot ? under : layers;
    // The shadow is the frame image filled with half-transparent black, so it has the frame's
    // outline. On hover its offset grows from 6 to 10 px and its opacity falls from 1 to 0.6, as
    // if the card rose.
    if (a.showShadow)
      changing.push_back(ImplicitAnimation::make(
          {.target = hovered_ ? 1.0 : 0.0,
           .duration = 0.2,
           .builder = [w, h](BuildContext&, double v) {
             return Positioned::make(
                 {.left = 6 + 4 * v,
                  .top = 6 + 4 * v,
                  .width = w,
                  .height = h,
                  .child = Opacity::make(
                      {.opacity = 1.0 - 0.4 * v,
                       .child = kit::ColorFiltered::make(
                           {.filter = ColorFilter::mode(QColor(0, 0, 0, 128), BlendMode::SrcIn),
                            .child =
                                kit::NineSliceBox::make({.imagePath = kFramePath,
                                                         .sliceInsets = EdgeInsets::all(82)})})})});
           }}));
    if (a.option.rarity == RewardRarity::epic || a.option.rarity == RewardRarity::legendary) {
      for (const bool hovered : {false, true}) {
        // Without a snapshot only the glow for the present hover state is built; with one, both
        // are.
        if (!a.snapshot && hovered != hovered_) continue;
        QColor glow = c;
        // This replaces any alpha the option's own colour had.
        glow.setAlphaF(hovered ? 0.6f : 0.4f);
        // Blurred once at half resolution and drawn at whatever scale the card has (hover,
        // pulse, flight); kept whole, where a layer of the card's own size cut it off.
        WidgetPtr picture = SnapshotCache::make(
            {.child = DecoratedBox::make(
                 {.decoration = {.borderRadius = BorderRadius::circular(0.05 * w),
                                 .boxShadow = {{.color = glow,
                                                .blurRadius = kGlowBlur * w,
                                                .spreadRadius = kGlowSpread * w}}}}),
             .overflow = rewardCardGlowReach(w),
             .resolution = 0.5});
        if (a.snapshot)
          picture = std::make_shared<RawVisibility>(hovered == hovered_, picture, true);
        changing.push_back(
            Positioned::make({.left = 0, .top = 0, .width = w, .height = h, .child = picture}));
      }
    }
    // The width is enough to tell whether the picture still fits, as the height is derived from
    // it. A changed option has already cleared the picture in didUpdateWidget.
    WidgetPtr card = a.snapshot && picture_ && pictureWidth_ == w ? picture_ : nullptr;
    if (!card) {
      card = still(w, h, c, std::move(layers));
      if (a.snapshot) {
        card = SnapshotCache::make({.child = std::move(card), .overflow = kPictureMargin});
        picture_ = card;
        pictureWidth_ = w;
      }
    }
    if (a.snapshot) {
      // The card goes in last, so it covers the shadow and glow below it.
      under.push_back(card);
      card = SizedBox::make(
          {.width = w, .height = h, .child = Stack::make({.children = std::move(under)})});
    }
    auto* self = this;
    // Hover and pulse multiply: a hovered legendary card peaks at 1.05 × 1.03, about 1.08. The
    // builders capture the finished `card`, so a tick only changes the transform.
    auto hoverScaled = ImplicitAnimation::make(
        {.target = hovered_ ? 1.05 : 1.0,
         .duration = 0.2,
         .curve = Curves::easeOutCubic,
         .builder = [self, card](BuildContext&, double s) {
           return AnimatedBuilder(*self->pulse_, [self, card, s](BuildContext&) {
             const double pulse = 1.0 + 0.03 * Curves::easeInOut(self->pulse_->value());
             return Transform::scale(s * pulse, card);
           });
         }});
    // Hover is set inside setState because a rebuild has to pass on the new targets and pick the
    // other glow. A tap on the card itself does nothing; choosing goes through the content's
    // onSelect.
    return MouseRegion::make(
        {.onEnter =
             [self](const ui::PointerEvent&) { self->setState([self] { self->hovered_ = true; }); },
         .onExit =
             [self](const ui::PointerEvent&) {
               self->setState([self] { self->hovered_ = false; });
             },
         .child = GestureDetector::make(
             {.onTap = [] {}, .behavior = HitTestBehavior::Opaque, .child = hoverScaled})});
  }

 private:
  // The card itself: frame, content and header over `layers`.
  WidgetPtr still(double w, double h, QColor c, WidgetList layers) {
    const auto& a = widget().args;
    layers.push_back(
        Positioned::make({.left = 0,
                          .top = 0,
                          .width = w,
                          .height = h,
                          .child = kit::NineSliceBox::make(
                              {.imagePath = kFramePath, .sliceInsets = EdgeInsets::all(51)})}));
    QColor fill = c;
    fill.setAlphaF(0.15f);
    // The content is given the full card size and then fitted into the inset area. At w = 300 and
    // h = 486 that area is 273 wide and 457.5 high.
    layers.push_back(Positioned::make(
        {.left = 0.045 * w,
         .top = 0.045 * w,
         .right = 0.045 * w,
         .bottom = 0.05 * w,
         .child = DecoratedBox::make(
             {.decoration = {.color = fill, .borderRadius = BorderRadius::circular(0.02 * w)},
              .child = FittedBox::make({.child = RewardContent({.option = a.option,
                                                                .width = w,
                                                                .height = h,
                                                                .color = c,
                                                                .showSelect = a.showSelect,
                                                                .currentAction = a.currentAction,
                                                                .onSelect = a.onSelect,
                                                                .showDescription = true,
                                                                .compact = false})})})}));
    WidgetList header;
    // Without the shared bitmap font the badge and its gap are left out, and the header is just
    // the rarity label.
    if (visuals::BitmapFont::shared()) {
      const bool up = a.option.isUpgrade;
      header.push_back(
          Padding::make({.padding = EdgeInsets::only(0, 5, 0, 0),
                         .child = kit::BitmapText::make({.text = rewardBadgeText(a.option),
                                                         .scale = 0.15,
                                                         .color = rewardBadgeColor(up),
                                                         .letterSpacing = -2,
                                                         .key = Key("reward-card-badge")})}));
      header.push_back(SizedBox::make({.height = 8}));
    }
    header.push_back(Text::make(
        {.text = rarityLabel(a.option.rarity),
         .style = {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                   .fontSize = 0.03 * w,
                   .color = c,
                   .shadows =
                       std::vector<TextShadow>{{.color = QColor(Qt::black), .blurRadius = 4}}},
         .key = Key("reward-card-rarity-label")}));
    // No bottom is set, so the header is as high as its own children.
    layers.push_back(Positioned::make(
        {.left = 0,
         .top = 0.05 * h,
         .right = 0,
         .child = Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(header)})}));

    return SizedBox::make(
        {.width = w, .height = h, .child = Stack::make({.children = std::move(layers)})});
  }

  std::unique_ptr<AnimationController> pulse_;
  bool hovered_ = false;
  // The snapshot of the card (not rebuilt while only the pointer's state changes).
  WidgetPtr picture_;
  // The width `picture_` was made for.
  double pictureWidth_ = 0;
};

// Plays the popup once from the moment it is created. The state only tells its owner when the run
// is over; removing the overlay is up to that owner.
class RewardPopupState final : public StateOf<RewardPopupOverlay> {
 public:
  void initState() override {
    controller_ = std::make_unique<AnimationController>(context(), 1.5);
    auto* self = this;
    // Added before forward() so that the end of the run cannot be missed. The callback is read
    // from the widget at that time, so one replaced by an update during the run is the one called.
    controller_->addStatusListener([self](AnimationStatus s) {
      if (s == AnimationStatus::Completed && self->widget().args.onComplete)
        self->widget().args.onComplete();
    });
    controller_->forward();
  }
  void dispose() override { controller_->dispose(); }
  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    // Built outside the AnimatedBuilder, so ticks reuse it and change only opacity and scale. The
    // popup uses the rarity's colour even if the option has its own, unlike the card.
    auto content = RewardContent({.option = a.option,
                                  .width = 300,
                                  .height = 300,
                                  .color = rewardRarityColor(a.option.rarity),
                                  .showSelect = false,
                                  .onSelect = [] {},
                                  .showDescription = false,
                                  .compact = true});
    auto* self = this;
    const double w = a.width, h = a.height;
    return AnimatedBuilder(*controller_, [self, content, w, h](BuildContext&) {
      // Progress times 1.5 gives seconds, so 0.5 means 0.75 s. The factor has to match the
      // controller's duration and the range of rewardPopupFrame.
      const RewardPopupFrame f = rewardPopupFrame(self->controller_->value() * 1.5);
      return SizedBox::make(
          {.width = w,
           .height = h,
           .child = Center(Opacity::make(
               {.opacity = f.opacity,
                .child = Transform::scale(
                    f.scale, SizedBox::make({.width = 300, .height = 300, .child = content}))}))});
    });
  }

 private:
  std::unique_ptr<AnimationController> controller_;
};

}  // namespace

// The images returned are ignored; the calls are made to have them ready before a card draws. If
// the sprite sheets are not there yet, only the frame and the item's sheet are requested.
void warmRewardCardArt(const RewardOption& o) {
  kit::KitImages::get(kFramePath);
  if (o.item) kit::KitImages::get(QString::fromStdString(o.item->iconSheet));
  const auto sheets = AppAssetLoader::spriteSheets();
  if (!sheets) return;
  // The content draws ability and option symbols white through their sheet's shape.
  if (o.action)
    kit::warmSpriteIconTint(sheets->value(QString::fromStdString(o.action->assetPath())),
                            QColor(Qt::white));
  if (o.sheetId)
    kit::warmSpriteIconTint(sheets->value(QString::fromStdString(*o.sheetId)), QColor(Qt::white));
}

// A fifth of the screen's width within 240 … 600: 1920 gives 384 × 622.08, while 1000 would give
// 200 and is raised to 240 × 388.8.
QSizeF rewardCardSize(double screenWidth) {
  const double w = std::clamp(0.2 * screenWidth, 240.0, 600.0);
  return {w, 1.62 * w};
}

// For a card 300 wide this is 45 for the blur, 6 for the spread and 1 spare, 52 in all. A smaller
// value would cut the glow's edge in its snapshot.
double rewardCardGlowReach(double w) {
  // A blurred shadow fades out within three sigmas (sigma is half the blur radius) of its spread.
  return 1.5 * kGlowBlur * w + kGlowSpread * w + 1;
}

// An option's own colour wins over its rarity's. It is read as 32-bit ARGB, alpha included.
QColor rewardCardColor(const RewardOption& o) {
  if (o.color) return QColor::fromRgba(QRgb(std::uint32_t(*o.color)));
  return rewardRarityColor(o.rarity);
}

QColor rewardBadgeColor(bool upgrade) {
  return QColor(upgrade ? 0xFFFFAB40 : 0xFF69F0AE);
}

QString rewardBadgeText(const RewardOption& o) {
  return o.isUpgrade ? QStringLiteral("UPGRADE") : QStringLiteral("NEW");
}

// Takes seconds. The popup grows to 1.2 in the first 0.3 s, overshooting a little before it
// settles, holds until 1.2 s, then swells to 1.5. The fade covers only the last 0.15 s: at 1.425 s
// the opacity is 0.5. The phases meet at the same scale, so nothing jumps between them.
RewardPopupFrame rewardPopupFrame(double t) {
  t = std::clamp(t, 0.0, 1.5);
  double scale;
  if (t < 0.3)
    scale = 1.2 * Curves::easeOutBack(t / 0.3);
  else if (t < 1.2)
    scale = 1.2;
  else
    scale = 1.2 + 0.3 * Curves::easeIn((t - 1.2) / 0.3);
  const double opacity = t < 1.35 ? 1.0 : 1.0 - (t - 1.35) / 0.15;
  // The clamp keeps rounding at the end of the fade from giving an opacity just below 0.
  return {scale, std::clamp(opacity, 0.0, 1.0)};
}

std::shared_ptr<State> RewardCard::createState() const {
  return std::make_shared<RewardCardState>();
}
std::shared_ptr<State> RewardPopupOverlay::createState() const {
  return std::make_shared<RewardPopupState>();
}

}  // namespace grivvet::app
