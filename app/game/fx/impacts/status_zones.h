#pragma once
// Lasting status effects around a fighter: rising buff embers, a burning floor and a poison cloud
// that tick damage, falling debuff motes, squares spiralling round and evasion echoes. Each is
// added to the scene, follows its fighter for its game seconds and then removes itself and
// everything it made. The fighter leaving ends a zone the same way; a removal by someone else
// takes back only what sits on the fighter (the poison cloud's floor, timeline and gas play on).

#include <QColor>
#include <QString>

#include <vector>

#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"

namespace grivvet {
class ColorEffect;
}

namespace grivvet::game {

class FighterComponent;
struct ThemePieces;

// The shared frame of the family: the fighter, its life and the end test.
class StatusZone : public PositionComponent, public TransientFx {
 public:
  enum class End { own, early };

  StatusZone(PositionComponent* fighter, int priority, double seconds);
  void update(double dt) final;
  void onRemove() override;
  double elapsed() const { return elapsed_; }
  PositionComponent* fighter() const { return fighter_.get(); }

 protected:
  // One frame while the zone lives.
  virtual void tick(double dt) = 0;
  // Releases what the zone holds; runs once, at its end or on an early removal.
  virtual void release() {}
  // How the zone ended, for release(): by its own clock or fighter, or by someone removing it.
  End end() const { return end_; }
  double seconds_;

 private:
  Component::Ref<PositionComponent> fighter_;
  double elapsed_ = 0;
  bool released_ = false;
  End end_ = End::early;
};

class BuffEmberEmitter : public StatusZone {
 public:
  // With a kit it throws one of the kit's pieces every 0.3 s instead of embers.
  BuffEmberEmitter(PositionComponent* fighter, std::vector<QColor> colours, int priority,
                   double seconds, const ThemePieces* pieces = nullptr);
  void onMount() override;
  const ThemePieces* pieces() const { return pieces_; }

 private:
  void tick(double dt) override;
  std::vector<QColor> colours_;
  const ThemePieces* pieces_;
  double timer_ = 0;
  QPointF origin_;
};

// Burning ground under a fighter (the fighter's floor flames, claimed while it lasts) that ticks
// its damage every 3 s. In a scene playing a battle log the tick shows no damage row (the log's
// own tick entries show the real number); sound and flash stay.
class IgniteZone : public StatusZone {
 public:
  IgniteZone(QString abilityId, int priority, int tickDamage, PositionComponent* fighter,
             double seconds, fx::PaletteRef palette = {});
  void onMount() override;
  int ticks() const { return ticks_; }
  bool claimed() const { return claimed_; }

 private:
  void tick(double dt) override;
  void release() override;
  QString abilityId_;
  int tickDamage_;
  fx::PaletteRef palette_;
  double timer_ = 0;
  bool claimed_ = false;
  int ticks_ = 0;
};

// A poison cloud on a fighter for 6 s that ticks 5 once, 3 s in; tints the body while it lasts
// and stands the fighter inside a gas cloud over a poison floor.
class PoisonCloud : public StatusZone {
 public:
  PoisonCloud(int priority, PositionComponent* fighter);
  void onMount() override;
  int ticks() const { return ticks_; }
  ColorEffect* tint() const;
  // The floor burst, timeline and gas cloud copies it started and still owns.
  std::vector<Component*> spawned() const;

 private:
  void tick(double dt) override;
  void release() override;
  double timer_ = 0;
  int ticks_ = 0;
  std::vector<Component::Ref<Component>> owned_;
  Component::Ref<ColorEffect> tint_;
};

// Motes (a kit's pieces, poison bubbles) falling round a debuffed fighter, over the element's
// floor burst.
class DebuffAura : public StatusZone {
 public:
  DebuffAura(PositionComponent* fighter, int priority, double seconds, QString abilityId = {},
             fx::PaletteRef palette = {});
  void onMount() override;

 private:
  void tick(double dt) override;
  void release() override;
  QString abilityId_;
  fx::PaletteRef palette_;
  double timer_ = 0;
  QPointF origin_;
  Component::Ref<Component> floor_;
  const ThemePieces* pieces_ = nullptr;  // looked up on the first frame
  bool piecesLooked_ = false;
};

// Four squares (or a kit's pieces) circling a fighter at a height; the back half of the turn
// passes behind it.
class SpiralSquares : public StatusZone {
 public:
  SpiralSquares(PositionComponent* fighter, int priority, std::vector<QColor> colors = {},
                double height = 60, double maxSeconds = 20, const ThemePieces* pieces = nullptr);
  void onMount() override;
  const std::vector<QColor>& colors() const { return colors_; }
  const ThemePieces* pieces() const { return pieces_; }
  std::vector<PositionComponent*> squares() const;

 private:
  void tick(double) override {}
  void release() override;
  int squarePriority_;
  std::vector<QColor> colors_;
  double height_;
  const ThemePieces* pieces_;
  std::vector<Component::Ref<PositionComponent>> squares_;
};

// Two after-images of an evading fighter, one on each side, swaying in opposite phase and showing
// its current pose. Ends at once when the fighter has no body sprite to copy.
class EvasionEchoes : public StatusZone {
 public:
  EvasionEchoes(PositionComponent* fighter, int priority, double seconds);
  void onMount() override;
  std::vector<PositionComponent*> echoes() const;
  // The sideways offset of echo i (0 left, 1 right) at the elapsed seconds.
  static double echoOffsetX(int index, double elapsed);

 private:
  void tick(double dt) override;
  void release() override;
  std::vector<Component::Ref<PositionComponent>> echoes_;
  bool made_ = false;
};

// True when the component's game plays a decided battle log (not a preview).
bool playsBattleLog(const Component* component);

}  // namespace grivvet::game
