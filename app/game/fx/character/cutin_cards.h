#pragma once
// The cards of a combination in a cut-in, built from its components: one card per component and
// the fused card, the components' names and colours for the beam strike, and the split of the
// strike's damage among them.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "fx/ability/ability_palette.h"
#include "fx/cut_in_card.h"
#include "simulation/combined_battle_action.h"

namespace grivvet::game {

// The frame type of an ability: attack and zone 0, heal 1, buff (support) 2, deploy (tactical) 3.
int cutInFrameTypeOf(ActionType type);
fx::CutInCard cutInCardOf(const BattleAction& ability, bool fused = false);
// CutInCard(<icon key> "<TITLE>" r<rarity> t<frame type>[ fused])
QString cutInCardText(const fx::CutInCard& card);

fx::CutInCards cutInCardsOf(const CombinedBattleAction& combination);
QStringList cutInPartNames(const CombinedBattleAction& combination);
// Per component: its element's glow, else (physical, wind or a plain white70 glow) the fallback:
// FF50C0B0 without a palette, the palette's glow with one.
std::vector<std::uint32_t> cutInPartColors(const CombinedBattleAction& combination,
                                           const fx::AbilityPalette* palette = nullptr);
// The total in whole parts by weight: the first component's power, the later attacks' and
// zones' half power, nothing for the rest; leftover points go by largest remainder.
std::vector<long long> cutInSplitDamage(const CombinedBattleAction& combination, long long total);
// The same over given weights (the part of the split that needs no abilities).
std::vector<long long> splitByWeights(const std::vector<double>& weights, long long total);

}  // namespace grivvet::game
