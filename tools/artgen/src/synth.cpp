/*
 * Renders notes and noise into one channel of float samples. Both add and noise work out a value
 * per sample, shape it with an envelope and hand it to mix, which sums it into the shared buffer,
 * so sounds may overlap. The loop flag decides there whether an index past the end wraps or is
 * dropped. Sums can go beyond full scale, so normalize belongs after the last sound or echo.
 */
#include "synth.h"

#include "pixel_art.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {}

double noteFreq(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Keeps at least one sample, so the modulo in mix never divides by zero.
Track::Track(double seconds, int rate, bool loop)
    : rate_(rate), loop_(loop), samples_(size_t(std::max(1.0, seconds * rate)), 0.0f) {}

// The remainder of a negative index is negative in C++, hence the added n: with n = 100, -1
// becomes 99.
void Track::mix(long index, float v) {
  const long n = long(samples_.size());
  if (loop_)
    index = ((index % n) + n) % n;
  else if (index < 0 || index >= n)
    return;
  samples_[size_t(index)] += v;
}

void Track::add(const Note& n, Rng& rng) {
  const long begin = long(n.start * rate_), count = long((n.length + n.release) * rate_);
  double phase = 0;
  float lastNoise = 0;
  int noiseHold = 0;
  for (long i = 0; i < count; ++i) {
    const double t = double(i) / rate_;
    // The sweep is even in pitch, not in Hz: 200 to 800 Hz passes 400 halfway. k stops at 1, so
    // the release holds the end pitch.
    const double k = std::min(1.0, t / std::max(1e-4, n.length));
    double f = n.freqEnd > 0 ? n.freq * std::pow(n.freqEnd / n.freq, k) : n.freq;
    if (n.vibrato > 0 && t > 0.08) f *= std::pow(2.0, n.vibrato * std::sin(kTau * 5.5 * t) / 12.0);
    // Adding up the phase step by step keeps the wave unbroken while f changes; computing it from
    // t and the current f would make it jump.
    phase += f / rate_;
    phase -= std::floor(phase);
    double v = 0;
    switch (n.wave) {
      case Wave::Square:
        v = phase < n.duty ? 1 : -1;
        break;
      case Wave::Triangle:
        v = 4 * std::abs(phase - 0.5) - 1;
        break;
      case Wave::Saw:
        v = 2 * phase - 1;
        break;
      case Wave::Sine:
        v = std::sin(kTau * phase);
        break;
      case Wave::Noise:
        // Sample-and-hold noise pitched by the note frequency, the chip way.
        if (--noiseHold <= 0) {
          lastNoise = float(rng.range(-1.0, 1.0));
          noiseHold = std::max(1, int(rate_ / std::max(50.0, f)));
        }
        v = lastNoise;
        break;
    }
    double env = 1;
    if (t < n.attack) env = t / n.attack;
    if (t > n.length) env = std::max(0.0, 1 - (t - n.length) / std::max(1e-4, n.release));
    mix(begin + i, float(v * env * n.amp));
  }
}

void Track::noise(double start, double length, double amp, double cutoff, double attack,
                  double release, Rng& rng) {
  const long begin = long(start * rate_), count = long((length + release) * rate_);
  double lp = 0;
  for (long i = 0; i < count; ++i) {
    const double t = double(i) / rate_;
    lp += cutoff * (rng.range(-1.0, 1.0) - lp);
    double env = 1;
    if (t < attack) env = t / attack;
    if (t > length) env = std::max(0.0, 1 - (t - length) / std::max(1e-4, release));
    // Low cutoffs lose level, so the gain makes up for it: 0.6 at cutoff 1, 6.3 at 0.05.
    mix(begin + i, float(lp * env * amp * (1.0 + 1.0 / std::max(0.05, cutoff)) * 0.3));
  }
}

void Track::echo(double delay, double feedback) {
  const long d = long(delay * rate_), n = long(samples_.size());
  if (d <= 0 || d >= n) return;
  // Echoes are taken from a copy, so they do not feed on samples already echoed.
  std::vector<float> src = samples_;
  for (int pass = 1; pass <= 3; ++pass) {
    const double g = std::pow(feedback, pass);
    for (long i = 0; i < n; ++i) {
      long j = i + d * pass;
      if (loop_)
        j %= n;
      else if (j >= n)
        break;
      samples_[size_t(j)] += float(src[size_t(i)] * g);
    }
  }
}

void Track::normalize(double peak) {
  float m = 0;
  for (float v : samples_) m = std::max(m, std::abs(v));
  if (m <= 0) return;
  const float g = float(peak / m);
  for (float& v : samples_) v *= g;
}

void Track::fadeEdges(double seconds) {
  const long n = long(samples_.size()), f = std::min(n / 2, long(seconds * rate_));
  for (long i = 0; i < f; ++i) {
    const float g = float(i) / float(f);
    samples_[size_t(i)] *= g;
    samples_[size_t(n - 1 - i)] *= g;
  }
}

}  // namespace artgen
