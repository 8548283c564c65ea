#pragma once
// Test aids for asset delivery, audio and sign-in: the application object, running a task to its
// end, PNG and WAV bytes made in memory, and a folder of asset files.

#include "app_core_test_support.h"
#include "log/diagnostic_log.h"
#include "support/await.h"

#include <qcoro/qcorotask.h>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>

namespace grivvet::app::svctest {

using grivvet::app::testing::ensureApp;

// Whether any diagnostic log line holds the text.
inline bool logged(const QString& text) {
  for (const auto& e : DiagnosticLog::instance().entries())
    if (e.message.contains(text)) return true;
  return false;
}

// Runs a task to its end on a local event loop, rethrowing what it threw.
using grivvet::test_support::await;

inline QByteArray pngBytes(int w, int h, QRgb color = 0xff336699) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A mono 16-bit PCM WAV tone.
inline QByteArray wavTone(int ms, int rate = 22050) {
  const int frames = rate * ms / 1000;
  QByteArray data;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
  }
  auto u32 = [](QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
  };
  auto u16 = [](QByteArray& b, std::uint16_t v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
  QByteArray out("RIFF");
  u32(out, std::uint32_t(36 + data.size()));
  out.append("WAVEfmt ");
  u32(out, 16);
  u16(out, 1);
  u16(out, 1);
  u32(out, std::uint32_t(rate));
  u32(out, std::uint32_t(rate * 2));
  u16(out, 2);
  u16(out, 16);
  out.append("data");
  u32(out, std::uint32_t(data.size()));
  return out + data;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

}  // namespace grivvet::app::svctest
