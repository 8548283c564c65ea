// SnapshotCache: the same picture as painting directly where it stands unturned, drawn from one
// painting while it moves, turns and scales, and painted again when its content changes; painted
// ahead under a hidden RawVisibility that prepaints; its opacity changes only how it is drawn.

#include "grivvet/ui/snapshot_cache.h"
#include "grivvet/ui/animation.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// A rounded box whose shadow reaches outside it, on a blue ground, turned and scaled by `pose`.
WidgetPtr sample(QColor fill, QTransform pose, bool cached, GlobalKey* key = nullptr,
                 std::optional<bool> shown = std::nullopt, bool atPlacement = false) {
  WidgetPtr shape = SizedBox::make(
      {.width = 60,
       .height = 40,
       .child = DecoratedBox::make(
           {.decoration = {.color = fill,
                           .borderRadius = BorderRadius::circular(9),
                           .boxShadow = {{.color = QColor(0, 0, 0, 160), .offset = {4, 5}}}}})});
  if (cached)
    shape = SnapshotCache::make({.child = shape,
                                 .overflow = 10,
                                 .atPlacement = atPlacement,
                                 .key = key ? Key(*key) : Key()});
  if (shown) shape = std::make_shared<RawVisibility>(*shown, shape, true);
  return SizedBox::make(
      {.width = 400,
       .height = 200,
       .child = Stack::make(
           {.fit = StackFit::Expand,
            .children = {ColoredBox(QColor(30, 60, 200)),
                         Positioned::make(
                             {.left = 100,
                              .top = 60,
                              .child = Transform::make({.transform = pose, .child = shape})})}})});
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

int worstChannelDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(SnapshotCache, UnturnedItMatchesDirectPaintingShadowIncluded) {
  const QColor fill(40, 160, 90);
  UiHarness direct(sample(fill, {}, false));
  UiHarness cached(sample(fill, {}, true));
  EXPECT_LE(worstChannelDifference(direct.pump(0), cached.pump(0)), 1);
  // The shadow right of the box is kept, not cut off.
  EXPECT_NE(testing::pixel(cached.pump(0), {162, 80}), QColor(30, 60, 200));
}

TEST(SnapshotCache, MovingTurningAndScalingDrawTheOnePaintingUntilTheContentChanges) {
  GlobalKey key;
  UiHarness h(SizedBox::shrink());
  AnimationController c(h.host.clock(), 1.0);
  auto app = [&](QColor fill) {
    return AnimatedBuilder(c, [&c, &key, fill](BuildContext&) {
      const double v = c.value();
      return sample(fill,
                    QTransform().translate(40 * v, 10 * v).rotate(90 * v).scale(0.5 + v, 0.5 + v),
                    true, &key);
    });
  };
  h.setApp(app(QColor(40, 160, 90)));
  h.pump();
  auto* box = static_cast<RenderSnapshotCache*>(key.currentRenderBox());
  const int before = box->cacheRenders();
  c.forward();
  h.pumpFor(0.5);
  EXPECT_EQ(box->cacheRenders(), before);
  // Half way: turned by 45 degrees and scaled by one; the centre of the box shows the fill.
  const QPointF centre = box->localToGlobal(QPointF(30, 20));
  EXPECT_TRUE(near(testing::pixel(h.pump(0), centre), QColor(40, 160, 90)));

  // New content paints again and shows at once.
  h.setApp(app(QColor(220, 40, 40)));
  const QImage& frame = h.pump(0);
  EXPECT_EQ(box->cacheRenders(), before + 1);
  EXPECT_TRUE(
      near(testing::pixel(frame, box->localToGlobal(QPointF(30, 20))), QColor(220, 40, 40)));
  h.setApp(SizedBox::shrink());  // the builder stops listening before the controller goes
}

TEST(SnapshotCache, HiddenPrepaintKeepsThePictureCurrentWithoutDrawingIt) {
  GlobalKey key;
  const QColor ground(30, 60, 200), green(40, 160, 90), red(220, 40, 40);
  const QTransform pose = QTransform().rotate(30);
  UiHarness h(sample(green, pose, true, &key, false));
  auto* box = static_cast<RenderSnapshotCache*>(key.currentRenderBox());
  const QPointF centre = box->localToGlobal(QPointF(30, 20));
  EXPECT_EQ(testing::pixel(h.pump(0), centre), ground);
  EXPECT_EQ(box->cacheRenders(), 1);
  // A change while hidden paints again, still hidden, so the picture shown is never stale.
  h.setApp(sample(red, pose, true, &key, false));
  EXPECT_EQ(testing::pixel(h.pump(0), centre), ground);
  EXPECT_EQ(box->cacheRenders(), 2);
  // Shown: drawn from that picture, not painted again.
  h.setApp(sample(red, pose, true, &key, true));
  EXPECT_TRUE(near(testing::pixel(h.pump(0), centre), red));
  EXPECT_EQ(box->cacheRenders(), 2);
}

// Painted where it first stands (a scale that puts its edges between device pixels): there it
// is what painting directly gives; another pose draws that picture; content changes paint again.
TEST(SnapshotCache, AtPlacementItMatchesDirectPaintingWhereItWasPaintedAndMovesItsPicture) {
  GlobalKey key;
  const QColor green(40, 160, 90), red(220, 40, 40);
  const QTransform rest = QTransform().scale(1.23, 1.23), small = QTransform().scale(0.7, 0.7);
  UiHarness direct(sample(green, rest, false));
  UiHarness h(sample(green, rest, true, &key, std::nullopt, true));
  auto* box = static_cast<RenderSnapshotCache*>(key.currentRenderBox());
  EXPECT_LE(worstChannelDifference(direct.pump(0), h.pump(0)), 1);
  EXPECT_EQ(box->cacheRenders(), 1);
  h.setApp(sample(green, small, true, &key, std::nullopt, true));
  EXPECT_TRUE(near(testing::pixel(h.pump(0), box->localToGlobal(QPointF(30, 20))), green));
  h.setApp(sample(green, rest, true, &key, std::nullopt, true));
  EXPECT_LE(worstChannelDifference(direct.pump(0), h.pump(0)), 1);
  EXPECT_EQ(box->cacheRenders(), 1);
  h.setApp(sample(red, small, true, &key, std::nullopt, true));
  EXPECT_TRUE(near(testing::pixel(h.pump(0), box->localToGlobal(QPointF(30, 20))), red));
  EXPECT_EQ(box->cacheRenders(), 2);
}

TEST(SnapshotCache, OpacityDrawsThePictureFainterWithoutPaintingItAgain) {
  GlobalKey key;
  const QColor ground(30, 60, 200), white(255, 255, 255);
  auto app = [&](double opacity) {
    return SizedBox::make(
        {.width = 200,
         .height = 100,
         .child = Stack::make(
             {.fit = StackFit::Expand,
              .children = {ColoredBox(ground), Positioned::make({.left = 20,
                                                                 .top = 20,
                                                                 .width = 60,
                                                                 .height = 40,
                                                                 .child = SnapshotCache::make(
                                                                     {.child = ColoredBox(white),
                                                                      .opacity = opacity,
                                                                      .key = Key(key)})})}})});
  };
  UiHarness h(app(1));
  auto* box = static_cast<RenderSnapshotCache*>(key.currentRenderBox());
  EXPECT_EQ(testing::pixel(h.pump(0), {50, 40}), white);
  struct Case {
    double opacity;
    QColor seen;
  };
  for (const Case c : {Case{0.5, QColor(142, 157, 227)}, Case{0, ground}, Case{1, white}}) {
    SCOPED_TRACE(c.opacity);
    h.setApp(app(c.opacity));
    EXPECT_TRUE(near(testing::pixel(h.pump(0), {50, 40}), c.seen));
  }
  EXPECT_EQ(box->cacheRenders(), 1);
}

}  // namespace
}  // namespace grivvet::ui
