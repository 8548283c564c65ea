#include "ui/views/cards/match_intro_side.h"

#include "canvas/pixel_runs.h"
#include "core/utils/logging.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/icons.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/nearest_blit.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_flag.h"
#include "models/item.h"
#include "visuals/species_visual_config.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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

// The divider: from (0.6 w, -10) to (0.4 w, h + 10), 12 wide, antialiased.
void strokeDivider(QPainter& p, QSizeF size) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 12));
  p.drawLine(QPointF(0.6 * size.width(), -10), QPointF(0.4 * size.width(), size.height() + 10));
}

// Where a divider lands on a device; a kept coverage serves only the very same placement.
struct DividerPlacement {
  double width = 0, height = 0;
  QTransform device;
  QRect clip;  // device pixels the painter may touch
  QSize deviceSize;
  bool operator==(const DividerPlacement& o) const {
    return width == o.width && height == o.height && device == o.device && clip == o.clip &&
           deviceSize == o.deviceSize;
  }
};

// The stroke's coverage of each device row it touches, as the raster engine computed it.
struct DividerCoverage {
  DividerPlacement at;
  int top = 0;
  std::vector<int> left;   // per row: the device column of its first coverage
  std::vector<int> start;  // per row: where its coverages begin in `cover`; one more at the end
  std::vector<uchar> cover;
};

// The divider lies still under grounds that scroll every frame, and each half draws it: Qt would
// rasterize the stroke twice a frame. Its coverage is kept instead and blended black into the
// device the way the engine blends an opaque colour under a coverage c (c over the pixel, the
// pixel scaled by 255 - c), so the pixels are the engine's. A placement is kept on its second
// sighting: one that changes every frame (a half sliding in) is stroked as before.
class DividerCoverages {
 public:
  bool paint(QPainter& p, QSizeF size) {
    const std::optional<DividerPlacement> at = placementOf(p, size);
    if (!at) return false;
    const DividerCoverage* kept = find(*at);
    if (!kept) {
      if (!(seenOnce_ && *seenOnce_ == *at)) {
        seenOnce_ = *at;
        return false;
      }
      kept = &keep(*at);
    }
    blend(*static_cast<QImage*>(p.device()), *kept);
    return true;
  }

 private:
  static std::optional<DividerPlacement> placementOf(const QPainter& p, QSizeF size) {
    const QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image || !p.paintEngine() ||
        p.paintEngine()->type() != QPaintEngine::Raster || p.opacity() < 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
      return std::nullopt;
    const auto* image = static_cast<const QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_RGB32)
      return std::nullopt;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale) return std::nullopt;
    const std::optional<QRect> clip = kit::deviceClipRect(p);
    if (!clip || clip->isEmpty()) return std::nullopt;
    return DividerPlacement{size.width(), size.height(), t, *clip, image->size()};
  }

  const DividerCoverage* find(const DividerPlacement& at) const {
    for (const DividerCoverage& c : kept_)
      if (c.at == at) return &c;
    return nullptr;
  }

  // Strokes once into a mask in device pixels: the engine's cut of the line at the clip and its
  // fixed-point steps depend on where the line lies, so the mask is not moved to its corner.
  // Its columns end past the stroke's reach, or at the clip's side when the stroke crosses it.
  const DividerCoverage& keep(const DividerPlacement& at) {
    const QRect clip = at.clip;
    const double pad = 10 * std::max(std::abs(at.device.m11()), std::abs(at.device.m22())) + 2;
    const QRectF reach = at.device.mapRect(
        QRectF(QPointF(0.4 * at.width, -10), QPointF(0.6 * at.width, at.height + 10)));
    int left = int(std::floor(reach.left() - pad)), right = int(std::ceil(reach.right() + pad));
    if (left < clip.left() || right > clip.right()) {
      left = clip.left();
      right = clip.right();
    }
    const QRect area(QPoint(left, clip.top()), QPoint(right, clip.bottom()));
    QImage mask(area.right() + 1, area.bottom() + 1, QImage::Format_Alpha8);
    mask.fill(0);
    {
      QPainter mp(&mask);
      if (clip != QRect(QPoint(), at.deviceSize)) mp.setClipRect(clip);
      mp.setTransform(at.device);
      strokeDivider(mp, QSizeF(at.width, at.height));
    }
    DividerCoverage c;
    c.at = at;
    c.top = area.top();
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const uchar* row = mask.constScanLine(y);
      int first = area.left(), last = area.right() + 1;
      while (first < last && row[first] == 0) ++first;
      while (last > first && row[last - 1] == 0) --last;
      c.left.push_back(first);
      c.start.push_back(int(c.cover.size()));
      c.cover.insert(c.cover.end(), row + first, row + last);
    }
    c.start.push_back(int(c.cover.size()));
    // Two halves share one placement; a third is a page that moved on.
    if (kept_.size() == 2) kept_.erase(kept_.begin());
    kept_.push_back(std::move(c));
    return kept_.back();
  }

  static void blend(QImage& device, const DividerCoverage& c) {
    // constBits: the painter writes into this very buffer; bits() could detach it.
    auto* bits = const_cast<uchar*>(device.constBits());
    const qsizetype stride = device.bytesPerLine();
    for (std::size_t r = 0; r + 1 < c.start.size(); ++r) {
      auto* out = reinterpret_cast<QRgb*>(bits + stride * (c.top + qsizetype(r))) + c.left[r];
      const uchar* in = c.cover.data() + c.start[r];
      const int n = c.start[r + 1] - c.start[r];
      for (int i = 0; i < n; ++i) {
        const uint k = in[i];
        if (k == 255)
          out[i] = 0xff000000u;
        else if (k)
          out[i] = blendOver(QRgb(k << 24), out[i]);
      }
    }
  }

  std::vector<DividerCoverage> kept_;
  std::optional<DividerPlacement> seenOnce_;
};

DividerCoverages& dividerCoverages() {
  static DividerCoverages coverages;
  return coverages;
}

class DiagonalLinePainter final : public CustomPainter {
 public:
  void paint(QPainter& p, QSizeF size) override {
    if (!dividerCoverageKept || !dividerCoverages().paint(p, size)) strokeDivider(p, size);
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
       // The right half's box is mirrored as a whole: its picture, aligned right before the flip,
       // lands centre-left by the diagonal instead of under the stat column.
       .alignment = Alignment::centerRight(),
       .errorBuilder = [](BuildContext&) {
         QColor c(Qt::white);
         c.setAlphaF(0.54);
         return Center(Icon::make({.icon = StockIcon::Person, .size = 150, .color = c}));
       }});
  image = Transform::scale(config.scale, image);
  if (!left) image = Transform::mirror(image);
  image = Transform::translate(config.offset, image);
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

  // The ground cuts itself to the half (its pixels go straight into the device); the fighter
  // reaches past the line and is clipped.
  auto shape = [side = a.side](QSizeF s) { return diagonalClip(side, s); };
  return Stack::make({.fit = StackFit::Expand,
                      .children = {kit::AnimatedBackground::make({.theme = a.theme,
                                                                  .pattern = a.pattern,
                                                                  .direction = left ? -1.0 : 1.0,
                                                                  .clipper = shape}),
                                   Clip::path(shape, Stack::make({.fit = StackFit::Expand,
                                                                  .children = {fighterBox}}))}});
}

}  // namespace grivvet::app
