/*
 * Turns a fighter's log entries into movement of a strip of ability slots. AbilityLoopStrip does
 * the index arithmetic, and LoopDisplayState listens to the log, passes it each entry with the
 * fighter and starts a slide or a bounce from the answer. While a slide runs, the old index stays
 * current and build shifts the slots by the eased value; when it completes, the target becomes the
 * first slot and a short timer starts the bounce. A tap opens a tooltip card in the overlay, which
 * the state closes by a timer, by a press outside or on its own disposal.
 */
#include "ui/views/battle/battle_ability_loop_display.h"

#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace grivvet::app {

// Walks k places forward from the current index and skips removed ones. With n = 4, current index
// 0 and index 1 removed, positions 0 to 3 show 0, 2, 3, 0. Position 0 is returned without a look
// at the removed set, so a once-per-battle ability stays in the first slot until the strip moves
// on.
int AbilityLoopStrip::positionAt(int k, int n) const {
  if (n <= 0) return 0;
  // With every index removed the skipping loop below would never end, so the strip falls back to
  // plain rotation.
  if (int(removed.size()) >= n) return (currentIndex + k) % n;
  int c = ((currentIndex % n) + n) % n;
  for (int step = 0; step < k; ++step) {
    c = (c + 1) % n;
    while (removed.count(c)) c = (c + 1) % n;
  }
  return c;
}

// Counts slots, not indices: with n = 4, current index 3 and index 0 removed, index 1 is one step
// away. The current index itself is a full round away, never 0 steps, as long as it has not been
// removed.
int AbilityLoopStrip::stepsTo(int t, int n) const {
  if (n <= 0) return 0;
  for (int k = 1; k <= n; ++k)
    if (positionAt(k, n) == t) return k;
  // Reached when the target has been removed and the walk cannot land on it; the plain distance
  // round the loop is used. From index 3 to a removed index 0 with n = 4 that is 1.
  return (((t + n - (currentIndex % n)) % n) + n) % n;
}

// Fades from the opacity of position k to that of the position where the slot lands, k - steps.
// For k = 4 and one step the slot goes from 0 to 0.65 and is at 0.325 when v is 0.5.
double AbilityLoopStrip::opacityForSlot(int k, int steps, double v) {
  const double rest = k == 0 ? 1.0 : k <= 3 ? 0.65 : 0.0;
  if (v == 0) return rest;
  // A negative landing is a slot that leaves on the left. It ends at 0.65 rather than 0, since it
  // moves out of place instead of fading away.
  const int landing = k - steps;
  const double end = landing == 0 ? 1.0 : landing > 3 ? 0.0 : 0.65;
  return std::clamp(rest + (end - rest) * v, 0.0, 1.0);
}

// Entries of other fighters and entries without an action index leave the strip alone. The removal
// is noted before the bounce test, so an ability used while it already stands first is taken out
// as well. A cooldown skip still moves the strip but removes nothing.
AbilityLoopStrip::Move AbilityLoopStrip::onEntry(const BattleLog& entry, const Fighter& fighter) {
  const auto loop = fighter.actions();
  const int n = int(loop.size());
  if (n == 0 || entry.fighterId != fighter.id || !entry.actionIndex) return Move::none;
  const int i = int(*entry.actionIndex);
  const int c = currentIndex % n;
  if (i >= 0 && i < n && entry.success && !entry.isCooldownSkip && loop[i]->oncePerBattle)
    pendingLeft = i;
  if (c == i) return Move::bounce;
  // Steps are measured from currentIndex, which stays put until endSlide. An entry that arrives in
  // mid-slide therefore gets a distance from the same start, and the running slide can take it
  // over.
  slideSteps = stepsTo(i, n);
  targetIndex = i;
  return Move::slide;
}

// Kept apart from onEntry because a change of the removed set changes what positionAt returns, and
// so would swap slots that are still sliding. Without a pending index it does nothing.
void AbilityLoopStrip::applyPendingLeftSlot() {
  if (!pendingLeft) return;
  removed.insert(*pendingLeft);
  pendingLeft.reset();
}

// Must run together with the reset of the slide value: the new index with the old value would
// shift the strip twice.
void AbilityLoopStrip::endSlide() {
  currentIndex = targetIndex;
  applyPendingLeftSlot();
}

std::vector<QRectF> ActionTypeSilhouettePainter::rectsFor(ActionType type) {
  // Converts edges to the position and size that QRectF takes: r(5, 0, 7, 6) is 2 wide and 6 high
  // at x 5, y 0.
  auto r = [](double l, double t, double ri, double b) { return QRectF(l, t, ri - l, b - t); };
  switch (type) {
    case ActionType::attack:
      return {r(5, 0, 7, 6), r(3, 6, 9, 8), r(5, 8, 7, 11), r(4, 11, 8, 12)};
    case ActionType::buff:
      return {r(5, 0, 7, 1), r(4, 1, 8, 2), r(3, 2, 9, 3), r(2, 3, 10, 4), r(5, 4, 7, 12)};
    case ActionType::deploy:
      return {r(2, 2, 4, 4), r(5, 1, 7, 3), r(8, 2, 10, 4), r(3, 5, 9, 10), r(2, 6, 10, 9)};
    case ActionType::zone:
      return {r(2, 2, 10, 4), r(2, 8, 10, 10), r(2, 4, 4, 8), r(8, 4, 10, 8)};
    case ActionType::heal:
      return {r(5, 2, 7, 10), r(2, 5, 10, 7)};
  }
  return {};
}

// One grid unit is a twelfth of the width and is used for the heights too, so the glyph fits a
// square size. At 10 by 10 a unit is 0.83 px.
void ActionTypeSilhouettePainter::paint(QPainter& painter, QSizeF size) {
  const double unit = size.width() / 12;
  for (const QRectF& g : rectsFor(type_))
    painter.fillRect(QRectF(g.left() * unit, g.top() * unit, g.width() * unit, g.height() * unit),
                     color_);
}

// A painter of another class counts as changed, because there is nothing to compare it with.
bool ActionTypeSilhouettePainter::shouldRepaint(const ui::CustomPainter& old) const {
  const auto* o = dynamic_cast<const ActionTypeSilhouettePainter*>(&old);
  return !o || o->type_ != type_ || o->color_ != color_;
}

QColor loopTypeColor(ActionType type) {
  switch (type) {
    case ActionType::attack:
      return QColor(0xFF8D3B3B);
    case ActionType::buff:
      return QColor(0xFF3C5A6E);
    case ActionType::deploy:
      return QColor(0xFF5E3C6E);
    case ActionType::zone:
      return QColor(0xFF6E563C);
    case ActionType::heal:
      return QColor(0xFF5D7D64);
  }
  return QColor(0xFF8D3B3B);
}

// Keeps a card of 220 px at least 8 px from the edges. With the display at 300 on a screen 400
// wide the card would end at 520, so it moves to 172 and ends at 392. The left limit is applied
// last and wins on a screen too narrow for both margins.
double loopTooltipLeft(double displayLeft, double screenWidth) {
  double x = displayLeft;
  if (x + 220 > screenWidth - 8) x = screenWidth - 228;
  if (x < 8) x = 8;
  return x;
}

namespace {

using namespace grivvet::ui;
using std::chrono::milliseconds;

// Distance between the left edges of neighbouring slots; it does not follow the slot size. At the
// default size of 48 it leaves 3 px between the unscaled boxes.
constexpr double kStride = 51;
const QColor kDarkWood(0xFF2A1E18);
// The bounce's largest scale, and how far a slot paints outside its box at rest: the panel keeps
// its picture up to 8 px out, the type badge sits 2 px out.
constexpr double kBouncePeak = 1.3;
constexpr double kSlotReach = 8;

// Blends linearly, alpha included: t = 0 gives a and t = 1 gives b.
QColor mix(QColor a, QColor b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

TextStyle loopPixel(double size, QColor color, bool shadow = false) {
  TextStyle s{
      .fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
  if (shadow) s.shadows = std::vector<TextShadow>{{QColor(Qt::black), QPointF(1, 1), 0}};
  return s;
}

// The length is passed along with the characters, so the conversion does not depend on a
// terminating zero.
QString typeName(ActionType type) {
  const auto n = nameOf(type);
  return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

WidgetPtr tooltipCard(const BattleAction& action) {
  const QColor type = loopTypeColor(action.type);
  auto chip = DecoratedBox::make(
      {.decoration = {.color = mix(type, kDarkWood, 0.25),
                      .borderRadius = BorderRadius::circular(3)},
       .child = Padding::make({.padding = EdgeInsets::symmetric(5, 3),
                               .child = Text::make({.text = typeName(action.type).toUpper(),
                                                    .style = loopPixel(6, QColor(0xFFF0E3C8))})})});
  // The name takes the width the chip leaves over, so a long name cannot push the chip out of the
  // card.
  auto inner = kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xFF4D372D), .border = {2, 8, QColor(25, 18, 15, 150), 2}},
       .padding = EdgeInsets::all(9),
       .child = Column(
           {.crossAxisAlignment = CrossAxisAlignment::Stretch,
            .mainAxisSize = MainAxisSize::Min,
            .children = {
                Row({.children = {Expanded(Text::make(
                                      {.text = QString::fromStdString(action.name).toUpper(),
                                       .style = loopPixel(8, QColor(0xFFFFE0A3), true)})),
                                  SizedBox::make({.width = 6}), chip}}),
                SizedBox::make({.height = 7}),
                Text::make({.text = QString::fromStdString(action.description),
                            .style = loopPixel(6, QColor(0xFFD8C8AC)).merge({.height = 1.6})}),
            }})});
  // The width of 220 is also written into loopTooltipLeft; the two have to change together or the
  // card will miss its margins.
  return kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xFF815C4C), .border = {2, 12, kDarkWood, 3}},
       .padding = EdgeInsets::all(3),
       .width = 220,
       .child = inner,
       .key = Key("loop_tooltip")});
}

// A strip at rest keeps its picture and only draws it back; while its slots slide or bounce it
// paints them directly (they reach well outside the box then, and change every frame).
class RenderStripCache final : public RenderLayerCache {
 public:
  bool moving = false;

 protected:
  // Chooses per paint between the live child and the kept picture, by the flag that StripCache
  // hands down.
  void paintCached(PaintContext& context, QPointF offset) override {
    if (moving) {
      paint(context, offset);
      return;
    }
    RenderLayerCache::paintCached(context, offset);
  }
};

class StripCache final : public BoxWidget<StripCache, RenderStripCache> {
 public:
  StripCache(bool moving, WidgetPtr child) : BoxWidget(Key(), std::move(child)), moving(moving) {}
  void apply(RenderStripCache& r) const {
    r.overflow = 8;  // a slot's frame reaches a little past its box
    // A change of mode needs a paint of its own, since the flag decides how the strip is drawn.
    if (assignIfChanged(r.moving, moving)) r.markNeedsPaint();
  }
  bool moving;
};

class LoopDisplay final : public StatefulWidget {
 public:
  LoopDisplay(std::shared_ptr<const Fighter> f, ValueNotifier<std::optional<BattleLog>>* l,
              double s)
      : fighter(std::move(f)), log(l), size(s) {}
  std::shared_ptr<State> createState() const override;
  std::shared_ptr<const Fighter> fighter;
  // Not owned. The state takes its listener off through this pointer when it is disposed, so the
  // notifier has to live at least that long.
  ValueNotifier<std::optional<BattleLog>>* log;
  double size;
};

class LoopDisplayState final : public StateOf<LoopDisplay> {
 public:
  // The controllers come before the log listener because onLog starts them.
  void initState() override {
    slide_ = std::make_unique<AnimationController>(context(), 0.4);
    bounce_ = std::make_unique<AnimationController>(context(), 0.6);
    // The state has nothing to change here: build reads the controller's value, and the empty
    // setState asks for a new frame of it.
    slide_->addListener([this] { setState([] {}); });
    bounce_->addListener([this] { setState([] {}); });
    slide_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::Completed) onSlideEnd();
    });
    bounce_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::Completed) bounce_->reset();
    });
    listen(widget().log);
  }

  // The strip follows the new notifier. The listener id belongs to the old one, so it is removed
  // there before listen overwrites it. Kept slot bodies have the old fighter's abilities and the
  // old size built in and are dropped when either changes.
  void didUpdateWidget(const StatefulWidget& old) override {
    const auto& before = static_cast<const LoopDisplay&>(old);
    if (before.log != widget().log) {
      before.log->removeListener(listener_);
      listen(widget().log);
    }
    if (before.fighter != widget().fighter || before.size != widget().size) bodies_.clear();
  }

  // The listener goes before the controllers, so that no log entry can start an animation on a
  // disposed one. The tooltip lives in the overlay, outside this widget's subtree, and has to be
  // removed by hand.
  void dispose() override {
    dismissTooltip();
    if (bounceTimer_) timers().cancel(bounceTimer_);
    widget().log->removeListener(listener_);
    slide_->dispose();
    bounce_->dispose();
  }

  // Each slot stands at 12 + 51k and is shifted left by the eased part of the slide. With two
  // steps at half way, position 3 stands at 12 + 153 - 51 = 114. At the end position s is at 12,
  // just where position 0 stands once the slide is reset.
  WidgetPtr build(BuildContext&) override {
    const auto loop = widget().fighter->actions();
    const int n = int(loop.size());
    if (n == 0) return SizedBox::shrink();
    const double v = Curves::easeInOut.transform(slide_->value());
    const int s = strip_.slideSteps;
    WidgetList children;
    // At rest the slots past the fourth are invisible: only a slide builds them.
    const bool sliding = slide_->isAnimating() || v > 0;
    // Positions s to s + 3 are the ones in view when the slide ends, so a slide of one step builds
    // 0 to 4. In a loop shorter than the strip the same ability fills several positions.
    const int last = sliding ? s + 3 : 3;
    for (int k = 0; k <= last; ++k) {
      children.push_back(Positioned::make({.left = 12 + k * kStride - v * kStride * s,
                                           .top = 12,
                                           .child = slot(k, loop[strip_.positionAt(k, n)], s, v)}));
    }
    // The hint stays above the second place while the slots pass beneath it.
    children.push_back(Positioned::make(
        {.left = 12 + kStride,
         .top = 0,
         .width = widget().size,
         .child = Opacity::make(
             {.opacity = 0.85,
              .child = Center(Text::make({.text = QStringLiteral("NEXT"),
                                          .style = loopPixel(6, QColor(0xFFFFE0A3), true),
                                          .key = Key("loop_next_hint")}))})}));
    return SizedBox::make(
        {.width = 228,
         .height = 72,
         .child = std::make_shared<StripCache>(sliding || bounce_->isAnimating(),
                                               Stack::make({.children = std::move(children)}))});
  }

 private:
  WallTimers& timers() { return UiRoot::of(context()).timers(); }

  void listen(ValueNotifier<std::optional<BattleLog>>* log) {
    listener_ = log->addListener([this] { onLog(); });
  }

  // The notifier may hold no entry, which is ignored.
  void onLog() {
    const auto& entry = widget().log->value();
    if (!entry) return;
    switch (strip_.onEntry(*entry, *widget().fighter)) {
      case AbilityLoopStrip::Move::none:
        return;
      case AbilityLoopStrip::Move::bounce:
        // No slide end follows a bounce, so the pending removal is carried out here.
        setState([this] { strip_.applyPendingLeftSlot(); });
        if (!bounce_->isAnimating()) bounce_->forward(0);
        return;
      case AbilityLoopStrip::Move::slide:
        // A running slide keeps going and lands on the new target.
        if (!slide_->isAnimating()) slide_->forward(0);
        setState([] {});
        return;
    }
  }

  // The index moves and the slide value returns to 0 within one call, so the picture does not
  // jump: the slot that slid to the first place is the one drawn there at rest.
  void onSlideEnd() {
    setState([this] { strip_.endSlide(); });
    slide_->reset();
    // The timer holds the state weakly and so does not keep a removed display alive.
    std::weak_ptr<State> weak = keepAlive();
    bounceTimer_ = timers().start(milliseconds(80), [weak] {
      auto self = std::static_pointer_cast<LoopDisplayState>(weak.lock());
      if (!self || !self->mounted()) return;
      // The timer has fired; a 0 tells dispose that there is nothing left to cancel.
      self->bounceTimer_ = 0;
      if (!self->bounce_->isAnimating()) self->bounce_->forward(0);
    });
  }

  // The weights split the eased progress: the first 15 percent grows the slot from 1.0 to 1.3, the
  // rest shrinks it back. At an eased 0.575 the scale is 1.15.
  double bounceScale() const {
    static const TweenSequence<double> seq({{{1.0, kBouncePeak}, 15}, {{kBouncePeak, 1.0}, 85}});
    return seq.transform(Curves::easeOut.transform(bounce_->value()));
  }

  WidgetPtr slot(int k, const ActionPtr& ability, int steps, double v) {
    const double size = widget().size;
    const bool first = k == 0;
    WidgetPtr body = slotBody(k, ability);
    if (first && bounce_->isAnimating()) body = Transform::scale(bounceScale(), body);
    // The layer holds the slot as far as it can reach, the bounce included, and the pixel that
    // reach rounds out to.
    const double reach = (size / 2 + kSlotReach) * kBouncePeak - size / 2 + 1;
    // At size 48 the reach is (24 + 8) * 1.3 - 24 + 1 = 18.6 px on each side.
    body = Opacity::make({.opacity = AbilityLoopStrip::opacityForSlot(k, steps, v),
                          .child = body,
                          .overflow = reach});
    return Transform::scale(first ? 1.0 : 0.86, body);
  }

  // What a position shows stays the same while it slides and fades: the same widget lets the
  // frames of a slide skip building it again.
  WidgetPtr slotBody(int k, const ActionPtr& ability) {
    // Positions are asked for in any number up to the longest slide, so the list grows on demand.
    if (std::size_t(k) >= bodies_.size()) bodies_.resize(std::size_t(k) + 1);
    auto& kept = bodies_[std::size_t(k)];
    // A body is rebuilt when another ability comes to stand at this position, as happens after a
    // slide.
    if (!kept.widget || kept.ability != ability) kept = {ability, buildSlotBody(k, ability)};
    return kept.widget;
  }

  // The keys carry the position as well as the type, since a short loop shows one ability in
  // several slots at once.
  WidgetPtr buildSlotBody(int k, const ActionPtr& ability) {
    const BattleAction& action = *ability;
    const double size = widget().size;
    const bool first = k == 0;
    const QColor type = loopTypeColor(action.type);
    const QString tname = typeName(action.type);
    auto base = Stack::make(
        {.children = {
             kit::GrivvetItemPanel::make({.child = kit::ActionSlot::make({.ability = ability}),
                                          .width = size,
                                          .height = size,
                                          .padding = EdgeInsets::all(size * 0.06),
                                          .highlighted = first}),
             Positioned::fill(IgnorePointer::make(kit::PixelDecoratedBox::make(
                 {.decoration = {.border = {2, 8, mix(type, kDarkWood, first ? 0.15 : 0.45), 3}},
                  .child = SizedBox::make({.width = size, .height = size})}))),
         }});
    // About a third of the slot, held between 16 and 28 px. Size 48 gives 16.32, rounded to 16,
    // and the padding of 3 on each side leaves a glyph of 10.
    const double badge = std::round(std::clamp(size * 0.34, 16.0, 28.0));
    auto badgeBox = Positioned::make(
        {.left = -2,
         .top = -2,
         .child = DecoratedBox::make(
             {.decoration = {.color = QColor(0, 0, 0, 222),
                             .borderRadius = BorderRadius::circular(3)},
              .child = Padding::make({.padding = EdgeInsets::all(3),
                                      .child = CustomPaint::make(
                                          {.painter = std::make_shared<ActionTypeSilhouettePainter>(
                                               action.type, QColor(0xFFF0E3C8)),
                                           .size = QSizeF(badge - 6, badge - 6)})}),
              .key = Key(QStringLiteral("loop_badge_%1_%2").arg(k).arg(tname))})});
    WidgetPtr body =
        SizedBox::make({.width = size,
                        .height = size,
                        .child = Stack::make({.children = {Positioned::fill(base), badgeBox}}),
                        .key = Key(QStringLiteral("loop_slot_%1_%2").arg(k).arg(tname))});
    // The handler holds the ability it was built with, so a tap in mid-slide opens the card of the
    // slot under the finger.
    return GestureDetector::make({.onTap = [this, ability] { showTooltip(ability); },
                                  .behavior = HitTestBehavior::Opaque,
                                  .child = body});
  }

  // Works as a toggle by ability id: a second tap on the same ability closes its card, and another
  // ability replaces it.
  void showTooltip(const ActionPtr& action) {
    if (!action) return;
    if (tooltip_ && tooltipId_ == action->id) {
      dismissTooltip();
      return;
    }
    dismissTooltip();
    // Without an attached box there is no place to anchor the card, and none is shown.
    RenderBox* box = context().findRenderBox();
    if (!box || !box->attached()) return;
    const QRectF rect = box->globalRect();
    const QSizeF screen = WindowMetrics::of(context()).size;
    const double left = loopTooltipLeft(rect.left(), screen.width());
    // Measured up from the bottom of the screen, so the card grows upwards whatever its height. On
    // a screen 800 high with the strip at 700 this is 106, which puts the card's lower edge at
    // 694, 6 px above the strip.
    const double bottom = screen.height() - rect.top() + 6;
    std::weak_ptr<State> weak = keepAlive();
    auto close = [weak] {
      if (auto self = std::static_pointer_cast<LoopDisplayState>(weak.lock()))
        self->dismissTooltip();
    };
    // A press on the strip itself is left to its slots: the same ability closes, another one
    // replaces the card.
    auto entry = std::make_shared<OverlayEntry>(
        [action, left, bottom, close, rect](BuildContext&) -> WidgetPtr {
          return Stack::make(
              {.children = {
                   Positioned::fill(Listener::make({.onPointerDown =
                                                        [close, rect](const ui::PointerEvent& e) {
                                                          if (!rect.contains(e.position)) close();
                                                        },
                                                    .behavior = HitTestBehavior::Translucent})),
                   Positioned::make({.left = left,
                                     .bottom = bottom,
                                     .child = IgnorePointer::make(tooltipCard(*action))}),
               }});
        });
    Overlay::of(context()).insert(entry);
    tooltip_ = entry;
    tooltipId_ = action->id;
    // The card closes by itself after 4 seconds.
    tooltipTimer_ = timers().start(milliseconds(4000), close);
  }

  // May be called with no card open. The timer is cancelled too, or the one of an earlier card
  // would close its successor early.
  void dismissTooltip() {
    if (tooltipTimer_) timers().cancel(tooltipTimer_);
    tooltipTimer_ = 0;
    if (tooltip_) tooltip_->remove();
    tooltip_.reset();
    tooltipId_.clear();
  }

  struct SlotBody {
    ActionPtr ability;
    WidgetPtr widget;
  };

  AbilityLoopStrip strip_;
  std::vector<SlotBody> bodies_;  // by position
  std::unique_ptr<AnimationController> slide_, bounce_;
  ListenerId listener_ = 0;
  // 0 stands for no timer.
  WallTimers::TimerId bounceTimer_ = 0, tooltipTimer_ = 0;
  std::shared_ptr<OverlayEntry> tooltip_;
  std::string tooltipId_;
};

std::shared_ptr<State> LoopDisplay::createState() const {
  return std::make_shared<LoopDisplayState>();
}

}  // namespace

// The notifier is kept by address, so it must outlive the widget and its state.
WidgetPtr battleAbilityLoopDisplay(std::shared_ptr<const Fighter> fighter,
                                   ValueNotifier<std::optional<BattleLog>>& log, double size) {
  return std::make_shared<LoopDisplay>(std::move(fighter), &log, size);
}

}  // namespace grivvet::app
