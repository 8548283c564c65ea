/*
 * Plays effects, music, ambience and loops by running coroutines against one shared audio engine.
 * Start-up runs doInit in the background, and playback calls wait on its result and then look at
 * ready_ before they touch the engine. A name passes through a path rule, the sound comes from a
 * cache, the bundle, a file or the CDN fallback, and it is then configured, logged and started.
 * Coroutines hold their own references to the service and the engine, because dispose can run at
 * any suspension; code that resumes must therefore look at the shared members again rather than
 * rely on earlier checks.
 */
#include "core/services/audio_service.h"

#include "core/utils/logging.h"

#include "audio/audio_engine.h"
#include "audio/openal_engine.h"
#include "audio/sound.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/shared_result.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace grivvet::app {

namespace {

// The path rules look for this marker anywhere in a name, while preloadOne tests it only at the
// start of a key, to tell a bundle path from a file on disk.
const QString kAssetsMarker = QStringLiteral("assets/");

// A plain wall-clock pause for a coroutine (the service's coroutines are never destroyed while
// they wait, so the timer always finds its frame).
struct WallDelay {
  WallTimers* timers;
  std::chrono::milliseconds delay;
  bool await_ready() const noexcept { return false; }
  // The callback captures only the coroutine handle, not this. Since await_ready returns false,
  // the coroutine goes through the timer even for a zero delay.
  void await_suspend(std::coroutine_handle<> h) const {
    timers->start(delay, [h] { h.resume(); });
  }
  void await_resume() const noexcept {}
};

QString boolText(bool b) {
  return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Only a failed open gives nullopt; an empty file gives a present but empty array, so callers that
// test the optional do not count it as a failure.
std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace

// --- play log

void AudioPlayLog::add(const QString& kind, const QString& name) {
  // Section -1 is the text after the last slash: kind "sfx" with "assets/audio/sfx/hit.mp3" is
  // stored as "sfx  hit.mp3". A name without a slash is kept whole. Adding a 41st entry drops the
  // oldest before listeners are told.
  entries_.append(kind + QStringLiteral("  ") + name.section(QChar('/'), -1));
  while (entries_.size() > kCapacity) entries_.removeFirst();
  notifyListeners();
}

AudioPlayLog& audioPlayLog() {
  static AudioPlayLog log;
  return log;
}

// --- path rules

QString AudioService::sfxPathFor(const QString& name) {
  // The marker wins over the extension rule, so such a name gets neither a folder nor ".mp3"
  // added.
  if (name.contains(kAssetsMarker)) return name;
  static const char* const kKnown[] = {".mp3", ".wav", ".flac", ".ogg"};
  const bool known = std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* ext) {
    return name.endsWith(QLatin1String(ext));
  });
  // "hit" becomes "assets/audio/sfx/hit.mp3" and "hit.ogg" keeps its ending, but "hit.WAV" becomes
  // "hit.WAV.mp3" because the comparison is case-sensitive.
  return QStringLiteral("assets/audio/sfx/") + name + (known ? QString() : QStringLiteral(".mp3"));
}

QString AudioService::musicPathFor(const QString& name) {
  if (name.contains(kAssetsMarker)) return name;
  // Other audio endings count as part of the name here: "theme.ogg" gives
  // "assets/audio/music/theme.ogg.mp3".
  return QStringLiteral("assets/audio/music/") + name +
         (name.endsWith(QLatin1String(".mp3")) ? QString() : QStringLiteral(".mp3"));
}

QString AudioService::ambientPathFor(const QString& name) {
  if (name.contains(kAssetsMarker)) return name;
  return QStringLiteral("assets/audio/ambient/") + name +
         (name.endsWith(QLatin1String(".mp3")) ? QString() : QStringLiteral(".mp3"));
}

QString AudioService::sfxKeyFor(const QString& name) {
  const QString path = sfxPathFor(name);
  // With /srv/app as working directory, "hit" is looked up as /srv/app/assets/audio/sfx/hit.mp3.
  // If that file exists the absolute path is the key, which makes preloadOne read from disk;
  // otherwise the relative bundle path is.
  const QString local = QDir::currentPath() + QChar('/') + path;
  return QFileInfo(local).isFile() ? local : path;
}

// --- construction and start-up

std::shared_ptr<AudioService> AudioService::create(AudioDependencies deps) {
  // The constructor is private, so make_shared could not reach it. start() is a separate step
  // because weak_from_this and shared_from_this work only once a shared_ptr owns the object.
  std::shared_ptr<AudioService> service(new AudioService(std::move(deps)));
  service->start();
  return service;
}

// The initializers read the member deps_, not the parameter, which has been moved from by then.
// This relies on deps_ being declared before timers_ and assets_ in the class.
AudioService::AudioService(AudioDependencies deps)
    : deps_(std::move(deps)),
      timers_(deps_.timers ? deps_.timers : &WallTimers::system()),
      assets_(deps_.assets ? deps_.assets : &AssetDeliveryService::instance()),
      init_(SharedResult<bool>::make()) {}

AudioService::~AudioService() {
  if (!disposed_) dispose();
}

void AudioService::start() {
  print(QStringLiteral("[AUDIO] AudioService build()"));
  if (deps_.lifecycle) {
    lastLifecycle_ = deps_.lifecycle->state();
    // The listener holds a weak reference, so a registered callback neither keeps the service
    // alive nor reaches it after destruction.
    std::weak_ptr<AudioService> weak = weak_from_this();
    lifecycleListener_ = deps_.lifecycle->addListener([weak] {
      if (auto self = weak.lock(); self && self->deps_.lifecycle)
        self->didChangeAppLifecycleState(self->deps_.lifecycle->state());
    });
  }
  // A QCoro task begins to run when it is called and goes on after its Task object is dropped, so
  // start() returns while the engine is still coming up.
  auto runner = doInit();
}

// Brings up the engine and turns each outcome into ready_ plus a completed init_. Exceptions end
// in the catch block, since nobody awaits this task to receive them.
QCoro::Task<void> AudioService::doInit() {
  auto self = shared_from_this();
  // Placeholder for log lines until the engine has given its own library name.
  QString library = QStringLiteral("audio");
  try {
    std::unique_ptr<AudioEngine> made =
        deps_.makeEngine ? deps_.makeEngine() : std::make_unique<OpenAlEngine>();
    if (!made) throw std::runtime_error("no audio engine");
    library = made->libraryName();
    print("[AUDIO] Initializing " + library + "...");
    engine_ = std::shared_ptr<AudioEngine>(std::move(made));
    print(QStringLiteral("[AUDIO] Player created"));
    // dispose() may reset engine_ during either wait below; this local reference keeps the engine
    // alive until the coroutine is done with it.
    auto engine = engine_;
    if (!co_await engine->initialize()) throw AudioError(engine->lastError().toStdString());
    print(QStringLiteral("[AUDIO] Engine initialized"));
    if (!co_await engine->start()) throw AudioError(engine->lastError().toStdString());
    print(QStringLiteral("[AUDIO] Engine started"));
    // Without this check, a service disposed while the engine was starting would be marked ready
    // again after its teardown.
    if (disposed_) throw std::runtime_error("the audio service was disposed during start-up");
    ready_ = true;
    print("[AUDIO] " + library + " ready");
  } catch (...) {
    print("[AUDIO] Init ERROR: " + errorText(std::current_exception()));
    print(QStringLiteral("[AUDIO] Stack: (not available)"));
    ready_ = false;
  }
  // Set outside the try block and after ready_ has its final value, so waiters are released on
  // failure too and then read the right flag.
  init_->set(ready_);
}

QCoro::Task<void> AudioService::whenStarted() {
  // The local copy keeps the shared result alive through the wait, even if the service itself goes
  // away meanwhile.
  auto init = init_;
  co_await init->wait();
}

// --- logging

void AudioService::print(const QString& line) const {
  if (deps_.console) {
    deps_.console(line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void AudioService::diag(const QString& line, bool error) const {
  DiagnosticLog& log = deps_.diagnostics ? *deps_.diagnostics : DiagnosticLog::instance();
  log.write(error ? LogLevel::Error : LogLevel::Info, QStringLiteral("Audio"), line);
}

// --- state

const AudioState& AudioService::readState() const {
  // Throws instead of returning stale values; the playback coroutines catch this and end quietly.
  if (disposed_) throw std::logic_error("Bad state: the audio service was disposed");
  return state_;
}

// Setting an equal state does nothing, so listeners are notified only on a real change.
void AudioService::setState(AudioState next) {
  if (next == state_) return;
  state_ = next;
  notifyListeners();
}

// Mute sets the track's volume to zero rather than stopping it, so unmuting brings it back at
// bgmVolume. A volume given to playBgm for one track is replaced here as well.
void AudioService::applyToBgm() {
  if (!bgm_) return;
  try {
    bgm_->setVolume(state_.isMuted ? 0.0 : state_.bgmVolume);
  } catch (...) {
  }
}

// Values outside 0 to 1 are clamped, so 1.4 is stored as 1.0. Only the state changes here; the
// play methods read sfxVolume when they start a sound.
void AudioService::setSfxVolume(double value) {
  setState(state_.copyWith(std::nullopt, std::clamp(value, 0.0, 1.0)));
}

void AudioService::setBgmVolume(double value) {
  setState(state_.copyWith(std::nullopt, std::nullopt, std::clamp(value, 0.0, 1.0)));
  applyToBgm();
}

void AudioService::setMute(bool muted) {
  // Before the engine is ready, and after dispose, a mute request is dropped rather than
  // remembered.
  if (!ready_) return;
  setState(state_.copyWith(muted));
  applyToBgm();
}

void AudioService::toggleMute() {
  if (!ready_) return;
  setState(state_.copyWith(!state_.isMuted));
  applyToBgm();
}

bool AudioService::admitSfx(const QString& name, bool fromTimeline) const {
  return designedGate.allows(name, fromTimeline);
}

// Lets go of effects that have ended, so the list does not grow with each play. A preloaded sound
// survives this because preloaded_ holds its own reference.
void AudioService::pruneFinished() {
  std::erase_if(playingSfx_, [](const std::shared_ptr<Sound>& s) { return !s->isPlaying(); });
}

// --- effects

QCoro::Task<std::shared_ptr<Sound>> AudioService::preloadedInstance(QString key) {
  // A null result means the key was not primed or no second voice could be made; callers then load
  // the sound by their usual route.
  const auto it = preloaded_.constFind(key);
  if (it == preloaded_.constEnd()) co_return std::shared_ptr<Sound>();
  std::shared_ptr<Sound> sound = it.value();
  if (!sound->isPlaying()) {
    // The cached object is handed out again and again, so a looping flag from an earlier use has
    // to be cleared.
    sound->setLooping(false);
    co_return sound;
  }
  // Still playing: a second voice from the cached bytes, so overlapping plays do not cut off.
  const auto bytes = sfxBytes_.constFind(key);
  if (bytes == sfxBytes_.constEnd() || !engine_) co_return std::shared_ptr<Sound>();
  auto engine = engine_;
  co_return co_await engine->loadBytes(bytes.value());
}

QCoro::Task<void> AudioService::playSfx(QString name, SfxOptions options) {
  if (!admitSfx(name, options.fromTimeline)) co_return;
  auto self = shared_from_this();
  try {
    // Mute is tested before the wait, so a muted call ends at once instead of queuing behind
    // engine start-up.
    if (readState().isMuted) co_return;
  } catch (...) {
    co_return;
  }
  co_await whenStarted();
  if (!ready_ || !engine_) co_return;
  const QString path = sfxPathFor(name);
  try {
    pruneFinished();
    auto engine = engine_;
    std::shared_ptr<Sound> sound = co_await preloadedInstance(path);
    if (!sound) sound = co_await engine->loadAsset(path);
    // dispose() may have run during the load. Its sweep of playingSfx_ is over by then, so a sound
    // started now would not be stopped by it.
    if (disposed_ || !sound) co_return;
    // Set even when no pitch was asked for, because a reused preloaded sound would otherwise keep
    // the pitch of its previous play.
    sound->setPitch(Sound::clampPitch(options.pitch.value_or(1.0)));
    // With an effect volume of 0.8 and a multiplier of 0.5 the result is 0.4; an explicit volume
    // of 0.9 stays 0.9 and ignores both.
    const double volume =
        options.volume ? *options.volume : state_.sfxVolume * options.volumeMultiplier;
    sound->setVolume(Sound::clampVolume(volume));
    audioPlayLog().add(QStringLiteral("sfx"), path);
    sound->play();
    playingSfx_.push_back(std::move(sound));
  } catch (...) {
    diag("[AUDIO] Play SFX Error: " + errorText(std::current_exception()), true);
  }
}

// Here the path itself is the cache key, with no path rule applied. On a cache miss the file is
// read from disk on each call, and its bytes are not kept.
QCoro::Task<void> AudioService::playFileSfx(QString path, bool fromTimeline, double gain) {
  if (!admitSfx(path, fromTimeline)) co_return;
  auto self = shared_from_this();
  co_await whenStarted();
  if (!ready_ || !engine_) co_return;
  try {
    if (readState().isMuted) co_return;
  } catch (...) {
    co_return;
  }
  try {
    auto engine = engine_;
    std::shared_ptr<Sound> sound = co_await preloadedInstance(path);
    if (!sound) {
      const auto bytes = readFile(path);
      if (!bytes) throw std::runtime_error("cannot read the file");
      sound = co_await engine->loadBytes(*bytes);
    }
    if (disposed_ || !sound) co_return;
    sound->setVolume(Sound::clampVolume(state_.sfxVolume * gain));
    pruneFinished();
    playingSfx_.push_back(sound);
    audioPlayLog().add(QStringLiteral("sfx"), path);
    sound->play();
  } catch (...) {
    print("[AUDIO] playFileSfx failed (" + path + "): " + errorText(std::current_exception()));
  }
}

QCoro::Task<QStringList> AudioService::preloadSfx(QStringList names) {
  auto self = shared_from_this();
  co_await whenStarted();
  if (!ready_ || !engine_) {
    // With no engine nothing can be primed, so the whole input list is returned as failed.
    print(QStringLiteral("[AUDIO] preloadSfx: engine not initialized, %1 cues not primed")
              .arg(names.size()));
    co_return names;
  }
  auto failed = std::make_shared<QStringList>();
  std::vector<QCoro::Task<void>> loads;
  loads.reserve(std::size_t(names.size()));
  // Each task starts as it is created, so the loads overlap; the loop below only collects them.
  // preloadOne handles its own exceptions, so one bad cue does not end the batch. Failures are
  // listed in the order they happen, not in input order.
  for (const QString& name : names) loads.push_back(preloadOne(name, failed));
  for (auto& load : loads) co_await std::move(load);
  co_return *failed;
}

QCoro::Task<void> AudioService::preloadOne(QString name, std::shared_ptr<QStringList> failed) {
  try {
    const QString key = sfxKeyFor(name);
    // An already primed key is a success and is not reported. The check comes before the load, so
    // a name given twice in one batch may load twice, and the later insert replaces the earlier
    // sound.
    if (preloaded_.contains(key)) co_return;
    std::optional<QByteArray> bytes;
    if (const auto cached = sfxBytes_.constFind(key); cached != sfxBytes_.constEnd()) {
      // Relative bundle keys go to the asset service. An absolute path such as
      // /srv/app/assets/audio/sfx/hit.mp3 contains the marker but does not start with it, so it is
      // read as a file.
      bytes = cached.value();
    } else if (key.startsWith(kAssetsMarker)) {
      bytes = assets_->loadAudioBytes(key);
    } else {
      bytes = readFile(key);
    }
    if (!bytes) {
      failed->append(name);
      co_return;
    }
    // The bytes are kept beside the decoded sound because preloadedInstance needs them for
    // overlapping voices and playLoopSfx for loops.
    sfxBytes_.insert(key, *bytes);
    if (!engine_) throw AudioError("audio engine not initialised");
    auto engine = engine_;
    auto sound = co_await engine->loadBytes(*bytes);
    preloaded_.insert(key, std::move(sound));
  } catch (...) {
    failed->append(name);
    diag("[AUDIO] preloadSfx failed (" + name + "): " + errorText(std::current_exception()), true);
  }
}

// --- music and ambience

QCoro::Task<std::shared_ptr<Sound>> AudioService::getSound(QString path) {
  auto self = shared_from_this();
  co_await whenStarted();
  if (!ready_ || !engine_) {
    print("[AUDIO] _getSound(" + path + ") FAILED: Engine not ready");
    co_return std::shared_ptr<Sound>();
  }
  try {
    print("[AUDIO] Loading asset: " + path);
    auto engine = engine_;
    std::shared_ptr<Sound> sound;
    QString assetError;
    try {
      sound = co_await engine->loadAsset(path);
    } catch (...) {
      assetError = errorText(std::current_exception());
      sound = nullptr;
    }
    // The fallback runs only when loadAsset threw. A plain null result skips it and ends at the
    // check below.
    if (!sound && !assetError.isNull()) {
      print("[AUDIO] Asset load failed (" + assetError + "), trying CDN fallback: " + path);
      const auto bytes = assets_->loadAssetBytes(path);
      if (!bytes) {
        print("[AUDIO] CDN fallback also failed for: " + path);
      } else {
        sound = co_await engine->loadBytes(*bytes);
      }
    }
    if (!sound) {
      print("[AUDIO] _getSound(" + path + ") returned NULL \u2014 file missing or unreadable");
      co_return std::shared_ptr<Sound>();
    }
    co_return sound;
  } catch (...) {
    diag("[AUDIO] Load ERROR for " + path + ": " + errorText(std::current_exception()), true);
  }
  co_return std::shared_ptr<Sound>();
}

QCoro::Task<void> AudioService::playBgm(QString name, bool loop, std::optional<double> volume) {
  auto self = shared_from_this();
  co_await whenStarted();
  if (!ready_) {
    print("[AUDIO] playBgm(" + name + ") skipped: Engine not ready");
    co_return;
  }
  bool muted = false;
  try {
    muted = readState().isMuted;
  } catch (...) {
    print("[AUDIO] playBgm(" + name + ") skipped: State access error (" +
          errorText(std::current_exception()) + ")");
    co_return;
  }
  if (muted) {
    print("[AUDIO] playBgm(" + name + ") skipped: state.isMuted is TRUE");
    co_return;
  }
  // A one-shot track that has ended still counts until stopBgm or another track.
  if (currentBgmName_ == name && bgmPlaying_) {
    print("[AUDIO] playBgm(" + name + ") skipped: Already playing");
    co_return;
  }
  // Requests made during a switch are dropped, not queued: if B is asked for while A is still in
  // its pause or loading, A goes on and B has to be asked for again.
  if (bgmTransitioning_) {
    diag("[AUDIO] playBgm(" + name + ") skipped \u2013 already transitioning");
    co_return;
  }
  bgmTransitioning_ = true;
  const QString path = musicPathFor(name);
  try {
    if (bgm_) {
      try {
        bgm_->stop();
      } catch (...) {
        diag("[AUDIO] Error stopping BGM: " + errorText(std::current_exception()), true);
      }
      bgm_.reset();
    }
    // The old track is released before this pause, and the flag set above keeps other playBgm
    // calls out while the coroutine is suspended.
    co_await WallDelay{timers_, kBgmSwitchPause};
    std::shared_ptr<Sound> sound = musicCache_.value(path);
    // Tracks are cached by path after their first load, so returning to one reuses the same Sound.
    // Failed loads are not cached and are tried again next time.
    if (!sound) {
      sound = co_await getSound(path);
      if (sound) musicCache_.insert(path, sound);
    }
    if (!sound) {
      // The previous track is already stopped, so its name must go too; otherwise asking for it
      // again would be skipped as already playing.
      currentBgmName_.reset();
      bgmPlaying_ = false;
    } else {
      bgm_ = sound;
      currentBgmName_ = name;
      intentionallyPaused_ = false;
      sound->setLooping(loop);
      // An explicit volume is used instead of the state's music volume, and both are clamped.
      sound->setVolume(Sound::clampVolume(volume.value_or(state_.bgmVolume)));
      sound->setPitch(1.0);
      audioPlayLog().add(QStringLiteral("bgm"), name);
      sound->play();
      bgmPlaying_ = true;
      diag("[AUDIO] Playing BGM: " + path);
    }
  } catch (...) {
    diag("[AUDIO] Play BGM Error: " + errorText(std::current_exception()), true);
  }
  // Reached after success, a failed load or an exception alike; a flag left set would make later
  // playBgm calls skip.
  bgmTransitioning_ = false;
}

QCoro::Task<void> AudioService::stopBgm() {
  auto self = shared_from_this();
  co_await whenStarted();
  if (bgm_) {
    try {
      bgm_->stop();
    } catch (...) {
      diag("[AUDIO] Error stopping BGM: " + errorText(std::current_exception()), true);
    }
  }
  // Only this reference is dropped; musicCache_ still holds the track for a later playBgm.
  // Clearing bgmPlaying_ also keeps a return to the foreground from resuming it.
  bgm_.reset();
  currentBgmName_.reset();
  bgmPlaying_ = false;
  bgmTransitioning_ = false;
  intentionallyPaused_ = false;
  stopAmbient();
}

QCoro::Task<void> AudioService::playAmbient(QString name) {
  auto self = shared_from_this();
  co_await whenStarted();
  if (!ready_) co_return;
  try {
    if (readState().isMuted) co_return;
  } catch (...) {
    co_return;
  }
  // Asking for the ambience that is already held leaves it running instead of restarting it.
  if (ambientName_ == name && ambient_) co_return;
  try {
    // The old ambience stops before the new one loads, so a failed load leaves silence rather than
    // the previous sound.
    stopAmbient();
    const QString path = ambientPathFor(name);
    auto sound = co_await getSound(path);  // ambient sounds are not cached
    if (!sound || disposed_) co_return;
    ambient_ = sound;
    ambientName_ = name;
    sound->setLooping(true);
    sound->setVolume(kAmbientVolume);
    audioPlayLog().add(QStringLiteral("ambient"), name);
    sound->play();
    diag("[AUDIO] Playing ambient: " + path);
  } catch (...) {
    diag("[AUDIO] Play ambient error: " + errorText(std::current_exception()), true);
  }
}

void AudioService::stopAmbient() {
  if (ambient_) {
    try {
      ambient_->stop();
    } catch (...) {
      diag("[AUDIO] Error stopping ambient: " + errorText(std::current_exception()), true);
    }
  }
  ambient_.reset();
  ambientName_.reset();
}

// --- loops

std::shared_ptr<AudioLoopHandle> AudioService::startLoop(QString name, bool fromTimeline,
                                                         double gain,
                                                         std::function<void()> onStop) {
  (void)fromTimeline;  // loops always pass the gate
  // The handle exists before its sound, so the caller can hold or stop it while loading is still
  // under way. loops_ keeps it alive even if the caller drops the returned pointer.
  auto handle =
      std::make_shared<AudioLoopHandle>(weak_from_this(), timers_, gain, std::move(onStop));
  loops_.push_back(handle);
  // The lambda captures nothing and takes its values as parameters: parameters are copied into the
  // coroutine frame, while captures would die with the temporary lambda at the first suspension.
  // The handle is passed weakly so that loading does not extend its life.
  auto runner = [](std::shared_ptr<AudioService> self, std::weak_ptr<AudioLoopHandle> weak,
                   QString name, double gain) -> QCoro::Task<void> {
    std::shared_ptr<Sound> sound;
    QString error;
    try {
      sound = co_await self->playLoopSfx(name, gain);
    } catch (...) {
      error = errorText(std::current_exception());
    }
    if (!error.isNull()) self->diag("[AUDIO] startLoop(" + name + ") failed: " + error, true);
    auto h = weak.lock();
    if (!h) {
      // Nobody holds the handle any more: the sound must not run on unowned.
      if (sound) sound->stop();
      co_return;
    }
    // The handle is told about a missing sound as well, through a null sink, for instance when the
    // service is muted or the load failed.
    h->attach(sound ? std::make_unique<LoadedSoundSink>(sound) : nullptr);
  }(shared_from_this(), handle, name, gain);
  return handle;
}

QCoro::Task<std::shared_ptr<Sound>> AudioService::playLoopSfx(QString name, double gain) {
  auto self = shared_from_this();
  if (!admitSfx(name, true)) co_return std::shared_ptr<Sound>();
  try {
    if (readState().isMuted) co_return std::shared_ptr<Sound>();
  } catch (...) {
    co_return std::shared_ptr<Sound>();
  }
  co_await whenStarted();
  if (!ready_ || !engine_) co_return std::shared_ptr<Sound>();
  try {
    auto engine = engine_;
    std::shared_ptr<Sound> sound;
    // An existing file of that name takes precedence over the effect path rule; a relative name is
    // checked against the working directory.
    if (QFileInfo(name).isFile()) {
      const auto bytes = readFile(name);
      if (!bytes) throw std::runtime_error("cannot read the file");
      sound = co_await engine->loadBytes(*bytes);
    } else {
      const QString path = sfxPathFor(name);
      if (const auto cached = sfxBytes_.constFind(path); cached != sfxBytes_.constEnd()) {
        // The copy lives in the coroutine frame, so the data remains valid if sfxBytes_ changes or
        // is cleared during the wait.
        const QByteArray bytes = cached.value();
        sound = co_await engine->loadBytes(bytes);
      } else {
        sound = co_await engine->loadAsset(path);
      }
    }
    if (!sound || disposed_) co_return std::shared_ptr<Sound>();
    sound->setVolume(Sound::clampVolume(state_.sfxVolume * gain));
    sound->setLooping(true);
    pruneFinished();
    // Loops are listed with the ordinary effects too, so dispose() stops the sound here in
    // addition to stopping its handle.
    playingSfx_.push_back(sound);
    audioPlayLog().add(QStringLiteral("loop"), name);
    sound->play();
    co_return sound;
  } catch (...) {
    diag("[AUDIO] playLoopSfx failed (" + name + "): " + errorText(std::current_exception()), true);
  }
  co_return std::shared_ptr<Sound>();
}

// Matches by address only, so an unknown or already removed handle changes nothing.
void AudioService::unregister(AudioLoopHandle* handle) {
  std::erase_if(loops_,
                [handle](const std::shared_ptr<AudioLoopHandle>& h) { return h.get() == handle; });
}

void AudioService::stopAllLoops() {
  // Iterating over a copy keeps the handles alive and the iterators valid if a handle removes
  // itself through unregister while it is being stopped.
  const auto snapshot = loops_;
  for (const auto& handle : snapshot) handle->stop();
  loops_.clear();
}

void AudioService::setLoopsPaused(bool paused) {
  const auto snapshot = loops_;
  for (const auto& handle : snapshot) paused ? handle->pauseSound() : handle->resumeSound();
}

std::shared_ptr<AudioLoopHandle> AudioService::silentLoop() {
  // The handle is not added to loops_, so it does not count as live and stopAllLoops and pausing
  // pass it by.
  return std::make_shared<AudioLoopHandle>(weak_from_this(), timers_, 0.0, std::function<void()>{},
                                           true);
}

QCoro::Task<void> AudioService::playDroneLoop() {
  auto self = shared_from_this();
  print(QStringLiteral("[AUDIO] playDroneLoop() called"));
  co_await whenStarted();
  if (!ready_) {
    print(QStringLiteral("[AUDIO] playDroneLoop: not initialized"));
    co_return;
  }
  if (drone_) {
    print(QStringLiteral("[AUDIO] playDroneLoop: already playing"));
    co_return;
  }
  try {
    auto sound = co_await getSound(QString::fromLatin1(kDronePath));
    if (!sound || disposed_) co_return;
    // The first check was made before the load. Two calls can both pass it, and the one that
    // finishes second stops its own sound and leaves the first in place.
    if (drone_) {  // another call started one while this one loaded
      sound->stop();
      print(QStringLiteral("[AUDIO] playDroneLoop: already playing"));
      co_return;
    }
    // The drone plays at its fixed level whatever the mute switch and volumes say.
    drone_ = sound;
    sound->setLooping(true);
    sound->setVolume(kDroneVolume);
    audioPlayLog().add(QStringLiteral("drone"), QStringLiteral("drone loop"));
    sound->play();
  } catch (...) {
    diag("[AUDIO] Drone loop error: " + errorText(std::current_exception()), true);
  }
}

void AudioService::stopDroneLoop() {
  if (drone_) {
    try {
      drone_->stop();
    } catch (...) {
    }
  }
  // Clearing the pointer, even after a failed stop, is what lets playDroneLoop start a new drone.
  drone_.reset();
}

// --- lifecycle and dispose

void AudioService::didChangeAppLifecycleState(ui::AppLifecycleState next) {
  // Recorded before the readiness check, so the previous state is right for the first change
  // handled after start-up.
  const ui::AppLifecycleState previous = std::exchange(lastLifecycle_, next);
  if (!ready_) return;
  using S = ui::AppLifecycleState;
  // The toolkit can go from resumed straight to hidden (a minimised window); that is a move to
  // the background like the inactive state it skipped.
  const bool background =
      next == S::Paused || next == S::Inactive || (next == S::Hidden && previous == S::Resumed);
  if (background) {
    // bgmPlaying_ is left true while paused, which is how the Resumed branch knows that there is
    // music to continue. Only the music and the loops are paused here.
    if (bgm_) {
      try {
        bgm_->pause();
      } catch (...) {
        diag("[AUDIO] Error pausing on background: " + errorText(std::current_exception()), true);
      }
    }
    setLoopsPaused(true);
    diag(QStringLiteral("[AUDIO] App backgrounded, pausing music"));
  } else if (next == S::Resumed) {
    const bool muted = state_.isMuted;
    // Returning while muted leaves both loops and music paused.
    if (!muted) setLoopsPaused(false);
    if (bgmPlaying_ && !muted) {
      if (bgm_) {
        try {
          bgm_->resume();
        } catch (...) {
          diag("[AUDIO] Error resuming on foreground: " + errorText(std::current_exception()),
               true);
        }
      }
      diag(QStringLiteral("[AUDIO] App resumed, resuming music"));
    } else {
      diag("[AUDIO] App resumed, skipping resume (playing=" + boolText(bgmPlaying_) + ", muted=" +
           boolText(muted) + ", intentionallyPaused=" + boolText(intentionallyPaused_) + ")");
    }
  }
}

void AudioService::dispose() {
  if (disposed_) return;
  diag(QStringLiteral("[AUDIO] Disposing audio service..."));
  try {
    // The listener goes first, so no lifecycle change arrives while the sounds are being torn
    // down.
    if (lifecycleListener_ && deps_.lifecycle) deps_.lifecycle->removeListener(*lifecycleListener_);
    lifecycleListener_.reset();
    if (bgm_) {
      try {
        bgm_->stop();
      } catch (...) {
        diag("[AUDIO] Error stopping BGM during dispose: " + errorText(std::current_exception()),
             true);
      }
    }
    stopAllLoops();
    // Errors are caught per sound, so one that fails to stop does not keep the rest playing.
    for (const auto& sound : playingSfx_) {
      try {
        sound->stop();
      } catch (...) {
      }
    }
    playingSfx_.clear();
    // Nothing else would ever stop them once the service is gone.
    stopAmbient();
    stopDroneLoop();
    bgm_.reset();
    bgmPlaying_ = false;
    musicCache_.clear();
    preloaded_.clear();
    sfxBytes_.clear();
    // Released after the sounds have been stopped. A suspended coroutine may still hold the engine
    // through its own reference until it ends.
    engine_.reset();
    ready_ = false;
  } catch (...) {
    diag("[AUDIO] Error during dispose: " + errorText(std::current_exception()), true);
  }
  // Set outside the try block, so even a teardown that failed part-way counts as done and is not
  // repeated.
  disposed_ = true;
}

// --- providers

const state::Provider<std::shared_ptr<AudioDependencies>> audioDependenciesProvider(
    [](state::Ref&) { return std::make_shared<AudioDependencies>(); });

const state::NotifierProvider<AudioService> audioServiceProvider([](state::Ref& ref) {
  auto service = AudioService::create(*ref.read(audioDependenciesProvider));
  std::weak_ptr<AudioService> weak = service;
  // Disposal is explicit because a running coroutine can hold the service beyond its scope. The
  // weak reference keeps the callback from prolonging that life itself.
  ref.onDispose([weak] {
    if (auto s = weak.lock()) s->dispose();
  });
  return service;
});

}  // namespace grivvet::app
