#include "ui/views/cards/fighter_detail_view.h"

#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/pixel_border.h"
#include "models/species.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {
WidgetPtr withFightAndFullFighter(FighterDetailViewArgs a);
}  // namespace

WidgetPtr fighterDetailView(FighterDetailViewArgs a) {
  if (a.onFight || a.loadFullFighter) return withFightAndFullFighter(std::move(a));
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

// ----- FIGHT and the full fighter

namespace {

class FullFighterDetail final : public StatefulWidget {
 public:
  explicit FullFighterDetail(FighterDetailViewArgs a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  FighterDetailViewArgs args;
};

class FullFighterDetailState final : public StateOf<FullFighterDetail> {
 public:
  void initState() override {
    fighter_ = widget().args.fighter;
    if (widget().args.loadFullFighter) startUnawaited(loadFullFighter());
  }

  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    WidgetList layers = {fighterDetailView({.fighter = *fighter_,
                                            .onClose = a.onClose,
                                            .fromLeft = a.fromLeft,
                                            .skipAnimation = a.skipAnimation})};
    if (a.onFight)
      layers.push_back(Positioned::make(
          {.left = 0,
           .right = 0,
           .bottom = 40,
           .child = Center(kit::LeagueButton::make({.label = QStringLiteral("FIGHT"),
                                                    .onPressed = a.onFight,
                                                    .width = 180,
                                                    .height = 70,
                                                    .fontSize = 22,
                                                    .key = Key("detail_fight")}))}));
    return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
  }

 private:
  QCoro::Task<void> loadFullFighter() {
    auto alive = keepAlive();
    try {
      GRIVVET_AWAIT(auto full =, widget().args.loadFullFighter());
      if (full && mounted()) setState([&] { fighter_ = std::move(*full); });
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("FighterDetailView full fighter load error: ") +
                       QString::fromUtf8(e.what()),
                   describeError(e));
    }
  }

  std::optional<Fighter> fighter_;
};

std::shared_ptr<State> FullFighterDetail::createState() const {
  return std::make_shared<FullFighterDetailState>();
}

WidgetPtr withFightAndFullFighter(FighterDetailViewArgs a) {
  return std::make_shared<FullFighterDetail>(std::move(a));
}

}  // namespace

}  // namespace grivvet::app
