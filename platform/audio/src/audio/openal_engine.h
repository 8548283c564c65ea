#pragma once
// The real audio engine: OpenAL Soft for output, libsndfile for decoding. A device that cannot be
// opened leaves the engine silent ("not initialised"), never a failure of the program.

#include "audio/audio_engine.h"

#include <functional>
#include <optional>

namespace grivvet {

class OpenAlEngine final : public AudioEngine {
 public:
  // Reads an asset's bytes by bundle path; nullopt when missing.
  using AssetReader = std::function<std::optional<QByteArray>(const QString& path)>;

  // deviceName empty: the system's default output.
  explicit OpenAlEngine(AssetReader readAsset = {}, QString deviceName = {});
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

  AssetReader readAsset_;
  QString deviceName_;
  std::shared_ptr<Device> device_;
  bool started_ = false;
  QString lastError_;
};

}  // namespace grivvet
