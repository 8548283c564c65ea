/*
 * Prepares audio tests to run without a sound card and builds their input in memory. A 440 Hz sine
 * is computed as floats and handed to libsndfile, whose callbacks store the encoded file in a
 * growing byte array that is returned whole. ensureApp has to run before OpenAL is first used,
 * since it sets the variable that selects the backend.
 */
#pragma once
// Test sounds made in memory: a sine tone encoded in any format libsndfile writes.

#include "support/await.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QCoreApplication>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace grivvet::test {

// Tests never open a real sound card: output goes to OpenAL Soft's null backend unless a test
// picked another one before its first engine.
inline void ensureApp() {
  if (qEnvironmentVariableIsEmpty("ALSOFT_DRIVERS")) qputenv("ALSOFT_DRIVERS", "null");
  // QCoreApplication keeps references to argc and argv for as long as it lives, so they are static
  // and outlast this call.
  static int argc = 1;
  static char name[] = "audio_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs a task to its end on a local event loop, rethrowing what it threw.
using grivvet::test_support::await;

// One position serves reads, writes and seeks. It may lie past the end after a seek; a read there
// returns 0.
struct GrowingFile {
  QByteArray bytes;
  sf_count_t pos = 0;
};

inline QByteArray encodeTone(int format, int ms, int channels = 1, int rate = 44100,
                             double amplitude = 0.5) {
  // The callbacks follow the member order of SF_VIRTUAL_IO: length, seek, read, write, tell. They
  // capture nothing, so they convert to C function pointers and find their file through the user
  // pointer.
  SF_VIRTUAL_IO io{[](void* u) -> sf_count_t { return static_cast<GrowingFile*>(u)->bytes.size(); },
                   [](sf_count_t off, int whence, void* u) -> sf_count_t {
                     auto* f = static_cast<GrowingFile*>(u);
                     sf_count_t t = whence == SEEK_SET   ? off
                                    : whence == SEEK_CUR ? f->pos + off
                                                         : f->bytes.size() + off;
                     if (t < 0) return -1;
                     f->pos = t;
                     return t;
                   },
                   [](void* p, sf_count_t n, void* u) -> sf_count_t {
                     auto* f = static_cast<GrowingFile*>(u);
                     const sf_count_t left = f->bytes.size() - f->pos;
                     if (n > left) n = left;
                     if (n <= 0) return 0;
                     std::memcpy(p, f->bytes.constData() + f->pos, size_t(n));
                     f->pos += n;
                     return n;
                   },
                   [](const void* p, sf_count_t n, void* u) -> sf_count_t {
                     auto* f = static_cast<GrowingFile*>(u);
                     // Writing inside the existing bytes replaces them, which lets a header be
                     // rewritten later. With 100 bytes, 20 written at 90 grow the array to 110.
                     if (f->pos + n > f->bytes.size()) f->bytes.resize(f->pos + n);
                     std::memcpy(f->bytes.data() + f->pos, p, size_t(n));
                     f->pos += n;
                     return n;
                   },
                   [](void* u) -> sf_count_t { return static_cast<GrowingFile*>(u)->pos; }};
  GrowingFile file;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return {};
  // Multiplied before dividing to keep short tones: 60 ms at 44100 Hz is 2646 frames.
  const int frames = rate * ms / 1000;
  std::vector<float> samples(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[size_t(i) * channels + c] = float(amplitude * std::sin(i * 2 * M_PI * 440.0 / rate));
  sf_writef_float(sf, samples.data(), frames);
  // Closing flushes what libsndfile still holds and completes the header, so the bytes are taken
  // only afterwards.
  sf_close(sf);
  return file.bytes;
}

inline QByteArray wavTone(int ms) {
  return encodeTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, ms);
}

}  // namespace grivvet::test
