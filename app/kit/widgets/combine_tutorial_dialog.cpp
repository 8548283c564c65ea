/*
 * Decides whether a fighter is due the combining tutorial and, if so, shows it as a modal dialog
 * around a looping demo. Level, device preference and account record are first reduced to one
 * step, which ends the call, copies the account's record to the device, or opens the dialog. The
 * demo is one controller running from 0 to 1 and a painter that works out a whole frame from that
 * value, keeping nothing between frames. GOT IT starts both records without waiting for the server
 * and pops the dialog, which lets the awaiting check finish.
 */
#include "kit/widgets/combine_tutorial_dialog.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/error_reporter.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/navigator.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_text.h"
#include "services/preferences.h"
#include "simulation/combine_rules.h"

#include <nlohmann/json.hpp>

#include <QPainter>

#include <cmath>

namespace grivvet::kit {

namespace {

// Eight directions 45 degrees apart, paired by index with kSin, for the sparks of the merge.
const double kCos[8] = {1, 0.707, 0, -0.707, -1, -0.707, 0, 0.707};
const double kSin[8] = {0, 0.707, 1, 0.707, 0, -0.707, -1, -0.707};

// The demo hand: 19 cells of 3 × 3 px.
const QPoint kHand[19] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3},
                          {1, 3}, {2, 3}, {3, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4},
                          {4, 4}, {1, 5}, {2, 5}, {2, 6}, {3, 6}};

QColor tutorialOpacity(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

// The pen is centred on the square's edge, so 1.5 px fall on either side. The brush is cleared so
// that the square does not fill over the tile under it.
void outline(QPainter& p, QPointF c, double side, QColor color) {
  p.setPen(QPen(color, 3));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
}

// Two passes over the cells: all the dark squares first, then the fill. Each dark square reaches
// 0.99 px past its cell, so in a single pass a later cell's border would cover part of its
// neighbour's fill. Cell (1, 1) is filled from 3 to 6 and its border runs from 2.01 to 6.99.
void drawHand(QPainter& p, QPointF at, bool pressed) {
  for (const QPoint& cell : kHand)
    p.fillRect(QRectF(at.x() + 3 * cell.x() - 0.99, at.y() + 3 * cell.y() - 0.99, 4.98, 4.98),
               QColor(0xFF12100C));
  const QColor fill = pressed ? QColor(0xFFE0C9A6) : QColor(Qt::white);
  for (const QPoint& cell : kHand)
    p.fillRect(QRectF(at.x() + 3 * cell.x(), at.y() + 3 * cell.y(), 3, 3), fill);
}

class DemoAnimation final : public ui::StatefulWidget {
 public:
  std::shared_ptr<ui::State> createState() const override;
};

// Owns the controller that the painter reads through a plain pointer, so the controller has to
// outlive the painters built here.
class DemoAnimationState final : public ui::StateOf<DemoAnimation> {
 public:
  void initState() override {
    loop_ = std::make_unique<ui::AnimationController>(context(), 3.6);
    loop_->repeat();
  }
  void dispose() override { loop_->dispose(); }
  ui::WidgetPtr build(ui::BuildContext&) override {
    // Both demo abilities are in the catalogue (a test holds that).
    static const ActionPtr left = BattleAction::getById("venom_fang");
    static const ActionPtr right = BattleAction::getById("night_fang");
    auto painter = std::make_shared<CombineDemoPainter>(loop_.get(), left, right,
                                                        app::AppAssetLoader::spriteSheets(),
                                                        AbilityAssetLoader::frameSheet());
    // The loop itself signals the repaints, because shouldRepaint does not look at the loop value.
    painter->repaintSignal = loop_.get();
    return ui::RepaintBoundary::make(
        ui::CustomPaint::make({.painter = painter, .size = QSizeF(300, 120)}));
  }

 private:
  std::unique_ptr<ui::AnimationController> loop_;
};

std::shared_ptr<ui::State> DemoAnimation::createState() const {
  return std::make_shared<DemoAnimationState>();
}

}  // namespace

// The device flag is tested before the account's record, so a device that has it never reaches
// recordOnly. An unlocked fighter on a new device gets recordOnly if the account has a time,
// otherwise show.
CombineTutorialStep combineTutorialStep(std::int64_t level, bool seenOnDevice,
                                        bool accountHasTime) {
  if (!CombineRules::isUnlocked(level) || seenOnDevice) return CombineTutorialStep::skip;
  return accountHasTime ? CombineTutorialStep::recordOnly : CombineTutorialStep::show;
}

// The loop is not owned and may be null; paint then draws the frame at 0.
CombineDemoPainter::CombineDemoPainter(const ui::Animation* loop, ActionPtr left, ActionPtr right,
                                       std::shared_ptr<const QHash<QString, QImage>> sheets,
                                       QImage frameSheet)
    : loop_(loop),
      left_(std::move(left)),
      right_(std::move(right)),
      sheets_(std::move(sheets)),
      frames_(std::move(frameSheet)) {}

// Compares only the images: the sheet map by pointer, the frame sheet by its cache key. The
// abilities come from statics in build and stay the same between painters.
bool CombineDemoPainter::shouldRepaint(const ui::CustomPainter& old) const {
  const auto* o = dynamic_cast<const CombineDemoPainter*>(&old);
  return !o || o->sheets_ != sheets_ || o->frames_.cacheKey() != frames_.cacheKey();
}

void CombineDemoPainter::paint(QPainter& p, QSizeF size) {
  paintAt(p, size, loop_ ? loop_->value() : 0);
}

// Draws frame, icon and outline in that order, each with a plain fallback or none at all, so a
// tile shows even before its sheets are there. At a side of 64 the icon is 35.84 px wide and its
// substitute square about 21.5 px.
void CombineDemoPainter::drawTile(QPainter& p, const BattleAction& a, QPointF c,
                                  std::optional<QColor> outlineColor, double x) const {
  const QRectF box(c.x() - x / 2, c.y() - x / 2, x, x);
  if (!frames_.isNull()) {
    p.drawImage(box, frames_,
                sheetCellRect(frames_.size(), int(actionTypeLook(a.type).frame), int(a.rarity)));
  } else {
    p.fillRect(box, QColor(0xFF241A12));
    p.setPen(QPen(QColor(0xFF815C4C), 3));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width, which keeps the 3 px border inside the tile's box.
    p.drawRect(box.adjusted(1.5, 1.5, -1.5, -1.5));
  }
  const double s = 0.56 * x;
  const QImage sheet = sheets_ ? sheets_->value(QString::fromStdString(a.assetPath())) : QImage();
  if (!sheet.isNull()) {
    p.drawImage(QRectF(c.x() - s / 2, c.y() - s / 2, s, s), sheet,
                sheetCellRect(sheet.size(), int(a.assetIndex())));
  } else {
    const double q = 0.6 * s;
    p.fillRect(QRectF(c.x() - q / 2, c.y() - q / 2, q, q), comboRarityColors(a.rarity).main);
  }
  // Six more than the tile's side leaves a gap: for a tile of 64 the line runs from 33.5 to 36.5
  // px off the centre, while the tile ends at 32.
  if (outlineColor) outline(p, c, x + 6, *outlineColor);
}

void CombineDemoPainter::paintAt(QPainter& p, QSizeF size, double t) const {
  if (!left_ || !right_ || t >= 0.94) return;
  const double W = size.width(), H = size.height();
  const QPointF L(0.25 * W, H / 2), R(0.75 * W, H / 2), M(W / 2, H / 2);
  const ComboColors colors = comboRarityColors(left_->rarity);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (t < 0.7) {
    const bool grabbed = t >= 0.3;
    QPointF P = L;
    if (t >= 0.62) {
      P = R;
    } else if (t >= 0.36) {
      // The drag moves in 14 steps rather than smoothly. At t = 0.5 the step is floor(7.54) = 7,
      // so on a canvas 300 wide the tile is at x = 150, half way from 75 to 225.
      P = L + (R - L) * (std::floor((t - 0.36) / 0.26 * 14) / 14);
    }
    const bool carrying = t >= 0.36 && t < 0.62;
    drawTile(p, *right_, R, carrying ? std::optional<QColor>(colors.second) : std::nullopt, 64);
    // Drawn after the right tile so that it passes over it, and raised 4 px while it is held.
    drawTile(p, *left_, grabbed ? P - QPointF(0, 4) : P,
             grabbed ? std::optional<QColor>(colors.main) : std::nullopt, 64);
    // The flash starts at 0.9 opacity when the tile lands and fades to nothing over 0.08 of the
    // loop; half way, at 0.66, it is 0.45.
    if (t >= 0.62)
      p.fillRect(QRectF(R.x() - 40, R.y() - 40, 80, 80),
                 tutorialOpacity(Qt::white, 0.9 * std::clamp(1 - (t - 0.62) / 0.08, 0.0, 1.0)));
    const QPointF Q(0.9 * W, 0.85 * H);
    QPointF hand = Q;
    if (t >= 0.3) {
      hand = P;
    } else if (t >= 0.1) {
      // Ten steps from the resting place to the left tile; t = 0.21 gives step 5, half way. From
      // 0.3 on the hand takes the tile's own position, so the two cannot drift apart.
      hand = Q + (L - Q) * (std::floor((t - 0.1) / 0.2 * 10) / 10);
    }
    drawHand(p, hand + QPointF(10, 14), grabbed);
  } else {
    // The outline changes colour every 1/16 of the loop, 0.225 s. Between 0.7 and 0.94 the count
    // runs from 0 to 3, so each colour shows twice.
    const bool even = int(std::floor(16 * (t - 0.7))) % 2 == 0;
    drawTile(p, *left_, M, even ? colors.main : colors.second, 70);
    if (t < 0.8) {
      const double c = (t - 0.7) / 0.1;
      // The sparks fly from 42 to 68 px off the centre while they fade. The vertical part is
      // scaled by 0.7, at most 47.6 px, which stays within the 60 px above and below the middle of
      // the demo canvas.
      const double e = 42 + 26 * c;
      for (int i = 0; i < 8; ++i) {
        const QPointF at = M + QPointF(kCos[i] * e, kSin[i] * e * 0.7);
        p.fillRect(QRectF(at.x() - 2, at.y() - 2, 4, 4), tutorialOpacity(Qt::white, 1 - c));
      }
    }
  }
  p.restore();
}

ui::WidgetPtr CombineDemoAnimation() {
  return std::make_shared<DemoAnimation>();
}

// The width is capped at 440 and the height left free. The panel does not close itself: onGotIt
// has to do that.
ui::WidgetPtr CombineTutorialDialog(std::function<void()> onGotIt) {
  const ui::TextStyle line = pixelText(8, QColor::fromRgba(0xB3FFFFFF), 1.6);
  return ui::Center(ui::ConstrainedBox::make(
      {.constraints = ui::BoxConstraints{0, 440, 0, ui::kInfinity},
       .child = GrivvetPanel::make(
           {.title = QStringLiteral("COMBINING"),
            .child = ui::Column(
                {.mainAxisSize = ui::MainAxisSize::Min,
                 .spacing = 12,
                 .children = {ui::Text::make(QStringLiteral("GLADIATOR RANK UNLOCKED"),
                                             pixelText(10, QColor(0xFFFFD700))),
                              CombineDemoAnimation(),
                              ui::Text::make(
                                  {.text = QStringLiteral("DRAG AN ABILITY ONTO ANOTHER OF\n"
                                                          "THE SAME RARITY TO COMBINE THEM!"),
                                   .style = line,
                                   .textAlign = ui::TextAlign::Center}),
                              GrivvButton::make({.label = QStringLiteral("GOT IT"),
                                                 .onPressed = std::move(onGotIt),
                                                 .faceColor = ButtonLook::confirm().face,
                                                 .rimColor = ButtonLook::confirm().rim,
                                                 .height = 40,
                                                 .width = 180,
                                                 .fontSize = 10,
                                                 .key = ui::Key("combine_tutorial_got_it")})}}),
            .padding = ui::EdgeInsets::only(24, 24, 24, 24)})}));
}

// Here api must not be null, but prefs may be: then the device counts as not having seen the
// tutorial and only the account's record can hold it back. Nothing is awaited before the dialog is
// open, and the context is not used after that.
QCoro::Task<void> checkAndShowCombineTutorial(ui::BuildContext& context, std::int64_t fighterLevel,
                                              std::shared_ptr<app::ApiService> api,
                                              std::shared_ptr<PreferenceStore> prefs) {
  if (!CombineRules::isUnlocked(fighterLevel)) co_return;  // the preference is not read
  const bool seen = prefs && prefs->getBool(QString::fromLatin1(kCombineTutorialSeenKey)) == true;
  const auto& account = api->currentAccount();
  const bool recorded = account && account->combineTutorialSeenAt.has_value();
  const auto step = combineTutorialStep(fighterLevel, seen, recorded);
  if (step == CombineTutorialStep::skip) co_return;
  if (step == CombineTutorialStep::recordOnly) {
    // With the flag on the device, the next check there ends at skip without needing the account.
    if (prefs) prefs->setBool(QString::fromLatin1(kCombineTutorialSeenKey), true);
    co_return;
  }
  // A failure to send the event is only logged, so it does not keep the tutorial from showing.
  try {
    app::sendAnalyticsEvent(api->client(), QStringLiteral("combine"),
                            account ? account->userInfoId : std::nullopt, std::nullopt,
                            nlohmann::ordered_json{{"step", "combine_tutorial_shown"}});
  } catch (const std::exception& e) {
    app::Debug::log(QStringLiteral("combine analytics (combine_tutorial_shown) failed: ") +
                        QString::fromUtf8(e.what()),
                    QStringLiteral("CombineTutorial"));
  }
  // Leaving here writes neither record, so the tutorial stays due for the next check.
  if (!context.mounted()) co_return;
  auto closed = ui::showDialog(
      context,
      [api, prefs](ui::BuildContext& dialogContext) {
        auto* ctx = &dialogContext;
        return CombineTutorialDialog([ctx, api, prefs] {
          // Neither record is waited for: a failing server never holds the dialog.
          if (prefs) prefs->setBool(QString::fromLatin1(kCombineTutorialSeenKey), true);
          // The lambda captures nothing and takes api as a parameter on purpose: a coroutine keeps
          // its parameters in its own frame, while captures would be gone with the temporary
          // lambda at the first suspension. Errors are dropped; the device flag set above still
          // stops a repeat on this device.
          app::startUnawaited([](std::shared_ptr<app::ApiService> api) -> QCoro::Task<void> {
            try {
              GRIVVET_AWAIT(const bool ok =, api->markCombineTutorialSeen());
              (void)ok;
            } catch (...) {
            }
          }(api));
          // Popping through the dialog's own context completes the future awaited below.
          ui::Navigator::of(*ctx).pop();
        });
      },
      {.barrierDismissible = false});
  // Taps outside do not dismiss the dialog, so the task normally lasts until GOT IT is pressed.
  co_await std::move(closed);
}

}  // namespace grivvet::kit
