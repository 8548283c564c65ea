#include "ui/views/cards/reward_card.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"

#include <algorithm>

namespace grivvet::app {

using namespace grivvet::ui;

double rewardCardWidth(double screenWidth) {
  return std::clamp(0.2 * screenWidth, 240.0, 600.0);
}

namespace {

QColor rarityColour(RewardRarity r) {
  switch (r) {
    case RewardRarity::common:
      return QColor(0xFF9E9E9E);
    case RewardRarity::uncommon:
      return QColor(0xFF4CAF50);
    case RewardRarity::rare:
      return QColor(0xFF448AFF);
    case RewardRarity::epic:
      return QColor(0xFFE040FB);
    case RewardRarity::legendary:
      return QColor(0xFFFFAB40);
  }
  return QColor(0xFF9E9E9E);
}

TextStyle pixel(double size, QColor color) {
  return {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
}

WidgetPtr iconOf(const RewardOption& o, double size) {
  const auto sheets = AppAssetLoader::spriteSheets();
  if (sheets && o.sheetId && o.sheetIndex) {
    const auto it = sheets->find(QString::fromStdString(*o.sheetId));
    if (it != sheets->end()) return kit::SpriteIcon(*it, int(*o.sheetIndex), size);
  }
  if (sheets && o.action) {
    const auto it = sheets->find(QString::fromStdString(o.action->assetPath()));
    if (it != sheets->end()) return kit::SpriteIcon(*it, int(o.action->assetIndex()), size);
  }
  return SizedBox::make({.width = size, .height = size});
}

}  // namespace

WidgetPtr rewardCard(RewardCardArgs a) {
  {
    const auto& o = a.option;
    const double w = a.width > 0 ? a.width : rewardCardWidth(1280);
    const QColor rim = rarityColour(o.rarity);
    const auto rarity = nameOf(o.rarity);
    QString subtitle = QString::fromUtf8(rarity.data(), qsizetype(rarity.size())).toUpper();
    if (o.isUpgrade) subtitle += QStringLiteral(" · UPGRADE");
    if (o.action && a.currentAbility)
      subtitle += QStringLiteral(" · LV %1 > %2").arg(a.currentAbility->level).arg(o.action->level);
    WidgetList column = {
        Text::make({.text = subtitle, .style = pixel(8, rim), .textAlign = TextAlign::Center}),
        SizedBox::make({.height = 12}),
        iconOf(o, w * 0.4),
        SizedBox::make({.height = 12}),
        Text::make({.text = QString::fromStdString(o.title).toUpper(),
                    .style = pixel(12, Qt::white),
                    .textAlign = TextAlign::Center}),
        SizedBox::make({.height = 10}),
        Expanded(Text::make({.text = QString::fromStdString(o.description),
                             .style = pixel(8, QColor(0xFFDCEDC8)),
                             .textAlign = TextAlign::Center})),
    };
    if (a.showSelectButton)
      column.push_back(kit::GrivvButton::make(
          kit::GrivvButton::styled(kit::ButtonLook::confirm(), {.label = QStringLiteral("SELECT"),
                                                                .onPressed = a.onSelect,
                                                                .height = 44,
                                                                .width = w * 0.6})));
    std::vector<BoxShadow> shadows;
    if (a.shadow) shadows.push_back({.color = QColor(0, 0, 0, 0x8A), .offset = {4, 4}});
    return kit::PixelFrame::make(
        {.decoration = {.color = QColor(0xFF2A1E18), .border = {3, 10, rim, 4}, .shadows = shadows},
         .padding = EdgeInsets::all(18),
         .width = w,
         .height = 1.62 * w,
         .child = Column({.children = std::move(column)})});
  }
}

}  // namespace grivvet::app
