// Small synthesiser for the generated sounds and music: oscillators with pitch sweeps and
// envelopes, filtered noise, a circular mix for seamless loops, and level helpers.
#pragma once

#include <cstdint>
#include <vector>

namespace artgen {

class Rng;

enum class Wave { Square, Triangle, Saw, Sine, Noise };

struct Note {
  double start = 0, length = 0.1;  // seconds
  double freq = 440, freqEnd = 0;  // Hz; freqEnd 0 = no sweep
  Wave wave = Wave::Square;
  double amp = 0.3, attack = 0.005, release = 0.05, duty = 0.5;
  double vibrato = 0;  // depth in semitones at 5.5 Hz
};

class Track {
 public:
  Track(double seconds, int rate, bool loop);
  int rate() const { return rate_; }
  double seconds() const { return double(samples_.size()) / rate_; }
  // Adds a note; in a looping track whatever runs past the end wraps to the start.
  void add(const Note& n, Rng& rng);
  // Noise through a one-pole low-pass (cutoff 0..1 of the band), with its own envelope.
  void noise(double start, double length, double amp, double cutoff, double attack, double release,
             Rng& rng);
  // Echo that wraps for loops.
  void echo(double delay, double feedback);
  void normalize(double peak);
  void fadeEdges(double seconds);  // one-shots only: no click at either end
  std::vector<float>& samples() { return samples_; }

 private:
  void mix(long index, float v);
  int rate_;
  bool loop_;
  std::vector<float> samples_;
};

double noteFreq(int midi);

}  // namespace artgen
