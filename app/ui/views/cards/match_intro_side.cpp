#include "ui/views/cards/match_intro_side.h"

#include "core/utils/logging.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/icons.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_flag.h"
#include "models/item.h"
#include "visuals/species_visual_config.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::app {

using namespace grivvet::ui;

QPainterPath diagonalClip(IntroSide side, QSizeF size) {
  const double w = size.width(), h = size.height();
  QPainterPath path;
  if (side == IntroSide::left) {
    path.moveTo(0, 0);
    path.lineTo(0.6 * w, 0);
    path.lineTo(0.4 * w, h);
    path.lineTo(0, h);
  } else {
    path.moveTo(0.6 * w, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h);
    path.lineTo(0.4 * w, h);
  }
  path.closeSubpath();
  return path;
}

IntroSideDelays introSideDelays(double positionFactor, IntroSide side) {
  IntroSideDelays d;
  d.base = int(positionFactor * 10000);
  const bool left = side == IntroSide::left;
  d.image = d.name = d.base;
  d.level = d.base + (left ? 500 : 1000);
  d.statFirst = d.base + (left ? 1000 : 1500);
  d.itemFirst = d.base + (left ? 7000 : 4000);
  d.moveFirst = d.base + (left ? 7500 : 4500);
  return d;
}

namespace {

const QColor kIntroOrange(0xFFFFAB40);
const QColor kIntroCyan(0xFF18FFFF);

QColor rarityColour(ItemRarity r) {
  switch (r) {
    case ItemRarity::common:
      return QColor(0xFF9E9E9E);
    case ItemRarity::rare:
      return QColor(0xFF448AFF);
    case ItemRarity::epic:
      return QColor(0xFFE040FB);
    case ItemRarity::legendary:
      return QColor(0xFFFFAB40);
  }
  return QColor(0xFF9E9E9E);
}

QColor darker(const QColor& c, double factor) {
  QColor hsl = c.toHsl();
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                          std::clamp(hsl.lightnessF() * factor, 0.0, 1.0));
}

struct TypeLook {
  QColor tint;
  StockIcon icon;
  QColor iconColour;
};
TypeLook lookOf(ActionType type) {
  switch (type) {
    case ActionType::attack:
      return {QColor(0xFFF44336), StockIcon::Fist, QColor(0xFFFF5252)};
    case ActionType::buff:
      return {QColor(0xFF2196F3), StockIcon::ArrowUp, QColor(0xFFFFFF00)};
    case ActionType::deploy:
      return {QColor(0xFF2196F3), StockIcon::Crosshair, QColor(0xFFE040FB)};
    case ActionType::zone:
      return {QColor(0xFFFF9800), StockIcon::Layers, QColor(0xFFFFAB40)};
    case ActionType::heal:
      return {QColor(0xFF4CAF50), StockIcon::Plaster, QColor(0xFFFF4081)};
  }
  return {QColor(0xFFF44336), StockIcon::Fist, QColor(0xFFFF5252)};
}

class DiagonalLinePainter final : public CustomPainter {
 public:
  void paint(QPainter& p, QSizeF size) override {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 12));
    p.drawLine(QPointF(0.6 * size.width(), -10), QPointF(0.4 * size.width(), size.height() + 10));
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

WidgetPtr maybeAnimate(bool skip, WidgetPtr child, int durationMs, int delayMs) {
  if (skip) return child;
  return kit::PopIn::make(
      {.child = std::move(child), .duration = durationMs / 1000.0, .delay = delayMs / 1000.0});
}

// The texts and boxes stay as they are once popped in while the ground scrolls under them every
// frame: each keeps its painting (a few pixels of margin for borders). Not the turned name: its
// turned glyphs, drawn into a layer, would pick a neighbouring texel here and there.
WidgetPtr popIn(bool skip, WidgetPtr child, int durationMs, int delayMs) {
  return maybeAnimate(skip, LayerCache::make({.child = std::move(child), .overflow = 16}),
                      durationMs, delayMs);
}

WidgetPtr statRow(const MatchIntroSideArgs& a, int i, std::int64_t value) {
  static const QColor colours[] = {QColor(0xFFF44336), QColor(0xFFFFEB3B), QColor(0xFFFF9800),
                                   QColor(0xFF2196F3), QColor(0xFF4CAF50)};
  static const StockIcon icons[] = {StockIcon::Heart, StockIcon::Lightning, StockIcon::Fist,
                                    StockIcon::Shield, StockIcon::Running};
  WidgetPtr icon;
  if (!a.statsIcons.isNull()) {
    icon = kit::SpriteIcon(a.statsIcons, i, 40);
  } else {
    icon = DecoratedBox::make(
        {.decoration = {.color = QColor(0, 0, 0, 128),
                        .border = BorderSide{.color = Qt::white, .width = 1},
                        .shape = BoxShape::Circle},
         .child = Padding::make(
             {.padding = EdgeInsets::all(4),
              .child = Icon::make({.icon = icons[i], .size = 36, .color = colours[i]})})});
  }
  auto text = kit::BitmapText::make(
      {.text = QString::number(value), .scale = 0.2, .color = colours[i], .letterSpacing = -5});
  const bool left = a.side == IntroSide::left;
  return Row({.mainAxisSize = MainAxisSize::Min,
              .children = left ? std::vector<WidgetPtr>{icon, SizedBox::make({.width = 2}), text}
                               : std::vector<WidgetPtr>{text, SizedBox::make({.width = 2}), icon}});
}

WidgetPtr itemBox(const MatchIntroSideArgs& a, ItemPtr item) {
  const QColor c = rarityColour(item->rarity);
  WidgetPtr sprite;
  const QString sheetKey = QString::fromStdString(item->iconSheet);
  if (a.icons && a.icons->contains(sheetKey))
    sprite = kit::SpriteIcon(a.icons->value(sheetKey), int(item->iconIndex), 44);
  else
    sprite = Icon::make({.icon = StockIcon::Shield, .size = 32, .color = c});
  auto onItem = a.onItem;
  auto box = kit::PixelDecoratedBox::make(
      {.decoration = {.color = darker(c, 0.7),
                      .border = {.step = 2, .cornerRadius = 12, .color = c, .strokeWidth = 3}},
       .child = SizedBox::make(
           {.width = 52,
            .height = 52,
            .child = Padding::make({.padding = EdgeInsets::all(4), .child = Center(sprite)})})});
  return Padding::make({.padding = EdgeInsets::symmetric(4, 0),
                        .child = kit::GrivvetGestureDetector::make(
                            {.child = box, .onTap = [onItem, item] {
                               Debug::log(QStringLiteral("Item tapped: ") +
                                              QString::fromStdString(item->name),
                                          QStringLiteral("MatchIntroSide"));
                               if (onItem) onItem(item);
                             }})});
}

// The ability's rarity frame with its symbol (the loadout's ability frame takes this place).
WidgetPtr abilityEntry(const MatchIntroSideArgs& a, ActionPtr action, double size) {
  const auto look = lookOf(action->type);
  WidgetPtr symbol;
  const QString sheetKey = QString::fromStdString(action->assetPath());
  if (a.icons && a.icons->contains(sheetKey))
    symbol = kit::SpriteIcon(a.icons->value(sheetKey), int(action->assetIndex()), size * 0.6);
  else
    symbol = Icon::make({.icon = look.icon, .size = 48, .color = look.iconColour});
  auto frame = kit::PixelDecoratedBox::make(
      {.decoration = {.color = darker(look.tint, 0.4),
                      .border = {.step = 3,
                                 .cornerRadius = 12,
                                 .color = rarityColour(action->rarity),
                                 .strokeWidth = 4}},
       .child = SizedBox::make({.width = size, .height = size, .child = Center(symbol)})});
  auto onAbility = a.onAbility;
  return kit::GrivvetGestureDetector::make({.child = frame, .onTap = [onAbility, action] {
                                              Debug::log(QStringLiteral("Icon tapped for ") +
                                                             QString::fromStdString(action->name),
                                                         QStringLiteral("MatchIntroSide"));
                                              if (onAbility) onAbility(action);
                                            }});
}

}  // namespace

WidgetPtr diagonalLine() {
  return IgnorePointer::make(
      CustomPaint::make({.painter = std::make_shared<DiagonalLinePainter>()}));
}

WidgetPtr matchIntroSide(const MatchIntroSideArgs& a) {
  const Fighter& f = *a.fighter;
  const bool left = a.side == IntroSide::left;
  const auto d = introSideDelays(a.factor, a.side);
  const double W = 1280, H = 720;

  // The fighter's intro art, scaled and moved by its species' intro placement.
  const auto& config = visuals::getMatchIntroConfig(f.species);
  const QString species =
      QString::fromUtf8(nameOf(f.species).data(), qsizetype(nameOf(f.species).size()));
  WidgetPtr image = kit::PixelImage::make(
      {.assetPath = QStringLiteral("assets/images/characters/%1/intro.png").arg(species),
       .fit = BoxFit::Contain,
       .alignment = left ? Alignment::centerRight() : Alignment::centerLeft(),
       .errorBuilder = [](BuildContext&) {
         QColor c(Qt::white);
         c.setAlphaF(0.54);
         return Center(Icon::make({.icon = StockIcon::Person, .size = 150, .color = c}));
       }});
  image = Transform::translate(config.offset, Transform::scale(config.scale, image));
  if (!left) image = Transform::mirror(image);
  image = Padding::make({.padding = EdgeInsets::only(0, 60), .child = image});
  image = Positioned::make({.left = left ? -0.03 * W : 0.0,
                            .top = 0,
                            .right = left ? 0.0 : -0.03 * W,
                            .bottom = 0,
                            .child = maybeAnimate(a.skip, image, 600, d.image)});

  auto nameText = Transform::rotate(
      left ? 0.1 : -0.1, kit::BitmapText::make({.text = QString::fromStdString(f.name).toUpper(),
                                                .scale = 0.6,
                                                .color = left ? kIntroOrange : kIntroCyan,
                                                .letterSpacing = -10,
                                                .maxWidth = (left ? 0.8 : 0.56) * (0.6 * W - 90),
                                                .fitToWidth = true}));
  auto name = Positioned::make(
      {.left = left ? 30.0 : 60.0,
       .top = 0,
       .right = left ? 0.0 : 30.0,
       .height = 0.4 * H,
       .child = maybeAnimate(
           a.skip,
           Align::make({.alignment = left ? Alignment::center() : Alignment::centerRight(),
                        .child = nameText}),
           500, d.name)});

  // Level row, stats, items and moves.
  std::vector<WidgetPtr> levelParts;
  if (f.countryCode) {
    levelParts.push_back(kit::PixelFlag(QString::fromStdString(*f.countryCode), 20));
    levelParts.push_back(SizedBox::make({.width = 6}));
  }
  levelParts.push_back(kit::BitmapText::make({.text = QStringLiteral("LV %1").arg(f.level),
                                              .scale = 0.25,
                                              .color = QColor(0xFFFFEB3B),
                                              .letterSpacing = -5}));
  const auto cross = left ? CrossAxisAlignment::Start : CrossAxisAlignment::End;
  std::vector<WidgetPtr> column;
  column.push_back(popIn(
      a.skip,
      Padding::make({.padding = EdgeInsets::all(5),
                     .child = Row({.mainAxisSize = MainAxisSize::Min, .children = levelParts})}),
      500, d.level));
  const Stats s = f.totalStats();
  const std::int64_t values[] = {s.health, s.energy, s.attack, s.defense, s.speed};
  for (int i = 0; i < 5; ++i)
    column.push_back(popIn(a.skip, statRow(a, i, values[i]), 300, d.stat(i)));
  column.push_back(SizedBox::make({.height = 15}));

  const auto eq = f.equipment();
  std::vector<ItemPtr> gear;
  for (const auto& it : {eq.head(), eq.body(), eq.mainHand(), eq.secondary()})
    if (it) gear.push_back(it);
  if (!left) std::reverse(gear.begin(), gear.end());
  std::vector<WidgetPtr> items;
  for (std::size_t k = 0; k < gear.size(); ++k)
    items.push_back(popIn(a.skip, itemBox(a, gear[k]), 500, d.item(int(k))));
  column.push_back(Padding::make(
      {.padding = EdgeInsets::symmetric(0, 4),
       .child = SizedBox::make(
           {.height = 52, .child = Row({.mainAxisSize = MainAxisSize::Min, .children = items})})}));
  column.push_back(SizedBox::make({.height = 20}));

  std::vector<WidgetPtr> moves;
  const auto actions = f.actions();
  for (std::size_t k = 0; k < actions.size(); ++k)
    moves.push_back(popIn(a.skip, abilityEntry(a, actions[k], 129), 600, d.move(int(k))));
  column.push_back(Row({.mainAxisSize = MainAxisSize::Min, .children = moves}));

  auto stats = Positioned::make(
      {.left = left ? std::optional<double>(20) : std::nullopt,
       .right = left ? std::nullopt : std::optional<double>(20),
       .bottom = 30,
       .child = Column(
           {.crossAxisAlignment = cross, .mainAxisSize = MainAxisSize::Min, .children = column})});

  auto fighterBox = Positioned::make({.left = left ? std::optional<double>(0) : std::nullopt,
                                      .top = 0,
                                      .right = left ? std::nullopt : std::optional<double>(0),
                                      .width = 0.6 * W,
                                      .height = H,
                                      .child = Stack::make({.children = {image, name, stats}})});

  return Stack::make(
      {.fit = StackFit::Expand,
       .children = {kit::AnimatedBackground::make(
                        {.theme = a.theme, .pattern = a.pattern, .direction = left ? -1.0 : 1.0}),
                    fighterBox}});
}

}  // namespace grivvet::app
