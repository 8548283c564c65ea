#pragma once
// Per-frame times of a bench row as the player feels them: the median, the 99th percentile and
// the worst frame, side by side (a mean hides a hitch).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace grivvet::bench {

// Counters `<prefix>median<unit>`, `<prefix>p99<unit>` and `<prefix>max<unit>` of `times`.
inline void reportFrameTimes(benchmark::State& state, std::vector<double> times,
                             const std::string& prefix, const std::string& unit) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  auto at = [&](double p) {
    return times[std::min(times.size() - 1, std::size_t(p * double(times.size())))];
  };
  state.counters[prefix + "median" + unit] = at(0.5);
  state.counters[prefix + "p99" + unit] = at(0.99);
  state.counters[prefix + "max" + unit] = times.back();
}

// Wall time of each pass of a row's loop, in milliseconds; what the pass leaves out of the
// timing (PauseTiming) it leaves out here too when the pause falls outside start()..stop().
class FrameTimer {
 public:
  void start() { begin_ = Clock::now(); }
  void stop() {
    frames_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin_).count());
  }
  void report(benchmark::State& state, const std::string& prefix = {}) const {
    reportFrameTimes(state, frames_, prefix, "_ms");
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point begin_;
  std::vector<double> frames_;
};

}  // namespace grivvet::bench
