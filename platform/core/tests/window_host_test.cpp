#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWindow>

#include <vector>

#include "core/frame_clock.h"
#include "core/window_host.h"

using namespace grivvet;

namespace {

class Client : public FrameClient {
 public:
  void update(double dt) override { dts.push_back(dt); }
  void render(QPainter& p, QSizeF size, double) override {
    renderedSize = size;
    hintsOff = !p.testRenderHint(QPainter::Antialiasing) &&
               !p.testRenderHint(QPainter::SmoothPixmapTransform);
  }
  void pointerEvent(const PointerEvent& e) override { pointers.push_back(e); }
  void keyEvent(const KeyEvent& e) override { keys.push_back(e); }

  std::vector<double> dts;
  QSizeF renderedSize;
  bool hintsOff = false;
  std::vector<PointerEvent> pointers;
  std::vector<KeyEvent> keys;
};

}  // namespace

// Frames are driven by sending the window its update requests by hand: no waiting on timers.
TEST(WindowHost, RendersOnUpdateRequestsAndForwardsInput) {
  int argc = 0;
  QGuiApplication app(argc, nullptr);
  WindowHost host;
  Client client;
  host.setClient(&client);
  host.window()->resize(320, 200);
  host.window()->show();
  QCoreApplication::processEvents();  // delivers the expose
  ASSERT_TRUE(host.window()->isExposed());
  EXPECT_EQ(client.dts.size(), 1u);  // an exposed window shows a frame at once
  client.dts.clear();

  int ticks = 0;
  FrameTicker ticker(host.clock(), [&](double) { ++ticks; });
  ticker.start();
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(host.window(), &update);
  QCoreApplication::sendEvent(host.window(), &update);
  ASSERT_EQ(client.dts.size(), 2u);
  EXPECT_EQ(ticks, 2);
  for (double dt : client.dts) {
    EXPECT_GE(dt, 0.0);
    EXPECT_LE(dt, 0.25);  // bounded by the host's max dt
  }
  EXPECT_EQ(client.renderedSize, QSizeF(320, 200));
  EXPECT_TRUE(client.hintsOff);
  EXPECT_EQ(host.logicalSize(), QSize(320, 200));

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 34), QPointF(12, 34), QPointF(12, 34),
                    Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier,
                    QPointingDevice::primaryPointingDevice());
  client.pointers.clear();  // the window may have seen the pointer enter
  QCoreApplication::sendEvent(host.window(), &press);
  ASSERT_EQ(client.pointers.size(), 1u);
  EXPECT_EQ(client.pointers[0].kind, PointerEvent::Kind::Down);
  EXPECT_EQ(client.pointers[0].position, QPointF(12, 34));
  EXPECT_EQ(client.pointers[0].button, Qt::LeftButton);
  EXPECT_EQ(client.pointers[0].modifiers, Qt::ShiftModifier);

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(host.window(), &key);
  ASSERT_EQ(client.keys.size(), 1u);
  EXPECT_EQ(client.keys[0].key, int(Qt::Key_A));
  EXPECT_EQ(client.keys[0].text, QStringLiteral("a"));

  // Frames that change nothing run the client's update but leave the window as it is; a resize
  // draws again.
  bool stale = false;
  host.setNeedsRender([&] { return stale; });
  const auto drawn = host.framesRendered();
  QCoreApplication::sendEvent(host.window(), &update);
  QCoreApplication::sendEvent(host.window(), &update);
  EXPECT_EQ(host.framesRendered(), drawn);
  stale = true;
  QCoreApplication::sendEvent(host.window(), &update);
  EXPECT_EQ(host.framesRendered(), drawn + 1);
  stale = false;
  host.window()->resize(330, 200);
  QCoreApplication::processEvents();
  QCoreApplication::sendEvent(host.window(), &update);
  EXPECT_GT(host.framesRendered(), drawn + 1);

  // Hidden (or minimised), the window runs no frames, whatever asks for them.
  host.window()->hide();
  QCoreApplication::processEvents();
  ASSERT_FALSE(host.window()->isExposed());
  client.dts.clear();
  QCoreApplication::sendEvent(host.window(), &update);
  QCoreApplication::sendEvent(host.window(), &update);
  EXPECT_TRUE(client.dts.empty());

  host.setClient(nullptr);
}
