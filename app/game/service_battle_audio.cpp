/*
 * Forwards the battle scene's sound requests to the shared audio service, translating each call's
 * parameters into the service's options. Timeline and plain variants of a sound take the same
 * route and differ in a flag passed along. Tasks are dropped through started(), except in
 * preloadSfxFailures, whose caller awaits the result. Loops come back wrapped so that losing the
 * last handle also ends the sound.
 */
#include "service_battle_audio.h"

#include "core/services/audio_service.h"

namespace grivvet::game {

namespace {

// QCoro tasks start at once; a dropped task finishes on its own (the service catches its errors).
template <class T>
void started(QCoro::Task<T> task) {
  (void)task;
}

// Adapts the service's loop handle to the interface effects hold. An explicit stop is followed by
// another from the destructor, so the wrapped handle has to accept repeated stops.
class ServiceLoop final : public fx::FxLoopHandle {
 public:
  explicit ServiceLoop(std::shared_ptr<app::AudioLoopHandle> handle) : handle_(std::move(handle)) {}
  // An owner gone without ending its loop (a scene closed mid-effect, a delayed fade dropped
  // with it): the service would otherwise keep the sound looping for the rest of the run.
  ~ServiceLoop() override { stop(); }
  void stop() override {
    // An empty handle turns stop and setLevel into no-ops.
    if (handle_) handle_->stop();
  }
  void setLevel(double level) override {
    if (handle_) handle_->setLevel(level);
  }

 private:
  std::shared_ptr<app::AudioLoopHandle> handle_;
};

}  // namespace

// The service must not be null: the methods dereference it unchecked.
ServiceBattleAudio::ServiceBattleAudio(std::shared_ptr<app::AudioService> audio)
    : audio_(std::move(audio)) {}

ServiceBattleAudio::~ServiceBattleAudio() = default;

void ServiceBattleAudio::playSfx(const QString& file, double volume) {
  started(audio_->playSfx(file, app::SfxOptions{.volume = volume}));
}

void ServiceBattleAudio::playTimelineSfx(const QString& file, double volume) {
  started(audio_->playSfx(file, app::SfxOptions{.fromTimeline = true, .volume = volume}));
}

void ServiceBattleAudio::playTimelineFile(const QString& path, double gain) {
  started(audio_->playFileSfx(path, true, gain));
}

std::shared_ptr<fx::FxLoopHandle> ServiceBattleAudio::startTimelineLoop(const QString& source,
                                                                        double gain) {
  return std::make_shared<ServiceLoop>(audio_->startLoop(source, true, gain));
}

void ServiceBattleAudio::playSfxScaled(const QString& name, double volumeMultiplier) {
  // Sets the multiplier and leaves volume at its default, whereas playSfx sets the volume itself.
  started(audio_->playSfx(name, app::SfxOptions{.volumeMultiplier = volumeMultiplier}));
}

void ServiceBattleAudio::playFileSfx(const QString& path, double gain) {
  started(audio_->playFileSfx(path, false, gain));
}

std::shared_ptr<fx::FxLoopHandle> ServiceBattleAudio::startLoop(const QString& source,
                                                                double gain) {
  return std::make_shared<ServiceLoop>(audio_->startLoop(source, false, gain));
}

std::shared_ptr<fx::FxLoopHandle> ServiceBattleAudio::silentLoop() {
  return std::make_shared<ServiceLoop>(audio_->silentLoop());
}

void ServiceBattleAudio::playBgm(const QString& name) {
  started(audio_->playBgm(name));
}

void ServiceBattleAudio::playAmbient(const QString& name) {
  started(audio_->playAmbient(name));
}

void ServiceBattleAudio::stopAmbient() {
  audio_->stopAmbient();
}

void ServiceBattleAudio::stopDroneLoop() {
  audio_->stopDroneLoop();
}

void ServiceBattleAudio::playDroneLoop() {
  started(audio_->playDroneLoop());
}

void ServiceBattleAudio::preloadSfx(const QStringList& names) {
  started(audio_->preloadSfx(names));
}

QCoro::Task<QStringList> ServiceBattleAudio::preloadSfxFailures(QStringList names) {
  // The list is a by-value parameter, so it lives in the coroutine's frame and cannot dangle if
  // the caller's list goes first.
  co_return co_await audio_->preloadSfx(std::move(names));
}

std::shared_ptr<void> ServiceBattleAudio::holdDesignedGate() {
  // The gate opens here and the hold carries the matching end(). The lambda captures the service
  // pointer rather than this, so the hold may outlive this object.
  audio_->designedGate.begin();
  return makeAudioHold([audio = audio_] { audio->designedGate.end(); });
}

}  // namespace grivvet::game
