#pragma once
// The audio library seen by the game: start the engine, load sounds from bundle paths or bytes.

#include "audio/sound.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <memory>

namespace grivvet {

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;

  // A short name for start-up log lines.
  virtual QString libraryName() const = 0;

  // Opens the output device. Never throws: false leaves a silent engine whose status() says
  // "not initialised" and whose lastError() says why.
  virtual QCoro::Task<bool> initialize() = 0;
  // Starts output on the opened device; false when initialize() did not succeed.
  virtual QCoro::Task<bool> start() = 0;

  virtual bool isReady() const = 0;
  // "ready" or "not initialised".
  QString status() const {
    return isReady() ? QStringLiteral("ready") : QStringLiteral("not initialised");
  }
  virtual QString lastError() const = 0;

  // Decoded sounds (wav, ogg, flac, mp3). Throw AudioError when the engine is not ready, the
  // asset is missing or the bytes do not decode.
  virtual QCoro::Task<std::shared_ptr<Sound>> loadAsset(QString path) = 0;
  virtual QCoro::Task<std::shared_ptr<Sound>> loadBytes(QByteArray bytes) = 0;
};

}  // namespace grivvet
