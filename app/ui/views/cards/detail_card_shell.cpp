/*
 * Composes the pop-up card from finished widgets: DetailCardShell puts the icon, name, text,
 * badges, stats, effects and footer in one scrolling column inside a titled panel, over a layer
 * that takes the closing tap. DetailStatItem and EffectDisplay make the entries callers pass in as
 * stats and effects, and statsGrid splits the stats into rows by the counts from detailStatRows.
 * The functions keep no state between calls. Sprites are looked up at each build, so a stat built
 * before the sheets are there has no icon until it is built again.
 */
#include "ui/views/cards/detail_card_shell.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/scroll.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/particles_tooltip.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

#include <cmath>

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

// The line height is left unset; callers that need one merge it in, as the description does with
// 1.6.
TextStyle cardText(double size, QColor color, std::optional<int> weight = std::nullopt) {
  return {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
          .fontSize = size,
          .fontWeight = weight,
          .color = color};
}

// One running index walks the stats across all rows, so the counts from detailStatRows must add up
// to stats.size(); a larger sum would read past the end. Five stats give rows of 2, 2 and 1:
// indices 0 and 1, 2 and 3, then 4.
WidgetPtr statsGrid(const WidgetList& stats) {
  if (stats.empty()) return SizedBox::shrink();
  WidgetList rows;
  std::size_t next = 0;
  for (int inRow : detailStatRows(int(stats.size()))) {
    WidgetList cells;
    // The odd last stat of five or more is centred across the full width. A single stat on its own
    // takes the Expanded path below instead.
    if (inRow == 1 && stats.size() > 3) {
      rows.push_back(Center(stats[next++]));
      continue;
    }
    for (int i = 0; i < inRow; ++i) cells.push_back(Expanded(Center(stats[next++])));
    rows.push_back(Row({.children = std::move(cells)}));
  }
  return Column({.mainAxisSize = MainAxisSize::Min, .spacing = 12, .children = std::move(rows)});
}

}  // namespace

// Callers must test the result with isNull() before drawing, since a missing sheet map gives a
// null image rather than an error.
QImage loadedSheet(const QString& key) {
  const auto sheets = AppAssetLoader::spriteSheets();
  return sheets ? sheets->value(key) : QImage();
}

// The counts always add up to count, which statsGrid relies on: 3 gives {3}, 4 gives {2, 2}, 7
// gives {2, 2, 2, 1}. Zero or less gives no rows, which also keeps the size cast below from seeing
// a negative number.
std::vector<int> detailStatRows(int count) {
  if (count <= 0) return {};
  if (count <= 3) return {count};
  std::vector<int> rows(std::size_t(count / 2), 2);
  if (count % 2) rows.push_back(1);
  return rows;
}

WidgetPtr DetailCardShell(DetailCardShellArgs a) {
  WidgetList body;
  body.push_back(Center(a.icon ? a.icon : SizedBox::shrink()));
  body.push_back(SizedBox::make({.height = 8}));
  // The width limit is a literal 80 below kDetailCardWidth (456 - 376), so a change to that
  // constant does not carry over to the name.
  body.push_back(Center(kit::BitmapText::make({.text = a.name.toUpper(),
                                               .scale = 0.35,
                                               .letterSpacing = -20,
                                               .maxWidth = 376,
                                               .fitToWidth = true})));
  body.push_back(SizedBox::make({.height = 8}));
  body.push_back(Text::make({.text = a.description,
                             .style = cardText(8, QColor(0xFFDCC6B3)).merge({.height = 1.6}),
                             .textAlign = TextAlign::Center}));
  if (!a.rowBadges.empty()) {
    body.push_back(SizedBox::make({.height = 8}));
    body.push_back(Row({.mainAxisAlignment = MainAxisAlignment::Center,
                        .mainAxisSize = MainAxisSize::Min,
                        .spacing = 8,
                        .children = a.rowBadges}));
  }
  body.push_back(SizedBox::make({.height = 10}));
  // The band is drawn even without stats; statsGrid then returns an empty box and only the padding
  // of 10 on each side remains.
  body.push_back(Container::make({.padding = EdgeInsets::all(10),
                                  .color = QColor(0, 0, 0, 0x42),
                                  .child = statsGrid(a.stats)}));
  body.push_back(SizedBox::make({.height = 10}));
  for (auto& e : a.effects) body.push_back(e);
  if (a.footer) {
    body.push_back(SizedBox::make({.height = 8}));
    body.push_back(Center(a.footer));
  }
  // The panel grows with its content up to a height of 640, beyond which the column scrolls. The
  // corner and level badges are added after it as siblings, so they are painted over the panel and
  // stay put while the body scrolls.
  WidgetList corners{kit::GrivvetPanel::make(
      {.title = a.title.toUpper(),
       .child =
           ScrollView::make({.child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                                              .mainAxisSize = MainAxisSize::Min,
                                              .children = std::move(body)})}),
       .width = kDetailCardWidth,
       .constraints = BoxConstraints{0, kDetailCardWidth, 0, 640}})};
  if (a.cornerBadge)
    corners.push_back(Positioned::make({.top = 10, .right = 10, .child = a.cornerBadge}));
  if (a.levelBadge)
    corners.push_back(Positioned::make({.left = 10, .top = 10, .child = a.levelBadge}));
  // The tap comes long after this function has returned, so the handler needs its own copy of the
  // callback.
  auto onClose = a.onClose;
  // Order matters here: the closing layer lies beneath and the card on top. The card's own
  // detector has an empty handler and is opaque so that it swallows taps on the panel; without it
  // they would fall through and close the card.
  return Stack::make(
      {.fit = StackFit::Expand,
       .children = {GestureDetector::make({.onTap =
                                               [onClose] {
                                                 // Calling an empty std::function throws, so a card
                                                 // without onClose just absorbs the tap.
                                                 if (onClose) onClose();
                                               },
                                           .behavior = HitTestBehavior::Opaque,
                                           .child = SizedBox::expand()}),
                    Center(GestureDetector::make(
                        {.onTap = [] {},
                         .behavior = HitTestBehavior::Opaque,
                         .child = Stack::make({.children = std::move(corners)})}))}});
}

WidgetPtr DetailStatItem(DetailStatArgs a) {
  WidgetList row;
  const QImage stats = loadedSheet(QStringLiteral("stats_icons"));
  // Without the sheet both the icon and its marker are dropped, and the value stands alone.
  if (!stats.isNull()) {
    WidgetList layers{kit::SpriteIcon(stats, a.iconIndex, 48)};
    // The marker is 26 wide and hangs 13 over the right side, so it is centred on the icon's right
    // edge: it spans 35 to 61 on an icon 48 wide.
    if (a.marker)
      layers.push_back(Positioned::make(
          {.top = 16, .right = -13, .width = 26, .height = 26, .child = a.marker}));
    row.push_back(
        SizedBox::make({.width = 48, .height = 48, .child = Stack::make({.children = layers})}));
    row.push_back(SizedBox::make({.width = 8}));
  }
  row.push_back(kit::BitmapText::make({.text = a.value, .scale = 0.22, .color = a.color}));
  return kit::PixelStatTooltip::wrap(
      Row({.mainAxisSize = MainAxisSize::Min, .children = std::move(row)}), a.statKey);
}

// The parts are appended in a fixed order. A DoT described as "Burns" with a duration of 3 and 5
// damage per turn reads "Burns. Lasts 3 turns. (5 DMG)". A duration of 1 or less is not mentioned.
QString effectDisplayText(const StatusEffect& e) {
  QString text = QString::fromStdString(e.description.str());
  if (e.duration() > 1) text += QStringLiteral(". Lasts %1 turns.").arg(e.duration());
  if (e.is<DoTEffect>()) {
    text += QStringLiteral(" (%1 DMG)").arg(e.as<DoTEffect>().damagePerTurn);
  } else if (e.is<HealOverTimeEffect>()) {
    text += QStringLiteral(" (%1 HP)").arg(e.as<HealOverTimeEffect>().healAmount);
  } else if (e.is<DamageBuffEffect>()) {
    const auto& b = e.as<DamageBuffEffect>();
    // Rounded: a multiplier of 1.2 reads +20, not the +19 its binary value truncates to.
    if (b.multiplier != 1.0)
      text += QStringLiteral(" (+%1%)").arg(std::lround((b.multiplier - 1) * 100));
    // This follows the percentage rather than replacing it: a multiplier of 1.2 with a flat bonus
    // of 5 reads " (+20%) (+5)".
    if (b.flatBonus > 0) text += QStringLiteral(" (+%1)").arg(b.flatBonus);
  }
  return text;
}

// Kinds not listed share the brown of the default case, and because of that default the compiler
// will not point out a newly added kind.
QColor effectKindColor(const StatusEffect& e) {
  switch (e.kind()) {
    case EffectKind::UniquePassive:
      return QColor(0xFFFFB74D);
    case EffectKind::HealOverTime:
      return QColor(0xFF689F38);
    case EffectKind::Stun:
      return QColor(0xFFFF7043);
    case EffectKind::AutoAttack:
      return QColor(0xFF00ACC1);
    case EffectKind::Reflect:
      return QColor(0xFFE57373);
    case EffectKind::DamageBuff:
      return QColor(0xFF5C6BC0);
    case EffectKind::DoT:
      return QColor(0xFF8E24AA);
    default:
      return QColor(0xFF6D4C41);
  }
}

WidgetPtr EffectDisplay(const StatusEffect& e) {
  const QColor kind = effectKindColor(e);
  // darker(111) divides the colour's brightness by 1.11, so the rim is about a tenth darker than
  // the chip's face in every kind's colour.
  auto chip = kit::PixelDecoratedBox::make(
      {.decoration = {.color = kind, .border = {1, 2, kind.darker(111), 2}},
       .child = SizedBox::make({.width = 16, .height = 16})});
  // The name takes the width left over and is cut with an ellipsis, so a long one cannot push the
  // chip out of the row.
  auto title =
      Row({.children = {Expanded(Text::make({.text = QString::fromStdString(e.name.str()).toUpper(),
                                             .style = cardText(9, QColor(0xFF41291C), 700),
                                             .maxLines = 1,
                                             .overflow = TextOverflow::Ellipsis,
                                             .softWrap = false})),
                        SizedBox::make({.width = 6}), chip}});
  auto text = Text::make({.text = effectDisplayText(e),
                          .style = cardText(7, QColor(0xFF5D4037)).merge({.height = 1.5}),
                          .maxLines = 2,
                          .overflow = TextOverflow::Ellipsis});
  // The plaque's height is fixed at 90, which is why the title is held to one line and the text to
  // two. The dark box beneath is its shadow: the negative right and bottom offsets shift it by 4
  // and 10 without changing its size. Its colour goes through fromRgba because the plain QColor
  // constructor ignores the alpha byte, here 0x99 or 60 %.
  return Padding::make(
      {.padding = EdgeInsets::only(0, 0, 0, 8),
       .child = SizedBox::make(
           {.height = 90,
            .child = Stack::make(
                {.children = {
                     Positioned::make(
                         {.left = 4,
                          .top = 10,
                          .right = -4,
                          .bottom = -10,
                          .child = DecoratedBox::make(
                              {.decoration = {.color = QColor::fromRgba(0x991B110C),
                                              .borderRadius = BorderRadius::circular(8)}})}),
                     Positioned::fill(kit::ThreeSliceBox::make(
                         {.child = Padding::make(
                              {.padding = EdgeInsets::symmetric(28, 14),
                               .child = Column({.mainAxisAlignment = MainAxisAlignment::Center,
                                                .crossAxisAlignment = CrossAxisAlignment::Start,
                                                .spacing = 6,
                                                .children = {title, text}})})}))}})})});
}

WidgetPtr detailBadge(const QString& label, QColor face, QColor rim, WidgetPtr icon) {
  return kit::GrivvButton::make({.label = label,
                                 .icon = std::move(icon),
                                 .faceColor = face,
                                 .rimColor = rim,
                                 .height = 36,
                                 .fontSize = 7});
}

}  // namespace grivvet::app
