/*
 * Chooses the vine tier and kit of a nature ability and plays the caster's own effects: backdrop
 * tint, guard, mend and dash trail. The choosers are plain functions of the action, and the spawn
 * functions take the resulting kit and add components to the scene. Later bursts run from timers
 * that hold a fighter reference and check it again when they fire. The tint and the trail keep
 * their own age and remove themselves when their time is up.
 */
#include "fx/nature/nature_self_fx.h"

#include <QPainter>

#include <algorithm>

#include "canvas/whole_image_tint.h"
#include "engine/game.h"
#include "engine/timer_component.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

const NatureVineTier& natureTierFor(const BattleAction& action) {
  // Core moves leave before the rarity is looked at, so a core move marked legendary still gets
  // the common tier.
  if (action.isCore) return natureVineTierCommon();
  switch (action.rarity) {
    case ItemRarity::rare:
      return natureVineTierRare();
    case ItemRarity::epic:
      return natureVineTierEpic();
    case ItemRarity::legendary:
      return natureVineTierLegendary();
    default:
      return natureVineTierCommon();
  }
}

const VineKit& natureGuardKit() {
  static const VineKit kit{std::nullopt,      24, 1, {0.0}, {0.3}, 0.5, 0, 3, 8, 0, 0, 0, 320, 1,
                           {-10.0, 0.0, 8.0}, 2,  0};
  return kit;
}

VineKit natureKitFor(const BattleAction& action) {
  // The id decides before the tier does, so the guard keeps its fixed kit at any rarity.
  if (action.id == "lizard_guard") return natureGuardKit();
  return VineKit::forTier(natureTierFor(action));
}

bool natureCastBackVines(const BattleAction& action) {
  return action.id != "lizard_guard";
}

const std::vector<std::string>& natureDelayedBindIds() {
  static const std::vector<std::string> ids;
  return ids;
}

bool isNatureDelayedBindAbility(const std::string& id) {
  const auto& ids = natureDelayedBindIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool natureSelfExplosion(const BattleAction& action) {
  // Core moves count as common here too, in step with natureTierFor, so they never explode.
  const ItemRarity r = action.isCore ? ItemRarity::common : action.rarity;
  if (r == ItemRarity::epic || r == ItemRarity::legendary) return true;
  // Rare actions explode only when their id is in the delayed bind list; common ones do not even
  // then.
  return isNatureDelayedBindAbility(action.id) && r == ItemRarity::rare;
}

NatureBackdropTint::NatureBackdropTint(QRectF rect)
    : PositionComponent(rect.topLeft(), rect.size()) {
  setPriority(-3);
}

// Rises over 0.25 s, holds until 0.85 s and fades over the next 0.4 s. At age 1.05 the ramp is 1 -
// 0.2 / 0.4 = 0.5, which gives an alpha of 0.175.
double NatureBackdropTint::alpha() const {
  double ramp;
  if (age_ < 0.25)
    ramp = age_ / 0.25;
  else if (age_ < 0.85)
    ramp = 1;
  else
    ramp = std::max(0.0, 1 - (age_ - 0.85) / 0.4);
  return 0.35 * ramp;
}

void NatureBackdropTint::update(double dt) {
  age_ += dt;
  // 1.25 is the end of the fade in alpha(), 0.85 + 0.4; change them together or the wash is cut
  // short or lingers unseen.
  if (age_ >= 1.25) removeFromParent();
}

void NatureBackdropTint::render(QPainter& painter) {
  const double a = alpha();
  if (!(a > 0)) return;
  QColor c(0x0E, 0x2A, 0x12);
  c.setAlphaF(float(a));
  // Straight into the frame's pixels: the painter splits a fill this tall over its threads.
  const QRectF rect(QPointF(0, 0), size());
  if (!tintWholeImage(painter, rect, c)) painter.fillRect(rect, c);
}

NatureBackdropTint* spawnNatureBackdropTint(Component& game) {
  // Stands in when the component is not a Game or its camera has no viewport size yet.
  QSizeF v(1280, 720);
  if (auto* g = dynamic_cast<Game*>(&game); g && !g->camera().viewportSize().isEmpty())
    v = g->camera().viewportSize();
  // The rect runs from two views left of and above the origin to three views past it, so 1280 x
  // 720 gives 6400 x 3600 from (-2560, -1440). That leaves room for the camera to move, as the
  // size is not updated later.
  return game.add(std::make_unique<NatureBackdropTint>(
      QRectF(QPointF(-2 * v.width(), -2 * v.height()), QSizeF(5 * v.width(), 5 * v.height()))));
}

// Sends half the leaves to each side from 0.45 of the body height above the floor and returns the
// sum of what the emits report. The halving is a whole-number division, so a count of 7 asks for 3
// per side.
int bodyLeafBurst(Component& game, PositionComponent* fighter, int count, const VineKit& kit) {
  if (!fighter) return 0;
  const double facing = fighterFacesLeft(fighter) ? -1 : 1;
  const QPointF p = fighterFloorPoint(fighter) - QPointF(0, 0.45 * fighter->height());
  int sum = 0;
  for (double d : {facing, -facing})
    if (auto* field = vineLeafFieldOf(game, kit.leafPool, fighter->width() / 256))
      sum += field->emit(count / 2, vineLeafRng(), p.x(), p.y(), d, 0.3, 1.4);
  return sum;
}

// A null caster spawns nothing. Otherwise the flags switch the parts on one by one, while the
// first leaf burst is not optional.
VineGuardPieces spawnVineGuard(Component& game, PositionComponent* caster, bool backVines,
                               bool wrap, bool explosion, const VineKit& kit, double wrapSeconds,
                               bool secondBurst) {
  if (!caster) return {};
  if (backVines) spawnVineCastBackVines(game, caster, kit);
  if (explosion) spawnVineExplosion(game, caster, kit);
  if (wrap) {
    VineWrapOptions o;
    o.seconds = wrapSeconds;
    o.kit = kit;
    o.host = VineHost::caster;
    o.ride = true;
    spawnVineLashWrap(game, caster, o);
  }
  bodyLeafBurst(game, caster, kit.impactLeafCount, kit);
  if (secondBurst) {
    Component::Ref<PositionComponent> ref(caster);
    Component* g = &game;
    // The kit is copied because the timer fires 0.25 s after this call, when the caller's kit may
    // be gone. The caster is held by reference for the same reason and must still be present to
    // burst.
    const VineKit k = kit;
    game.add(std::make_unique<TimerComponent>(0.25, [ref, g, k] {
      if (auto* c = ref.get(); c && fighterPresent(c)) bodyLeafBurst(*g, c, k.impactLeafCount, k);
    }));
  }
  return {};
}

// Unlike the guard, the mend wraps the caster without a flag. Four leaf bursts then climb the body
// at 0.1, 0.275, 0.45 and 0.7 of its height, the last one when the wrap's 0.85 s are over.
VineMendPieces spawnVineMend(Component& game, PositionComponent* caster, bool backVines,
                             bool explosion, const VineKit& kit) {
  if (!caster) return {};
  if (backVines) spawnVineCastBackVines(game, caster, kit);
  if (explosion) spawnVineExplosion(game, caster, kit);
  VineWrapOptions o;
  o.seconds = 0.85;
  o.grow = 0.4;
  o.kit = kit;
  o.host = VineHost::caster;
  o.ride = true;
  spawnVineLashWrap(game, caster, o);
  Component::Ref<PositionComponent> ref(caster);
  Component* g = &game;
  // Captures the kit by value and reads the fighter's place at each call, so later bursts follow a
  // caster that has moved and skip one that has left.
  auto rise = [ref, g, kit](double h, int n) {
    auto* c = ref.get();
    if (!c || !fighterPresent(c)) return;
    const QPointF p = fighterFloorPoint(c) - QPointF(0, h * c->height());
    for (double d : {1.0, -1.0})
      if (auto* field = vineLeafFieldOf(*g, kit.leafPool, c->width() / 256))
        field->emit(n / 2, vineLeafRng(), p.x(), p.y(), d, 0.85, 0.55);
  };
  rise(0.1, kit.castLeafCount);
  game.add(std::make_unique<TimerComponent>(0.2, [rise, kit] { rise(0.275, kit.castLeafCount); }));
  game.add(std::make_unique<TimerComponent>(0.4, [rise, kit] { rise(0.45, kit.castLeafCount); }));
  game.add(
      std::make_unique<TimerComponent>(0.85, [rise, kit] { rise(0.7, 2 * kit.releaseLeafCount); }));
  return {};
}

NatureTrail::NatureTrail(PositionComponent* fighter, double seconds, int leafPool)
    : fighter_(fighter), seconds_(seconds), leafPool_(leafPool) {}

// Ends the trail by its own clock even when the fighter is gone, since the age is checked before
// the fighter.
void NatureTrail::update(double dt) {
  age_ += dt;
  if (age_ > seconds_) {
    removeFromParent();
    return;
  }
  if (age_ < nextEmission_) return;
  // Counted from the current age, not from the last due time: a frame of 0.2 s gives one emission
  // rather than four catching up.
  nextEmission_ = age_ + 0.05;
  Game* game = findGame();
  auto* f = fighter_.get();
  if (!game || !fighterPresent(f)) return;
  // Distances are scaled to a fighter 256 wide, so the 10 unit lift below becomes 5 for a fighter
  // 128 wide.
  const double t = f->width() / 256;
  const QPointF foot = fighterFloorPoint(f) + QPointF(fighterFootOffsetX(f), 0);
  spawnVineDust(*game, foot, f->priority() + 1, t);
  VineLeavesOptions o;
  o.rng = &random_;
  o.pool = leafPool_;
  // Behind the runner.
  spawnVineLeaves(*game, foot - QPointF(0, 10 * t), 4, fighterFacesLeft(f) ? 1 : -1, 0.9, t, o);
  ++emissions_;
}

NatureTrail* spawnNatureTrail(Component& game, PositionComponent* fighter, const VineKit& kit,
                              double seconds) {
  if (!fighter) return nullptr;
  return game.add(std::make_unique<NatureTrail>(fighter, seconds, kit.leafPool));
}

std::optional<QString> natureMendTickAbility(const QString& actionName, ActionType type,
                                             long long damageDealt, const ActionLookup& lookup) {
  // Only a buff with negative damage is a heal tick; zero damage is turned away as well, and so is
  // an empty lookup, which could not be called.
  if (type != ActionType::buff || damageDealt >= 0 || !lookup) return std::nullopt;
  const std::string name = actionName.toStdString();
  for (const char* id : {"fitness_guide"}) {
    const ActionPtr a = lookup(id);
    if (!a) continue;
    // Compares the name with those of the ability's heal-over-time effects, not with the ability's
    // own name, and answers with the ability's id.
    for (const auto& e : a->selfEffects)
      if (e && e->is<HealOverTimeEffect>() && e->name == name) return QString::fromLatin1(id);
  }
  return std::nullopt;
}

}  // namespace grivvet::game
