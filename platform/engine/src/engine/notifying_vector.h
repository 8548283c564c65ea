#pragma once
// A 2D vector whose listeners run whenever x or y changes in place (position listeners).

#include <QPointF>

#include <functional>
#include <vector>

namespace grivvet {

class NotifyingVector {
 public:
  using Listener = std::function<void()>;

  NotifyingVector() = default;
  NotifyingVector(double x, double y) : x_(x), y_(y) {}
  NotifyingVector(const NotifyingVector&) = delete;
  NotifyingVector& operator=(const NotifyingVector&) = delete;

  double x() const { return x_; }
  double y() const { return y_; }
  QPointF value() const { return {x_, y_}; }
  operator QPointF() const { return value(); }  // NOLINT: reads like a point

  void setX(double x) { set(x, y_); }
  void setY(double y) { set(x_, y); }
  void set(QPointF p) { set(p.x(), p.y()); }
  void set(double x, double y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    notify();
  }
  void translate(double dx, double dy) { set(x_ + dx, y_ + dy); }
  NotifyingVector& operator=(QPointF p) {
    set(p);
    return *this;
  }
  NotifyingVector& operator+=(QPointF d) {
    translate(d.x(), d.y());
    return *this;
  }

  // Returns an id for removeListener.
  int addListener(Listener listener) {
    listeners_.push_back({++lastId_, std::move(listener)});
    return lastId_;
  }
  void removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.id == id; });
  }

 private:
  void notify() {
    if (listeners_.empty()) return;
    const auto copy = listeners_;  // a listener may remove itself
    for (const auto& l : copy) l.fn();
  }

  struct Entry {
    int id;
    Listener fn;
  };
  double x_ = 0.0;
  double y_ = 0.0;
  std::vector<Entry> listeners_;
  int lastId_ = 0;
};

}  // namespace grivvet
