/*
 * Decodes a sound file held in memory with libsndfile, which reads it through callbacks instead of
 * from disk. The callbacks share a cursor over the caller's bytes, and opening, reading and
 * closing all happen within one decodePcm() call, so the bytes need not live longer than that.
 * Failures are thrown as AudioError.
 */
#include "audio/pcm_decoder.h"

#include <sndfile.h>

#include <cstring>

namespace grivvet {
namespace {

struct MemoryFile {
  const QByteArray* bytes;
  sf_count_t pos = 0;
};

sf_count_t memLength(void* user) {
  return static_cast<MemoryFile*>(user)->bytes->size();
}

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = f->bytes->size();
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = f->pos + offset;
  if (whence == SEEK_END) target = size + offset;
  // The position just past the last byte is allowed. With 100 bytes, SEEK_END and -10 give 90,
  // while +1 is refused and leaves the position as it was.
  if (target < 0 || target > size) return -1;
  f->pos = target;
  return f->pos;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t left = f->bytes->size() - f->pos;
  // Shortens a read at the end: at position 90 of 100, a request for 64 bytes yields 10 and the
  // next one 0.
  const sf_count_t n = count < left ? count : left;
  if (n <= 0) return 0;
  std::memcpy(ptr, f->bytes->constData() + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t memTell(void* user) {
  return static_cast<MemoryFile*>(user)->pos;
}

}  // namespace

PcmData decodePcm(const QByteArray& bytes) {
  if (bytes.isEmpty()) throw AudioError("empty sound data");
  SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
  MemoryFile file{&bytes};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) throw AudioError(std::string("cannot decode sound: ") + sf_strerror(nullptr));
  // Closes the handle on every way out, including the throws below, and before io and file go
  // away.
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{sf};
  if (info.channels < 1 || info.samplerate < 1) throw AudioError("sound has no channels");
  // Float files hold -1..1; without scaling they would read as near-silence.
  sf_command(sf, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

  std::vector<std::int16_t> interleaved;
  std::vector<std::int16_t> chunk(4096 * static_cast<size_t>(info.channels));
  for (;;) {
    // Counts in frames, not samples: 4096 stereo frames fill 8192 values.
    const sf_count_t got = sf_readf_short(sf, chunk.data(), 4096);
    if (got <= 0) break;
    interleaved.insert(interleaved.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  if (interleaved.empty()) throw AudioError("sound has no samples");

  PcmData pcm;
  pcm.sampleRate = info.samplerate;
  if (info.channels <= 2) {
    pcm.channels = info.channels;
    pcm.samples = std::move(interleaved);
    return pcm;
  }
  pcm.channels = 1;
  const size_t frames = interleaved.size() / static_cast<size_t>(info.channels);
  pcm.samples.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    // The sum needs more than 16 bits, but the average fits again: 100, 200, 300 and 400 add up to
    // 1000 and give 250.
    int sum = 0;
    for (int c = 0; c < info.channels; ++c) sum += interleaved[i * info.channels + c];
    pcm.samples[i] = static_cast<std::int16_t>(sum / info.channels);
  }
  return pcm;
}

}  // namespace grivvet
