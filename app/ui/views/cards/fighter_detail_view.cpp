#include "ui/views/cards/fighter_detail_view.h"

#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/pixel_border.h"
#include "models/species.h"

namespace grivvet::app {

using namespace grivvet::ui;

WidgetPtr fighterDetailView(FighterDetailViewArgs a) {
  const auto& f = a.fighter;
  const auto stats = f.totalStats();
  auto text = [](QString s, double size, QColor c) {
    return Text::make({.text = std::move(s),
                       .style = {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                                 .fontSize = size,
                                 .color = c}});
  };
  const auto species =
      QString::fromUtf8(nameOf(f.species).data(), qsizetype(nameOf(f.species).size()));
  WidgetList rows = {
      kit::FighterPortrait::make({.species = species, .facingRight = a.fromLeft, .size = 128.0}),
      SizedBox::make({.height = 12}),
      text(QString::fromStdString(f.name).toUpper(), 14, Qt::white),
      SizedBox::make({.height = 6}),
      text(QStringLiteral("LV %1").arg(f.level), 10, QColor(0xFFFFEB3B)),
      SizedBox::make({.height = 12}),
  };
  const std::pair<const char*, long long> lines[] = {{"HP", stats.health},
                                                     {"AET", f.baseMaxEnergy()},
                                                     {"ATK", stats.attack},
                                                     {"DEF", stats.defense},
                                                     {"SPD", stats.speed}};
  for (const auto& [label, value] : lines) {
    rows.push_back(
        text(QStringLiteral("%1  %2").arg(QLatin1String(label)).arg(value), 9, QColor(0xFFDCEDC8)));
    rows.push_back(SizedBox::make({.height = 4}));
  }
  auto panel = kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xF01B110C), .border = {2, 8, QColor(0xFF815C4C), 3}},
       .padding = EdgeInsets::all(20),
       .child = Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(rows)})});
  auto close = a.onClose;
  return Stack::make(
      {.fit = StackFit::Expand,
       .children = {GestureDetector::make({.onTap =
                                               [close] {
                                                 if (close) close();
                                               },
                                           .behavior = HitTestBehavior::Opaque,
                                           .child = ColoredBox(QColor(0, 0, 0, 0x99))}),
                    Align::make({.alignment = a.fromLeft ? Alignment{-0.6, 0} : Alignment{0.6, 0},
                                 .child = panel})}});
}

}  // namespace grivvet::app
