#pragma once
// Central state: providers are global definitions; their values live in one ProviderContainer
// (held by the ProviderScope at the root). Widgets read them (once), watch them (rebuild when
// they notify) or select a part of them (rebuild when that part changes). Each value is created
// on first use and disposed with the container, newest first, after its onDispose hooks.

#include "grivvet/ui/framework.h"
#include "grivvet/ui/listenable.h"

#include <qcoro/qcorotask.h>

#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace grivvet::state {

using ui::BuildContext;
using ui::ChangeNotifier;
using ui::Listenable;
using ui::ListenerId;
using ui::ValueNotifier;
using ui::WidgetPtr;

class ProviderContainer;

// What a provider's create function gets: other providers and the dispose hook.
class Ref {
 public:
  Ref(ProviderContainer& c, std::vector<std::function<void()>>& disposers)
      : c_(c), disposers_(disposers) {}
  ProviderContainer& container() const { return c_; }
  template <class P>
  decltype(auto) read(const P& provider) const;
  void onDispose(std::function<void()> fn) { disposers_.push_back(std::move(fn)); }

 private:
  ProviderContainer& c_;
  std::vector<std::function<void()>>& disposers_;
};

// The state of an asynchronous value.
template <class T>
struct AsyncValue {
  std::optional<T> value;
  std::exception_ptr error;
  bool isLoading() const { return !value && !error; }
  bool hasValue() const { return value.has_value(); }
  bool hasError() const { return static_cast<bool>(error); }
};

// One created value in a container: the object, what notifies about it, the dispose hooks.
struct ProviderEntry {
  std::shared_ptr<void> object;
  Listenable* notifier = nullptr;
  std::vector<std::function<void()>> disposers;
};

// A plain value (services, controllers): created once, never notifies.
template <class T>
class Provider {
 public:
  using Value = T;
  explicit Provider(std::function<T(Ref&)> create) : create_(std::move(create)) {}
  ProviderEntry build(Ref& ref) const { return {std::make_shared<T>(create_(ref)), nullptr, {}}; }
  static T& get(ProviderEntry& e) { return *std::static_pointer_cast<T>(e.object); }

 private:
  std::function<T(Ref&)> create_;
};

// A change notifier (controllers with state): watchers rebuild when it notifies.
template <class N>
class NotifierProvider {
 public:
  using Value = N;
  explicit NotifierProvider(std::function<std::shared_ptr<N>(Ref&)> create)
      : create_(std::move(create)) {}
  ProviderEntry build(Ref& ref) const {
    std::shared_ptr<N> n = create_(ref);
    Listenable* l = n.get();
    return {n, l, {}};
  }
  static N& get(ProviderEntry& e) { return *std::static_pointer_cast<N>(e.object); }

 private:
  std::function<std::shared_ptr<N>(Ref&)> create_;
};

// A single value that widgets may set (ValueNotifier).
template <class T>
class StateProvider {
 public:
  using Value = ValueNotifier<T>;
  explicit StateProvider(std::function<T(Ref&)> initial) : initial_(std::move(initial)) {}
  ProviderEntry build(Ref& ref) const {
    auto n = std::make_shared<ValueNotifier<T>>(initial_(ref));
    Listenable* l = n.get();
    return {n, l, {}};
  }
  static ValueNotifier<T>& get(ProviderEntry& e) {
    return *std::static_pointer_cast<ValueNotifier<T>>(e.object);
  }

 private:
  std::function<T(Ref&)> initial_;
};

// A value produced by a coroutine once per container; watchers see loading, then data or error.
template <class T>
class FutureProvider {
 public:
  struct Holder : ChangeNotifier {
    AsyncValue<T> state;
    std::optional<QCoro::Task<void>> runner;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~Holder() override { *alive = false; }
  };
  using Value = AsyncValue<T>;
  explicit FutureProvider(std::function<QCoro::Task<T>(Ref&)> create)
      : create_(std::move(create)) {}
  ProviderEntry build(Ref& ref) const {
    auto h = std::make_shared<Holder>();
    Holder* raw = h.get();
    h->runner.emplace(run(create_(ref), raw, h->alive));
    Listenable* l = raw;
    return {h, l, {}};
  }
  static AsyncValue<T>& get(ProviderEntry& e) {
    return std::static_pointer_cast<Holder>(e.object)->state;
  }

 private:
  static QCoro::Task<void> run(QCoro::Task<T> task, Holder* h, std::shared_ptr<bool> alive) {
    try {
      T v = co_await std::move(task);
      if (!*alive) co_return;
      h->state.value = std::move(v);
    } catch (...) {
      if (!*alive) co_return;
      h->state.error = std::current_exception();
    }
    h->notifyListeners();
  }
  std::function<QCoro::Task<T>(Ref&)> create_;
};

class ProviderContainer {
 public:
  ProviderContainer() = default;
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;
  ~ProviderContainer();

  template <class P>
  typename P::Value& read(const P& provider) {
    return P::get(entry(provider));
  }
  // What notifies about the provider's value (null for plain providers).
  template <class P>
  Listenable* listenable(const P& provider) {
    return entry(provider).notifier;
  }
  // Replaces a provider's value before first use (tests, app start).
  template <class P>
  void overrideWith(const P& provider, std::shared_ptr<typename P::Value> value,
                    Listenable* notifier = nullptr) {
    ProviderEntry e;
    e.object = std::move(value);
    e.notifier = notifier;
    entries_[&provider] = std::move(e);
    order_.push_back(&provider);
  }
  // Disposes a value; the next read creates it again.
  void invalidate(const void* provider);
  bool contains(const void* provider) const { return entries_.count(provider) > 0; }

 private:
  template <class P>
  ProviderEntry& entry(const P& provider) {
    auto it = entries_.find(&provider);
    if (it != entries_.end()) return it->second;
    std::vector<std::function<void()>> disposers;
    Ref ref(*this, disposers);
    ProviderEntry e = provider.build(ref);
    e.disposers = std::move(disposers);
    order_.push_back(&provider);
    return entries_[&provider] = std::move(e);
  }
  void dispose(ProviderEntry& e);
  std::map<const void*, ProviderEntry> entries_;
  std::vector<const void*> order_;
};

template <class P>
decltype(auto) Ref::read(const P& provider) const {
  return c_.read(provider);
}

// The one scope at the root of the app.
class ProviderScope final : public ui::InheritedWidget {
 public:
  ProviderScope(ProviderContainer& container, WidgetPtr child)
      : InheritedWidget({}, std::move(child)), container(&container) {}
  static WidgetPtr make(ProviderContainer& container, WidgetPtr child) {
    return std::make_shared<ProviderScope>(container, std::move(child));
  }
  static ProviderContainer& of(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ProviderScope&>(old).container != container;
  }
  ProviderContainer* container;
};

// A widget's handle on the providers: watch (rebuild on change), select, read.
class WidgetRef {
 public:
  explicit WidgetRef(ui::Element& element) : element_(element) {}
  ~WidgetRef() { clear(); }
  WidgetRef(const WidgetRef&) = delete;
  WidgetRef& operator=(const WidgetRef&) = delete;

  ProviderContainer& container() const { return ProviderScope::of(element_); }
  template <class P>
  typename P::Value& read(const P& provider) const {
    return container().read(provider);
  }
  template <class P>
  typename P::Value& watch(const P& provider) {
    ProviderContainer& c = container();
    auto& value = c.read(provider);
    if (Listenable* l = c.listenable(provider)) subscribe(l, [this] { element_.markNeedsBuild(); });
    return value;
  }
  // Rebuilds only when selector(value) changes (compared with ==).
  template <class P, class F>
  auto select(const P& provider, F selector) {
    ProviderContainer& c = container();
    auto& value = c.read(provider);
    auto current = std::make_shared<decltype(selector(value))>(selector(value));
    if (Listenable* l = c.listenable(provider)) {
      subscribe(l, [this, &value, selector, current] {
        auto next = selector(value);
        if (next == *current) return;
        *current = std::move(next);
        element_.markNeedsBuild();
      });
    }
    return *current;
  }
  // Called before each build and at unmount.
  void clear();

 private:
  void subscribe(Listenable* l, std::function<void()> fn);
  ui::Element& element_;
  std::vector<std::pair<Listenable*, ListenerId>> subs_;
};

// A stateless widget that builds with a WidgetRef.
class ConsumerWidget : public ui::Widget {
 public:
  using Widget::Widget;
  std::unique_ptr<ui::Element> createElement() const override;
  virtual WidgetPtr build(BuildContext& context, WidgetRef& ref) const = 0;
};

// Inline consumer: Consumer::make([](BuildContext& c, WidgetRef& ref) { ... }).
class Consumer final : public ConsumerWidget {
 public:
  using Builder = std::function<WidgetPtr(BuildContext&, WidgetRef&)>;
  explicit Consumer(Builder b, ui::Key key = {})
      : ConsumerWidget(std::move(key)), builder_(std::move(b)) {}
  static WidgetPtr make(Builder b) { return std::make_shared<Consumer>(std::move(b)); }
  WidgetPtr build(BuildContext& context, WidgetRef& ref) const override {
    return builder_(context, ref);
  }

 private:
  Builder builder_;
};

// A stateful widget whose state has a WidgetRef (ref()).
class ConsumerStatefulWidget : public ui::StatefulWidget {
 public:
  using StatefulWidget::StatefulWidget;
  std::unique_ptr<ui::Element> createElement() const override;
};

template <class W>
class ConsumerState : public ui::StateOf<W> {
 public:
  WidgetRef& ref() const;
};

WidgetRef& consumerRefOf(BuildContext& context);

template <class W>
WidgetRef& ConsumerState<W>::ref() const {
  return consumerRefOf(this->context());
}

}  // namespace grivvet::state
