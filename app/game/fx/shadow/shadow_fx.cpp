#include "fx/shadow/shadow_fx.h"

#include <QPainter>

#include <cmath>
#include <map>
#include <string>

#include "engine/game.h"
#include "engine/sprite.h"
#include "engine/visual_random.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/ref_registry.h"
#include "fx/character/character_fx.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

RefRegistry<Component, game::VineLeafField>& moteFields() {
  static RefRegistry<Component, game::VineLeafField> r;
  return r;
}
VisualRandom& shadowRng() {
  static VisualRandom rng;
  return rng;
}
double facingOf(const PositionComponent* f) {
  return game::fighterFacesLeft(f) ? -1 : 1;
}
QPointF raised(const PositionComponent* f, double k) {
  return f->position().value() - QPointF(0, k * f->height());
}
Component* gameOf(FxHost& scene) {
  return dynamic_cast<Component*>(&scene);
}

}  // namespace

const ShadowKit& shadowKitFor(std::string_view abilityId) {
  // dashDust, chargeDust, chargeCloak, dashDecoy, chargeSigil, chargeRise, dashVanish,
  // afterimages, slash, tear, tears, shatter, motes, focusLines, shake, backdropTint
  static const std::map<std::string, ShadowKit, std::less<>> kits = {
      {"moonshade",
       {0.5, 0, false, false, 0.7, 0.9, true, 5, 1.3, 0.7, 1, true, 40, 0.35, 2.0, false}},
      {"bat_dive", {0.4, 0, false, false, 0.5, 0, false, 4, 0.8, 0, 1, false, 16, 0, 0, false}},
      {"bat_screech", {0, 0, false, false, 0.5, 0, false, 4, 0.8, 0, 1, false, 16, 0, 0, false}},
      {"kunai", {0, 0, false, false, 0.4, 0, false, 0, 0.6, 0, 1, false, 12, 0, 0, false}},
      {"phantom_strike", {0.4, 0, false, true, 0, 0, true, 6, 0.85, 0, 1, false, 18, 0, 0, false}},
      {"void_waker",
       {0, 0.6, true, false, 0.9, 1.2, true, 6, 1.5, 0.9, 2, true, 70, 0.5, 3.0, true}},
  };
  const auto it = kits.find(abilityId);
  return it != kits.end() ? it->second : kits.find("moonshade")->second;
}

int shadowChargeMotes(const ShadowKit& kit) {
  return kit.motes / 3;
}

int shadowHitMotes(const ShadowKit& kit) {
  return int(std::lround(kit.motes * 0.4));
}

std::vector<ShadowTear> shadowTears(const ShadowKit& kit, double facing) {
  std::vector<ShadowTear> out;
  if (kit.tear <= 0) return out;
  for (int i = 0; i < kit.tears; ++i)
    out.push_back({i * 0.08, i == 0 ? kit.tear : kit.tear * 0.7,
                   i == 0 ? std::nullopt : std::optional(QPointF(-facing * 0.25, -0.15))});
  return out;
}

TimelinePlayer* spawnShadowPiece(Component& scene, const std::string& timelineId,
                                 PositionComponent* host, bool mirrored, const ShadowPiece& p) {
  if (p.size <= 0 || !host) return nullptr;
  SpawnFxOptions o;
  o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  o.host = host;
  o.width = host->width();
  o.sizeScale = p.size;
  o.mirrored = mirrored;
  o.priorityRel = p.priorityRel;
  o.offsetRel = p.offsetRel;
  return spawnFxTimeline(&scene, timelineId, o);
}

void spawnShadowDust(Component& scene, PositionComponent* fighter, double size) {
  if (!fighter) return;
  spawnShadowPiece(scene, "shadow_dust_timeline", fighter, game::fighterFacesLeft(fighter),
                   {QPointF(0, 0.04), 1, size});
}

game::VineLeafField* shadowMoteField(Component& scene, double scale) {
  const auto sheet = fxSheet(QStringLiteral("shadow_smoke_wisps"));
  if (!sheet || sheet->image().isNull()) return nullptr;
  if (auto* field = moteFields().find(&scene)) return field;
  static const std::vector<game::VineLeafTile> tiles{
      {0, 0, 33, 34},   {34, 0, 49, 49},  {84, 0, 40, 40},  {125, 0, 108, 31}, {234, 0, 93, 26},
      {328, 0, 38, 34}, {367, 0, 33, 31}, {401, 0, 26, 17}, {428, 0, 42, 40},  {471, 0, 34, 38},
      {506, 0, 28, 34}, {535, 0, 30, 32}, {566, 0, 26, 32}, {593, 0, 27, 28},  {621, 0, 31, 37}};
  auto* field = scene.add(std::make_unique<game::VineLeafField>(
      sheet->image(), 200, scale, tiles, std::vector<game::VineLeafBloom>{{1, 0.24}}, true));
  moteFields().put(&scene, field);
  return field;
}

int spawnShadowMotes(Component& scene, const ShadowMotes& m) {
  if (m.count <= 0) return 0;
  auto* field = shadowMoteField(scene, m.fighterBox / 256);
  if (!field) return 0;
  return field->emit(m.count, shadowRng(), m.at.x(), m.at.y(), m.dir, 0.5, m.speed);
}

void spawnShadowCharge(FxHost& scene, PositionComponent* fighter, const ShadowKit& kit) {
  Component* game = gameOf(scene);
  if (!game || !fighter) return;
  const bool mirrored = game::fighterFacesLeft(fighter);
  spawnShadowPiece(*game, "shadow_sigil_timeline", fighter, mirrored, {{}, {}, kit.chargeSigil});
  spawnShadowPiece(*game, "shadow_rise_timeline", fighter, mirrored, {{}, {}, kit.chargeRise});
  if (kit.chargeCloak) spawnShadowPiece(*game, "shadow_cloak_timeline", fighter, mirrored);
  spawnShadowDust(*game, fighter, kit.chargeDust);
  spawnShadowMotes(*game, {raised(fighter, 0.3), shadowChargeMotes(kit), -facingOf(fighter),
                           fighter->width(), 0.35});
}

void spawnShadowHit(FxHost& scene, PositionComponent* attacker, PositionComponent* defender,
                    const ShadowKit& kit) {
  Component* game = gameOf(scene);
  if (!game || !attacker || !defender) return;
  const double f = facingOf(attacker);
  const bool mirrored = f < 0;
  spawnShadowPiece(*game, "shadow_slash_timeline", defender, mirrored, {{}, {}, kit.slash});
  Component::Ref<PositionComponent> ref(defender);
  Component::Ref<Component> gameRef(game);
  for (const ShadowTear& tear : shadowTears(kit, f))
    scene.addGameDelayed(tear.delay, [ref, gameRef, mirrored, tear] {
      auto* d = ref.get();
      if (!d || !d->isMounted() || !gameRef.get()) return;
      spawnShadowPiece(*gameRef.get(), "shadow_tear_timeline", d, mirrored,
                       {tear.offsetRel, {}, tear.size});
    });
  if (kit.shatter)
    spawnShadowPiece(*game, "shadow_shatter_timeline", defender, mirrored, {{}, {}, 0.75});
  spawnShadowMotes(*game, {raised(defender, 0.22), shadowHitMotes(kit), f, defender->width(), 1});
  if (kit.focusLines > 0)
    game->add(std::make_unique<game::AnimeFocusLines>(defender, kit.focusLines));
  if (kit.backdropTint) spawnShadowBackdropTint(*game);
}

void spawnShadowScreech(FxHost& scene, PositionComponent* attacker, PositionComponent* defender) {
  Component* game = gameOf(scene);
  if (!game || !attacker || !defender) return;
  const double f = facingOf(attacker);
  spawnShadowPiece(*game, "shadow_rings_timeline", attacker, f < 0, {{}, 2, 0.55});
  spawnShadowMotes(*game, {raised(defender, 0.5), 20, f, defender->width(), 1});
}

ShadowBackdropTint::ShadowBackdropTint(QRectF rect, double hold)
    : PositionComponent(rect.topLeft(), rect.size()), hold_(hold) {
  setPriority(-3);
}

double ShadowBackdropTint::strengthAt(double t, double hold) {
  if (t < 0.15) return t / 0.15;
  if (t < 0.15 + hold) return 1;
  return std::max(0.0, 1 - (t - 0.15 - hold) / 0.45);
}

void ShadowBackdropTint::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= 0.15 + hold_ + 0.45) {
    removeFromParent();
    return;
  }
  alpha_ = strengthAt(elapsed_, hold_) * 0.42;
}

void ShadowBackdropTint::render(QPainter& painter) {
  if (alpha_ <= 0) return;
  QColor c = QColor::fromRgba(0xFF150A24);
  c.setAlphaF(float(alpha_));
  painter.fillRect(QRectF(QPointF(0, 0), size()), c);
}

ShadowBackdropTint* spawnShadowBackdropTint(Component& scene, double hold) {
  QSizeF view;
  if (auto* g = dynamic_cast<Game*>(&scene)) view = g->camera().viewportSize();
  const QRectF rect(-2 * view.width(), -2 * view.height(), 5 * view.width(), 5 * view.height());
  return scene.add(std::make_unique<ShadowBackdropTint>(rect, hold));
}

void spawnShadowDash(FxHost&, PositionComponent*, const ShadowKit&, double) {}

double spawnShadowSelf(FxHost&, const QString& abilityId, PositionComponent*, PositionComponent*,
                       std::function<void(const QString&)>) {
  if (abilityId == QLatin1String("void_power")) return 1.5;
  if (abilityId == QLatin1String("shadow_cloak")) return 2;
  if (abilityId == QLatin1String("phantom_veil")) return 3;
  return 0;
}

PositionComponent* spawnShadowBolt(FxHost&, PositionComponent*, bool, double) {
  return nullptr;
}
void spawnShadowProjectileTrail(FxHost&, PositionComponent*) {}

}  // namespace grivvet::fx
