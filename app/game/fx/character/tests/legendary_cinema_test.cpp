/*
 * Checks the letterbox bars and the camera push of a cinema moment by driving a fake game with
 * hand-picked ticks. The components act on the game's children, zoom and offset, and the tests
 * read the results there. Both components stay until they are closed, then run an exit and remove
 * themselves, so the tests hold a Ref to see when they are gone. The last test renders bars into
 * an image and compares the pixels with the rows reported as covered.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "core/curves.h"
#include "engine/sprite_component.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/cinema.h"
#include "fx/tests/fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

// A host game whose snap cell can be set by a test. Zoom offsets are expected to be whole
// multiples of this cell.
class SnapGame : public FakeHostGame {
 public:
  double stageSnapCell() const override { return snap; }
  double snap = 1;
};

// A 1280 x 720 scene with a 200 high fighter whose feet stand at (400, 600).
struct Stage {
  SnapGame game;
  // Owned by the game, so it is valid only as long as the stage's game is.
  FakeFighter* host;
  explicit Stage(QSizeF view = QSizeF(1280, 720)) {
    game.resize(view);
    host = game.addNew<FakeFighter>(QPointF(400, 600), QSizeF(100, 200));
    game.tick(0);
    game.tick(0);
  }
  // The screen point of a stage point under the current push.
  QPointF screenOf(QPointF p) const { return game.offset.value() + p * game.zoom; }
  std::vector<RectangleComponent*> bars() {
    std::vector<RectangleComponent*> out;
    // The letterbox bars are rectangles that are also screen-space effects. Asking for both keeps
    // other children, such as the fighter, out of the list.
    for (const auto& c : game.children())
      if (auto* r = dynamic_cast<RectangleComponent*>(c.get());
          r && dynamic_cast<ScreenSpaceFx*>(c.get()))
        out.push_back(r);
    return out;
  }
};

}  // namespace

TEST(LegendaryCinema, LetterboxBarsOfTheWideFrame) {
  struct Row {
    QSizeF view;
    double bar;
  };
  // At 1280 wide the frame is 220 * 1280 / 480 = 586.7 high, which leaves bars of 66.7. At 2560
  // the same sum would give a frame higher than the view and a negative bar, so the bar keeps the
  // 16:9 share of the height: 0.8333 / 9 of 720, again 66.7.
  const Row rows[] = {
      {QSizeF(1280, 720), (720 - 220 * 1280.0 / 480) / 2},            // 16:9
      {QSizeF(2560, 720), 720 * ((9 - 220 * (16.0 / 480)) / 2) / 9},  // wider: the 16:9 share
  };
  for (const Row& row : rows) {
    CinemaLetterbox box(480, 220, 915);
    EXPECT_NEAR(box.fullHeight(row.view), row.bar, 1e-9) << row.view.width();
    EXPECT_GE(box.fullHeight(row.view), 0.0925 * row.view.height());
  }
}

TEST(LegendaryCinema, LetterboxWithoutSecondsStaysOpenUntilClosedThenClosesOverItsExit) {
  Stage s;
  auto* box = LegendaryLetterbox::play(s.game);
  Component::Ref<LegendaryLetterbox> ref(box);
  // Runs 6 s, which shows that the bars don't leave by themselves.
  for (int i = 0; i < 60; ++i) s.game.tick(0.1);
  ASSERT_TRUE(ref);
  auto bars = s.bars();
  ASSERT_EQ(bars.size(), 2u);
  const double full = CinemaLetterbox(480, 220, 915).fullHeight(QSizeF(1280, 720));
  // A shown bar is 4 higher than the visible height it has to cover.
  EXPECT_NEAR(bars[0]->height(), full + 4, 1e-9);
  box->close();
  s.game.tick(0.15);
  EXPECT_LT(bars[0]->height(), full + 4);  // closing
  EXPECT_GT(bars[0]->height(), 4);
  // Together with the 0.15 above this makes 0.35 s, enough for the whole exit. The zero tick then
  // runs one more frame without passing time before the bars are expected to be gone.
  s.game.tick(0.2);
  s.game.tick(0);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(s.bars().empty());
}

TEST(LegendaryCinema, ZoomFramesTheHostsFeetAndHeight) {
  Stage s;
  auto* zoom = LegendaryZoom::play(s.game, s.host);
  s.game.tick(0);
  EXPECT_NEAR(s.game.zoom, 1, 1e-9);  // amount 0 at the start
  EXPECT_EQ(s.game.offset.value(), QPointF(0, 0));
  s.game.tick(1.0);  // past the 0.5 s entrance
  // The expected values come from the fitted 480 x 270 frame: feet at half its width and 0.9 of
  // its height, and the 200 high fighter scaled to 0.42 of its height.
  const QRectF fit = cinemaFitRect(QSizeF(1280, 720), 480, 270, true);
  const QPointF feet = s.screenOf(QPointF(400, 600));
  EXPECT_NEAR(feet.x(), fit.left() + 0.5 * fit.width(), 1.0);
  EXPECT_NEAR(feet.y(), fit.top() + 0.9 * fit.height(), 1.0);
  EXPECT_NEAR(200 * s.game.zoom, 0.42 * fit.height(), 1e-6);
  // The component removes itself after its exit, so the later checks go through the Ref and not
  // through the raw pointer.
  Component::Ref<LegendaryZoom> ref(zoom);
  zoom->close();  // never moved: the amount ramps down over the 0.35 s exit
  s.game.tick(0.2);
  EXPECT_GT(s.game.zoom, 1.0);
  s.game.tick(0.2);
  s.game.tick(0);
  EXPECT_FALSE(ref);
  // Zoom and offset must be back at their exact resting values, or the stage would stay shifted
  // after the cinema ends.
  EXPECT_EQ(s.game.zoom, 1);
  EXPECT_EQ(s.game.offset.value(), QPointF(0, 0));
}

TEST(LegendaryCinema, AMovedZoomEasesBackOverItsReturnTime) {
  Stage s;
  auto* zoom = LegendaryZoom::play(s.game, s.host);
  Component::Ref<LegendaryZoom> ref(zoom);
  s.game.tick(1.0);
  zoom->moveTo(QPointF(900, 500), 0.5, 0.4, 0.5, nullptr, 2.0);
  // Outlasts the 0.4 s move, so the frame has arrived at zoom 2.
  s.game.tick(0.5);
  EXPECT_NEAR(s.game.zoom, 2.0, 1e-9);
  const QRectF fit = cinemaFitRect(QSizeF(1280, 720), 480, 270, true);
  EXPECT_NEAR(s.screenOf(QPointF(900, 500)).x(), fit.center().x(), 1.0);
  // Set before close(), because a moved zoom takes this time for its way back in place of the 0.35
  // s exit.
  zoom->easeBackSeconds = 0.6;
  zoom->close();
  s.game.tick(0.3);
  EXPECT_GT(s.game.zoom, 1.0);
  EXPECT_LT(s.game.zoom, 2.0);
  EXPECT_TRUE(ref);
  // Stands at 0.3 + 0.29 = 0.59 s of 0.6: almost back, but still alive. The next 0.02 s carries it
  // over the end.
  s.game.tick(0.29);
  EXPECT_TRUE(ref);
  EXPECT_NEAR(s.game.zoom, 1.0, 0.01);
  s.game.tick(0.02);
  s.game.tick(0);
  EXPECT_FALSE(ref);
  EXPECT_EQ(s.game.zoom, 1);
}

TEST(LegendaryCinema, AMoveFollowsItsFighterAndOffsetsSnapToTheCell) {
  Stage s;
  s.game.snap = 3;
  auto* zoom = LegendaryZoom::play(s.game, s.host);
  s.game.tick(1.0);
  zoom->moveTo(QPointF(450, 600), 0.9, 0, 0.5, s.host);  // 50 right of the fighter
  // The fighter moves after moveTo() was called. The point keeps its distance of 450 - 400 = 50,
  // so it follows to 600 + 50 = 650.
  s.host->setPosition(QPointF(600, 600));
  s.game.tick(0.1);
  EXPECT_NEAR(zoom->frameNow().point.x(), 650, 1e-9);
  for (double v : {s.game.offset.value().x(), s.game.offset.value().y()})
    EXPECT_NEAR(std::fmod(std::abs(v), 3.0), 0, 1e-9) << v;
}

TEST(LegendaryCinema, ZoomFrameLerpMixesEveryField) {
  const ZoomFrame a{QPointF(0, 10), 1, 0, 0.5};
  const ZoomFrame b{QPointF(100, 30), 3, 1, 1};
  // A quarter of the way from a to b: zoom 1 + 0.25 * 2 = 1.5 and anchorY 0.5 + 0.25 * 0.5 =
  // 0.625.
  const ZoomFrame m = ZoomFrame::lerp(a, b, 0.25);
  EXPECT_EQ(m.point, QPointF(25, 15));
  EXPECT_DOUBLE_EQ(m.zoom, 1.5);
  EXPECT_DOUBLE_EQ(m.anchorX, 0.25);
  EXPECT_DOUBLE_EQ(m.anchorY, 0.625);
}

// The rows a letterbox bar answers as covered are opaque black from side to side once it is
// drawn, whatever lay there; a bar that lets the frame through, leaves part of its width or is
// turned answers none, and so does a rectangle that is not a bar.
TEST(LegendaryCinema, LetterboxBarCoverIsRowsTheBarPaintsOpaque) {
  struct Row {
    const char* name;
    QSizeF view;
    double open;
    double density;
    // Alters the bar after it is shown and before its cover is asked for. An empty function leaves
    // it as it is.
    std::function<void(RectangleComponent&)> change;
    bool covers;
  };
  const Row rows[] = {
      {"open", QSizeF(1280, 720), 1, 1, {}, true},
      {"opening: a fractional edge", QSizeF(1280, 720), 0.35, 1, {}, true},
      {"high density", QSizeF(640, 360), 0.61, 2, {}, true},
      {"closed", QSizeF(1280, 720), 0, 1, {}, false},
      {"translucent", QSizeF(1280, 720), 1, 1,
       [](RectangleComponent& r) { r.paint().opacity = 0.5; }, false},
      {"short of the width", QSizeF(1280, 720), 1, 1,
       [](RectangleComponent& r) { r.setSize(QSizeF(r.width() - 10, r.height())); }, false},
      {"turned", QSizeF(1280, 720), 1, 1, [](RectangleComponent& r) { r.setAngle(0.01); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Component parent;
    CinemaLetterbox box(480, 220, 915);
    const auto bars = box.show(&parent, row.view, row.open);
    ASSERT_EQ(bars.size(), 2u);
    QImage frame((row.view * row.density).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A half transparent green, so a row the bar only partly covers can't come out as opaque
    // black. No channel exceeds the alpha of 128, as the premultiplied format requires.
    frame.fill(qRgba(32, 64, 16, 128));
    QPainter p(&frame);
    // Must come before the cover is asked for: the answer is in image pixels and depends on the
    // painter's scale, 2 in the high density row.
    p.scale(row.density, row.density);
    for (Component* c : bars) {
      auto& bar = *static_cast<RectangleComponent*>(c);
      if (row.change) row.change(bar);
      // Asked before anything is drawn, so the answer comes from the bar and the painter and not
      // from the image.
      const QRect rows = letterboxBarCover(bar, p, frame.size());
      if (!row.covers) {
        EXPECT_TRUE(rows.isEmpty());
        continue;
      }
      ASSERT_FALSE(rows.isEmpty());
      EXPECT_EQ(rows.width(), frame.width());
      bar.renderTree(p);
      // Only the reported rows are compared. A fractional edge row may be a blend and must then be
      // missing from the answer.
      for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = 0; x < frame.width(); ++x)
          ASSERT_EQ(frame.pixel(x, y), qRgba(0, 0, 0, 255)) << x << ", " << y;
    }
  }
  QImage frame(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&frame);
  // Black, opaque and wider than the image, so its looks would pass. It is refused because it is a
  // plain rectangle.
  RectangleComponent plain(QPointF(-4, -4), QSizeF(72, 30), QColor(Qt::black));
  EXPECT_TRUE(letterboxBarCover(plain, p, frame.size()).isEmpty());
}
