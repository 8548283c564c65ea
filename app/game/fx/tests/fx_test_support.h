#pragma once
// Small fakes for effect tests: a host game with fighters, a fighter, a temporary folder.

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "engine/game.h"
#include "engine/notifying_vector.h"
#include "engine/paint.h"
#include "engine/position_component.h"
#include "fx/fx_host.h"

namespace fxtest {

using namespace grivvet;
using namespace grivvet::fx;

class FakeFighter : public PositionComponent, public FxFighter {
 public:
  FakeFighter(QPointF feet, QSizeF size, bool facingLeft = false)
      : PositionComponent(feet, size, Anchor(0.5, 1.0)), left(facingLeft) {}
  bool isVlipped() const override { return left; }
  double floorY() const override { return y(); }
  double liftHeight() const override { return lift; }
  void setLiftHeight(double h) override { lift = h; }
  std::optional<QPointF> fxAnchorFraction(const QString& name) const override {
    auto it = anchors.find(name);
    if (it == anchors.end()) return std::nullopt;
    return it->second;
  }
  void setPose(FxPose p) override { pose = p; }
  Paint* bodyPaint() override { return &body; }

  bool left;
  double lift = 0;
  FxPose pose = FxPose::Attack;
  std::map<QString, QPointF> anchors;
  Paint body;
};

class FakeHostGame : public Game, public FxHost {
 public:
  PositionComponent* p1() const override { return left; }
  PositionComponent* p2() const override { return right; }
  FxAudio* audio() const override { return audioOut; }
  bool sandbox() const override { return false; }
  NotifyingVector& stageOffset() override { return offset; }
  double stageZoom() const override { return zoom; }
  void setStageZoom(double z) override { zoom = z; }
  double timeScale() const override { return Game::timeScale(); }
  void setTimeScale(double s) override { Game::setTimeScale(s); }
  double speedMultiplier() const override { return 1; }
  double stageSnapCell() const override { return 1; }
  void shakeCamera(double amount) override { shake = std::max(shake, amount); }
  void addGameDelayed(double, std::function<void()>) override {}
  void showHealTick(int, Component*) override {}
  void playAbilitySlotSfx(const QString&, const QString&, const QString&, double) override {}
  std::shared_ptr<FxLoopHandle> startAbilitySlotLoop(const QString&, const QString&) override {
    return nullptr;
  }

  PositionComponent* left = nullptr;
  PositionComponent* right = nullptr;
  FxAudio* audioOut = nullptr;
  NotifyingVector offset;
  double zoom = 1;
  double shake = 0;
};

// A host that keeps its delayed calls for the test to run.
class DelayHost : public FakeHostGame {
 public:
  void addGameDelayed(double seconds, std::function<void()> callback) override {
    delayed.emplace_back(seconds, std::move(callback));
  }
  std::vector<std::pair<double, std::function<void()>>> delayed;
};

// What a component draws on its own into a transparent 400 x 300 image, painted with its origin
// at `origin` (the fighter's feet in the effect tests' scenes).
inline QImage renderAlone(Component& c, QPointF origin = QPointF(200, 250),
                          QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage img(400, 300, format);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.translate(origin);
    c.render(p);
  }
  return img;
}

// What a component draws over a copy of `ground` (in the ground's format) under `transform`, read
// back as premultiplied ARGB32 so drawings into different formats compare.
inline QImage renderOver(Component& c, QImage ground, const QTransform& transform) {
  {
    QPainter p(&ground);
    p.setTransform(transform);
    c.render(p);
  }
  return ground.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Pixels with any coverage.
inline int drawnPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
  return n;
}

// Changes the working directory for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const QString& dir) : old_(QDir::currentPath()) {
    QDir::setCurrent(dir);
  }
  ~ScopedCurrentDir() { QDir::setCurrent(old_); }

 private:
  QString old_;
};

// A loose timeline file in the working directory's timeline folder (a test's own folder, entered
// with ScopedCurrentDir).
inline void writeLooseTimeline(const char* name, const char* text) {
  QDir().mkpath("assets/config/fx_timelines");
  QFile f(QString("assets/config/fx_timelines/") + name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// The application object whose event loop the store's loads and warms resume on (made once per
// test process when none exists).
inline void ensureEventLoop() {
  static int argc = 1;
  static char name[] = "grivvet_fx_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs `body` inside a running event loop, where the store's loads and warms and the edge
// outline measures take turns of the loop (outside one they end at once); `body` turns the loop
// itself (turnUntil) to let them go on.
template <class Body>
void onEventLoop(Body body) {
  ensureEventLoop();
  QEventLoop loop;
  QMetaObject::invokeMethod(
      &loop,
      [&] {
        body();
        loop.quit();
      },
      Qt::QueuedConnection);
  loop.exec();
}

template <class T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}

inline QCoro::Task<> markDone(QCoro::Task<> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

// Turns the event loop until `done()` holds; false when it still does not after `turns` turns.
template <class Pred>
bool turnUntil(Pred done, int turns = 1000) {
  ensureEventLoop();
  for (int i = 0; i < turns && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return done();
}

// Drives a task to its end on the event loop and returns its result.
template <class T>
T finish(QCoro::Task<T> task) {
  std::optional<T> out;
  auto keeper = keepResult(std::move(task), &out);
  EXPECT_TRUE(turnUntil([&] { return out.has_value(); })) << "task did not end";
  return out ? std::move(*out) : T{};
}

inline void finish(QCoro::Task<> task) {
  bool done = false;
  auto keeper = markDone(std::move(task), &done);
  EXPECT_TRUE(turnUntil([&] { return done; })) << "task did not end";
}

}  // namespace fxtest
