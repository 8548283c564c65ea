/*
 * Builds the scene of one battle and brings it to the point where fighting may begin. The
 * asynchronous onLoad picks a world from the battle's seed, reads that world's settings, stacks
 * its backdrop layers, adds the two fighters, then preloads what the battle can show or play. The
 * settings must be read before the layers, because the shader name decides which kind of layer is
 * made. Warm-ups that depend on the view's size wait behind a flag until both the load and the
 * layout are done. The intro text comes last and opens the battle by setting battleStarted_.
 */
#include "battle_game.h"

#include "utils/json_text.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "battle_chest.h"
#include "battle_preloader.h"
#include "battle_scene_support.h"
#include "battle_warmup.h"
#include "components/backdrop_layer.h"
#include "components/background_particles.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/shader_sprite.h"
#include "core/utils/large_blocks.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/timer_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/ability_props.h"
#include "fx/ability/strike_rules.h"
#include "fx/character/cinematic_warmup.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/earth/stone_skin_fx.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/thorn_seed_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/poison/cell_runs.h"
#include "fx/poison/poison_pool.h"
#include "fx/shadow/veil_pillar.h"
#include "fx/tech/sniper_rifle.h"
#include "fx/timeline/fx_timeline_store.h"
#include "scene_visuals.h"

namespace grivvet::game {

using namespace scene;

namespace {
// A world name from a loose file must stay a plain folder name.
// The smallest rectangle holding every pixel that is not fully transparent.
QRectF opaqueBounds(const QImage& source) {
  // One fixed 32-bit format lets the rows below be read as QRgb whatever format the source has.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The bounds start inside out, so the first visible pixel sets all four. A bottom still at -1
  // after the scan means that no pixel was visible.
  int top = image.height(), bottom = -1, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 0) {
        top = std::min(top, y);
        // Rows are visited from top to bottom, so the latest visible row is also the lowest and
        // needs no comparison.
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  }
  // An image with nothing visible gives an empty rectangle, which addLayer replaces with the whole
  // image.
  if (bottom < 0) return {};
  // Both edges are inclusive, hence the + 1: visible columns 3 to 7 make a width of 5.
  return QRectF(left, top, right - left + 1, bottom - top + 1);
}

// World and shader names are pasted into asset paths, so a name with a separator, such as "../b",
// is refused before any lookup uses it.
bool isPlainName(const QString& name) {
  return !name.isEmpty() && AssetBundle::isSafeKey(name) && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\'));
}
}  // namespace

// --- Loading -----------------------------------------------------------------------------------

void BattleGame::loadWorldConfig() {
  // Needs world_ to be chosen already. A readable loose file takes precedence over the bundled
  // one; the two are not merged. A key that is absent leaves its member as it was.
  const QString key = QStringLiteral("assets/images/backgrounds/%1/config.json").arg(world_);
  nlohmann::ordered_json config = nlohmann::ordered_json::object();
  bool fromDisk = false;
  if (auto text = AssetBundle::looseReadText(key)) {
    auto json = grivvet::parseJsonOrDiscarded(text->toStdString());
    if (!json.is_discarded() && json.is_object()) {
      config = json;
      fromDisk = true;
      logInfo(QStringLiteral("Loaded dev config from disk: %1").arg(key));
    }
  }
  if (!fromDisk) {
    AssetBundle::shared().evict(key);
    auto text = AssetBundle::shared().loadText(key);
    // A missing text becomes a JSON null, which fails the object test and keeps the defaults
    // without an error. Only a text that is present but not a JSON object is logged.
    auto json =
        text ? grivvet::parseJsonOrDiscarded(text->toStdString()) : nlohmann::ordered_json();
    if (text && !json.is_discarded() && json.is_object())
      config = json;
    else if (text)
      logError(QStringLiteral("Failed to load config for %1: not a JSON object").arg(world_));
  }
  // Values of another type than the format gives keep their defaults.
  if (config.contains("offset_y") && config["offset_y"].is_number())
    offsetY_ = int(config["offset_y"].get<double>());
  if (config.contains("floor_y") && config["floor_y"].is_number())
    floorY_ = config["floor_y"].get<double>();
  if (config.contains("weather") && config["weather"].is_string())
    weather_ = q(config["weather"].get<std::string>());
  if (config.contains("sway") && config["sway"].is_boolean()) sway_ = config["sway"].get<bool>();
  if (config.contains("shader") && config["shader"].is_string()) {
    const QString name = q(config["shader"].get<std::string>());
    const QString path = QStringLiteral("assets/shaders/%1.frag").arg(name);
    // The name is tested before the bundle is asked for the path. On failure shader_ keeps its
    // value, and addLayer makes plain backdrop layers when none is set.
    if (isPlainName(name) && AssetBundle::shared().contains(path)) {
      shader_ = name;
      logInfo(QStringLiteral("Loaded shader: %1").arg(name));
    } else {
      logError(QStringLiteral("Failed to load shader %1: not found").arg(name));
    }
  }
  logInfo(QStringLiteral("Background offset for %1: %2, floor_y: %3, weather: %4, sway: %5")
              .arg(world_)
              .arg(offsetY_)
              .arg(floorY_)
              .arg(weather_.value_or(QStringLiteral("null")))
              .arg(sway_ ? "true" : "false"));
}

// Appends one entry to backdropLayers_ and one to layerBounds_, so an index means the same layer
// in both. An image that fails to load adds to neither. Priorities below zero mark the back
// layers, which get mirrored edges.
void BattleGame::addLayer(const QString& file, int priority) {
  const QString key = QStringLiteral("backgrounds/%1/%2").arg(world_, file);
  const QImage image = ImageCache::shared().loadNow(key);
  if (image.isNull()) {
    logError(QStringLiteral("Background layer unavailable, skipping: %1").arg(key));
    return;
  }
  // Fully transparent borders are left out of the draw: the layer still stands on its whole
  // image's bottom centre.
  const QRectF whole(QPointF(0, 0), QSizeF(image.size()));
  // A shader layer is drawn from the whole image, so it is not trimmed.
  QRectF used = shader_ ? whole : opaqueBounds(image);
  // The anchor below divides by the used width and height, so they must not be zero.
  if (used.isEmpty()) used = whole;
  std::unique_ptr<SpriteComponent> layer;
  if (shader_) {
    auto shaded = std::make_unique<ShaderSprite>(priority, *shader_, Sprite(image));
    shaded->mirrorEdges = priority < 0;
    layer = std::move(shaded);
  } else {
    // The anchor is the whole image's bottom centre, measured in units of the trimmed part. Take a
    // 400x200 image whose visible part starts at (50, 120) and is 200x60: x is (200 - 50) / 200 =
    // 0.75 and y is (200 - 120) / 60 = 1.33. The y passes 1 because 20 empty rows below the
    // visible part were cut off.
    auto backdrop =
        std::make_unique<BackdropLayer>(Sprite(image, used), QPointF(), used.size(),
                                        Anchor{(whole.width() / 2 - used.x()) / used.width(),
                                               (whole.height() - used.y()) / used.height()});
    // The pan of a long battle carries the back layers' edges into the view.
    backdrop->mirrorEdges = priority < 0;
    layer = std::move(backdrop);
  }
  layerBounds_.emplace_back(whole.size(), used);
  layer->setPriority(priority);
  layer->paint().nearest = true;
  // The scene takes ownership of the layer; the list keeps only a pointer to it.
  backdropLayers_.push_back(add(std::move(layer)));
  logInfo(QStringLiteral("Loaded background layer: %1 (%2x%3)")
              .arg(file)
              .arg(image.width())
              .arg(image.height()));
}

// Runs as a coroutine that gives up control at each co_await. After a wait, the pair of tests on
// self and isRemoved() must come before members are used again, because the scene may be gone or
// taken out of its parent by then. A new wait added here needs the same test behind it.
QCoro::Task<> BattleGame::onLoad() {
  // The page that owns the scene may destroy it while the load waits.
  Component::Ref<BattleGame> self(this);
  // Called ahead of the early return, so that a bare host for effects gets it too.
  effectManager();
  // Without fighters the scene is a bare host for effects (previews, tests): no world.
  if (!setup_.p1Fighter || !setup_.p2Fighter) co_return;
  ImageCache::shared().trim();
  const QStringList cached = ImageCache::shared().keys();
  // Recorded after the trim and before the battle's layers and fighters load, so images that were
  // cached earlier can be told from those this battle brings in.
  imageKeysBefore_ = QSet<QString>(cached.begin(), cached.end());
  // Effect art and timelines, read again for every battle; the preload below waits for them.
  // The art preload runs on without the scene waiting for it.
  fx::probeFireHitSheet(ImageCache::shared());
  fx::FxTimelineStore::load();
  // The earth shatter grip and the stone skin plates (the vine, mote and dirt art are steps of
  // the effect-art probe).
  {
    auto grip = fx::loadEarthShatterGrip(*this, setup_.p1Fighter.get(), setup_.p2Fighter.get());
    co_await std::move(grip);
    auto plates = fx::loadStoneSkinArt(*this);
    co_await std::move(plates);
    if (!self || isRemoved()) co_return;
  }
  QStringList worlds = defaultWorlds();
  const QString listKey = QStringLiteral("assets/images/backgrounds/config.json");
  // Only a loose list file can replace the default worlds. Without one the defaults stand and
  // nothing is logged.
  if (AssetBundle::looseExists(listKey)) {
    auto text = AssetBundle::looseReadText(listKey);
    auto json =
        text ? grivvet::parseJsonOrDiscarded(text->toStdString()) : nlohmann::ordered_json();
    QStringList read;
    bool valid = json.is_object() && json.contains("worlds") && json["worlds"].is_array();
    if (valid)
      for (const auto& w : json["worlds"]) {
        // One bad entry rejects the whole list: with ["a", "../b"] the defaults are used, although
        // "a" was already read. The partly filled list is dropped because valid is now false.
        if (!w.is_string() || !isPlainName(q(w.get<std::string>()))) {
          valid = false;
          break;
        }
        read << q(w.get<std::string>());
      }
    if (valid && !read.isEmpty()) {
      worlds = read;
      logInfo(QStringLiteral("Loaded world list from config: %1").arg(worlds.join(", ")));
    } else {
      logError(QStringLiteral("Error loading world config: no usable \"worlds\" list"));
    }
  }
  // Seeding from the battle's seed makes the same seed and the same world list give the same
  // world, so a replay is set where its battle was. The list must not be empty here; an empty one
  // from the file was turned down above.
  VisualRandom pick(std::uint64_t(setup_.seed));
  world_ = worlds[pick.nextInt(int(worlds.size()))];

  if (!setup_.isReplay && setup_.audio) {
    setup_.audio->playBgm(QStringLiteral("battle_%1.mp3").arg(world_));
    setup_.audio->playAmbient(QStringLiteral("%1.mp3").arg(world_));
  }
  loadWorldConfig();
  // Made only for a known weather name, once, and only if the scene already has a width. Dividing
  // by the zoom turns view size into world size: a width of 800 at zoom 2 covers 400 world units.
  if (auto type = parseWeatherType(weather_); type && !weatherEffect_ && size().width() > 0) {
    weatherEffect_ = addNew<WeatherEffect>(size() / camera().zoom(), *type);
    logInfo(QStringLiteral("Created weather effect: %1").arg(*weather_));
  }
  baseCameraPosition_ = camera().position();

  backdropLayers_.clear();
  layerBounds_.clear();
  // The order of these three calls gives the far, near and front layers the indexes 0, 1 and 2,
  // which the particles and the floor vines below count on.
  addLayer(QStringLiteral("bg_far.png"), -20);
  if (!backdropLayers_.empty())
    logInfo(QStringLiteral("World size set from bg_far: %1x%2")
                .arg(layerBounds_[0].first.width())
                .arg(layerBounds_[0].first.height()));
  addLayer(QStringLiteral("bg_near.png"), -5);
  addLayer(QStringLiteral("fg.png"), 10);

  try {
    auto particles = std::make_unique<BackgroundParticles>(world_);
    // Loaded here, before it is placed; placing it does not load it again.
    co_await particles->onLoad();
    if (!self || isRemoved()) co_return;
    // An unrecognised layer name falls back to index 0, the far layer. The name is read only after
    // the particles have loaded.
    const std::size_t index = particles->layer == QLatin1String("bg_near") ? 1
                              : particles->layer == QLatin1String("fg")    ? 2
                                                                           : 0;
    if (index < backdropLayers_.size()) {
      // Copied before the next statement moves the particles away, since the log line still needs
      // it.
      const QString layerName = particles->layer;
      backgroundParticles_ = backdropLayers_[index]->add(std::move(particles));
      logInfo(QStringLiteral("Added background particles for %1 on %2").arg(world_, layerName));
    }
  } catch (const std::exception& e) {
    // Particles are decoration: a failure is logged and the load goes on without them.
    logError(QStringLiteral("Error loading background particles: %1").arg(e.what()));
  }

  if (setup_.p1Fighter && setup_.p2Fighter) {
    auto make = [&](const std::shared_ptr<Fighter>& f, bool vlipped) {
      const auto species = nameOf(f->species);
      return std::make_unique<FighterComponent>(
          f, QPointF(0, 0),
          QStringLiteral("characters/%1/sprite.png")
              .arg(QString::fromUtf8(species.data(), int(species.size()))),
          vlipped);
    };
    p1_ = add(make(setup_.p1Fighter, false));
    p2_ = add(make(setup_.p2Fighter, true));
    // The glow masks of every frame, as soon as each view has its art.
    for (FighterComponent* f : {p1_.get(), p2_.get()})
      if (f && f->isLoaded()) warmFighterGlowMasks(*f);
    // Health is reset to the maximum before the notifiers are set, so that they publish the
    // starting value. Energy is published as the fighter already holds it.
    setup_.p1Fighter->currentHealth = maxHpOf(*setup_.p1Fighter);
    setup_.p2Fighter->currentHealth = maxHpOf(*setup_.p2Fighter);
    p1HpNotifier.setValue(setup_.p1Fighter->currentHealth);
    p2HpNotifier.setValue(setup_.p2Fighter->currentHealth);
    p1EnergyNotifier.setValue(setup_.p1Fighter->currentEnergy);
    p2EnergyNotifier.setValue(setup_.p2Fighter->currentEnergy);
  }

  chest_->loadArt();

  // Comes after the layers and both fighters have been added, because the fighters are created at
  // (0, 0). The flight warm-ups later measure the distance between their positions.
  updateLayout(size());
  if (pendingBackLayer_) backFloorSortLayer_ = add(std::move(pendingBackLayer_));
  if (pendingFrontLayer_) frontFloorSortLayer_ = add(std::move(pendingFrontLayer_));
  // The overgrowth floor vines of the heartwood rite, then the thorn seed and talonslate art.
  {
    auto load =
        OvergrowthVineSet::loadFor(*this, world_, setup_.p1Fighter.get(), setup_.p2Fighter.get());
    auto set = co_await std::move(load);
    if (!self || isRemoved()) co_return;
    if (set && backdropLayers_.size() >= 2) {
      // The callback outlives this block, so it holds references that turn null when a fighter
      // goes, and it returns only those still present.
      Component::Ref<FighterComponent> left = p1_, right = p2_;
      setOvergrowthVines(std::make_unique<OvergrowthVines>(
          [left, right] {
            std::vector<PositionComponent*> present;
            for (auto* f : {left.get(), right.get()})
              if (f) present.push_back(f);
            return present;
          },
          backdropLayers_[1], set));
    }
    auto seeds = loadThornSeedArt(*this, setup_.p1Fighter.get(), setup_.p2Fighter.get());
    co_await std::move(seeds);
    if (!self || isRemoved()) co_return;
    auto shards =
        loadTalonslateShards(*this, setup_.p1Fighter.get(), setup_.p2Fighter.get(), battleLog());
    co_await std::move(shards);
    if (!self || isRemoved()) co_return;
  }
  if (setup_.audio) {
    QStringList sounds = {"cast_melee.mp3", "cast_buff.mp3", "hit_light.mp3", "hit_heavy.mp3"};
    setup_.audio->preloadSfx(sounds);
  }
  try {
    // Stays empty when the world has no shader, since the layers are then plain backdrops.
    std::vector<ShaderSprite*> shaderLayers;
    for (auto* layer : backdropLayers_)
      if (auto* s = dynamic_cast<ShaderSprite*>(layer)) shaderLayers.push_back(s);
    BattleAudio* audio = setup_.audio;
    // Without an audio object the answer is an empty list, so a silent battle reports no failed
    // sounds.
    const PreloadSfx preloadSfx = [audio](QStringList names) -> QCoro::Task<QStringList> {
      if (!audio) co_return QStringList();
      co_return co_await audio->preloadSfxFailures(std::move(names));
    };
    co_await BattlePreloader::preloadBattle(preloadSfx, p1_.get(), p2_.get(),
                                            std::move(shaderLayers));
    if (!self || isRemoved()) co_return;
    // What the log names beyond the slots (shared with the slot loads just made).
    std::vector<ActionPtr> named;
    // Keyed by action id, so an action logged forty times is preloaded once. Log names that match
    // no action give null and are passed over.
    std::set<std::string> seen;
    if (setup_.result)
      for (const BattleLog& entry : setup_.result->logs)
        if (ActionPtr a = BattleAction::findByName(entry.actionName);
            a && seen.insert(a->id).second)
          named.push_back(std::move(a));
    auto more = BattlePreloader::preloadAbilities(std::move(named), preloadSfx);
    co_await std::move(more);
  } catch (const std::exception& e) {
    if (self)
      logError(QStringLiteral("Battle preload failed: %1").arg(QString::fromUtf8(e.what())));
  }
  // Serves both the normal end of the preload and the path through the catch, after which the
  // battle still goes on. Nothing below waits, so no further test is needed.
  if (!self || isRemoved()) co_return;
  // What the first frames would otherwise make on first use.
  const std::vector<BattleLog>& log = battleLog();
  warmLegendaryTints(legendaryCastColours(setup_.p1Fighter.get(), setup_.p2Fighter.get(), log));
  statIconSheet_ = ImageCache::shared().loadNow(QString::fromLatin1(FighterTextStack::kIconSheet));
  cutInCardArt_ = cutInCardArt(setup_.p1Fighter.get(), setup_.p2Fighter.get());
  warmSparkArt();
  if (battleShowsFireAura(setup_.p1Fighter.get(), setup_.p2Fighter.get(), log))
    for (FighterComponent* f : {p1_.get(), p2_.get()})
      if (f && f->isLoaded()) warmFighterAuraPlans(*f);
  if (battleShowsLeaningAura(setup_.p1Fighter.get(), setup_.p2Fighter.get(), log))
    FireAuraGlow::reserveFieldStore();
  // Last, so that what the load itself allocated does not take the room its frames will.
  app::warmSmallBlockHeap(app::kBattleSmallBlockHeap);
  // The flag must be set before the call, which returns at once without it. If the view has no
  // size yet, the flag stays set for a later call to act on.
  viewWarmupsWanted_ = true;
  warmForView();
  addCinematicText();
  co_return;
}

const std::vector<BattleLog>& BattleGame::battleLog() const {
  // A lasting empty list lets the method return a reference even when the battle has no result.
  static const std::vector<BattleLog> none;
  return setup_.result ? setup_.result->logs : none;
}

// Does its work once, at the first call where the load has asked for it and the view has a size.
// The negated comparisons also turn back a size that is not a number.
void BattleGame::warmForView() {
  // What depends on the view's size waits for it: a page ticks its scene, which may load, before
  // it lays the scene out.
  if (!viewWarmupsWanted_ || !(size().width() > 0) || !(size().height() > 0)) return;
  viewWarmupsWanted_ = false;
  warmLayerCopies(backdropLayers_, size(), devicePixelRatio());
  warmComboCinematics(setup_.p1Fighter.get(), setup_.p2Fighter.get(), size());
  {
    // Kept buffers and art of effects whose first use would make them in a shown frame, when
    // the battle can show them.
    const std::vector<BattleLog>& log = battleLog();
    // Asks whether this battle can show an action matching the given test, judged by both fighters
    // and the log, so that unused effects cost no memory.
    auto used = [&](const std::function<bool(const BattleAction&)>& uses) {
      return battleUses(setup_.p1Fighter.get(), setup_.p2Fighter.get(), log, uses);
    };
    if (used([](const BattleAction& a) {
          const auto* prop = fx::ability::abilityPropFor(a.id);
          return prop && fx::ability::usesSniperReticle(a.id, *prop);
        }))
      fx::warmSniperBuffers(size());
    if (used([](const BattleAction& a) { return a.id == "phantom_veil"; })) fx::warmVeilPillarArt();
    if (used([](const BattleAction& a) { return a.id == "heartwood_rite"; }))
      OvergrowthFlameRing::warmSpareImages();
    // A pool's batch and its globs' grow to some tens of thousands of vertices.
    if (used([](const BattleAction& a) { return fx::ability::paletteFor(a)->name == "poison"; })) {
      fx::CellRuns::warmSpares(4, 32768);
      fx::warmPoisonLattices();
      // Every poison effect joins its pool at a fighter, with these proportions.
      for (FighterComponent* f : {p1_.get(), p2_.get()})
        if (f) fx::PoisonPoolField::warmGrids(0.52 * f->width(), 8 * f->width());
    }
    if (p1_ && p2_ && used([](const BattleAction& a) {
          return fx::ability::projectileFlightFor(a.id) == fx::ability::ProjectileFlight::fireball;
        })) {
      // The narrower caster's grid is the larger; a flight spans at most the view or the homes.
      const QPointF gap = QPointF(p1_->position()) - QPointF(p2_->position());
      // With a view 800 wide and level fighters 500 apart, the span is 800 + 2 by 0 + 2. The
      // margin of 2 keeps the height above zero when both stand level.
      ProceduralFireball::warmFlight(std::min(p1_->width(), p2_->width()),
                                     std::max(size().width(), std::abs(gap.x())) + 2,
                                     std::abs(gap.y()) + 2);
    }
    // A volley's fist balls stand at once, the first set off from the caster's home.
    if (p1_ && p2_ &&
        used([](const BattleAction& a) { return fx::ability::hasFistFireball(a.id); })) {
      const QPointF gap = QPointF(p1_->position()) - QPointF(p2_->position());
      // The view's width plays no part here: fighters 500 apart give a span of 502.
      ProceduralFireball::warmFlight(std::min(p1_->width(), p2_->width()), std::abs(gap.x()) + 2,
                                     std::abs(gap.y()) + 2, 3);
    }
  }
}

// The scene only borrows the audio object, so looping sounds would not end with the scene by
// themselves.
void BattleGame::onRemove() {
  if (setup_.audio) {
    setup_.audio->stopAmbient();
    setup_.audio->stopDroneLoop();
  }
}

// Shows a first word for 1.5 s, then a second, and sets battleStarted_ 1 s after that, about 2.5 s
// in all. With skipIntro the battle starts at once, without text or announcer.
void BattleGame::addCinematicText() {
  if (setup_.skipIntro) {
    battleStarted_ = true;
    return;
  }
  static const char* firsts[] = {"READY", "STEADY", "PREPARE", "GRIVVETS", "WARRIORS"};
  static const char* seconds[] = {"FIGHT",  "GO",     "BRAWL",  "CLASH",   "STRIKE",
                                  "RUMBLE", "ATTACK", "ENGAGE", "SHOWTIME"};
  VisualRandom r;
  // The limits 5 and 9 must match the lengths of the two word lists. Each word also names a sound
  // file, so READY needs announcer_first_ready.mp3, and a new word needs its own.
  const QString first = QString::fromLatin1(firsts[r.nextInt(5)]);
  const QString second = QString::fromLatin1(seconds[r.nextInt(9)]);
  if (auto* a = setup_.audio)
    a->playSfx(QStringLiteral("announcer_first_%1.mp3").arg(first.toLower()), 0.8);
  // The camera's viewport may still be empty here, in which case the scene's own size centres the
  // text.
  const QSizeF view = camera().viewportSize().isEmpty() ? size() : camera().viewportSize();
  auto* text = addNew<BitmapTextComponent>(first + QStringLiteral("?"), 0.6, Anchor::center,
                                           QPointF(view.width() / 2, view.height() / 2), 20);
  text->add(SequenceEffect::of(
      ScaleEffect::to({0.7, 0.7}, EffectTiming::curved(0.5, Curves::easeOut)),
      ScaleEffect::to({0.6, 0.6}, EffectTiming::curved(0.5, Curves::easeInOut))));
  Component::Ref<BitmapTextComponent> ref(text);
  // The timer is a child of the text, so the text has to stay until it fires: battleStarted_ is
  // set from inside this callback.
  text->addNew<TimerComponent>(1.5, [this, ref, second] {
    auto* t = ref.get();
    if (!t) return;
    t->setText(second + QStringLiteral("!"));
    t->setScaleFactor(0.8);
    t->setScale(1.0);
    if (auto* a = setup_.audio)
      a->playSfx(QStringLiteral("announcer_second_%1.mp3").arg(second.toLower()), 0.8);
    t->add(SequenceEffect::of(
        ScaleEffect::to({1.0, 1.0}, EffectTiming::curved(0.2, Curves::easeOut)),
        ScaleEffect::to({0.8, 0.8}, EffectTiming::curved(0.2, Curves::bounceOut))));
    t->add(std::make_unique<RemoveEffect>(1.0));
    _triggerCameraShake(0.5);
    // Scheduled on the scene and not on the text, because the text removes itself after the same 1
    // s.
    addGameDelayed(1.0, [this] { battleStarted_ = true; });
  });
}

}  // namespace grivvet::game
