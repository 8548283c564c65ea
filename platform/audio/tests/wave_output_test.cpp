// A played sound must reach the device's output: OpenAL Soft's wave-writer backend records what
// the mixer produced into a file that the test reads back. Its own executable, because the
// backend is chosen once per process.
#include "audio/openal_engine.h"
#include "audio/pcm_decoder.h"
#include "sound_fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace grivvet {
namespace {

int peakOfWav(const QByteArray& wav) {
  const PcmData pcm = decodePcm(wav);
  int peak = 0;
  for (auto s : pcm.samples) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST(AudioOutput, APlayedSoundReachesTheOutputAndASilencedOneDoesNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString out = dir.filePath(QStringLiteral("out.wav"));
  const QString conf = dir.filePath(QStringLiteral("alsoft.conf"));
  QFile confFile(conf);
  ASSERT_TRUE(confFile.open(QIODevice::WriteOnly));
  confFile.write("[wave]\nfile = " + out.toUtf8() + "\n");
  confFile.close();
  qputenv("ALSOFT_CONF", conf.toUtf8());
  qputenv("ALSOFT_DRIVERS", "wave");
  test::ensureApp();

  auto runWith = [&](double volume) {
    OpenAlEngine engine;
    EXPECT_TRUE(test::await(engine.initialize())) << engine.lastError().toStdString();
    EXPECT_TRUE(test::await(engine.start()));
    auto sound = test::await(engine.loadBytes(test::wavTone(60)));
    sound->setVolume(volume);
    sound->play();
    QElapsedTimer t;
    t.start();
    while (sound->isPlaying() && t.elapsed() < 3000) QThread::msleep(2);
    QThread::msleep(40);  // let the mixer write the last periods
    sound.reset();
    // The writer completes its file when the device closes, with the engine.
  };

  runWith(1.0);
  QFile loud(out);
  ASSERT_TRUE(loud.open(QIODevice::ReadOnly));
  EXPECT_GT(peakOfWav(loud.readAll()), 4000);
  loud.close();

  runWith(0.0);
  QFile quiet(out);
  ASSERT_TRUE(quiet.open(QIODevice::ReadOnly));
  EXPECT_LT(peakOfWav(quiet.readAll()), 50);
}

}  // namespace
}  // namespace grivvet
