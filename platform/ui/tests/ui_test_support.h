#pragma once
// A widget tree on the offscreen host, advanced frame by frame.

#include "core/offscreen_host.h"
#include "core/wall_timers.h"
#include "grivvet/ui/ui_root.h"

#include <QImage>

namespace grivvet::ui::testing {

class UiHarness {
 public:
  explicit UiHarness(WidgetPtr app, QSize size = QSize(400, 300));
  ~UiHarness();
  // One frame of dt seconds (rebuild, layout, paint, post-frame callbacks).
  const QImage& pump(double dt = 1.0 / 60.0);
  // Frames of 1/60 s for `seconds` (the last one shortened to land exactly).
  void pumpFor(double seconds);
  void setApp(WidgetPtr app);
  void tap(QPointF at);
  void down(QPointF at);
  void move(QPointF to);
  void up(QPointF at);
  void key(int qtKey, QString text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier);
  QRectF rectOf(const GlobalKey& key) const;

  OffscreenHost host;
  FakeWallTimers timers;
  UiRoot root;
};

// The pixel at a logical point of the last frame.
QColor pixel(const QImage& image, QPointF at);

}  // namespace grivvet::ui::testing
