/*
 * Checks the decoder on tones encoded on the spot, then the OpenAL engine on the machine's default
 * output. Apart from the missing-device test, the engine tests get their engine from
 * startedEngine(), which calls initialize() and start() in the order they require. Playback runs
 * in real time, so a natural end is polled for with a time limit. The tests that use up the voices
 * count on the device offering exactly 256 sources, the default of OpenAL Soft.
 */
#include "audio/openal_engine.h"
#include "assets/asset_bundle.h"
#include "audio/pcm_decoder.h"
#include "sound_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace grivvet {
namespace {

using test::encodeTone;
using test::wavTone;

struct Format {
  // googletest finds this by its name and prints the parameter as "ogg" or "flac" rather than as
  // raw bytes.
  friend void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }
  const char* name;
  int format;
};

class DecodeFormats : public testing::TestWithParam<Format> {};

TEST_P(DecodeFormats, DecodesEveryFormatTheGameShips) {
  const QByteArray bytes = encodeTone(GetParam().format, 200, 2, 44100);
  ASSERT_FALSE(bytes.isEmpty()) << "fixture encoder cannot write " << GetParam().name;
  const PcmData pcm = decodePcm(bytes);
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.sampleRate, 44100);
  // Lossy codecs pad or trim a little; the length must still be about 200 ms.
  EXPECT_NEAR(double(pcm.frames()), 44100 * 0.2, 44100 * 0.06);
  int peak = 0;
  for (auto s : pcm.samples) peak = std::max(peak, std::abs(int(s)));
  // This matters most for wav_float: without the scaling that decodePcm() switches on, its -1..1
  // samples would come out close to zero.
  EXPECT_GT(peak, 8000);  // the tone is there, not silence
}

INSTANTIATE_TEST_SUITE_P(Audio, DecodeFormats,
                         testing::Values(Format{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                         Format{"wav_float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                         Format{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                         Format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                         Format{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Audio, DecodeRejectsGarbageAndMixesManyChannelsDown) {
  EXPECT_THROW(decodePcm(QByteArray()), AudioError);
  EXPECT_THROW(decodePcm(QByteArray("definitely not a sound file at all")), AudioError);
  // Four channels are more than the two that decodePcm() passes through, so this takes the
  // averaging path.
  const PcmData pcm = decodePcm(encodeTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 50, 4));
  EXPECT_EQ(pcm.channels, 1);
}

class AudioEngineTest : public testing::Test {
 protected:
  void SetUp() override { test::ensureApp(); }

  // Uses EXPECT because ASSERT works only in functions that return void. A failed start is
  // recorded with its reason, and the engine is still returned.
  std::unique_ptr<OpenAlEngine> startedEngine(AssetBundle* bundle = nullptr) {
    auto engine = std::make_unique<OpenAlEngine>(bundle);
    EXPECT_TRUE(test::await(engine->initialize())) << engine->lastError().toStdString();
    EXPECT_TRUE(test::await(engine->start()));
    return engine;
  }

  std::shared_ptr<Sound> load(AudioEngine& engine, const QByteArray& bytes) {
    return test::await(engine.loadBytes(bytes));
  }

  // The device plays in real time; give it a short while to get there.
  static bool waitUntil(const std::function<bool()>& done, int limitMs = 2000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds at once. A
    // timeout returns false and leaves it to the caller to fail the test.
    while (!done()) {
      if (t.elapsed() > limitMs) return false;
      QThread::msleep(2);
    }
    return true;
  }
};

TEST_F(AudioEngineTest, MissingDeviceGivesASilentEngineNotACrash) {
  // A name that matches no device makes the open fail, whereas an empty name would select the
  // default output.
  OpenAlEngine engine(nullptr, QStringLiteral("no such output device"));
  EXPECT_FALSE(test::await(engine.initialize()));
  EXPECT_FALSE(test::await(engine.start()));
  EXPECT_FALSE(engine.isReady());
  EXPECT_EQ(engine.status(), "not initialised");
  // start() ran after the failed initialize() and must not have wiped out its message.
  EXPECT_FALSE(engine.lastError().isEmpty());
  EXPECT_THROW(test::await(engine.loadBytes(wavTone(10))), AudioError);
  EXPECT_THROW(test::await(engine.loadAsset(QStringLiteral("assets/audio/sfx/x.mp3"))), AudioError);
}

TEST_F(AudioEngineTest, LoadsFromBundlePathsThroughTheReader) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("assets/audio/sfx")));
  QFile file(root.filePath(QStringLiteral("assets/audio/sfx/hit.wav")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(wavTone(20));
  // Closing writes out buffered bytes, so the bundle reads the whole file.
  file.close();
  // The engine keeps only a plain pointer to the bundle, so the bundle is declared first and
  // outlives it.
  AssetBundle bundle({root.path()});
  auto engine = startedEngine(&bundle);
  EXPECT_EQ(engine->status(), "ready");
  EXPECT_NE(test::await(engine->loadAsset(QStringLiteral("assets/audio/sfx/hit.wav"))), nullptr);
  EXPECT_THROW(test::await(engine->loadAsset(QStringLiteral("assets/audio/sfx/none.wav"))),
               AudioError);
  EXPECT_THROW(load(*engine, QByteArray("garbage bytes")), AudioError);
}

TEST_F(AudioEngineTest, PlayPauseResumeStopAndSettings) {
  auto engine = startedEngine();
  auto sound = load(*engine, wavTone(2000));
  EXPECT_FALSE(sound->isPlaying());
  // The sound has no source yet, so these settings are only stored until play() creates one.
  // Looping also keeps the tone from ending during the checks below.
  sound->setLooping(true);
  sound->setVolume(-0.5);
  EXPECT_EQ(sound->volume(), 0.0);
  sound->setVolume(0.3);
  EXPECT_DOUBLE_EQ(sound->volume(), 0.3);
  sound->setPitch(20);
  EXPECT_EQ(sound->pitch(), 8.0);
  sound->setPitch(0);
  EXPECT_DOUBLE_EQ(sound->pitch(), 0.1);
  EXPECT_TRUE(sound->looping());

  sound->play();
  EXPECT_TRUE(sound->isPlaying());
  EXPECT_EQ(engine->voiceCount(), 1);
  sound->pause();
  EXPECT_FALSE(sound->isPlaying());
  sound->resume();
  EXPECT_TRUE(sound->isPlaying());
  sound->stop();
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_EQ(engine->voiceCount(), 0);
  sound->resume();  // after stop there is nothing to resume
  EXPECT_FALSE(sound->isPlaying());
  sound->play();  // but it can be played again
  EXPECT_TRUE(sound->isPlaying());
}

TEST_F(AudioEngineTest, ASoundAtItsNaturalEndIsNoLongerPlayingAndFreesItsVoice) {
  auto engine = startedEngine();
  auto sound = load(*engine, wavTone(15));
  sound->play();
  // Asking isPlaying() is itself what returns the voice once the sound has ended, so the count
  // below is already zero when the wait succeeds.
  EXPECT_TRUE(waitUntil([&] { return !sound->isPlaying(); }));
  EXPECT_EQ(engine->voiceCount(), 0);
}

TEST_F(AudioEngineTest, WhenEveryVoiceIsBusyAPlayIsSilentUntilOneFrees) {
  auto engine = startedEngine();
  // Looping, so that no voice frees itself however slowly a loaded machine runs the loop.
  const QByteArray tone = wavTone(200);
  std::vector<std::shared_ptr<Sound>> busy;
  for (int i = 0; i < 256; ++i) {
    busy.push_back(load(*engine, tone));
    busy.back()->setLooping(true);
    busy.back()->play();
  }
  EXPECT_EQ(engine->voiceCount(), 256);
  auto extra = load(*engine, tone);
  extra->setLooping(true);
  extra->play();
  EXPECT_FALSE(extra->isPlaying());
  // stop() returns the voice at once, but the refused play was not queued, so extra has to be
  // played again.
  busy.front()->stop();
  extra->play();
  EXPECT_TRUE(extra->isPlaying());
}

TEST_F(AudioEngineTest, SoundsThatEndedGiveTheirVoicesBackToLaterPlays) {
  auto engine = startedEngine();
  // Nobody asks these sounds whether they still play: the next play must reclaim their voices.
  std::vector<std::shared_ptr<Sound>> blips;
  const QByteArray blip = wavTone(5);
  // Together with the probe this makes 256 plays, as many as there are voices.
  for (int i = 0; i < 255; ++i) {
    blips.push_back(load(*engine, blip));
    blips.back()->play();
  }
  auto probe = load(*engine, blip);  // started last, so it ends last
  probe->play();
  // Polling gives back only the probe's own voice. Blips that ended since the last play() still
  // hold theirs, which is the state the test needs.
  ASSERT_TRUE(waitUntil([&] { return !probe->isPlaying(); }));

  const QByteArray tone = wavTone(200);
  std::vector<std::shared_ptr<Sound>> later;
  for (int i = 0; i < 256; ++i) {
    later.push_back(load(*engine, tone));
    later.back()->setLooping(true);
    later.back()->play();
    // The first play here sweeps up the ended blips. Without that sweep, the voices they kept
    // would be missing and a later play would stay silent.
    ASSERT_TRUE(later.back()->isPlaying()) << "play " << i << " found no free voice";
  }
  EXPECT_EQ(engine->voiceCount(), 256);
}

TEST_F(AudioEngineTest, SoundsMayOutliveTheirEngine) {
  std::shared_ptr<Sound> sound;
  {
    auto engine = startedEngine();
    sound = load(*engine, wavTone(500));
    sound->play();
  }
  // The engine is gone, but the sound's share of the device state keeps the context open and
  // playing.
  EXPECT_TRUE(sound->isPlaying());
  sound->stop();
  // Drops the last owner: the sound deletes its buffer while the context still exists, and only
  // then is the device closed.
  sound.reset();
}

}  // namespace
}  // namespace grivvet
