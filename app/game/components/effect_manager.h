#pragma once
// Ability playback as the battle scene calls it: the factory of on-screen abilities, the ability
// component and deployed battlefield entities. The element and palette tables live in
// fx/ability/ (ability_palette.h, ability_routing.h).
//
// The abilities made here are the plain playback: the actor steps in (or casts), and at the moment
// of impact the entry's outcome is applied through the scene, so hit points, energy and
// knock-outs follow the log. The routed per-ability handlers come later behind the same calls.

#include <QString>
#include "qt_keywords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "components/ability_component.h"
#include "components/deployed_entity_component.h"
#include "components/standard_ability.h"
#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/ability_routing.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// The sentry gun answers a status tick on its owner's foe (`target`) with bolts that carry the
// tick's damage in shares; false, doing nothing, for no entity or another entity.
bool playSentryTick(BattleGame& scene, DeployedEntityComponent* entity,
                    Component::Ref<FighterComponent> target, long long damage);

class EffectManager {
 public:
  explicit EffectManager(BattleGame& game);
  // The dedicated playback of the entry's ability, else the standard one; not yet mounted.
  std::unique_ptr<AbilityComponent> createAbility(const BattleLog& log, FighterComponent* actor,
                                                  FighterComponent* target);
  std::unique_ptr<AbilityComponent> _getUniqueAbility(const BattleLog& log, FighterComponent* actor,
                                                      FighterComponent* target);
  // The plain elemental hit effect of the entry's element at the target.
  void playElementalVFX(const BattleLog& log, FighterComponent* target);

  // Asked first for every entry's playback; an entry it answers null for is routed as usual. A
  // host that stages playbacks of its own sets it.
  using AbilityMaker = std::function<std::unique_ptr<AbilityComponent>(
      BattleGame&, const BattleLog&, FighterComponent*, FighterComponent*)>;
  void setAbilityMaker(AbilityMaker maker) { maker_ = std::move(maker); }

 private:
  BattleGame& game_;
  AbilityMaker maker_;
};

}  // namespace grivvet::game
