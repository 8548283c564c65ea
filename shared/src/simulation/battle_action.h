#pragma once
// BattleAction: one ability of the fixed catalogue (an attack, buff, deploy, zone or heal), with
// its costs, scalings and effect templates. Records are immutable after construction and live in
// shared_ptrs; the catalogue instances are shared process-wide and compared by identity.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/slot_enums.h"
#include "simulation/ability_enums.h"
#include "simulation/effect_handles.h"

namespace grivvet {

class BattleAction;
class CombinedBattleAction;
struct ActionEngineData;
using ActionPtr = std::shared_ptr<const BattleAction>;

// Holds what the battle engine derives from one record (ActionEngineData). A copy starts empty: a
// copied record may still be edited before it is shared.
class ActionEngineDataSlot {
 public:
  ActionEngineDataSlot() = default;
  ActionEngineDataSlot(const ActionEngineDataSlot&) noexcept {}
  ActionEngineDataSlot& operator=(const ActionEngineDataSlot&) noexcept {
    reset();
    return *this;
  }
  ~ActionEngineDataSlot() { reset(); }

  // Built by make on first use; battles on several threads may race to build it, one copy wins.
  template <class Make>
  const ActionEngineData& get(Make&& make) const {
    if (const ActionEngineData* built = value_.load(std::memory_order_acquire)) return *built;
    return publish(make());
  }

 private:
  const ActionEngineData& publish(std::unique_ptr<const ActionEngineData> fresh) const;
  void reset() noexcept;
  mutable std::atomic<const ActionEngineData*> value_{nullptr};
};

class BattleAction : public std::enable_shared_from_this<BattleAction> {
 public:
  // The cooldown (and the once-per-battle marker of rarity tables) that means "never again".
  static constexpr std::int64_t kNeverAgain = 1048576;

  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> iconKey;
  std::int64_t iconSheet = 1;
  std::int64_t iconIndex = 0;
  ActionType type = ActionType::attack;
  ActionVisual visual = ActionVisual::melee;
  std::optional<std::string> visualKey;
  ItemRarity rarity = ItemRarity::common;
  std::int64_t level = 1;
  std::int64_t maxLevel = 5;
  std::int64_t power = 0;
  std::int64_t energyCost = 0;
  std::int64_t energyGain = 0;
  std::int64_t speed = 10;
  EffectTemplates selfEffects;
  EffectTemplates targetEffects;
  bool isCore = false;
  double defenseScaling = 0.0;
  std::int64_t recoil = 0;
  double lifesteal = 0.0;
  double missingHpScaling = 0.0;
  std::int64_t priority = 0;
  std::int64_t selfDamage = 0;
  DamageType damageType = DamageType::melee;
  std::vector<AbilityTag> tags;  // a set in insertion order
  std::int64_t hits = 1;
  std::int64_t hitsPerLevel = 0;
  std::int64_t effectChance = 100;
  std::int64_t damagePerBurn = 0;
  bool cleansesSelf = false;
  std::int64_t poisonDurationBonus = 0;
  std::int64_t poisonDamageMultiplier = 1;
  std::optional<std::int64_t> cooldown;
  bool oncePerBattle = false;
  std::int64_t poolDamagePercent = 0;
  std::int64_t energyDrain = 0;
  bool stealsEnergy = false;
  std::int64_t energyOnHit = 0;

  BattleAction() = default;
  BattleAction(const BattleAction&) = default;
  BattleAction& operator=(const BattleAction&) = default;
  virtual ~BattleAction() = default;

  // Non-null for a combo; avoids a dynamic_cast at every use.
  virtual const CombinedBattleAction* asCombined() const { return nullptr; }

  bool hasTag(AbilityTag tag) const;
  // Appends tags that are not present yet, keeping insertion order.
  void addTags(std::initializer_list<AbilityTag> more);

  // 1 + 0.08 per level above 1; 1.0 at level 1 or below.
  double levelMultiplier() const;
  // The ability as it acts at its level: itself at level 1, else a scaled copy (a combo rebuilds
  // itself from its components). Throws std::overflow_error when a value leaves the 64-bit range
  // and std::out_of_range when the hit count exceeds kMaxHits.
  ActionPtr scaledForLevel() const;
  std::int64_t effectiveCooldown() const;
  std::int64_t aetherPoolBonusPercent() const;
  std::int64_t assetIndex() const;
  std::string assetPath() const;

  // A copy with edits applied (maxLevel stays 5). A combo ignores the edits and rebuilds itself
  // from its components.
  using Edit = std::function<void(BattleAction&)>;
  virtual ActionPtr copyWith(const Edit& edit) const;
  ActionPtr copyWithLevel(std::int64_t newLevel) const;
  // The ability as a slot at that level holds it: the record itself when the level matches
  // (catalogue records stay shared), else a copy at the level. Not scaled.
  static ActionPtr atLevel(const ActionPtr& ability, std::int64_t level);

  // {"id", "level"}; a combo adds "combinedComponents".
  virtual nlohmann::ordered_json toJson() const;
  // The shared catalogue record when the level matches, else a copy at that level (not scaled).
  // Throws DecodeError "BattleAction with id <id> not found in registry" for an unknown id.
  static ActionPtr fromJson(const nlohmann::ordered_json& json);

  // The 108 catalogue abilities followed by the 40 core moves, built once.
  static const std::vector<ActionPtr>& allActionsList();
  static const std::unordered_map<std::string, ActionPtr>& registry();
  static ActionPtr getById(std::string_view id);
  // Matches display names ignoring case and every character outside a-z and 0-9.
  static ActionPtr findByName(std::string_view name);

  // What battles derive from this record (its level-scaled form, a combo's strike): built by the
  // first battle that uses it and shared by every later one, as records never change once shared.
  const ActionEngineDataSlot& engineData() const { return engineData_; }

  // Hard bound on hits per action: level scaling adds hits, and levels come from outside data.
  static constexpr std::int64_t kMaxHits = 64;

  // Catalogue members (each the same object as its position in allActionsList()).
  static const ActionPtr& scratch();
  static const ActionPtr& fireball();
  static const ActionPtr& bladeAura();
  static const ActionPtr& forcefield();
  static const ActionPtr& magmaUrn();
  static const ActionPtr& lightningEmitter();
  static const ActionPtr& spiralCorePulse();
  static const ActionPtr& talonslate();
  static const ActionPtr& aetherPod();
  static const ActionPtr& aetherWasps();
  static const ActionPtr& runeTrap();
  static const ActionPtr& vacuumWave();
  static const ActionPtr& divineBarrier();
  static const ActionPtr& powerGauntlets();
  static const ActionPtr& typeADrone();
  static const ActionPtr& modularMine();
  static const ActionPtr& kingsAegis();
  static const ActionPtr& hiPowerBullet();
  static const ActionPtr& ammoThruster();
  static const ActionPtr& roninOyoroi();
  static const ActionPtr& ascensionRites();
  static const ActionPtr& potentEssence();
  static const ActionPtr& runicVolley();
  static const ActionPtr& voidPower();
  static const ActionPtr& lightchaser();
  static const ActionPtr& eternalSuit();
  static const ActionPtr& moonshadeSlash();
  static const ActionPtr& voidWaker();
  static const ActionPtr& firePunch();
  static const ActionPtr& vineTrap();
  static const ActionPtr& pawStrike();
  static const ActionPtr& shieldBash();
  static const ActionPtr& foxMultiStrike();
  static const ActionPtr& tailWhip();
  static const ActionPtr& tuskGore();
  static const ActionPtr& focus();
  static const ActionPtr& exoBracer();
  static const ActionPtr& oilBond();
  static const ActionPtr& energyCube();
  static const ActionPtr& chaosBelt();
  static const ActionPtr& armyBelt();
  static const ActionPtr& primalRoar();
  static const ActionPtr& stoneSkin();
  static const ActionPtr& faeIllusion();
  static const ActionPtr& aetherLodestone();
  static const ActionPtr& bonePendant();
  static const ActionPtr& tremor();
  static const ActionPtr& venomFang();
  static const ActionPtr& phantomStrike();
  static const ActionPtr& crushingBlow();
  static const ActionPtr& nightFang();
  static const ActionPtr& rampage();
  static const ActionPtr& bloodFrenzy();
  static const ActionPtr& toxicSnap();
  static const ActionPtr& ironSlam();
  static const ActionPtr& earthShatter();
  static const ActionPtr& furyRush();
  static const ActionPtr& thornGuard();
  static const ActionPtr& shadowCloak();
  static const ActionPtr& innerCalm();
  static const ActionPtr& counterPlating();
  static const ActionPtr& warCry();
  static const ActionPtr& moonlitAura();
  static const ActionPtr& miasma();
  static const ActionPtr& sigilMine();
  static const ActionPtr& repairUnit();
  static const ActionPtr& wrathSigil();
  static const ActionPtr& cinderVolley();
  static const ActionPtr& pyreBurst();
  static const ActionPtr& phoenixRite();
  static const ActionPtr& venomSpit();
  static const ActionPtr& corrosiveBite();
  static const ActionPtr& sporeCloud();
  static const ActionPtr& antivenomSkin();
  static const ActionPtr& paralysis();
  static const ActionPtr& thornSeed();
  static const ActionPtr& heartwoodRite();
  static const ActionPtr& aegisOath();
  static const ActionPtr& phantomVeil();
  static const ActionPtr& siphonRune();
  static const ActionPtr& leylineAnchor();

 private:
  ActionEngineDataSlot engineData_;
};

}  // namespace grivvet
