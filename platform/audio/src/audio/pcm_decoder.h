#pragma once
// Decodes a whole sound file held in memory (wav, ogg, flac, mp3) to 16-bit PCM.

#include "audio/sound.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace grivvet {

struct PcmData {
  std::vector<std::int16_t> samples;  // interleaved
  int channels = 0;                   // 1 or 2
  int sampleRate = 0;
  std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// Throws AudioError for bytes that are not a sound file it knows. More than two channels are
// mixed down to mono.
PcmData decodePcm(const QByteArray& bytes);

}  // namespace grivvet
