#include "fx/ability/ability_palette.h"

#include <map>

#include "fx/ability/ability_routing.h"
#include "fx/glow_blink.h"

namespace grivvet::game {

namespace {
const std::map<QString, AbilityPalette>& palettes() {
  static const std::map<QString, AbilityPalette> table = {
      {"wildfire", {"wildfire", 0xFFFFF3C4, 0xFFFF7A1A, 0xFFFFD54F, 0xFF5A3A2A, 0xFFB8341A}},
      {"physical", {"physical", 0xFFFFFFFF, 0xFFE0E0E0, 0xFFFFF59D, 0xFF8D8D8D, 0xFF6D6D6D}},
      {"fire", {"fire", 0xFFFFF3C4, 0xFFFF8A1A, 0xFFFFD54F, 0xFF4E342E, 0xFFB8341A}},
      {"bleed", {"bleed", 0xFFFFCDD2, 0xFFE53935, 0xFFFF8A80, 0xFF4A1014, 0xFF8E1B1B}},
      {"electric", {"electric", 0xFFFFFFFF, 0xFF4FC3F7, 0xFFFFF176, 0xFF37474F, 0xFF1E6FA8}},
      {"poison", {"poison", 0xFFE6FFB3, 0xFF9CCC3A, 0xFFD4FF6B, 0xFF3B4A1E, 0xFF5A7A1E}},
      {"nature", {"nature", 0xFFE8FFD6, 0xFF66BB6A, 0xFFB9F6CA, 0xFF2E4A2E, 0xFF33691E}},
      {"wind", {"wind", 0xFFFFFFFF, 0xFFB2EBF2, 0xFFE0F7FA, 0xFF90A4AE, 0xFF607D8B}},
      {"tech", {"tech", 0xFFE0F7FF, 0xFF40C4FF, 0xFF80D8FF, 0xFF263238, 0xFF0277BD}},
      {"aether", {"aether", 0xFFE0FFF8, 0xFF50C0B0, 0xFFA7FFEB, 0xFF1F3A3A, 0xFF00796B}},
      {"shadow", {"shadow", 0xFFE1BEE7, 0xFF8E44AD, 0xFFCE93D8, 0xFF1A1024, 0xFF4A148C}},
  };
  return table;
}
}  // namespace

const AbilityPalette& abilityPalette(const QString& element) {
  const auto& t = palettes();
  auto it = t.find(element);
  return it == t.end() ? t.at(QStringLiteral("physical")) : it->second;
}

void registerElementPalettes() {
  fx::setElementPaletteLookup([](const std::string& element) -> std::optional<AbilityPalette> {
    return abilityPalette(QString::fromStdString(element));
  });
}

const AbilityPalette* abilityPaletteOverride(const std::string&) {
  return nullptr;
}

const AbilityPalette& paletteFor(const BattleAction& ability) {
  if (const auto* p = abilityPaletteOverride(ability.id)) return *p;
  return abilityPalette(elementFor(ability));
}

}  // namespace grivvet::game
