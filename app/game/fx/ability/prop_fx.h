#pragma once
// Weapon prop strikes on the stage: the prop art carried from the caster to the target along its
// motion's curve, the sound beats at their times, the contact (once), a small burst there, faded
// ghosts behind a moving prop, and the end of the strike; the muzzle-to-target streak of a shot.
// Effect components enter and leave the scene through the engine's deferred tree changes.

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/completion.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "fx/ability/ability_props.h"

namespace grivvet {
class BattleAction;
class Game;
class SpriteComponent;
}  // namespace grivvet

namespace grivvet::game {

using PropCueCallback = std::function<void(const QString& cue)>;
// Throws count pieces of an ability's kit at a point (fighter box, dir).
using PropPieceBurst =
    std::function<void(Component& scene, QPointF at, int count, double fighterBox, int dir)>;

// Added to parent on the engine's next mount point, unless the parent is leaving by then.
void deferredAdd(Component& parent, std::unique_ptr<Component> child);
// Removed when the engine applies removals (after the walk that asked for it).
void deferredRemove(Component& component);

class PropStrikeComponent : public PositionComponent, public TransientFx {
 public:
  PropStrikeComponent(fx::ability::AbilityProp prop, std::optional<Sprite> sprite, double dir,
                      fx::PaletteRef palette, PropCueCallback onCue,
                      std::function<void()> onContact, std::optional<double> fighterBox,
                      QPointF from, QPointF to, PropPieceBurst pieces = {});
  ~PropStrikeComponent() override;

  QCoro::Task<> onLoad() override;
  void update(double dt) override;
  void onGameResize(QSizeF size) override;
  void onRemove() override;

  // Completes at the end of the strike, or when the component leaves earlier; never when it is
  // destroyed with its game.
  Completion::Awaiter done() const { return done_.wait(); }
  QSizeF artSize() const;
  SpriteComponent* art() const { return art_; }
  double t() const { return t_; }
  bool contacted() const { return contacted_; }
  bool finished() const { return finished_; }
  QSizeF frame() const { return frame_; }
  const fx::ability::AbilityProp& prop() const { return prop_; }

  // The timed cues (all but "hit") in order.
  std::vector<std::pair<double, std::string>> _schedule() const;
  // The pose (position, angle, art scale and opacity) at strike time t.
  void _apply(double t);
  QPointF _inFrame(QPointF p) const;
  static QPointF _arc(QPointF a, QPointF b, double v, double h);
  static double _growIn(double t);
  static double _fadeIn(double t);
  double _fadeOutAfterContact(double t) const;
  double contactSeconds() const { return prop_.contactSeconds(); }

 private:
  void _readFrame();
  void _burst();
  void _spawnGhost();
  void setArtOpacity(double opacity);
  void setArtScale(QPointF scale);

  fx::ability::AbilityProp prop_;
  std::optional<Sprite> sprite_;
  double dir_;
  fx::PaletteRef palette_;
  PropCueCallback onCue_;
  std::function<void()> onContact_;
  std::optional<double> fighterBox_;
  PropPieceBurst pieces_;
  QPointF from_;
  QPointF to_;
  SpriteComponent* art_ = nullptr;
  QSizeF frame_{1280, 720};
  double t_ = 0;
  double ghostClock_ = 0;
  bool contacted_ = false;
  bool finished_ = false;
  std::set<std::string> firedCues_;
  Completion done_;
  // Null once the game is being destroyed (or before the strike joined one).
  Component::Ref<Game> game_;
};

// The prop art of a row: a sheet's first frame, the ability's icon cell, or none (a special
// kind draws itself; a sheet or icon that is not loaded).
std::optional<Sprite> propSpriteFor(const BattleAction& ability,
                                    const fx::ability::AbilityProp& prop);

// Plays one prop strike between the caster point (from) and the target point (to); the sniper row
// brings its reticle and rifle. Completes when the strike is over.
Completion::Awaiter spawnPropStrike(Component& scene, const BattleAction& ability, QPointF to,
                                    PropCueCallback onCue, std::function<void()> onContact,
                                    QPointF from, double dir, fx::PaletteRef palette, int priority,
                                    const fx::ability::AbilityProp& prop,
                                    std::optional<double> fighterBox = std::nullopt,
                                    PropPieceBurst pieces = {});

// The streak of a shot: a glow bar and a white core from the muzzle to the target.
void spawnShotStreak(Component& scene, QPointF from, const fx::PaletteRef& palette, int priority,
                     QPointF to);

}  // namespace grivvet::game
