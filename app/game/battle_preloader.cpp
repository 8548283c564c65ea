/*
 * Gets the images, effect sheets, sounds and glow masks of a battle ready ahead of time. An
 * ability is first turned into a manifest: its animation steps name timelines, and walking those
 * timelines yields the sheets, images and sounds they use. Loads are then started per ability, per
 * species and once for the generic set, and are kept in one process-wide state, so that later
 * requests join the stored load. The manifests read the timeline store, so the store has to be
 * loaded before one is built. Whatever could not be loaded is collected by name and ends up in the
 * report of the fighter whose preload started the load.
 */
#include "battle_preloader.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <list>
#include <set>

#include "ability_sfx.h"
#include "assets/asset_bundle.h"
#include "components/fighter_component.h"
#include "components/shader_sprite.h"
#include "engine/completion.h"
#include "engine/image_cache.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/entity_art.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/edge_glow.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/foot_anchor.h"
#include "fx/fx_sheet_registry.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "simulation/combined_battle_action.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

namespace {

const QString kBattlePreloaderLog = QStringLiteral("BattlePreloader");

// The one-frame poses, in the order the fighter view loads them.
const char* const kPoses[] = {"attack", "jump", "block",  "win",    "lose",
                              "damage", "cast", "charge", "crouch", "lunge"};

QString speciesOf(const FighterComponent& f) {
  return f.speciesName();
}

using fx::FxTimelineStore;
using fx::ability::AbilityStep;
using fx::ability::AbilityStepKind;

// "floor/floor_fire_burst.flac" joins this list with the sound itself (ability playback).
const QStringList kGenericSounds = {
    "ability_break.mp3",   "announcer_ko.mp3",    "attack_woosh.mp3",   "cast_area.mp3",
    "cast_buff.mp3",       "cast_deploy.mp3",     "cast_entity.mp3",    "cast_heal.mp3",
    "cast_melee.mp3",      "cast_projectile.mp3", "cast_zone.mp3",      "combat_block.mp3",
    "combat_dodge.mp3",    "combat_ko.mp3",       "combat_reflect.mp3", "combat_special.mp3",
    "defeat_collapse.mp3", "drone_loop.mp3",      "energy_gain.mp3",    "exhausted.mp3",
    "hit_heavy.mp3",       "hit_light.mp3",       "ui_count.mp3"};

// Loaded once by the generic load. manifestFor also adds them to a combined action with two or
// more parts, and decodeAhead puts them in its first batch.
const QStringList kGenericImages = {
    "ui/stats_icons.png",         "fx/pillar_gold_top.png",   "fx/pillar_gold_mid.png",
    "fx/pillar_gold_bottom.png",  "fx/pillar_azure_top.png",  "fx/pillar_azure_mid.png",
    "fx/pillar_azure_bottom.png", "fx/pillar_base_flash.png", "fx/pillar_top_burst.png"};

// The ten poses of kPoses plus idle and intro. preloadSpecies treats those two apart: idle is cut
// as an 8 by 8 grid, and intro is loaded without a glow mask.
const char* const kSpeciesPoses[] = {"idle",   "attack", "jump",   "block",  "win",   "lose",
                                     "damage", "cast",   "charge", "crouch", "lunge", "intro"};

// Images that manifestFor adds by ability id, on top of what the walked timelines bring in. The
// key must equal the part's id exactly; an id without a row adds nothing.
const std::map<std::string, QStringList>& extraImages() {
  static const std::map<std::string, QStringList> table = {
      {"phoenix_rite", {"fx/phoenix_sigil.png"}},
      {"wrath_sigil", {"fx/wrath_sigil.png"}},
      {"phantom_veil",
       {"fx/pillar_azure_top.png", "fx/pillar_azure_mid.png", "fx/pillar_azure_bottom.png",
        "fx/pillar_top_burst.png", "fx/pillar_base_flash.png", "fx/shadow_sigil_sheet.png"}}};
  return table;
}

// Timelines that manifestFor walks by ability id, besides those its steps and its floor lead to.
// An id listed here that the store does not know is noted as a missing timeline and does not stop
// the preload.
const std::map<std::string, QStringList>& extraTimelines() {
  static const std::map<std::string, QStringList> table = [] {
    std::map<std::string, QStringList> t;
    // Gives the same list to several ids. It assigns and does not append, so a second row for an
    // id would replace its first one: keep all the timelines of an id in a single row.
    auto rows = [&t](std::initializer_list<const char*> ids, const QStringList& timelines) {
      for (const char* id : ids) t[id] = timelines;
    };
    rows({"otter_mend"}, {"tidal_mend_pool_timeline", "tidal_mend_pulse_timeline"});
    rows({"phoenix_rite"}, {"phoenix_rite_timeline", "fire_explosion_timeline"});
    rows({"chameleon_fade"}, {"shadow_puff_timeline", "shadow_dust_timeline"});
    rows({"void_power"}, {"shadow_sigil_timeline", "shadow_rise_timeline", "shadow_orb_timeline"});
    rows({"illusion"}, {"shadow_puff_timeline"});
    rows({"pendant"}, {"shadow_sigil_timeline", "shadow_hex_timeline"});
    rows({"shadow_cloak", "phantom_veil"},
         {"shadow_sigil_timeline", "shadow_rise_timeline", "shadow_cloak_timeline",
          "shadow_puff_timeline", "shadow_dust_timeline"});
    rows({"bite", "sharkmaw", "durian", "oil_bond", "missile_bit", "magnet", "hyper_beam"},
         {"aether_snap_jaws_timeline", "aether_maw_claw_timeline", "aether_mark_timeline",
          "prism_lance_beam_timeline", "aether_cinema_rare_timeline", "aether_cinema_epic_timeline",
          "prism_lance_cinema_timeline", "aether_talon_charge_timeline",
          "aether_talon_sigil_timeline", "aether_talon_arc_timeline", "aether_talon_held_timeline",
          "aether_feet_loop_timeline", "aether_talon_print_timeline", "aether_talon_burst_timeline",
          "aether_talon_hit_rune_timeline"});
    rows({"type_a_drone"}, {"tech_cast_timeline", "tech_drone_form_timeline",
                            "tech_missile_timeline", "tech_burst_timeline"});
    rows({"raccoon_smack", "beetle_snap", "shotgun", "gatling", "iron_slam", "beetle_shell",
          "counter_plating", "raccoon_sentry", "repair_unit", "proximity_mine", "sigil_mine"},
         {"tech_cast_timeline", "tech_drone_form_timeline", "tech_missile_timeline",
          "tech_burst_timeline", "tech_plating_timeline", "aether_cinema_rare_timeline",
          "aether_cinema_epic_timeline"});
    rows({"earth_shatter"}, {"aether_cinema_epic_timeline"});
    rows({"wrath_sigil", "molotov", "fury_rush"}, {"fire_explosion_timeline"});
    rows({"salamander_coat"}, {"floor_fire_video_timeline"});
    rows({"antivenom_skin", "molt"}, {"poison_floor_timeline"});
    rows({"toxic_snap", "venom_fang"}, {"poison_ribbon_smoke_timeline"});
    rows({"corrosive_bite"}, {"poison_sting_smoke_appear_timeline"});
    rows({"slow_death"}, {"poison_floor_timeline", "slow_death_sigil_timeline"});
    rows({"frog_toxic", "spore_cloud", "miasma"},
         {"poison_zone_smoke_timeline", "poison_zone_smoke_b_timeline", "poison_floor_timeline",
          "poison_explosion_timeline"});
    rows({"paralysis"},
         {"paralysis_timeline", "poison_floor_timeline", "poison_floor_tight_timeline",
          "poison_explosion_timeline", "poison_sting_smoke_timeline"});
    return t;
  }();
  return table;
}

// Builds the id from the ability's floor element: an element of "fire" gives
// "floor_fire_timeline".
QString floorTimelineFor(const BattleAction& ability) {
  return QStringLiteral("floor_%1_timeline").arg(floorElementFor(ability));
}

// Shared loads: stored before they complete, so a second caller waits for the first's work. The
// tasks are kept so their frames outlive the first caller.
struct SharedLoad {
  // Completed when the work ends, also after a logged failure, so waiting on it says that the load
  // is over and not that it succeeded.
  Completion done;
};
// One instance for the process, reached through state(). The manifests sit in a std::map, whose
// entries keep their address when others are inserted; preloadFighter relies on that, as it holds
// pointers to them across its awaits.
struct PreloadState {
  std::map<std::string, AbilityManifest> manifests;
  std::map<std::string, std::shared_ptr<SharedLoad>> abilities;
  std::map<QString, std::shared_ptr<SharedLoad>> species;
  std::shared_ptr<SharedLoad> generic;
  std::list<QCoro::Task<>> running;
  std::map<QString, BattlePreloadReport> lastReports;
  QSet<QString> loadedKeys;
};
PreloadState& state() {
  static PreloadState s;
  return s;
}

// The cache host of preloads made outside a battle scene.
ImageCache& cacheHost() {
  return ImageCache::shared();
}

// Starts the work at once, since a QCoro task runs up to its first suspension when it is called.
// Work that never suspends is therefore finished, and its completion set, before this returns.
std::shared_ptr<SharedLoad> startShared(std::function<QCoro::Task<>()> work) {
  auto load = std::make_shared<SharedLoad>();
  // The lambda captures nothing and takes the work and the load as parameters. Parameters are
  // moved into the coroutine frame, while captures would stay in the lambda object, which is gone
  // once startShared returns.
  auto run = [](std::function<QCoro::Task<>()> w, std::shared_ptr<SharedLoad> l) -> QCoro::Task<> {
    try {
      co_await w();
    } catch (const std::exception& e) {
      // The exception ends here so that the completion below is still reached and the waiters go
      // on. The load stays in its map as if it had succeeded, so the same work is not tried again
      // until forgetLoads.
      DiagnosticLog::instance().info(
          kBattlePreloaderLog,
          QStringLiteral("[BATTLE-PRELOAD] load failed: %1").arg(QString::fromUtf8(e.what())));
    }
    l->done.complete();
  };
  state().running.push_back(run(std::move(work), load));
  return load;
}

// Returns a null image on failure, whether the cache threw or gave back nothing, and adds the path
// to the list. An image already in the cache is returned directly and never counts as missing.
QImage imageOrMissing(const QString& path, QStringList& missing) {
  auto& cache = cacheHost();
  if (cache.contains(path)) return cache.get(path);
  // Noted before the load is tried, so a key whose load fails is handed out by takeLoadedKeys as
  // well.
  state().loadedKeys.insert(path);
  QImage image;
  try {
    image = cache.loadNow(path);
  } catch (const std::exception&) {
  }
  if (image.isNull()) missing << path;
  return image;
}

QCoro::Task<> awaitStore() {
  co_await FxTimelineStore::ensureLoaded(cacheHost(), AssetBundle::shared());
}

// The manifest is taken by value so that the coroutine owns it across its awaits. Sheets and
// sounds are started first, the images are loaded synchronously in between, and only then are the
// started tasks awaited, so the slow parts overlap.
QCoro::Task<> loadAbility(AbilityManifest manifest, PreloadSfx preloadSfx,
                          std::shared_ptr<QStringList> missing) {
  // The prefix tells a timeline that the store does not know from a missing file path in the same
  // list.
  for (const auto& id : manifest.missingTimelines)
    *missing << QStringLiteral("timeline:") + QString::fromStdString(id);
  std::vector<std::pair<QString, QCoro::Task<std::shared_ptr<const SpriteSheet>>>> warms;
  std::set<QString> sheetPaths;
  for (const auto& [name, format] : manifest.assets.sheets) {
    // The path is recorded before the video check, so the image loop below skips the file of a
    // cut-in video sheet too, although no warm-up is started for it here.
    sheetPaths.insert(FxTimelineStore::sheetPath(name));
    if (!FxTimelineStore::isCutInVideoSheet(name))
      warms.emplace_back(name, FxTimelineStore::warmSheet(cacheHost(), name, format));
  }
  // Stays empty without a sound callback or without sounds, and then nothing is awaited for it at
  // the end.
  std::optional<QCoro::Task<QStringList>> sounds;
  if (preloadSfx && !manifest.assets.sounds.empty())
    sounds.emplace(
        preloadSfx(QStringList(manifest.assets.sounds.begin(), manifest.assets.sounds.end())));
  for (const QString& path : manifest.assets.images)
    if (!sheetPaths.count(path)) imageOrMissing(path, *missing);
  // A deployed entity's strip is decoded, measured and cut once per process: at its first spawn
  // otherwise, a quarter-megabyte and more of fresh pages in a shown frame.
  for (const std::string& id : manifest.entityAnimations) fx::ability::loadEntityAnimation(id);
  // A null sheet means the warm-up failed; it is reported under the path of its file.
  for (auto& [name, task] : warms)
    if (!co_await std::move(task)) *missing << FxTimelineStore::sheetPath(name);
  if (sounds) *missing << co_await std::move(*sounds);
}

// Has no await of its own, so it runs to the end inside startShared. It loads the pose images,
// requests their glow masks and takes the measurements from idle. A pose that fails to load is
// listed as missing and the rest go on.
QCoro::Task<> preloadSpecies(QString species, std::shared_ptr<QStringList> missing) {
  for (const char* pose : kSpeciesPoses) {
    const QString path = QStringLiteral("characters/%1/%2.png").arg(species, pose);
    const QImage image = imageOrMissing(path, *missing);
    if (image.isNull()) continue;
    const QLatin1String name(pose);
    if (name == QLatin1String("intro")) continue;
    if (name != QLatin1String("idle")) {
      // A pose is a single frame, so its full width is the mask size. warmFighterGlowMasks and
      // warmFighterAuraPlans ask for the same size through the sprite's source width.
      fx::GlowMask::forSprite(Sprite(image), image.width());
      continue;
    }
    // Idle is a grid of 8 by 8 cells, and the division drops a remainder: a sheet 1030 pixels wide
    // gives cells of 128, leaving 6 pixels unused at the right. Keep this the same as in
    // fighterFramesOf, or the masks are made for other frames than the ones asked for later.
    const SpriteSheet sheet(image, QSize(image.width() / 8, image.height() / 8));
    for (int i = 0; i < 64; ++i) {
      const Sprite frame = sheet.sprite(i);
      if (!frame.isNull()) fx::GlowMask::forSprite(frame, image.width() / 8);
    }
    // Only the top left cell is measured, so foot anchor and silhouette of a species come from its
    // first idle frame.
    const QRectF first(0, 0, image.width() / 8, image.height() / 8);
    fx::measureFootAnchor(species, image, first);
    fx::measureFighterSilhouette(species, image, first);
  }
  co_return;
}

// The sounds are started before the images are loaded, so both make progress in the same span.
// Without a sound callback only the images are loaded.
QCoro::Task<> preloadGeneric(PreloadSfx preloadSfx, std::shared_ptr<QStringList> missing) {
  co_await awaitStore();
  std::optional<QCoro::Task<QStringList>> sounds;
  if (preloadSfx) sounds.emplace(preloadSfx(kGenericSounds));
  for (const QString& path : kGenericImages) imageOrMissing(path, *missing);
  if (sounds) *missing << co_await std::move(*sounds);
}

// Either adds what the timeline uses to the manifest's assets or records its id as missing. The
// store must be loaded by now: the manifest is kept afterwards, so the outcome of this lookup
// lasts until reset.
void walkOrMiss(const QString& id, AbilityManifest& manifest) {
  const std::string key = id.toStdString();
  if (!FxTimelineStore::of(key))
    manifest.missingTimelines.insert(key);
  else
    CutInPreloader::walkTimeline(key, manifest.assets);
}

void logReport(const BattlePreloadReport& r) {
  QString line = QStringLiteral(
                     "[BATTLE-PRELOAD] fighter=%1 abilities=%2 sheets=%3 sounds=%4 videos=%5 "
                     "shaders=%6 in %7 ms")
                     .arg(r.fighterId)
                     .arg(r.abilities)
                     .arg(r.sheets)
                     .arg(r.sounds)
                     .arg(r.videos)
                     .arg(r.shaders)
                     .arg(r.milliseconds);
  // Added only when something failed, so a line without MISSING had nothing to report.
  if (!r.missing.isEmpty()) line += QStringLiteral(" MISSING: ") + r.missing.join(',');
  DiagnosticLog::instance().info(kBattlePreloaderLog, line);
}

}  // namespace

// The pointer leads into this object, so the FighterFrames must outlive its use. Null means that
// the pose, or the whole idle strip, had no image.
const Sprite* FighterFrames::firstOf(const QString& pose) const {
  if (pose == QLatin1String("idle")) return idle.empty() ? nullptr : &idle.front();
  for (const auto& [name, sprite] : poses)
    if (name == pose) return &sprite;
  return nullptr;
}

// Builds the frames from what ImageCache::shared() returns for the species and leaves out poses
// and idle cells that come back null, so the result can be partly or wholly empty. Idle is cut
// into the same 8 by 8 grid as in preloadSpecies.
FighterFrames fighterFramesOf(const FighterComponent& fighter) {
  FighterFrames out;
  auto& cache = ImageCache::shared();
  const QString species = speciesOf(fighter);
  const QImage idle = cache.get(QStringLiteral("characters/%1/idle.png").arg(species));
  if (!idle.isNull()) {
    const SpriteSheet sheet(idle, QSize(idle.width() / 8, idle.height() / 8));
    for (int i = 0; i < 64; ++i) {
      Sprite s = sheet.sprite(i);
      if (!s.isNull()) out.idle.push_back(std::move(s));
    }
  }
  for (const char* pose : kPoses) {
    const QImage image = cache.get(QStringLiteral("characters/%1/%2.png").arg(species, pose));
    if (!image.isNull()) out.poses.emplace_back(QString::fromLatin1(pose), Sprite(image));
  }
  // The fallback applies only if neither an idle cell nor a pose was found; one pose is enough to
  // skip it. The fighter's own sprite then serves, uncut, as the single idle frame.
  if (out.idle.empty() && out.poses.empty()) {
    QString key = fighter.spritePath;
    // Cache keys are relative to the image folder. The prefix is 14 characters long, so
    // "assets/images/a.png" becomes "a.png"; change the number along with the prefix.
    if (key.startsWith(QLatin1String("assets/images/"))) key = key.mid(14);
    const QImage fallback = cache.get(key);
    if (!fallback.isNull()) out.idle.push_back(Sprite(fallback));
  }
  return out;
}

// Requests masks at two sizes, the frame's own width and the cell count of the edge glow painter.
// The result counts requests, not new masks: 64 idle frames and all 10 poses give 2 for charge and
// cast up front, then 74 times 2, so 150.
int warmFighterGlowMasks(const FighterComponent& fighter) {
  const FighterFrames frames = fighterFramesOf(fighter);
  const int cells = fx::EdgeGlowPainter::cellsFor(fighter.width());
  int requests = 0;
  auto ask = [&](const Sprite& s, int n) {
    fx::GlowMask::forSprite(s, n);
    ++requests;
  };
  // These two come first and are asked for again in the loop over all poses, so they count twice
  // in the result.
  for (const char* pose : {"charge", "cast"})
    if (const Sprite* first = frames.firstOf(QString::fromLatin1(pose))) ask(*first, cells);
  auto each = [&](const Sprite& s) {
    ask(s, int(std::lround(s.source().width())));
    ask(s, cells);
  };
  for (const Sprite& s : frames.idle) each(s);
  for (const auto& [pose, s] : frames.poses) each(s);
  return requests;
}

// Uses the mask at the frame's own width and returns for how many frames warmPlan reported true,
// which can be fewer than there are frames.
int warmFighterAuraPlans(const FighterComponent& fighter) {
  const FighterFrames frames = fighterFramesOf(fighter);
  int made = 0;
  auto warm = [&](const Sprite& s) {
    made += FireAuraGlow::warmPlan(fx::GlowMask::forSprite(s, int(std::lround(s.source().width()))))
                ? 1
                : 0;
  };
  for (const Sprite& s : frames.idle) warm(s);
  for (const auto& [pose, s] : frames.poses) warm(s);
  return made;
}

// Lists the files over all slots of the entry, leaving out empty names and repeats. An id without
// an entry gives an empty list. Besides ability ids, manifestFor passes keys of the form "status:"
// plus an element.
QStringList BattlePreloader::abilitySounds(const QString& abilityId) {
  QStringList out;
  if (const AbilitySfxEntry* entry = AbilitySfx::of(abilityId))
    for (const auto& [slot, sfx] : entry->slots)
      if (!sfx.file.isEmpty() && !out.contains(sfx.file)) out << sfx.file;
  return out;
}

// Names the timelines one step may play, chosen by its kind and then by its fx tag. A step without
// fx matches no tag and gets the default of its kind: the floor for a cast pose, nothing for a
// dash, the two impacts for a hit. A new tag that needs its own timelines has to be added here, or
// it falls to that default as well.
QStringList BattlePreloader::stepTimelineIds(const AbilityStep& step, const BattleAction& ability) {
  const std::string tag = step.fx.value_or(std::string());
  const QString floor = floorTimelineFor(ability);
  auto is = [&tag](std::initializer_list<const char*> tags) {
    return std::any_of(tags.begin(), tags.end(), [&](const char* t) { return tag == t; });
  };
  const QStringList talonCharge = {"aether_talon_charge_timeline", "aether_talon_sigil_timeline",
                                   "aether_talon_arc_timeline", "aether_talon_held_timeline",
                                   "aether_feet_loop_timeline"};
  switch (step.kind) {
    case AbilityStepKind::castPose:
      if (is({"fire_floor"})) return {"floor_fire_video_timeline"};
      // Listed so that they don't fall through to the floor at the end of this case. The manifest
      // still gets the floor timeline, because manifestFor walks it for each part regardless of
      // the steps.
      if (is({"fire_pose", "fire_orb", "poison_vortex", "leech_floor", "blink", "sky_leap", "vine",
              "talonslate_rise"}))
        return {};
      if (is({"poison_floor"})) return {"poison_floor_timeline"};
      if (is({"leech_flash"})) return {floor};
      if (is({"poison_flash"})) return {floor, "poison_floor_timeline"};
      if (is({"fire_ring"})) return {floor, "fire_vortex_timeline", "floor_fire_video_timeline"};
      if (is({"shadow_charge"}))
        return {"shadow_sigil_timeline", "shadow_rise_timeline", "shadow_cloak_timeline",
                "shadow_dust_timeline"};
      if (is({"aether_wave_charge"}))
        return talonCharge + QStringList{"aether_spiral_core_form_timeline"};
      if (is({"tech_charge"})) return {"tech_cast_timeline"};
      if (is({"aether_charge"})) return talonCharge;
      return {floor};
    case AbilityStepKind::forwardDash:
      if (is({"shadow_phase"})) return {"shadow_puff_timeline", "shadow_dust_timeline"};
      // The plain trail tag counts only for this one ability; on another ability it matches
      // nothing below and gives no timelines.
      if (is({"aether_rune_trail"}) || (is({"aether_trail"}) && ability.id == "owl_talon"))
        return {"aether_talon_print_timeline"};
      if (is({"fire_trail"}))
        return {"dash_foot_flame_timeline", "dash_fire_spark_trail_timeline",
                "dash_fire_trail_timeline"};
      if (is({"poison_trail", "poison_floor_trail"})) return {"poison_dash_foot_timeline"};
      return {};
    case AbilityStepKind::impact: {
      // Unlike the other kinds, this one collects and does not return at the first match. Both the
      // hit and the block timeline are in the list whatever the tag, so "tech_hit" yields three
      // entries: these two and the burst.
      QStringList out = {"hit_impact_timeline", "block_impact_timeline"};
      if (is({"fire_hit", "fireball_blast", "fire_explosion"})) out << "fire_explosion_timeline";
      if (is({"leech_hit"}))
        out << QStringList{"leech_hit_timeline",           "leech_explosion_timeline",
                           "leech_bite_timeline",          "leech_claw_timeline",
                           "leech_tusk_timeline",          "leech_tusk_column_timeline",
                           "leech_frenzy_timeline",        "leech_frenzy_snap_timeline",
                           "leech_frenzy_mark_timeline",   "leech_eclipse_timeline",
                           "leech_eclipse_drink_timeline", "leech_eclipse_ring_timeline"};
      if (is({"shadow_screech"})) out << "shadow_rings_timeline";
      if (is({"shadow_slash"}))
        out << QStringList{"shadow_slash_timeline", "shadow_tear_timeline",
                           "shadow_shatter_timeline"};
      if (is({"aether_wave_hit"}))
        out << QStringList{
            "aether_talon_burst_timeline",     "aether_talon_hit_rune_timeline",
            "aether_talon_sigil_timeline",     "aether_siphon_vortex_timeline",
            "aether_omen_detonation_timeline", "aether_spiral_rune_detonation_timeline",
            "aether_dust_wave_timeline",       "aether_bolt_timeline",
            "aether_spiral_core_timeline"};
      if (is({"tech_hit"})) out << "tech_burst_timeline";
      if (is({"shell_crack"})) out << "shell_crack_timeline";
      if (is({"aether_claw"}))
        out << QStringList{"aether_talon_claw_timeline", "aether_talon_hit_rune_timeline",
                           "aether_talon_burst_timeline"};
      return out;
    }
    case AbilityStepKind::igniteGround:
      if (is({"poison"})) return {"poison_cloud_timeline"};
      if (is({"spore_cloud"})) return {"poison_floor_timeline"};
      if (is({"leech_bed"})) return {"leech_floor_timeline"};
      // The default for a ground step with no matching tag is the fire floor, whatever the element
      // of the ability.
      return {"floor_fire_video_timeline", "floor_fire_tight_timeline"};
    case AbilityStepKind::castText:
    case AbilityStepKind::statusFx:
    case AbilityStepKind::prop:
      return {};
  }
  return {};
}

// Needs a loaded timeline store. The manifest carries the id of the whole ability, while steps,
// extra tables, entity animations and sounds are looked up per part, so a combined action gathers
// the needs of its components in one manifest.
AbilityManifest BattlePreloader::manifestFor(const BattleAction& ability) {
  AbilityManifest m;
  m.abilityId = ability.id;
  std::vector<const BattleAction*> parts;
  if (const auto* combo = ability.asCombined()) {
    // Null components are skipped and don't count towards the two parts tested at the end.
    for (const auto& c : combo->components)
      if (c) parts.push_back(c.get());
  } else {
    parts.push_back(&ability);
  }
  for (const BattleAction* part : parts) {
    auto steps = fx::ability::baseSequenceSteps(*part);
    // Only attacks get status steps added. There may be no steps at all, hence the test before the
    // loop; the floor, the tables and the sounds below are handled even then.
    if (part->type == ActionType::attack) steps = fx::ability::withStatusSteps(*part, steps);
    if (steps)
      for (const AbilityStep& step : *steps)
        for (const QString& id : stepTimelineIds(step, *part)) walkOrMiss(id, m);
    const QString element = QString::fromStdString(fx::ability::elementFor(*part));
    // The floor element and the ability's element come from two functions and may differ, so both
    // floors are walked. If they agree, the second walk goes over the same timeline.
    walkOrMiss(floorTimelineFor(*part), m);
    walkOrMiss(QStringLiteral("floor_%1_timeline").arg(element), m);
    if (auto it = extraTimelines().find(part->id); it != extraTimelines().end())
      for (const QString& id : it->second) walkOrMiss(id, m);
    if (auto it = extraImages().find(part->id); it != extraImages().end())
      for (const QString& path : it->second) m.assets.images.insert(path);
    if (part->type == ActionType::deploy || part->type == ActionType::zone)
      m.entityAnimations.insert(part->id);
    for (const QString& file : abilitySounds(QString::fromStdString(part->id)))
      m.assets.sounds.insert(file);
    // A damage-over-time effect on the target also needs the status sounds of the element: for
    // "fire" the lookup key is "status:fire". Null effects are passed over.
    const bool dot = std::any_of(part->targetEffects.begin(), part->targetEffects.end(),
                                 [](const auto& e) { return e && e->kind() == EffectKind::DoT; });
    if (dot)
      for (const QString& file : abilitySounds(QStringLiteral("status:") + element))
        m.assets.sounds.insert(file);
  }
  if (parts.size() >= 2)
    for (const QString& path : kGenericImages) m.assets.images.insert(path);
  return m;
}

// Joins loads that are already stored and starts the others. The list of missing names belongs to
// the call that starts a load, so a fighter whose loads were begun by someone else can have a
// report without their failures. A null fighter gives an empty report that is neither logged nor
// stored.
QCoro::Task<BattlePreloadReport> BattlePreloader::preloadFighter(
    std::shared_ptr<const Fighter> fighter, PreloadSfx preloadSfx, bool cutIn) {
  QElapsedTimer watch;
  watch.start();
  auto missing = std::make_shared<QStringList>();
  if (!fighter) co_return BattlePreloadReport{};
  const QString species = QString::fromStdString(std::string(nameOf(fighter->species)));
  std::vector<ActionPtr> abilities;
  for (const EntrySlot& slot : fighter->slots)
    if (slot.action) abilities.push_back(slot.action);

  // Has to come before the first manifestFor, which looks its timelines up in the store.
  co_await awaitStore();
  auto& st = state();
  std::vector<const AbilityManifest*> manifests;
  for (const auto& a : abilities) {
    auto it = st.manifests.find(a->id);
    // Built on first use and then shared by id, so a second fighter with the same ability does not
    // walk the timelines again.
    if (it == st.manifests.end()) it = st.manifests.emplace(a->id, manifestFor(*a)).first;
    manifests.push_back(&it->second);
  }

  // Started together, awaited together.
  std::vector<std::shared_ptr<SharedLoad>> loads;
  if (!st.generic)
    st.generic = startShared([preloadSfx, missing] { return preloadGeneric(preloadSfx, missing); });
  // This vector holds its own reference to each load, so the completions stay alive while this
  // call waits, even if forgetLoads empties the maps meanwhile.
  loads.push_back(st.generic);
  auto& sp = st.species[species];
  if (!sp) sp = startShared([species, missing] { return preloadSpecies(species, missing); });
  loads.push_back(sp);
  for (const AbilityManifest* m : manifests) {
    auto& load = st.abilities[m->abilityId];
    // The load receives a copy of the manifest and so does not depend on the stored entry while it
    // runs.
    if (!load)
      load = startShared(
          [m = *m, preloadSfx, missing] { return loadAbility(m, preloadSfx, missing); });
    loads.push_back(load);
  }
  const QStringList failedIcons = co_await CutInPreloader::preloadCardIcons(cacheHost(), abilities);
  // The order does not matter, as the loads are already under way: one that has finished does not
  // hold the loop up.
  for (const auto& load : loads) co_await load->done.wait();
  *missing << failedIcons;

  CutInAssetSet cutInSet;
  const QStringList speciesList(species);
  if (cutIn) {
    const CutInPreloadReport r =
        co_await CutInPreloader::preload(cacheHost(), preloadSfx, speciesList);
    *missing << r.missingImages << r.missingSounds;
    cutInSet = r.assets;
  } else {
    // Without the cut-in nothing of it is loaded here, but its assets are still collected, so the
    // counts in the report include them either way.
    cutInSet = CutInPreloader::collect(speciesList);
  }

  // Sets, so that an asset shared by several abilities counts once. The numbers describe what the
  // fighter needs, not what this call loaded: generic sounds are counted even when no sound
  // callback was given.
  std::set<QString> sheets, sounds(kGenericSounds.begin(), kGenericSounds.end());
  auto addSet = [&](const CutInAssetSet& s) {
    for (const auto& sheet : s.sheets) sheets.insert(sheet.first);
    sounds.insert(s.sounds.begin(), s.sounds.end());
  };
  for (const AbilityManifest* m : manifests) addSet(m->assets);
  addSet(cutInSet);

  BattlePreloadReport report;
  report.fighterId = QString::fromStdString(fighter->id);
  report.abilities = int(manifests.size());
  // The conditional picks which counter to raise, so a sheet counts as a video or as a sheet,
  // never as both.
  for (const QString& s : sheets)
    (FxTimelineStore::isCutInVideoSheet(s) ? report.videos : report.sheets) += 1;
  report.sounds = int(sounds.size());
  report.milliseconds = watch.elapsed();
  // The same file can be noted by several loads; sorting gives the log line a stable order.
  missing->removeDuplicates();
  missing->sort();
  report.missing = *missing;
  st.lastReports[report.fighterId] = report;
  logReport(report);
  co_return report;
}

// Both fighters are started before either is awaited, so their loads overlap and the generic one
// is shared. They run without the cut-in, which is then loaded once for the species of both. A
// null fighter is skipped.
QCoro::Task<> BattlePreloader::preloadMatch(std::shared_ptr<const Fighter> fighter,
                                            std::shared_ptr<const Fighter> enemy,
                                            PreloadSfx preloadSfx) {
  auto a = preloadFighter(fighter, preloadSfx, false);
  auto b = preloadFighter(enemy, preloadSfx, false);
  co_await std::move(a);
  co_await std::move(b);
  QStringList species;
  for (const auto& f : {fighter, enemy})
    if (f) species << QString::fromStdString(std::string(nameOf(f->species)));
  co_await CutInPreloader::preload(cacheHost(), preloadSfx, species);
}

// Uses the same stored loads as preloadFighter, so a later preload of a fighter with these
// abilities joins them. Names that fail go into a list local to this call, and no report is made.
// Null entries are ignored.
QCoro::Task<> BattlePreloader::preloadAbilities(std::vector<ActionPtr> abilities,
                                                PreloadSfx preloadSfx) {
  co_await awaitStore();
  auto& st = state();
  auto missing = std::make_shared<QStringList>();
  std::vector<std::shared_ptr<SharedLoad>> loads;
  for (const ActionPtr& a : abilities) {
    if (!a) continue;
    auto it = st.manifests.find(a->id);
    if (it == st.manifests.end()) it = st.manifests.emplace(a->id, manifestFor(*a)).first;
    auto& load = st.abilities[a->id];
    if (!load)
      load = startShared(
          [m = it->second, preloadSfx, missing] { return loadAbility(m, preloadSfx, missing); });
    loads.push_back(load);
  }
  for (const auto& load : loads) co_await load->done.wait();
}

// The small part of warmFighterGlowMasks: charge and cast only, and only at the painter's cell
// count. A pose without an image is skipped.
void BattlePreloader::warmCastGlow(const FighterComponent& fighter) {
  const FighterFrames frames = fighterFramesOf(fighter);
  const int cells = fx::EdgeGlowPainter::cellsFor(fighter.width());
  for (const char* pose : {"charge", "cast"})
    if (const Sprite* first = frames.firstOf(QString::fromLatin1(pose)))
      fx::GlowMask::forSprite(*first, cells);
}

QCoro::Task<> BattlePreloader::preloadBattle(PreloadSfx preloadSfx, FighterComponent* left,
                                             FighterComponent* right,
                                             std::vector<ShaderSprite*> shaderSprites) {
  QElapsedTimer watch;
  watch.start();
  // The scene may be gone by the time the store has loaded: hold everything weakly across it.
  const Component::Ref<FighterComponent> leftRef(left);
  const Component::Ref<FighterComponent> rightRef(right);
  std::vector<Component::Ref<ShaderSprite>> layerRefs(shaderSprites.begin(), shaderSprites.end());
  // The fighter data is held strongly, unlike the components, because preloadMatch needs it even
  // if one of the views goes away during the wait.
  const std::shared_ptr<const Fighter> leftFighter = left ? left->fighter : nullptr;
  const std::shared_ptr<const Fighter> rightFighter = right ? right->fighter : nullptr;
  if (FxTimelineStore::everLoaded()) co_await FxTimelineStore::loading();
  // Checked before the loading, so a scene that is already gone starts none. One remaining fighter
  // is enough to go on.
  if (!leftRef.get() && !rightRef.get()) co_return;
  co_await preloadMatch(leftFighter, rightFighter, preloadSfx);
  // Read again from the weak references, since either component may have been destroyed during the
  // await. Nothing below suspends, so these pointers are not left waiting across another one.
  left = leftRef.get();
  right = rightRef.get();
  if (!left && !right) co_return;
  std::set<QString> warmed;
  // A layer is tested for being alive before its name is inserted, and each name is warmed once:
  // live layers named a, a and b lead to two warm-ups and shaders=2 in the log.
  for (const auto& ref : layerRefs)
    if (ShaderSprite* layer = ref.get(); layer && warmed.insert(layer->shaderName()).second)
      layer->warmUp();
  for (FighterComponent* f : {left, right}) {
    if (!f) continue;
    // Guarded per fighter, so a failure on one side is logged and the other side, and the final
    // log line, still get their turn.
    try {
      warmCastGlow(*f);
    } catch (const std::exception& e) {
      DiagnosticLog::instance().info(kBattlePreloaderLog,
                                     QStringLiteral("[BATTLE-PRELOAD] cast glow skipped for %1: %2")
                                         .arg(speciesOf(*f), QString::fromUtf8(e.what())));
    }
  }
  DiagnosticLog::instance().info(
      kBattlePreloaderLog,
      QStringLiteral("[BATTLE-PRELOAD] battle %1 vs %2 shaders=%3 ready in %4 ms")
          .arg(left ? speciesOf(*left) : QStringLiteral("none"),
               right ? speciesOf(*right) : QStringLiteral("none"))
          .arg(warmed.size())
          .arg(watch.elapsed()));
}

// A reference to the live map, keyed by fighter id. A new preload of the same fighter overwrites
// its entry, and reset empties the map.
const std::map<QString, BattlePreloadReport>& BattlePreloader::lastReports() {
  return state().lastReports;
}

// Decodes in two batches: first what the species and the fixed lists name, which needs no
// timelines, then what the abilities and the cut-in add once the store is loaded. It registers no
// shared loads, so a later preload still runs and finds in the cache what was decoded here.
QCoro::Task<> BattlePreloader::decodeAhead(std::shared_ptr<const Fighter> fighter, bool cutIn) {
  if (!fighter) co_return;
  auto& cache = cacheHost();
  const QString species = QString::fromStdString(std::string(nameOf(fighter->species)));
  QStringList first;
  // The effect sheets go with each battle (the next one's load registers them again).
  for (const QString& name : fx::fxPreloadSheetNames())
    if (!fx::fxSheet(name)) first << QStringLiteral("fx/") + name + QStringLiteral(".png");
  for (const char* pose : kSpeciesPoses)
    first << QStringLiteral("characters/%1/%2.png").arg(species, QLatin1String(pose));
  first << kGenericImages;
  // Has to run before decodeAhead is called for the same keys: it records only those not yet in
  // the cache, and a key decoded first would look as if it had been there before.
  auto noteLoaded = [&cache](const QStringList& keys) {
    for (const QString& key : keys)
      if (!cache.contains(key)) state().loadedKeys.insert(key);
  };
  noteLoaded(first);
  auto decodingFirst = cache.decodeAhead(first);
  co_await std::move(decodingFirst);
  // What the abilities and the cut-in reach is known once the timelines are read.
  co_await awaitStore();
  auto& st = state();
  QStringList later;
  for (const EntrySlot& slot : fighter->slots) {
    if (!slot.action) continue;
    auto it = st.manifests.find(slot.action->id);
    if (it == st.manifests.end())
      it = st.manifests.emplace(slot.action->id, manifestFor(*slot.action)).first;
    for (const QString& path : it->second.assets.images) later << path;
    // Video sheets are left out, and so are sheets the store already holds, whose images need no
    // decoding again.
    for (const auto& [name, format] : it->second.assets.sheets)
      if (!FxTimelineStore::isCutInVideoSheet(name) && !FxTimelineStore::sheetOf(name))
        later << FxTimelineStore::sheetPath(name);
  }
  // Images of the cut-in under "fx/" are left out of this batch; the others are decoded.
  if (cutIn)
    for (const QString& path : CutInPreloader::collect(QStringList(species)).images)
      if (!path.startsWith(QLatin1String("fx/"))) later << path;
  later.removeDuplicates();
  noteLoaded(later);
  auto decodingLater = cache.decodeAhead(later);
  co_await std::move(decodingLater);
}

// Makes the next preload start from nothing: manifests, loads and reports go. The recorded image
// keys stay, so takeLoadedKeys can still hand them over. Don't call it while a preload is
// suspended, since preloadFighter holds pointers into the manifests.
void BattlePreloader::reset() {
  auto& st = state();
  st.manifests.clear();
  forgetLoads();
  st.lastReports.clear();
}

// Hands the keys over and empties the record, so a second call straight after returns an empty
// list. The order is that of a QSet and so is not defined.
QStringList BattlePreloader::takeLoadedKeys() {
  auto& keys = state().loadedKeys;
  QStringList out(keys.begin(), keys.end());
  keys.clear();
  return out;
}

// Forgets that the loads were done, so the next preload starts them again; needed once the images
// they brought in are no longer kept. The manifests stay, and tasks still running go on, because
// their frames are held in the running list.
void BattlePreloader::forgetLoads() {
  auto& st = state();
  st.abilities.clear();
  st.species.clear();
  st.generic.reset();
}

}  // namespace grivvet::game
