#pragma once
// Playbacks that fail, for the scene's error paths, put in front of the routing for one entry.

#include <memory>
#include <stdexcept>
#include <utility>

#include "components/effect_manager.h"
#include "components/standard_ability.h"

namespace grivvet::game::testing {

// Throws before anything lands.
class FailingAbility : public StandardAbility {
 public:
  using StandardAbility::StandardAbility;
  QCoro::Task<> play() override {
    throw std::runtime_error("ability playback failed");
    co_return;
  }
};

// Lands its entry, then throws.
class FailingAfterContact : public StandardAbility {
 public:
  using StandardAbility::StandardAbility;
  QCoro::Task<> play() override {
    applyOnce();
    throw std::runtime_error("ability playback failed after its contact");
    co_return;
  }
};

// The scene's next playback is a T; the ones after it are routed as usual.
template <class T>
void failNextAbility(BattleGame& game) {
  auto pending = std::make_shared<bool>(true);
  game.effectManager().setAbilityMaker(
      [pending](BattleGame& g, const BattleLog& log, FighterComponent* actor,
                FighterComponent* target) -> std::unique_ptr<AbilityComponent> {
        if (!std::exchange(*pending, false)) return nullptr;
        return std::make_unique<T>(g, log, actor, target);
      });
}

}  // namespace grivvet::game::testing
