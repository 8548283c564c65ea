/*
 * Plays sounds through OpenAL: each sound owns one buffer with its samples and borrows a source,
 * its voice, only from play() until it stops or is found ended. initialize() opens the device and
 * context, start() makes the context current, and only then do loads decode bytes into a buffer.
 * Engine and sounds share ownership of the device state, which also lists the sounds that hold a
 * voice. Voices are limited, so each play() first sweeps that list for ended sounds.
 */
#include "audio/openal_engine.h"

#include "assets/asset_bundle.h"
#include "audio/pcm_decoder.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <vector>

namespace grivvet {

class OpenAlSound;

struct OpenAlEngine::Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<const OpenAlSound*> voiced;  // sounds holding a source right now

  // The order matters: a context should not be current when it is destroyed, and a device can be
  // closed only after its contexts are gone. The null checks cover an initialize() that failed
  // halfway.
  ~Device() {
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
  }
  // Several engines may live in one process (tests); each call works on its own context.
  void makeCurrent() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }
  void reapFinished();
};

class OpenAlSound final : public Sound {
 public:
  OpenAlSound(std::shared_ptr<OpenAlEngine::Device> device, ALuint buffer)
      : device_(std::move(device)), buffer_(buffer) {}

  ~OpenAlSound() override {
    // The source goes first, since OpenAL refuses to delete a buffer that is still attached to
    // one. It also takes this sound out of voiced, which holds plain pointers.
    releaseVoice();
    device_->makeCurrent();
    alDeleteBuffers(1, &buffer_);
  }

  void play() override {
    // Frees the voices of ended sounds before one is needed. If this sound itself has ended, it
    // loses its source here too and gets a new one on the next line.
    device_->reapFinished();
    if (!source_ && !acquireVoice()) return;  // every voice busy: this play stays silent
    device_->makeCurrent();
    // Playing a paused source would continue where it was; rewinding makes it start from the
    // beginning.
    alSourceRewind(source_);
    alSourcePlay(source_);
  }

  void stop() override { releaseVoice(); }

  void pause() override {
    if (state() == AL_PLAYING) alSourcePause(source_);
  }

  void resume() override {
    if (state() == AL_PAUSED) alSourcePlay(source_);
  }

  void setLooping(bool on) override {
    looping_ = on;
    // Without a source the value is only stored, and acquireVoice() applies it later. Volume and
    // pitch work the same way.
    if (source_) {
      device_->makeCurrent();
      alSourcei(source_, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
    }
  }
  bool looping() const override { return looping_; }

  void setVolume(double v) override {
    volume_ = clampVolume(v);
    if (source_) {
      device_->makeCurrent();
      alSourcef(source_, AL_GAIN, static_cast<ALfloat>(volume_));
    }
  }
  double volume() const override { return volume_; }

  void setPitch(double p) override {
    pitch_ = clampPitch(p);
    if (source_) {
      device_->makeCurrent();
      alSourcef(source_, AL_PITCH, static_cast<ALfloat>(pitch_));
    }
  }
  double pitch() const override { return pitch_; }

  bool isPlaying() const override {
    const ALint s = state();
    if (s == AL_STOPPED) releaseVoice();  // natural end: the voice goes back at once
    return s == AL_PLAYING;
  }

  // AL_INITIAL when there is no voice.
  ALint state() const {
    if (!source_) return AL_INITIAL;
    device_->makeCurrent();
    ALint s = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &s);
    return s;
  }

  void releaseVoice() const {
    if (!source_) return;
    device_->makeCurrent();
    // The source must be stopped before its buffer can be detached.
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    source_ = 0;
    auto& v = device_->voiced;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }

 private:
  bool acquireVoice() {
    device_->makeCurrent();
    // Clears any older error, so that the check below speaks only for alGenSources().
    alGetError();
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return false;
    source_ = s;
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer_));
    alSourcei(s, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    alSourcef(s, AL_GAIN, static_cast<ALfloat>(volume_));
    alSourcef(s, AL_PITCH, static_cast<ALfloat>(pitch_));
    device_->voiced.push_back(this);
    return true;
  }

  std::shared_ptr<OpenAlEngine::Device> device_;
  ALuint buffer_ = 0;
  // Zero means no voice. Mutable because the const isPlaying() gives the voice back when it finds
  // the sound ended.
  mutable ALuint source_ = 0;
  bool looping_ = false;
  double volume_ = 1.0;
  double pitch_ = 1.0;
};

void OpenAlEngine::Device::reapFinished() {
  // releaseVoice() erases from voiced, so the loop walks a copy.
  const std::vector<const OpenAlSound*> snapshot = voiced;
  for (const OpenAlSound* sound : snapshot) {
    if (sound->state() == AL_STOPPED) sound->releaseVoice();
  }
}

OpenAlEngine::OpenAlEngine(AssetBundle* bundle, QString deviceName)
    : bundle_(bundle), deviceName_(std::move(deviceName)) {}

OpenAlEngine::~OpenAlEngine() = default;

QString OpenAlEngine::libraryName() const {
  return QStringLiteral("OpenAL Soft");
}

QCoro::Task<bool> OpenAlEngine::initialize() {
  if (device_) co_return true;
  auto device = std::make_shared<Device>();
  const QByteArray name = deviceName_.toUtf8();
  device->device = alcOpenDevice(deviceName_.isEmpty() ? nullptr : name.constData());
  if (!device->device) {
    lastError_ = QStringLiteral("no audio output device could be opened");
    co_return false;
  }
  device->context = alcCreateContext(device->device, nullptr);
  if (!device->context) {
    lastError_ = QStringLiteral("the audio device refused a context");
    co_return false;
  }
  // Stored only once device and context both exist. On the earlier failures the local pointer
  // closes whatever was opened.
  device_ = std::move(device);
  lastError_.clear();
  co_return true;
}

QCoro::Task<bool> OpenAlEngine::start() {
  if (!device_) {
    // Keeps the more exact reason left by a failed initialize().
    if (lastError_.isEmpty()) lastError_ = QStringLiteral("not initialised");
    co_return false;
  }
  if (!alcMakeContextCurrent(device_->context)) {
    lastError_ = QStringLiteral("the audio context could not be made current");
    co_return false;
  }
  started_ = true;
  co_return true;
}

bool OpenAlEngine::isReady() const {
  return device_ && started_;
}

int OpenAlEngine::voiceCount() const {
  return device_ ? static_cast<int>(device_->voiced.size()) : 0;
}

QCoro::Task<std::shared_ptr<Sound>> OpenAlEngine::loadAsset(QString path) {
  if (!isReady()) throw AudioError("audio engine not initialised");
  AssetBundle& bundle = bundle_ ? *bundle_ : AssetBundle::shared();
  const std::optional<QByteArray> bytes = bundle.loadBytes(path);
  if (!bytes) throw AudioError("sound asset not found: " + path.toStdString());
  co_return decode(*bytes);
}

QCoro::Task<std::shared_ptr<Sound>> OpenAlEngine::loadBytes(QByteArray bytes) {
  if (!isReady()) throw AudioError("audio engine not initialised");
  co_return decode(bytes);
}

std::shared_ptr<Sound> OpenAlEngine::decode(const QByteArray& bytes) {
  const PcmData pcm = decodePcm(bytes);
  const size_t byteCount = pcm.samples.size() * sizeof(std::int16_t);
  // OpenAL takes the size as a signed 32-bit number, so anything above 2147483647 bytes would not
  // fit.
  if (byteCount > 0x7fffffffu) throw AudioError("sound too long");
  device_->makeCurrent();
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) throw AudioError("no audio buffer available");
  alBufferData(buffer, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
               pcm.samples.data(), static_cast<ALsizei>(byteCount), pcm.sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    // No sound owns the buffer yet, so it has to be deleted here.
    alDeleteBuffers(1, &buffer);
    throw AudioError("the audio device refused the sound data");
  }
  return std::make_shared<OpenAlSound>(device_, buffer);
}

}  // namespace grivvet
