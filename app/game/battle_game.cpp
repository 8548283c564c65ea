#include "battle_game.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/timer_component.h"
#include "engine/position_component.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

namespace {
constexpr double kSubStep = 1.0 / 60.0;
constexpr double kShakeDecayPerSecond = 5.0;
constexpr double kShakeSpread = 10.0;
constexpr double kStageShakeShare = 0.7;
const QString kTag = QStringLiteral("BattleGame");
}  // namespace

BattleGame::BattleGame() = default;
BattleGame::~BattleGame() = default;

void BattleGame::setFighters(PositionComponent* left, PositionComponent* right)
{
    p1_ = left;
    p2_ = right;
}

double BattleGame::speedMultiplierForTurn(int turn)
{
    const int turnsLeft = 99 - turn;  // the turn limit, whatever the result says
    if (turnsLeft > 96)
        return 1.0;
    if (turnsLeft >= 94)
        return 1.25;
    if (turnsLeft >= 86)
        return 1.5;
    if (turnsLeft >= 81)
        return 1.75;
    return 2.0;
}

double BattleGame::speedMultiplier() const
{
    return knockedOut_ ? 1.0 : speedMultiplierForTurn(playbackTurn_);
}

double BattleGame::stageSnapCell() const
{
    const double ratio = devicePixelRatio();
    return ratio > 0 ? 1.0 / ratio : 1.0;
}

double BattleGame::snap(double v) const
{
    const double cell = stageSnapCell();
    if (!(cell > 0))
        return v;
    return std::round(v / cell) * cell;  // std::round: halves away from zero
}

void BattleGame::shakeCamera(double amount)
{
    shakeAmount_ = std::max(shakeAmount_, std::clamp(amount, 0.0, 5.0));
}

void BattleGame::_triggerCameraShake(double amount)
{
    shakeAmount_ = std::max(shakeAmount_, std::clamp(amount, 0.0, 2.0));
}

void BattleGame::addGameDelayed(double seconds, std::function<void()> callback)
{
    addNew<TimerComponent>(std::max(0.0, seconds), std::move(callback));
}

Completion::Awaiter BattleGame::gameDelay(double seconds)
{
    auto done = std::make_shared<Completion>();
    addNew<TimerComponent>(std::max(0.0, seconds), [done] { done->complete(); });
    return done->wait();
}

void BattleGame::showHealTick(int amount, Component* component)
{
    if (onHealTick)
        onHealTick(amount, component);
}

void BattleGame::playAbilitySlotSfx(const QString& abilityId, const QString& slot,
                                    const QString& fallback, double fallbackVolume)
{
    if (onAbilitySlotSfx)
        onAbilitySlotSfx(abilityId, slot, fallback, fallbackVolume);
    else if (audio_ && !fallback.isEmpty())
        audio_->playSfx(fallback, fallbackVolume);
}

std::shared_ptr<fx::FxLoopHandle> BattleGame::startAbilitySlotLoop(const QString& abilityId,
                                                                   const QString& slot)
{
    return onAbilitySlotLoop ? onAbilitySlotLoop(abilityId, slot) : nullptr;
}

void BattleGame::pauseGame()
{
    DiagnosticLog::instance().info(kTag, QStringLiteral("pauseGame() called. Pausing engine."));
    pauseEngine();
}

void BattleGame::resumeGame()
{
    DiagnosticLog::instance().info(kTag, QStringLiteral("resumeGame() called. Resuming engine."));
    resumeEngine();
}

int BattleGame::subStepsFor(double scaled)
{
    const auto n = static_cast<long long>(std::llround(scaled / kSubStep));
    return static_cast<int>(std::clamp<long long>(n, 1, 1 << 20));
}

void BattleGame::update(double dt)
{
    // The engine has already applied the time scale (hit-stop) to dt.
    const double scaled = dt * speedMultiplier();
    const int n = subStepsFor(scaled);
    const double sub = scaled / n;
    for (int i = 0; i < n; ++i) {
        advanceTree(sub);
        if (onSubStep)
            onSubStep(sub);
    }

    if (shakeAmount_ > 0)
        shakeAmount_ = std::max(0.0, shakeAmount_ - kShakeDecayPerSecond * scaled);
    if (shakeAmount_ > 0) {
        shakeOffsetX_ = (shakeRandom_.nextDouble() - 0.5) * shakeAmount_ * kShakeSpread;
        shakeOffsetY_ = (shakeRandom_.nextDouble() - 0.5) * shakeAmount_ * kShakeSpread;
    } else {
        shakeOffsetX_ = 0;
        shakeOffsetY_ = 0;
    }
    if (onAfterFrame)
        onAfterFrame();
}

QPointF BattleGame::stageTranslation() const
{
    return {snap(stageOffset_.x() + shakeOffsetX_ * kStageShakeShare),
            snap(stageOffset_.y() + shakeOffsetY_ * kStageShakeShare)};
}

void BattleGame::renderTree(QPainter& painter)
{
    const QPointF t = stageTranslation();
    const bool transformed = stageZoom_ != 1.0 || !t.isNull();
    WalkScope walk;
    if (transformed) {
        painter.save();
        painter.translate(t);
        painter.scale(stageZoom_, stageZoom_);
    }
    for (const auto& c : children())
        if (!c->is<ScreenSpaceFx>() && !c->isRemoving() && !c->isInvisible())
            c->renderTree(painter);
    if (transformed)
        painter.restore();
    for (const auto& c : children())
        if (c->is<ScreenSpaceFx>() && !c->isRemoving() && !c->isInvisible())
            c->renderTree(painter);
}

}  // namespace grivvet::game
