/*
 * Asks whether two abilities should be combined, shows what would come out, and on agreement plays
 * a short fusion animation before answering. showCombineConfirmDialog opens the dialog and returns
 * a future; the state builds the combination once, then shows either the question or the ceremony,
 * depending on whether a controller exists. The ways out lead through close, which pops the result
 * that completes the future. The painter draws a frame purely from the controller's progress and
 * particles seeded by the combination's id, so one combination bursts the same way on every
 * showing.
 */
#include "kit/widgets/combine_confirm_dialog.h"
#include "kit/widgets/pixel_text.h"

#include "core/services/app_asset_loader.h"
#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/combined_ability_frame.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "simulation/combine_rules.h"
#include "simulation/fusion_rule.h"

#include <QPainter>

#include <chrono>
#include <cmath>
#include <random>

namespace grivvet::kit {
namespace {

// Doubles in [0, 1) from a generator whose sequence is fixed by the standard.
class SeededDoubles {
 public:
  explicit SeededDoubles(std::uint32_t seed) : engine_(seed) {}
  // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
  // result is 1 - 2^-53, so 1 itself never comes out.
  double next() { return double(engine_() >> 11) * (1.0 / 9007199254740992.0); }
  // Truncates, so nextInt(3) gives 0, 1 or 2, and 0.99 becomes 2.
  int nextInt(int below) { return int(next() * below); }

 private:
  std::mt19937_64 engine_;
};

// Replaces the colour's alpha and does not multiply it; values outside 0 to 1 are clamped.
QColor withOpacity(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

class CombineDialog final : public ui::StatefulWidget {
 public:
  CombineDialog(ActionPtr source, ActionPtr target, bool showSwap)
      : source(std::move(source)), target(std::move(target)), showSwap(showSwap) {}
  std::shared_ptr<ui::State> createState() const override;
  ActionPtr source, target;
  bool showSwap;
};

class CombineDialogState final : public ui::StateOf<CombineDialog> {
 public:
  void initState() override {
    // Made once and shared by the builds and the painter, which compares it by pointer. It is
    // dereferenced right away and its first component is read later, so the two abilities must
    // yield at least one part.
    combined_ = combinePreview(widget().source, widget().target);
    fused_ = FusionRule::tryFuse(*combined_) != nullptr;
    splitCost_ =
        CombineRules::uncombineCost(combined_->rarity, std::int64_t(combined_->components.size()));
  }
  void dispose() override {
    // The controller exists just when the ceremony was started.
    if (ceremony_) ceremony_->dispose();
  }

  ui::WidgetPtr build(ui::BuildContext&) override {
    const QString name = QString::fromStdString(combined_->name).toUpper();
    // An existing controller is the sign that the player has agreed; from then on the question and
    // its buttons are gone.
    if (ceremony_) {
      // The frame's row comes from the type of the first component, which is the target's, and its
      // column from the combined rarity.
      auto painter = std::make_shared<FusionCeremonyPainter>(
          ceremony_.get(), combined_, widget().target, widget().source,
          app::AppAssetLoader::spriteSheets(), AbilityAssetLoader::frameSheet(),
          int(actionTypeLook(combined_->components.front()->type).frame), int(combined_->rarity));
      // The controller's ticks repaint the picture without rebuilding the dialog. Without this the
      // animation would stand still, since shouldRepaint does not look at the time.
      painter->repaintSignal = ceremony_.get();
      auto* self = this;
      // A tap during the ceremony skips the rest and still answers combine; there is no way back
      // to cancel here.
      return ui::GestureDetector::make(
          {.onTap = [self] { self->finish(); },
           .behavior = ui::HitTestBehavior::Opaque,
           .child = GrivvetPanel::make(
               {.title = QStringLiteral("FUSING!"),
                .child = ui::Column(
                    {.mainAxisSize = ui::MainAxisSize::Min,
                     .spacing = 10,
                     .children = {ui::RepaintBoundary::make(ui::CustomPaint::make(
                                      {.painter = painter, .size = QSizeF(340, 190)})),
                                  ui::Text::make(name, pixelText(10, QColor(0xFFFFD700)))}}),
                .constraints = ui::BoxConstraints{0, 420, 0, ui::kInfinity}})});
    }
    auto* self = this;
    auto button = [](const QString& label, QRgb face, QRgb rim, std::function<void()> onPressed) {
      return GrivvButton::make({.label = label,
                                .onPressed = std::move(onPressed),
                                .faceColor = QColor(face),
                                .rimColor = QColor(rim),
                                .height = 40,
                                .fontSize = 10});
    };
    ui::WidgetList buttons{button(QStringLiteral("COMBINE"), 0xFF3F6340, 0xFF538D56,
                                  [self] { self->startCeremony(); })};
    // Swap goes between the other two buttons, and just when the caller allows it.
    if (widget().showSwap)
      buttons.push_back(button(QStringLiteral("SWAP"), 0xFF4D372D, 0xFF815C4C,
                               [self] { self->close(CombineDialogResult::swap); }));
    buttons.push_back(button(QStringLiteral("CANCEL"), 0xFF633332, 0xFFB54E4B,
                             [self] { self->close(CombineDialogResult::cancel); }));
    // fromRgba keeps the alpha of 0xB3, about 70 %; the plain QColor constructor used for the
    // other colours would make it opaque.
    const ui::TextStyle body = pixelText(8, QColor::fromRgba(0xB3FFFFFF));
    // The row reads target, then source, then result, the same order in which combinePreview joins
    // the parts.
    return GrivvetPanel::make(
        {.title = QStringLiteral("COMBINE?"),
         .child = ui::Column(
             {.mainAxisSize = ui::MainAxisSize::Min,
              .spacing = 10,
              .children =
                  {ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::Center,
                            .mainAxisSize = ui::MainAxisSize::Min,
                            .spacing = 10,
                            .children =
                                {ActionSlot::make({.ability = widget().target, .size = 56}),
                                 ui::Text::make(QStringLiteral("+"), pixelText(14, Qt::white)),
                                 ActionSlot::make({.ability = widget().source, .size = 56}),
                                 ui::Text::make(QStringLiteral(">"), pixelText(14, Qt::white)),
                                 CombinedAbilityFrame::make({.combo = combined_, .size = 72})}}),
                   ui::Text::make(name, pixelText(10, QColor(0xFFFFD700))),
                   ui::Text::make(combineStrikeLine(*combined_), body),
                   ui::Text::make(QStringLiteral("AETHER: %1").arg(combined_->energyCost), body),
                   ui::Text::make(QStringLiteral("SPLITTING LATER COSTS %1 GOLD").arg(splitCost_),
                                  pixelText(8, QColor(0xFFB54E4B))),
                   ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::Center,
                            .mainAxisSize = ui::MainAxisSize::Min,
                            .spacing = 10,
                            .children = std::move(buttons)})}}),
         .constraints = ui::BoxConstraints{0, 420, 0, ui::kInfinity}});
  }

 private:
  void startCeremony() {
    // A second press must not replace the running controller.
    if (ceremony_) return;
    auto controller = std::make_unique<ui::AnimationController>(context(), 2.0);
    // The state owns the controller, and the controller keeps this listener. A strong pointer here
    // would close a circle and keep the state alive, so the listener and the timer lock a weak one
    // and check that the state is still mounted.
    std::weak_ptr<ui::State> weak = keepAlive();
    controller->addStatusListener([weak](ui::AnimationStatus s) {
      if (s != ui::AnimationStatus::Completed) return;
      auto st = weak.lock();
      if (!st || !st->mounted()) return;
      // The finished picture stays for a quarter of a second before the dialog closes. The state
      // is checked again when the timer fires, because a tap may have closed the dialog meanwhile.
      ui::UiRoot::of(st->context()).timers().start(std::chrono::milliseconds(250), [weak] {
        auto st2 = weak.lock();
        if (st2 && st2->mounted()) static_cast<CombineDialogState&>(*st2).finish();
      });
    });
    // The controller is stored before it starts, so the rebuild already finds it and shows the
    // ceremony.
    setState([&] { ceremony_ = std::move(controller); });
    ceremony_->forward(0.0);
  }
  void finish() { close(CombineDialogResult::combine); }
  void close(CombineDialogResult r) {
    // Only once: a tap ends the ceremony early and the completion then finds the dialog gone.
    if (closed_ || !mounted()) return;
    // Set before the pop, so a call that arrives during it returns early and can't pop whatever
    // lies beneath.
    closed_ = true;
    // The value popped must be exactly a CombineDialogResult, as the opener casts to that type and
    // reads anything else as cancel.
    ui::Navigator::of(context(), true).pop(r);
  }

  std::shared_ptr<const CombinedBattleAction> combined_;
  bool fused_ = false;
  std::int64_t splitCost_ = 0;
  // Null until the player agrees; both the owner of the animation and the flag for which view to
  // build.
  std::unique_ptr<ui::AnimationController> ceremony_;
  bool closed_ = false;
};

std::shared_ptr<ui::State> CombineDialog::createState() const {
  return std::make_shared<CombineDialogState>();
}

}  // namespace

QString toString(CombineDialogResult r) {
  switch (r) {
    case CombineDialogResult::combine:
      return QStringLiteral("CombineDialogResult.combine");
    case CombineDialogResult::swap:
      return QStringLiteral("CombineDialogResult.swap");
    case CombineDialogResult::cancel:
      return QStringLiteral("CombineDialogResult.cancel");
  }
  // Reached just by a value outside the enumeration, which gives a null string.
  return {};
}

// Hashes the bytes in order, xor before multiply, and relies on unsigned overflow wrapping at 32
// bits. Bytes are read as unsigned char, so those above 127 are not sign-extended. Another hash
// would change the particles of existing combinations.
std::uint32_t fnv1a32(const std::string& text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Joins the components of both into one flat list, target first: if the target gives A and B and
// the source gives C, the parts are A, B, C. The order matters, as the first part supplies the
// icon and the frame type shown in the ceremony.
std::shared_ptr<const CombinedBattleAction> combinePreview(const ActionPtr& source,
                                                           const ActionPtr& target) {
  std::vector<ActionPtr> parts = CombineRules::componentsOf(target);
  for (const auto& c : CombineRules::componentsOf(source)) parts.push_back(c);
  return CombinedBattleAction::make(std::move(parts));
}

// A combination that fuses is announced as one strike; otherwise the line counts its parts, as in
// ALL 3 MOVES IN ONE TURN.
QString combineStrikeLine(const CombinedBattleAction& combo) {
  if (FusionRule::tryFuse(combo)) return QStringLiteral("FUSES INTO ONE STRIKE");
  return QStringLiteral("ALL %1 MOVES IN ONE TURN").arg(combo.components.size());
}

// The random numbers are drawn in a fixed order per particle, so adding or moving a draw changes
// the burst of every combination.
std::vector<CeremonyParticle> ceremonyParticles(const std::string& comboId) {
  SeededDoubles rng(fnv1a32(comboId));
  std::vector<CeremonyParticle> out;
  for (int i = 0; i < 46; ++i) {
    CeremonyParticle p;
    const double a = 2 * M_PI * rng.next();
    p.direction = QPointF(std::cos(a), std::sin(a));
    // Distances run from 40 to just under 150, sizes from 2 to 6, and lives from 0.55 to 1 of the
    // burst.
    p.distance = 40 + 110 * rng.next();
    p.size = 2 + 4 * rng.next();
    p.colorIndex = rng.nextInt(3);
    p.life = 0.55 + 0.45 * rng.next();
    out.push_back(p);
  }
  return out;
}

// The combination must not be null, as its id seeds the particles. That read uses the member,
// since the parameter has been moved from, and so combo_ must be declared before particles_. The
// controller is a plain pointer and has to outlive the painter's use of it.
FusionCeremonyPainter::FusionCeremonyPainter(const ui::Animation* controller,
                                             std::shared_ptr<const CombinedBattleAction> combo,
                                             ActionPtr target, ActionPtr source,
                                             std::shared_ptr<const QHash<QString, QImage>> sheets,
                                             QImage frameSheet, int frameRow, int frameColumn)
    : controller_(controller),
      combo_(std::move(combo)),
      target_(std::move(target)),
      source_(std::move(source)),
      sheets_(std::move(sheets)),
      frames_(std::move(frameSheet)),
      row_(frameRow),
      column_(frameColumn),
      particles_(ceremonyParticles(combo_->id)) {}

// Images are compared by cache key, which avoids comparing pixels. Progress is left out because
// the repaint signal covers it.
bool FusionCeremonyPainter::shouldRepaint(const ui::CustomPainter& old) const {
  const auto* o = dynamic_cast<const FusionCeremonyPainter*>(&old);
  return !o || o->combo_ != combo_ || o->sheets_ != sheets_ ||
         o->frames_.cacheKey() != frames_.cacheKey();
}

// Centres the icon on c with side s. Without a sheet for the ability it draws a square of 0.6 s in
// the rarity's colour, 26.4 for s = 44.
void FusionCeremonyPainter::drawIcon(QPainter& p, const BattleAction& a, QPointF c,
                                     double s) const {
  const QImage sheet = sheets_ ? sheets_->value(QString::fromStdString(a.assetPath())) : QImage();
  if (!sheet.isNull()) {
    p.drawImage(QRectF(c.x() - s / 2, c.y() - s / 2, s, s), sheet,
                sheetCellRect(sheet.size(), int(a.assetIndex())));
    return;
  }
  const double q = 0.6 * s;
  p.fillRect(QRectF(c.x() - q / 2, c.y() - q / 2, q, q), comboRarityColors(a.rarity).main);
}

void FusionCeremonyPainter::paint(QPainter& p, QSizeF size) {
  // Without a controller the first moment of the ceremony is drawn.
  paintAt(p, size, controller_ ? controller_->value() : 0);
}

// Progress t passes through four stages: up to 0.35 the icons close in, up to 0.45 a white flash
// fades, from there the particles fly, shaking until 0.7, and after that the result drops into
// place. Over the dialog's 2 seconds these fall at 0.7, 0.9 and 1.4 seconds. Positions and sizes
// often move in coarse steps, which gives the look of pixel animation.
void FusionCeremonyPainter::paintAt(QPainter& p, QSizeF size, double t) const {
  const double W = size.width(), H = size.height();
  const QPointF C(W / 2, H / 2);
  const ComboColors colors = comboRarityColors(combo_->rarity);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (t < 0.45) {
    const double c = std::clamp(t / 0.35, 0.0, 1.0);
    // Squaring makes the approach speed up, in twelve steps: at t = 0.175, c is 0.5, k is 3 and dx
    // is 0.225 W, or 76.5 for a width of 340. At k = 12 both icons meet in the centre.
    const int k = int(std::floor(12 * c * c));
    const double dx = 0.3 * W * (1 - k / 12.0);
    QPointF j(0, 0);
    if (t < 0.35) {
      const int m = int(std::floor(30 * t));
      // The remainder runs 0, 1, 2, so the vertical jolt runs -2, 0, 2. The two icons take it with
      // opposite signs.
      j = QPointF(-2, ((7 * m) % 3 - 1) * 2.0);
    }
    drawIcon(p, *target_, C - QPointF(dx, 0) + j, 44);
    drawIcon(p, *source_, C + QPointF(dx, 0) - j, 44);
    const int n = int(std::floor(10 * c));
    // Dots are added one by one up to ten while their ring shrinks from 68 to 8: at c = 0.5 there
    // are five at radius 38. The 0.6 flattens the ring into an ellipse.
    for (int i = 0; i < n; ++i) {
      const double ang = 2 * M_PI * i / 10 + 6 * t;
      const double r = (1 - c) * 60 + 8;
      const QPointF at = C + QPointF(r * std::cos(ang), 0.6 * r * std::sin(ang));
      p.fillRect(QRectF(at.x() - 1.5, at.y() - 1.5, 3, 3), withOpacity(colors.second, 0.9));
    }
    // The flash covers the moment the icons touch: opaque at 0.35 and gone at 0.45, when the burst
    // takes over.
    if (t >= 0.35)
      p.fillRect(QRectF(0, 0, W, H),
                 withOpacity(Qt::white, std::clamp(1 - (t - 0.35) / 0.1, 0.0, 1.0)));
    p.restore();
    return;
  }
  if (t < 0.7) {
    const int m = int(std::floor(40 * t));
    // Shakes the whole scene by up to 3 on both axes; the factors 7 and 5 step through the
    // remainders in opposite directions, so x and y don't move in unison. The outer restore undoes
    // it.
    p.translate(((7 * m) % 3 - 1) * 3.0, ((5 * m) % 3 - 1) * 3.0);
  }
  const double prog = std::clamp((t - 0.45) / 0.55, 0.0, 1.0);
  const QColor tones[] = {QColor(Qt::white), colors.main, colors.second};
  for (const auto& q : particles_) {
    const double d = std::clamp(prog / q.life, 0.0, 1.0);
    // A particle ends when progress reaches its life: one with life 0.55 is gone at t = 0.7525.
    if (d >= 1) continue;
    // The flight advances in tenths of the distance and the opacity falls in fifths, from 1 to
    // 0.2; d is below 1 here, so the last step is still visible.
    const QPointF at = C + q.direction * (std::floor(10 * d) / 10 * q.distance);
    const double alpha = std::clamp(1 - std::floor(5 * d) / 5, 0.2, 1.0);
    p.fillRect(QRectF(at.x() - q.size / 2, at.y() - q.size / 2, q.size, q.size),
               withOpacity(tones[std::clamp(q.colorIndex, 0, 2)], alpha));
  }
  if (t >= 0.7) {
    const double r = std::clamp((t - 0.7) / 0.3, 0.0, 1.0);
    // Starts at 1.6, drops to 0.92 at r = 0.6 and settles at 1.
    const double e = r < 0.6 ? 1.6 - (r / 0.6) * 0.68 : 0.92 + ((r - 0.6) / 0.4) * 0.08;
    // Rounds the scale down to steps of 0.125 counted from 0.5: 1.6 becomes 1.5, 0.92 becomes
    // 0.875, and the final 1 stays exactly 1.
    double g = std::floor((e - 0.5) * 8) / 8 + 0.5;
    if (g <= 0) g = 0.01;
    p.save();
    p.translate(C);
    p.scale(g, g);
    const QRectF frame(-46, -46, 92, 92);
    if (!frames_.isNull()) {
      p.drawImage(frame, frames_, sheetCellRect(frames_.size(), row_, column_));
    } else {
      p.setPen(QPen(colors.main, 5));
      p.setBrush(Qt::NoBrush);
      // Inset by half the pen's width of 5, so the stroke stays inside the 92 square.
      p.drawRect(frame.adjusted(2.5, 2.5, -2.5, -2.5));
    }
    drawIcon(p, *combo_->components.front(), QPointF(0, 0), 51.52);
    p.restore();
    if (r < 0.25) {
      // A fading outline spreads from the frame's own side of 92 to 116 during the first quarter
      // of this stage. It is drawn after the restore, so the icon's scale does not affect it.
      const double side = 92 + 96 * r;
      p.setPen(QPen(withOpacity(Qt::white, (1 - r / 0.25) * 0.6), 4));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(C.x() - side / 2, C.y() - side / 2, side, side));
    }
  }
  p.restore();
}

ui::Future<CombineDialogResult> showCombineConfirmDialog(const ActionPtr& source,
                                                         ui::BuildContext& context,
                                                         const ActionPtr& target, bool showSwap) {
  ui::Completer<CombineDialogResult> done;
  auto opened = showBounceDialog(
      [source, target, showSwap](ui::BuildContext&) {
        return ui::Center(std::make_shared<CombineDialog>(source, target, showSwap));
      },
      context);
  // The pointer form of any_cast gives null for an empty or differently typed value, so a dialog
  // closed without an answer counts as cancel and the future still completes.
  opened.then([done](const std::any& v) mutable {
    const auto* r = std::any_cast<CombineDialogResult>(&v);
    done.complete(r ? *r : CombineDialogResult::cancel);
  });
  return done.future();
}

}  // namespace grivvet::kit
