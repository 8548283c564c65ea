/*
 * Shows one fighter full screen through a stateful widget. Its state picks a random backdrop,
 * starts the loads and runs the slide; build() then draws from whatever has arrived. Until the
 * asset load has ended, in success or failure, only the backdrop and a loading indicator show. The
 * optional full fighter may arrive before or after the sheets, because each load stores its own
 * result and asks for a rebuild. Taps on moves and items open dialogs above the view.
 */
#include "ui/views/cards/fighter_detail_view.h"

#include "core/services/app_asset_loader.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/background_theme.h"
#include "kit/widgets/buttons.h"
#include "ui/views/cards/detail_cards.h"
#include "ui/views/cards/match_intro_side.h"

#include <algorithm>
#include <random>

namespace grivvet::app {

using namespace grivvet::ui;

// The clamp holds the offset at 0 for the rest of the run: from the left it is -1.2 at t = 0 and 0
// from t = 0.15 on. Starting beyond a full width keeps the half wholly out of sight at first.
double fighterDetailSlide(double t, bool fromLeft) {
  const double p = Curves::easeOutCubic.transform(std::clamp(t / 0.15, 0.0, 1.0));
  return (fromLeft ? -1.2 : 1.2) * (1 - p);
}

namespace {

const QString kFighterDetailViewLog = QStringLiteral("FighterDetailView");

class FighterDetail final : public StatefulWidget {
 public:
  explicit FighterDetail(FighterDetailViewArgs a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  FighterDetailViewArgs args;
};

class FighterDetailState final : public StateOf<FighterDetail> {
 public:
  void initState() override {
    const auto& a = widget().args;
    // The fighter lives in a shared const object that is replaced, never edited, so a widget still
    // holding the earlier one keeps reading consistent data.
    fighter_ = std::make_shared<const Fighter>(a.fighter);
    std::random_device seed;
    std::mt19937 rng(seed());
    const auto& themes = kit::backgroundThemes();
    // Both bounds of the distribution are inclusive, hence the - 1, and the theme list must not be
    // empty. The draw happens here and not in build(), or the backdrop would change with every
    // rebuild.
    theme_ = std::uniform_int_distribution<int>(0, int(themes.size()) - 1)(rng);
    pattern_ = kit::BackgroundPattern(
        std::uniform_int_distribution<int>(0, kit::kBackgroundPatternCount - 1)(rng));
    // build() and dispose() use the controller unchecked, so it is created on the skipAnimation
    // path as well.
    controller_ = std::make_unique<AnimationController>(context(), 6.5);
    if (a.loadFullFighter) startUnawaited(loadFullFighter());
    startUnawaited(loadAssets());
    // At 1.0 the slide offset is already 0, so the first build shows the half in place and neither
    // listener nor forward() is needed.
    if (a.skipAnimation) {
      controller_->setValue(1.0);
      return;
    }
    // The slide takes the first 15 %; later ticks change nothing on screen.
    controller_->addListener([this] {
      // The flag is set before the rebuild and tested only on the next tick, so the tick that
      // crosses 0.15 still draws. With ticks at 0.14 and 0.16, the second one draws the final
      // offset of 0; returning as soon as the flag is set would leave the half slightly short of
      // its place.
      if (slid_) return;
      slid_ = controller_->value() >= 0.15;
      setState();
    });
    controller_->forward();
  }

  // The listener captures this, so the controller must not go on ticking after the state is gone.
  void dispose() override { controller_->dispose(); }

  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    auto close = a.onClose;
    // The backdrop closes the view from the first frame, also while the sheets load.
    WidgetList layers{GestureDetector::make({.onTap =
                                                 [close] {
                                                   if (close) close();
                                                 },
                                             .behavior = HitTestBehavior::Opaque,
                                             .child = ColoredBox(QColor::fromRgba(0x73000000)),
                                             .key = Key("fighter_detail_backdrop")})};
    if (!loadEnded_) {
      layers.push_back(Center(kit::PixelLoadingIndicator::make({.fontSize = 12})));
      return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
    }
    auto* self = this;
    const IntroSide side = a.fromLeft ? IntroSide::left : IntroSide::right;
    auto half = matchIntroSide({.fighter = fighter_,
                                .theme = kit::backgroundThemes()[std::size_t(theme_)],
                                .pattern = pattern_,
                                .side = side,
                                .factor = 0,
                                .skip = a.skipAnimation,
                                .icons = sheets_,
                                .statsIcons = statsIcons_,
                                .onAbility = [self](ActionPtr x) { self->showAction(x); },
                                .onItem = [self](ItemPtr x) { self->showItem(x); }});
    // Only the half takes taps; beside it the backdrop shows and closes the view.
    auto clipped = Stack::make({.fit = StackFit::Expand, .children = {half, diagonalLine()}});
    // The translation is a fraction of the child's own size. The stack being moved expands to the
    // whole screen, so 1.2 means 1.2 screen widths.
    const double dx = fighterDetailSlide(controller_->value(), a.fromLeft);
    layers.push_back(Transform::fractionalTranslate(QPointF(dx, 0), clipped));
    // FIGHT is a layer of its own above the half, so it stays still during the slide and gets its
    // taps first.
    if (a.onFight)
      layers.push_back(Positioned::make(
          {.left = 0,
           .right = 0,
           .bottom = 40,
           .child = Center(kit::LeagueButton::make({.label = QStringLiteral("FIGHT"),
                                                    .onPressed = a.onFight,
                                                    .width = 180,
                                                    .height = 70,
                                                    .fontSize = 22,
                                                    .key = Key("detail_fight")}))}));
    return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
  }

 private:
  // The coroutine may resume after the view has closed. keepAlive() holds the state object across
  // the wait, and mounted() is checked before setState because being alive does not mean still
  // being on screen.
  QCoro::Task<void> loadAssets() {
    auto alive = keepAlive();
    try {
      GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
      if (!mounted()) co_return;
      setState([&] {
        if (assets.spriteSheets) {
          sheets_ = assets.spriteSheets;
          statsIcons_ = sheets_->value(QStringLiteral("stats_icons"));
        }
        // Set even when the result has no sheets, since otherwise the loading indicator would
        // never go away.
        loadEnded_ = true;
      });
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("FighterDetailView Asset Load Error: ") +
                   QString::fromUtf8(e.what()));
      // Without sheets the half shows with its fallbacks rather than a loader forever.
      if (mounted()) setState([&] { loadEnded_ = true; });
    }
  }

  QCoro::Task<void> loadFullFighter() {
    auto alive = keepAlive();
    // The local copy keeps the callback alive in this coroutine's frame. If it is a coroutine
    // lambda, its captures live in the function object and must last until the load ends.
    auto load = widget().args.loadFullFighter;
    try {
      GRIVVET_AWAIT(const auto full =, load());
      // An empty answer counts as "nothing better" and leaves the current fighter in place without
      // logging.
      if (!full || !mounted()) co_return;
      setState([&] { fighter_ = std::make_shared<const Fighter>(*full); });
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("FighterDetailView full fighter load error: ") +
                   QString::fromUtf8(e.what()));
    }
  }

  void showAction(const ActionPtr& action) {
    if (!mounted() || !action) return;
    Debug::log(QStringLiteral("Showing details for ") + QString::fromStdString(action->name),
               kFighterDetailViewLog);
    showDialog(context(),
               [action](BuildContext& c) {
                 // This is the dialog's own context, so pop() removes the dialog and leaves the
                 // fighter view open.
                 auto* ctx = &c;
                 return actionDetailCard(action, [ctx] { Navigator::of(*ctx).pop(); });
               },
               {.barrierColor = QColor::fromRgba(0x8A000000)});
  }

  void showItem(const ItemPtr& item) {
    if (!mounted() || !item) return;
    Debug::log(QStringLiteral("Showing item details for ") + QString::fromStdString(item->name),
               kFighterDetailViewLog);
    showDialog(context(),
               [item](BuildContext& c) {
                 auto* ctx = &c;
                 // The item is passed as equipped but with no unequip callback, so ItemDetailCard
                 // shows no footer button.
                 return itemDetailCard(
                     item, [ctx] { Navigator::of(*ctx).pop(); }, true);
               },
               {.barrierColor = QColor::fromRgba(0x8A000000)});
  }

  std::shared_ptr<const Fighter> fighter_;
  int theme_ = 0;
  kit::BackgroundPattern pattern_ = kit::BackgroundPattern::checker;
  std::unique_ptr<AnimationController> controller_;
  // Null until the asset load succeeds, and still null after a failed one; loadEnded_ tells
  // waiting from failure.
  std::shared_ptr<const SpriteSheetMap> sheets_;
  QImage statsIcons_;
  bool loadEnded_ = false;
  bool slid_ = false;
};

std::shared_ptr<State> FighterDetail::createState() const {
  return std::make_shared<FighterDetailState>();
}

}  // namespace

WidgetPtr fighterDetailView(FighterDetailViewArgs a) {
  return std::make_shared<FighterDetail>(std::move(a));
}

}  // namespace grivvet::app
