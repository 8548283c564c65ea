#pragma once
// The y-sort pass: sprites that must sort against the fighters' bodies get their priority re-set
// every sub-step (behind the lowest fighter whose body they cover, else in front of all), and once
// more at the end of each frame.

#include <QRectF>

#include <functional>
#include <vector>

#include "engine/component.h"

namespace grivvet {
class Game;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class YSortPass : public Component {
 public:
  static constexpr int kPriority = 1 << 28;
  YSortPass();
  void set(Component* component, std::function<void()> sorter);
  void update(double dt) override;
  int size() const { return int(sorters_.size()); }

 private:
  std::vector<std::pair<Component::Ref<Component>, std::function<void()>>> sorters_;
};

// Records (or replaces) the sorter of a component in the game's pass, creating the pass.
void registerYSort(Game* game, Component* component, std::function<void()> sorter);
YSortPass* ySortPassOf(Game* game);
void resortYSorted(Game* game);

// The fighters standing on the stage: the game's direct children that are fighters.
std::vector<PositionComponent*> stageFighters(Game* game);
QRectF fighterBodyColumn(const PositionComponent* fighter);
QRectF spriteWorldRect(const PositionComponent* sprite);
// Touching edges do not overlap.
bool rectsOverlap(const QRectF& a, const QRectF& b);
int bodyAwarePriority(const std::vector<PositionComponent*>& fighters, const QRectF& rect);
double chinCutFor(const std::vector<PositionComponent*>& fighters, const PositionComponent* host,
                  const QRectF& rect);
// Stage y of a fighter's chin: floor y + the y of its "chest" anchor + 4/256 of its width.
double stoneSkinChinY(const PositionComponent* fighter);

}  // namespace grivvet::fx
