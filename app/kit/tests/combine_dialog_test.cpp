// The combine confirmation: the preview combo and its texts, the ceremony's seed and particles,
// frames drawn without any sheet, and the answers through a real dialog.

#include "kit/widgets/combine_confirm_dialog.h"

#include "kit/widgets/ability_frame.h"

#include "grivvet/ui/navigator.h"
#include "simulation/combine_rules.h"
#include "simulation/fusion_rule.h"
#include "ui_test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

// Takes the first n abilities in catalogue order that are common and not already combos. It
// returns fewer when the catalogue runs short, so a caller that needs the count must check it.
std::vector<ActionPtr> commons(std::size_t n) {
  std::vector<ActionPtr> out;
  for (const auto& x : BattleAction::allActionsList())
    if (x->rarity == ItemRarity::common && !x->asCombined() && out.size() < n) out.push_back(x);
  return out;
}

TEST(CombinePreview, TargetLeadsAndTextsFollowTheCombo) {
  const auto c = commons(3);
  ASSERT_EQ(c.size(), 3u);
  // The argument order is source, then target: c[0] is dropped on c[1], and swapping the two swaps
  // the core.
  const auto ab = combinePreview(c[0], c[1]);
  EXPECT_EQ(ab->components.front()->id, c[1]->id) << "the ability dropped on is the core";
  EXPECT_EQ(combinePreview(c[1], c[0])->components.front()->id, c[0]->id);
  // Dropping a plain ability on a two-part combo gives three components side by side, not a pair
  // with a combo nested in it.
  const auto three = combinePreview(c[2], ab);
  ASSERT_EQ(three->components.size(), 3u);
  const QString line = combineStrikeLine(*three);
  // Which commons come first depends on the catalogue, so the expected text asks the fusion rule
  // instead of assuming that these three do or do not fuse.
  EXPECT_EQ(line, FusionRule::tryFuse(*three) ? QStringLiteral("FUSES INTO ONE STRIKE")
                                              : QStringLiteral("ALL 3 MOVES IN ONE TURN"));
  EXPECT_EQ(CombineRules::uncombineCost(ab->rarity, 2), 50);
  EXPECT_EQ(CombineRules::uncombineCost(ItemRarity::legendary, 5), 1600);
  EXPECT_EQ(toString(CombineDialogResult::swap), "CombineDialogResult.swap");
}

TEST(FusionCeremony, SeedIsFnv1aAndTheBurstRepeats) {
  EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
  // One byte is enough to tell FNV-1a from FNV-1: xor before multiply gives this value, the other
  // order does not.
  EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xBF9CF968u);
  const auto a = ceremonyParticles("combo:punch+kick");
  const auto b = ceremonyParticles("combo:punch+kick");
  // The same characters in another order must give another seed; one differing direction among the
  // particles is enough to show it.
  const auto other = ceremonyParticles("combo:kick+punch");
  ASSERT_EQ(a.size(), 46u);
  bool differs = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].direction, b[i].direction);
    EXPECT_EQ(a[i].distance, b[i].distance);
    EXPECT_GE(a[i].distance, 40);
    EXPECT_LT(a[i].distance, 150);
    EXPECT_GE(a[i].size, 2);
    EXPECT_LT(a[i].size, 6);
    EXPECT_GE(a[i].colorIndex, 0);
    EXPECT_LT(a[i].colorIndex, 3);
    EXPECT_GE(a[i].life, 0.55);
    EXPECT_LT(a[i].life, 1.0);
    differs = differs || a[i].direction != other[i].direction;
  }
  EXPECT_TRUE(differs);
}

TEST(FusionCeremony, FramesWithoutSheetsUseSquaresFlashAndOutline) {
  const auto c = commons(2);
  const auto combo = combinePreview(c[0], c[1]);
  // The null pointers and null image force the fallback drawing. The target c[1] goes before the
  // source c[0], which decides their sides below.
  FusionCeremonyPainter painter(nullptr, combo, c[1], c[0], nullptr, QImage(), 0, 0);
  auto frame = [&](double t) {
    QImage img(340, 190, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    painter.paintAt(p, QSizeF(340, 190), t);
    return img;
  };
  // The white flash covers the canvas at t = 0.35.
  EXPECT_EQ(frame(0.35).pixelColor(5, 5), QColor(Qt::white));
  // Converging: the target's square is left of the centre, the source's right of it.
  const QImage start = frame(0.0);
  // The canvas centre is (170, 95), so the probes at x = 66 and x = 274 lie 104 to either side.
  // The canvas starts transparent, so alpha there means that something was painted.
  EXPECT_GT(start.pixelColor(170 - 102 - 2, 95).alpha(), 0);
  EXPECT_GT(start.pixelColor(170 + 102 + 2, 95).alpha(), 0);
  // At the end the combo's frame (an outline in the rarity colour) stands at the centre.
  const QImage end = frame(1.0);
  EXPECT_EQ(end.pixelColor(170 - 45, 95), comboRarityColors(combo->rarity).main);
}

TEST(CombineConfirmDialog, ClosingWithoutAnAnswerIsCancel) {
  const auto c = commons(2);
  std::vector<CombineDialogResult> answers;
  // Set when the route is built, so a pump must come before the dialog opens. Declared before the
  // harness, as are the answers, because callbacks capture both by reference.
  ui::BuildContext* page = nullptr;
  UiHarness h(
      ui::Navigator::make({.initialRoute = ui::PageRoute::make({.builder =
                                                                    [&](ui::BuildContext& ctx) {
                                                                      page = &ctx;
                                                                      return ui::SizedBox::expand();
                                                                    }})}),
      QSize(1280, 720));
  h.pump();
  ASSERT_NE(page, nullptr);
  auto open = [&](bool swap) {
    showCombineConfirmDialog(c[0], *page, c[1], swap).then([&](const CombineDialogResult& r) {
      answers.push_back(r);
    });
    h.pumpFor(0.5);
  };
  open(false);
  h.tap({10, 10});  // the barrier closes it without an answer
  h.pumpFor(0.5);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], CombineDialogResult::cancel);
}

}  // namespace
}  // namespace grivvet::kit
