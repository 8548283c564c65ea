#pragma once
// Shadow effects of the playback: the shadow look of an ability (its kit), the pieces it plays on
// fighters, the smoke-wisp motes, the charge, hit, screech and backdrop tint, and (quiet for now)
// the dash, self casts, bolt and trail.

#include <QPointF>
#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/paint.h"
#include "engine/position_component.h"

namespace grivvet::game {
class VineLeafField;
}

namespace grivvet::fx {

class FxHost;
class TimelinePlayer;

struct ShadowKit {
  double dashDust = 0;
  double chargeDust = 0;
  bool chargeCloak = false;
  bool dashDecoy = false;
  double chargeSigil = 0;
  double chargeRise = 0;
  bool dashVanish = false;
  int afterimages = 0;
  double slash = 0;
  double tear = 0;
  int tears = 0;
  bool shatter = false;
  int motes = 0;
  double focusLines = 0;
  double shake = 0;  // applied by the playback right after the hit
  bool backdropTint = false;
  bool operator==(const ShadowKit&) const = default;
};

// The kit of "moonshade", "bat_dive", "bat_screech", "kunai", "phantom_strike", "void_waker";
// moonshade's for any other id.
const ShadowKit& shadowKitFor(std::string_view abilityId);
// Motes a charge and a hit emit from the kit's budget.
int shadowChargeMotes(const ShadowKit& kit);
int shadowHitMotes(const ShadowKit& kit);
// Size and offset of tear i of a hit by an attacker facing `facing`.
struct ShadowTear {
  double delay;
  double size;
  std::optional<QPointF> offsetRel;
};
std::vector<ShadowTear> shadowTears(const ShadowKit& kit, double facing);

struct ShadowPiece {
  std::optional<QPointF> offsetRel;
  std::optional<int> priorityRel;
  double size = 1;
};
// One bloomed shadow timeline on a fighter; nothing (null) at a size of 0 or less.
TimelinePlayer* spawnShadowPiece(Component& scene, const std::string& timelineId,
                                 PositionComponent* host, bool mirrored,
                                 const ShadowPiece& piece = {});
void spawnShadowDust(Component& scene, PositionComponent* fighter, double size);

game::VineLeafField* shadowMoteField(Component& scene, double scale);
struct ShadowMotes {
  QPointF at;
  int count = 0;
  double dir = 1;
  double fighterBox = 256;
  double speed = 1;
};
int spawnShadowMotes(Component& scene, const ShadowMotes& motes);

void spawnShadowCharge(FxHost& scene, PositionComponent* caster, const ShadowKit& kit);
void spawnShadowHit(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                    const ShadowKit& kit);
void spawnShadowScreech(FxHost& scene, PositionComponent* caster, PositionComponent* target);

// A darkening of the whole scene: in over 0.15 s, `hold` at full, out over 0.45 s.
class ShadowBackdropTint : public PositionComponent, public TransientFx {
 public:
  ShadowBackdropTint(QRectF rect, double hold);
  void update(double dt) override;
  void render(QPainter& painter) override;
  // Strength 0..1 at time t.
  static double strengthAt(double t, double hold);
  double alpha() const { return alpha_; }

 private:
  double hold_;
  double elapsed_ = 0;
  double alpha_ = 0;
};
ShadowBackdropTint* spawnShadowBackdropTint(Component& scene, double hold = 0.6);

void spawnShadowDash(FxHost& scene, PositionComponent* fighter, const ShadowKit& kit,
                     double seconds);
// The self effect of a shadow self cast; returns its camera shake (1.5 for "void_power", 2 for
// "shadow_cloak", 3 for "phantom_veil", else 0).
double spawnShadowSelf(FxHost& scene, const QString& abilityId, PositionComponent* caster,
                       PositionComponent* target, std::function<void(const QString&)> cue);
// The bolt riding a carrier; null without its sheet.
PositionComponent* spawnShadowBolt(FxHost& scene, PositionComponent* carrier, bool fromRight,
                                   double width);
void spawnShadowProjectileTrail(FxHost& scene, PositionComponent* projectile);

}  // namespace grivvet::fx
