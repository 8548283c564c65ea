// The page that hosts a battle: the scene laid out at the page's size with its HUD overlay.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/offscreen_host.h"
#include "engine/overlays.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/ui_root.h"
#include "scene_test_support.h"
#include "ui/views/battle/battle_page.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

// Runs a real scene in an offscreen host and counts overlay builds, to show that the HUD appears
// by itself while the victory overlay waits until it is added. The timers, audio and counters are
// declared before the scene and the root that refer to them, so they are destroyed after them.
TEST(BattlePage, HostsTheSceneWithItsHud) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  BattleResult r;
  BattleSetup setup;
  FakeWallTimers timers;
  RecordingBattleAudio audio;
  setup.audio = &audio;
  setup.p1Fighter = left;
  setup.p2Fighter = right;
  setup.result = r;
  setup.skipIntro = true;
  setup.wallTimers = &timers;
  BattleGame scene(std::move(setup));
  int hudBuilds = 0;
  int victoryBuilds = 0;
  OffscreenHost host(QSize(640, 360));
  ui::UiRoot root;
  root.setTimers(&timers);
  root.setApp(app::battlePage(scene, {.hud =
                                          [&](ui::BuildContext&, Game&) {
                                            ++hudBuilds;
                                            return ui::SizedBox::shrink();
                                          },
                                      .victory =
                                          [&](ui::BuildContext&, Game&) {
                                            ++victoryBuilds;
                                            return ui::SizedBox::shrink();
                                          }}));
  host.setClient(&root);
  // Three frames of 1/60 second, with queued Qt events handled before each, give the page time to
  // lay out and build.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    host.pump(1.0 / 60);
  }
  EXPECT_EQ(scene.size(), QSizeF(640, 360));
  EXPECT_TRUE(scene.p1View());
  EXPECT_GT(hudBuilds, 0);
  EXPECT_EQ(victoryBuilds, 0);
  // The name must match the overlay key that the page uses; one more frame is then enough to build
  // it.
  scene.overlays().add(QStringLiteral("victory"));
  host.pump(1.0 / 60);
  EXPECT_GT(victoryBuilds, 0);
  // The root is declared after the host and so destroyed first; detaching it here keeps the host
  // from holding a dead client.
  host.setClient(nullptr);
}
