#pragma once
// The chest shop (reached through routes.h): three chest cards with prices and buy buttons,
// each chest's drop rates for the fighter's level, and the purchase that ends on the reward
// choice. The pure parts are here for the tests.

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace grivvet::app {

struct ChestTier {
  int tier;
  QString name;
  std::int64_t price;
  QString description;
  std::optional<QColor> tint;
  bool legendaryPanel;
};
const std::array<ChestTier, 3>& chestTiers();
bool canAfford(std::int64_t gold, int tier);

struct DropRateRow {
  QString label, value;
  bool operator==(const DropRateRow&) const = default;
};
// Legendary, Epic, Rare, Uncommon, Common; the legendary chest first names its guarantee.
std::vector<DropRateRow> dropRates(int tier, std::int64_t level);
QColor dropRateColour(const QString& label);

}  // namespace grivvet::app
