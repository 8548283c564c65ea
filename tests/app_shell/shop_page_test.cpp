// The chest shop as the dashboard opens it, on a 1280 by 720 page: the card row stands centred,
// a tap in the frame beside it clicks and closes the shop, taps on a card or in the gaps between
// cards do not, a tap on a chest opens that chest's drop rates, and the buy buttons follow gold.

#include "support/app_on_standin.h"

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/app_asset_loader.h"
#include "core/state/providers.h"
#include "core/wall_timers.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "ui/screens/routes.h"

#include <gtest/gtest.h>

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

ui::Element* keyedElement(ui::Element& element, const QString& key) {
  if (element.widget() && element.widget()->key() == ui::Key(key)) return &element;
  ui::Element* found = nullptr;
  element.visitChildren([&](ui::Element& child) {
    if (!found) found = keyedElement(child, key);
  });
  return found;
}

void collectTexts(ui::Element& element, QStringList& out) {
  if (const auto* t = dynamic_cast<const ui::Text*>(element.widget().get())) out << t->args.text;
  element.visitChildren([&](ui::Element& child) { collectTexts(child, out); });
}

// The shop opened over a plain page for an active fighter with the given gold and level.
class ShopPage {
 public:
  explicit ShopPage(std::int64_t gold = 1500, std::int64_t level = 1) {
    ensureGuiApp();
    useStandinEnvironment(container, QStringLiteral("http://127.0.0.1:9"),
                          std::make_shared<MemorySecrets>());
    useTestAudio(container, true, {QStringLiteral("assets/audio/sfx/ui_click.mp3")}, &engine);
    QCoro::waitFor(AppAssetLoader::loadAssets());
    Fighter f({.id = "shopper", .name = "Shopper", .level = level});
    f.gold = gold;
    container.read(gameProvider).addFighter(f);
    root.setApp(state::ProviderScope::make(
        container, ui::ScaffoldMessenger::make(ui::Navigator::make(
                       {.initialRoute = ui::PageRoute::make({.builder =
                                                                 [this](ui::BuildContext& c) {
                                                                   page = &c;
                                                                   return ui::SizedBox::expand();
                                                                 },
                                                             .transition = ui::PageTransition::None,
                                                             .duration = 0}),
                        .key = ui::Key(navKey)}))));
    root.setTimers(&timers);
    host.setClient(&root);
    pump(2);
    kit::showBounceDialog([](ui::BuildContext&) { return shopScreen(); }, *page,
                          QColor(0, 0, 0, 138));
    // The bounce and the three cards' pop-ins are over.
    pump(90);
  }
  ~ShopPage() { host.setClient(nullptr); }

  std::size_t pages() { return nav().routes().size(); }
  ui::NavigatorState& nav() { return *dynamic_cast<ui::NavigatorState*>(navKey.currentState()); }
  QRectF rectOf(const QString& key) {
    ui::Element* e = keyedElement(nav().context(), key);
    return e ? e->findRenderBox()->globalRect() : QRectF();
  }
  int clicks() {
    QCoreApplication::processEvents();
    int n = 0;
    if (engine)
      for (const auto& s : engine->loaded)
        n += s->origin == QStringLiteral("assets/audio/sfx/ui_click.mp3") ? s->plays : 0;
    return n;
  }
  void tap(QPointF at) {
    host.tap(at);
    pump(30);
  }
  // Frames of 1/60 s on a driven clock: the cards' pop-in delays run on the wall timers.
  void pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      host.pump(1.0 / 60);
      timers.advance(std::chrono::microseconds(16667));
    }
  }

  state::ProviderContainer container;
  FakeAudioEngine* engine = nullptr;
  FakeWallTimers timers;
  ui::GlobalKey navKey;
  ui::BuildContext* page = nullptr;
  ui::UiRoot root;
  OffscreenHost host{QSize(1280, 720)};
};

TEST(ShopPage, TheCardRowStandsCentred) {
  ShopPage shop;
  ASSERT_EQ(shop.pages(), 2u);
  const QRectF row = shop.rectOf(QStringLiteral("shop_cards"));
  ASSERT_FALSE(row.isEmpty());
  // Three cards of 220 with 16 between them, in the middle of the page.
  EXPECT_NEAR(row.width(), 692, 0.5);
  EXPECT_NEAR(row.height(), 320, 0.5);
  EXPECT_NEAR(row.center().x(), 640, 0.5);
  EXPECT_NEAR(row.center().y(), 360, 0.5);
}

TEST(ShopPage, TapsBesideTheCardsCloseTheShopAndTapsOnThemDoNot) {
  struct Case {
    const char* name;
    QPointF at;  // from the row's top-left corner, or outside it
    bool closes;
  };
  const Case cases[] = {
      {"on the common card's description", {110, 180}, false},
      {"in the gap between the first two cards", {228, 160}, false},
      {"in the gap between the last two cards", {464, 300}, false},
      {"left of the row", {-100, 160}, true},
      {"above the row", {346, -80}, true},
      {"below the row", {346, 400}, true},
  };
  for (const Case& c : cases) {
    ShopPage shop;
    const QRectF row = shop.rectOf(QStringLiteral("shop_cards"));
    ASSERT_FALSE(row.isEmpty());
    const int clicksBefore = shop.clicks();
    shop.tap(row.topLeft() + c.at);
    EXPECT_EQ(shop.pages(), c.closes ? 1u : 2u) << c.name;
    if (c.closes) {
      EXPECT_EQ(shop.clicks(), clicksBefore + 1) << c.name;
    }
  }
}

TEST(ShopPage, ATapOnAChestShowsItsDropRatesForTheFightersLevel) {
  struct Case {
    int tier;
    std::int64_t level;
    const char* shown;  // a value only that chest's rates show at that level
  };
  for (const Case& c : {Case{0, 2, "8%"}, Case{1, 20, "25%"}, Case{2, 35, "1 x Legendary"}}) {
    ShopPage shop(1500, c.level);
    const QRectF chest = shop.rectOf(QStringLiteral("shop_chest_%1").arg(c.tier));
    ASSERT_FALSE(chest.isEmpty()) << c.tier;
    EXPECT_NEAR(chest.width(), 80, 0.5);
    shop.tap(chest.center());
    ASSERT_EQ(shop.pages(), 3u) << c.tier;
    QStringList texts;
    collectTexts(shop.nav().context(), texts);
    EXPECT_TRUE(texts.contains(QString::fromLatin1(c.shown))) << texts.join(" | ").toStdString();
  }
}

TEST(ShopPage, TheButtonsReadBuyOnlyWhereTheGoldReaches) {
  ShopPage shop(600);
  QStringList texts;
  collectTexts(shop.nav().context(), texts);
  EXPECT_EQ(texts.count(QStringLiteral("BUY")), 2);
  EXPECT_EQ(texts.count(QStringLiteral("NO GOLD")), 1);
}

}  // namespace
}  // namespace grivvet::app
