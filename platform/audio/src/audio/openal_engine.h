#pragma once
// The real audio engine: OpenAL Soft for output, libsndfile for decoding. A device that cannot be
// opened leaves the engine silent ("not initialised"), never a failure of the program.

#include "audio/audio_engine.h"

namespace grivvet {

class AssetBundle;

class OpenAlEngine final : public AudioEngine {
 public:
  // Asset paths are read from `bundle` (the shared bundle when null). deviceName empty: the
  // system's default output.
  explicit OpenAlEngine(AssetBundle* bundle = nullptr, QString deviceName = {});
  ~OpenAlEngine() override;
  OpenAlEngine(const OpenAlEngine&) = delete;
  OpenAlEngine& operator=(const OpenAlEngine&) = delete;

  QString libraryName() const override;
  QCoro::Task<bool> initialize() override;
  QCoro::Task<bool> start() override;
  bool isReady() const override;
  QString lastError() const override { return lastError_; }
  QCoro::Task<std::shared_ptr<Sound>> loadAsset(QString path) override;
  QCoro::Task<std::shared_ptr<Sound>> loadBytes(QByteArray bytes) override;

  // Device voices held by sounds right now (finished sounds give theirs back).
  int voiceCount() const;

  struct Device;

 private:
  std::shared_ptr<Sound> decode(const QByteArray& bytes);

  AssetBundle* bundle_;
  QString deviceName_;
  std::shared_ptr<Device> device_;
  bool started_ = false;
  QString lastError_;
};

}  // namespace grivvet
