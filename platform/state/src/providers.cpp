/*
 * Tears down provider values and ties consumer widgets to them. A consumer element owns a
 * WidgetRef: it drops its subscriptions before a build, the watch and select calls made during
 * that build add fresh ones, and unmounting drops them for good. Consumer states reach the same
 * WidgetRef through their context.
 */
#include "grivvet/state/providers.h"

#include <algorithm>
#include <stdexcept>

namespace grivvet::state {

// A dependency created inside another value's create function enters order_ first, so the backward
// walk disposes the dependent before it.
ProviderContainer::~ProviderContainer() {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    auto found = entries_.find(*it);
    if (found != entries_.end()) dispose(found->second);
  }
}

void ProviderContainer::dispose(ProviderEntry& e) {
  // Hooks run while the object is still held, so they may use it.
  for (auto it = e.disposers.rbegin(); it != e.disposers.rend(); ++it) (*it)();
  // Makes a second call do nothing, as when overrideWith has recorded the same key twice.
  e.disposers.clear();
  e.object.reset();
}

void ProviderContainer::invalidate(const void* provider) {
  auto it = entries_.find(provider);
  if (it == entries_.end()) return;
  dispose(it->second);
  entries_.erase(it);
  std::erase(order_, provider);
}

ProviderContainer& ProviderScope::of(BuildContext& context) {
  const auto* scope = context.findInherited<ProviderScope>();
  if (!scope) throw std::logic_error("no ProviderScope above this widget");
  return *scope->container;
}

void WidgetRef::clear() {
  // These are raw pointers, so the notifiers must still be alive here.
  for (auto& [l, id] : subs_) l->removeListener(id);
  subs_.clear();
}

void WidgetRef::subscribe(Listenable* l, std::function<void()> fn) {
  subs_.emplace_back(l, l->addListener(std::move(fn)));
}

namespace {

class ConsumerElement final : public ui::ComponentElement {
 public:
  explicit ConsumerElement(const ConsumerWidget& w) : ComponentElement(w), ref_(*this) {}
  void unmount() override {
    ref_.clear();
    ComponentElement::unmount();
  }
  void update(WidgetPtr w) override {
    Element::update(std::move(w));
    rebuildNow();
  }
  WidgetRef& ref() { return ref_; }

 protected:
  WidgetPtr build() override {
    // Without this, rebuilds would pile up listeners, and providers no longer watched would still
    // trigger builds.
    ref_.clear();
    return static_cast<const ConsumerWidget&>(*widget()).build(*this, ref_);
  }

 private:
  WidgetRef ref_;
};

class ConsumerStatefulElement final : public ui::StatefulElement {
 public:
  explicit ConsumerStatefulElement(const ConsumerStatefulWidget& w)
      : StatefulElement(w), ref_(*this) {}
  void unmount() override {
    ref_.clear();
    StatefulElement::unmount();
  }
  WidgetRef& ref() { return ref_; }

 protected:
  WidgetPtr build() override {
    ref_.clear();
    return StatefulElement::build();
  }

 private:
  WidgetRef ref_;
};

}  // namespace

std::unique_ptr<ui::Element> ConsumerWidget::createElement() const {
  return std::make_unique<ConsumerElement>(*this);
}

std::unique_ptr<ui::Element> ConsumerStatefulWidget::createElement() const {
  return std::make_unique<ConsumerStatefulElement>(*this);
}

WidgetRef& consumerRefOf(BuildContext& context) {
  if (auto* e = dynamic_cast<ConsumerStatefulElement*>(&context)) return e->ref();
  if (auto* e = dynamic_cast<ConsumerElement*>(&context)) return e->ref();
  throw std::logic_error("not a consumer's context");
}

}  // namespace grivvet::state
