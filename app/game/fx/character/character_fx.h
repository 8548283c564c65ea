#pragma once
// Common character effects the scene starts: the K.O. text, landing dust, the impact size of a
// hit, the burning floor bed under a fighter, and the glows held around a fighter's body.

#include <QColor>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>
#include "canvas/color_filter.h"
#include "engine/particle_system_component.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"

#include "fx/ability_palette.h"
#include "fx/timeline/fx_timeline.h"
#include "scene_visuals.h"

namespace grivvet::game {

class FighterComponent;
}  // namespace grivvet::game
namespace grivvet::fx {
class FxHost;
class TimelinePlayer;
}  // namespace grivvet::fx
namespace grivvet::game {

struct DamageImpact {
  QString abilityId;
  int damage = 0;
  QString element = QStringLiteral("physical");
  bool flipX = false;
  int hostPriority = 0;
  fx::PaletteRef palette;
  double targetHeight = 250;
};
// The impact of a hit at the target's feet: nothing for bleed, fire sparks for fire, else the
// kit's pieces, or the hit impact timeline where no kit plays.
void spawnDamageImpact(fx::FxHost& host, QPointF feet, const DamageImpact& hit);
void spawnDamageImpact(fx::FxHost& host, QPointF feet, bool flipX, double targetHeight,
                       const QString& element, int damage);
// The block impact timeline at the blocker's feet (size: its height); with a kit, its pieces
// instead of the timeline's particles.
void spawnBlockImpact(fx::FxHost& host, QPointF feet, double size, bool flipX,
                      const QString& element = QStringLiteral("physical"));
// A one-shot elemental burst: the fire explosion, a procedural impact, or an element strip;
// completes when it has played.
QCoro::Task<> spawnElementalVfx(Component& scene, QPointF point, QString type, double size);
// The procedural impact element of a type, or empty.
QString elementalVfxElement(const QString& type);
// The strip of a type ("impact_nature", "impact_aether"), or empty.
QString elementalVfxStrip(const QString& type);

// "K.O." popping from a tenth of its size to half (elastic), gone after 2 s.
BitmapTextComponent* spawnKoText(fx::FxHost& host, QPointF point);
// A flattened ring of dust around the feet: a back half behind the fighter, a front half before.
void spawnLandingDust(fx::FxHost& host, QPointF feet, int priority, double width,
                      double footOffsetX = 0, double footprintFraction = 0.17);
// The two halves as particle groups (one system each), for the scene and for tests.
std::unique_ptr<ParticleGroup> landingDustHalf(QPointF centre, double footprint, double width,
                                               double baseAngle);
// Impact size by damage: 1 below 1 damage, else 1 + damage / 200 held to [1, 1.6].
double impactScaleForDamage(double damage);
// The timeline without its particle clips (tracks keep their names and order).
fx::FxTimeline withoutParticleClips(const fx::FxTimeline& timeline);

// The art of a floor bed: its looping timeline, element, footprint shares and whether it sparks.
struct FloorBedArt {
  std::string timelineId;
  QString element;
  double widthShare = 0.67;
  double heightShare = 0.6038;
  bool sparks = true;
};
const FloorBedArt& fireFloorBed();
const FloorBedArt& poisonFloorBed();

struct BurnBedOptions {
  const FloorBedArt* bed = nullptr;  // the fire bed when null
  std::optional<fx::AbilityPalette> palette;
  // The bed art after 0.3 s, instead of the pair of flame videos at once.
  bool plainPair = false;
  QString sfxAbilityId;
};

// The burning (or bubbling) bed under a fighter for as long as a status or buff lasts. Its
// creator holds it and ends it: softly (extinguish) or by blowing its fire away (blowAway). It
// draws nothing itself; it stands at its anchor.
class FlameRootShadow;

class BurnFloorFlames : public PositionComponent {
 public:
  BurnFloorFlames(FighterComponent* host, double width, BurnBedOptions options = {});
  const FloorBedArt& bed() const { return *bed_; }
  QString element() const { return bed_->element; }
  double bedWidth() const { return width_; }
  bool isFlaring() const { return flaring_; }
  // A live bed flares (faster, flickering bright, sparking faster) until it ends.
  void flare();
  // Ends once: the players play their exits, one crackle sounds, the bed removes itself.
  void extinguish();
  // Ends at once and throws the fire away in `stacks` blows 0.09 s apart, alternating left and
  // right; onBlow(k) follows each blow.
  void blowAway(int stacks, std::function<void(int)> onBlow = {});
  bool isExtinguished() const { return ended_; }
  bool isBlown() const { return blown_; }
  QPointF anchor() const { return anchor_; }
  // The left (k = 0) or right (k = 1) flame point of the bed in world coordinates.
  QPointF flameSpot(int k) const;
  fx::TimelinePlayer* backPlayer() const { return back_.get(); }
  fx::TimelinePlayer* frontPlayer() const { return front_.get(); }
  // The scorch shadows under the bed's flame pair (none for the bed art).
  std::vector<FlameRootShadow*> rootShadows() const;
  int sparkBurstsSpawned() const { return sparkBursts_; }
  void onMount() override;
  void update(double dt) override;

 private:
  void spawnBed(double s);
  void spawnFlameRoots();
  void spawnSparkBurst(std::optional<QPointF> at = std::nullopt);
  void crackle(int count, double interval);
  std::optional<ColorFilter> tongueTint() const;
  Game* gameOf() const;

  Component::Ref<FighterComponent> host_;
  double width_;
  const FloorBedArt* bed_;
  fx::AbilityPalette palette_;
  bool plainPair_;
  QString sfxAbilityId_;
  QPointF anchor_;
  Component::Ref<fx::TimelinePlayer> back_, front_;
  std::vector<Component::Ref<FlameRootShadow>> rootShadows_;
  VisualRandom rng_{45063};
  bool ended_ = false, flaring_ = false, blown_ = false;
  double sparkTimer_ = 0, flareTime_ = 0;
  int sparkBursts_ = 0;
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

}  // namespace grivvet::game

#include "fx/character/anime_focus_lines.h"
