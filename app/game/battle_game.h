#pragma once
// BattleGame: the battle scene. Owns the stage (zoom, offset, shake) and game time: each frame is
// scaled by the time scale and the playback speed-up and advanced in equal sub-steps of about
// 1/60 s, so every timer and effect of the scene stretches with hit-stop and speed-up. Effects
// reach it through the FxHost interface.

#include <QPointF>

#include <functional>
#include <memory>

#include "engine/completion.h"
#include "engine/game.h"
#include "engine/notifying_vector.h"
#include "engine/visual_random.h"
#include "fx/fx_host.h"

namespace grivvet::game {

class BattleGame : public Game, public fx::FxHost {
public:
    BattleGame();
    ~BattleGame() override;

    // --- Host services ------------------------------------------------------------------------
    PositionComponent* p1() const override { return p1_.get(); }
    PositionComponent* p2() const override { return p2_.get(); }
    void setFighters(PositionComponent* left, PositionComponent* right);
    fx::FxAudio* audio() const override { return audio_; }
    void setAudio(fx::FxAudio* audio) { audio_ = audio; }
    bool sandbox() const override { return false; }

    NotifyingVector& stageOffset() override { return stageOffset_; }
    double stageZoom() const override { return stageZoom_; }
    void setStageZoom(double zoom) override { stageZoom_ = zoom; }
    double timeScale() const override { return Game::timeScale(); }
    void setTimeScale(double scale) override { Game::setTimeScale(scale); }
    double speedMultiplier() const override;
    // Playback speed-up by the turn of the last started entry (1 after the knock-out).
    void setPlaybackTurn(int turn) { playbackTurn_ = turn; }
    void setKnockedOut(bool knockedOut) { knockedOut_ = knockedOut; }
    static double speedMultiplierForTurn(int turn);
    double stageSnapCell() const override;
    // The nearest whole number of device pixels (halves away from zero).
    double snap(double v) const;

    void shakeCamera(double amount) override;
    // The playback's own shake (hits, knock-out): limit 2.
    void _triggerCameraShake(double amount);
    double shakeAmount() const { return shakeAmount_; }
    QPointF shakeOffset() const { return {shakeOffsetX_, shakeOffsetY_}; }

    void addGameDelayed(double seconds, std::function<void()> callback) override;
    // Completes after seconds of game time; never when the scene is removed first.
    Completion::Awaiter gameDelay(double seconds);

    void showHealTick(int amount, Component* component) override;
    void playAbilitySlotSfx(const QString& abilityId, const QString& slot,
                            const QString& fallback = {}, double fallbackVolume = 1.0) override;
    std::shared_ptr<fx::FxLoopHandle> startAbilitySlotLoop(const QString& abilityId,
                                                          const QString& slot) override;
    // Where the sound cues and heal rows are served until the scene's own tables take over.
    std::function<void(const QString&, const QString&, const QString&, double)> onAbilitySlotSfx;
    std::function<std::shared_ptr<fx::FxLoopHandle>(const QString&, const QString&)>
        onAbilitySlotLoop;
    std::function<void(int, Component*)> onHealTick;

    void pauseGame();
    void resumeGame();

    // --- Frame loop ---------------------------------------------------------------------------
    // Number of sub-steps for a scaled frame time (at least one).
    static int subStepsFor(double scaled);
    void update(double dt) override;
    // Called after every sub-step's tree update (the turn clock hooks in here).
    std::function<void(double)> onSubStep;
    // Called after the stage moves each frame (sorting passes hook in here).
    std::function<void()> onAfterFrame;

    // Stage translation of the draw: offset plus shake, snapped.
    QPointF stageTranslation() const;
    void renderTree(QPainter& painter) override;

private:
    Component::Ref<PositionComponent> p1_;
    Component::Ref<PositionComponent> p2_;
    fx::FxAudio* audio_ = nullptr;
    NotifyingVector stageOffset_;
    double stageZoom_ = 1.0;
    int playbackTurn_ = 1;
    bool knockedOut_ = false;
    double shakeAmount_ = 0.0;
    double shakeOffsetX_ = 0.0;
    double shakeOffsetY_ = 0.0;
    VisualRandom shakeRandom_;
};

}  // namespace grivvet::game
