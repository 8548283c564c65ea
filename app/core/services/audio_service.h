#pragma once
// AudioService: the one owner of sound in the client. Short effect sounds for screens, the scene
// and effects; one background-music track; a looping ambient sound; looping sounds owned by their
// callers (AudioLoopHandle) and the drone loop of deployed entities. Its state (AudioState: mute,
// effect and music volume) is what the settings show; it starts with the defaults at every run.
//
// The engine starts in the background when the service is made; every operation that needs it
// waits for that start first, so nothing asked during start-up is lost. A failed start leaves the
// service silent for the rest of the run. No operation throws: failures are logged ("[AUDIO] "
// lines on the console or in the diagnostic log under "Audio") and the operation ends.
//
// Always owned by a shared_ptr (a running operation keeps the service alive until it ends).

#include "core/services/audio_loop_handle.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/lifecycle.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace grivvet {
class AudioEngine;
class DiagnosticLog;
class Sound;
class WallTimers;
}  // namespace grivvet

namespace grivvet::app {

class AssetDeliveryService;
template <class T>
class SharedResult;

struct AudioState {
  bool isMuted = false;
  double sfxVolume = 1.0;
  double bgmVolume = 0.5;

  AudioState copyWith(std::optional<bool> muted = std::nullopt,
                      std::optional<double> sfx = std::nullopt,
                      std::optional<double> bgm = std::nullopt) const {
    return {muted.value_or(isMuted), sfx.value_or(sfxVolume), bgm.value_or(bgmVolume)};
  }
  bool operator==(const AudioState&) const = default;
};

// The last 40 sounds played, oldest first, as "<kind>  <last path segment>"; notifies on every
// play.
class AudioPlayLog : public ui::ChangeNotifier {
 public:
  static constexpr int kCapacity = 40;
  const QStringList& value() const { return entries_; }
  void add(const QString& kind, const QString& name);
  void clear() { entries_.clear(); }

 private:
  QStringList entries_;
};
AudioPlayLog& audioPlayLog();

struct AudioDependencies {
  // Makes the engine; none: OpenAL over the shared asset bundle.
  std::function<std::unique_ptr<AudioEngine>()> makeEngine;
  WallTimers* timers = nullptr;                 // none: WallTimers::system()
  AssetDeliveryService* assets = nullptr;       // none: AssetDeliveryService::instance()
  ui::AppLifecycle* lifecycle = nullptr;        // none: no lifecycle pause and resume
  std::function<void(const QString&)> console;  // none: standard output
  DiagnosticLog* diagnostics = nullptr;         // none: DiagnosticLog::instance()
};

struct SfxOptions {
  bool fromTimeline = false;
  std::optional<double> pitch;
  std::optional<double> volume;  // absolute, not scaled by the effect volume
  double volumeMultiplier = 1.0;
};

class AudioService : public ui::ChangeNotifier, public std::enable_shared_from_this<AudioService> {
 public:
  static constexpr double kAmbientVolume = 0.2;
  static constexpr double kDroneVolume = 0.15;
  static constexpr const char* kDronePath = "assets/audio/sfx/drone_loop.mp3";
  static constexpr std::chrono::milliseconds kBgmSwitchPause{50};

  // Starts the engine in the background and follows the lifecycle, when given.
  static std::shared_ptr<AudioService> create(AudioDependencies deps = {});
  ~AudioService() override;
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  const AudioState& state() const { return state_; }
  bool isReady() const { return ready_; }
  // Completes when the engine start has finished (either way).
  QCoro::Task<void> whenStarted();

  void setSfxVolume(double value);
  void setBgmVolume(double value);
  // Only once the engine is ready.
  void setMute(bool muted);
  void toggleMute();

  QCoro::Task<void> playSfx(QString name, SfxOptions options = {});
  QCoro::Task<void> playFileSfx(QString path, bool fromTimeline = false, double gain = 1.0);
  // Primes effect sounds in memory; gives the names that failed.
  QCoro::Task<QStringList> preloadSfx(QStringList names);

  QCoro::Task<void> playBgm(QString name, bool loop = true,
                            std::optional<double> volume = std::nullopt);
  // Stops the music and the ambient sound.
  QCoro::Task<void> stopBgm();
  QCoro::Task<void> playAmbient(QString name);
  void stopAmbient();

  // Registers a handle and starts its sound in the background; returns at once.
  std::shared_ptr<AudioLoopHandle> startLoop(QString name, bool fromTimeline = false,
                                             double gain = 1.0, std::function<void()> onStop = {});
  QCoro::Task<std::shared_ptr<Sound>> playLoopSfx(QString name, double gain);
  void stopAllLoops();
  QCoro::Task<void> playDroneLoop();
  void stopDroneLoop();
  // An already stopped, unregistered handle for callers that need one where no sound exists.
  std::shared_ptr<AudioLoopHandle> silentLoop();

  void didChangeAppLifecycleState(ui::AppLifecycleState state);
  // Stops everything and drops the engine; later operations are silent.
  void dispose();

  DesignedAudioGate designedGate;

  // Path rules. Effects: a name containing "assets/" is used as is; else "assets/audio/sfx/" +
  // name, with ".mp3" appended unless it ends in .mp3/.wav/.flac/.ogg (lower case).
  static QString sfxPathFor(const QString& name);
  // Music and ambience: as effects, in their folders, and only ".mp3" is recognised.
  static QString musicPathFor(const QString& name);
  static QString ambientPathFor(const QString& name);
  // The effect path, or the working-directory copy of it when that file exists.
  static QString sfxKeyFor(const QString& name);

  // For tests and diagnostics.
  int liveLoopCount() const { return int(loops_.size()); }
  bool hasDrone() const { return drone_ != nullptr; }
  bool hasAmbient() const { return ambient_ != nullptr; }
  std::shared_ptr<Sound> currentBgm() const { return bgm_; }
  bool isDisposed() const { return disposed_; }

 private:
  friend class AudioLoopHandle;
  explicit AudioService(AudioDependencies deps);
  void start();
  QCoro::Task<void> doInit();
  bool admitSfx(const QString& name, bool fromTimeline) const;
  // Throws once disposed (the state can no longer be read).
  const AudioState& readState() const;
  void setState(AudioState next);
  void applyToBgm();
  void pruneFinished();
  QCoro::Task<std::shared_ptr<Sound>> preloadedInstance(QString key);
  QCoro::Task<std::shared_ptr<Sound>> getSound(QString path);
  QCoro::Task<void> preloadOne(QString name, std::shared_ptr<QStringList> failed);
  void setLoopsPaused(bool paused);
  void unregister(AudioLoopHandle* handle);
  void print(const QString& line) const;
  void diag(const QString& line, bool error = false) const;

  AudioDependencies deps_;
  WallTimers* timers_;
  AssetDeliveryService* assets_;
  std::shared_ptr<AudioEngine> engine_;
  bool ready_ = false;
  bool disposed_ = false;
  std::shared_ptr<SharedResult<bool>> init_;
  AudioState state_;

  QHash<QString, std::shared_ptr<Sound>> musicCache_;
  QHash<QString, QByteArray> sfxBytes_;
  QHash<QString, std::shared_ptr<Sound>> preloaded_;
  std::vector<std::shared_ptr<Sound>> playingSfx_;
  std::shared_ptr<Sound> bgm_;
  std::optional<QString> currentBgmName_;
  bool bgmPlaying_ = false;
  bool bgmTransitioning_ = false;
  bool intentionallyPaused_ = false;
  std::shared_ptr<Sound> ambient_;
  std::optional<QString> ambientName_;
  std::shared_ptr<Sound> drone_;
  std::vector<std::shared_ptr<AudioLoopHandle>> loops_;
  std::optional<ui::ListenerId> lifecycleListener_;
  ui::AppLifecycleState lastLifecycle_ = ui::AppLifecycleState::Resumed;
};

// Where the app's audio service comes from: the app root overrides it with the window's
// lifecycle; tests with a fake engine and hand-driven timers.
extern const state::Provider<std::shared_ptr<AudioDependencies>> audioDependenciesProvider;
// One service for the whole app; disposed with the root state scope.
extern const state::NotifierProvider<AudioService> audioServiceProvider;

}  // namespace grivvet::app
