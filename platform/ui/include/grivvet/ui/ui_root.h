#pragma once
// The root of a widget tree, driven by a host (window or offscreen) as its FrameClient: builds,
// lays out at the host's logical size, paints, routes pointer, wheel and key input, tracks hover
// and cursors, and offers the per-frame services (clock, post-frame callbacks, key handlers).

#include "core/frame_client.h"
#include "grivvet/ui/framework.h"
#include "grivvet/ui/gestures.h"

#include <QMarginsF>

#include <functional>
#include <map>
#include <memory>

namespace grivvet {
class FrameClock;
class WallTimers;
}  // namespace grivvet

namespace grivvet::ui {

class UiRoot;
class FocusNode;

// Size, pixel ratio and safe-area paddings of the window a subtree lays out in.
struct WindowMetricsData {
  QSizeF size;
  double devicePixelRatio = 1;
  EdgeInsets padding;
  bool operator==(const WindowMetricsData&) const = default;
};

class WindowMetrics final : public InheritedWidget {
 public:
  WindowMetrics(WindowMetricsData data, WidgetPtr child, Key key = {})
      : InheritedWidget(std::move(key), std::move(child)), data(data) {}
  static WidgetPtr make(WindowMetricsData data, WidgetPtr child) {
    return std::make_shared<WindowMetrics>(data, std::move(child));
  }
  static WindowMetricsData of(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const WindowMetrics&>(old).data == data);
  }
  WindowMetricsData data;
};

// What a key handler says about a key press.
enum class KeyResult { Ignored, Handled };
using KeyHandler = std::function<KeyResult(const grivvet::KeyEvent&)>;

class UiRoot : public grivvet::FrameClient {
 public:
  explicit UiRoot(WidgetPtr app = nullptr);
  ~UiRoot() override;
  UiRoot(const UiRoot&) = delete;
  UiRoot& operator=(const UiRoot&) = delete;

  void setApp(WidgetPtr app);
  // The root of the context's tree.
  static UiRoot& of(BuildContext& context);

  // FrameClient.
  void attach(grivvet::FrameHost* host) override;
  void resize(QSize logicalSize, double devicePixelRatio) override;
  void update(double dt) override;
  void render(QPainter& painter, QSizeF logicalSize, double devicePixelRatio) override;
  void pointerEvent(const grivvet::PointerEvent& event) override;
  void keyEvent(const grivvet::KeyEvent& event) override;
  void wheelEvent(const grivvet::WheelEvent& event) override;
  void focusChanged(bool focused) override;

  // Builds and lays out now (the host does it every frame in update()).
  void flushBuildAndLayout();
  grivvet::FrameHost* host() const { return host_; }
  grivvet::FrameClock& clock();
  void requestFrame();
  // Runs fn after the current frame has been painted (after the next one outside a frame).
  void addPostFrameCallback(std::function<void()> fn);
  // Wall-clock timers for the toolkit (snack-bar durations, …); the system's unless replaced.
  grivvet::WallTimers& timers();
  void setTimers(grivvet::WallTimers* timers) { timers_ = timers; }

  RenderBox* renderView() const;
  // Whether the last painted frame is out of date: something was marked for layout or paint
  // since. A window host may leave the window as it is for frames where this is false.
  bool frameOutOfDate() const;
  HitTestResult hitTest(QPointF globalPosition) const;
  QSizeF logicalSize() const { return size_; }
  WindowMetricsData metrics() const;
  bool windowFocused() const { return windowFocused_; }

  // Keys: the focused node first, then handlers from the newest to the oldest.
  int addKeyHandler(KeyHandler handler);
  void removeKeyHandler(int id);
  FocusNode* focusedNode() const { return focused_; }
  void setFocus(FocusNode* node);

  // Pointer capture for drags that outlive their source box (drag and drop).
  using PointerCapture = std::function<void(const PointerEvent&)>;
  void capturePointer(int pointer, PointerCapture capture);
  int lastPointerId() const { return pointerCounter_; }
  QPointF lastPointerPosition() const { return lastPosition_; }

 private:
  struct Impl;
  void dispatch(PointerEvent& e, const HitTestResult& path);
  void updateHover(const PointerEvent& e, const HitTestResult* known = nullptr);
  std::unique_ptr<Impl> d;
  grivvet::FrameHost* host_ = nullptr;
  grivvet::WallTimers* timers_ = nullptr;
  QSizeF size_{1280, 720};
  double dpr_ = 1;
  bool windowFocused_ = true;
  FocusNode* focused_ = nullptr;
  int pointerCounter_ = 0;
  QPointF lastPosition_;
};

// Takes keyboard focus for a subtree (text fields). Owned by its widget's state.
class FocusNode {
 public:
  ~FocusNode();
  KeyHandler onKey;
  std::function<void(bool)> onFocusChange;
  bool hasFocus() const { return root_ && root_->focusedNode() == this; }
  void requestFocus(UiRoot& root) {
    root.setFocus(this);
    root_ = &root;
  }
  void unfocus() {
    if (hasFocus()) root_->setFocus(nullptr);
  }

 private:
  friend class UiRoot;
  UiRoot* root_ = nullptr;
};

}  // namespace grivvet::ui
