/*
 * Builds the content of the chest shop dialog: three chest cards with prices, a drop-rate table
 * behind each chest picture, and the purchase itself. The rules (prices, affordability, rates,
 * colours) are plain functions; the widget state draws from them and from the active fighter in
 * the game provider. A spinner shows until the asset load ends, then the cards appear. A tap on an
 * affordable card's button sends a purchase through the API; an answer plays a sound, reloads the
 * fighter, closes the shop if it is still open and pushes the reward choice. A failure is logged
 * and, while the shop is open, shown in a snack bar.
 */
#include "ui/screens/shop/shop_screen.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/app_flags.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "ui/screens/routes.h"

namespace grivvet::app {

// Each entry's position must equal its tier number, because canAfford and showDropRates index the
// array by tier. The array is static, so references to its entries stay valid after the call.
const std::array<ChestTier, 3>& chestTiers() {
  static const std::array<ChestTier, 3> tiers = {
      ChestTier{0, QStringLiteral("Common"), 300,
                QStringLiteral("Early rare taste. Epics unlock at L20."), std::nullopt, false},
      ChestTier{1, QStringLiteral("Rare"), 600,
                QStringLiteral("Better odds. Legends unlock at L35."), QColor(0xFFADD8E6), false},
      ChestTier{2, QStringLiteral("Legendary"), 1200,
                QStringLiteral("Guarantees your best unlocked rarity."), QColor(0xFFFFD700), true}};
  return tiers;
}

// The range test comes first and keeps the index in bounds, so an unknown tier is simply not
// affordable. The exact price is enough: 600 gold buys tiers 0 and 1 but not tier 2, which costs
// 1200.
bool canAfford(std::int64_t gold, int tier) {
  return tier >= 0 && tier < 3 && gold >= chestTiers()[tier].price;
}

// Returns five percentage rows from legendary down to common, with a guarantee row in front for
// tier 2. Zero rates are kept as "0%" rows, so the table has the same shape at every level.
std::vector<DropRateRow> dropRates(int tier, std::int64_t level) {
  using Rates = std::array<int, 5>;  // legendary, epic, rare, uncommon, common
  // Each set must add up to 100. Levels up to 2 get better rare odds (8) than levels 3 to 19 (2);
  // epics enter at 20 with 1.
  const Rates common = level <= 2   ? Rates{0, 0, 8, 17, 75}
                       : level < 20 ? Rates{0, 0, 2, 13, 85}
                                    : Rates{0, 1, 4, 15, 80};
  // Also used for tier 2. The steps at 20 and 35 must agree with the guarantee row below and with
  // the unlock levels named in the tier descriptions.
  const Rates rare = level < 20   ? Rates{0, 0, 20, 50, 30}
                     : level < 35 ? Rates{0, 25, 35, 40, 0}
                                  : Rates{5, 35, 40, 20, 0};
  // Same order as the columns of Rates, since the loop below pairs them by index. The spelling
  // matters too: dropRateColour compares these words exactly.
  static const char* labels[] = {"Legendary", "Epic", "Rare", "Uncommon", "Common"};
  std::vector<DropRateRow> rows;
  // At level 19 the row reads "1 x Rare", at 20 "1 x Epic", at 35 "1 x Legendary".
  if (tier == 2)
    rows.push_back({QStringLiteral("GUARANTEED"),
                    QStringLiteral("1 x ") + (level < 20   ? QStringLiteral("Rare")
                                              : level < 35 ? QStringLiteral("Epic")
                                                           : QStringLiteral("Legendary"))});
  const Rates& rates = tier == 0 ? common : rare;
  for (int i = 0; i < 5; ++i)
    rows.push_back({QString::fromLatin1(labels[i]), QStringLiteral("%1%").arg(rates[i])});
  return rows;
}

// The comparison is case-sensitive, so pass the label as dropRates wrote it, before any
// upper-casing. "Common", "GUARANTEED" and unknown labels fall through to white.
QColor dropRateColour(const QString& label) {
  if (label == QLatin1String("Uncommon")) return QColor(0xFF69F0AE);
  if (label == QLatin1String("Rare")) return QColor(0xFF448AFF);
  if (label == QLatin1String("Epic")) return QColor(0xFFE040FB);
  if (label == QLatin1String("Legendary")) return QColor(0xFFFFD700);
  return Qt::white;
}

namespace {

using namespace grivvet::ui;

constexpr double kShopCardWidth = 220, kShopCardHeight = 320, kShopCardGap = 16;
// Three cards and the two gaps between them: 3 * 220 + 2 * 16 = 692. It caps the scrolling row in
// build, so it has to follow the number of tiers.
constexpr double kShopRowWidth = 3 * kShopCardWidth + 2 * kShopCardGap;

TextStyle shopPixel(double size, QColor color, std::optional<int> weight = std::nullopt) {
  return {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
          .fontSize = size,
          .fontWeight = weight,
          .color = color};
}

// Starts the sound without waiting for it, so callers go on at once.
void play(state::ProviderContainer& c, const char* name) {
  startUnawaited(c.read(audioServiceProvider).playSfx(QString::fromLatin1(name)));
}

void showDropRates(BuildContext& context, int tier, std::int64_t level) {
  // Computed once here and captured by value, as the dialog's builder can run after this function
  // has returned.
  const auto rows = dropRates(tier, level);
  showDialog(context, [rows, tier](BuildContext&) -> WidgetPtr {
    WidgetList list;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      // Percentage rows hold only digits and a sign, so this is true just for the guarantee row of
      // tier 2 from level 35 on.
      const bool gold = r.value.contains(QLatin1String("LEGENDARY"), Qt::CaseInsensitive);
      // Rows alternate between two strengths of black, alpha 51 and 102 of 255, which tells
      // neighbouring rows apart.
      list.push_back(Container::make(
          {.padding = EdgeInsets::symmetric(10, 8),
           .color = QColor(0, 0, 0, i % 2 == 0 ? 51 : 102),
           .child = Row(
               {.children = {Expanded(Text::make({.text = r.label.toUpper(),
                                                  .style = shopPixel(8, dropRateColour(r.label))})),
                             Text::make({.text = r.value,
                                         .style = shopPixel(8, gold ? QColor(0xFFFFD700)
                                                                    : QColor(Qt::white))})}})}));
    }
    return Center(Padding::make(
        {.padding = EdgeInsets::symmetric(60, 0),
         .child = kit::GrivvetPanel::make(
             {.title = chestTiers()[tier].name.toUpper(),
              .child = ScrollView::make({.child = Column({.mainAxisSize = MainAxisSize::Min,
                                                          .children = std::move(list)})}),
              .width = 260,
              .padding = EdgeInsets::only(12, 36, 12, 12),
              .topInset = 40,
              .bottomInset = 0,
              .constraints = BoxConstraints{0, kInfinity, 0, 200}})}));
  });
}

class ShopWidget final : public state::ConsumerStatefulWidget {
 public:
  std::shared_ptr<State> createState() const override;
};

// Holds the load and purchase flags of one open shop. Both coroutines keep the state alive while
// they wait, yet it may be unmounted by then, so they test mounted() before touching the page.
class ShopState final : public state::ConsumerState<ShopWidget> {
 public:
  void initState() override { startUnawaited(loadAssets()); }

  WidgetPtr build(BuildContext&) override {
    if (!loaded_) return Center(ProgressRing::make({.size = 24, .color = QColor(0xFFFFD700)}));
    // Watching, not just reading, rebuilds the cards when the game state changes, so the buttons
    // follow the fighter's gold. Without an active fighter gold counts as 0 and no chest is
    // affordable.
    const auto& game = ref().watch(gameProvider).state();
    const std::int64_t gold = game.activeFighter ? game.activeFighter->gold : 0;
    WidgetList cards;
    for (const auto& t : chestTiers()) {
      if (!cards.empty()) cards.push_back(SizedBox::make({.width = kShopCardGap}));
      // The delay grows with the tier (0, 0.2, 0.4), so the cards pop in one after another from
      // left to right.
      cards.push_back(kit::PopIn::make(
          {.child = card(t, canAfford(gold, t.tier)), .duration = 0.6, .delay = 0.2 * t.tier}));
    }
    auto* self = this;
    auto* c = &ref().container();
    // A scroll view takes all the room it is offered: bounded to the row, it stays centred and
    // leaves the frame around it to the closing tap area.
    auto row = ConstrainedBox::make(
        {.constraints = BoxConstraints{0, kShopRowWidth, 0, kShopCardHeight},
         .child = ScrollView::make(
             {.axis = Axis::Horizontal,
              .child = Row({.mainAxisSize = MainAxisSize::Min, .children = std::move(cards)})}),
         .key = Key("shop_cards")});
    // Two nested tap areas: the outer one fills the dialog and closes it, the inner one around the
    // cards has an empty handler that swallows taps. Without the inner one, a tap between two
    // cards would close the shop.
    return Padding::make(
        {.padding = EdgeInsets::all(12),
         .child = GestureDetector::make(
             {.onTap =
                  [self, c] {
                    if (!self->mounted()) return;
                    play(*c, "ui_click.mp3");
                    Navigator::of(self->context(), true).maybePop();
                  },
              .behavior = HitTestBehavior::Opaque,
              .child = SizedBox::expand(Center(GestureDetector::make(
                  {.onTap = [] {}, .behavior = HitTestBehavior::Opaque, .child = row})))})});
  }

 private:
  QCoro::Task<void> loadAssets() {
    auto alive = keepAlive();
    try {
      // Sheets loaded earlier are reused, so the load is awaited only when there are none yet.
      if (!AppAssetLoader::spriteSheets()) {
        GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
        (void)assets;
      }
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Shop asset load failed: ") + QString::fromUtf8(e.what()));
    }
    // The shop may have been closed during the load; setState must not run on an unmounted state.
    if (!mounted()) co_return;
    // The cards show once the load has ended, with or without the sheet.
    setState([&] {
      if (const auto sheets = AppAssetLoader::spriteSheets())
        statsIcons_ = sheets->value(QStringLiteral("stats_icons"));
      loaded_ = true;
    });
  }

  WidgetPtr card(const ChestTier& t, bool affordable) {
    auto* self = this;
    const int tier = t.tier;
    WidgetPtr chest = kit::PixelImage::make(
        {.assetPath = QStringLiteral("assets/images/ui/chest_closed.png"), .height = 80});
    if (t.tint)
      chest = kit::ColorFiltered::make(
          {.filter = ColorFilter::mode(*t.tint, BlendMode::Modulate), .child = chest});
    // Without the icon sheet, as after a failed load, a stock icon stands in for the coin and the
    // card stays usable.
    WidgetPtr coin =
        statsIcons_.isNull()
            ? Icon::make({.icon = StockIcon::Store, .size = 30, .color = QColor(0xFFFFD700)})
            : kit::SpriteIcon(statsIcons_, 5, 30);
    QColor grey(Qt::gray);
    // Keeps hue and saturation and lowers the lightness to 0.35, a darker grey for the NO GOLD
    // text.
    grey = QColor::fromHslF(grey.hslHueF(), grey.hslSaturationF(), 0.35);
    // The text lies on top of the button and ignores pointers, so a tap on the word still reaches
    // the button below. An unaffordable chest gets an empty handler.
    auto button = Stack::make(
        {.alignment = Alignment::center(),
         .children = {
             kit::LeagueButton::make(
                 {.label = QString(),
                  .onPressed = affordable
                                   ? std::function<void()>([self, tier] { self->purchase(tier); })
                                   : std::function<void()>(),
                  .width = 140,
                  .height = 48,
                  .fontSize = 12,
                  .imagePath = QStringLiteral("assets/images/ui/panel_bg.png")}),
             IgnorePointer::make(Text::make(
                 {.text = affordable ? QStringLiteral("BUY") : QStringLiteral("NO GOLD"),
                  .style = shopPixel(12, affordable ? QColor(0xFFFFD700) : grey, 700)}))}});
    auto price =
        Text::make({.text = QString::number(t.price),
                    .style = TextStyle{.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                                       .fontSize = 20,
                                       .color = QColor(0xFFFFD700),
                                       .shadows = std::vector<TextShadow>{
                                           {.color = QColor(0, 0, 0, 100), .offset = {2, 3}}}}});
    auto* c = &ref().container();
    return kit::GrivvetPanel::make(
        {.title = t.name.toUpper(),
         .child = Column(
             {.mainAxisAlignment = MainAxisAlignment::Center,
              .children =
                  {SizedBox::make({.height = 12}),
                   GestureDetector::make(
                       {.onTap =
                            [self, tier, c] {
                              if (!self->mounted()) return;
                              // Read at the time of the tap, so the table uses the fighter's
                              // current level, not the one at the last build. Without a fighter
                              // the rates of level 1 are shown.
                              const auto& a = c->read(gameProvider).state().activeFighter;
                              showDropRates(self->context(), tier, a ? a->level : 1);
                            },
                        // An image takes no hits of its own.
                        .behavior = HitTestBehavior::Opaque,
                        .child = SizedBox::make({.width = 80, .height = 80, .child = chest}),
                        .key = Key(QStringLiteral("shop_chest_%1").arg(tier))}),
                   SizedBox::make({.height = 12}),
                   SizedBox::make(
                       {.height = 35,
                        .child = Text::make({.text = t.description,
                                             .style = TextStyle{.fontFamily = QString::fromLatin1(
                                                                    Fonts::kPixelFamily),
                                                                .fontSize = 8,
                                                                .color = QColor(0xFFCEB8A0),
                                                                .height = 1.4},
                                             .textAlign = TextAlign::Center})}),
                   Spacer(),
                   Row({.mainAxisAlignment = MainAxisAlignment::Center,
                        .children = {coin, SizedBox::make({.width = 8}), price}}),
                   SizedBox::make({.height = 12}), button, SizedBox::make({.height = 8})}}),
         .width = kShopCardWidth,
         .height = kShopCardHeight,
         .padding = EdgeInsets::only(16, 10, 16, 16),
         .topInset = 40,
         .bottomInset = 0,
         .isLegendary = t.legendaryPanel});
  }

  // Starts at most one purchase at a time: a second tap while one is running returns early, as
  // does a tap without an active fighter. Gold is not checked again here; the button's handler was
  // chosen by canAfford in build.
  void purchase(int tier) {
    const auto& active = ref().read(gameProvider).state().activeFighter;
    if (!active || purchasing_) return;
    auto* c = &ref().container();
    play(*c, "ui_click.mp3");
    purchasing_ = true;
    // Taken now: the answer opens the reward choice even when the shop has closed meanwhile,
    // or the gold would be spent and the reward lost.
    auto* nav = &Navigator::of(context(), true);
    auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
    // The task takes the id by value, so it keeps its own copy even if the active fighter is
    // replaced while the request runs.
    startUnawaited(purchaseTask(active->id, tier, c, nav, messenger));
  }

  QCoro::Task<void> purchaseTask(std::string fighterId, int tier, state::ProviderContainer* c,
                                 NavigatorState* nav, ScaffoldMessengerState* messenger) {
    // The three handles keep this state, the navigator and the messenger in memory across the
    // wait, since the task holds them as raw pointers. The messenger may be null when the shop has
    // no such ancestor.
    auto alive = keepAlive();
    auto navAlive = nav->keepAlive();
    auto messengerAlive = messenger ? messenger->keepAlive() : nullptr;
    auto api = c->read(apiProvider);
    // The answer may come after the whole app (and the state `c` leads to) has gone.
    std::weak_ptr<const void> app = c->read(appStartedProvider).lifetime();
    try {
      GRIVVET_AWAIT(const auto answer =, api->purchaseChest(fighterId, tier));
      // Must come before any further use of `c`, which may no longer be valid once the app's state
      // has gone.
      if (app.expired()) co_return;
      if (answer) {
        play(*c, "ui_equip.mp3");
        // Not awaited: the fighter, and with it the gold, refreshes while the reward choice is
        // already opening.
        startUnawaited(c->read(gameProvider).loadMyFighter());
        if (!nav->mounted()) co_return;
        // Pops only while the shop is still there; otherwise the pop would take away whichever
        // page is on top now. The reward choice is pushed in both cases.
        if (mounted()) nav->pop();
        nav->push(rewardSelectionRoute({.outcome = *answer, .outcomeAlreadyApplied = true}));
        co_return;
      }
      // Reached when the call returned without an outcome and without throwing.
      Debug::error(
          QStringLiteral("Chest purchase failed: Purchase failed for tier %1 (Insufficient gold?)")
              .arg(tier));
      if (mounted() && messenger && messenger->mounted())
        messenger->showSnackBar({.text = QStringLiteral("Purchase failed: Insufficient gold?"),
                                 .backgroundColor = QColor(0xFFC62828)});
    } catch (const std::exception& e) {
      // The same test as after a normal answer, as a request can also fail after the app has gone.
      if (app.expired()) co_return;
      Debug::error(QStringLiteral("Error during purchase: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      if (mounted() && messenger && messenger->mounted())
        messenger->showSnackBar({.text = QStringLiteral("Error: ") + QString::fromUtf8(e.what()),
                                 .backgroundColor = QColor(0xFFC62828)});
    }
    // Only the two failure paths get here, and they allow another try. A successful purchase
    // returned earlier and leaves the flag set.
    if (mounted()) purchasing_ = false;
  }

  bool loaded_ = false;
  bool purchasing_ = false;
  // Stays null until loadAssets has found the sheet; card() tests this to choose the coin picture.
  QImage statsIcons_;
};

// Defined down here because make_shared needs the complete ShopState, which in turn names
// ShopWidget as its template argument.
std::shared_ptr<State> ShopWidget::createState() const {
  return std::make_shared<ShopState>();
}

}  // namespace

WidgetPtr shopScreen() {
  return std::make_shared<ShopWidget>();
}

}  // namespace grivvet::app
