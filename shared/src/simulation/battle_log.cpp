#include "simulation/battle_log.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "models/json_read.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> readStringList(const Json& j, std::string_view key) {
  std::vector<std::string> out;
  const Json* v = json_read::find(j, key);
  if (!v) return out;
  if (!v->is_array()) throw DecodeError("type error: \"" + std::string(key) + "\" must be a list");
  out.reserve(v->size());
  for (const Json& element : *v) out.push_back(json_read::asString(element, key));
  return out;
}

bool readBool(const Json& j, std::string_view key, bool fallback) {
  return json_read::optionalBool(j, key).value_or(fallback);
}

int64_t readInt(const Json& j, std::string_view key) {
  return json_read::optionalInt(j, key).value_or(0);
}

Json textList(const TextList& ids) {
  Json list = Json::array();
  for (size_t i = 0; i < ids.size(); ++i) list.push_back(ids[i]);
  return list;
}

}  // namespace

TextList::TextList(std::vector<std::string> ids) : count_(ids.size()) {
  if (!ids.empty()) owned_ = std::make_shared<const std::vector<std::string>>(std::move(ids));
}

TextList TextList::ofEffects(const EffectList& effects) {
  TextList list;
  list.count_ = effects.size();
  if (!effects.empty()) {
    list.effects_ = std::make_shared<StatusEffectPtr[]>(effects.size());
    std::copy(effects.begin(), effects.end(), list.effects_.get());
  }
  return list;
}

TextList TextList::Arena::ofEffects(const EffectList& effects) {
  TextList list;
  list.count_ = effects.size();
  if (effects.empty()) return list;
  if (capacity_ - used_ < effects.size()) {
    capacity_ = std::max(kBlockSize, effects.size());
    block_ = std::make_shared<StatusEffectPtr[]>(capacity_);
    used_ = 0;
  }
  std::copy(effects.begin(), effects.end(), block_.get() + used_);
  list.effects_ =
      std::shared_ptr<StatusEffectPtr[]>(block_, block_.get() + used_);  // shares the block
  used_ += effects.size();
  return list;
}

size_t TextList::size() const {
  return count_;
}

const std::string& TextList::operator[](size_t i) const {
  return effects_ ? effects_[i]->id : (*owned_)[i];
}

std::vector<std::string> TextList::toVector() const {
  return std::vector<std::string>(begin(), end());
}

bool TextList::builtFrom(const EffectList& effects) const {
  if (count_ != effects.size() || owned_) return false;
  for (size_t i = 0; i < count_; ++i)
    if (effects_[i] != effects[i]) return false;
  return true;
}

bool TextList::operator==(const TextList& other) const {
  if (effects_ && effects_ == other.effects_) return true;
  if (size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}

Json BattleLog::toJson() const {
  Json j = Json::object();
  j["fighterId"] = fighterId;
  j["actionName"] = actionName;
  j["damageDealt"] = damageDealt;
  j["turn"] = turn;
  j["message"] = message;
  j["isDefend"] = isDefend;
  j["isDodge"] = isDodge;
  j["isCrit"] = isCrit;
  j["attackerRemainingEnergy"] = attackerRemainingEnergy;
  j["defenderRemainingEnergy"] = defenderRemainingEnergy;
  j["success"] = success;
  j["actionType"] = std::string(nameOf(actionType));
  j["missingEnergy"] = missingEnergy;
  j["energyGain"] = energyGain;
  j["appliedEffects"] = textList(appliedEffects);
  j["attackerStatusEffectIds"] = textList(attackerStatusEffectIds);
  j["defenderStatusEffectIds"] = textList(defenderStatusEffectIds);
  if (isCooldownSkip) j["isCooldownSkip"] = true;
  if (actionIndex) j["actionIndex"] = *actionIndex;
  if (comboId) j["comboId"] = *comboId;
  if (comboFxId) j["comboFxId"] = *comboFxId;
  if (comboStep) j["comboStep"] = *comboStep;
  if (comboSize) j["comboSize"] = *comboSize;
  if (energyDrained != 0) j["energyDrained"] = energyDrained;
  if (energyStolen != 0) j["energyStolen"] = energyStolen;
  if (energyDrainedFromId) j["energyDrainedFromId"] = *energyDrainedFromId;
  if (maxEnergyGrowth != 0) j["maxEnergyGrowth"] = maxEnergyGrowth;
  if (maxEnergyGrowthForId) j["maxEnergyGrowthForId"] = *maxEnergyGrowthForId;
  if (attackerMaxEnergy) j["attackerMaxEnergy"] = *attackerMaxEnergy;
  if (defenderMaxEnergy) j["defenderMaxEnergy"] = *defenderMaxEnergy;
  if (tickHeal != 0) j["tickHeal"] = tickHeal;
  if (lifestealHeal != 0) j["lifestealHeal"] = lifestealHeal;
  return j;
}

BattleLog BattleLog::fromJson(const Json& j) {
  json_read::requireObject(j, "BattleLog");
  BattleLog log;
  log.fighterId = json_read::requiredString(j, "fighterId");
  log.actionName = json_read::requiredString(j, "actionName");
  log.damageDealt = json_read::requiredInt(j, "damageDealt");
  log.turn = json_read::requiredInt(j, "turn");
  log.message = json_read::requiredString(j, "message");
  log.isDefend = readBool(j, "isDefend", false);
  log.isDodge = readBool(j, "isDodge", false);
  log.isCrit = readBool(j, "isCrit", false);
  log.attackerRemainingEnergy = readInt(j, "attackerRemainingEnergy");
  log.defenderRemainingEnergy = readInt(j, "defenderRemainingEnergy");
  log.success = readBool(j, "success", true);
  if (auto name = json_read::optionalString(j, "actionType")) {
    const auto type = actionTypeFromName(*name);
    if (!type) throw DecodeError("unknown actionType \"" + *name + "\"");
    log.actionType = *type;
  }
  log.missingEnergy = readInt(j, "missingEnergy");
  log.energyGain = readInt(j, "energyGain");
  log.appliedEffects = readStringList(j, "appliedEffects");
  log.attackerStatusEffectIds = readStringList(j, "attackerStatusEffectIds");
  log.defenderStatusEffectIds = readStringList(j, "defenderStatusEffectIds");
  log.isCooldownSkip = readBool(j, "isCooldownSkip", false);
  log.actionIndex = json_read::optionalInt(j, "actionIndex");
  log.comboId = json_read::optionalString(j, "comboId");
  log.comboFxId = json_read::optionalString(j, "comboFxId");
  log.comboStep = json_read::optionalInt(j, "comboStep");
  log.comboSize = json_read::optionalInt(j, "comboSize");
  log.energyDrained = readInt(j, "energyDrained");
  log.energyStolen = readInt(j, "energyStolen");
  log.energyDrainedFromId = json_read::optionalString(j, "energyDrainedFromId");
  log.maxEnergyGrowth = readInt(j, "maxEnergyGrowth");
  log.maxEnergyGrowthForId = json_read::optionalString(j, "maxEnergyGrowthForId");
  log.attackerMaxEnergy = json_read::optionalInt(j, "attackerMaxEnergy");
  log.defenderMaxEnergy = json_read::optionalInt(j, "defenderMaxEnergy");
  log.tickHeal = readInt(j, "tickHeal");
  log.lifestealHeal = readInt(j, "lifestealHeal");
  return log;
}

}  // namespace grivvet
