/*
 * Turns a fighter's stats into rows scaled to the height on offer, and a rank change into a small
 * arrow or a pulsing bubble. The panel derives one row height from its layout constraints, expands
 * the stats into a table of rows, and passes each row to a helper that builds icon, rolling value
 * and tooltip. The warm-up functions read the same table and tint constants, so what they prepare
 * matches what the rows ask for. A direction becomes an arrow kind before anything is painted, and
 * the bubble reuses that arrow widget.
 */
#include "kit/widgets/dashboard_stats_panel.h"

#include "core/curves.h"
#include "grivvet/ui/animation.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/particles_tooltip.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace grivvet::kit {
namespace {

// Fills a triangle that spans the whole size it is given: at 9 × 8 the up arrow has its tip at
// (4.5, 0) and its base from (0, 8) to (9, 8). Every kind but up takes the downward branch, so
// RankChangeArrow filters out none before it creates a painter.
class RankArrowPainter final : public ui::CustomPainter {
 public:
  explicit RankArrowPainter(RankArrow arrow) : arrow_(arrow) {}
  void paint(QPainter& p, QSizeF s) override {
    QPainterPath path;
    if (arrow_ == RankArrow::up) {
      path.moveTo(s.width() / 2, 0);
      path.lineTo(s.width(), s.height());
      path.lineTo(0, s.height());
    } else {
      path.moveTo(0, 0);
      path.lineTo(s.width(), 0);
      path.lineTo(s.width() / 2, s.height());
    }
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The dark copy goes first so that the coloured arrow covers all but its lower right edge.
    p.fillPath(path.translated(0.5, 1), QColor(0xFF1B110C));
    p.fillPath(path, rankArrowColor(arrow_));
    p.restore();
  }
  // A painter of another type fails the cast and forces a repaint; otherwise the arrow kind is the
  // only input that can change the picture.
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const RankArrowPainter*>(&old);
    return !o || o->arrow_ != arrow_;
  }

 private:
  RankArrow arrow_;
};

// Shared by statRow and warmStatsPanelIcons: a tint or blend mode changed in just one of them
// would leave the warmed sheet unused.
const QColor kStatIconTint(Qt::white);
constexpr BlendMode kStatIconBlend = BlendMode::SrcIn;

// All measures scale with r. At r = 36 the slot is 18 wide and the icon 36, shifted by -9, so it
// reaches 9 past the slot on each side while the row reserves room for the slot alone. A null
// sheet falls back to the lightning glyph in the row's own colour, the same shape for every stat.
ui::WidgetPtr statRow(const StatsPanelRow& row, double r, const QImage& icons,
                      std::optional<QString> description) {
  ui::WidgetPtr icon =
      icons.isNull()
          ? PixelGlyphIcon(PixelGlyph::lightning, r, row.color)
          : ui::CustomPaint::make({.painter = std::make_shared<SpriteIconPainter>(
                                       SpriteIconPainter::Args{.image = icons,
                                                               .row = row.iconRow,
                                                               .column = row.iconColumn,
                                                               .tint = kStatIconTint,
                                                               .blendMode = kStatIconBlend})});
  // The icon overflows its half-size slot evenly.
  auto slot = ui::SizedBox::make(
      {.width = 0.5 * r,
       .height = 0.5 * r,
       .child = ui::Stack::make(
           {.children = {ui::Positioned::make(
                {.left = -0.25 * r, .top = -0.25 * r, .width = r, .height = r, .child = icon})}})});
  // The spacer takes the free width, which pushes the value to the far end. The text scale follows
  // the row too: 0.00375 × 36 gives 0.135.
  auto strip = ui::Container::make(
      {.padding = ui::EdgeInsets::symmetric(12, 0),
       .height = r,
       .color = row.striped ? QColor(0, 0, 0, 31) : QColor(Qt::transparent),
       .child = ui::Row({.children = {ui::SizedBox::make({.width = 0.15 * r}), slot, ui::Spacer(),
                                      RollingStatValue::make({.value = int(row.value),
                                                              .textScale = 0.00375 * r,
                                                              .color = row.color,
                                                              .duration = 1.0})}})});
  return PixelStatTooltip::wrap(strip, row.label, description);
}

// Owns the controller behind the pulse. It is created in initState, before build hands it to the
// AnimatedBuilder, and is disposed with the state.
class RankUpBubbleState final : public ui::StateOf<RankUpBubble> {
 public:
  void initState() override {
    pulse_ = std::make_unique<ui::AnimationController>(context(), 0.9);
    pulse_->repeat(true);
  }
  void dispose() override { pulse_->dispose(); }
  // The arrow direction and the plus sign are fixed and do not depend on placesGained, so showing
  // the bubble only for a gain is the caller's decision.
  ui::WidgetPtr build(ui::BuildContext&) override {
    auto bubble = PixelDecoratedBox::make(
        {.decoration = {.color = QColor(0xFF43A047),
                        .border = {2, 6, QColor(0xFF1B110C), 2},
                        .shadows = {{.color = QColor(0, 0, 0, 0x73), .offset = {2, 2}}}},
         .child = ui::Padding::make(
             {.padding = ui::EdgeInsets::only(6, 5, 6, 3),
              .child = ui::Row(
                  {.mainAxisSize = ui::MainAxisSize::Min,
                   .spacing = 4,
                   .children = {
                       RankChangeArrow(1),
                       ui::Text::make(QStringLiteral("+%1").arg(widget().placesGained),
                                      {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                       .fontSize = 8,
                                       .color = QColor(Qt::white)})}})})});
    auto* self = this;
    // The bubble is built once and captured, so a tick only wraps it in a new scale: 0.94 at
    // controller value 0, up to 1.08 at value 1.
    return ui::AnimatedBuilder(*pulse_, [self, bubble](ui::BuildContext&) {
      return ui::Transform::scale(0.94 + 0.14 * Curves::easeInOut(self->pulse_->value()), bubble);
    });
  }

 private:
  std::unique_ptr<ui::AnimationController> pulse_;
};

}  // namespace

void warmStatsPanelIcons(const QImage& icons) {
  warmSpriteIconTint(icons, kStatIconTint, kStatIconBlend);
}

// Default stats suffice here because only the colours are read; a row added to the table is warmed
// without a change here.
void warmStatsPanelValues() {
  std::vector<QColor> colours;
  for (const auto& row : statsPanelRows({})) colours.push_back(row.color);
  warmBitmapTextGlyphs(colours, QStringLiteral("0123456789"));
}

// The factor leaves room for five rows and the 0.1 × r spacer above them: a height of 200 gives r
// = 36, so 180 + 3.6 = 183.6 is used and the rest becomes gaps.
std::optional<double> statsPanelRowHeight(double height) {
  if (height < 50) return std::nullopt;
  return 0.18 * height;
}

// After the colour come the icon's row and column in the sheet, then the stripe flag, which
// alternates down the panel. The fifth icon starts the sheet's second row.
std::vector<StatsPanelRow> statsPanelRows(const Stats& s) {
  return {{QStringLiteral("HP"), s.health, QColor(0xFFF44336), 0, 0, false},
          {QStringLiteral("AET"), s.energy, QColor(0xFFFFEB3B), 0, 1, true},
          {QStringLiteral("ATK"), s.attack, QColor(0xFFFF9800), 0, 2, false},
          {QStringLiteral("DEF"), s.defense, QColor(0xFF2196F3), 0, 3, true},
          {QStringLiteral("SPD"), s.speed, QColor(0xFF4CAF50), 1, 0, false}};
}

ui::WidgetPtr DashboardStatsPanel(const Fighter& fighter, QImage icons, const Stats& stats) {
  // Read now because fighter is only a reference, while the builder below runs later; it captures
  // this number and copies of the stats and icons instead.
  const int regen = int(fighter.energyRegenPerTurn());
  return ui::LayoutBuilder::make(
      [icons, stats, regen](ui::BuildContext&, const ui::BoxConstraints& c) {
        // An unbounded height counts as 0 and so yields an empty box, as does any height under the
        // minimum.
        const auto r = statsPanelRowHeight(c.hasBoundedHeight() ? c.maxHeight : 0);
        if (!r) return ui::SizedBox::shrink();
        ui::WidgetList rows{ui::SizedBox::make({.height = 0.1 * *r})};
        // The energy row is recognised by its label text, so renaming it in statsPanelRows without
        // changing it here would drop its description.
        for (const auto& row : statsPanelRows(stats))
          rows.push_back(statRow(row, *r, icons,
                                 row.label == QStringLiteral("AET")
                                     ? std::optional<QString>(aetherStatDescription(regen))
                                     : std::nullopt));
        return ui::Column({.mainAxisAlignment = ui::MainAxisAlignment::SpaceEvenly,
                           .crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                           .children = std::move(rows)});
      });
}

RankArrow rankArrowOf(std::optional<int> direction) {
  if (!direction || *direction == 0) return RankArrow::none;
  return *direction > 0 ? RankArrow::up : RankArrow::down;
}

// Anything but up gets red, none included, so callers rule out none first.
QColor rankArrowColor(RankArrow arrow) {
  return arrow == RankArrow::up ? QColor(0xFF43A047) : QColor(0xFFC62828);
}

// Without a change the marker still takes up a height of 8, but paints nothing.
ui::WidgetPtr RankChangeArrow(std::optional<int> direction) {
  const RankArrow arrow = rankArrowOf(direction);
  if (arrow == RankArrow::none) return ui::SizedBox::make({.height = 8});
  return ui::Padding::make(
      {.padding = ui::EdgeInsets::only(0, 2, 0, 0),
       .child = ui::SizedBox::make({.width = 9,
                                    .height = 8,
                                    .child = ui::CustomPaint::make(
                                        {.painter = std::make_shared<RankArrowPainter>(arrow)})})});
}

std::shared_ptr<ui::State> RankUpBubble::createState() const {
  return std::make_shared<RankUpBubbleState>();
}

}  // namespace grivvet::kit
