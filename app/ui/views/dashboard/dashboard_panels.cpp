/*
 * Builds the dashboard's widgets for one fighter with plain functions that keep no state. A call
 * reads its arguments and returns a new widget tree, so a changed value shows once the caller
 * builds again. Level, gold and XP are printed as the passed fighter holds them, which leaves any
 * counting up to the caller, and taps go straight to the caller's callbacks. The stats rows take
 * their figures from a separate Stats value, and the fight-loop strip looks up its symbols in the
 * app's loaded sprite sheets.
 */
#include "ui/views/dashboard/dashboard_panels.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_text.h"
#include "models/species.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

// The fill goes through fromRgba to keep its 0xE0 alpha, about 88 % opaque. The plain QColor
// constructor used for the rim ignores the alpha byte and would make the fill solid.
WidgetPtr box(WidgetPtr child, QColor rim = QColor(0xFF815C4C)) {
  return kit::PixelFrame::make(
      {.decoration = {.color = QColor::fromRgba(0xE01B110C), .border = {2, 6, rim, 2}},
       .padding = EdgeInsets::symmetric(10, 6),
       .child = std::move(child)});
}

}  // namespace

// The portrait is the Expanded child, so it takes the height that the boxes and gaps leave over.
// Text and portrait sizes are multiples of `a.scale`: at 36 the name is 14.4, the smaller texts
// 10.8 and the portrait 180.
WidgetPtr dashboardCharacterPanel(DashboardCharacterPanelArgs a) {
  const auto& f = a.fighter;
  const auto species = nameOf(f.species);
  const QString name = QString::fromStdString(f.name).toUpper();
  // Gold and XP get detectors of their own inside the panel's outer one, so a tap there can be
  // told from a tap elsewhere on the panel.
  auto tapBox = [](WidgetPtr child, std::function<void()> onTap) {
    return GestureDetector::make({.onTap = std::move(onTap),
                                  .behavior = HitTestBehavior::Opaque,
                                  .child = std::move(child)});
  };
  // One line with an ellipsis in a Flexible: a long name is cut short and leaves room for the
  // badge.
  WidgetList nameRow = {
      Flexible::make({.child = Text::make({.text = name,
                                           .style = kit::pixelText(a.scale * 0.4, Qt::white),
                                           .maxLines = 1,
                                           .overflow = TextOverflow::Ellipsis})})};
  // At a count of 0 or below the row holds the name alone, without the gap.
  if (a.badgeCount > 0) {
    nameRow.push_back(SizedBox::make({.width = 8}));
    nameRow.push_back(kit::NotificationBadge(a.badgeCount));
  }
  // The XP limit is 100 times the level, so level 3 with 120 XP reads "120/300 XP".
  auto panel = Column(
      {.crossAxisAlignment = CrossAxisAlignment::Stretch,
       .children = {
           Expanded(Center(kit::FighterPortrait::make(
               {.species = QString::fromUtf8(species.data(), qsizetype(species.size())),
                .facingRight = true,
                .size = a.scale * 5}))),
           SizedBox::make({.height = 12}),
           box(Row({.children = std::move(nameRow)})),
           SizedBox::make({.height = 8}),
           box(Text::make({.text = QStringLiteral("LV %1%2").arg(f.level).arg(
                               a.levellingUp ? QStringLiteral("  LEVEL UP!") : QString()),
                           .style = kit::pixelText(a.scale * 0.3, QColor(0xFFFFEB3B))})),
           SizedBox::make({.height = 8}),
           Row({.children =
                    {Expanded(tapBox(
                         box(Text::make(
                             {.text = QStringLiteral("%1 G").arg(f.gold),
                              .style = kit::pixelText(a.scale * 0.3, QColor(0xFFFFC107))})),
                         a.onGoldSkip)),
                     SizedBox::make({.width = 8}),
                     Expanded(tapBox(
                         box(Text::make(
                             {.text = QStringLiteral("%1/%2 XP").arg(f.xp).arg(f.level * 100),
                              .style = kit::pixelText(a.scale * 0.3, QColor(0xFF18FFFF))})),
                         a.onXpSkip))}}),
       }});
  return GestureDetector::make(
      {.onTap = a.onTap, .behavior = HitTestBehavior::Opaque, .child = panel});
}

WidgetPtr dashboardStatsPanel(const Fighter& fighter, QImage statsIcons, const Stats& shown) {
  // The last number is the icon's cell in the sheet, which does not follow the row order. AET
  // swaps the base energy stat for the base maximum and keeps whatever `shown` has on top: shown
  // 12, base 10 and base maximum 100 give 102.
  const std::tuple<const char*, std::int64_t, int> rows[] = {
      {"HP", shown.health, 0},
      {"AET", shown.energy + fighter.baseMaxEnergy() - fighter.baseStats.energy, 1},
      {"ATK", shown.attack, 2},
      {"DEF", shown.defense, 6},
      {"SPD", shown.speed, 4}};
  WidgetList column;
  for (const auto& [label, value, cell] : rows) {
    // Without a sheet an empty square of the icon's size keeps the labels in line.
    WidgetPtr icon = statsIcons.isNull() ? SizedBox::make({.width = 18, .height = 18})
                                         : kit::SpriteIcon(statsIcons, cell, 18);
    column.push_back(
        Row({.children = {icon, SizedBox::make({.width = 8}),
                          Expanded(Text::make({.text = QString::fromLatin1(label),
                                               .style = kit::pixelText(9, QColor(0xFFDCEDC8))})),
                          Text::make({.text = QString::number(value),
                                      .style = kit::pixelText(9, Qt::white)})}}));
    column.push_back(SizedBox::make({.height = 8}));
  }
  return Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(column)});
}

WidgetPtr fightLoopPanel(const Fighter& fighter, double height) {
  const auto sheets = AppAssetLoader::spriteSheets();
  WidgetList cells;
  for (const auto& a : fighter.actions()) {
    // The symbol stays empty when the sheets are not there or lack the ability's path. The frame
    // is added all the same, so the strip keeps its length and order.
    WidgetPtr symbol = SizedBox::shrink();
    if (sheets) {
      const auto it = sheets->find(QString::fromStdString(a->assetPath()));
      if (it != sheets->end()) symbol = kit::SpriteIcon(*it, int(a->assetIndex()), height * 0.6);
    }
    cells.push_back(kit::AbilityFrame::make({.rarity = a->rarity, .size = height, .icon = symbol}));
  }
  return Row({.spacing = 8, .children = std::move(cells)});
}

WidgetPtr rankUpBubble(int placesGained) {
  return kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xFF2E7D32), .border = {1, 6, QColor(0xFF69F0AE), 2}},
       .padding = EdgeInsets::symmetric(6, 3),
       .child = Text::make({.text = QStringLiteral("▲%1").arg(placesGained),
                            .style = kit::pixelText(8, Qt::white)})});
}

}  // namespace grivvet::app
