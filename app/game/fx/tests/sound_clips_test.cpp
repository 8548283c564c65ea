// Sound clips (loose files first, designed-sequence sounds, loop fades) and the frame watches
// of cut-in timelines, with a recording audio output and a clock the test drives.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "engine/image_cache.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"
#include "log/diagnostic_log.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

// Plays nothing and appends each request to calls in the order it arrives, so a test can compare
// kind, name and volume afterwards.
class RecordingAudio final : public FxAudio {
 public:
  struct Call {
    QString kind;  // "sfx", "timelineSfx", "timelineFile", "timelineLoop"
    QString name;
    double volume = 0;
  };
  // The level a loop starts with is stored in its Call, so levels holds only the changes made
  // later, and an empty list means the level was never touched.
  class Loop final : public FxLoopHandle {
   public:
    void stop() override { ++stops; }
    void setLevel(double level) override { levels.push_back(level); }
    int stops = 0;
    std::vector<double> levels;
  };
  void playSfx(const QString& file, double volume) override {
    calls.push_back({"sfx", file, volume});
  }
  void playTimelineSfx(const QString& file, double volume) override {
    calls.push_back({"timelineSfx", file, volume});
  }
  void playTimelineFile(const QString& path, double gain) override {
    calls.push_back({"timelineFile", path, gain});
  }
  // Only the newest loop is kept in the member. The shared pointer lets a test read the stop count
  // even after the player has let go of its handle.
  std::shared_ptr<FxLoopHandle> startTimelineLoop(const QString& source, double gain) override {
    calls.push_back({"timelineLoop", source, gain});
    loop = std::make_shared<Loop>();
    return loop;
  }
  std::vector<Call> calls;
  std::shared_ptr<Loop> loop;
};

// The audio is declared before the game and so is destroyed after it, which keeps audioOut valid
// for as long as the game exists.
struct Stage {
  RecordingAudio audio;
  FakeHostGame game;
  FakeFighter* left;
  Stage() {
    game.audioOut = &audio;
    game.resize(QSizeF(1000, 600));
    left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(200, 200));
    game.left = left;
    game.tick(0);
    game.tick(0);
  }
  // The fighter takes ownership of the player, so the returned pointer is good only until the
  // player is removed. The zero tick adds no time: a tick of 0.25 after this call puts the
  // timeline at t = 0.25.
  TimelinePlayer* play(const char* text, TimelinePlayerOptions o = {}) {
    auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
    auto* p = left->add(std::make_unique<TimelinePlayer>(left, t, std::move(o)));
    game.tick(0);
    return p;
  }
};

// The working directory of one test, with files under it.
struct LooseFolder {
  // Initialised before the constructor body changes the directory, so it holds the old one. The
  // destructor body switches back before dir is destroyed, so the process is no longer inside the
  // folder when it is deleted.
  QString previous = QDir::currentPath();
  QTemporaryDir dir;
  LooseFolder() { QDir::setCurrent(dir.path()); }
  ~LooseFolder() { QDir::setCurrent(previous); }
  // Creates missing parent folders and returns the absolute path, the form in which the player
  // hands a loose file to the audio output. The content does not matter, as nothing here decodes
  // it.
  QString write(const QString& path) {
    QDir(dir.path()).mkpath(QFileInfo(path).path());
    QFile f(dir.filePath(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return QFileInfo(f).absoluteFilePath();
  }
};

// The log is shared by the whole process, so a test that counts lines clears it first.
int logLines(const QString& text) {
  int n = 0;
  for (const auto& e : DiagnosticLog::instance().entries())
    if (e.message.contains(text)) ++n;
  return n;
}

}  // namespace

TEST(SoundClips, TimelineSoundsPassTheDesignedGateAndLooseFilesWin) {
  LooseFolder loose;
  const QString onDisk = loose.write("assets/audio/sfx/loose_hit.mp3");
  const QString loopOnDisk = loose.write("assets/audio/sfx/loose_hum.mp3");
  Stage s;
  s.play(R"({"id": "snd", "duration": 3, "tracks": [{"clips": [
        {"type": "sound", "file": "packaged_hit.mp3", "gain": 1.7},
        {"type": "sound", "file": "loose_hit.mp3", "gain": 0.6, "start": 0.1},
        {"type": "sound", "file": "loose_hum.mp3", "gain": 0.5, "loop": true, "start": 0.2,
         "duration": 1},
        {"type": "sound", "file": "packaged_hum.mp3", "gain": 0.4, "loop": true, "start": 0.3,
         "duration": 1},
        {"type": "sound", "start": 0.4}]}]})");
  // One tick passes all five starts, 0 to 0.4, and the sounds are still requested in clip order.
  // The last clip names no file and makes no request, hence four calls.
  s.game.tick(0.5);
  ASSERT_EQ(s.audio.calls.size(), 4u);
  struct Want {
    const char* kind;
    QString name;
    double volume;
  };
  const Want wants[] = {
      {"timelineSfx", "packaged_hit.mp3", 1.0},  // gain clamped to 0..1 for a named one-shot
      {"timelineFile", onDisk, 0.6},
      {"timelineLoop", loopOnDisk, 0.5},
      {"timelineLoop", "packaged_hum.mp3", 0.4},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.audio.calls[i].kind, wants[i].kind);
    EXPECT_EQ(s.audio.calls[i].name, wants[i].name);
    EXPECT_DOUBLE_EQ(s.audio.calls[i].volume, wants[i].volume);
  }
}

TEST(SoundClips, ALoopFadesOverItsLastFourTenthsAndStopsAtItsEnd) {
  Stage s;
  s.play(R"({"id": "fade", "duration": 3, "tracks": [{"clips": [
        {"type": "sound", "file": "hum.mp3", "loop": true, "duration": 1}]}]})");
  s.game.tick(0.25);  // binary fractions keep the times exact
  ASSERT_TRUE(s.audio.loop);
  const auto loop = s.audio.loop;
  s.game.tick(0.25);  // t = 0.5: still at the level it started with
  EXPECT_TRUE(loop->levels.empty());
  s.game.tick(0.25);  // t = 0.75
  ASSERT_EQ(loop->levels.size(), 1u);
  // The level is the time left divided by 0.4: 0.25 / 0.4 = 0.625 here and 0.125 / 0.4 = 0.3125 at
  // the next step. At t = 0.5 the time left was still above 0.4, so no level was sent.
  EXPECT_DOUBLE_EQ(loop->levels.back(), 0.625);
  s.game.tick(0.125);  // t = 0.875
  EXPECT_DOUBLE_EQ(loop->levels.back(), 0.3125);
  EXPECT_EQ(loop->stops, 0);
  s.game.tick(0.125);  // t = 1.0
  EXPECT_EQ(loop->stops, 1);
  s.game.tick(0.125);
  EXPECT_EQ(loop->stops, 1);
}

TEST(SoundClips, APlayerRemovedEarlyStopsItsLoop) {
  Stage s;
  auto* p = s.play(R"({"id": "early", "duration": 3, "tracks": [{"clips": [
        {"type": "sound", "file": "hum.mp3", "loop": true, "duration": 2}]}]})");
  s.game.tick(0.1);
  ASSERT_TRUE(s.audio.loop);
  // The clip would run until t = 2, so a stop this early can only come from the removal.
  p->removeFromParent();
  s.game.tick(0.1);
  EXPECT_EQ(s.audio.loop->stops, 1);
}

// The watch is armed by the first shown frame of a cut-in sheet and reports the largest gap of
// the next 90 updates.
TEST(CutInWatch, FirstVideoFrameAndTheFramesAfterIt) {
  DiagnosticLog::instance().clear();
  QImage img(32, 16, QImage::Format_ARGB32);
  img.fill(Qt::red);
  ImageCache::shared().put("fx/cutin_watch.webp", img);  // cut-in sheets are WebP
  fxtest::finish(FxTimelineStore::warmSheet(ImageCache::shared(), "cutin_watch"));
  // Captured by reference in wallMicros, so it has to outlive the stage and its player; declaring
  // it before the stage ensures that.
  qint64 clock = 0;
  TimelinePlayerOptions o;
  o.wallMicros = [&] { return clock; };
  Stage s;
  s.play(R"({"id": "cutin_test", "duration": 5, "tracks": [{"clips": [
        {"type": "sprite", "sheet": "cutin_watch", "start": 0.25, "duration": 4}]}]})",
         o);
  // Moves two clocks separately: gapMicros is the wall time the watch measures, dt the game time
  // that advances the timeline.
  const auto frame = [&](qint64 gapMicros, double dt = 0.01) {
    clock += gapMicros;
    s.game.tick(dt);
  };
  // Two frames of 16 ms make sinceTrigger=32 ms, while game time reaches 2 * 0.125 = 0.25, exactly
  // the clip's start, hence late=0.
  frame(16'000, 0.125);
  frame(16'000, 0.125);  // t = 0.25: the first frame shows
  EXPECT_EQ(logLines("[CUTIN] first video frame sheet=cutin_watch late=0 ms sinceTrigger=32 ms "
                     "preloaded=true"),
            1);
  // Stops one update short of the window. The 45.5 ms gap becomes maxGap, and together with the 25
  // ms gap it makes over20ms=2; the plain 16 ms frames stay under the limit.
  for (int i = 0; i < 89; ++i) frame(i == 10 ? 45'500 : i == 20 ? 25'000 : 16'000);
  EXPECT_EQ(logLines("[CUTIN] frames after first video frame"), 0);
  frame(16'000);
  EXPECT_EQ(logLines("[CUTIN] frames after first video frame: window=90 maxGap=45.5 ms "
                     "over20ms=2"),
            1);
  frame(50'000);  // the window is over
  EXPECT_EQ(logLines("[CUTIN] frames after first video frame"), 1);
}

TEST(CutInWatch, OtherSheetsArmNothing) {
  DiagnosticLog::instance().clear();
  QImage img(32, 16, QImage::Format_ARGB32);
  img.fill(Qt::red);
  ImageCache::shared().put("fx/plain_watch.png", img);
  fxtest::finish(FxTimelineStore::warmSheet(ImageCache::shared(), "plain_watch"));
  Stage s;
  // The timeline id begins with cutin but the sheet does not, which shows that the sheet name
  // decides. The 100 updates below are more than a full window, so an armed watch would have
  // reported by then.
  s.play(R"({"id": "cutin_plain", "duration": 5, "tracks": [{"clips": [
        {"type": "sprite", "sheet": "plain_watch", "duration": 4}]}]})");
  for (int i = 0; i < 100; ++i) s.game.tick(0.02);
  EXPECT_EQ(logLines("[CUTIN] first video frame"), 0);
  EXPECT_EQ(logLines("[CUTIN] frames after"), 0);
}
