/*
 * Decides how a reward option looks: its colour, the kind of layout, the upgrade text and its
 * picture. Pictures are found by falling through sources, from a loaded sprite sheet cell to an
 * image file to a drawn glyph. A path that comes with the option goes through safeRewardIconPath
 * before an image is asked for. RewardVisuals puts these parts into a square of the given size and
 * tests the option's contents in the same order as rewardLayoutOf.
 */
#include "ui/views/rewards/reward_visuals.h"

#include "core/services/app_asset_loader.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/item_sprite.h"
#include "kit/widgets/pixel_glyphs.h"
#include "models/species.h"

#include <QUrl>

namespace grivvet::app {

using namespace grivvet::ui;

QColor rewardRarityColor(RewardRarity rarity) {
  switch (rarity) {
    case RewardRarity::common:
      // The QColor constructor that takes a plain number drops the alpha, so this translucent
      // white has to go through fromRgba. Its alpha 0xB3 is 179 of 255, about 70 %.
      return QColor::fromRgba(0xB3FFFFFF);
    case RewardRarity::uncommon:
      return QColor(0xFF69F0AE);
    case RewardRarity::rare:
      return QColor(0xFF448AFF);
    case RewardRarity::epic:
      return QColor(0xFFE040FB);
    case RewardRarity::legendary:
      return QColor(0xFFFFAB40);
  }
  // Reached only by a value outside the enumerators, such as one cast from a number; it then looks
  // like common.
  return QColor::fromRgba(0xB3FFFFFF);
}

// The order decides when an option carries more than one thing: an action wins over an item, and
// an item over a species. The layout builders dereference these members on the strength of this
// result, so a looser test here would break them. A character option without a species counts as a
// resource.
RewardLayout rewardLayoutOf(const RewardOption& o) {
  if (o.action) return RewardLayout::ability;
  if (o.item) return RewardLayout::item;
  if (o.type == RewardType::character && o.characterSpecies) return RewardLayout::character;
  return RewardLayout::resource;
}

std::optional<QString> rewardUpgradeLine(const RewardOption& o, const BattleAction* current) {
  if (!o.isUpgrade) return std::nullopt;
  // The new level is the action's, else the item's, else 1. With a current action at level 2 and
  // an offered one at level 3 the line reads "LVL 2 -> 3". An item gives "UPGRADE TO LVL 3" even
  // if a current action is passed.
  const std::int64_t level = o.action ? o.action->level : o.item ? o.item->level : 1;
  if (o.action && current) return QStringLiteral("LVL %1 -> %2").arg(current->level).arg(level);
  return QStringLiteral("UPGRADE TO LVL %1").arg(level);
}

std::optional<QString> safeRewardIconPath(const std::string& iconPath) {
  // Trimming comes first, so a leading blank cannot hide a slash from the tests below. The colon
  // test covers both schemes and drive letters.
  const QString p = QString::fromStdString(iconPath).trimmed();
  if (p.isEmpty() || p.startsWith(QLatin1Char('/')) || p.startsWith(QLatin1Char('\\')) ||
      p.contains(QLatin1Char(':')) || p.contains(QLatin1Char('\\')) || p.contains(QChar(0)))
    return std::nullopt;
  // Whole steps are compared, so "icons/../gold.png" is refused while "icons/a..b.png" passes and
  // becomes "assets/images/icons/a..b.png".
  for (const QString& step : p.split(QLatin1Char('/')))
    if (step == QStringLiteral("..") || step == QStringLiteral(".")) return std::nullopt;
  return QStringLiteral("assets/images/") + p;
}

// Returns null, not a placeholder, so that each caller can choose its own fallback. A missing
// sheetIndex means the first cell, 0.
WidgetPtr rewardSheetIcon(const RewardOption& o, double z) {
  const auto sheets = AppAssetLoader::spriteSheets();
  if (o.sheetId && sheets) {
    const QImage sheet = sheets->value(QString::fromStdString(*o.sheetId));
    if (!sheet.isNull())
      return kit::SpriteIcon(sheet, int(o.sheetIndex.value_or(0)), z, QColor(Qt::white),
                             BlendMode::SrcIn);
  }
  return nullptr;
}

WidgetPtr rewardOptionIcon(const RewardOption& o, double z) {
  if (WidgetPtr icon = rewardSheetIcon(o, z)) return icon;
  if (o.iconPath) {
    const auto path = safeRewardIconPath(*o.iconPath);
    const QImage image = path ? kit::KitImages::get(*path) : QImage();
    // A refused path and an image that cannot be had look the same, a red error glyph. The grey
    // question mark below is for options with no icon path at all.
    if (image.isNull()) return kit::PixelGlyphIcon(kit::PixelGlyph::error, z, QColor(0xFFF44336));
    return SizedBox::make({.width = z,
                           .height = z,
                           .child = RawImage::make({.image = image, .fit = BoxFit::Contain})});
  }
  return kit::PixelGlyphIcon(kit::PixelGlyph::help, z, QColor(0xFF9E9E9E));
}

// Plain abilities get a frame with the option's icon, and combined ones go to ActionSlot, which
// receives the whole action. The frame is a little smaller than its box: a size of 103 gives a
// frame of 100.
WidgetPtr RewardVisuals(const RewardOption& o, double s) {
  if (o.action && !o.action->asCombined()) {
    const auto look = kit::actionTypeLook(o.action->type);
    return SizedBox::make(
        {.width = s,
         .height = s,
         .child = kit::AbilityFrame::make({.frameType = look.frame,
                                           .rarity = o.action->rarity,
                                           .size = s / 1.03,
                                           .icon = rewardOptionIcon(o, 0.6 * s)})});
  }
  if (o.action) return kit::ActionSlot::make({.ability = o.action, .size = s});
  const QColor rarity = rewardRarityColor(o.rarity);
  if (o.item) {
    QColor glow = rarity;
    glow.setAlphaF(0.3f);
    // The glow is painted outside the square of size s, so a parent that clips closely would cut
    // it off.
    return Container::make(
        {.width = s,
         .height = s,
         .decoration =
             BoxDecoration{.color = QColor(0, 0, 0, 0x73),
                           .border = BorderSide{rarity, 2},
                           .borderRadius = BorderRadius::circular(8),
                           .boxShadow = {{.color = glow, .blurRadius = 10, .spreadRadius = 2}}},
         .child = Center(kit::ItemSprite::make({.item = o.item, .size = 0.75 * s}))});
  }
  // The portrait is built at size 64 and FittedBox scales it to the square, so the size asked for
  // does not change how the portrait is laid out.
  if (o.type == RewardType::character && o.characterSpecies)
    return SizedBox::make(
        {.width = s,
         .height = s,
         .child = FittedBox::make({.child = kit::FighterPortrait::make(
                                       {.species = QString::fromUtf8(nameOf(*o.characterSpecies)),
                                        .facingRight = true,
                                        .size = 64})})});
  // What is left, such as gold, xp or a character without a species, gets a neutral dark tile with
  // an amber edge; rarity plays no part in it.
  return Container::make(
      {.width = s,
       .height = s,
       .decoration = BoxDecoration{.color = QColor(0, 0, 0, 0x42),
                                   .border = BorderSide{QColor::fromRgba(0x66FFC107), 2},
                                   .borderRadius = BorderRadius::circular(8)},
       .child = Center(rewardOptionIcon(o, 0.6 * s))});
}

}  // namespace grivvet::app
