#pragma once
// Looping sounds owned by their caller (an ability's held loop, an entity's sustain sound, a
// timeline clip's loop) and the gate that keeps stray effect sounds out of designed sequences.
//
// AudioService::startLoop returns an AudioLoopHandle at once; the sound attaches to it when it
// has loaded. The owner sets its level, fades it out or stops it; a stop that comes before the
// sound arrives is honoured when it arrives. A handle whose sound never loads is simply silent
// and still runs its onStop once at stop.

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace grivvet {
class Sound;
class WallTimers;
}  // namespace grivvet

namespace grivvet::app {

class AudioService;

// How a handle drives its sound.
class AudioLoopSink {
 public:
  virtual ~AudioLoopSink() = default;
  virtual void stop() = 0;
  virtual void setVolume(double volume) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
};

// A sink over one loaded sound of the audio library.
class LoadedSoundSink final : public AudioLoopSink {
 public:
  explicit LoadedSoundSink(std::shared_ptr<Sound> sound) : sound_(std::move(sound)) {}
  void stop() override;
  void setVolume(double volume) override;
  void pause() override;
  void resume() override;
  const std::shared_ptr<Sound>& sound() const { return sound_; }

 private:
  std::shared_ptr<Sound> sound_;
};

class AudioLoopHandle : public std::enable_shared_from_this<AudioLoopHandle> {
 public:
  static constexpr std::chrono::milliseconds kFadeStep{25};
  static constexpr std::chrono::milliseconds kDefaultFade{350};

  AudioLoopHandle(std::weak_ptr<AudioService> service, WallTimers* timers, double gain,
                  std::function<void()> onStop, bool stopped = false);
  ~AudioLoopHandle();
  AudioLoopHandle(const AudioLoopHandle&) = delete;
  AudioLoopHandle& operator=(const AudioLoopHandle&) = delete;

  // The loop's level 0..1, scaled by the effect volume (0 when muted) and the gain.
  void setLevel(double level);
  // Steps of 25 ms down from full level, then stop; under 50 ms stops at once. Ignored while a
  // fade runs or after stop.
  void fadeOut(std::chrono::milliseconds duration = kDefaultFade);
  // Stops once: unregisters, runs onStop, stops the sound.
  void stop();

  // Used by the service: the loaded sound arrives (or nothing, when it failed).
  void attach(std::unique_ptr<AudioLoopSink> sink);
  // Lifecycle pause and resume of the sound, when there is one.
  void pauseSound();
  void resumeSound();

  bool isStopped() const { return stopped_; }
  bool hasSink() const { return sink_ != nullptr; }
  bool isFading() const { return fadeTimer_ != 0; }
  double gain() const { return gain_; }

 private:
  void fadeTick(int tick, int steps, std::int64_t startMicros);

  std::weak_ptr<AudioService> service_;
  WallTimers* timers_;
  double gain_;
  std::function<void()> onStop_;
  std::unique_ptr<AudioLoopSink> sink_;
  bool stopped_;
  std::uint64_t fadeTimer_ = 0;
};

// Closed while at least one designed sequence runs: effect sounds not started by a timeline are
// refused then. Sequences nest; every begin needs its end, also on failure paths.
class DesignedAudioGate {
 public:
  void begin() { ++depth_; }
  void end() {
    if (depth_ > 0) --depth_;
  }
  bool allows(const QString& name, bool fromTimeline) const {
    (void)name;
    return fromTimeline || depth_ < 1;
  }
  int depth() const { return depth_; }

 private:
  int depth_ = 0;
};

}  // namespace grivvet::app
