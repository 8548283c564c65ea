/*
 * Supplies the battle scene with small visual components, spawn functions and lookups that depend
 * on log entries, ability data or palettes. Components are placed or timed when created and later
 * take themselves out of the scene, through a remove effect or their own update. The spawn
 * functions work on the scene passed in and keep no state here, while the few cached lookups live
 * in function statics.
 */
#include "scene_neighbours.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "battle_game.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/timer_component.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

// --- Floor beds and glows ----------------------------------------------------------------------

BurnFloorFlames::BurnFloorFlames(FighterComponent* fighter, double width, QString element,
                                 QString sfxAbilityId)
    : PositionComponent(QPointF(), QSizeF(width * 0.67, width * 0.12), Anchor::center),
      fighter_(fighter),
      element_(std::move(element)),
      sfxAbilityId_(std::move(sfxAbilityId)) {
  setPriority(-3);
}

void BurnFloorFlames::onMount() {
  // Without a fighter the bed stays at the default point given in the constructor.
  if (auto* f = fighter_.get()) setPosition(QPointF(f->x(), f->floorY()));
}

// The flag lets repeated calls add only one RemoveEffect, and it also makes render drop the glow
// from 0.35 to 0.15 alpha while the removal runs.
void BurnFloorFlames::extinguish() {
  if (extinguished_) return;
  extinguished_ = true;
  add(std::make_unique<RemoveEffect>(0.4));
}

void BurnFloorFlames::render(QPainter& painter) {
  QColor c = abilityPalette(element_).glow;
  c.setAlphaF(extinguished_ ? 0.15f : 0.35f);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  painter.drawEllipse(QRectF(0, 0, width(), height()));
  painter.restore();
}

BodyGlow::BodyGlow(QColor color, double seconds, std::function<bool()> isActive)
    : color_(color), seconds_(seconds), isActive_(std::move(isActive)) {}

// Ends at the time limit or as soon as isActive_ returns false, whichever comes first. With an
// empty callback only the time counts.
void BodyGlow::update(double dt) {
  age_ += dt;
  if (age_ >= seconds_ || (isActive_ && !isActive_())) removeFromParent();
}

// Only bleed yields a colour; callers must handle nullopt for every other element.
std::optional<QColor> damageBlinkGlow(const QString& element) {
  if (element == QLatin1String("bleed")) return abilityPalette(element).glow;
  return std::nullopt;
}

// --- Overgrowth
// -----------------------------------------------------------------------------------

OvergrowthFlameRing::OvergrowthFlameRing(QPointF floorPoint, double width)
    : PositionComponent(floorPoint, QSizeF(width, width * 0.2), Anchor::center) {}

// Guarded like the floor flames, so a second call neither restarts nor doubles the removal.
void OvergrowthFlameRing::fadeOut() {
  if (fading_) return;
  fading_ = true;
  add(std::make_unique<RemoveEffect>(0.35));
}

void OvergrowthVines::showStage(std::optional<int> stage, FighterComponent*, bool) {
  currentStage = stage;
}

// --- Effects the scene starts
// ----------------------------------------------------------------------

void spawnKoText(BattleGame& scene, QPointF point) {
  auto* t =
      scene.addNew<BitmapTextComponent>(QStringLiteral("K.O."), 1.0, Anchor::center, point, 20);
  t->setScale(0.2);
  // The curve is an elastic ease-out: 0 at x = 0, 1 at x = 0.1, about 1.25 at x = 0.2, then
  // shrinking swings around 1. The text therefore overshoots its full size before settling. The
  // unary plus turns the lambda into a plain function pointer.
  t->add(ScaleEffect::to({1.0, 1.0}, EffectTiming::curved(0.5, Curve(+[](double x) {
                                                            return std::pow(2.0, -10 * x) *
                                                                       std::sin((x - 0.1) * 2 *
                                                                                3.14159265358979 /
                                                                                0.4) +
                                                                   1;
                                                          }))));
  t->add(std::make_unique<RemoveEffect>(2.0));
}

void spawnLandingDust(BattleGame&, QPointF, int, double, double, double) {}
void spawnDamageImpact(BattleGame&, QPointF, bool, double, const QString&, int) {}
void spawnBlockImpact(BattleGame&, QPointF, double, bool, const QString&) {}
void triggerBarrierBlockFor(BattleGame&, FighterComponent*) {}

// Gives the remainder out one by one to the first shares, so a non-negative total is kept exactly:
// 10 over 3 gives 4, 3, 3, and 2 over 3 gives 1, 1, 0. A count of zero or less gives an empty
// list.
std::vector<int> splitShares(int total, int count) {
  std::vector<int> out;
  if (count <= 0) return out;
  for (int k = 0; k < count; ++k) out.push_back(total / count + (k < total % count ? 1 : 0));
  return out;
}

void spawnSharesOverTime(BattleGame& scene, int total, int count, double gap,
                         std::function<void(int, int)> onArrival) {
  // Share i is scheduled at 0.2 + i * gap, so a gap of 0.1 with three shares gives 0.2, 0.3 and
  // 0.4. Each callback holds its own copy of onArrival, since the parameter is gone by the time it
  // runs. Shares of 0 are delivered too.
  const auto shares = splitShares(total, count);
  for (std::size_t i = 0; i < shares.size(); ++i)
    scene.addGameDelayed(gap * double(i) + 0.2,
                         [onArrival, i, share = shares[i]] { onArrival(int(i), share); });
}

void spawnSkyPillar(BattleGame&, QPointF, int, double, double) {}
void spawnAetherRuneHelix(BattleGame&, QPointF, int, double, double) {}
double spawnAetherWaveADetonation(BattleGame&, FighterComponent*, const QString& actionName) {
  return actionName == QLatin1String("Omen") ? 0.5 : 0.3;
}
void spawnTechDetonation(BattleGame&, FighterComponent*) {}
void spawnLeechTick(BattleGame&, FighterComponent*) {}
void spawnAscensionTick(BattleGame&, FighterComponent*) {}
void spawnSpikedReflexesBurst(BattleGame&, FighterComponent*) {}

// Both conditions after the name matter: an entry with one of these names that deals damage, or is
// not a buff, is not a tick.
bool isAetherWaveBFieldTick(const BattleLog& log) {
  return (log.actionName == "Aether Tether" || log.actionName == "Lodestone Pull") &&
         log.actionType == ActionType::buff && log.damageDealt == 0;
}

void onAetherWaveBLog(BattleGame&, const BattleLog&, FighterComponent*, int, FighterComponent*) {}

std::optional<QString> natureMendTickAbility(const QString&, ActionType, long long) {
  return std::nullopt;
}
bool isTidalMendTick(long long, bool, const QString&) {
  return false;
}
void tidalMendTick(BattleGame&, FighterComponent*) {}
bool isNatureDelayedDetonation(const QString&) {
  return false;
}
void playNatureDelayedDetonation(BattleGame&, FighterComponent*, FighterComponent*) {}

QString leechBiteDotName() {
  // The lookup runs once, on the first call, and its result is kept for the rest of the program,
  // even the empty string left when the ability or a DoTEffect is not found. The first DoTEffect
  // in the list wins.
  static const QString name = [] {
    if (auto a = BattleAction::getById("wolf_bite"))
      for (const auto& e : a->targetEffects)
        if (e->is<DoTEffect>()) return QString::fromStdString(e->name);
    return QString();
  }();
  return name;
}

bool cutInPlaysFor(const Fighter&, const BattleLog&) {
  return false;
}

const std::map<QString, ComboIntro>& comboFxTemplates() {
  // Static because the function returns a reference, which must stay valid after the call.
  static const std::map<QString, ComboIntro> none;
  return none;
}

std::function<QRgb(QRgb)> fireToneRecolor(const AbilityPalette* palette) {
  // An empty function means no recolouring is needed. Callers must test for it, as calling an
  // empty std::function throws.
  if (!palette || palette->name == QLatin1String("fire")) return {};
  // Fire art colours by luminance onto the palette's glow, spark and core colours.
  const QColor glow = palette->glow, spark = palette->spark, core = palette->core;
  // The three colours are captured by value, so the returned function does not need the palette to
  // stay alive.
  return [glow, spark, core](QRgb c) {
    const double l = (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0;
    // Dark pixels run from glow to spark and bright ones from spark to core. Grey 64 has l of
    // about 0.25, so t is about 0.5, halfway from glow to spark. Both halves meet at spark when l
    // is 0.5, which avoids a visible step. Alpha passes through unchanged.
    const QColor& a = l < 0.5 ? glow : spark;
    const QColor& b = l < 0.5 ? spark : core;
    const double t = l < 0.5 ? l / 0.5 : (l - 0.5) / 0.5;
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return qRgba(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                 qAlpha(c));
  };
}

}  // namespace grivvet::game
