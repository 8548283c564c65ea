/*
 * Lets callbacks subscribe to a change and unsubscribe by id. ChangeNotifier keeps the list
 * itself, while MergedListenable subscribes one callback to several sources under a single id.
 */
#include "grivvet/ui/listenable.h"

#include <algorithm>

namespace grivvet::ui {

ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
  // Ids count up, so removing one twice does not hit a later listener.
  const ListenerId id = nextId_++;
  listeners_.push_back({id, std::make_shared<std::function<void()>>(std::move(listener))});
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void ChangeNotifier::notifyListeners() {
  // A copy, so that listeners may change the list; a listener removed meanwhile is not called.
  const auto snapshot = listeners_;
  // Listeners added during the round wait for the next one. The copied entry shares the function,
  // which survives even if it removes itself while running.
  for (const Entry& e : snapshot) {
    const bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                        [&](const Entry& x) { return x.id == e.id; });
    if (stillThere) (*e.fn)();
  }
}

ListenerId MergedListenable::addListener(std::function<void()> listener) {
  auto shared = std::make_shared<std::function<void()>>(std::move(listener));
  std::vector<ListenerId> ids;
  for (Listenable* s : sources_) ids.push_back(s->addListener([shared] { (*shared)(); }));
  const ListenerId id = nextId_++;
  subscriptions_.emplace_back(id, std::move(ids));
  return id;
}

void MergedListenable::removeListener(ListenerId id) {
  for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
    if (it->first != id) continue;
    // Ids were stored in source order, so sources_ must not change while a subscription exists.
    for (std::size_t i = 0; i < sources_.size(); ++i) sources_[i]->removeListener(it->second[i]);
    subscriptions_.erase(it);
    return;
  }
}

}  // namespace grivvet::ui
