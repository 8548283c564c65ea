#pragma once
// FloorSortLayer: a container drawing its children in the order of the y where they touch the
// floor (their "root"), so an effect further down the screen covers one further up. The battle
// scene keeps one behind and one in front of the fighters.

#include <QHash>

#include "engine/component.h"

namespace grivvet {
class Game;
}

namespace grivvet::fx {

class FloorSortLayer : public Component {
 public:
  explicit FloorSortLayer(int priority);

  double setRoot(Component* component, double rootY);
  // The recorded root; else the y of a positioned component; else 0.
  double rootOf(const Component* component) const;
  // Children in engine order, stably sorted by root.
  std::vector<Component*> drawOrder() const;

  void renderTree(QPainter& painter) override;
  void onChildrenChanged(Component* child, ChildChange change) override;

 private:
  QHash<const Component*, double> roots_;
};

// Puts a floor-standing component into the scene's sort layer for its root (only in a battle
// scene; false elsewhere). A component with a parent that is not mounted yet stays where it is.
bool floorSort(Game* game, Component* component, double rootY);

}  // namespace grivvet::fx
