#pragma once
// What the battle scene uses of the app's other parts (the pixel font and species configuration
// of the widget kit; hit, character, fire, nature and earth effects), each in the least form the
// scene needs: the data rules are real, the effects are quiet. Their later owners replace the
// bodies; the scene's call sites stay as they are.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/position_component.h"
#include "scene_visuals.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;
struct AbilityPalette;

// --- Floor beds ---------------------------------------------------------------------------------
// A burning (or poison) floor bed under a fighter.
class BurnFloorFlames : public PositionComponent {
 public:
  BurnFloorFlames(FighterComponent* fighter, double width, QString element,
                  QString sfxAbilityId = {});
  QString element() const { return element_; }
  bool isFlaring() const { return flaring_; }
  void flare() { flaring_ = true; }
  // Ends the bed once: it removes itself.
  void extinguish();
  bool isExtinguished() const { return extinguished_; }
  void onMount() override;
  void render(QPainter& painter) override;

 private:
  Component::Ref<FighterComponent> fighter_;
  QString element_;
  QString sfxAbilityId_;
  bool flaring_ = false;
  bool extinguished_ = false;
};

// A glow held around a fighter's body (pose glows, held glows): lasts `seconds`, or until
// isActive first answers false.
class BodyGlow : public Component {
 public:
  BodyGlow(QColor color, double seconds, std::function<bool()> isActive = {});
  QColor color() const { return color_; }
  double seconds() const { return seconds_; }
  double age() const { return age_; }
  void update(double dt) override;

 private:
  QColor color_;
  double seconds_;
  double age_ = 0;
  std::function<bool()> isActive_;
};

// The glow colour a damage blink uses for a hit of the element: the bleed glow, else none.
std::optional<QColor> damageBlinkGlow(const QString& element);

// --- Overgrowth
// ----------------------------------------------------------------------------------- The fire ring
// around an overgrown floor; fadeOut removes it after 0.35 s.
class OvergrowthFlameRing : public PositionComponent {
 public:
  explicit OvergrowthFlameRing(QPointF floorPoint, double width);
  void fadeOut();
  bool fading() const { return fading_; }

 private:
  bool fading_ = false;
};
// The battle-long floor vines; present only when their art set is loaded.
class OvergrowthVines : public Component {
 public:
  std::optional<int> currentStage;
  void showStage(std::optional<int> stage, FighterComponent* fighter, bool tour = false);
  void syncToFloor() {}
};

// --- Effects the scene starts (quiet forms) ------------------------------------------------------
void spawnKoText(BattleGame& scene, QPointF point);
void spawnLandingDust(BattleGame& scene, QPointF point, int priority, double width,
                      double footOffsetX, double footprintFraction);
void spawnDamageImpact(BattleGame& scene, QPointF point, bool flipX, double targetHeight,
                       const QString& element, int damage);
// Completes once started (the block impact timeline).
void spawnBlockImpact(BattleGame& scene, QPointF point, double targetHeight, bool flipX,
                      const QString& element);
void triggerBarrierBlockFor(BattleGame& scene, FighterComponent* fighter);
// Splits total over `count` arrivals (integer division, the first `total mod count` carry one
// more) and calls onArrival(index, share) one after another, `gap` seconds of game time apart.
std::vector<int> splitShares(int total, int count);
void spawnSharesOverTime(BattleGame& scene, int total, int count, double gap,
                         std::function<void(int index, int share)> onArrival);
void spawnSkyPillar(BattleGame& scene, QPointF point, int priority, double life, double width);
void spawnAetherRuneHelix(BattleGame& scene, QPointF point, int priority, double width,
                          double height);
double spawnAetherWaveADetonation(BattleGame& scene, FighterComponent* fighter,
                                  const QString& actionName);
void spawnTechDetonation(BattleGame& scene, FighterComponent* fighter);
void spawnLeechTick(BattleGame& scene, FighterComponent* fighter);
void spawnAscensionTick(BattleGame& scene, FighterComponent* fighter);
void spawnSpikedReflexesBurst(BattleGame& scene, FighterComponent* fighter);

bool isAetherWaveBFieldTick(const BattleLog& log);
void onAetherWaveBLog(BattleGame& scene, const BattleLog& log, FighterComponent* target,
                      int targetEnergyBefore, FighterComponent* actor);
std::optional<QString> natureMendTickAbility(const QString& actionName, ActionType type,
                                             long long damageDealt);
bool isTidalMendTick(long long damageDealt, bool isBuff, const QString& actionName);
void tidalMendTick(BattleGame& scene, FighterComponent* fighter);
bool isNatureDelayedDetonation(const QString& actionName);
void playNatureDelayedDetonation(BattleGame& scene, FighterComponent* fighter,
                                 FighterComponent* other);
// The first damage-over-time name among the target effects of "wolf_bite".
QString leechBiteDotName();

// Combo intros: a species cut-in replacing the intro, and the intro templates by id.
bool cutInPlaysFor(const Fighter& fighter, const BattleLog& log);
struct ComboContext {
  BattleGame* scene = nullptr;
  FighterComponent* host = nullptr;
  QPointF position;
  double width = 0;
  int priority = 0;
};
using ComboIntro = std::function<void(const ComboContext&)>;
const std::map<QString, ComboIntro>& comboFxTemplates();

// Fire tone recolouring of a palette; none for no palette or the fire palette.
std::function<QRgb(QRgb)> fireToneRecolor(const AbilityPalette* palette);

}  // namespace grivvet::game
