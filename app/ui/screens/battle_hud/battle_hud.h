#pragma once
// The heads-up overlay above a battle: both fighters' bars, portraits, names, levels and status
// badges, the turn counter between them, each fighter's loop strip and, when the player turned it
// on, a banner with the current log entry. It shows the scene's notifiers and never computes a
// battle value itself. The pure parts are here for the tests.

#include "grivvet/ui/listenable.h"
#include "kit/widgets/ability_frame.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

#include <QtCore/qcontainerfwd.h>
#include <QColor>
#include <QString>

class QImage;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

struct BattleHudArgs {
  ui::ValueNotifier<long long>* playerHp = nullptr;
  ui::ValueNotifier<long long>* enemyHp = nullptr;
  ui::ValueNotifier<long long>* playerEnergy = nullptr;
  ui::ValueNotifier<long long>* enemyEnergy = nullptr;
  long long playerMaxHp = 0, enemyMaxHp = 0;
  long long playerMaxEnergy = 0, enemyMaxEnergy = 0;
  QString playerName, enemyName;
  std::shared_ptr<const Fighter> player, enemy;
  ui::ValueNotifier<std::optional<BattleLog>>* log = nullptr;
  // The decided battle's entries, when known: the badges of the statuses they name are tinted as
  // the HUD is made, not on the frame the first of them shows.
  const std::vector<BattleLog>* entries = nullptr;
  ui::ValueNotifier<long long>* turnsLeft = nullptr;
  std::function<void()> onPause, onResume;
  std::function<void()> onExit;  // empty: no EXIT button
  bool interactive = true;
};
ui::WidgetPtr battleHud(BattleHudArgs args);

// What the HUD keeps of the log: who acted last and the status ids in force on each side.
struct HudSides {
  std::optional<std::string> lastActor;
  std::vector<std::string> playerStatus, enemyStatus;
  bool operator==(const HudSides&) const = default;
};
// The sides after an entry; no entry leaves them as they were.
HudSides hudSidesAfter(const HudSides& before, const std::optional<BattleLog>& entry,
                       const std::string& playerId);
double hudPortraitOpacity(const std::optional<std::string>& lastActor,
                          const std::string& fighterId);

// A bar's fill: value ÷ maximum clamped to [0, 1]; 0 for a maximum below 1.
double hudBarValue(long long value, long long maximum);

struct TurnCounterLook {
  QString text;
  bool red = false;
  bool operator==(const TurnCounterLook&) const = default;
};
TurnCounterLook turnCounterLook(long long turnsLeft);

// The badge of one status id: known ids come from the first catalogue ability that carries them.
struct StatusBadge {
  QString sheet = QStringLiteral("ui_icons");
  int cell = 2;
  bool debuff = false;
  bool known = false;  // only known badges open a detail
  QString name, description;
  QColor iconTint;    // in the HUD
  QColor detailTint;  // in the detail dialog
};
StatusBadge statusBadgeFor(const std::string& statusId);
// Tints the badge sheets in each colour the statuses a battle's entries name can take, so a
// battle's first status does not tint a whole sheet in the middle of a frame; answers how many
// tints were made now.
int warmBattleBadgeTints(const std::vector<BattleLog>& entries,
                         const QHash<QString, QImage>& sheets);

// Lower case with everything outside a-z and 0-9 dropped.
std::string normalisedAbilityName(std::string_view name);
// The catalogue ability an entry names, or a common "fallback" of the entry's type.
ActionPtr logIconAbility(ActionType type, std::string_view actionName);
kit::AbilityFrameType frameTypeFor(ActionType type);
QColor actionTypeTint(ActionType type);

}  // namespace grivvet::app
