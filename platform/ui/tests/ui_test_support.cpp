/*
 * Starts the GUI application the tests share and drives a widget tree by hand. The harness
 * connects a UiRoot to an offscreen host, and time passes only by the dt given to pump. Input goes
 * straight to the host without drawing a frame, so a test pumps before it looks at pixels.
 */
#include "ui_test_support.h"

#include "grivvet/ui/text.h"

#include <QGuiApplication>

#include <cmath>

#include <gtest/gtest.h>

namespace {
// Fonts and images need a GUI application: created once main() has chosen the headless platform.
class GuiEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps references to argc and argv, so they must outlive this function.
    static int argc = 1;
    static char name[] = "grivvet_ui_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    new QGuiApplication(argc, argv);
    grivvet::ui::Fonts::loadPixelFont();
  }
};
// Registered during static initialisation, but SetUp runs only inside RUN_ALL_TESTS; googletest
// owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace

namespace grivvet::ui::testing {

UiHarness::UiHarness(WidgetPtr app, QSize size) : host(size) {
  root.setTimers(&timers);
  root.setApp(std::move(app));
  host.setClient(&root);
  host.pump(0);
}

UiHarness::~UiHarness() {
  // The root is declared after the host and destroyed before it, so the host must let go of it
  // first.
  host.setClient(nullptr);
}

const QImage& UiHarness::pump(double dt) {
  // Futures complete on the event loop: let them run before and after the frame.
  QCoreApplication::processEvents();
  const QImage& img = host.pump(dt);
  QCoreApplication::processEvents();
  return img;
}

void UiHarness::pumpFor(double seconds) {
  double left = seconds;
  // The tolerance keeps rounding left over from the repeated subtraction from adding a tiny extra
  // frame.
  while (left > 1e-9) {
    const double dt = std::min(left, 1.0 / 60.0);
    pump(dt);
    left -= dt;
  }
}

void UiHarness::setApp(WidgetPtr app) {
  root.setApp(std::move(app));
  host.pump(0);
}

void UiHarness::tap(QPointF at) {
  host.pointerMove(at);
  host.pointerDown(at);
  host.pointerUp(at);
}
void UiHarness::down(QPointF at) {
  host.pointerDown(at);
}
void UiHarness::move(QPointF to) {
  host.pointerMove(to);
}
void UiHarness::up(QPointF at) {
  host.pointerUp(at);
}

void UiHarness::key(int qtKey, QString text, Qt::KeyboardModifiers mods) {
  KeyEvent e;
  e.key = qtKey;
  e.text = std::move(text);
  e.modifiers = mods;
  host.sendKey(e);
  e.kind = KeyEvent::Kind::Release;
  host.sendKey(e);
}

QRectF UiHarness::rectOf(const GlobalKey& key) const {
  RenderBox* b = key.currentRenderBox();
  return b ? b->globalRect() : QRectF();
}

QColor pixel(const QImage& image, QPointF at) {
  const double dpr = image.devicePixelRatio();
  // At a ratio of 2, x = 50.3 reads column 100.
  return image.pixelColor(int(std::floor(at.x() * dpr)), int(std::floor(at.y() * dpr)));
}

}  // namespace grivvet::ui::testing
