#pragma once
// One loaded sound: its decoded samples and, while it sounds, one voice of the audio device.

#include <algorithm>
#include <stdexcept>
#include <string>

namespace grivvet {

// A failure of the audio library: undecodable bytes, a missing asset, an engine that is not
// initialised.
class AudioError : public std::runtime_error {
 public:
  explicit AudioError(const std::string& what) : std::runtime_error(what) {}
};

class Sound {
 public:
  static constexpr double kMinPitch = 0.1;
  static constexpr double kMaxPitch = 8.0;

  virtual ~Sound() = default;

  // Starts from the beginning (restarts when already playing).
  virtual void play() = 0;
  // Stops and gives the voice back; resume() after stop() does nothing.
  virtual void stop() = 0;
  virtual void pause() = 0;
  // Continues a paused sound; nothing otherwise.
  virtual void resume() = 0;

  virtual void setLooping(bool on) = 0;
  virtual bool looping() const = 0;
  // Stored clamped to 0..1 (a negative volume is 0).
  virtual void setVolume(double volume) = 0;
  virtual double volume() const = 0;
  // Stored clamped to 0.1..8.
  virtual void setPitch(double pitch) = 0;
  virtual double pitch() const = 0;

  // True while the sound is audible: false when paused, stopped or at its natural end.
  virtual bool isPlaying() const = 0;

  static double clampVolume(double v) { return v > 0.0 ? std::min(v, 1.0) : 0.0; }
  static double clampPitch(double p) {
    return p >= kMinPitch ? std::min(p, kMaxPitch) : kMinPitch;  // NaN gives the minimum
  }
};

}  // namespace grivvet
