// The scene's sound output over the real audio service on OpenAL's null driver: one-shot
// effects at absolute and scaled volumes, loose files, loops the scene can stop, the silent
// loop, music and ambience, and nothing while muted.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "assets/asset_bundle.h"
#include "audio/openal_engine.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/audio_service.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "service_battle_audio.h"

// The audio tests' own aids: the application object, running a task, WAV bytes, files.
#include "../../core/tests/app_services_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::svctest;
using namespace std::chrono_literals;

namespace {

struct NullDriverAudio {
  NullDriverAudio() {
    // A GUI application, as the scene tests that run after this one in the same process need.
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "grivvet_game_tests";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
    }
    audioPlayLog().clear();
    diagnostics.setEchoToStderr(false);
    for (const char* name : {"assets/audio/sfx/hit.wav", "assets/audio/sfx/hum.wav",
                             "assets/audio/music/battle.mp3", "assets/audio/ambient/forest.mp3"})
      writeFile(root.path() + "/" + name, wavTone(300));
    writeFile(root.path() + "/loose/cue.wav", wavTone(200));
    AudioDependencies deps;
    deps.makeEngine = [this] { return std::make_unique<OpenAlEngine>(&bundle); };
    deps.timers = &timers;
    deps.assets = &delivery;
    deps.console = [](const QString&) {};
    deps.diagnostics = &diagnostics;
    service = AudioService::create(deps);
    await(service->whenStarted());
  }
  ~NullDriverAudio() { service->dispose(); }

  // Lets the service's started operations run to their end.
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  QTemporaryDir root;
  AssetBundle bundle{{root.path()}};
  AssetDeliveryService delivery{AssetDeliveryService::bundleReader(bundle)};
  FakeWallTimers timers;
  DiagnosticLog diagnostics;
  std::shared_ptr<AudioService> service;
};

}  // namespace

TEST(ServiceBattleAudio, EffectsLoopsMusicAndAmbienceReachTheService) {
  NullDriverAudio a;
  ASSERT_TRUE(a.service->isReady()) << "the null driver should always open";
  game::ServiceBattleAudio audio(a.service);
  game::BattleAudio& scene = audio;

  scene.playSfx("hit.wav", 0.3);
  scene.playSfxScaled("hit.wav", 0.5);
  scene.playFileSfx(a.root.path() + "/loose/cue.wav", 0.8);
  a.settle();
  EXPECT_EQ(audioPlayLog().value(), (QStringList{"sfx  hit.wav", "sfx  hit.wav", "sfx  cue.wav"}));

  // A loop the scene owns: the service counts it until the scene stops it (twice is harmless).
  auto loop = scene.startLoop("hum.wav", 0.5);
  ASSERT_TRUE(loop);
  EXPECT_EQ(a.service->liveLoopCount(), 1);
  loop->stop();
  loop->stop();
  EXPECT_EQ(a.service->liveLoopCount(), 0);
  auto silent = scene.silentLoop();
  ASSERT_TRUE(silent);
  silent->stop();
  EXPECT_EQ(a.service->liveLoopCount(), 0);

  scene.playBgm("battle");
  a.timers.advance(50ms);  // the music switch pauses 50 ms
  a.settle();
  ASSERT_TRUE(a.service->currentBgm());
  EXPECT_TRUE(a.service->currentBgm()->isPlaying());

  scene.playAmbient("forest");
  a.settle();
  EXPECT_TRUE(a.service->hasAmbient());
  scene.stopAmbient();
  EXPECT_FALSE(a.service->hasAmbient());
  scene.stopDroneLoop();  // none plays: nothing happens

  scene.preloadSfx({"hit.wav"});
  a.settle();
  a.service->setMute(true);
  audioPlayLog().clear();
  scene.playSfx("hit.wav", 1.0);
  scene.playFileSfx(a.root.path() + "/loose/cue.wav", 1.0);
  a.settle();
  EXPECT_TRUE(audioPlayLog().value().isEmpty());
}

// A scene that goes with loops still running (left mid-effect, a fade's steps dropped with it)
// takes them along: nothing keeps looping at the hub.
TEST(ServiceBattleAudio, LoopsStopWithTheirOwner) {
  NullDriverAudio a;
  ASSERT_TRUE(a.service->isReady());
  game::ServiceBattleAudio audio(a.service);
  game::BattleAudio& scene = audio;
  auto loop = scene.startLoop("hum.wav", 0.5);
  auto copy = loop;
  a.settle();
  EXPECT_EQ(a.service->liveLoopCount(), 1);
  loop.reset();
  EXPECT_EQ(a.service->liveLoopCount(), 1) << "another owner still holds it";
  copy.reset();
  EXPECT_EQ(a.service->liveLoopCount(), 0);
}

// The designed-audio hold closes the app-wide gate until its last copy goes, also when the
// scene's output has gone first.
TEST(ServiceBattleAudio, DesignedHoldsNestAndOutliveTheOutput) {
  NullDriverAudio a;
  auto audio = std::make_unique<game::ServiceBattleAudio>(a.service);
  auto first = audio->holdDesignedGate();
  auto second = audio->holdDesignedGate();
  auto copy = first;
  EXPECT_EQ(a.service->designedGate.depth(), 2);
  audio.reset();
  second.reset();
  first.reset();
  EXPECT_EQ(a.service->designedGate.depth(), 1);
  copy.reset();
  EXPECT_EQ(a.service->designedGate.depth(), 0);
}

// While a designed sequence runs, stray effect sounds wait; the sequence's own timeline sounds
// (named, loose files and loops) play.
TEST(ServiceBattleAudio, TimelineSoundsPassTheDesignedGate) {
  NullDriverAudio a;
  ASSERT_TRUE(a.service->isReady());
  game::ServiceBattleAudio audio(a.service);
  game::BattleAudio& scene = audio;
  a.service->designedGate.begin();
  audioPlayLog().clear();
  scene.playSfx("hit.wav", 0.3);
  scene.playFileSfx(a.root.path() + "/loose/cue.wav", 0.8);
  a.settle();
  EXPECT_TRUE(audioPlayLog().value().isEmpty());
  scene.playTimelineSfx("hit.wav", 0.3);
  scene.playTimelineFile(a.root.path() + "/loose/cue.wav", 0.8);
  a.settle();
  EXPECT_EQ(audioPlayLog().value(), (QStringList{"sfx  hit.wav", "sfx  cue.wav"}));
  auto loop = scene.startTimelineLoop("hum.wav", 0.5);
  ASSERT_TRUE(loop);
  EXPECT_EQ(a.service->liveLoopCount(), 1);
  loop->setLevel(0.5);  // a fade step reaches the service's handle
  loop->stop();
  EXPECT_EQ(a.service->liveLoopCount(), 0);
  a.service->designedGate.end();
}
