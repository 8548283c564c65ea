#pragma once
// What a reward option looks like: its rarity colour, the layout its content takes, the upgrade
// line, and RewardVisuals, the compact picture of an option by kind. Icon paths come from the
// server: only a relative path under the image folder is ever read.

#include "grivvet/ui/basic.h"
#include "models/reward_option.h"

#include <optional>

namespace grivvet::app {

// Common white at 70 %, uncommon green, rare blue, epic purple, legendary orange (accents).
QColor rewardRarityColor(RewardRarity rarity);

enum class RewardLayout { ability, item, character, resource };
RewardLayout rewardLayoutOf(const RewardOption& option);

// "LVL <now> -> <new>" with the fighter's present copy, "UPGRADE TO LVL <new>" without; none
// unless the option is an upgrade.
std::optional<QString> rewardUpgradeLine(const RewardOption& option,
                                         const BattleAction* currentAction);

// The asset path of a server icon path: "assets/images/" + the path when it is relative, has no
// ".." step, no scheme and no drive; none otherwise.
std::optional<QString> safeRewardIconPath(const std::string& iconPath);

ui::WidgetPtr RewardVisuals(const RewardOption& option, double size);

// The option's cell of its sprite sheet when the sheets are loaded and hold that sheet, else null.
ui::WidgetPtr rewardSheetIcon(const RewardOption& option, double size);

// The option's icon: a loaded sheet cell, else its icon image, else a question mark.
ui::WidgetPtr rewardOptionIcon(const RewardOption& option, double size);

}  // namespace grivvet::app
