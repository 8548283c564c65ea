/*
 * Stages three combo intros as coroutines and looks intros up by effect id. An intro takes its
 * context by value, builds its aliveness check before the first pause, then alternates between
 * adding pieces to the scene and waiting on the wall clock. After each wait it asks whether the
 * scene and fighter still exist and ends early if not. Spawned pieces run on unattended; only the
 * slam is awaited, so that the landing effects follow it.
 */
#include "fx/character/combo_fx_map.h"

#include <chrono>
#include <random>

#include "components/fighter_component.h"
#include "core/wall_timers.h"
#include "fx/character/character_fx.h"
#include "fx/character/cinematic_random.h"
#include "fx/character/combo_ascension.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_intro_support.h"
#include "fx/earth/earth_fx.h"
#include "fx/fx_host.h"

namespace grivvet::game {

using namespace std::chrono_literals;

WallTimers& ComboContext::wallTimers() const {
  return wall ? *wall : scene.wallTimers();
}

Component& ComboContext::stage() const {
  return *fx::sceneComponent(scene);
}

// hadFighter_ is kept apart from the reference because an empty reference alone cannot tell an
// intro that never had a fighter from one whose fighter has gone.
ComboAlive::ComboAlive(const ComboContext& context)
    : scene_(&context.stage()),
      fighter_(context.fighter),
      hadFighter_(context.fighter != nullptr) {}

bool ComboAlive::operator()() const {
  return scene_ && (!hadFighter_ || fighter_);
}

// With a fighter the burst takes its place from the host; the recorded feet are set only when
// there is none.
void comboFloorBurst(const ComboContext& context, const QString& element, double seconds) {
  FloorBurstOptions options;
  options.host = context.fighter;
  if (!context.fighter) options.feet = context.position;
  options.seconds = seconds;
  spawnFloorBurst(context.stage(), element, options);
}

namespace {

SkyPillarOptions tempestPillar() {
  return {.azure = true};
}

// Fire keeps the untinted pillar art; another palette tints it with its own glow.
SkyPillarOptions cataclysmPillar(const fx::AbilityPalette& palette) {
  SkyPillarOptions gold;
  if (palette.name != "fire") gold.tint = QColor::fromRgba(palette.glow);
  return gold;
}

}  // namespace

void warmComboIntroArt() {
  // The palettes the intros fall back to when a battle hands them none, as it does.
  warmSkyPillar(tempestPillar());
  // These go through the same option builders as the intros, so a change to a pillar's look
  // reaches the warmed art too.
  warmSkyPillar(cataclysmPillar(*fx::abilityPalette("fire")));
  warmSkyPillar(ascensionPillarOptions(QColor::fromRgba(fx::abilityPalette("aether")->glow)));
}

// Built on the first call and constant afterwards, so the pointers findComboFxTemplate hands out
// into it stay valid.
const ComboIntroTable& comboFxTemplates() {
  static const ComboIntroTable table = {
      {QStringLiteral("combo_cataclysm"), comboCataclysm},
      {QStringLiteral("combo_ascension"),
       [](ComboContext context) { return comboAscension(std::move(context)); }},
      {QStringLiteral("combo_overdrive"), comboOverdrive},
      {QStringLiteral("combo_tempest"), comboTempest},
  };
  return table;
}

const ComboIntro* findComboFxTemplate(const QString& fxId) {
  for (const auto& [id, intro] : comboFxTemplates())
    if (id == fxId) return &intro;
  return nullptr;
}

QCoro::Task<> comboTempest(ComboContext ctx) {
  const ComboAlive alive(ctx);
  WallTimers& wall = ctx.wallTimers();
  const QPointF p = ctx.position;
  const double w = ctx.width;
  comboFloorBurst(ctx, QStringLiteral("electric"), 3.4);
  // The task is dropped on purpose: a QCoro task starts at once and carries on without its handle,
  // so the pillar rises while the intro goes on.
  auto pillar = spawnSkyPillar(ctx.scene, p, ctx.priority - 1, 2.4, 1.1 * w, tempestPillar());
  (void)pillar;
  co_await wall.delay(400ms);
  if (!alive()) co_return;
  for (int i = 0; i < 4; ++i) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(cinematicRandom());
    // Strikes land between 15% and 85% of the view's width, at foot height: in a view 1000 wide, u
    // = 0.5 gives x = 500.
    const double x = ctx.scene.viewSize().width() * (0.15 + 0.7 * u);
    auto strike = spawnElementalVfx(ctx.stage(), QPointF(x, p.y()), QStringLiteral("aether"), 120);
    (void)strike;
    co_await wall.delay(220ms);
    if (!alive()) co_return;
  }
  // The four strikes take 4 x 220 ms after the first 400 ms, so the slam begins about 1.28 s in.
  QCoro::Task<> slam = hoverAndSlam(ctx.scene, ctx.fighter, 180, 0.5, &wall);
  co_await slam;
  if (!alive()) co_return;
  spawnLandingDust(ctx.scene, p, ctx.priority, 1.6 * w);
  auto landing = spawnElementalVfx(ctx.stage(), p, QStringLiteral("aether"), 1.1 * w);
  (void)landing;
}

QCoro::Task<> comboOverdrive(ComboContext ctx) {
  const ComboAlive alive(ctx);
  WallTimers& wall = ctx.wallTimers();
  const QPointF p = ctx.position;
  spawnSunStreakBurst(ctx.scene, ctx.torso(), ctx.priority - 2, 3);
  comboFloorBurst(ctx, QStringLiteral("fire"), 3.0);
  co_await wall.delay(500ms);
  if (!alive()) co_return;
  if (ctx.fighter) ctx.fighter->playAttackAnimation(0, true);
  spawnDamageImpact(ctx.scene, p, DamageImpact{});
  co_await wall.delay(450ms);
  if (!alive()) co_return;
  if (ctx.fighter) ctx.fighter->playAttackAnimation(0, true);
  DamageImpact flipped;
  // The second blow mirrors the first impact so that the two don't look alike.
  flipped.flipX = true;
  spawnDamageImpact(ctx.scene, p, flipped);
  spawnSceneParticles(
      ctx.scene,
      {QColor::fromRgba(0xFFFF8A3Cu), QColor::fromRgba(0xFFFFD267u), QColor::fromRgba(0xFFFF5722u)},
      80, ctx.priority + 2, -140);
}

QCoro::Task<> comboCataclysm(ComboContext ctx) {
  const ComboAlive alive(ctx);
  WallTimers& wall = ctx.wallTimers();
  // The fallback matches the fire palette warmed ahead in warmComboIntroArt.
  const fx::PaletteRef palette = ctx.palette ? ctx.palette : fx::abilityPalette("fire");
  const QColor core = QColor::fromRgba(palette->core), glow = QColor::fromRgba(palette->glow),
               spark = QColor::fromRgba(palette->spark);
  const QPointF p = ctx.position;
  const double w = ctx.width;
  const QString element = QString::fromStdString(palette->name);
  if (ctx.fighter) ctx.fighter->playBlockAnimation(0.5);
  comboFloorBurst(ctx, element, 3.2);
  spawnSunStreakBurst(ctx.scene, ctx.torso(), ctx.priority - 2, 2.4, {Qt::white, spark, glow});
  co_await wall.delay(700ms);
  if (!alive()) co_return;
  spawnSunStreakBurst(ctx.scene, ctx.torso() - QPointF(0, 160), ctx.priority - 2, 1.8,
                      {Qt::white, core, spark});
  // Started here but awaited further down, so the flight overlaps the next wait. The hover alone
  // lasts 0.9 s, which puts the bursts after the 500 ms pause before the slam's fall.
  QCoro::Task<> slam = hoverAndSlam(ctx.scene, ctx.fighter, 230, 0.9, &wall);
  co_await wall.delay(500ms);
  if (!alive()) co_return;
  spawnSphereBurstParticles(ctx.scene, ctx.torso(), {glow, spark, Qt::white}, ctx.priority + 2,
                            2.8 * w);
  spawnSceneParticles(ctx.scene, {spark, glow, core}, 40, ctx.priority - 2, 120);
  // Resumes on landing, or at once if the slam has already finished; the blow, dust and explosion
  // below depend on that moment.
  co_await slam;
  if (!alive()) co_return;
  if (ctx.fighter) ctx.fighter->playAttackAnimation(0, true);
  spawnDamageImpact(ctx.scene, p, DamageImpact{});
  spawnLandingDust(ctx.scene, p, ctx.priority, 1.6 * w);
  auto blast = spawnElementalVfx(ctx.stage(), p, QStringLiteral("explosion"), 1.1 * w);
  (void)blast;
  comboFloorBurst(ctx, element, 2.0);
  auto pillar =
      spawnSkyPillar(ctx.scene, p, ctx.priority - 1, 2, 1.4 * w, cataclysmPillar(*palette));
  (void)pillar;
}

}  // namespace grivvet::game
