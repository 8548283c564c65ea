// The victory overlay's sequences on a driven wall clock: won, lost and without a result; the
// card flight and the decided faults (no counters without a result, one exit on a loss).

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snapshot_cache.h"
#include "scene_test_support.h"
#include "ui/views/battle/victory_overlay.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::game::testing;
using ui::testing::UiHarness;

namespace {

// A page of a navigator (dialogs, tooltips and pushed pages need one above them).
ui::WidgetPtr inOverlayPage(ui::WidgetPtr child) {
  return ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                  {.builder = [child](ui::BuildContext&) { return child; }})});
}

struct RecordingVictoryAudio final : VictoryAudio {
  struct Call {
    qint64 atMs;
    QString what;
  };
  std::vector<Call> calls;
  const FakeWallTimers* clock = nullptr;
  qint64 now() const { return clock ? clock->nowMicros() / 1000 : 0; }
  void playSfx(const QString& name, std::optional<double>) override {
    calls.push_back({now(), "sfx:" + name});
  }
  void playBgm(const QString& name, std::optional<double>) override {
    calls.push_back({now(), "bgm:" + name});
  }
  void stopBgm() override { calls.push_back({now(), "stopBgm"}); }
  int count(const QString& what) const {
    return int(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == what; }));
  }
  std::optional<qint64> firstAt(const QString& what) const {
    for (const auto& c : calls)
      if (c.what == what) return c.atMs;
    return std::nullopt;
  }
};

RewardOption itemOption(int i, RewardRarity rarity = RewardRarity::common) {
  RewardOption o;
  o.rarity = rarity;
  o.title = "Option " + std::to_string(i);
  o.type = RewardType::item;
  o.item = Item::ironSword();
  return o;
}

struct VictoryRig {
  DecidedBattle battle;
  std::unique_ptr<SceneRig> scene;
  std::shared_ptr<RecordingVictoryAudio> audio = std::make_shared<RecordingVictoryAudio>();
  std::unique_ptr<UiHarness> ui;
  int exits = 0;
  int rewardPages = 0;

  // won: the player's fighter wins; nullopt: no result at all.
  VictoryRig(std::optional<bool> won, std::int64_t gold, std::int64_t xp, int options = 0,
             bool timeout = false, RewardRarity rarity = RewardRarity::common) {
    std::optional<BattleResult> result;
    if (won) {
      BattleResult r = battle.result;
      r.winnerId = *won ? battle.left->id : battle.right->id;
      r.isTimeout = timeout;
      result = r;
    }
    BattleOutcome outcome;
    outcome.goldReward = gold;
    outcome.xpReward = xp;
    for (int i = 0; i < options; ++i) outcome.itemRewards.push_back(itemOption(i, rarity));
    scene = std::make_unique<SceneRig>(battle.left, battle.right, result, 7, true, outcome);
    ui = std::make_unique<UiHarness>(
        inOverlayPage(VictoryOverlay::make({.game = scene->game.get(),
                                            .audio = audio,
                                            .onExit = [this] { ++exits; },
                                            .rewardSelection =
                                                [this](const BattleOutcome&) {
                                                  ++rewardPages;
                                                  return ui::SizedBox::shrink();
                                                }})),
        QSize(1280, 720));
    audio->clock = &ui->timers;
  }
  // Wall-clock time in 16 ms steps, a frame after each.
  void ms(int total) {
    for (int left = total; left > 0; left -= 16) {
      ui->timers.advance(std::chrono::milliseconds(std::min(16, left)));
      ui->pump(std::min(16, left) / 1000.0);
    }
  }
  qint64 now() const { return ui->timers.nowMicros() / 1000; }
  void tapCentreAt(double yFraction) { ui->tap(QPointF(640, 720 * yFraction + 40)); }
  // CONTINUE, then OPEN; returns when OPEN was pressed.
  void openChest() {
    tapCentreAt(0.6);
    ms(100);
    tapCentreAt(0.6);
  }
};

void collectSnapshots(ui::RenderBox& box, std::vector<ui::RenderSnapshotCache*>& out) {
  if (auto* s = dynamic_cast<ui::RenderSnapshotCache*>(&box)) out.push_back(s);
  for (ui::RenderBox* c : box.children()) collectSnapshots(*c, out);
}

// The whole card's picture of each flying card, in slot order (not its glow or flash).
std::vector<ui::RenderSnapshotCache*> cardPictures(VictoryRig& r) {
  std::vector<ui::RenderSnapshotCache*> all, cards;
  collectSnapshots(*r.ui->root.renderView(), all);
  for (auto* s : all)
    if (s->resolution == 1 && s->opacity == 1) cards.push_back(s);
  return cards;
}

bool drawn(const ui::RenderBox& box) {
  for (const ui::RenderBox* b = &box; b; b = b->parent())
    if (auto* v = dynamic_cast<const ui::RenderVisibility*>(b); v && !v->visible) return false;
  return true;
}

}  // namespace

TEST(VictoryOverlayRules, CardDelayAndLossScale) {
  struct Case {
    std::int64_t gold, xp;
    int delay;
  };
  for (const Case c : {Case{40, 60, 700}, Case{4, 8, 700}, Case{2, 4, 550}, Case{0, 0, 400}})
    EXPECT_EQ(victoryCardDelayMs(c.gold, c.xp), c.delay) << c.gold << "+" << c.xp;
  EXPECT_DOUBLE_EQ(victoryLostScale(360), 0.5);
  EXPECT_DOUBLE_EQ(victoryLostScale(1400), 1.5);
  EXPECT_DOUBLE_EQ(victoryLostScale(100), 0.4);
}

TEST(VictoryOverlayRules, CardsFlyFromTheChestToTheirQuartersWithOneTurn) {
  const QSizeF screen(1280, 720);
  const QPointF chest(0.7, 0.6);
  const double w = 256, h = 1.62 * 256;
  // Card 2 holds for 300 ms of its 1120 ms flight.
  EXPECT_FALSE(victoryCardPose(2, 250, screen, chest).visible);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double total = 820 + 150 * i;
    const FlyingCardPose end = victoryCardPose(i, total, screen, chest);
    ASSERT_TRUE(end.visible);
    EXPECT_NEAR(end.topLeft.x(), (0.25 * (i + 1)) * 1280 - w / 2, 1e-6);
    EXPECT_NEAR(end.topLeft.y(), (720 - h) / 2, 1e-6);
    EXPECT_NEAR(end.scale, 1.0, 1e-9);
    EXPECT_NEAR(end.flashOpacity, 0.0, 1e-9);
    // Just after it starts moving it is near the chest, small and turned almost a full turn.
    const FlyingCardPose start = victoryCardPose(i, 150 * i + 5, screen, chest);
    ASSERT_TRUE(start.visible);
    EXPECT_NEAR(start.topLeft.x(), 0.7 * 1280 - w / 2, 20);
    EXPECT_LT(start.scale, 0.25);
    EXPECT_GT(start.rotation, 1.9 * M_PI);
  }
}

TEST(VictoryOverlayTimeline, WonBattleWalksThroughChestCardsAndHandOff) {
  VictoryRig r(true, 40, 60, 4, true);
  r.ms(1000);
  EXPECT_EQ(r.audio->count("stopBgm"), 1);
  EXPECT_EQ(r.audio->count("sfx:victory_fanfare.mp3"), 1);
  EXPECT_EQ(r.audio->count("sfx:ui_count.mp3"), 0) << "no counters before OPEN";
  r.ms(1100);  // 2 s: CONTINUE
  r.tapCentreAt(0.6);
  r.ms(100);
  r.tapCentreAt(0.6);  // the same place now holds OPEN
  const qint64 open = r.now();
  r.ms(100);
  EXPECT_EQ(r.audio->count("sfx:chest_open.mp3"), 1);
  r.ms(700);
  ASSERT_TRUE(r.audio->firstAt("sfx:ui_popup_open.mp3"));
  EXPECT_NEAR(double(*r.audio->firstAt("sfx:ui_popup_open.mp3") - open), 700, 17);
  EXPECT_EQ(r.rewardPages, 0);
  r.ms(1500);
  EXPECT_EQ(r.rewardPages, 1) << "the reward choice opens 2100 ms after OPEN";
  EXPECT_EQ(r.audio->count("sfx:ui_popup_open.mp3"), 1);
  EXPECT_EQ(*r.audio->firstAt("bgm:victory_loop.mp3"), 3500);
  r.ms(3000);
  EXPECT_EQ(r.rewardPages, 1);
  EXPECT_EQ(r.exits, 0);
}

TEST(VictoryOverlayTimeline, FlyingCardsArePaintedOnceWhileTheCountersRebuildTheOverlay) {
  VictoryRig r(true, 40, 60, 3);
  r.ms(2100);
  r.tapCentreAt(0.6);
  r.ms(100);
  r.tapCentreAt(0.6);
  r.ui->move(QPointF(5, 5));  // away from every card's path: no hover
  r.ms(700 + 400);            // all three cards out and flying
  const auto cards = cardPictures(r);
  ASSERT_EQ(cards.size(), 3u);
  std::vector<int> before;
  for (auto* c : cards) before.push_back(c->cacheRenders());
  r.ms(400);  // the XP counter ticks (a rebuild of the overlay every frame) while the cards land
  for (std::size_t i = 0; i < cards.size(); ++i)
    EXPECT_EQ(cards[i]->cacheRenders(), before[i]) << "card " << i;
}

TEST(VictoryOverlayTimeline, SkipAfterOpenShowsCardsOnceAndHandsOffOnce) {
  VictoryRig r(true, 40, 60, 2);
  r.ms(2100);
  r.tapCentreAt(0.6);
  r.ms(50);
  r.tapCentreAt(0.6);
  r.ms(100);
  r.ui->tap(QPointF(100, 100));  // the skip layer
  r.ms(250);
  EXPECT_EQ(r.rewardPages, 1);
  EXPECT_EQ(r.audio->count("sfx:ui_popup_open.mp3"), 1);
  r.ms(3000);
  EXPECT_EQ(r.rewardPages, 1) << "the timed hand-off does not open a second reward choice";
}

TEST(VictoryOverlayTimeline, LostBattleCountsThenContinueExitsOnce) {
  VictoryRig r(false, 40, 60);
  r.ms(400);
  EXPECT_EQ(r.audio->count("bgm:defeat_theme.mp3"), 1);
  EXPECT_EQ(r.audio->count("sfx:ui_count.mp3"), 0);
  r.ms(200);
  EXPECT_GE(r.audio->count("sfx:ui_count.mp3"), 1) << "the gold count starts after 500 ms";
  r.ms(1000);
  const int goldTicks = r.audio->count("sfx:ui_count.mp3");
  EXPECT_GE(goldTicks, 8);  // the multiples of 5 up to 40, some shown on two ticks
  // CONTINUE shows 2600 ms after the counters start.
  r.ms(3000);
  r.ui->pump();
  // The lost layout puts the button in the lower third; tap down the middle until it answers.
  for (double y = 360; y < 700 && r.exits == 0; y += 10) r.ui->tap(QPointF(640, y));
  EXPECT_EQ(r.exits, 1);
  for (double y = 360; y < 700; y += 10) r.ui->tap(QPointF(640, y));
  EXPECT_EQ(r.exits, 1) << "a second CONTINUE would apply the battle twice";
}

TEST(VictoryOverlayTimeline, WithoutAResultNoCountersAndContinueAfterTwoSeconds) {
  VictoryRig r(std::nullopt, 40, 60);
  r.ms(1900);
  for (double y = 300; y < 700; y += 10) r.ui->tap(QPointF(640, y));
  EXPECT_EQ(r.exits, 0);
  r.ms(5000);
  EXPECT_EQ(r.audio->count("sfx:ui_count.mp3"), 0);
  EXPECT_EQ(r.audio->count("sfx:ui_xp_count.mp3"), 0);
  EXPECT_EQ(r.audio->count("bgm:defeat_theme.mp3"), 1);
  for (double y = 300; y < 700 && r.exits == 0; y += 10) r.ui->tap(QPointF(640, y));
  EXPECT_EQ(r.exits, 1);
}

TEST(VictoryOverlayTimeline, CardsArePaintedHiddenBeforeOpenAndFlyFromThosePictures) {
  VictoryRig r(true, 40, 60, 3);
  r.ms(2100);
  auto cards = cardPictures(r);
  ASSERT_EQ(cards.size(), 3u);
  for (auto* c : cards) {
    EXPECT_EQ(c->cacheRenders(), 1);
    EXPECT_FALSE(drawn(*c));
  }
  r.openChest();
  r.ui->move(QPointF(5, 5));  // away from every card's path: no hover
  r.ms(700 + 1300);           // flown and landed, before the hand-off
  ASSERT_EQ(cardPictures(r), cards) << "the same cards, not built again";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cards[std::size_t(i)]->cacheRenders(), 1);
    EXPECT_TRUE(drawn(*cards[std::size_t(i)]));
    const QPointF centre = cards[std::size_t(i)]->globalRect().center();
    EXPECT_NEAR(centre.x(), 320 * (i + 1), 1);
    EXPECT_NEAR(centre.y(), 360, 1);
  }
}

TEST(VictoryOverlayTimeline, CardsStillFlyWhenOpenComesAfterTheConfettiEnded) {
  VictoryRig r(true, 40, 60, 3);
  r.ms(9000);
  r.openChest();
  r.ms(700 + 600);
  const auto cards = cardPictures(r);
  ASSERT_EQ(cards.size(), 3u);
  // Half way through its flight the last card has left the chest and is turning.
  ASSERT_TRUE(drawn(*cards[2]));
  const QRectF mid = cards[2]->globalRect();
  r.ms(700);
  const QRectF landed = cards[2]->globalRect();
  EXPECT_NE(mid, landed);
  EXPECT_NEAR(landed.center().x(), 960, 1);
  EXPECT_NEAR(landed.width(), 256, 1);
}

TEST(VictoryOverlayTimeline, HoveringALandedCardGrowsAndBrightensItWithoutPaintingAgain) {
  VictoryRig r(true, 40, 60, 3, false, RewardRarity::epic);
  r.ms(2100);
  r.openChest();
  r.ui->move(QPointF(5, 5));
  r.ms(700 + 1300);
  std::vector<ui::RenderSnapshotCache*> all;
  collectSnapshots(*r.ui->root.renderView(), all);
  ASSERT_EQ(all.size(), 12u) << "per card: its picture, its flash and a glow per hover state";
  std::vector<int> before;
  for (auto* c : all) before.push_back(c->cacheRenders());
  const auto cards = cardPictures(r);
  // The first card's glows, plain then hovered.
  std::vector<ui::RenderSnapshotCache*> glows;
  for (auto* c : all)
    if (c->resolution < 1 && glows.size() < 2) glows.push_back(c);
  ASSERT_EQ(glows.size(), 2u);
  EXPECT_TRUE(drawn(*glows[0]));
  EXPECT_FALSE(drawn(*glows[1]));

  r.ui->move(QPointF(320, 360));  // over the first card
  r.ms(300);                      // the 0.2 s hover growth
  EXPECT_NEAR(cards[0]->globalRect().width(), 1.05 * 256, 1) << "the hover grows the card";
  EXPECT_FALSE(drawn(*glows[0]));
  EXPECT_TRUE(drawn(*glows[1])) << "and brightens its glow";
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i]->cacheRenders(), before[i]) << "picture " << i;
}
