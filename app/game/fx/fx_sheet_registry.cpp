/*
 * Holds decoded effect sheets in one hash by name and fills it from a coroutine that loads the
 * preload images first and then awaits the art steps families have registered. Sheets and steps
 * sit in two function-local statics that the functions here share. The sheets form a battle-scope
 * cache entry, so its release empties them, while the steps stay registered for the next run. A
 * step must therefore be registered before a run reaches its name, and a reader must expect null
 * for a sheet that is not loaded.
 */
#include "fx/fx_sheet_registry.h"

#include <QHash>

#include <exception>
#include <set>

#include "canvas/cache_registry.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx {

namespace {
// Pixels of the sheets, each image once (a bake may register one under a second name).
std::size_t registryBytes(const QHash<QString, std::shared_ptr<const SpriteSheet>>& sheets) {
  // Copies of a QImage that share pixels have the same cacheKey, so a 4 MB image held under two
  // names adds 4 MB, not 8. Null entries add nothing.
  std::set<qint64> seen;
  std::size_t total = 0;
  for (const auto& sheet : sheets)
    if (sheet && seen.insert(sheet->image().cacheKey()).second)
      total += std::size_t(sheet->image().sizeInBytes());
  return total;
}

QHash<QString, std::shared_ptr<const SpriteSheet>>& registry() {
  // The captureless callbacks below can name this hash because it is static. The release callback
  // comes back into registry() through clearFxSheets, so it must not run until the first call has
  // finished initialising both statics.
  static QHash<QString, std::shared_ptr<const SpriteSheet>> sheets;
  // Effect art is a battle's: the next battle's load decodes it again (ahead, on the match
  // intro's workers), so that between battles its pixels are not resident.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "effect sheets",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return registryBytes(sheets); },
                          .release = [] { clearFxSheets(); }});
  return sheets;
}

}  // namespace

// Both callbacks are moved into the entry and run after this call has returned, so whatever they
// capture must still be valid then.
CacheRegistry::Handle releasedWithBattle(std::string name, std::function<void()> release,
                                         std::function<std::size_t()> bytes) {
  return CacheRegistry::add({.name = std::move(name),
                             .scope = CacheRegistry::Scope::battle,
                             .bytes = std::move(bytes),
                             .release = std::move(release)});
}

namespace {

// Built on first use, so a family that registers a step during static initialisation in another
// source file finds the hash ready.
QHash<QString, FxArtStep>& artSteps() {
  static QHash<QString, FxArtStep> steps;
  return steps;
}

// Each name is both the registry key and the file stem under fx/. A sheet added here is cut into
// square frames as high as the image unless isFxGridSheet or fxSheetCell also knows its name.
const char* const kPreloadNames[] = {
    "white_splash_anime",
    "life_orb_leech_pulse",
    "life_orb_nature_pulse",
    "life_orb_aether_pulse",
    "life_mote_leech",
    "life_mote_nature",
    "life_mote_aether",
    "fire_vortex_sheet",
    "floor_fire_sheet",
    "fist_fire_sheet",
    "fire_explosion_sheet",
    "aether_talon_claw_sheet",
    "aether_talon_motes",
    "shadow_smoke_wisps",
    "tech_glyphs",
    "shadow_bolt_sheet",
    "fire_spark_sheet",
    "poison_puddle_sheet",
    "spore_cloud_sheet",
    "poison_bubbles_sheet",
    "poison_bubble_set",
    "poison_explosion_sheet",
    "poison_sting_smoke_sheet",
    "poison_sting_smoke_appear_sheet",
    "poison_vortex_sheet",
    "poison_zone_smoke_sheet",
    "slow_death_sigil_sheet",
    "poison_zone_smoke_b_sheet",
    "hit_sprite_sheet",
    "spiked_reflexes_sheet",
    "spiked_reflexes_cast_sheet",
    "poison_ribbon_smoke_sheet",
    "fire_fx_new",
    "nature_fx_new",
    "nature_fx_nature",
    "physical_fx_new",
    "aether_fx_new",
    "impact_nature",
    "impact_aether",
    "fire_hit_anime",
    "flame_tongue",
    "burn_flame",
    "vine_lash_anim",
    "nature_puff",
    "barrier_pane",
    "wind_barrier_back",
    "wind_barrier_front",
    "fire_barrier_back_concept",
    "poison_barrier_back_concept",
    "bleed_barrier_back_concept",
    "electric_barrier_back_concept",
    "aether_barrier_back_concept",
    "nature_barrier_back_concept",
    "tech_barrier_back_concept",
    "projectile_sheet",
    "crosshair_lock",
    "talonslate_rock",
    "sniper_rifle",
    "sniper_glint_sheet",
    "sniper_shot_sheet",
};
}  // namespace

// The caller shares ownership, so a sheet it holds outlives clearFxSheets.
std::shared_ptr<const SpriteSheet> fxSheet(const QString& name) {
  return registry().value(name);
}

// A second registration under a name replaces the first. A null sheet reads as absent, and the
// next preload run loads that name again.
void registerFxSheet(const QString& name, std::shared_ptr<const SpriteSheet> sheet) {
  registry().insert(name, std::move(sheet));
}

void clearFxSheets() {
  registry().clear();
}

// Converted once and kept for the life of the program, so the preloader can go on iterating over
// the list across its suspensions.
const QStringList& fxPreloadSheetNames() {
  static const QStringList names = [] {
    QStringList out;
    for (const char* name : kPreloadNames) out << QString::fromLatin1(name);
    return out;
  }();
  return names;
}

bool isFxGridSheet(const QString& name) {
  static const QStringList grids = {
      QStringLiteral("projectile_sheet"), QStringLiteral("fire_fx_new"),
      QStringLiteral("nature_fx_new"),    QStringLiteral("nature_fx_nature"),
      QStringLiteral("physical_fx_new"),  QStringLiteral("aether_fx_new")};
  return grids.contains(name);
}

// The preloader looks steps up by these names alone, so a step registered under a name that is not
// listed is stored but not run.
const QStringList& fxArtStepOrder() {
  static const QStringList order = {
      QStringLiteral("bakeFlameBeamEdgeMasks"), QStringLiteral("bakeBarrierFronts"),
      QStringLiteral("bakeBarrierBacks"),       QStringLiteral("loadPieceSets"),
      QStringLiteral("loadGasPuffPieceSet"),    QStringLiteral("loadSpiralSmokeArt"),
      QStringLiteral("loadMagmaUrnArt"),        QStringLiteral("loadVineLashArt"),
      QStringLiteral("loadDirtParticles"),      QStringLiteral("loadTongueSnapArt"),
      QStringLiteral("loadNatureMoteSheet"),    QStringLiteral("loadAscensionScrollArt"),
      QStringLiteral("loadStoneSkinArt"),       QStringLiteral("loadThemeMoteSheets")};
  return order;
}

// Registering a name again replaces its step. A run that has not reached that name yet picks up
// the new one.
void registerFxArtStep(const QString& name, FxArtStep step) {
  artSteps().insert(name, std::move(step));
}

QSize fxSheetCell(const QString& name) {
  // The floor fire's flames, which also give the flame beam its edge masks and the phoenix its
  // wings, are cells of 530 x 320 in rows of 8.
  if (name == QLatin1String("floor_fire_sheet")) return QSize(530, 320);
  // A default QSize is invalid, which sends the preloader on to square cells.
  return QSize();
}

// The cache is held by reference across every suspension, so it must outlive the task. Failures of
// single images and steps are caught inside, so one bad file does not keep the later names from
// loading.
QCoro::Task<> probeFireHitSheet(ImageCache& cache) {
  for (const QString& name : fxPreloadSheetNames()) {
    const QString key = QStringLiteral("fx/") + name + QStringLiteral(".png");
    if (const auto kept = registry().value(name)) {
      // A battle's teardown evicts the effect art it loaded, while the sheet here keeps the
      // pixels: put them back for the effects that read the cache, or each decodes its art again
      // on its first use.
      if (!cache.contains(key)) cache.put(key, kept->image());
      continue;
    }
    // Declared outside the try so that a failed load ends as a null image and takes the same path
    // as a file that decoded to nothing.
    QImage image;
    try {
      image = co_await cache.load(key);
    } catch (...) {
      image = QImage();
    }
    // A grid image 1024 pixels high gives cells of 256, and a strip 128 high gives frames of 128.
    // A null image has height 0, and a grid less than 4 pixels high also comes to 0, so the test
    // below rejects both before a sheet is built.
    const int side = isFxGridSheet(name) ? image.height() / 4 : image.height();
    if (image.isNull() || side <= 0) {
      cache.evict(key);
      continue;
    }
    // The square side worked out above plays no part for a sheet with its own cell size.
    if (const QSize cell = fxSheetCell(name); cell.isValid()) {
      registry().insert(name, std::make_shared<SpriteSheet>(image, cell));
      continue;
    }
    registry().insert(name, std::make_shared<SpriteSheet>(image, side));
  }
  // The steps start only after the loop over the sheets is done, so a bake can look up its source
  // sheet with fxSheet. They are awaited one at a time, so each step can use what the earlier ones
  // left behind.
  for (const QString& name : fxArtStepOrder()) {
    // A copy: a later registration must not pull the step from under a waiting run.
    const FxArtStep step = artSteps().value(name);
    // Calling an empty std::function would throw std::bad_function_call, and a step nobody
    // registered would then be logged as a failure.
    if (!step) continue;
    QString failure;
    try {
      co_await step(cache);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    } catch (...) {
      failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty())
      DiagnosticLog::instance().error(QStringLiteral("probeFireHitSheet"),
                                      QStringLiteral("art step %1 failed").arg(name), failure);
  }
}

}  // namespace grivvet::fx
