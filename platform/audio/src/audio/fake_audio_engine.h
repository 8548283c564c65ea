/*
 * Stands in for the audio engine and its sounds with plain flags and counters, so that code using
 * them can be tested without a device. Loading works only after initialize() and then start() have
 * succeeded, which the test decides through two switches. Each successful load hands the new sound
 * to the caller and also keeps it in a list for the test to inspect. No time passes here: a sound
 * plays until it is paused, stopped or finished by a call.
 */
#pragma once
// An audio engine for tests: no device, sounds that record what was asked of them.

#include "audio/audio_engine.h"

#include <QSet>

#include <memory>
#include <vector>

namespace grivvet {

class FakeSound final : public Sound {
 public:
  void play() override {
    setState(true, false);
    ++plays;
  }
  void stop() override {
    setState(false, false);
    ++stops;
  }
  void pause() override {
    // Pausing a sound that is not playing changes nothing but is still counted: the counters
    // record calls, not changes of state.
    if (playing) setState(false, true);
    ++pauses;
  }
  void resume() override {
    if (paused) setState(true, false);
    ++resumes;
  }
  void setLooping(bool on) override { looping_ = on; }
  bool looping() const override { return looping_; }
  void setVolume(double v) override { volume_ = clampVolume(v); }
  double volume() const override { return volume_; }
  void setPitch(double p) override { pitch_ = clampPitch(p); }
  double pitch() const override { return pitch_; }
  bool isPlaying() const override { return playing; }

  // Simulates the natural end of a sound that does not loop.
  void finish() { setState(false, false); }

  QString origin;  // the asset path, or "bytes:<size>"
  bool playing = false;
  bool paused = false;
  int plays = 0, stops = 0, pauses = 0, resumes = 0;

 private:
  // Sets both flags in one step, so that through the methods a sound is playing, paused or
  // neither, but not both.
  void setState(bool isPlaying, bool isPaused) {
    playing = isPlaying;
    paused = isPaused;
  }
  bool looping_ = false;
  double volume_ = 1.0;
  double pitch_ = 1.0;
};

class FakeAudioEngine final : public AudioEngine {
 public:
  QString libraryName() const override { return QStringLiteral("Fake audio"); }
  QCoro::Task<bool> initialize() override {
    initialized = initSucceeds;
    co_return initialized;
  }
  QCoro::Task<bool> start() override {
    // A start without a successful initialize() fails even when startSucceeds is true.
    started = initialized && startSucceeds;
    co_return started;
  }
  bool isReady() const override { return initialized && started; }
  QString lastError() const override {
    return isReady() ? QString() : QStringLiteral("not initialised");
  }
  QCoro::Task<std::shared_ptr<Sound>> loadAsset(QString path) override {
    if (!isReady()) throw AudioError("audio engine not initialised");
    if (!assets.contains(path)) throw AudioError("sound asset not found: " + path.toStdString());
    co_return make(path);
  }
  QCoro::Task<std::shared_ptr<Sound>> loadBytes(QByteArray bytes) override {
    if (!isReady()) throw AudioError("audio engine not initialised");
    if (bytes.isEmpty()) throw AudioError("empty sound data");
    co_return make(QStringLiteral("bytes:%1").arg(bytes.size()));
  }

  // Both switches are read when initialize() and start() run, so set them before those calls.
  bool initSucceeds = true;
  bool startSucceeds = true;
  bool initialized = false;
  bool started = false;
  QSet<QString> assets;                            // asset paths that load
  std::vector<std::shared_ptr<FakeSound>> loaded;  // every sound handed out, in order

 private:
  // The list and the caller share one object, so whatever the caller does to its Sound shows up in
  // loaded, and the sound stays inspectable after the caller drops it.
  std::shared_ptr<Sound> make(const QString& origin) {
    auto sound = std::make_shared<FakeSound>();
    sound->origin = origin;
    loaded.push_back(sound);
    return sound;
  }
};

}  // namespace grivvet
