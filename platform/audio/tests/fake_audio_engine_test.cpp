/*
 * Drives the fake engine through the same calls real callers use, with one engine set to fail and
 * another that loads, plays, pauses and finishes a sound.
 */
#include "audio/fake_audio_engine.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>

namespace grivvet {
namespace {

TEST(FakeAudioEngine, BehavesLikeTheRealOneForCallers) {
  test::ensureApp();
  FakeAudioEngine failing;
  failing.initSucceeds = false;
  EXPECT_FALSE(test::await(failing.initialize()));
  // startSucceeds is still true here; start() fails because initialize() did.
  EXPECT_FALSE(test::await(failing.start()));
  EXPECT_EQ(failing.status(), "not initialised");
  EXPECT_THROW(test::await(failing.loadBytes(QByteArray("x"))), AudioError);

  FakeAudioEngine engine;
  engine.assets.insert(QStringLiteral("assets/audio/music/a.mp3"));
  ASSERT_TRUE(test::await(engine.initialize()));
  ASSERT_TRUE(test::await(engine.start()));
  EXPECT_THROW(test::await(engine.loadAsset(QStringLiteral("assets/audio/music/b.mp3"))),
               AudioError);
  auto sound = test::await(engine.loadAsset(QStringLiteral("assets/audio/music/a.mp3")));
  ASSERT_EQ(engine.loaded.size(), 1u);
  sound->setPitch(100);
  // loaded holds the very object behind sound, so the pitch of 100 shows up here, clamped to 8.
  EXPECT_EQ(engine.loaded[0]->pitch(), 8.0);
  sound->play();
  sound->pause();
  EXPECT_FALSE(sound->isPlaying());
  sound->resume();
  EXPECT_TRUE(sound->isPlaying());
  engine.loaded[0]->finish();
  EXPECT_FALSE(sound->isPlaying());
}

}  // namespace
}  // namespace grivvet
