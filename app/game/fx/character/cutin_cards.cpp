/*
 * Turns a combined ability into what a cut-in shows: its cards, part names, part colours and a
 * split of the damage. The per-part functions skip null components in the same way and keep their
 * order, so entry i of each list belongs to the same part. The damage split only picks the weights
 * and leaves the rounding to splitByWeights.
 */
#include "fx/character/cutin_cards.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fx/ability/ability_palette.h"

namespace grivvet::game {

namespace {
constexpr std::uint32_t kFallback = 0xFF50C0B0u;
constexpr std::uint32_t kWhite70 = 0xB3FFFFFFu;
}  // namespace

int cutInFrameTypeOf(ActionType type) {
  switch (type) {
    case ActionType::attack:
    case ActionType::zone:
      return 0;
    case ActionType::heal:
      return 1;
    case ActionType::buff:
      return 2;
    case ActionType::deploy:
      return 3;
  }
  // Reached only by a value outside the enumerators, which gets the attack frame.
  return 0;
}

fx::CutInCard cutInCardOf(const BattleAction& ability, bool fused) {
  fx::CutInCard card;
  card.iconKey = ability.iconKey.value_or(std::string());
  card.title = QString::fromStdString(ability.name).toUpper();
  card.rarity = int(ability.rarity);
  card.frameType = cutInFrameTypeOf(ability.type);
  card.fused = fused;
  card.iconSheet = int(ability.iconSheet);
  card.iconCell = int(ability.iconIndex);
  return card;
}

QString cutInCardText(const fx::CutInCard& card) {
  return QStringLiteral("CutInCard(%1 \"%2\" r%3 t%4%5)")
      .arg(QString::fromStdString(card.iconKey), card.title)
      .arg(card.rarity)
      .arg(card.frameType)
      .arg(card.fused ? QStringLiteral(" fused") : QString());
}

fx::CutInCards cutInCardsOf(const CombinedBattleAction& combination) {
  fx::CutInCards cards;
  cards.fusedCard = cutInCardOf(combination, true);
  for (const auto& part : combination.components) {
    // Skipping before both pushes keeps the cards and their elements the same length.
    if (!part) continue;
    cards.components.push_back(cutInCardOf(*part));
    cards.componentElements.push_back(fx::ability::elementFor(*part));
  }
  return cards;
}

QStringList cutInPartNames(const CombinedBattleAction& combination) {
  QStringList names;
  for (const auto& part : combination.components)
    if (part) names << QString::fromStdString(part->name).toUpper();
  return names;
}

// One colour per part, its palette's glow. Physical and wind parts, and any whose glow is the
// translucent white, take the combination's glow instead, or kFallback without a palette.
std::vector<std::uint32_t> cutInPartColors(const CombinedBattleAction& combination,
                                           const fx::AbilityPalette* palette) {
  const std::uint32_t fallback = palette ? palette->glow : kFallback;
  std::vector<std::uint32_t> colors;
  for (const auto& part : combination.components) {
    if (!part) continue;
    const std::string element = fx::ability::elementFor(*part);
    if (element == "physical" || element == "wind") {
      colors.push_back(fallback);
      continue;
    }
    const std::uint32_t glow = fx::ability::paletteFor(*part)->glow;
    colors.push_back(glow == kWhite70 ? fallback : glow);
  }
  return colors;
}

// Largest-remainder split into whole numbers that add up to total. Weights 100, 30, 0 and total 50
// give shares 38.46, 11.54 and 0, floored to 38, 11 and 0; the unit left over goes to the largest
// remainder, making 38, 12, 0.
std::vector<long long> splitByWeights(const std::vector<double>& weights, long long total) {
  std::vector<long long> parts(weights.size(), 0);
  if (parts.empty()) return parts;
  const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
  // With nothing to weigh by or nothing to share out, the first part takes the total as it is. The
  // negated test also catches a NaN sum.
  if (!(sum > 0) || total <= 0) {
    parts[0] = total;
    return parts;
  }
  std::vector<double> remainder(weights.size());
  long long given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const double share = weights[i] * double(total) / sum;
    parts[i] = (long long)std::floor(share);
    remainder[i] = share - double(parts[i]);
    given += parts[i];
  }
  long long leftover = total - given;
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so parts with equal remainders get their extra unit in list order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
  for (std::size_t i : order) {
    if (leftover <= 0) break;
    // A part without weight must stay at 0, even when units are left over.
    if (weights[i] <= 0) continue;
    ++parts[i];
    --leftover;
  }
  // Any rest, of either sign, lands on the first part so that the sum still equals total.
  parts[0] += leftover;
  return parts;
}

// The first part present weighs its full power whatever its type; later ones weigh half if they
// attack or hit a zone, else nothing. Powers 100 and 60, both attacks, weigh 100 and 30.
std::vector<long long> cutInSplitDamage(const CombinedBattleAction& combination, long long total) {
  std::vector<double> weights;
  for (const auto& part : combination.components) {
    if (!part) continue;
    if (weights.empty())
      weights.push_back(double(part->power));
    else
      weights.push_back(part->type == ActionType::attack || part->type == ActionType::zone
                            ? double(part->power) * 0.5
                            : 0.0);
  }
  return splitByWeights(weights, total);
}

}  // namespace grivvet::game
