/*
 * Forwards level, pause and stop calls to a loop's sink, which may arrive after the handle is
 * already in use. A fade is a chain of one-shot timers, each tick setting a lower level and
 * scheduling the next, until the last one goes through the same stop as a direct call. Exceptions
 * from the sink and from onStop are swallowed, so a failing sound cannot break off a stop halfway.
 */
#include "core/services/audio_loop_handle.h"

#include "audio/sound.h"
#include "core/services/audio_service.h"
#include "core/wall_timers.h"

#include <algorithm>

namespace grivvet::app {

void LoadedSoundSink::stop() {
  sound_->stop();
}
void LoadedSoundSink::setVolume(double volume) {
  sound_->setVolume(std::max(volume, 0.0));
}
void LoadedSoundSink::pause() {
  sound_->pause();
}
void LoadedSoundSink::resume() {
  sound_->resume();
}

AudioLoopHandle::AudioLoopHandle(std::weak_ptr<AudioService> service, WallTimers* timers,
                                 double gain, std::function<void()> onStop, bool stopped)
    : service_(std::move(service)),
      timers_(timers),
      gain_(gain),
      onStop_(std::move(onStop)),
      stopped_(stopped) {}

AudioLoopHandle::~AudioLoopHandle() {
  if (fadeTimer_ != 0 && timers_) timers_->cancel(fadeTimer_);
}

// Does nothing before a sink is attached, and the level is not remembered for later. With
// sfxVolume 0.5, gain 0.8 and level 0.5 the sink gets 0.2.
void AudioLoopHandle::setLevel(double level) {
  if (stopped_ || !sink_) return;
  double base = 1.0;  // the state cannot be read once the service is gone
  if (auto service = service_.lock()) {
    try {
      const AudioState& s = service->readState();
      base = s.isMuted ? 0.0 : s.sfxVolume;
    } catch (...) {
      base = 1.0;
    }
  }
  const double v = std::clamp(level, 0.0, 1.0);
  try {
    sink_->setVolume(Sound::clampVolume(base * gain_ * v));
  } catch (...) {
  }
}

void AudioLoopHandle::fadeOut(std::chrono::milliseconds duration) {
  if (stopped_ || fadeTimer_ != 0) return;
  // Whole steps only: 350 ms gives 14, while 60 ms gives 2 and so ends at 50 ms.
  const int steps = int(duration.count() / kFadeStep.count());
  if (steps <= 1) {
    stop();
    return;
  }
  fadeTick(0, steps, timers_->nowMicros());
}

// Tick 0 only schedules; ticks are placed on a fixed 25 ms grid from the start of the fade so
// that timer lateness does not stretch it.
void AudioLoopHandle::fadeTick(int tick, int steps, std::int64_t startMicros) {
  // The timer that led here has fired, so its id must not be cancelled by stop().
  fadeTimer_ = 0;
  if (tick > 0) {
    if (tick >= steps) {
      stop();
      return;
    }
    setLevel(1.0 - double(tick) / double(steps));
  }
  const int next = tick + 1;
  const std::int64_t dueMicros = startMicros + std::int64_t(next) * kFadeStep.count() * 1000;
  const std::int64_t waitMicros = std::max<std::int64_t>(0, dueMicros - timers_->nowMicros());
  std::weak_ptr<AudioLoopHandle> weak = weak_from_this();
  // Rounded up to whole milliseconds so a tick is not asked for before its grid time: 24001 µs
  // waits 25 ms. The weak pointer keeps a pending fade from holding the handle alive.
  fadeTimer_ = timers_->start(std::chrono::milliseconds((waitMicros + 999) / 1000),
                              [weak, next, steps, startMicros] {
                                if (auto self = weak.lock())
                                  self->fadeTick(next, steps, startMicros);
                              });
}

void AudioLoopHandle::stop() {
  if (stopped_) return;
  auto keep = weak_from_this().lock();  // unregistering may drop the service's reference
  // Set before any outside call, so a stop() made again from unregister or onStop returns at once.
  stopped_ = true;
  if (fadeTimer_ != 0) {
    timers_->cancel(fadeTimer_);
    fadeTimer_ = 0;
  }
  std::unique_ptr<AudioLoopSink> sink = std::move(sink_);
  if (auto service = service_.lock()) service->unregister(this);
  if (auto onStop = std::exchange(onStop_, {})) {
    try {
      onStop();
    } catch (...) {
    }
  }
  if (sink) {
    try {
      sink->stop();
    } catch (...) {
    }
  }
}

void AudioLoopHandle::attach(std::unique_ptr<AudioLoopSink> sink) {
  if (!sink) {
    if (auto service = service_.lock()) service->unregister(this);
    return;
  }
  if (stopped_) {
    try {
      sink->stop();
    } catch (...) {
    }
    return;
  }
  sink_ = std::move(sink);
}

void AudioLoopHandle::pauseSound() {
  if (!sink_) return;
  try {
    sink_->pause();
  } catch (...) {
  }
}

void AudioLoopHandle::resumeSound() {
  if (stopped_ || !sink_) return;
  try {
    sink_->resume();
  } catch (...) {
  }
}

}  // namespace grivvet::app
