#pragma once
// The sound output the battle scene needs of the app's audio service: one-shot effects, loops,
// music and ambience. The app's audio service implements it; RecordingBattleAudio keeps every
// call (tests, benchmarks and a scene hosted without sound).

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fx/fx_host.h"

namespace grivvet::game {

// A hold that runs `release` once, when its last copy goes.
inline std::shared_ptr<void> makeAudioHold(std::function<void()> release) {
  struct Hold {
    explicit Hold(std::function<void()> r) : release(std::move(r)) {}
    ~Hold() { release(); }
    std::function<void()> release;
  };
  return std::make_shared<Hold>(std::move(release));
}

class BattleAudio : public fx::FxAudio {
 public:
  // playSfx(name, volume) of FxAudio plays at that absolute volume; this one at the
  // effect-volume setting times the multiplier.
  virtual void playSfxScaled(const QString& name, double volumeMultiplier) = 0;
  // A file outside the bundle (a loose cue), at effect volume times gain.
  virtual void playFileSfx(const QString& path, double gain) = 0;
  // A loop from an absolute file path (when it exists) or an effect name.
  virtual std::shared_ptr<fx::FxLoopHandle> startLoop(const QString& source, double gain) = 0;
  // A handle that plays nothing and is already stopped.
  virtual std::shared_ptr<fx::FxLoopHandle> silentLoop() = 0;
  virtual void playBgm(const QString& name) = 0;
  virtual void playAmbient(const QString& name) = 0;
  virtual void stopAmbient() = 0;
  virtual void stopDroneLoop() = 0;
  // The shared looping drone of flying entities (started once, whatever the number of flyers).
  virtual void playDroneLoop() {}
  virtual void preloadSfx(const QStringList& names) = 0;
  // The same, awaited: answers the names that failed (none where nothing can fail).
  virtual QCoro::Task<QStringList> preloadSfxFailures(QStringList names) {
    preloadSfx(names);
    co_return QStringList();
  }
};

// Records what was asked; plays nothing.
class RecordingBattleAudio : public BattleAudio {
 public:
  struct Call {
    QString kind;  // "sfx", "sfxScaled", "file", "loop", "bgm", "ambient", "stopAmbient", ...
    QString name;
    double volume = 1.0;
    bool fromTimeline = false;
  };
  class Loop : public fx::FxLoopHandle {
   public:
    void stop() override { stopped = true; }
    void setLevel(double level) override { levels.push_back(level); }
    bool stopped = false;
    std::vector<double> levels;
  };

  void playSfx(const QString& file, double volume) override {
    calls.push_back({"sfx", file, volume});
  }
  std::shared_ptr<void> holdDesignedGate() override {
    ++*designedDepth;
    return makeAudioHold([depth = designedDepth] { --*depth; });
  }
  void playTimelineSfx(const QString& file, double volume) override {
    calls.push_back({"sfx", file, volume, true});
  }
  void playTimelineFile(const QString& path, double gain) override {
    calls.push_back({"file", path, gain, true});
  }
  std::shared_ptr<fx::FxLoopHandle> startTimelineLoop(const QString& source, double gain) override {
    calls.push_back({"loop", source, gain, true});
    auto loop = std::make_shared<Loop>();
    loops.push_back(loop);
    return loop;
  }
  void playSfxScaled(const QString& name, double m) override {
    calls.push_back({"sfxScaled", name, m});
  }
  void playFileSfx(const QString& path, double gain) override {
    calls.push_back({"file", path, gain});
  }
  std::shared_ptr<fx::FxLoopHandle> startLoop(const QString& source, double gain) override {
    calls.push_back({"loop", source, gain});
    auto loop = std::make_shared<Loop>();
    loops.push_back(loop);
    return loop;
  }
  std::shared_ptr<fx::FxLoopHandle> silentLoop() override {
    auto loop = std::make_shared<Loop>();
    loop->stopped = true;
    return loop;
  }
  void playBgm(const QString& name) override { calls.push_back({"bgm", name, 1.0}); }
  void playAmbient(const QString& name) override { calls.push_back({"ambient", name, 1.0}); }
  void stopAmbient() override { calls.push_back({"stopAmbient", {}, 1.0}); }
  void stopDroneLoop() override { calls.push_back({"stopDrone", {}, 1.0}); }
  void playDroneLoop() override { calls.push_back({"playDrone", {}, 1.0}); }
  void preloadSfx(const QStringList& names) override {
    calls.push_back({"preload", names.join(','), 1.0});
  }

  // Names of the one-shot sounds played (any kind of one-shot), in order.
  QStringList played() const {
    QStringList out;
    for (const auto& c : calls)
      if (c.kind == "sfx" || c.kind == "sfxScaled" || c.kind == "file") out << c.name;
    return out;
  }
  std::optional<Call> lastOf(const QString& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->name == name) return *it;
    return std::nullopt;
  }
  std::vector<Call> calls;
  // Depth of the designed-audio gate that holds of this output keep closed.
  std::shared_ptr<int> designedDepth = std::make_shared<int>(0);
  std::vector<std::shared_ptr<Loop>> loops;  // every loop started, in order
};

}  // namespace grivvet::game
