// The in-battle loop strip: positions around removed once-per-battle abilities, slide steps,
// opacities, the entries it ignores, and the widget's slide, bounce and tooltip on driven frames.

#include <gtest/gtest.h>

#include "grivvet/ui/navigator.h"
#include "ui/views/battle/battle_ability_loop_display.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

// "heartwood_rite" is once per battle; the others may repeat.
std::shared_ptr<const Fighter> fighterWith(std::vector<std::string> ids) {
  // Each slot's index is its place in the id list, which is what used() later names as the action
  // index. No ids give a fighter with an empty loop.
  std::vector<EntrySlot> slots;
  for (std::size_t i = 0; i < ids.size(); ++i)
    slots.push_back(EntrySlot{.slotType = SlotType::loop,
                              .slotIndex = std::int64_t(i),
                              .action = BattleAction::getById(ids[i]),
                              .level = 1});
  // The id is the one used() takes by default; entries under another id count as someone else's.
  return std::make_shared<Fighter>(Fighter::Init{.id = "me", .name = "Me", .slots = slots});
}

// Success and cooldown fields keep their defaults; tests that need a failed or skipped use set
// them on the returned entry.
BattleLog used(int index, std::string who = "me") {
  BattleLog e;
  e.fighterId = std::move(who);
  e.actionIndex = index;
  return e;
}

// The loop positions in the four slots of a resting strip, for a loop of n abilities, left to
// right.
std::vector<int> firstFour(const AbilityLoopStrip& s, int n) {
  return {s.positionAt(0, n), s.positionAt(1, n), s.positionAt(2, n), s.positionAt(3, n)};
}

}  // namespace

TEST(LoopStrip, ShortLoopsRepeatAroundTheStrip) {
  // A new strip starts at index 0 with nothing removed. Two abilities then fill four slots as 0,
  // 1, 0, 1.
  AbilityLoopStrip s;
  EXPECT_EQ(firstFour(s, 2), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(firstFour(s, 1), (std::vector<int>{0, 0, 0, 0}));
  // From the last of four the strip wraps: 3, then 0, 1, 2.
  s.currentIndex = 3;
  EXPECT_EQ(firstFour(s, 4), (std::vector<int>{3, 0, 1, 2}));
}

TEST(LoopStrip, RemovedSlotsAreSkippedExceptWhereTheyStandFirst) {
  AbilityLoopStrip s;
  s.currentIndex = 1;
  s.removed = {1};
  // Index 1 is removed but current, so it keeps the first slot while 2, 3 and 0 follow.
  EXPECT_EQ(firstFour(s, 4), (std::vector<int>{1, 2, 3, 0}));
  s.currentIndex = 2;
  // With 2 current, the ones left are 2, 3 and 0. The walk passes over 1, so 2 comes round again
  // in the fourth slot.
  EXPECT_EQ(firstFour(s, 4), (std::vector<int>{2, 3, 0, 2}));
  // From 2 the strip moves to 3 and then to 0, two steps. Index 1 can't be reached by live steps,
  // so it counts every place: 3, 0, 1.
  EXPECT_EQ(s.stepsTo(0, 4), 2);
  EXPECT_EQ(s.stepsTo(1, 4), 3);  // removed: the plain distance
  // Every index removed: plain loop order again.
  s.removed = {0, 1, 2, 3};
  EXPECT_EQ(firstFour(s, 4), (std::vector<int>{2, 3, 0, 1}));
}

TEST(LoopStrip, OpacitiesAtRestAndDuringASlide) {
  // k is the slot, steps the strides of the slide and v its progress from 0 to 1.
  struct Case {
    int k, steps;
    double v, opacity;
  };
  // At rest slot 0 is full, slots 1 to 3 are at 0.65 and slot 4 is hidden. After a slide of one
  // step slot 1 is full, slot 0 is back at 0.65 and slot 4 has come in. In a slide of two steps
  // slot 2 is the one arriving, so halfway it has (0.65 + 1) / 2 = 0.825. Slot 5 lies beyond a
  // slide of one step and stays hidden.
  for (const Case c : {Case{0, 1, 0, 1}, Case{1, 1, 0, 0.65}, Case{3, 1, 0, 0.65}, Case{4, 1, 0, 0},
                       Case{1, 1, 1, 1}, Case{0, 1, 1, 0.65}, Case{4, 1, 1, 0.65},
                       Case{2, 2, 0.5, 0.825}, Case{5, 1, 0.5, 0}})
    EXPECT_NEAR(AbilityLoopStrip::opacityForSlot(c.k, c.steps, c.v), c.opacity, 1e-9)
        << c.k << " " << c.steps << " " << c.v;
}

TEST(LoopStrip, EntriesBounceSlideOrChangeNothing) {
  const auto f = fighterWith({"punch", "kick", "fireball", "punch"});
  AbilityLoopStrip s;
  using Move = AbilityLoopStrip::Move;
  // Entries of another fighter, or without an action index, leave the strip as it was.
  EXPECT_EQ(s.onEntry(used(2, "foe"), *f), Move::none);
  BattleLog noIndex = used(0);
  noIndex.actionIndex.reset();
  EXPECT_EQ(s.onEntry(noIndex, *f), Move::none);
  // The current ability used again has nowhere to slide, so it bounces.
  EXPECT_EQ(s.onEntry(used(0), *f), Move::bounce);
  EXPECT_EQ(s.onEntry(used(2), *f), Move::slide);
  EXPECT_EQ(s.slideSteps, 2);
  EXPECT_EQ(s.targetIndex, 2);
  // The target becomes the current index only when the slide ends; the next distance is counted
  // from there.
  s.endSlide();
  EXPECT_EQ(s.currentIndex, 2);
  // From 2 the way to 1 goes over 3 and 0, three steps forward; the strip never slides back.
  EXPECT_EQ(s.onEntry(used(1), *f), Move::slide);
  EXPECT_EQ(s.slideSteps, 3);  // around the end of the loop
  // An empty loop has no position to move to, whatever index the entry carries.
  const auto empty = fighterWith({});
  EXPECT_EQ(AbilityLoopStrip().onEntry(used(0), *empty), Move::none);
}

TEST(LoopStrip, OncePerBattleLeavesAfterTheNextAbilityUnlessItFailed) {
  const auto f = fighterWith({"punch", "heartwood_rite", "kick", "fireball"});
  AbilityLoopStrip s;
  // Neither a failed use nor a cooldown skip spends the once-per-battle ability, so nothing is
  // waiting to leave the strip.
  BattleLog failed = used(1);
  failed.success = false;
  s.onEntry(failed, *f);
  BattleLog skipped = used(1);
  skipped.isCooldownSkip = true;
  s.onEntry(skipped, *f);
  EXPECT_FALSE(s.pendingLeft);

  // This use succeeds, but the ability keeps its place while it stands first.
  s.onEntry(used(1), *f);
  s.endSlide();
  EXPECT_EQ(firstFour(s, 4), (std::vector<int>{1, 2, 3, 0}));  // still first
  // The next ability pushes it out: from 2 the strip now reads 2, 3, 0 and then 2 again, without
  // index 1.
  s.onEntry(used(2), *f);
  s.endSlide();
  EXPECT_EQ(firstFour(s, 4), (std::vector<int>{2, 3, 0, 2}));
}

TEST(LoopStrip, SilhouettesAndTooltipPlacement) {
  // Two bars of 2 by 8 and 8 by 2 cross at (6, 6), the middle of the 12 by 12 box.
  EXPECT_EQ(ActionTypeSilhouettePainter::rectsFor(ActionType::heal),
            (std::vector<QRectF>{QRectF(5, 2, 2, 8), QRectF(2, 5, 8, 2)}));
  for (ActionType t :
       {ActionType::attack, ActionType::buff, ActionType::deploy, ActionType::zone}) {
    // The other shapes are held only to a least number of pieces and to the box; a piece may touch
    // its edge.
    const auto rects = ActionTypeSilhouettePainter::rectsFor(t);
    EXPECT_GE(rects.size(), 4u);
    for (const QRectF& r : rects) EXPECT_TRUE(QRectF(0, 0, 12, 12).contains(r));
  }
  EXPECT_EQ(loopTooltipLeft(16, 1280), 16);
  // The right limit is the page width less 228, here 1052. On a page 200 wide that limit would be
  // -28, so the left limit of 8 has to win.
  EXPECT_EQ(loopTooltipLeft(1100, 1280), 1280 - 228);
  EXPECT_EQ(loopTooltipLeft(2, 1280), 8);
  EXPECT_EQ(loopTooltipLeft(100, 200), 8);  // too narrow: never left of 8
}

namespace {

// Searches the element and everything below it. Once the key is found, the remaining siblings are
// visited but no longer searched.
bool hasKey(ui::Element& element, const ui::Key& key) {
  if (element.widget() && element.widget()->key() == key) return true;
  bool found = false;
  element.visitChildren([&](ui::Element& child) { found = found || hasKey(child, key); });
  return found;
}

// Once-per-battle abilities are passed over, since they would leave the strip in the middle of a
// test. Null means no ability of that type; StripRig reads the result unchecked, so its four types
// must all exist.
ActionPtr firstOfType(ActionType type) {
  for (const auto& a : BattleAction::allActionsList())
    if (a->type == type && !a->oncePerBattle) return a;
  return nullptr;
}

// The key joins slot number and ability type. The name is copied by length, so it needs no
// terminator.
QString slotKey(int k, ActionType type) {
  const auto n = nameOf(type);
  return QStringLiteral("loop_slot_%1_%2").arg(k).arg(QString::fromLatin1(n.data(), n.size()));
}

// A strip on a 640 by 360 page, driven by setting log. Each loop index has a type of its own, so a
// slot key tells which ability a slot shows. The widget builders keep a pointer to the rig, so it
// must stay where it was made; ui is the last member and is destroyed first, while the log and
// fighter it shows still exist.
struct StripRig {
  ui::ValueNotifier<std::optional<BattleLog>> log;
  std::vector<ActionType> types = {ActionType::attack, ActionType::heal, ActionType::buff,
                                   ActionType::zone};
  std::shared_ptr<const Fighter> fighter;
  ui::Element* top = nullptr;
  std::unique_ptr<UiHarness> ui;

  StripRig() {
    std::vector<std::string> ids;
    for (ActionType t : types) ids.push_back(firstOfType(t)->id);
    fighter = fighterWith(ids);
    auto page = ui::PageRoute::make({.builder = [this](ui::BuildContext&) {
      return ui::Align::make({.alignment = ui::Alignment::bottomLeft(),
                              .child = battleAbilityLoopDisplay(fighter, log)});
    }});
    ui = std::make_unique<UiHarness>(ui::Builder::make([this, page](ui::BuildContext& c) {
                                       // This element stands above the navigator, so a search from
                                       // it covers the page and whatever the navigator shows over
                                       // it.
                                       top = &c;
                                       return ui::Navigator::make({.initialRoute = page});
                                     }),
                                     QSize(640, 360));
    ui->pump();
  }
  bool has(const QString& key) { return hasKey(*top, ui::Key(key)); }
  // Due timers run before the frame that should show their effect. The last step is cut to what is
  // left, so 100 ms is six steps of 16 and one of 4.
  void ms(int total) {
    for (int left = total; left > 0; left -= 16) {
      ui->timers.advance(std::chrono::milliseconds(std::min(16, left)));
      ui->pump(std::min(16, left) / 1000.0);
    }
  }
};

}  // namespace

TEST(LoopStripWidget, SlidesToTheUsedAbilityThenRestsWithFourSlots) {
  StripRig rig;
  const auto& t = rig.types;
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(rig.has(slotKey(k, t[k]))) << k;
  EXPECT_TRUE(rig.has(QStringLiteral("loop_next_hint")));
  // At rest no slot 4 exists for any type; a fifth slot appears only during a slide.
  for (ActionType type : t) EXPECT_FALSE(rig.has(slotKey(4, type)));

  BattleLog other = used(2, "foe");
  rig.log.setValue(other);
  rig.ms(100);
  EXPECT_TRUE(rig.has(slotKey(0, t[0])));

  rig.log.setValue(used(2));
  rig.ms(200);  // mid-slide: two strides, so six slots
  // Slot 5 counts from the old first ability: (0 + 5) % 4 = 1.
  EXPECT_TRUE(rig.has(slotKey(5, t[1])));
  rig.ms(400);
  // After 600 ms in all the strip is renumbered from index 2, so slot 3 shows (2 + 3) % 4 = 1.
  EXPECT_TRUE(rig.has(slotKey(0, t[2])));
  EXPECT_TRUE(rig.has(slotKey(1, t[3])));
  EXPECT_TRUE(rig.has(slotKey(3, t[1])));
  for (ActionType type : t) EXPECT_FALSE(rig.has(slotKey(4, type)));
}

TEST(LoopStripWidget, TooltipOpensClosesOnASecondTapAndAfterFourSeconds) {
  StripRig rig;
  // The strip sits at the bottom left, which puts the slot centres at (36, 324) and (87, 324), 51
  // pixels apart.
  const QPointF firstSlot(12 + 24, 360 - 72 + 12 + 24);
  const QPointF secondSlot(12 + 51 + 24, 360 - 72 + 12 + 24);
  const ui::Key card("loop_tooltip");
  rig.ui->tap(firstSlot);
  rig.ui->pump();
  EXPECT_TRUE(hasKey(*rig.top, card));
  rig.ui->tap(firstSlot);
  rig.ui->pump();
  EXPECT_FALSE(hasKey(*rig.top, card));

  rig.ui->tap(secondSlot);
  rig.ui->pump();
  EXPECT_TRUE(hasKey(*rig.top, card));
  rig.ui->tap(QPointF(600, 40));  // anywhere else
  rig.ui->pump();
  EXPECT_FALSE(hasKey(*rig.top, card));

  rig.ui->tap(firstSlot);
  // The tooltip is still open at 3900 ms and gone by 4100, on either side of the four seconds.
  rig.ms(3900);
  EXPECT_TRUE(hasKey(*rig.top, card));
  rig.ms(200);
  EXPECT_FALSE(hasKey(*rig.top, card));
}

namespace {

// The largest difference in any red, green, blue or alpha value, from 0 for equal pictures to 255.
// The size is taken from a, so b must be at least as large.
int worstChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

// Frames of the strip at rest, mid-slide, after the slide and after a bounce.
std::vector<QImage> stripFrames(bool cached) {
  // The switch is shared by all widgets, so it is set before the rig paints anything and turned on
  // again before returning.
  ui::RenderLayerCache::enabled = cached;
  StripRig rig;
  std::vector<QImage> frames{rig.ui->pump()};
  rig.log.setValue(used(2));
  rig.ms(200);
  frames.push_back(rig.ui->pump());
  rig.ms(1200);
  frames.push_back(rig.ui->pump());
  // Index 2 is current by now, so the same entry makes a bounce this time.
  rig.log.setValue(used(2));
  rig.ms(1200);
  frames.push_back(rig.ui->pump());
  ui::RenderLayerCache::enabled = true;
  return frames;
}

}  // namespace

// The resting strip draws a kept picture: it must match painting the slots, and every slide must
// replace it.
TEST(LoopStripWidget, KeptPictureMatchesDirectPaintingAndFollowsEachSlide) {
  // The initialisers run in order, so the direct frames are finished before the cached run turns
  // the switch back on.
  const auto direct = stripFrames(false), cached = stripFrames(true);
  ASSERT_EQ(direct.size(), cached.size());
  for (std::size_t i = 0; i < direct.size(); ++i)
    EXPECT_LE(worstChannelDifference(direct[i], cached[i]), 1) << "frame " << i;
  EXPECT_GT(worstChannelDifference(cached[0], cached[2]), 16);  // the slide shows at rest
  EXPECT_GT(worstChannelDifference(cached[1], cached[2]), 16);
}
