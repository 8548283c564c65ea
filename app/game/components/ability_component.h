#pragma once
// One ability playback for one log entry: the cast (legendary bars, cast name, energy cost, hold)
// and then the strike of the subclass. The entry is applied exactly once per playback: whoever
// applies it first (a contact, a landing, a route, a cut-in) sets the shared flag, later tries do
// nothing, and the scene's error path applies only while the flag is unset.

#include <QString>
#include "qt_keywords.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/completion.h"
#include "engine/component.h"
#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"

namespace grivvet::fx {
class LegendaryLetterbox;
class LegendaryZoom;
}  // namespace grivvet::fx

namespace grivvet::game {

class BattleGame;
class FighterComponent;

class AbilityComponent : public Component {
 public:
  // The entry lives in the scene's result for the scene's lifetime.
  AbilityComponent(BattleGame& game, const BattleLog& log, FighterComponent* caster,
                   FighterComponent* target);
  ~AbilityComponent() override;

  BattleGame& game() const { return game_; }
  const BattleLog& log() const { return *log_; }
  FighterComponent* caster() const { return caster_.get(); }
  FighterComponent* target() const { return target_.get(); }
  // The class name written in the scene's log.
  virtual QString kindName() const = 0;

  // The cast, then onCastHoldDone; completes when the strike has finished.
  virtual QCoro::Task<> play();
  virtual QCoro::Task<> onCastHoldDone();
  // Closes the legendary bars (after barsHold, when set).
  virtual QCoro::Task<> end();

  // Applies the entry unless this playback has applied it already; true when it applied now.
  bool applyOnce(bool skipDamageText = false, bool skipImpactVfx = false);
  bool applied() const { return *applied_; }
  // Shared with delayed steps and with the scene, which outlive the component.
  std::shared_ptr<bool> appliedFlag() const { return applied_; }

  // The stun reaction on the target.
  void playStunPhase(const BattleAction& action, const QString& stunSlot = QStringLiteral("stun"));
  // The id of the ability the entry names: the caster's slots first, then the catalogue.
  std::optional<std::string> _actionIdForLog() const;
  void _closeLegendaryBars();

  fx::LegendaryLetterbox* letterbox() const;
  fx::LegendaryZoom* zoom() const;
  // A wait the closing of the bars must follow (set by casts that hold the cinema longer).
  std::optional<Completion> barsHold;

  void onRemove() override;

 protected:
  // Game time; also completes when this component leaves the scene (at once when it has left),
  // so no await outlives it.
  Completion::Awaiter wait(double seconds);
  // Any completion, ended early in the same way.
  Completion::Awaiter waitFor(Completion done);
  // After an await: the playback was removed meanwhile.
  bool gone() const { return isRemoved(); }
  // The ability's palette, or the physical one without an ability.
  static fx::PaletteRef paletteOf(const BattleAction* action);
  // "cast" hold: the special holds apply to the standard playback only.
  virtual bool standardHolds() const { return false; }

  // A copy that lands this playback's strike after the scene has removed it shares the flag.
  void shareAppliedFlag(std::shared_ptr<bool> flag) { applied_ = std::move(flag); }

  BattleGame& game_;
  const BattleLog* log_;
  Component::Ref<FighterComponent> caster_;
  Component::Ref<FighterComponent> target_;
  Component::Ref<fx::LegendaryLetterbox> letterbox_;
  Component::Ref<fx::LegendaryZoom> zoom_;

 private:
  std::shared_ptr<bool> applied_ = std::make_shared<bool>(false);
  std::vector<Completion> waits_;
};

// Log lines quote outside text: control characters would forge or break lines.
QString printableForLog(std::string_view text);

}  // namespace grivvet::game
