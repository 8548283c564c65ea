// The game widget: resize reaches the game, frames tick it, overlays follow the game's names.

#include "grivvet/ui/game_widget.h"
#include "engine/game.h"
#include "engine/overlays.h"
#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <QPainter>

#include <optional>

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

class Probe final : public Game {
 public:
  QSizeF resizedTo;
  double time = 0;
  void onGameResize(QSizeF s) override {
    resizedTo = s;
    Game::onGameResize(s);
  }
  void update(double dt) override {
    time += dt;
    Game::update(dt);
  }
  void render(QPainter& p) override { p.fillRect(QRectF(0, 0, 10, 10), Qt::red); }
};

TEST(GameWidget, ResizesTicksPaintsAndBuildsNamedOverlays) {
  Probe game;
  testing::UiHarness h(Padding::make(
      {.padding = EdgeInsets::all(20),
       .child = GameWidget::make(
           {.game = &game,
            .overlayBuilders = {{"hud",
                                 [](BuildContext&, Game&) {
                                   return Align::make(
                                       {.alignment = Alignment::bottomRight(),
                                        .child = SizedBox::make({.width = 10,
                                                                 .height = 10,
                                                                 .child = ColoredBox(Qt::green)})});
                                 }},
                                {"victory",
                                 [](BuildContext&, Game&) { return ColoredBox(Qt::yellow); }}},
            .initialActiveOverlays = {"hud"}})}));
  EXPECT_EQ(game.size(), QSizeF(360, 260));
  h.pump(0.1);
  h.pump(0.1);
  EXPECT_NEAR(game.time, 0.2, 0.11);
  QImage img = h.pump(0.016);
  EXPECT_EQ(testing::pixel(img, {25, 25}), QColor(Qt::red));
  EXPECT_EQ(testing::pixel(img, {50, 50}).alpha(), 0);  // transparent background
  EXPECT_EQ(testing::pixel(img, {375, 275}), QColor(Qt::green));
  game.overlays().add("victory");
  img = h.pump(0.016);
  EXPECT_EQ(testing::pixel(img, {50, 50}), QColor(Qt::yellow));
  game.overlays().clear();
  img = h.pump(0.016);
  EXPECT_EQ(testing::pixel(img, {375, 275}).alpha(), 0);
  h.host.setClient(nullptr);
}

// A scene that tells when its drawing changes: the window is drawn again only then.
class Stepping final : public Game {
 public:
  std::optional<std::uint64_t> key = 1;
  std::optional<std::uint64_t> drawingKey() const override { return key; }
  void render(QPainter& p) override { p.fillRect(QRectF(0, 0, 10, 10), Qt::red); }
};

// Runs one frame's ticks and build as a window host does, and says whether the frame is stale.
bool frameOutOfDateAfterTick(testing::UiHarness& h) {
  h.host.clock().beginFrame(1.0 / 60);
  h.root.update(1.0 / 60);
  const bool stale = h.root.frameOutOfDate();
  h.host.clock().endFrame();
  h.pump(0);
  return stale;
}

TEST(GameWidget, RedrawsASceneOnlyWhenItsDrawingChanges) {
  Stepping game;
  testing::UiHarness h(GameWidget::make({.game = &game}));
  h.pump();
  EXPECT_FALSE(frameOutOfDateAfterTick(h));
  EXPECT_FALSE(frameOutOfDateAfterTick(h));
  game.key = 2;
  EXPECT_TRUE(frameOutOfDateAfterTick(h));
  EXPECT_FALSE(frameOutOfDateAfterTick(h));
  // A scene that cannot tell is drawn every frame.
  game.key.reset();
  EXPECT_TRUE(frameOutOfDateAfterTick(h));
  EXPECT_TRUE(frameOutOfDateAfterTick(h));
  h.host.setClient(nullptr);
}

}  // namespace
}  // namespace grivvet::ui
