/*
 * Two particle effects and the stat tooltip. The ambient overlay is a simulation: its state owns
 * the particles and a repeating clock, and its painter moves them one step at each paint. Confetti
 * keeps no such state, since each position is computed from the progress alone. The tooltip is a
 * chain: wrap puts a tap detector round a child, a tap inserts an overlay entry placed from the
 * child's rectangle, and a tap or a timer fades it out, after which the entry is removed through a
 * callback to the wrapper.
 */
#include "kit/widgets/particles_tooltip.h"

#include "core/wall_timers.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/pixel_border.h"

#include <QHash>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <numbers>

namespace grivvet::kit {

namespace {
double draw(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}
constexpr double kTau = 2 * std::numbers::pi;
}  // namespace

// Positions and speeds are fractions of the painted area, so a particle fits any size. An initial
// particle starts at a random height; a later one starts just outside the edge it enters by, at
// −0.1 for petals, which fall, and 1.1 for embers, which rise.
OverlayParticle makeOverlayParticle(ParticleType type, bool initial, std::mt19937& rng) {
  OverlayParticle p;
  const double x = draw(rng);
  double y = initial ? draw(rng) : -0.1;
  // Drawn for both types though only petals use them. Adding, dropping or reordering draws changes
  // what a given seed produces.
  const double c = draw(rng);
  const double d = draw(rng);
  if (type == ParticleType::ember) {
    y = initial ? draw(rng) : 1.1;
    // Negative, because y grows downwards: an ember climbs 0.002 to 0.006 of the height at each
    // step.
    p.speed = -(draw(rng) * 0.004 + 0.002);
    p.size = draw(rng) * 4 + 2;
  } else {
    p.speed = d * 0.003 + 0.001;
    p.size = c * 6 + 4;
  }
  p.position = QPointF(x, y);
  p.rotation = draw(rng) * kTau;
  p.phase = draw(rng) * 100;
  p.opacity = draw(rng) * 0.5 + 0.5;
  return p;
}

// Each call is one step of fixed size, however much time has passed; t only drives the sideways
// sway. The sine completes one whole turn as t goes from 0 to 1, so the sway does not jump when a
// repeating clock wraps.
void advanceOverlayParticles(std::vector<OverlayParticle>& particles, ParticleType type, double t,
                             std::mt19937& rng) {
  for (OverlayParticle& p : particles) {
    const double s = std::sin(kTau * t + p.phase);
    p.rotation += 0.05;
    p.position += QPointF(s * 0.002, p.speed);
    // The limits lie beyond the opposite edge from the entry point, so a particle has left the
    // area before it is used again.
    const bool gone = type == ParticleType::petal ? p.position.y() > 1.2 : p.position.y() < -0.2;
    if (gone) {
      const OverlayParticle fresh = makeOverlayParticle(type, false, rng);
      // Size, rotation and phase carry over from the old particle; only these three are renewed.
      p.position = fresh.position;
      p.opacity = fresh.opacity;
      p.speed = fresh.speed;
    }
  }
}

namespace {

class ParticleOverlayPainter final : public ui::CustomPainter {
 public:
  std::function<void()> advance;
  std::vector<OverlayParticle>* particles = nullptr;
  ParticleType type = ParticleType::ember;
  QColor color;
  void paint(QPainter& painter, QSizeF size) override {
    if (!particles) return;
    // The simulation moves inside paint, so any repaint, whatever asked for it, advances it by one
    // step.
    if (advance) advance();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (const OverlayParticle& p : *particles) {
      const double py = p.position.y() * size.height();
      // The margin of 50 pixels keeps particles whose centre is outside while their edge may still
      // show.
      if (py < -50 || py > size.height() + 50) continue;
      painter.save();
      painter.translate(p.position.x() * size.width(), py);
      painter.rotate(p.rotation * 180 / std::numbers::pi);
      QColor c = color;
      if (type == ParticleType::ember) {
        // Replaces the alpha of the given colour: opacities of 0.5 to 1 become 0.4 to 0.8. Petals
        // keep the colour as given.
        c.setAlphaF(p.opacity * 0.8);
        painter.setBrush(c);
        painter.drawEllipse(QPointF(), p.size / 2, p.size / 2);
      } else {
        painter.setBrush(c);
        // These are radii: a petal of size 10 is 10 long and 6 across.
        painter.drawEllipse(QPointF(), p.size / 2, 0.3 * p.size);
      }
      painter.restore();
    }
    painter.restore();
  }
  bool shouldRepaint(const CustomPainter&) const override { return true; }
};

// Owns what the painter only points to. The painter is made once and handed out again by every
// build, so a rebuild does not restart the particles.
class ParticleOverlayState final : public ui::StateOf<ParticleOverlay> {
 public:
  void initState() override {
    rng_.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto& a = widget().args;
    for (int i = 0; i < a.count; ++i) particles_.push_back(makeOverlayParticle(a.type, true, rng_));
    clock_ = std::make_unique<ui::AnimationController>(context(), 10.0);
    clock_->repeat();
    painter_ = std::make_shared<ParticleOverlayPainter>();
    painter_->particles = &particles_;
    painter_->type = a.type;
    painter_->color = a.color;
    // Each tick of the clock asks for a repaint, and the paint then calls advance.
    painter_->repaintSignal = clock_.get();
    painter_->advance = [this] {
      advanceOverlayParticles(particles_, widget().args.type, clock_->value(), rng_);
    };
  }
  // The painter is shared with the widgets built from it and may outlive this state, so its links
  // to the particles, the clock and this object are cut before they go.
  void dispose() override {
    painter_->advance = nullptr;
    painter_->particles = nullptr;
    painter_->repaintSignal = nullptr;
    if (clock_) clock_->dispose();
  }
  // The overlay lies over other content: pointers pass through it, and the boundary keeps its
  // constant repainting to itself.
  ui::WidgetPtr build(ui::BuildContext&) override {
    return ui::IgnorePointer::make(ui::RepaintBoundary::make(
        ui::CustomPaint::make({.painter = painter_, .child = ui::SizedBox::expand()})));
  }

 private:
  std::mt19937 rng_;
  std::vector<OverlayParticle> particles_;
  std::unique_ptr<ui::AnimationController> clock_;
  std::shared_ptr<ParticleOverlayPainter> painter_;
};

}  // namespace

std::shared_ptr<ui::State> ParticleOverlay::createState() const {
  return std::make_shared<ParticleOverlayState>();
}

// Origin, velocity and gravity are fractions of the area, and positive gravity pulls down. With
// origin y 0.5, velocity y −1, gravity 2 and t 0.5, the y fraction is 0.5 − 0.5 + 0.25 = 0.25, or
// pixel 100 of a height of 400. Results are rounded to whole pixels.
QPointF ConfettiPainter::positionOf(const ConfettiParticle& p, QSizeF area, double progress,
                                    double timeScale, double gravity) {
  const double t = progress * timeScale;
  return QPointF(std::round(p.origin.x() * area.width() + p.velocity.x() * t * area.width()),
                 std::round(p.origin.y() * area.height() +
                            (p.velocity.y() * t + gravity * 0.5 * t * t) * area.height()));
}

void ConfettiPainter::paint(QPainter& painter, QSizeF size) {
  const double t = progress_ * timeScale_;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const ConfettiParticle& p : particles_) {
    const QPointF at = positionOf(p, size, progress_, timeScale_, gravity_);
    const double side = std::round(p.size);
    painter.save();
    painter.translate(at);
    // Spin builds up with time in radians, ten times spin per unit of t, and is converted to
    // degrees for the painter.
    painter.rotate((p.rotation + p.spin * t * 10) * 180 / std::numbers::pi);
    painter.fillRect(QRectF(-side / 2, -side / 2, side, side), p.color);
    painter.restore();
  }
  painter.restore();
}

// ----- stat tooltip -----------------------------------------------------------------------------

std::optional<QString> PixelStatTooltip::descriptionOf(const QString& key) {
  // Built once, at the first call. Keys match exactly, including case, and a missing key is what
  // tells wrap to leave its child alone.
  static const QHash<QString, QString> table = {
      {"HP", "Max hit points.\nHigher HP lets you\nsurvive more hits."},
      {"AET", "Aether pool.\nFuels abilities\nand special moves."},
      {"ATK", "Attack power.\nIncreases physical\ndamage dealt."},
      {"DEF", "Defense rating.\nReduces incoming\nphysical damage."},
      {"SPD", "Speed stat.\nDetermines turn\norder in battle."},
      {"DMG", "Base damage\ndealt by this\nability."},
      {"HEAL", "Restore health\nto your fighter\neach use."},
      {"PWR", "Ability power.\nAffects the\nstrength of effects."},
      {"GAIN", "Aether gained\nwhen this ability\nis used."},
      {"STEAL", "Life steal.\nConverts a portion\nof damage to HP."},
      {"GOLD", "Gold currency.\nUsed to buy items\nand upgrades."},
      {"XP", "Experience points.\nEarn enough to\nlevel up."},
  };
  auto it = table.constFind(key);
  if (it == table.constEnd()) return std::nullopt;
  return *it;
}

QString aetherStatDescription(int regen) {
  // Dereferenced without a check, so the AET entry must stay in the table.
  return *PixelStatTooltip::descriptionOf("AET") + "\nRegenerates " + QString::number(regen) +
         "\nper turn\n(2x SPD + DEF).";
}

// Centres a tooltip of the full 180 width on the child and keeps 8 pixels free at each side. A
// child centred at x 20 gives −70, raised to 8; on a 400 wide screen left is at most 212. It goes
// above the child if that leaves more than 8 pixels at the top: a child top of 100 gives 14, while
// 90 gives 4 and sends it below.
QPointF PixelStatTooltip::placement(const QRectF& child, QSizeF screen) {
  // The inner max keeps the upper bound from falling below 8 on screens narrower than 196, as
  // std::clamp requires ordered bounds.
  const double left = std::clamp(child.center().x() - 90, 8.0, std::max(8.0, screen.width() - 188));
  const double above = child.top() - 86;
  return QPointF(left, above > 8 ? above : child.bottom() + 6);
}

ui::WidgetPtr PixelStatTooltip::build(ui::BuildContext&) const {
  const QString family = QString::fromLatin1(ui::Fonts::kPixelFamily);
  // The width limit of 180 is the one placement reckons with; the two must change together.
  return ui::ConstrainedBox::make(
      {.constraints = {0, 180, 0, ui::kInfinity},
       .child = PixelFrame::make(
           {.decoration = {.color = QColor::fromRgba(0xF0181425),
                           .border = {2, 6, QColor(0xFF8B7355), 2}},
            .padding = ui::EdgeInsets::symmetric(10, 8),
            .child =
                ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                            .mainAxisSize = ui::MainAxisSize::Min,
                            .children = {ui::Text::make(title, {.fontFamily = family,
                                                                .fontSize = 9,
                                                                .color = QColor(0xFFFFD700),
                                                                .height = 1.0}),
                                         ui::SizedBox::make({.height = 6}),
                                         ui::Text::make(description, {.fontFamily = family,
                                                                      .fontSize = 7,
                                                                      .color = QColor(0xFFDCC6B3),
                                                                      .height = 1.6})}})})});
}

namespace {

class TooltipOverlay final : public ui::StatefulWidget {
 public:
  struct Args {
    QString title, description;
    QRectF child;
    std::function<void()> remove;
  };
  explicit TooltipOverlay(Args a) : args(std::move(a)) {}
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// Runs one tooltip's life: fade in, wait for a tap or three seconds, fade out, then ask the
// wrapper to remove the entry.
class TooltipOverlayState final : public ui::StateOf<TooltipOverlay> {
 public:
  void initState() override {
    fade_ = std::make_unique<ui::AnimationController>(context(), 0.15);
    curved_ = std::make_unique<ui::CurvedAnimation>(*fade_, Curves::easeOut);
    fade_->forward();
    // The timer holds only a weak reference, so a pending one neither keeps a removed tooltip
    // alive nor acts on it.
    std::weak_ptr<ui::State> weak = weak_from_this();
    timer_ = ui::UiRoot::of(context()).timers().start(std::chrono::seconds(3), [weak] {
      auto s = std::static_pointer_cast<TooltipOverlayState>(weak.lock());
      if (s && s->mounted()) s->dismiss();
    });
  }
  void dispose() override {
    if (timer_ && mounted()) ui::UiRoot::of(context()).timers().cancel(timer_);
    // The curve was built on the fade clock, so it goes first.
    curved_.reset();
    if (fade_) fade_->dispose();
  }
  void dismiss() {
    // A tap and the timer can both arrive; without this guard the second would add another
    // listener and schedule the removal twice.
    if (dismissing_) return;
    dismissing_ = true;
    fade_->addStatusListener([this](ui::AnimationStatus s) {
      // Removed after the frame: the entry's removal disposes of this clock.
      if (s == ui::AnimationStatus::Dismissed && widget().args.remove && mounted()) {
        ui::UiRoot::of(context()).addPostFrameCallback(widget().args.remove);
      }
    });
    fade_->reverse();
  }
  ui::WidgetPtr build(ui::BuildContext& context) override {
    const auto& a = widget().args;
    const QPointF at = PixelStatTooltip::placement(a.child, ui::WindowMetrics::of(context).size);
    // The bottom layer fills the screen and takes a tap anywhere. The tooltip itself ignores
    // pointers, so a tap on it reaches that layer and dismisses it too.
    return ui::Stack::make(
        {.fit = ui::StackFit::Expand,
         .children = {ui::GestureDetector::make({.onTap = [this] { dismiss(); },
                                                 .behavior = ui::HitTestBehavior::Opaque,
                                                 .child = ui::SizedBox::expand()}),
                      ui::Positioned::make(
                          {.left = at.x(),
                           .top = at.y(),
                           .child = ui::IgnorePointer::make(ui::FadeTransition(
                               *curved_, PixelStatTooltip::make(a.title, a.description)))})}});
  }

 private:
  std::unique_ptr<ui::AnimationController> fade_;
  std::unique_ptr<ui::CurvedAnimation> curved_;
  WallTimers::TimerId timer_ = 0;
  bool dismissing_ = false;
};

std::shared_ptr<ui::State> TooltipOverlay::createState() const {
  return std::make_shared<TooltipOverlayState>();
}

class TooltipWrapper final : public ui::StatefulWidget {
 public:
  TooltipWrapper(ui::WidgetPtr child, QString title, QString description)
      : child(std::move(child)), title(std::move(title)), description(std::move(description)) {}
  std::shared_ptr<ui::State> createState() const override;
  ui::WidgetPtr child;
  QString title, description;
};

// Holds at most one overlay entry, and removes it on dispose so that a tooltip does not outlast
// the child it explains.
class TooltipWrapperState final : public ui::StateOf<TooltipWrapper> {
 public:
  void dispose() override { removeTooltip(); }
  void removeTooltip() {
    if (entry_) {
      entry_->remove();
      entry_.reset();
    }
  }
  void show() {
    // A second show replaces the open tooltip instead of stacking another on it.
    removeTooltip();
    ui::RenderBox* box = context().findRenderBox();
    if (!box || !box->attached()) return;
    // Taken once, when the tooltip opens: it does not follow the child if that moves or scrolls
    // afterwards.
    const QRectF rect = box->globalRect();
    // This state owns the entry and the entry owns the builder, so a strong reference here would
    // form a cycle and keep all three alive.
    std::weak_ptr<ui::State> weak = weak_from_this();
    auto entry = std::make_shared<ui::OverlayEntry>(
        [weak, rect, title = widget().title,
         description = widget().description](ui::BuildContext&) -> ui::WidgetPtr {
          return std::make_shared<TooltipOverlay>(TooltipOverlay::Args{
              title, description, rect, [weak] {
                auto s = std::static_pointer_cast<TooltipWrapperState>(weak.lock());
                if (s) s->removeTooltip();
              }});
        });
    ui::Overlay::of(context(), true).insert(entry);
    entry_ = entry;
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    return ui::GestureDetector::make({.onTap = [this] { show(); },
                                      .behavior = ui::HitTestBehavior::Opaque,
                                      .child = widget().child});
  }

 private:
  std::shared_ptr<ui::OverlayEntry> entry_;
};

std::shared_ptr<ui::State> TooltipWrapper::createState() const {
  return std::make_shared<TooltipWrapperState>();
}

}  // namespace

// A custom text wins over the table, and the key serves as the title in both cases. With neither
// text the child comes back unwrapped and takes no taps.
ui::WidgetPtr PixelStatTooltip::wrap(ui::WidgetPtr child, const QString& key,
                                     std::optional<QString> custom) {
  const std::optional<QString> description = custom ? custom : descriptionOf(key);
  if (!description) return child;
  return std::make_shared<TooltipWrapper>(std::move(child), key, *description);
}

}  // namespace grivvet::kit
