#include "fx/ability/ability_routing.h"

#include <initializer_list>
#include <map>
#include <set>

namespace grivvet::game {

QString elementFor(const BattleAction& a) {
  if (a.id == "divine_barrier") return QStringLiteral("aether");
  static const std::map<std::string, const char*> overrides = {
      {"revolver", "aether"},     {"sharkmaw", "aether"},     {"bite", "aether"},
      {"oil_bond", "aether"},     {"magnet", "aether"},       {"wind_slash", "wind"},
      {"shadow_cloak", "shadow"}, {"moonlit_aura", "shadow"}, {"phantom_veil", "shadow"},
      {"bat_screech", "shadow"}};
  if (auto it = overrides.find(a.id); it != overrides.end()) return QString::fromLatin1(it->second);
  if (a.hasTag(AbilityTag::fire)) return QStringLiteral("fire");
  if (a.hasTag(AbilityTag::leech)) return QStringLiteral("bleed");
  if (a.hasTag(AbilityTag::poison)) return QStringLiteral("poison");
  if (a.hasTag(AbilityTag::electric)) return QStringLiteral("electric");
  if (a.hasTag(AbilityTag::tech)) return QStringLiteral("tech");
  if (a.hasTag(AbilityTag::aether)) return QStringLiteral("aether");
  if (a.hasTag(AbilityTag::nature) && (a.type != ActionType::attack || a.id == "lizard_lash"))
    return QStringLiteral("nature");
  if (a.type != ActionType::buff && a.type != ActionType::heal && !a.hasTag(AbilityTag::evasion))
    return QStringLiteral("physical");
  return QStringLiteral("wind");
}

QString elementForStatusName(const QString& statusName) {
  const QString n = statusName.toLower();
  auto any = [&](std::initializer_list<const char*> pieces) {
    for (const char* p : pieces)
      if (n.contains(QLatin1String(p))) return true;
    return false;
  };
  if (any({"burn", "ignite", "flame"})) return QStringLiteral("fire");
  if (any({"poison", "toxic", "venom"})) return QStringLiteral("poison");
  if (any({"leech", "sapped", "life drain", "tusk drain"})) return QStringLiteral("bleed");
  if (any({"shock", "static"})) return QStringLiteral("electric");
  if (any({"omen", "mark"})) return QStringLiteral("aether");
  return QStringLiteral("physical");
}

bool showsOwnEnergyDrain(const std::string& id) {
  return id == "moth_siphon" || id == "owl_talon" || id == "bite";
}

bool blinksTargetItself(const std::string& id) {
  return id == "scratch" || id == "tusk_gore" || id == "blood_frenzy" || id == "night_fang";
}

bool playsOwnImpact(const std::string& id) {
  static const std::set<std::string> ownImpact = {
      "bite", "sharkmaw", "durian", "oil_bond", "missile_bit", "magnet", "hyper_beam"};
  return ownImpact.count(id) > 0;
}

}  // namespace grivvet::game
