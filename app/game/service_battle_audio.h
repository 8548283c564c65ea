#pragma once
// ServiceBattleAudio: the battle scene's sound output over the app's audio service, for every
// page that hosts a battle. Each call starts its sound and returns at once; the service never
// throws and logs its own failures. Loops come back as the service's loop handles.

#include <memory>

#include "battle_audio.h"

namespace grivvet::app {
class AudioService;
}

namespace grivvet::game {

class ServiceBattleAudio : public BattleAudio {
 public:
  explicit ServiceBattleAudio(std::shared_ptr<app::AudioService> audio);
  ~ServiceBattleAudio() override;

  void playSfx(const QString& file, double volume) override;
  void playTimelineSfx(const QString& file, double volume) override;
  void playTimelineFile(const QString& path, double gain) override;
  std::shared_ptr<fx::FxLoopHandle> startTimelineLoop(const QString& source, double gain) override;
  void playSfxScaled(const QString& name, double volumeMultiplier) override;
  void playFileSfx(const QString& path, double gain) override;
  std::shared_ptr<fx::FxLoopHandle> startLoop(const QString& source, double gain) override;
  std::shared_ptr<fx::FxLoopHandle> silentLoop() override;
  void playBgm(const QString& name) override;
  void playAmbient(const QString& name) override;
  void stopAmbient() override;
  void stopDroneLoop() override;
  void playDroneLoop() override;
  void preloadSfx(const QStringList& names) override;
  QCoro::Task<QStringList> preloadSfxFailures(QStringList names) override;
  std::shared_ptr<void> holdDesignedGate() override;

 private:
  std::shared_ptr<app::AudioService> audio_;
};

}  // namespace grivvet::game
