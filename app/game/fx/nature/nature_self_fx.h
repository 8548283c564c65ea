#pragma once
// Nature self effects: the vine tier and kit of an ability, the green backdrop tint of big nature
// casts, the vine guard and vine mend self casts, and the heal ticks of the nature mends.

#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/paint.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"
#include "fx/nature/ascension_fx.h"  // the heal tick the scene starts from here
#include "fx/nature/tidal_mend_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "simulation/ability_enums.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

class FighterComponent;

// The tier of the ability's rarity; core moves are common whatever their rarity.
const NatureVineTier& natureTierFor(const BattleAction& action);
// The fixed guard kit for "lizard_guard", else the kit of the ability's tier.
VineKit natureKitFor(const BattleAction& action);
const VineKit& natureGuardKit();
bool natureCastBackVines(const BattleAction& action);
bool natureSelfExplosion(const BattleAction& action);
// Abilities that take a delayed bind on hit (none today; the same list picks the vine mend).
const std::vector<std::string>& natureDelayedBindIds();
bool isNatureDelayedBindAbility(const std::string& id);

// A dark green wash over the backdrop for 1.25 s, sized once from the viewport at its spawn.
class NatureBackdropTint : public PositionComponent, public TransientFx {
 public:
  explicit NatureBackdropTint(QRectF rect);
  void update(double dt) override;
  void render(QPainter& painter) override;
  double age() const { return age_; }
  // The alpha of the wash now, 0..0.35.
  double alpha() const;

 private:
  double age_ = 0;
};
NatureBackdropTint* spawnNatureBackdropTint(Component& game);

struct VineMendPieces {};
struct VineGuardPieces {};
VineGuardPieces spawnVineGuard(Component& game, PositionComponent* caster, bool backVines,
                               bool wrap, bool explosion, const VineKit& kit, double wrapSeconds,
                               bool secondBurst);
VineMendPieces spawnVineMend(Component& game, PositionComponent* caster, bool backVines,
                             bool explosion, const VineKit& kit);
int bodyLeafBurst(Component& game, PositionComponent* fighter, int count, const VineKit& kit);

// Leaves and dust kicked up behind a dashing fighter's feet every 0.05 s for its seconds.
class NatureTrail : public Component, public TransientFx {
 public:
  NatureTrail(PositionComponent* fighter, double seconds, int leafPool);
  void update(double dt) override;
  int emissions() const { return emissions_; }

 private:
  Component::Ref<PositionComponent> fighter_;
  double seconds_;
  int leafPool_;
  VisualRandom random_;
  double age_ = 0;
  double nextEmission_ = 0;
  int emissions_ = 0;
};
NatureTrail* spawnNatureTrail(Component& game, PositionComponent* fighter, const VineKit& kit,
                              double seconds);

// The id of the mend ability whose heal-over-time effect has that name, for a heal tick (a buff
// with negative damage); none otherwise.
std::optional<QString> natureMendTickAbility(const QString& actionName, ActionType type,
                                             long long damageDealt,
                                             const ActionLookup& lookup = catalogueAction);

}  // namespace grivvet::game
