// Opens the window host on a registered scene, lets it run on requestUpdate frames, forwards
// input, and saves a screenshot. Usage: grivvet_window_check [scene] [seconds] [out.png]
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include "core/frame_client.h"
#include "core/frame_clock.h"
#include "core/test_scenes.h"
#include "core/window_host.h"

namespace {

// Wraps a scene: keeps frames coming through a ticker, counts them and logs input.
class Probe : public grivvet::FrameClient {
 public:
  explicit Probe(std::unique_ptr<grivvet::FrameClient> inner) : inner_(std::move(inner)) {}

  // The old ticker goes before a new one is made, as it is tied to the previous host's clock. A
  // null host leaves no ticker, and the wrapped scene is told either way.
  void attach(grivvet::FrameHost* host) override {
    ticker_.reset();
    if (host) {
      // The callback is empty because a running ticker is itself what keeps frames coming, even
      // for a scene that asks for none.
      ticker_ = std::make_unique<grivvet::FrameTicker>(host->clock(), [](double) {});
      ticker_->start();
    }
    inner_->attach(host);
  }
  void resize(QSize size, double dpr) override { inner_->resize(size, dpr); }
  void update(double dt) override {
    // Counts updates, not drawn frames, so it can differ from the host's framesRendered in the
    // final log line.
    ++frames;
    total += dt;
    inner_->update(dt);
  }
  void render(QPainter& p, QSizeF size, double dpr) override { inner_->render(p, size, dpr); }
  void pointerEvent(const grivvet::PointerEvent& e) override {
    ++pointerEvents;
    inner_->pointerEvent(e);
  }
  void keyEvent(const grivvet::KeyEvent& e) override {
    ++keyEvents;
    inner_->keyEvent(e);
  }

  int frames = 0;
  double total = 0;
  int pointerEvents = 0;
  int keyEvents = 0;

 private:
  std::unique_ptr<grivvet::FrameClient> inner_;
  std::unique_ptr<grivvet::FrameTicker> ticker_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString name = args.size() > 1 ? args[1] : QStringLiteral("curves");
  // Text that is not a number converts to 0, which takes the screenshot as soon as the event loop
  // runs.
  const double seconds = args.size() > 2 ? args[2].toDouble() : 2.0;
  const QString out = args.size() > 3 ? args[3] : QStringLiteral("window_check.png");
  QTextStream log(stdout);

  const grivvet::TestScene* scene = grivvet::TestScenes::find(name);
  if (!scene) {
    log << "unknown scene " << name << "\n";
    return 2;
  }
  grivvet::WindowHost host;
  Probe probe(scene->make());
  host.setClient(&probe);
  host.window()->setTitle(QStringLiteral("grivvet window check: ") + name);
  host.window()->resize(scene->size);
  host.window()->show();

  // Runs inside app.exec() below, so the locals captured by reference are still alive.
  QTimer::singleShot(int(seconds * 1000), [&] {
    // Window id 0 grabs the whole screen, not just this window.
    const QImage shot = host.window()->screen()->grabWindow(0).toImage();
    const bool saved = shot.save(out);
    // The summed dt is printed beside the requested seconds so that the frame clock can be
    // compared with real time.
    log << "platform " << QGuiApplication::platformName() << ", frames " << probe.frames
        << ", rendered " << host.framesRendered() << ", frame time sum " << probe.total
        << " s over " << seconds << " s, pointer events " << probe.pointerEvents << ", key events "
        << probe.keyEvents << ", screenshot " << (saved ? out : QStringLiteral("not saved"))
        << "\n";
    app.quit();
  });
  const int rc = app.exec();
  // Locals are destroyed in reverse order, so without this the host would outlive the client it
  // points to.
  host.setClient(nullptr);  // the probe goes first
  return rc;
}
