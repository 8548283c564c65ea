/*
 * Draws children by ascending floor y and moves components into the layer that suits their root.
 * floorSort gets the layer from the game's FxHost, records the root and adopts the component;
 * renderTree sorts by those records.
 */
#include "fx/floor_sort_layer.h"

#include <algorithm>

#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/fx_host.h"

namespace grivvet::fx {

FloorSortLayer::FloorSortLayer(int priority) {
  setPriority(priority);
}

double FloorSortLayer::setRoot(Component* component, double rootY) {
  roots_[component] = rootY;
  return rootY;
}

double FloorSortLayer::rootOf(const Component* component) const {
  auto it = roots_.constFind(component);
  if (it != roots_.constEnd()) return *it;
  if (auto* p = dynamic_cast<const PositionComponent*>(component)) return p->y();
  return 0;
}

std::vector<Component*> FloorSortLayer::drawOrder() const {
  std::vector<Component*> order;
  order.reserve(children().size());
  for (const auto& c : children()) order.push_back(c.get());
  // Equal roots keep engine order: roots 300, 280, 300 draw as second, first, third.
  std::stable_sort(order.begin(), order.end(), [this](const Component* a, const Component* b) {
    return rootOf(a) < rootOf(b);
  });
  return order;
}

void FloorSortLayer::renderTree(QPainter& painter) {
  for (Component* c : drawOrder())
    if (!c->isRemoving() && !c->isInvisible()) c->renderTree(painter);
}

void FloorSortLayer::onChildrenChanged(Component* child, ChildChange change) {
  // Keys are raw addresses, so a stale entry could pass its root to a later component at the same
  // address.
  if (change == ChildChange::Removed) roots_.remove(child);
}

bool floorSort(Game* game, Component* component, double rootY) {
  FxHost* host = fxHostOf(game);
  FloorSortLayer* layer = host ? host->floorSortLayerFor(rootY) : nullptr;
  if (!layer || !component) return false;
  layer->setRoot(component, rootY);
  // A component without a parent passes into the layer's ownership; one already here only gets its
  // new root.
  if (component->parent() != layer && (!component->parent() || component->isMounted())) {
    if (component->parent())
      component->reparent(layer);
    else
      layer->add(std::unique_ptr<Component>(component));
  }
  return true;
}

}  // namespace grivvet::fx
