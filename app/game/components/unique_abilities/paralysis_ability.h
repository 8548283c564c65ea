#pragma once
// Paralysis cast as a buff: the plain cast, the icon pop, and the paralysis sequence whose lock
// applies the entry once.

#include "components/ability_component.h"

namespace grivvet::game {

class ParalysisAbility : public AbilityComponent {
 public:
  using AbilityComponent::AbilityComponent;
  QString kindName() const override { return QStringLiteral("ParalysisAbility"); }
  QCoro::Task<> onCastHoldDone() override;
};

}  // namespace grivvet::game
