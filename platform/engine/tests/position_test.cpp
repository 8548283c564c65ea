/*
 * Checks the geometry of positioned components and the camera, then how a game receives its size
 * and is driven by a host. Points are mapped from local to parent to absolute coordinates, or from
 * world to screen, and back again, against values worked out by hand. The game tests set the size
 * through resize() or through an attached host and look at what components and the drawn frame
 * make of it.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "engine/camera.h"
#include "engine/game.h"
#include "engine/position_component.h"

using namespace grivvet;

namespace {

// Compares within a tolerance because turning by pi / 2 leaves tiny remainders where exact
// arithmetic gives zero.
void expectPoint(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << "x";
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << "y";
}

TEST(PositionComponent, AnchorScaleMirrorAndAngleMapLocalToParent) {
  struct Case {
    Anchor anchor;
    QPointF scale;
    double angle;
    QPointF local;
    QPointF parent;
  };
  // Box 20x10 at (100, 50).
  const Case cases[] = {
      {Anchor::topLeft, {1, 1}, 0, {0, 0}, {100, 50}},
      {Anchor::center, {1, 1}, 0, {0, 0}, {90, 45}},
      {Anchor::bottomCenter, {1, 1}, 0, {10, 10}, {100, 50}},
      {Anchor::bottomCenter, {2, 3}, 0, {0, 0}, {80, 20}},
      {Anchor::bottomCenter, {-1, 1}, 0, {0, 0}, {110, 40}},  // mirrored about the anchor
      {Anchor::bottomCenter, {-1, 1}, 0, {20, 10}, {90, 50}},
      {Anchor::center, {1, 1}, std::numbers::pi / 2, {20, 5}, {100, 60}},  // clockwise on screen
  };
  for (const auto& c : cases) {
    PositionComponent p({100, 50}, {20, 10}, c.anchor);
    p.setScale(c.scale);
    p.setAngle(c.angle);
    // The anchor's offset is taken off first, then come scale, rotation and position. For
    // bottomCenter with scale (2, 3), local (0, 0) becomes (-10, -10), then (-20, -30), then (80,
    // 20).
    expectPoint(p.toParent(c.local), c.parent);
    expectPoint(p.fromParent(c.parent), c.local);
    // Scale and angle both act about the anchor, so that point stays at the position whatever they
    // are.
    expectPoint(p.positionOfAnchor(c.anchor), {100, 50});
  }
}

TEST(PositionComponent, AbsoluteConversionGoesThroughPositionedAncestorsOnly) {
  Game game;
  game.tick(0);
  auto* outer = game.addNew<PositionComponent>(QPointF(100, 100), QSizeF(50, 50));
  outer->setScale(2.0);
  auto* plain = outer->addNew<Component>();  // passes coordinates through
  auto* inner =
      plain->add(std::make_unique<PositionComponent>(QPointF(10, 0), QSizeF(4, 4), Anchor::center));
  inner->setScale(QPointF(-1, 1));
  // Zero-length steps let the nested components mount without advancing time.
  for (int i = 0; i < 3; ++i) game.tick(0);
  expectPoint(inner->absolutePosition(), {120, 100});
  // From the centre anchor (2, 2) the corner is (-2, -2), mirrored (2, -2), in outer's space (12,
  // -2); doubled and moved by (100, 100) it is (124, 96).
  expectPoint(inner->toAbsolute({0, 0}), {124, 96});  // mirrored: local left edge is on the right
  expectPoint(inner->fromAbsolute({124, 96}), {0, 0});
  expectPoint(inner->absoluteScale(), {-2, 2});
  expectPoint(inner->absoluteCenter(), {120, 100});
}

TEST(PositionComponent, PositionListenersRunOnInPlaceChangesOnly) {
  PositionComponent p;
  int calls = 0;
  const int id = p.position().addListener([&] { ++calls; });
  p.position().setX(3);
  p.position().setY(4);
  p.position().set(3, 4);  // no change
  p.position() += QPointF(1, 0);
  // Two setters and the += each changed the value; the set() to equal coordinates must stay
  // silent.
  EXPECT_EQ(calls, 3);
  p.position().removeListener(id);
  // A real change, from 4 to 0, so an unchanged count proves the listener is gone.
  p.position().setX(0);
  EXPECT_EQ(calls, 3);
}

TEST(Camera, ConvertsBetweenWorldAndScreen) {
  Camera camera;
  camera.setViewportSize({800, 400});
  camera.setViewfinderAnchor(Anchor::center);
  camera.setPosition({100, 100});
  camera.setZoom(2);
  expectPoint(camera.worldToScreen({100, 100}), {400, 200});
  // The offset from the camera position is scaled by the zoom and added to the viewport's centre:
  // (10, -10) * 2 + (400, 200).
  expectPoint(camera.worldToScreen({110, 90}), {420, 180});
  expectPoint(camera.screenToWorld({420, 180}), {110, 90});
  EXPECT_EQ(camera.visibleViewSize(), QSizeF(400, 200));
  expectPoint(camera.screenRatio({100, 100}), {0.5, 0.5});
}

TEST(Game, ResizeReachesMountedComponentsAndNewOnesOnMount) {
  struct Sized : Component {
    QSizeF seen;
    void onGameResize(QSizeF s) override { seen = s; }
  };
  Game game;
  game.resize({640, 360}, 2.0);
  game.tick(0);
  // Added after the resize, so the size can reach it only through mounting. The later resize must
  // reach it at once, without a tick.
  auto* a = game.addNew<Sized>();
  game.tick(0);
  EXPECT_EQ(a->seen, QSizeF(640, 360));
  game.resize({1280, 720}, 2.0);
  EXPECT_EQ(a->seen, QSizeF(1280, 720));
  EXPECT_EQ(game.camera().viewportSize(), QSizeF(1280, 720));
  EXPECT_EQ(game.devicePixelRatio(), 2.0);
}

}  // namespace

#include <QImage>

#include "core/offscreen_host.h"
#include "engine/sprite_component.h"

namespace {

TEST(Game, OffscreenHostDrivesAndDrawsAGame) {
  struct Scene : Game {
    int mounts = 0;
    void onMount() override { ++mounts; }
  };
  Scene game;
  OffscreenHost host(QSize(16, 8), 2.0);
  // Attaching is enough to give the game its size and pixel ratio; no resize() call is needed.
  host.setClient(&game.frameClient());
  EXPECT_EQ(game.host(), &host);
  EXPECT_EQ(game.size(), QSizeF(16, 8));
  EXPECT_EQ(game.devicePixelRatio(), 2.0);
  // At ratio 2 this covers device x 4 to 12 and y 4 to 8, so pixel (5, 5) lies inside and (13, 5)
  // just past the right edge.
  game.addNew<RectangleComponent>(QPointF(2, 2), QSizeF(4, 2), QColor(0, 255, 0));
  host.pump(0.0);  // the game mounts; the rectangle mounts in its first step
  const QImage& frame = host.pump(1.0 / 60);
  EXPECT_EQ(game.mounts, 1);
  EXPECT_EQ(frame.size(), QSize(32, 16));                // device pixels
  EXPECT_EQ(frame.pixelColor(5, 5), QColor(0, 255, 0));  // logical (2.5, 2.5)
  EXPECT_EQ(qAlpha(frame.pixel(13, 5)), 0);              // logical (6.5, 2.5): outside
  host.setClient(nullptr);
  EXPECT_EQ(game.host(), nullptr);
}

}  // namespace
