#pragma once
// Small pieces the standard ability's source files share; not for other components.

#include <QPointF>
#include <functional>
#include <utility>

#include "components/fighter_component.h"
#include "engine/component.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game::ability_local {

inline QPointF raised(const FighterComponent* f, double fraction) {
  return {f->x(), f->y() - f->height() * fraction};
}

inline QPointF frontOf(const FighterComponent* f) {
  return fx::resolveFxAnchor("front", f->size(), f->fxAnchorFraction(QStringLiteral("front")),
                             f->isVlipped());
}

// Runs its callback when its parent's subtree is destroyed.
class OnDestroyed : public Component {
 public:
  explicit OnDestroyed(std::function<void()> fn) : fn_(std::move(fn)) { setInvisible(); }
  ~OnDestroyed() override {
    if (fn_) fn_();
  }

 private:
  std::function<void()> fn_;
};

}  // namespace grivvet::game::ability_local
