#pragma once
// The lightning emitter: the plain cast, then a bolt that applies the entry on its strike frame.

#include "components/ability_component.h"

namespace grivvet::game {

class LightningEmitterAbility : public AbilityComponent {
 public:
  using AbilityComponent::AbilityComponent;
  QString kindName() const override { return QStringLiteral("LightningEmitterAbility"); }
  QCoro::Task<> play() override;
  // Longest wait for the bolt, in game time; when it ends without a strike the entry is applied
  // then, and a later strike applies nothing.
  static constexpr double kSafetySeconds = 3.0;
};

}  // namespace grivvet::game
