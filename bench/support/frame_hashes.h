#pragma once
// --frame-hashes: a bench's rows print a hash of every frame they draw, one line each
// ("frame <row> <n> <hash>"), so that two builds can be held to the same pixels by comparing the
// lines (`grep '^frame '`). The rows still run and time as usual; the visuals' own generators
// draw from a fixed seed sequence (engine/seed_source), so that runs draw the same frames.

#include <QHashFunctions>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "engine/seed_source.h"

namespace grivvet::bench {

inline bool& frameHashesOn() {
  static bool on = false;
  return on;
}

// Takes --frame-hashes out of the arguments (before the benchmark library reads them) and turns
// the mode on when it was there. Call it before anything draws a fresh seed.
inline void takeFrameHashesFlag(int& argc, char** argv) {
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--frame-hashes") == 0)
      frameHashesOn() = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (frameHashesOn()) useFixedVisualSeeds(1);
}

// The row's next frame, when the mode is on; frames count from 0 in each row.
inline void hashFrame(const std::string& row, const QImage& frame) {
  if (!frameHashesOn()) return;
  static std::map<std::string, int> counts;
  std::printf("frame %s %d %016llx\n", row.c_str(), counts[row]++,
              static_cast<unsigned long long>(qHashBits(frame.constBits(), frame.sizeInBytes())));
}

}  // namespace grivvet::bench
