#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

#include <string>

#include "core/frame_clock.h"
#include "core/offscreen_host.h"

using namespace grivvet;

namespace {

// Records the host's calls and fills a 10x10 logical square at (x, 0).
class RecordingClient : public FrameClient {
 public:
  void attach(FrameHost* h) override {
    host = h;
    log += h ? "attach;" : "detach;";
  }
  void resize(QSize size, double dpr) override {
    log += "resize " + std::to_string(size.width()) + "x" + std::to_string(size.height()) + "@" +
           std::to_string(int(dpr)) + ";";
  }
  void update(double dt) override {
    log += "update " + std::to_string(int(dt * 1000)) + ";";
    x += dt * 100;
  }
  void render(QPainter& p, QSizeF, double) override {
    log += "render;";
    p.fillRect(QRectF(x, 0, 10, 10), Qt::red);
  }
  bool coversFrame() const override { return covers; }
  void pointerEvent(const PointerEvent& e) override {
    log += e.kind == PointerEvent::Kind::Down ? "down;"
           : e.kind == PointerEvent::Kind::Up ? "up;"
                                              : "move;";
    lastPointer = e;
  }

  FrameHost* host = nullptr;
  bool covers = false;
  std::string log;
  double x = 0;
  PointerEvent lastPointer;
};

}  // namespace

TEST(OffscreenHost, RunsTickersUpdateRenderAndPostFrameInOrder) {
  OffscreenHost host(QSize(40, 20));
  RecordingClient client;
  host.setClient(&client);
  EXPECT_EQ(client.host, &host);
  FrameTicker ticker(host.clock(), [&](double) { client.log += "tick;"; });
  ticker.start();
  host.clock().schedulePostFrame([&] { client.log += "post;"; });
  client.log.clear();

  const QImage& image = host.pump(0.1);
  EXPECT_EQ(client.log, "tick;update 100;render;post;");
  ASSERT_EQ(image.size(), QSize(40, 20));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::red));  // moved by 100 px/s x 0.1 s
  EXPECT_EQ(image.pixelColor(9, 5).alpha(), 0);         // cleared to transparent

  client.log.clear();
  host.advance(0.05);
  EXPECT_EQ(client.log, "tick;update 50;");
  EXPECT_DOUBLE_EQ(host.clock().now(), 0.15);

  host.setClient(nullptr);
  EXPECT_EQ(client.host, nullptr);
}

TEST(OffscreenHost, RendersAtTheDevicePixelRatioInLogicalCoordinates) {
  OffscreenHost host(QSize(40, 20), 2.0);
  RecordingClient client;
  host.setClient(&client);
  EXPECT_NE(client.log.find("resize 40x20@2"), std::string::npos);
  const QImage& image = host.pump(0.0);
  EXPECT_EQ(image.size(), QSize(80, 40));
  const QImage raw = image.copy();  // pixel access in device pixels
  EXPECT_EQ(raw.pixelColor(19, 19), QColor(Qt::red));
  EXPECT_EQ(raw.pixelColor(20, 19).alpha(), 0);
  host.resize(QSize(10, 10), 1.0);
  EXPECT_EQ(host.pump(0.0).size(), QSize(10, 10));
  // A collapsed host still runs frames, without drawing.
  host.resize(QSize(0, 10), 1.0);
  client.log.clear();
  EXPECT_TRUE(host.pump(0.5).isNull());
  EXPECT_EQ(client.log, "update 500;");
}

TEST(OffscreenHost, ForwardsPointerInputWithHeldButtons) {
  OffscreenHost host(QSize(40, 20));
  RecordingClient client;
  host.setClient(&client);
  client.log.clear();
  host.pointerDown(QPointF(3, 4));
  EXPECT_EQ(client.lastPointer.buttons, Qt::LeftButton);
  host.pointerMove(QPointF(5, 6));
  EXPECT_EQ(client.lastPointer.buttons, Qt::LeftButton);
  host.pointerUp(QPointF(5, 6));
  EXPECT_EQ(client.lastPointer.buttons, Qt::NoButton);
  EXPECT_EQ(client.lastPointer.button, Qt::LeftButton);
  EXPECT_EQ(client.lastPointer.position, QPointF(5, 6));
  EXPECT_EQ(client.log, "down;move;up;");
}

// A client that says it paints every pixel is not cleared for: whatever it leaves out keeps the
// last frame's pixels (the square drawn a frame ago stays); one that does not say so is.
TEST(OffscreenHost, ClearsTheFrameUnlessTheClientCoversIt) {
  OffscreenHost host(QSize(40, 20));
  RecordingClient client;
  host.setClient(&client);
  host.pump(0);  // the square at x 0
  client.covers = true;
  EXPECT_EQ(host.pump(0.1).pixelColor(5, 5), QColor(Qt::red));  // the square moved on to 10
  client.covers = false;
  EXPECT_EQ(host.pump(0.1).pixelColor(5, 5).alpha(), 0);
  EXPECT_EQ(host.image().pixelColor(25, 5), QColor(Qt::red));
}

// A client that covers part of the frame is cleared for only around that part: inside it the last
// frame's pixels stay, every pixel outside it (rows above and below, both ends of the rows beside)
// takes the clear colour.
TEST(OffscreenHost, ClearsOnlyWhatTheClientLeavesUncovered) {
  // Paints the whole frame red when asked, else nothing.
  struct Client : FrameClient {
    void render(QPainter& p, QSizeF size, double) override {
      if (paint) p.fillRect(QRectF(QPointF(0, 0), size), Qt::red);
    }
    QRect coveredArea(QSize) const override { return covered; }
    bool paint = false;
    QRect covered;
  };
  const QColor clear(0, 0, 255, 128);
  OffscreenHost host(QSize(40, 20));
  host.setClearColor(clear);
  Client client;
  host.setClient(&client);
  for (const QRect part : {QRect(3, 2, 30, 15), QRect(0, 0, 40, 5), QRect(-5, -5, 100, 100),
                           QRect(39, 19, 1, 1), QRect()}) {
    SCOPED_TRACE(part.x() * 1000 + part.y());
    client.paint = true;
    client.covered = QRect();
    host.pump(0);  // red everywhere
    client.paint = false;
    client.covered = part;
    const QImage& out = host.pump(0);
    int wrong = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        wrong += out.pixelColor(x, y) != (part.contains(x, y) ? QColor(Qt::red) : clear);
    EXPECT_EQ(wrong, 0);
  }
}
