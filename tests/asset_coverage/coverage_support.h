#pragma once
// What the coverage tests share: the asset layers' memory of misses, a battle scene over the
// app's real audio service (OpenAL on the null driver, so every sound is read from the bundle and
// decoded), and frames drawn into an image so that art loaded on first draw is loaded too.

#include "assets/asset_bundle.h"
#include "battle_game.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/audio_service.h"
#include "core/wall_timers.h"
#include "service_battle_audio.h"
#include "support/app_on_standin.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStringList>

#include <memory>
#include <string>

namespace grivvet::coverage {

using app::testing::ensureGuiApp;

// Misses of the bundle and of the app's delivery service since the snapshot was taken. Both
// remember misses for the whole process; a snapshot keeps one test's misses apart from another's.
class MissWatch {
 public:
  MissWatch()
      : bundleBefore_(AssetBundle::shared().misses().size()),
        deliveryBefore_(app::AssetDeliveryService::instance().missingPaths()) {}

  QStringList misses() const {
    QStringList out = AssetBundle::shared().misses().mid(bundleBefore_);
    QStringList delivery;
    for (const QString& path : app::AssetDeliveryService::instance().missingPaths())
      if (!deliveryBefore_.contains(path) && !out.contains(path)) delivery << path;
    delivery.sort();
    return out + delivery;
  }
  // One name a line, for readable test failures.
  std::string text() const { return misses().join('\n').toStdString(); }

 private:
  qsizetype bundleBefore_;
  QSet<QString> deliveryBefore_;
};

// The scene's sound output over the app's audio service, as the battle page wires it, keeping
// the name of every sound the scene asks for.
class ServiceAudio final : public game::ServiceBattleAudio {
 public:
  using ServiceBattleAudio::ServiceBattleAudio;
  void playSfx(const QString& f, double v) override { ServiceBattleAudio::playSfx(noted(f), v); }
  void playSfxScaled(const QString& name, double m) override {
    ServiceBattleAudio::playSfxScaled(noted(name), m);
  }
  void playFileSfx(const QString& path, double gain) override {
    ServiceBattleAudio::playFileSfx(noted(path), gain);
  }
  void playTimelineSfx(const QString& file, double volume) override {
    ServiceBattleAudio::playTimelineSfx(noted(file), volume);
  }
  void playTimelineFile(const QString& path, double gain) override {
    ServiceBattleAudio::playTimelineFile(noted(path), gain);
  }
  std::shared_ptr<fx::FxLoopHandle> startTimelineLoop(const QString& source, double gain) override {
    return ServiceBattleAudio::startTimelineLoop(noted(source), gain);
  }
  std::shared_ptr<fx::FxLoopHandle> startLoop(const QString& source, double gain) override {
    return ServiceBattleAudio::startLoop(noted(source), gain);
  }
  void playBgm(const QString& name) override { ServiceBattleAudio::playBgm(noted(name)); }
  void playAmbient(const QString& name) override { ServiceBattleAudio::playAmbient(noted(name)); }
  void preloadSfx(const QStringList& names) override {
    asked << names;
    ServiceBattleAudio::preloadSfx(names);
  }
  // Every sound name the scene asked for, in order (one-shots, loops, music, ambience).
  QStringList asked;

 private:
  const QString& noted(const QString& name) {
    asked << name;
    return name;
  }
};

// A battle scene at 1280 x 720 with the real audio service; frames advance the scene and the
// wall-clock timers together, and every few frames the scene is drawn.
struct CoverageScene {
  FakeWallTimers timers;
  QStringList console;
  std::shared_ptr<app::AudioService> audioService;
  std::unique_ptr<ServiceAudio> audio;
  std::unique_ptr<game::BattleGame> game;
  QImage canvas{1280, 720, QImage::Format_ARGB32_Premultiplied};
  int frames = 0;

  explicit CoverageScene(game::BattleSetup setup) {
    ensureGuiApp();
    app::AudioDependencies deps;
    deps.timers = &timers;
    deps.console = [this](const QString& line) { console << line; };
    audioService = app::AudioService::create(std::move(deps));
    audio = std::make_unique<ServiceAudio>(audioService);
    setup.audio = audio.get();
    setup.wallTimers = &timers;
    game = std::make_unique<game::BattleGame>(std::move(setup));
    game->resize(QSizeF(1280, 720));
    frame();
    frame();
  }
  ~CoverageScene() {
    game.reset();
    audioService->dispose();
  }

  // One frame: the event loop's turn (asset loads and warms run there, as in the app), the
  // scene, the wall-clock timers, and every few frames a draw.
  void frame(double dt = 1.0 / 60, int drawEvery = 4) {
    QCoreApplication::processEvents();
    game->tick(dt);
    timers.advance(std::chrono::microseconds(static_cast<long long>(dt * 1e6)));
    if (frames++ % drawEvery == 0) {
      canvas.fill(Qt::black);
      QPainter p(&canvas);
      game->paint(p);
    }
  }
  void seconds(double s, double dt = 1.0 / 60) {
    const int n = int(s / dt + 0.5);
    for (int i = 0; i < n; ++i) frame(dt);
  }
};

}  // namespace grivvet::coverage
