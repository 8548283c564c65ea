#pragma once
// What the combo intros share: the teardown check after each wait and the fighter's floor burst.

#include <QString>

#include "engine/component.h"
#include "fx/character/combo_fx_map.h"

namespace grivvet::game {

// True while the scene, and the fighter when the intro had one, are still there: every intro
// asks after each wait, as the battle may have been left meanwhile.
class ComboAlive {
 public:
  explicit ComboAlive(const ComboContext& context);
  bool operator()() const;

 private:
  Component::Ref<Component> scene_;
  Component::Ref<Component> fighter_;
  bool hadFighter_;
};

// The element's floor burst hosted on the fighter (at the intro's feet without one).
void comboFloorBurst(const ComboContext& context, const QString& element, double seconds);

}  // namespace grivvet::game
