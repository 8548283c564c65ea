#pragma once
// The fixture of the strike playback tests: a scene whose own log waits behind the intro and one
// StandardAbility started by hand at its cast hold.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "components/fighter_component.h"
#include "components/standard_ability.h"
#include "scene_test_support.h"

namespace grivvet::game::testing {

// A scene whose own log waits behind the intro, so a strike started by hand plays alone for
// several seconds. Times are measured from the start of the strike's handler.
struct StrikeScene {
  std::shared_ptr<Fighter> left = fighterOf(Species::bear, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  std::unique_ptr<SceneRig> rig;
  BattleLog log;
  Component::Ref<StandardAbility> ability;
  std::optional<QCoro::Task<>> running;
  double t = 0;
  long long startHp = 0;
  int casterPriority = 0;
  int targetPriority = 0;

  StrikeScene(const char* id, long long damage, bool dodge = false, bool leftCasts = true,
              std::function<void(StrikeScene&)> beforeStart = {},
              std::function<QCoro::Task<>(StandardAbility&)> start = {}) {
    const BattleResult r = onePunchBattle();
    rig = std::make_unique<SceneRig>(left, right, r, 7, /*skipIntro=*/false);
    const ActionPtr a = BattleAction::getById(id);
    log.fighterId = leftCasts ? "left" : "right";
    log.actionType = a->type;
    log.actionName = a->name;
    log.damageDealt = damage;
    log.isDodge = dodge;
    log.turn = 1;
    FighterComponent* caster = leftCasts ? g().p1View() : g().p2View();
    FighterComponent* target = leftCasts ? g().p2View() : g().p1View();
    auto made = std::make_unique<StandardAbility>(g(), log, caster, target);
    ability = g().add(std::move(made));
    rig->frame();
    startHp = hp();
    casterPriority = caster->priority();
    targetPriority = target->priority();
    if (beforeStart) beforeStart(*this);
    ability->resolveAction();
    running.emplace(start ? start(*ability.get()) : ability->onCastHoldDone());
  }
  BattleGame& g() { return *rig->game; }
  FighterComponent* caster() { return log.fighterId == "left" ? g().p1View() : g().p2View(); }
  FighterComponent* target() { return log.fighterId == "left" ? g().p2View() : g().p1View(); }
  long long hp() {
    return log.fighterId == "left" ? g().p2HpNotifier.value() : g().p1HpNotifier.value();
  }
  void frame() {
    rig->frame();
    t += 1.0 / 60;
  }
  // Runs frames until the condition holds; the time it first held, or -1.
  template <class F>
  double until(F done, double limit = 3.0) {
    while (t < limit) {
      if (done()) return t;
      frame();
    }
    return -1;
  }
  int sounds(const QString& name) const { return int(rig->audio.played().count(name)); }
  // Records every ability sound cue asked of the scene from now on, with its time.
  void recordCues() {
    g().onAbilitySlotSfx = [this](const QString& id, const QString& slot, const QString& fallback,
                                  double) {
      cues.push_back({id, slot, fallback, t});
    };
  }
  // The times of the cues of a slot (any ability when id is empty).
  std::vector<double> cueTimes(const QString& slot, const QString& id = {}) const {
    std::vector<double> out;
    for (const Cue& c : cues)
      if (c.slot == slot && (id.isEmpty() || c.id == id)) out.push_back(c.t);
    return out;
  }
  struct Cue {
    QString id, slot, fallback;
    double t;
  };
  std::vector<Cue> cues;
};

}  // namespace grivvet::game::testing
