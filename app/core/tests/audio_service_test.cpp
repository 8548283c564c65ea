// The audio service on the fake engine and hand-driven timers: path rules, effect volumes and
// pitch, preloaded cues, music switching, ambience, the play log, a failed start, the lifecycle;
// looping sounds with their fades, the designed-audio gate, the drone and dispose. One test runs
// the real engine on OpenAL's null driver.

#include "core/services/audio_service.h"
#include "app_services_test_support.h"
#include "assets/asset_bundle.h"
#include "audio/fake_audio_engine.h"
#include "audio/openal_engine.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/shared_result.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"

#include <gtest/gtest.h>

#include <map>

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::svctest;
using namespace std::chrono_literals;

namespace {

// The fake engine, with asset loads that can be held back until the test lets them through.
class HeldEngine final : public AudioEngine {
 public:
  QString libraryName() const override { return inner.libraryName(); }
  QCoro::Task<bool> initialize() override { co_return co_await inner.initialize(); }
  QCoro::Task<bool> start() override { co_return co_await inner.start(); }
  bool isReady() const override { return inner.isReady(); }
  QString lastError() const override { return inner.lastError(); }
  // Loads of assets are the ones that can be held; loadBytes passes straight through, so primed or
  // loose-file sounds arrive at once even while hold is set.
  QCoro::Task<std::shared_ptr<Sound>> loadAsset(QString path) override {
    if (hold) {
      // The local copy shares ownership of the gate, so the result being waited on stays alive for
      // as long as this coroutine is suspended on it.
      auto g = gate;
      co_await g->wait();
    }
    co_return co_await inner.loadAsset(path);
  }
  QCoro::Task<std::shared_ptr<Sound>> loadBytes(QByteArray bytes) override {
    co_return co_await inner.loadBytes(bytes);
  }

  FakeAudioEngine inner;
  bool hold = false;
  // Once set, the gate lets waiting loads continue; a test that needs a second held load has to
  // put a new gate here.
  std::shared_ptr<SharedResult<bool>> gate = SharedResult<bool>::make();
};

// Fixture that builds a service on the fake engine and keeps hold of what the service was given:
// hand-driven timers, the asset reader, the console lines and its own diagnostic log. The service
// receives plain pointers to several of these members, so it must not be used after the fixture is
// gone.
class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    // The play log is reached through a free function and not through the service, so entries left
    // by an earlier test would upset the checks on its first and last lines.
    audioPlayLog().clear();
    diagnostics.setEchoToStderr(false);
  }

  // Builds a service whose fake engine knows a fixed set of asset paths; a path outside that set
  // fails to load. Start-up on the fake finishes inside this call, which is why tests can check
  // isReady straight after it.
  std::shared_ptr<AudioService> make(bool startSucceeds = true,
                                     ui::AppLifecycle* lifecycle = nullptr) {
    auto owned = std::make_unique<HeldEngine>();
    // Both plain pointers are taken before ownership moves into the service. They stay usable just
    // as long as the service keeps its engine, so they dangle after dispose.
    engine = owned.get();
    fake = &owned->inner;
    // The outcome has to be chosen before create, because the engine is started from there.
    fake->initSucceeds = startSucceeds;
    for (const char* p : {"assets/audio/sfx/hit_light.mp3", "assets/audio/sfx/ui_pop_in.mp3",
                          "assets/audio/sfx/whoosh.mp3", "assets/audio/sfx/hum.mp3",
                          "assets/audio/sfx/drone_loop.mp3", "assets/audio/music/theme.mp3",
                          "assets/audio/music/battle.mp3", "assets/audio/music/jingle.mp3",
                          "assets/audio/ambient/forest.mp3"})
      fake->assets.insert(p);
    // A lambda that owned the unique_ptr itself could not be copied, as a std::function needs;
    // sharing the pointer avoids that. The engine can be handed out once, and a second call would
    // return null.
    auto holder = std::make_shared<std::unique_ptr<AudioEngine>>(std::move(owned));
    AudioDependencies deps;
    deps.makeEngine = [holder] { return std::move(*holder); };
    deps.timers = &timers;
    deps.assets = &delivery;
    deps.lifecycle = lifecycle;
    deps.console = [this](const QString& line) { console << line; };
    deps.diagnostics = &diagnostics;
    return AudioService::create(deps);
  }

  // The newest sound the fake has made. At least one must exist, since back on an empty list is
  // undefined; tests that keep a sound take it right after the call that loaded it.
  std::shared_ptr<FakeSound> last() const { return fake->loaded.back(); }
  bool printed(const QString& text) const {
    for (const QString& line : console)
      if (line.contains(text)) return true;
    return false;
  }
  // Hides the free function of the same name, which searches the process-wide log. This one looks
  // in the fixture's own log and also demands the source Audio, so a line logged under another
  // source does not count.
  bool logged(const QString& text) const {
    for (const auto& e : diagnostics.entries())
      if (e.message.contains(text) && e.source == "Audio") return true;
    return false;
  }
  // Starts a music switch and lets its 50 ms pause pass.
  void switchTo(AudioService& s, const QString& name, bool loop = true) {
    // The task runs up to its pause as soon as it is created. Time moves only when the test
    // advances it, so awaiting the task before the advance would never finish. If the switch is
    // refused, the task is already complete and the advance does no harm.
    auto task = s.playBgm(name, loop);
    timers.advance(50ms);
    await(std::move(task));
  }

  HeldEngine* engine = nullptr;
  FakeAudioEngine* fake = nullptr;
  FakeWallTimers timers;
  std::map<QString, QByteArray> files;
  // The map is consulted at each read, but the delivery service remembers a miss for good. A test
  // therefore has to fill files before the path is first asked for.
  AssetDeliveryService delivery{[this](const QString& path) -> std::optional<QByteArray> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }};
  QStringList console;
  DiagnosticLog diagnostics{400};
};

}  // namespace

TEST(AudioPaths, EffectMusicAndAmbientRules) {
  // Each row carries the rule to apply, so the three static path functions share one table.
  struct Case {
    QString (*rule)(const QString&);
    const char* name;
    const char* path;
  };
  // Effects keep .mp3, .wav, .flac and .ogg, matched in lower case, so TONE.WAV still gets .mp3
  // added. Music and ambience recognise .mp3 alone: theme.ogg becomes theme.ogg.mp3. A name that
  // already holds an assets/ folder is used unchanged, even when that folder is not at its start.
  const Case cases[] = {
      {&AudioService::sfxPathFor, "announcer_ko.mp3", "assets/audio/sfx/announcer_ko.mp3"},
      {&AudioService::sfxPathFor, "announcer_ko", "assets/audio/sfx/announcer_ko.mp3"},
      {&AudioService::sfxPathFor, "tone.wav", "assets/audio/sfx/tone.wav"},
      {&AudioService::sfxPathFor, "tone.flac", "assets/audio/sfx/tone.flac"},
      {&AudioService::sfxPathFor, "tone.ogg", "assets/audio/sfx/tone.ogg"},
      {&AudioService::sfxPathFor, "TONE.WAV", "assets/audio/sfx/TONE.WAV.mp3"},
      {&AudioService::sfxPathFor, "packs/assets/x.ogg", "packs/assets/x.ogg"},
      {&AudioService::musicPathFor, "theme", "assets/audio/music/theme.mp3"},
      {&AudioService::musicPathFor, "theme.mp3", "assets/audio/music/theme.mp3"},
      {&AudioService::musicPathFor, "theme.ogg", "assets/audio/music/theme.ogg.mp3"},
      {&AudioService::musicPathFor, "assets/audio/other/x.ogg", "assets/audio/other/x.ogg"},
      {&AudioService::ambientPathFor, "forest", "assets/audio/ambient/forest.mp3"},
      {&AudioService::ambientPathFor, "rain.wav", "assets/audio/ambient/rain.wav.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rule(c.name), c.path) << c.name;

  ensureApp();
  QTemporaryDir work;
  writeFile(work.path() + "/assets/audio/sfx/local.mp3", "x");
  // The working directory belongs to the whole process, so the old one is saved here and put back
  // at the end for the tests that follow.
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(work.path());
  // A loose file under the working directory gives an absolute key, and anything else gives the
  // plain asset path. The expectation uses currentPath because the temporary folder's own path can
  // be spelled differently when it is reached through a symbolic link.
  EXPECT_EQ(AudioService::sfxKeyFor("local"), QDir::currentPath() + "/assets/audio/sfx/local.mp3");
  EXPECT_EQ(AudioService::sfxKeyFor("elsewhere"), "assets/audio/sfx/elsewhere.mp3");
  QDir::setCurrent(oldCwd);
}

TEST_F(Audio, EffectVolumePitchAndMute) {
  auto s = make();
  ASSERT_TRUE(s->isReady());
  struct Case {
    const char* name;
    double sfxVolume;
    SfxOptions options;
    double volume;
    double pitch;
  };
  // The options are, in order, the timeline flag, the pitch, an absolute volume and a gain.
  // Without an absolute volume the result is effect volume times gain, so 0.5 * 0.6 = 0.3. Results
  // are limited: 0.8 * 2.0 = 1.6 becomes 1.0, pitch 20 becomes 8 and pitch 0 becomes 0.1.
  const Case cases[] = {
      {"hit_light.mp3", 0.2, {false, std::nullopt, 0.5, 1.0}, 0.5, 1.0},  // absolute volume
      {"ui_pop_in.mp3", 0.5, {false, std::nullopt, std::nullopt, 0.6}, 0.3, 1.0},
      {"whoosh", 1.0, {false, 20.0, std::nullopt, 1.0}, 1.0, 8.0},
      {"whoosh", 1.0, {false, 0.0, std::nullopt, 1.0}, 1.0, 0.1},
      {"whoosh", 1.0, {false, std::nullopt, 3.0, 1.0}, 1.0, 1.0},
      {"whoosh", 0.8, {false, std::nullopt, std::nullopt, 2.0}, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    s->setSfxVolume(c.sfxVolume);
    await(s->playSfx(c.name, c.options));
    ASSERT_FALSE(fake->loaded.empty());
    EXPECT_NEAR(last()->volume(), c.volume, 1e-9) << c.name;
    EXPECT_DOUBLE_EQ(last()->pitch(), c.pitch) << c.name;
    EXPECT_TRUE(last()->playing);
  }
  // The log runs oldest first, so the first row of the table is still at its head.
  EXPECT_EQ(audioPlayLog().value().first(), "sfx  hit_light.mp3");

  s->setSfxVolume(1.7);
  EXPECT_EQ(s->state().sfxVolume, 1.0);
  s->setMute(true);
  // Counting the loaded sounds shows that a muted effect is refused before the engine is asked for
  // anything, which its volume alone could not show.
  const auto before = fake->loaded.size();
  await(s->playSfx("whoosh"));
  EXPECT_EQ(fake->loaded.size(), before);  // muted: nothing loaded or played
  s->toggleMute();
  EXPECT_FALSE(s->state().isMuted);

  // A missing effect is a logged, silent failure.
  await(s->playSfx("nope"));
  EXPECT_TRUE(logged("[AUDIO] Play SFX Error: sound asset not found: assets/audio/sfx/nope.mp3"));
}

TEST_F(Audio, PreloadedCueIsReusedWhenIdleAndCopiedWhenStillPlaying) {
  files["assets/audio/sfx/punch.mp3"] = "PUNCHBYTES";
  auto s = make();
  // The call returns the names it could not prime, so one missing cue does not keep the others
  // from being loaded.
  EXPECT_EQ(await(s->preloadSfx({"punch", "missing_cue"})), QStringList{"missing_cue"});
  ASSERT_EQ(fake->loaded.size(), 1u);
  // Holding the sound itself lets the steps below tell a reuse of this voice from a new one.
  const auto primed = fake->loaded[0];

  await(s->playSfx("punch"));
  EXPECT_EQ(fake->loaded.size(), 1u);  // the primed sound itself
  EXPECT_TRUE(primed->playing);
  await(s->playSfx("punch"));
  ASSERT_EQ(fake->loaded.size(), 2u);  // overlapping play: a second voice from the cached bytes
  // The fake records the byte count as the origin: PUNCHBYTES has 10 bytes, so this voice came
  // from the cached data and not from an asset load.
  EXPECT_EQ(fake->loaded[1]->origin, "bytes:10");
  EXPECT_TRUE(primed->playing);
  // Ends the first voice while the second still plays, so the next play finds the primed sound
  // idle.
  primed->finish();
  await(s->playSfx("punch"));
  EXPECT_EQ(fake->loaded.size(), 2u);  // idle again: reused

  // Priming a key twice loads it once.
  EXPECT_TRUE(await(s->preloadSfx({"punch"})).isEmpty());
  EXPECT_EQ(fake->loaded.size(), 2u);
}

TEST_F(Audio, MusicSwitchingMuteAndFailures) {
  auto s = make();
  switchTo(*s, "theme");
  auto theme = s->currentBgm();
  ASSERT_TRUE(theme);
  EXPECT_TRUE(theme->isPlaying());
  EXPECT_TRUE(theme->looping());
  EXPECT_DOUBLE_EQ(theme->volume(), 0.5);
  EXPECT_TRUE(logged("[AUDIO] Playing BGM: assets/audio/music/theme.mp3"));

  // A second switch inside the 50 ms pause is dropped; the first one plays.
  auto first = s->playBgm("battle");
  // This call returns without waiting for the timer, which is why it can be awaited before time is
  // advanced.
  await(s->playBgm("jingle"));
  EXPECT_TRUE(logged("[AUDIO] playBgm(jingle) skipped \u2013 already transitioning"));
  // The old track is silenced before the pause, not after it, so the gap between two tracks is
  // quiet.
  EXPECT_FALSE(theme->isPlaying());
  timers.advance(50ms);
  await(std::move(first));
  auto battle = s->currentBgm();
  EXPECT_EQ(std::static_pointer_cast<FakeSound>(battle)->origin, "assets/audio/music/battle.mp3");

  // Mute: the running track goes to 0 and stays; a switch is refused; unmuting restores it.
  s->setMute(true);
  EXPECT_DOUBLE_EQ(battle->volume(), 0.0);
  await(s->playBgm("theme"));
  EXPECT_TRUE(printed("[AUDIO] playBgm(theme) skipped: state.isMuted is TRUE"));
  EXPECT_EQ(s->currentBgm(), battle);
  // A volume set while muted is stored and takes effect on unmuting: the track returns at 0.25 and
  // not at its earlier 0.5.
  s->setBgmVolume(0.25);
  s->setMute(false);
  EXPECT_DOUBLE_EQ(battle->volume(), 0.25);

  // A track that cannot be loaded leaves no music; the previous one starts again from the cache.
  switchTo(*s, "lost");
  EXPECT_FALSE(s->currentBgm());
  EXPECT_FALSE(battle->isPlaying());
  EXPECT_TRUE(
      printed("[AUDIO] Asset load failed (sound asset not found: assets/audio/music/lost.mp3), "
              "trying CDN fallback: assets/audio/music/lost.mp3"));
  EXPECT_TRUE(printed("[AUDIO] CDN fallback also failed for: assets/audio/music/lost.mp3"));
  EXPECT_TRUE(
      printed("[AUDIO] _getSound(assets/audio/music/lost.mp3) returned NULL \u2014 file missing or "
              "unreadable"));
  // The count is taken after the failed switch; if it stays the same, battle came back as the very
  // same sound object without another load.
  const auto loads = fake->loaded.size();
  switchTo(*s, "battle");
  EXPECT_EQ(s->currentBgm(), battle);
  EXPECT_TRUE(battle->isPlaying());
  EXPECT_EQ(fake->loaded.size(), loads);

  // A one-shot track that ended still counts as playing until another track or a stop.
  switchTo(*s, "jingle", false);
  // The track has ended by itself, but the service still holds it as current. The same name is
  // therefore refused below until stopBgm clears it.
  std::static_pointer_cast<FakeSound>(s->currentBgm())->finish();
  await(s->playBgm("jingle", false));
  EXPECT_TRUE(printed("[AUDIO] playBgm(jingle) skipped: Already playing"));
  await(s->stopBgm());
  EXPECT_FALSE(s->currentBgm());
  switchTo(*s, "jingle", false);
  EXPECT_TRUE(s->currentBgm()->isPlaying());
}

TEST_F(Audio, AmbientLoopsAtItsFixedLevelAndStopsWithTheMusic) {
  auto s = make();
  // An effect volume far from the ambient level shows that the level checked below does not depend
  // on it.
  s->setSfxVolume(0.9);
  await(s->playAmbient("forest"));
  ASSERT_TRUE(s->hasAmbient());
  auto forest = last();
  EXPECT_DOUBLE_EQ(forest->volume(), 0.2);
  EXPECT_TRUE(forest->looping());
  await(s->playAmbient("forest"));  // same name: keeps playing, nothing reloaded
  EXPECT_EQ(last(), forest);
  EXPECT_EQ(audioPlayLog().value(), QStringList{"ambient  forest"});
  // No music was started in this test, so stopBgm has to stop the ambience even when there is no
  // track to stop.
  await(s->stopBgm());
  EXPECT_FALSE(s->hasAmbient());
  EXPECT_FALSE(forest->playing);
}

TEST_F(Audio, PlayLogKeepsTheLastFortyOldestFirst) {
  auto s = make();
  for (int i = 0; i < 41; ++i)
    await(s->playSfx("whoosh", {false, std::nullopt, std::nullopt, 1.0 + i}));
  // This makes 42 entries in all, 41 plays and this one, so the two oldest fall out to leave 40.
  // The folder is cut from the path, leaving last.mp3.
  audioPlayLog().add("sfx", "assets/audio/sfx/last.mp3");
  ASSERT_EQ(audioPlayLog().value().size(), 40);
  EXPECT_EQ(audioPlayLog().value().last(), "sfx  last.mp3");
  EXPECT_EQ(audioPlayLog().value().first(), "sfx  whoosh.mp3");
  int notified = 0;
  const auto id = audioPlayLog().addListener([&] { ++notified; });
  audioPlayLog().add("sfx", "whoosh.mp3");  // the same list content still notifies
  audioPlayLog().add("sfx", "whoosh.mp3");
  // The log outlives this test, and the listener refers to a local counter, so it must be removed
  // before the function returns.
  audioPlayLog().removeListener(id);
  EXPECT_EQ(notified, 2);
}

TEST_F(Audio, FailedStartLeavesEverythingSilent) {
  auto s = make(false);
  EXPECT_FALSE(s->isReady());
  EXPECT_TRUE(printed("[AUDIO] Init ERROR: not initialised"));
  s->setMute(true);
  // With no running engine the request to mute is ignored and the state keeps its old value.
  EXPECT_FALSE(s->state().isMuted);
  await(s->playSfx("whoosh"));
  switchTo(*s, "theme");
  EXPECT_TRUE(printed("[AUDIO] playBgm(theme) skipped: Engine not ready"));
  await(s->playAmbient("forest"));
  await(s->playDroneLoop());
  EXPECT_TRUE(printed("[AUDIO] playDroneLoop: not initialized"));
  // The caller gets a usable handle and not null, so code that starts loops needs no special case
  // for a dead engine.
  auto loop = s->startLoop("hum");
  EXPECT_TRUE(fake->loaded.empty());
  EXPECT_EQ(s->liveLoopCount(), 0);  // its sound never came: unregistered, still stoppable
  bool stopped = false;
  auto quiet = s->startLoop("hum", false, 1.0, [&] { stopped = true; });
  // Stopping still runs the callback although no sound ever existed, so a caller that cleans up in
  // it is not left waiting.
  quiet->stop();
  EXPECT_TRUE(stopped);
  // Every name comes back as not primed, in the order given.
  EXPECT_EQ(await(s->preloadSfx({"a", "b"})), (QStringList{"a", "b"}));
  EXPECT_TRUE(printed("[AUDIO] preloadSfx: engine not initialized, 2 cues not primed"));
}

TEST_F(Audio, LifecyclePausesAndResumesMusicAndLoops) {
  // Declared before the service so that it is destroyed after it; the service holds a plain
  // pointer to it.
  ui::AppLifecycle lifecycle;
  auto s = make(true, &lifecycle);
  switchTo(*s, "theme");
  auto loop = s->startLoop("hum");
  auto music = std::static_pointer_cast<FakeSound>(s->currentBgm());
  auto hum = last();
  ASSERT_TRUE(hum->playing);

  // A minimised window goes straight to hidden: that is a move to the background.
  lifecycle.update({Qt::ApplicationActive, true, true, false});
  EXPECT_EQ(lifecycle.state(), ui::AppLifecycleState::Hidden);
  EXPECT_FALSE(music->playing);
  EXPECT_FALSE(hum->playing);
  EXPECT_TRUE(logged("[AUDIO] App backgrounded, pausing music"));
  // Default values describe a visible, active window, so this counts as the return to the
  // foreground.
  lifecycle.update({});
  EXPECT_TRUE(music->playing);
  EXPECT_TRUE(hum->playing);
  EXPECT_TRUE(logged("[AUDIO] App resumed, resuming music"));

  // Inactive then hidden: paused once on the way down; hidden itself does nothing more.
  s->didChangeAppLifecycleState(ui::AppLifecycleState::Inactive);
  // Taken after the inactive step, because the earlier trip to the background has already added to
  // the count.
  const int pauses = music->pauses;
  s->didChangeAppLifecycleState(ui::AppLifecycleState::Hidden);
  EXPECT_EQ(music->pauses, pauses);

  // Muted while away: coming back resumes neither music nor loops.
  s->setMute(true);
  // The line logged here says playing=true although the sound is paused: it reports that a track
  // is current, and the mute alone is what blocks the resume.
  s->didChangeAppLifecycleState(ui::AppLifecycleState::Resumed);
  EXPECT_FALSE(music->playing);
  EXPECT_FALSE(hum->playing);
  EXPECT_TRUE(
      logged("[AUDIO] App resumed, skipping resume (playing=true, muted=true, "
             "intentionallyPaused=false)"));
}

// --- looping sounds and the gate

TEST_F(Audio, StopBeforeTheSoundArrivesIsHonouredWhenItArrives) {
  auto s = make();
  // From here asset loads wait at the gate, which leaves the loop registered but without a sound.
  engine->hold = true;
  int onStops = 0;
  auto loop = s->startLoop("hum", false, 1.0, [&] { ++onStops; });
  EXPECT_EQ(s->liveLoopCount(), 1);
  EXPECT_FALSE(loop->hasSink());
  loop->stop();
  // A second stop does nothing, so the callback has run once and not twice.
  loop->stop();
  EXPECT_EQ(onStops, 1);
  EXPECT_EQ(s->liveLoopCount(), 0);
  // Setting the gate resumes the waiting load within this call, so the sound can be checked on the
  // next line without running an event loop.
  engine->gate->set(true);
  ASSERT_EQ(fake->loaded.size(), 1u);
  EXPECT_FALSE(last()->playing);  // started by the loader, stopped on arrival
  EXPECT_EQ(last()->stops, 1);
  EXPECT_EQ(onStops, 1);
}

TEST_F(Audio, FadesStepEvery25msFromFullLevel) {
  auto s = make();
  s->setSfxVolume(0.8);
  struct Case {
    int ms;
    std::vector<double> levels;  // volume after each 25 ms tick before the stop
  };
  // The time is divided into whole 25 ms steps and the rest is dropped. 49 ms gives one step and
  // stops within the call; 50 ms gives two, so 1/2 and then the stop; 120 ms gives four, so 3/4,
  // 2/4 and 1/4, and the stop comes 100 ms after the call.
  const Case cases[] = {{49, {}}, {50, {0.5}}, {120, {0.75, 0.5, 0.25}}};
  for (const Case& c : cases) {
    // The callback refers to this counter, so each loop has to be stopped before its round ends,
    // as every case here is.
    int onStops = 0;
    auto loop = s->startLoop("hum", false, 0.5, [&] { ++onStops; });
    auto sound = last();
    EXPECT_DOUBLE_EQ(sound->volume(), 0.4);  // effect volume times gain
    loop->setLevel(0.1);                     // the fade starts from full level all the same
    loop->fadeOut(std::chrono::milliseconds(c.ms));
    for (double level : c.levels) {
      EXPECT_FALSE(loop->isStopped()) << c.ms;
      timers.advance(25ms);
      EXPECT_NEAR(sound->volume(), 0.4 * level, 1e-9) << c.ms;
    }
    // One more tick, in place of a level of zero, brings the stop. The 49 ms case has already
    // stopped and needs none.
    if (!c.levels.empty()) timers.advance(25ms);
    EXPECT_TRUE(loop->isStopped()) << c.ms;
    EXPECT_FALSE(sound->playing) << c.ms;
    EXPECT_EQ(onStops, 1) << c.ms;
  }

  // The default fade: 14 steps, stopped 350 ms after the call; a second fade changes nothing.
  auto loop = s->startLoop("hum");
  auto sound = last();
  loop->fadeOut();
  loop->fadeOut(50ms);
  timers.advance(25ms);
  EXPECT_NEAR(sound->volume(), 0.8 * 13.0 / 14.0, 1e-9);
  // Twelve more ticks make thirteen of fourteen, leaving 1/14 of the level. Had the second fade of
  // 50 ms been accepted, the loop would have ended long before.
  timers.advance(300ms);
  EXPECT_NEAR(sound->volume(), 0.8 * 1.0 / 14.0, 1e-9);
  EXPECT_FALSE(loop->isStopped());
  timers.advance(25ms);
  EXPECT_TRUE(loop->isStopped());

  // A stop during a fade ends it at once; no timer is left behind.
  auto cut = s->startLoop("hum");
  cut->fadeOut();
  // Four of the fourteen steps have passed, so a timer is still pending when stop is called.
  timers.advance(100ms);
  cut->stop();
  EXPECT_FALSE(cut->isFading());
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(Audio, LevelScalesByEffectVolumeGainAndMute) {
  auto s = make();
  auto loop = s->startLoop("hum", false, 0.5);
  auto sound = last();
  loop->setLevel(2.0);
  EXPECT_DOUBLE_EQ(sound->volume(), 0.5);
  s->setMute(true);
  // The level is set again after muting, so this checks that the mute enters the volume
  // calculation itself.
  loop->setLevel(1.0);
  EXPECT_DOUBLE_EQ(sound->volume(), 0.0);
  // Started while muted: never sounds, even after the mute is lifted.
  int onStops = 0;
  auto silent = s->startLoop("hum", false, 1.0, [&] { ++onStops; });
  s->setMute(false);
  silent->setLevel(1.0);
  EXPECT_FALSE(silent->hasSink());
  // The time is shorter than one step, so the loop stops within the call, and the callback runs
  // even though the loop never had a sound.
  silent->fadeOut(10ms);
  EXPECT_EQ(onStops, 1);

  // This handle is stopped from the beginning; level, fade and stop on it do nothing and schedule
  // no timer.
  auto none = s->silentLoop();
  EXPECT_TRUE(none->isStopped());
  none->setLevel(1.0);
  none->fadeOut();
  none->stop();
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(Audio, GateRefusesNonTimelineEffectsWhileADesignedSequenceRuns) {
  auto s = make();
  DesignedAudioGate& gate = s->designedGate;
  // An end without a begin leaves the depth at 0. If it went to -1, the next begin would only
  // bring it back to 0 and the gate would stay open.
  gate.end();
  EXPECT_EQ(gate.depth(), 0);
  gate.begin();
  gate.begin();
  // Two begins and one end leave a depth of 1, so nested sequences keep the gate shut until the
  // outermost one ends.
  gate.end();
  await(s->playSfx("whoosh"));
  await(s->playFileSfx("/nonexistent/file.mp3"));
  EXPECT_TRUE(fake->loaded.empty());
  EXPECT_FALSE(printed("playFileSfx failed"));  // refused before any attempt
  // The first option marks the effect as part of the timeline, which lets it through the shut
  // gate.
  await(s->playSfx("whoosh", {true}));
  EXPECT_EQ(fake->loaded.size(), 1u);
  auto loop = s->startLoop("hum");  // loops always pass
  EXPECT_EQ(fake->loaded.size(), 2u);
  // Depth reaches 0 here, so ordinary effects are heard again.
  gate.end();
  await(s->playSfx("whoosh"));
  EXPECT_EQ(fake->loaded.size(), 3u);
}

TEST_F(Audio, LoopFromALooseFileAndFromPrimedBytes) {
  QTemporaryDir dir;
  writeFile(dir.path() + "/clip.wav", "LOOSEWAV");
  files["assets/audio/sfx/primed.mp3"] = "PRIMED";
  auto s = make();
  auto fromFile = s->startLoop(dir.path() + "/clip.wav");
  // LOOSEWAV has 8 bytes and PRIMED has 6, so the origin tells which data a sound was made from.
  EXPECT_EQ(last()->origin, "bytes:8");
  EXPECT_TRUE(last()->looping());
  ASSERT_TRUE(await(s->preloadSfx({"primed"})).isEmpty());
  auto fromBytes = s->startLoop("primed");
  EXPECT_EQ(last()->origin, "bytes:6");
  EXPECT_EQ(audioPlayLog().value().last(), "loop  primed");

  // A one-shot from a loose file plays at effect volume times gain; an unreadable one is logged.
  s->setSfxVolume(0.8);
  // The effect volume of 0.8 times the gain of 0.5 gives the 0.4 checked below.
  await(s->playFileSfx(dir.path() + "/clip.wav", false, 0.5));
  EXPECT_EQ(last()->origin, "bytes:8");
  EXPECT_FALSE(last()->looping());
  EXPECT_DOUBLE_EQ(last()->volume(), 0.4);
  EXPECT_EQ(audioPlayLog().value().last(), "sfx  clip.wav");
  await(s->playFileSfx(dir.path() + "/gone.wav"));
  EXPECT_TRUE(printed("[AUDIO] playFileSfx failed (" + dir.path() + "/gone.wav): "));
}

TEST_F(Audio, DroneStopAllAndDispose) {
  auto s = make();
  s->setMute(true);
  // Muted on purpose before the start, so that a drone which obeyed the switch would be caught.
  await(s->playDroneLoop());
  await(s->playDroneLoop());
  EXPECT_TRUE(printed("[AUDIO] playDroneLoop: already playing"));
  auto drone = last();
  EXPECT_EQ(fake->loaded.size(), 1u);
  EXPECT_TRUE(drone->playing);  // the drone ignores the mute switch
  EXPECT_DOUBLE_EQ(drone->volume(), 0.15);
  EXPECT_EQ(audioPlayLog().value().last(), "drone  drone loop");
  s->setMute(false);

  int onStops = 0;
  auto a = s->startLoop("hum", false, 1.0, [&] { ++onStops; });
  auto b = s->startLoop("whoosh", false, 1.0, [&] { ++onStops; });
  // Both callbacks run here, as they would for single stops. The handles stay valid afterwards,
  // and stopping one again does not run its callback a second time.
  s->stopAllLoops();
  EXPECT_EQ(onStops, 2);
  EXPECT_EQ(s->liveLoopCount(), 0);
  a->stop();
  EXPECT_EQ(onStops, 2);

  switchTo(*s, "theme");
  await(s->playAmbient("forest"));
  // Each sound is kept through its own shared pointer, since last changes with the next load and
  // the fake cannot be asked once the service is disposed.
  auto ambient = last();
  auto music = std::static_pointer_cast<FakeSound>(s->currentBgm());
  auto held = s->startLoop("hum");
  auto heldSound = last();
  s->dispose();
  EXPECT_TRUE(logged("[AUDIO] Disposing audio service..."));
  EXPECT_FALSE(music->playing);
  EXPECT_FALSE(heldSound->playing);
  EXPECT_TRUE(held->isStopped());
  EXPECT_FALSE(ambient->playing);  // nothing else could stop them later
  EXPECT_FALSE(drone->playing);
  EXPECT_FALSE(s->hasDrone());
  // After dispose (the engine is gone with its sounds) everything is silent and nothing throws.
  fake = nullptr;
  await(s->playSfx("whoosh"));
  // The call is refused before the 50 ms pause, so it can be awaited without advancing the timers.
  await(s->playBgm("battle"));
  EXPECT_TRUE(printed("[AUDIO] playBgm(battle) skipped: Engine not ready"));
  EXPECT_FALSE(s->currentBgm());
}

TEST_F(Audio, ProviderMakesOneServiceAndDisposesItWithTheScope) {
  // A weak pointer observes the service without keeping it alive, so it can show whether the scope
  // was the last owner.
  std::weak_ptr<AudioService> weak;
  {
    state::ProviderContainer container;
    auto deps = std::make_shared<AudioDependencies>();
    auto owned =
        std::make_shared<std::unique_ptr<AudioEngine>>(std::make_unique<FakeAudioEngine>());
    deps->makeEngine = [owned] { return std::move(*owned); };
    deps->timers = &timers;
    deps->assets = &delivery;
    deps->console = [this](const QString& line) { console << line; };
    deps->diagnostics = &diagnostics;
    // The override has to be in place before the audio service is first read, since that read
    // builds the service from these dependencies.
    container.overrideWith(audioDependenciesProvider,
                           std::make_shared<std::shared_ptr<AudioDependencies>>(deps));
    AudioService& service = container.read(audioServiceProvider);
    EXPECT_EQ(&service, &container.read(audioServiceProvider));
    EXPECT_TRUE(service.isReady());
    // The shared pointer made here is a temporary, so nothing in the test prolongs the life of the
    // service.
    weak = service.shared_from_this();
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(printed("[AUDIO] AudioService build()"));
  EXPECT_TRUE(logged("[AUDIO] Disposing audio service..."));
}

// The real engine on OpenAL's null output: music, a loop and the lifecycle on actual voices.
TEST(AudioNullDriver, RealEngineMusicLoopAndLifecycle) {
  ensureApp();
  QTemporaryDir root;
  writeFile(root.path() + "/assets/audio/music/tone.wav", wavTone(1500));
  writeFile(root.path() + "/assets/audio/sfx/hum.wav", wavTone(400));
  AssetBundle bundle({root.path()});
  AssetDeliveryService delivery(AssetDeliveryService::bundleReader(bundle));
  FakeWallTimers timers;
  DiagnosticLog diagnostics;
  diagnostics.setEchoToStderr(false);
  AudioDependencies deps;
  // The engine refers to the bundle, which is declared before the service and so outlives it.
  deps.makeEngine = [&bundle] { return std::make_unique<OpenAlEngine>(&bundle); };
  deps.timers = &timers;
  deps.assets = &delivery;
  deps.console = [](const QString&) {};
  deps.diagnostics = &diagnostics;
  auto s = AudioService::create(deps);
  // Unlike the fake, the real engine may not be ready when create returns, so the test waits for
  // its start.
  await(s->whenStarted());
  ASSERT_TRUE(s->isReady()) << "the null driver should always open";

  // The full asset path is needed here: as a bare name, tone.wav would have .mp3 added by the
  // music rule. The effect rule keeps .wav, so hum.wav can be given by name.
  auto task = s->playBgm("assets/audio/music/tone.wav");
  // The pauses and fades of the service still run on the hand-driven timers, while the voices are
  // those of the real engine.
  timers.advance(50ms);
  await(std::move(task));
  ASSERT_TRUE(s->currentBgm());
  EXPECT_TRUE(s->currentBgm()->isPlaying());
  auto loop = s->startLoop("hum.wav", false, 0.5);
  ASSERT_TRUE(loop->hasSink());
  s->didChangeAppLifecycleState(ui::AppLifecycleState::Paused);
  EXPECT_FALSE(s->currentBgm()->isPlaying());
  s->didChangeAppLifecycleState(ui::AppLifecycleState::Resumed);
  EXPECT_TRUE(s->currentBgm()->isPlaying());
  loop->fadeOut(50ms);
  // One advance of 50 ms covers both steps of the fade, the half level and the stop.
  timers.advance(50ms);
  EXPECT_TRUE(loop->isStopped());
  s->dispose();
}
