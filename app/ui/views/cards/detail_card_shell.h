#pragma once
// The frame shared by the ability and item detail cards (DetailCardShell): a 456-wide titled panel
// over a full-screen layer whose tap closes it, with the icon, name, description, row badges, a
// darkened stats band, the effect plaques and an optional footer. DetailStatItem is one stat of
// the band, EffectDisplay one status effect; their texts and colours are pure functions below.

#include "grivvet/ui/basic.h"
#include "simulation/status_effect.h"

#include <functional>
#include <optional>

namespace grivvet::app {

inline constexpr double kDetailCardWidth = 456;

// The sheets the cards draw from: "stats_icons", "ui_icons" and the ability sheets by path; null
// images while not loaded.
QImage loadedSheet(const QString& key);

struct DetailCardShellArgs {
  QString title;
  QString name;
  ui::WidgetPtr icon;
  ui::WidgetList rowBadges;
  ui::WidgetPtr cornerBadge;
  ui::WidgetPtr levelBadge;
  QString description;
  ui::WidgetList stats;
  ui::WidgetList effects;
  ui::WidgetPtr footer;
  std::function<void()> onClose;
};
ui::WidgetPtr DetailCardShell(DetailCardShellArgs args);

// How the stats band lays out n stats: the number of stats in each row (one row of up to three,
// else rows of two with an odd last stat alone).
std::vector<int> detailStatRows(int count);

struct DetailStatArgs {
  QString value;
  QColor color;
  int iconIndex = 0;
  ui::WidgetPtr marker;  // a plus or minus sign, or none
  QString statKey;
};
ui::WidgetPtr DetailStatItem(DetailStatArgs args);

// The effect plaque's line: the description, its duration, and the kind's one extra value.
QString effectDisplayText(const StatusEffect& effect);
QColor effectKindColor(const StatusEffect& effect);
ui::WidgetPtr EffectDisplay(const StatusEffect& effect);

// A static badge: a button look without an action.
ui::WidgetPtr detailBadge(const QString& label, QColor face, QColor rim, ui::WidgetPtr icon = {});

}  // namespace grivvet::app
