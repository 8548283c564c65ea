/*
 * Lays out the dashboard's panel for one fighter: level, name, gold and XP boxes over a live scene
 * of the fighter standing, with a burst of rays behind both at a level-up. The panel's state reads
 * the fighter and flags from its widget's arguments and hands plain values down to the boxes. The
 * level, gold and XP boxes have states of their own that compare old and new values on an update
 * and run an animation for the difference. The scene is owned by the panel's state and lent to the
 * tree as a raw pointer, so a replaced scene has to outlive the frame that drops it. Taps on gold
 * or XP finish the running count before the caller hears of them.
 */
#include "ui/views/dashboard/dashboard_character_panel.h"

#include "components/fighter_component.h"
#include "core/services/app_asset_loader.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "engine/position_component.h"
#include "engine/sprite_component.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/game_widget.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "kit/widgets/slice_box.h"
#include "models/species.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include <cmath>

namespace grivvet::app {

using namespace grivvet::ui;

// The need grows by 100 a level: level 7 needs 700. Level 0 or a negative level still gives 100,
// so the result is a usable divisor for the bar.
std::int64_t characterPanelXpToNextLevel(std::int64_t level) {
  return std::max<std::int64_t>(level * 100, 100);
}

// The shorter side decides: a 400 by 300 viewport gives 300 * 0.9 / 256, about 1.05. The clamp
// holds an empty viewport at 0.5 and stops growth at 3.0, reached at a side of about 853.
double dashboardPreviewScale(QSizeF viewport) {
  return std::clamp(std::min(viewport.width(), viewport.height()) * 0.9 / 256.0, 0.5, 3.0);
}

// They go straight onto the page, placed as a layer of the box would be (on whole device pixels,
// at the scale the page is drawn at), so they fill the very pixels such a layer showed: a layer
// the size of the screen cost every frame a clear and a copy of it, and its first frame the
// faulting in of fresh memory.
void paintLevelUpSunburst(QPainter& painter, QSizeF size, QColor color, double angle,
                          double scale) {
  if (size.isEmpty() || scale <= 0 || color.alpha() == 0) return;
  // The painter's scale and the box's corner are taken from the device transform before it is
  // replaced below. The floor of 1e-6 keeps the scale above zero for a collapsed transform.
  const QTransform device = painter.deviceTransform();
  const double s = std::max(1e-6, std::hypot(device.m11(), device.m12()));
  const QSize pixels(int(std::ceil(size.width() * s)), int(std::ceil(size.height() * s)));
  if (pixels.isEmpty()) return;
  const QPointF corner = device.map(QPointF(0, 0));
  const QPoint at(qRound(corner.x()), qRound(corner.y()));
  constexpr int kRays = 16;
  const QPointF centre(size.width() / 2, size.height() / 2);
  // The radius is the box's whole diagonal times the scale, while a corner is only half a diagonal
  // from the centre. Long rays therefore run far outside the box, and the clip below is what ends
  // them.
  const double r = std::hypot(size.width(), size.height()) * scale;
  QPainterPath path;
  for (int k = 0; k < kRays; ++k) {
    // A full turn is cut into 16 slots of 22.5 degrees; a ray fills the first half of its slot,
    // 11.25 degrees, and the other half stays open.
    const double a0 = angle + k * 2 * M_PI / kRays, a1 = angle + (k + 0.5) * 2 * M_PI / kRays;
    path.moveTo(centre);
    path.lineTo(centre + QPointF(std::cos(a0), std::sin(a0)) * r);
    path.lineTo(centre + QPointF(std::cos(a1), std::sin(a1)) * r);
    path.closeSubpath();
  }
  painter.save();
  // Qt applies the device pixel ratio on top of the world transform, so scaling by 1 / dpr makes
  // one unit exactly one device pixel. At a ratio of 2 the factor is 0.5.
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform pixel = QTransform::fromScale(1 / dpr, 1 / dpr);
  painter.setWorldTransform(pixel);
  // The clip is set while units are device pixels, before the box's scale comes in, so its edges
  // fall on whole pixels. Intersecting keeps whatever clip the page had already set.
  painter.setClipRect(QRect(at, pixels), Qt::IntersectClip);
  painter.setWorldTransform(QTransform(s, 0, 0, s, at.x(), at.y()) * pixel);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(path, color);
  painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Preview scene

DashboardPreviewGame::DashboardPreviewGame(Fighter fighter)
    : fighter_(std::make_shared<Fighter>(std::move(fighter))) {}

DashboardPreviewGame::~DashboardPreviewGame() = default;

// Builds the fighter's component and places it at once, because a resize that came before this
// point found no component and placed nothing.
QCoro::Task<> DashboardPreviewGame::onLoad() {
  const auto species = nameOf(fighter_->species);
  auto fighter = std::make_unique<game::FighterComponent>(
      fighter_, QPointF(),
      QStringLiteral("characters/%1/sprite.png")
          .arg(QString::fromUtf8(species.data(), int(species.size()))));
  // It stands idle: the poses and the silhouette are the battle's, loaded by its own preload.
  fighter->standsOnly = true;
  component_ = add(std::move(fighter));
  place(size());
  co_return;
}

void DashboardPreviewGame::onGameResize(QSizeF size) {
  Game::onGameResize(size);
  // A component that is not mounted yet is passed over here; onLoad has placed it by the size
  // known then.
  if (component_ && component_->isMounted()) place(size);
}

namespace {
// Folds a component and its whole subtree into h, which serves as the seed of the next step, so
// the order of the children counts too. Addresses stand for identity: a component swapped in or a
// sprite moving to its next frame changes the key, though no pixels are compared. A drawing
// property not hashed here would change on screen without changing the key.
void hashDrawing(const Component& c, std::size_t& h) {
  h = qHashMulti(h, quintptr(&c));
  if (const auto* p = dynamic_cast<const PositionComponent*>(&c))
    h = qHashMulti(h, p->x(), p->y(), p->width(), p->height(), p->scale().x(), p->scale().y(),
                   p->angle());
  if (const auto* s = dynamic_cast<const SpriteAnimationGroupBase*>(&c))
    h = qHashMulti(h, quintptr(s->currentSprite()));
  for (const auto& child : c.children()) hashDrawing(*child, h);
}
}  // namespace

// The fighter only stands: its drawing changes with the idle pose's frame, the boxes' places and
// what is mounted, which the idle hub then redraws a few times a second instead of every frame.
std::optional<std::uint64_t> DashboardPreviewGame::drawingKey() const {
  std::size_t h = 0;
  hashDrawing(*this, h);
  return h;
}

// Used by both onLoad and onGameResize. In a 400 by 300 viewport the fighter stands at (200, 300)
// with a scale of about 1.05.
void DashboardPreviewGame::place(QSizeF size) {
  if (!component_) return;
  // The component's anchor is its bottom centre: the fighter stands on the bottom edge.
  component_->setPosition(QPointF(size.width() / 2, size.height()));
  component_->setScale(dashboardPreviewScale(size));
}

namespace {

const QString kPanelBg = QStringLiteral("assets/images/ui/panel_bg.png");
const QString kTitleBg = QStringLiteral("assets/images/ui/panel_title_bg.png");

TextStyle pixel(double size, QColor color, std::vector<TextShadow> shadows = {},
                std::optional<int> weight = std::nullopt) {
  TextStyle s{.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
              .fontSize = size,
              .fontWeight = weight,
              .color = color};
  // An empty list leaves the style's shadows at their default instead of setting an empty value.
  if (!shadows.empty()) s.shadows = std::move(shadows);
  return s;
}

// The common frame of the level, name and gold boxes; the XP box draws a progress bar instead.
WidgetPtr panelBox(WidgetPtr child) {
  return kit::NineSliceBox::make({.imagePath = kPanelBg,
                                  .sliceInsets = EdgeInsets::all(26),
                                  .destInsets = EdgeInsets::all(20),
                                  .child = std::move(child)});
}

// Tick sounds never stop a count.
void tick(const char* name, double progress) {
  // This runs inside the listeners of the count animations, so an exception let through would
  // break out of an animation step. The caller's progress sets the pitch.
  try {
    kit::KitSound::play(QString::fromLatin1(name),
                        {.pitch = characterPanelTickPitch(progress), .volume = 0.3});
  } catch (...) {
  }
}

// ----- level-up sunburst

class LevelUpSunburstPainter final : public CustomPainter {
 public:
  LevelUpSunburstPainter(QColor color, double angle, double scale)
      : color_(color), angle_(angle), scale_(scale) {}
  void paint(QPainter& painter, QSizeF size) override {
    paintLevelUpSunburst(painter, size, color_, angle_, scale_);
  }
  // The comparison is exact: the smallest step in angle, length or fade repaints, and equal values
  // keep the old drawing. A painter of another type counts as changed.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LevelUpSunburstPainter*>(&old);
    return !o || o->color_ != color_ || o->angle_ != angle_ || o->scale_ != scale_;
  }

 private:
  QColor color_;
  double angle_, scale_;
};

// ----- LVL box

class CharacterLevelBox final : public StatefulWidget {
 public:
  CharacterLevelBox(double scale, std::int64_t level) : scale(scale), level(level) {}
  std::shared_ptr<State> createState() const override;
  double scale;
  std::int64_t level;
};

// Bounces the box when the level changes, in either direction; the first build shows the level at
// rest.
class CharacterLevelBoxState final : public StateOf<CharacterLevelBox> {
 public:
  void initState() override { controller_ = std::make_unique<AnimationController>(context(), 0.6); }
  void didUpdateWidget(const StatefulWidget& old) override {
    if (static_cast<const CharacterLevelBox&>(old).level != widget().level) controller_->forward(0);
  }
  void dispose() override { controller_->dispose(); }
  WidgetPtr build(BuildContext&) override {
    const double u = widget().scale;
    // The content is built once per build and captured by the animation's builder, so a frame of
    // the bounce only changes the scale around it.
    auto content = panelBox(SizedBox::make(
        {.width = 2.2 * u,
         .height = 1.8 * u,
         .child = Center(Column(
             {.mainAxisAlignment = MainAxisAlignment::Center,
              .mainAxisSize = MainAxisSize::Min,
              .children = {
                  Text::make(
                      {.text = QStringLiteral("LVL"), .style = pixel(10, QColor(0, 0, 0, 128))}),
                  Text::make({.text = QString::number(widget().level),
                              .style = pixel(18, Qt::white,
                                             {{.color = QColor(0, 0, 0, 138), .offset = {1, 2}}}),
                              .key = Key(DashboardCharacterPanel::kLevelText)})}}))}));
    auto* c = controller_.get();
    return AnimatedBuilder(*c, [c, content](BuildContext&) {
      static const TweenSequence<double> bounce(
          {{.tween = {1.0, 1.5}, .weight = 50, .curve = Curves::easeOut},
           {.tween = {1.5, 1.0}, .weight = 50, .curve = Curves::elasticIn}});
      // The bounce lasts 0.6 seconds: the scale reaches 1.5 halfway, at 0.3 seconds, and is back
      // at 1.0 at the end. Before the first run the box is held at 1.0.
      const double s = c->isDismissed() ? 1.0 : bounce.transform(c->value());
      return Transform::scale(s, content);
    });
  }

 private:
  std::unique_ptr<AnimationController> controller_;
};

std::shared_ptr<State> CharacterLevelBox::createState() const {
  return std::make_shared<CharacterLevelBoxState>();
}

// ----- name plaque

WidgetPtr characterNameBox(double u, const QString& name, std::function<void()> onTap,
                           int badgeCount) {
  // One line that shrinks to fit: a long name gets smaller instead of wrapping or widening the
  // plaque.
  auto title = Padding::make(
      {.padding = EdgeInsets::only(9, 5, 9, 0),
       .child = Center(FittedBox::make(
           {.fit = BoxFit::ScaleDown,
            .child = Text::make({.text = name.toUpper(),
                                 .style = pixel(12, QColor(0xFF41291C), {}, 700),
                                 .textAlign = TextAlign::Center,
                                 .maxLines = 1,
                                 .key = Key(DashboardCharacterPanel::kNameText)})}))});
  // The title strip is 1.5 units high inside a space of 1.8 and is then moved up by 8. The move is
  // a transform, so the layout around it stays as it was.
  auto plaque = panelBox(Padding::make(
      {.padding = EdgeInsets::symmetric(0.05 * u + 8, 0),
       .child = SizedBox::make(
           {.height = 1.8 * u,
            .child = Center(Transform::translate(
                {0, -8}, SizedBox::make({.height = 1.5 * u,
                                         .child = kit::ThreeSliceBox::make(
                                             {.imagePath = kTitleBg, .child = title})})))})}));
  // The badge hangs 6 over the top right corner. A count of zero or less leaves the plaque
  // unwrapped.
  if (badgeCount > 0)
    plaque = Stack::make(
        {.children = {plaque,
                      Positioned::make(
                          {.top = -6, .right = -6, .child = kit::NotificationBadge(badgeCount)})}});
  // Opaque hit testing lets the see-through parts of the plaque take the tap as well.
  return MouseRegion::make(
      {.cursor = MouseCursor::Click,
       .child = GestureDetector::make(
           {.onTap = std::move(onTap), .behavior = HitTestBehavior::Opaque, .child = plaque})});
}

// ----- gold box

class CharacterGoldBox final : public StatefulWidget {
 public:
  struct Args {
    double scale;
    std::int64_t gold;
    bool isNarrow;
    // May be null, as it is until the sheets have loaded; the box then shows the number without
    // its icon.
    QImage statsIcons;
    std::function<void()> onTap;
  };
  explicit CharacterGoldBox(Args a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  Args args;
};

// Counts the shown number to a new amount within one second. displayed_ is what stands on screen,
// and from_ and to_ are the ends of the current run.
class CharacterGoldBoxState final : public StateOf<CharacterGoldBox> {
 public:
  void initState() override {
    // All three start equal, so opening the panel shows the amount at once instead of counting up
    // from zero.
    displayed_ = from_ = to_ = widget().args.gold;
    controller_ = std::make_unique<AnimationController>(context(), 1.0);
    listener_ = controller_->addListener([this] { onAnimationTick(); });
  }
  void didUpdateWidget(const StatefulWidget& old) override {
    if (static_cast<const CharacterGoldBox&>(old).args.gold == widget().args.gold) return;
    // The run starts from the number on screen, not from the old target: if a count from 100 to
    // 200 has reached 150 when the gold becomes 300, it goes on from 150 to 300. Both ends are set
    // before forward, because the listener computes from them.
    from_ = displayed_;
    to_ = widget().args.gold;
    controller_->forward(0);
  }
  void dispose() override {
    // The listener captures this state, so it is taken off before the controller is disposed.
    controller_->removeListener(listener_);
    controller_->dispose();
  }
  void skipAnimation() {
    // At 1.0 the easing is complete and the listener's sum comes out at to_. With no count running
    // there is nothing to finish.
    if (controller_->isAnimating()) controller_->setValue(1.0);
  }
  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    const double u = a.scale;
    WidgetList row;
    if (!a.statsIcons.isNull()) {
      row.push_back(SizedBox::make(
          {.width = 0.8 * u,
           .height = 0.8 * u,
           .child = CustomPaint::make(
               {.painter = std::make_shared<kit::SpriteIconPainter>(kit::SpriteIconPainter::Args{
                    .image = a.statsIcons, .row = 1, .column = 1})})}));
      row.push_back(SizedBox::make({.width = 8}));
    }
    row.push_back(Text::make(
        {.text = QString::number(displayed_),
         .style = pixel(18, QColor(0xFFFFD700), {{.color = Qt::black, .offset = {1, 2}}}),
         .key = Key(DashboardCharacterPanel::kGoldText)}));
    auto* self = this;
    return GestureDetector::make(
        {.onTap =
             [self] {
               // The count is finished first, so the caller's callback runs after the skip. The
               // callback is read from the widget at the time of the tap, which gives the latest
               // one, and it may be empty.
               self->skipAnimation();
               if (self->widget().args.onTap) self->widget().args.onTap();
             },
         .behavior = HitTestBehavior::Opaque,
         .child = panelBox(SizedBox::make(
             {.width = a.isNarrow ? kInfinity : -1.0,
              .height = (a.isNarrow ? 1.8 : 1.2) * u,
              .child = Padding::make({.padding = EdgeInsets::symmetric(0.35 * u, 0),
                                      .child = Center(FittedBox::make(
                                          {.fit = BoxFit::ScaleDown,
                                           .child = Row({.mainAxisSize = MainAxisSize::Min,
                                                         .children = std::move(row)})}))})}))});
  }

 private:
  void onAnimationTick() {
    const double t = Curves::easeOut.transform(controller_->value());
    // With from_ 100, to_ 200 and an eased progress of 0.5 this gives 150. A falling amount works
    // the same way, since the difference is then negative.
    const auto shown = std::llround(double(from_) + double(to_ - from_) * t);
    // Slow stretches of the curve yield the same whole number for several frames; leaving here
    // saves the rebuild and keeps a number from ticking twice in a row.
    if (shown == displayed_) return;
    setState([&] { displayed_ = shown; });
    // Only numbers actually shown can tick: a frame that jumps from 98 to 103 passes 100 in
    // silence.
    if (shown % 5 == 0) tick("ui_count.mp3", controller_->value());
  }

  std::unique_ptr<AnimationController> controller_;
  ListenerId listener_ = 0;
  std::int64_t displayed_ = 0, from_ = 0, to_ = 0;
};

std::shared_ptr<State> CharacterGoldBox::createState() const {
  return std::make_shared<CharacterGoldBoxState>();
}

// ----- XP box

class CharacterXpBox final : public StatefulWidget {
 public:
  struct Args {
    double scale;
    std::int64_t xp, xpToNextLevel;
    bool isLevelingUp, showLevelUpText;
    std::function<void()> onTap;
  };
  explicit CharacterXpBox(Args a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  Args args;
};

// Moves the bar and its label to a new XP value within 1.5 seconds. The shown amount is a
// fraction, so the bar glides between whole points.
class CharacterXpBoxState final : public StateOf<CharacterXpBox> {
 public:
  void initState() override {
    shown_ = startXp_ = to_ = double(widget().args.xp);
    controller_ = std::make_unique<AnimationController>(context(), 1.5);
    listener_ = controller_->addListener([this] { onAnimationTick(); });
  }
  void didUpdateWidget(const StatefulWidget& old) override {
    const auto oldXp = static_cast<const CharacterXpBox&>(old).args.xp;
    const auto newXp = widget().args.xp;
    if (oldXp == newXp) return;
    // Below the old value the level rolled over: the bar starts empty.
    startXp_ = newXp < oldXp ? 0.0 : shown_;
    // Going from 30 to 80 XP runs from the amount shown. Going from 80 to 30 is taken as a new
    // level and runs from 0 to 30.
    to_ = double(newXp);
    // Set ahead of the first animation step, so a rolled-over bar does not show the old level's
    // amount again.
    shown_ = startXp_;
    controller_->forward(0);
  }
  void dispose() override {
    controller_->removeListener(listener_);
    controller_->dispose();
  }
  void skipAnimation() {
    if (controller_->isAnimating()) controller_->setValue(1.0);
  }
  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    const double u = a.scale;
    // The divisor is at least 1, which rules out a division by zero, and the clamp shows 750 of
    // 700 XP as a full bar.
    const double value =
        std::clamp(shown_ / double(std::max<std::int64_t>(a.xpToNextLevel, 1)), 0.0, 1.0);
    Gradient fill;
    fill.begin = Alignment::topCenter();
    fill.end = Alignment::bottomCenter();
    if (a.isLevelingUp) {
      fill.colors = {Qt::white, Qt::white};
    } else {
      const QColor light(0xFFB2FF59), mid(0xFF64DD17), dark(0xFF33691E);
      // Colours and stops come in pairs, and two stops at the same place make a hard edge. The
      // fill is thus three flat bands: light for the top quarter, mid for the half below it and
      // dark for the last quarter.
      fill.colors = {light, light, mid, mid, dark, dark};
      fill.stops = {0, 0.25, 0.25, 0.75, 0.75, 1};
    }
    // The amount is rounded down, so 99.9 reads 99 and a number appears only once it has been
    // reached.
    const QString label = a.showLevelUpText
                              ? QStringLiteral("LEVEL UP")
                              : QStringLiteral("%1/%2 XP")
                                    .arg(QString::number(std::int64_t(std::floor(shown_))))
                                    .arg(a.xpToNextLevel);
    const TextStyle style =
        a.showLevelUpText ? pixel(11, QColor(0xFF69F0AE), {{.color = Qt::black, .blurRadius = 4}})
                          : pixel(11, Qt::white, {{.color = Qt::black, .offset = {0, 2}}});
    auto bar =
        Stack::make({.alignment = Alignment::center(),
                     .children = {kit::TexturedProgressBar::make({.height = 1.2 * u,
                                                                  .value = value,
                                                                  .fillGradient = fill,
                                                                  .fillFromLeft = true,
                                                                  .insetFactor = 0.25}),
                                  Text::make({.text = label,
                                              .style = style,
                                              .key = Key(DashboardCharacterPanel::kXpText)})}});
    auto* self = this;
    // The bounce follows the target XP, which stays the same throughout a count, and not the shown
    // amount, which changes with the frames.
    return GestureDetector::make({.onTap =
                                      [self] {
                                        self->skipAnimation();
                                        if (self->widget().args.onTap) self->widget().args.onTap();
                                      },
                                  .behavior = HitTestBehavior::Opaque,
                                  .child = kit::BounceOnUpdate::make(
                                      {.child = bar, .value = int(a.xp), .peakScale = 1.15})});
  }

 private:
  void onAnimationTick() {
    const double t = controller_->value();
    const double shown = startXp_ + (to_ - startXp_) * Curves::easeOut.transform(t);
    setState([&] { shown_ = shown; });
    // Every frame on a multiple of 5 sounds, so a value held for frames ticks on each.
    const auto whole = std::int64_t(std::floor(shown));
    // The starting number is left out, so a run from 50 is silent until it shows 55.
    if (whole % 5 == 0 && whole != std::int64_t(std::floor(startXp_))) tick("ui_xp_count.mp3", t);
  }

  std::unique_ptr<AnimationController> controller_;
  ListenerId listener_ = 0;
  double shown_ = 0, startXp_ = 0, to_ = 0;
};

std::shared_ptr<State> CharacterXpBox::createState() const {
  return std::make_shared<CharacterXpBoxState>();
}

// ----- the panel

class DashboardCharacterPanelState final : public StateOf<DashboardCharacterPanel> {
 public:
  void initState() override {
    startUnawaited(loadAssets());
    levelUpBg_ = std::make_unique<AnimationController>(context(), 1.0);
    // Starting at the present level keeps the first update from being taken for a level-up.
    lastLevel_ = widget().args.displayFighter.level;
  }

  void didUpdateWidget(const StatefulWidget& oldBase) override {
    const auto& old = static_cast<const DashboardCharacterPanel&>(oldBase).args;
    const auto& now = widget().args;
    // Either a level above the last one seen or the flag turning on starts the burst from the
    // beginning. Both in one update make one run; the flag first and the level in a later update
    // make the burst start over. A flag that simply stays on does nothing.
    if (now.displayFighter.level > lastLevel_ || (now.isLevelingUp && !old.isLevelingUp))
      levelUpBg_->forward(0);
    // Stored even when the level fell, so a later rise is measured from the lower level.
    lastLevel_ = now.displayFighter.level;
    if (now.displayFighter.id != old.displayFighter.id) retire();
  }

  void dispose() override {
    levelUpBg_->dispose();
    retired_.clear();
  }

  WidgetPtr build(BuildContext& context) override {
    const auto& a = widget().args;
    const QSizeF screen = WindowMetrics::of(context).size;
    auto* self = this;
    return LayoutBuilder::make([self, screen](BuildContext&, const BoxConstraints& c) {
      // The sizes go into arithmetic below, where an infinite one would spoil the positions, so an
      // unbounded side counts as 0.
      const double w = std::isfinite(c.maxWidth) ? c.maxWidth : 0;
      const double h = std::isfinite(c.maxHeight) ? c.maxHeight : 0;
      // The children are painted in order: rays at the back, the fighter over them and the boxes
      // in front.
      return Stack::make(
          {.alignment = Alignment::bottomCenter(),
           .fit = StackFit::Expand,
           .children = {
               self->sunburst(w, h, screen), Positioned::fill(self->preview()),
               Align::make({.alignment = Alignment::topCenter(), .child = self->boxes(w)})}});
    });
    (void)a;
  }

 private:
  QCoro::Task<void> loadAssets() {
    // Holds this state for the whole coroutine, so its members are still there after the wait even
    // if the panel was closed meanwhile.
    auto alive = keepAlive();
    try {
      // Sheets that are already loaded are used without a wait.
      if (!AppAssetLoader::spriteSheets()) {
        GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
        (void)assets;
      }
      // A state held alive may still have left the tree during the wait, and then it must not ask
      // for a rebuild.
      if (!mounted()) co_return;
      setState([&] {
        const auto sheets = AppAssetLoader::spriteSheets();
        statsIcons_ = sheets ? sheets->value(QStringLiteral("stats_icons")) : QImage();
      });
    } catch (const std::exception& e) {
      // A failed load is only logged: the panel keeps working, with the gold box lacking its icon.
      Debug::log(QStringLiteral("Error loading assets: ") + QString::fromUtf8(e.what()));
    }
  }

  // Keeps a replaced scene alive until its widget has left the tree.
  void retire() {
    // Nothing is left to retire when didUpdateWidget has already done it in this update, so
    // preview() may call this again. Moving the scene out leaves previewGame_ null, which makes
    // the next preview() build a new one.
    if (!previewGame_) return;
    retired_.push_back(std::move(previewGame_));
    // The callback holds the state weakly: it does not prolong its life, and if the state is gone
    // its scenes went with it.
    std::weak_ptr<State> weak = keepAlive();
    UiRoot::of(context()).addPostFrameCallback([weak] {
      if (auto s = weak.lock()) static_cast<DashboardCharacterPanelState&>(*s).retired_.clear();
    });
  }

  WidgetPtr preview() {
    const auto& a = widget().args;
    // The scene draws only who the fighter is, so counts during a reward sequence keep it.
    if (!previewGame_ || previewGame_->fighter().id != a.displayFighter.id ||
        previewGame_->fighter().species != a.displayFighter.species || previewScale_ != a.scale) {
      // The old scene is moved aside before the pointer is overwritten, since the tree still
      // refers to it until this build has been applied.
      retire();
      previewGame_ = std::make_unique<DashboardPreviewGame>(a.displayFighter);
      previewScale_ = a.scale;
      // The number goes into the widget's key, so a new scene comes with a new GameWidget instead
      // of an old one being handed another game. The first scene gets 1.
      ++previewGeneration_;
    }
    return GameWidget::make(
        {.game = previewGame_.get(),
         .key = Key(QStringLiteral("%1#%2")
                        .arg(QString::fromLatin1(DashboardCharacterPanel::kPreview))
                        .arg(previewGeneration_))});
  }

  WidgetPtr sunburst(double w, double h, QSizeF screen) {
    auto* c = levelUpBg_.get();
    // Centres a box the size of the screen on the middle of the panel's width, 100 above its
    // bottom edge. With a panel 400 wide and a screen 1280 wide, left is -440, so the rays reach
    // well beyond the panel. Such a box would cover other controls, hence the IgnorePointer.
    return Positioned::make(
        {.left = w / 2 - screen.width() / 2,
         .top = h - 100 - screen.height() / 2,
         .width = screen.width(),
         .height = screen.height(),
         .child = IgnorePointer::make(AnimatedBuilder(*c, [c](BuildContext&) -> WidgetPtr {
           // Faded out by the end: nothing to draw either side of the run, and no layer the
           // size of the screen to hold that nothing.
           if (c->value() <= 0 || c->value() >= 1 || c->isDismissed()) return SizedBox::shrink();
           // The rays shoot out to double length in the first fifth of the one-second run and then
           // keep it.
           static const TweenSequence<double> scale(
               {{.tween = {0.0, 2.0}, .weight = 20, .curve = Curves::easeOut},
                {.tween = {2.0, 2.0}, .weight = 80}});
           // Full strength for 70 percent of the run, then a fade to nothing. At 0.85 the fade is
           // half done and the alpha of 128 has become 64.
           static const TweenSequence<double> opacity(
               {{.tween = {1.0, 1.0}, .weight = 70}, {.tween = {1.0, 0.0}, .weight = 30}});
           // Over the run the angle grows by a tenth of pi, or 18 degrees, which is less than one
           // slot of the ray pattern.
           const double t = c->value();
           // The fade goes into the colour and the growth into the rays' length: an
           // opacity layer or a scaled layer the size of the screen costs more than the rays.
           return CustomPaint::make(
               {.painter = std::make_shared<LevelUpSunburstPainter>(
                    QColor(0xFF, 0xCC, 0x00, int(std::lround(128 * opacity.transform(t)))),
                    t * 0.1 * 3.14159, scale.transform(t)),
                .key = Key(DashboardCharacterPanel::kSunburst)});
         }))});
  }

  WidgetPtr boxes(double width) {
    const auto& a = widget().args;
    const auto& f = a.displayFighter;
    const double u = a.scale, g = 0.25 * u;
    const bool narrow = characterPanelIsNarrow(width);
    // The boxes share one entrance and differ in delay, so they appear one after another from 0.2
    // to 0.5 seconds, in the order level, name, gold, XP.
    auto pop = [](WidgetPtr child, double delay) {
      return kit::PopIn::make({.child = std::move(child),
                               .duration = 0.6,
                               .delay = delay,
                               .curve = Curves::elasticOut,
                               .beginScale = 0,
                               .playSound = true});
    };
    auto level = pop(std::make_shared<CharacterLevelBox>(u, f.level), 0.2);
    auto name =
        pop(characterNameBox(u, QString::fromStdString(f.name), a.onTap, a.badgeCount), 0.3);
    auto gold =
        pop(std::make_shared<CharacterGoldBox>(CharacterGoldBox::Args{.scale = u,
                                                                      .gold = f.gold,
                                                                      .isNarrow = narrow,
                                                                      .statsIcons = statsIcons_,
                                                                      .onTap = a.onGoldSkip}),
            0.4);
    // One flag drives both changes, so the white bar and the LEVEL UP label come and go together.
    // The amount needed follows the level displayed, which may change during a reward sequence.
    auto xp = pop(std::make_shared<CharacterXpBox>(
                      CharacterXpBox::Args{.scale = u,
                                           .xp = f.xp,
                                           .xpToNextLevel = characterPanelXpToNextLevel(f.level),
                                           .isLevelingUp = a.isLevelingUp,
                                           .showLevelUpText = a.isLevelingUp,
                                           .onTap = a.onXpSkip}),
                  0.5);
    // Equal in width and height, so the same gap serves between boxes in a row and between rows in
    // the column.
    auto gap = [g] { return SizedBox::make({.width = g, .height = g}); };
    WidgetList rows;
    // A narrow panel puts gold beside the level, where it takes the level box's height of 1.8
    // units, and gives name and XP rows of their own. A wide one pairs level with name and gold
    // with XP, with gold at the bar's 1.2 units.
    if (narrow) {
      rows = {Row({.children = {level, gap(), Expanded(gold)}}), gap(), name, gap(), xp};
    } else {
      rows = {Row({.children = {level, gap(), Expanded(name)}}), gap(),
              Row({.children = {gold, gap(), Expanded(xp)}})};
    }
    // The fixed width gives the Expanded children a bound to fill. If the rows are then too tall
    // for the panel, the whole block shrinks towards the top centre instead of overflowing.
    return FittedBox::make({.fit = BoxFit::ScaleDown,
                            .alignment = Alignment::topCenter(),
                            .child = SizedBox::make(
                                {.width = width,
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                                                  .mainAxisSize = MainAxisSize::Min,
                                                  .children = std::move(rows)})})});
  }

  std::unique_ptr<AnimationController> levelUpBg_;
  QImage statsIcons_;
  std::unique_ptr<DashboardPreviewGame> previewGame_;
  // Scenes already replaced but possibly still referred to by the tree; emptied after the frame or
  // on dispose.
  std::vector<std::unique_ptr<DashboardPreviewGame>> retired_;
  // The scale the current scene was built for; a different one in the arguments makes preview()
  // build another scene.
  double previewScale_ = 0;
  int previewGeneration_ = 0;
  std::int64_t lastLevel_ = 0;
};

}  // namespace

std::shared_ptr<State> DashboardCharacterPanel::createState() const {
  return std::make_shared<DashboardCharacterPanelState>();
}

}  // namespace grivvet::app
