/*
 * Runs registered sorter callbacks on each update of an invisible component in the game, and
 * supplies geometry and priority rules for placing effects among fighters. registerYSort finds or
 * creates that pass, and resortYSorted runs it at once instead of waiting for the next update.
 * bodyAwarePriority and chinCutFor both compare a given rectangle with the column each fighter
 * occupies.
 */
#include "fx/fighter_y_sort.h"

#include <algorithm>
#include <cmath>

#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/fx_host.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

YSortPass::YSortPass() {
  setPriority(kPriority);
  setInvisible();
}

void YSortPass::set(Component* component, std::function<void()> sorter) {
  // Registering a component again replaces its callback in place, so it keeps its turn in the run
  // order.
  for (auto& [c, s] : sorters_)
    if (c.get() == component) {
      s = std::move(sorter);
      return;
    }
  sorters_.emplace_back(component, std::move(sorter));
}

void YSortPass::update(double) {
  std::erase_if(sorters_, [](const auto& e) { return !e.first || e.first->isRemoving(); });
  // Looping over a copy keeps the iterators valid when set() grows the list; a sorter added that
  // way first runs on the next pass.
  const auto sorters = sorters_;  // a sorter may register another
  for (const auto& [c, sorter] : sorters)
    if (c && sorter) sorter();
}

YSortPass* ySortPassOf(Game* game) {
  if (!game) return nullptr;
  // A busy stage holds thousands of effects, and every orb and sprite clip asks on its spawn:
  // the pass last found is kept while it lives on in that scene.
  thread_local const Game* ySortLastGame = nullptr;
  thread_local Component::Ref<YSortPass> ySortLastPass;
  // A matching address is not enough, since a later Game could reuse it, so the ref must also be
  // live and still parented here.
  if (ySortLastGame == game)
    if (auto* p = ySortLastPass.get(); p && !p->isRemoving() && p->parent() == game) return p;
  // Pending children are searched too, so a pass added but not yet mounted is found instead of
  // being added twice.
  for (const auto* list : {&game->children(), &game->pendingChildren()})
    for (const auto& c : *list)
      if (auto* p = dynamic_cast<YSortPass*>(c.get()); p && !p->isRemoving()) {
        ySortLastGame = game;
        ySortLastPass = p;
        return p;
      }
  return nullptr;
}

void registerYSort(Game* game, Component* component, std::function<void()> sorter) {
  if (!game || !component) return;
  YSortPass* pass = ySortPassOf(game);
  if (!pass) pass = game->addNew<YSortPass>();
  pass->set(component, std::move(sorter));
}

void resortYSorted(Game* game) {
  if (YSortPass* pass = ySortPassOf(game)) pass->update(0);
}

std::vector<PositionComponent*> stageFighters(Game* game) {
  std::vector<PositionComponent*> out;
  if (!game) return out;
  for (const auto& c : game->children())
    if (asFxFighter(c.get()) && !c->isRemoving())
      out.push_back(static_cast<PositionComponent*>(c.get()));
  return out;
}

QRectF fighterBodyColumn(const PositionComponent* f) {
  const double floor = floorYOf(f);
  return QRectF(QPointF(f->x() - 0.3 * f->width(), floor - 2 * f->height()),
                QPointF(f->x() + 0.3 * f->width(), floor));
}

QRectF spriteWorldRect(const PositionComponent* s) {
  // The absolute scale keeps the size positive for a mirrored sprite.
  const double w = s->width() * std::abs(s->scale().x());
  const double h = s->height() * std::abs(s->scale().y());
  const double left = s->x() - s->anchor().x * w;
  const double top = s->y() - s->anchor().y * h;
  return QRectF(left, top, w, h);
}

bool rectsOverlap(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

// An overlapping rectangle goes one below the lowest fighter it touches, otherwise one above the
// highest of all. With priorities 10 and 20, touching both gives 9, touching only the second 19,
// touching neither 21; with no fighters it is 0.
int bodyAwarePriority(const std::vector<PositionComponent*>& fighters, const QRectF& rect) {
  bool anyOverlap = false;
  int lowest = 0;
  int highest = 0;
  bool any = false;
  for (auto* f : fighters) {
    if (!f || f->isRemoved()) continue;
    if (rectsOverlap(fighterBodyColumn(f), rect)) {
      lowest = anyOverlap ? std::min(lowest, f->priority() - 1) : f->priority() - 1;
      anyOverlap = true;
    }
    highest = any ? std::max(highest, f->priority() + 1) : f->priority() + 1;
    any = true;
  }
  return anyOverlap ? lowest : (any ? highest : 0);
}

double stoneSkinChinY(const PositionComponent* f) {
  const FxFighter* ff = dynamic_cast<const FxFighter*>(f);
  const auto chest = ff ? ff->fxAnchorFraction(QStringLiteral("chest")) : std::nullopt;
  // Without a chest anchor this term is 0, leaving the floor plus 4/256 of the width.
  const double chestY = chest ? chest->y() * f->height() : 0;
  return floorYOf(f) + chestY + 4.0 / 256 * f->width();
}

double chinCutFor(const std::vector<PositionComponent*>& fighters, const PositionComponent* host,
                  const QRectF& rect) {
  // The host's own line is the starting value; overlapped fighters can only move the cut further
  // down the screen.
  double cut = stoneSkinChinY(host);
  for (auto* f : fighters)
    if (f && !f->isRemoved() && rectsOverlap(fighterBodyColumn(f), rect))
      cut = std::max(cut, stoneSkinChinY(f));
  return cut;
}

}  // namespace grivvet::fx
