#pragma once
// Change notification: listeners registered by id, notified in registration order. A listener may
// add or remove listeners (itself included) while being notified.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace grivvet::ui {

using ListenerId = std::uint64_t;

class Listenable {
 public:
  virtual ~Listenable() = default;
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
};

// The usual implementation: notifyListeners() calls every listener registered at that moment.
class ChangeNotifier : public Listenable {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const { return !listeners_.empty(); }
  void notifyListeners();

 private:
  struct Entry {
    ListenerId id;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
};

// A value whose listeners are told when it changes to a different value.
template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T value = T{}) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  void setValue(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

// Notifies when any of several listenables notifies (custom painters that repaint from several
// sources). The sources must outlive it.
class MergedListenable : public Listenable {
 public:
  explicit MergedListenable(std::vector<Listenable*> sources) : sources_(std::move(sources)) {}
  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;

 private:
  std::vector<Listenable*> sources_;
  std::vector<std::pair<ListenerId, std::vector<ListenerId>>> subscriptions_;
  ListenerId nextId_ = 1;
};

}  // namespace grivvet::ui
