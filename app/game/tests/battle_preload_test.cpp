// What a battle is made ready with while it loads: the glow masks of every fighter frame, the
// cast glows at the laid-out size, the fighters' ability sounds and each world shader once.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

#include "ability_sfx.h"
#include "battle_preloader.h"
#include "battle_warmup.h"
#include "canvas/color_filter.h"
#include "components/backdrop_layer.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/entity_art.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/character/cutin_cards.h"
#include "fx/character/cutin_sequence.h"
#include "fx/character/theme_pieces.h"
#include "fx/cut_in_card.h"
#include "fx/edge_glow.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_sheet_registry.h"
#include "fx/poison/cell_runs.h"
#include "fx/poison/poison_pool.h"
#include "fx/poison/zeroed_cells.h"
#include "fx/shadow/veil_pillar.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "scene_test_support.h"
#include "tools/display_font_support.h"
#include "visuals/bitmap_font.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {

bool logged(const QString& start) {
  for (const LogEntry& e : DiagnosticLog::instance().entries())
    if (e.message.startsWith(start)) return true;
  return false;
}

std::int64_t seedForWorld(const QString& world) {
  const int index = int(BattleGame::defaultWorlds().indexOf(world));
  std::int64_t seed = 1;
  while (VisualRandom(std::uint64_t(seed)).nextInt(int(BattleGame::defaultWorlds().size())) !=
         index)
    ++seed;
  return seed;
}

// How far `count` moves over the first four seconds of a bear-against-fox battle whose one entry
// is `action`, counted from once the battle has loaded.
template <class Count>
long movedOverACast(const std::string& action, ActionType type, Count count) {
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = action;
  result.logs.front().actionType = type;
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  const long before = count();
  rig.seconds(4);
  EXPECT_GE(rig.game->logIndex(), 1u) << action << " has not been played";
  return count() - before;
}

}  // namespace

TEST(BattlePreload, EveryFrameOfBothFightersHasItsGlowMasksOnceTheSceneHasLoaded) {
  // Fresh images: masks cached by earlier scenes of this process belong to other images.
  ImageCache::shared().evictAll();
  SceneRig rig(fighterOf(Species::owl, "left"), fighterOf(Species::wolf, "right"), std::nullopt);
  for (FighterComponent* f : {rig.game->p1View(), rig.game->p2View()}) {
    ASSERT_TRUE(f && f->isLoaded());
    SCOPED_TRACE(f->speciesName().toStdString());
    const FighterFrames frames = fighterFramesOf(*f);
    ASSERT_EQ(frames.idle.size(), 64u);
    ASSERT_FALSE(frames.poses.empty());
    // At load the view is 250 wide; the battle lays it out at another width afterwards.
    const int loadCells = fx::EdgeGlowPainter::cellsFor(250);
    std::vector<Sprite> all = frames.idle;
    for (const auto& [pose, s] : frames.poses) all.push_back(s);
    for (const Sprite& s : all) {
      EXPECT_TRUE(fx::GlowMask::cached(s, int(std::lround(s.source().width()))));
      EXPECT_TRUE(fx::GlowMask::cached(s, loadCells));
    }
    // The cast glows at the width the fighter is drawn at.
    const int drawnCells = fx::EdgeGlowPainter::cellsFor(f->width());
    ASSERT_NE(drawnCells, loadCells);
    for (const char* pose : {"charge", "cast"}) {
      const Sprite* first = frames.firstOf(QString::fromLatin1(pose));
      ASSERT_TRUE(first) << pose;
      EXPECT_TRUE(fx::GlowMask::cached(*first, drawnCells)) << pose;
    }
    // Only what was asked for: no idle frame at the drawn width.
    EXPECT_FALSE(fx::GlowMask::cached(frames.idle[5], drawnCells));
  }
}

TEST(BattlePreload, PreloadsTheAbilitySoundsAndLogsTheBattleOnce) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  ASSERT_FALSE(left->actions().empty());
  const QString ability = QString::fromStdString(left->actions().front()->id);
  AbilitySfx::loadFromText(QStringLiteral(R"({"%1": {"cast": {"file": "test_cast.mp3"},
        "burst": {"file": "test_burst.mp3", "gain": 0.5}, "tick": {"file": "test_cast.mp3"}}})")
                               .arg(ability));
  BattlePreloader::reset();  // manifests are kept per process: this one must read the table
  DiagnosticLog::instance().clear();
  SceneRig rig(left, right, std::nullopt);
  AbilitySfx::clear();
  QStringList preloaded;
  for (const auto& c : rig.audio.calls)
    if (c.kind == "preload") preloaded << c.name.split(',');
  EXPECT_TRUE(preloaded.contains("test_cast.mp3"));
  EXPECT_TRUE(preloaded.contains("test_burst.mp3"));
  EXPECT_EQ(preloaded.count("test_cast.mp3"), 1);
  EXPECT_EQ(BattlePreloader::abilitySounds(ability), QStringList());  // the table is gone again
  EXPECT_TRUE(logged(QStringLiteral("[BATTLE-PRELOAD] battle bear vs fox shaders=0 ready in ")));
  int battles = 0;
  for (const LogEntry& e : DiagnosticLog::instance().entries())
    battles += e.message.startsWith(QStringLiteral("[BATTLE-PRELOAD] battle "));
  EXPECT_EQ(battles, 1);
}

TEST(BattlePreload, AWorldShaderSharedByAllLayersIsWarmedOnce) {
  DiagnosticLog::instance().clear();
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt,
               seedForWorld(QStringLiteral("crystal_cavern")));
  ASSERT_EQ(rig.game->world(), QStringLiteral("crystal_cavern"));
  ASSERT_GE(rig.game->backdropLayers().size(), 2u);
  EXPECT_TRUE(logged(QStringLiteral("[BATTLE-PRELOAD] battle bear vs fox shaders=1 ready in ")));
}

TEST(BattlePreload, EveryBattleLoadReadsTheEffectTimelinesAgain) {
  fx::FxTimelineStore::reset();
  ASSERT_FALSE(fx::FxTimelineStore::everLoaded());
  {
    SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
    EXPECT_TRUE(fx::FxTimelineStore::everLoaded());
    EXPECT_GT(fx::FxTimelineStore::count(), 0);
  }
  // Timelines dropped between battles are back after the next battle's load.
  fx::FxTimelineStore::reset();
  SceneRig again(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
  EXPECT_GT(fx::FxTimelineStore::count(), 0);
}

// The page may close the scene while its preload waits for the effect timelines (which load over
// event-loop turns when a loop runs): the preload must then end without touching the fighters.
TEST(BattlePreload, AScenePageClosedWhileThePreloadWaitsIsLeftAlone) {
  ensureApplication();
  const auto preloadLines = [] {
    int n = 0;
    for (const LogEntry& e : DiagnosticLog::instance().entries())
      n += e.message.startsWith(QStringLiteral("[BATTLE-PRELOAD] battle")) ? 1 : 0;
    return n;
  };
  const int before = preloadLines();
  QEventLoop loop;
  bool waiting = false;
  QTimer::singleShot(0, &loop, [&] {
    {
      SceneRig rig(fighterOf(Species::owl, "left"), fighterOf(Species::wolf, "right"),
                   std::nullopt);
      waiting = !rig.game->isLoaded();
    }  // the page closes the scene here
    loop.quit();
  });
  loop.exec();
  ASSERT_TRUE(waiting) << "the scene finished loading at once; nothing was waited for";
  QCoro::waitFor([]() -> QCoro::Task<> { co_await fx::FxTimelineStore::loading(); }());
  // Let the continuations queued behind the load run.
  QEventLoop drain;
  QTimer::singleShot(0, &drain, &QEventLoop::quit);
  drain.exec();
  EXPECT_EQ(preloadLines(), before);
}

// The first frames of a battle find the backdrop copies ready: none is made while the battle
// plays.
TEST(BattlePreload, TheFirstFramesFindTheLayerCopiesMade) {
  ASSERT_TRUE(useDisplayFont());
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
  std::vector<const BackdropLayer*> layers;
  for (auto* layer : rig.game->backdropLayers())
    if (auto* b = dynamic_cast<const BackdropLayer*>(layer)) layers.push_back(b);
  ASSERT_FALSE(layers.empty());
  std::vector<int> made;
  for (const BackdropLayer* b : layers) made.push_back(b->cache().rebuilds());
  for (int n : made) EXPECT_EQ(n, 1);
  // The strips past the back layers' edges too, for the pan that carries an edge into view.
  int mirrored = 0;
  for (const BackdropLayer* b : layers)
    if (b->mirrorEdges) {
      ++mirrored;
      EXPECT_EQ(b->edges().rebuilds(), 2);
    }
  EXPECT_GT(mirrored, 0);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 3; ++i) {
    rig.frame();
    QPainter p(&frame);
    rig.game->renderTree(p);
  }
  for (std::size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(layers[i]->cache().rebuilds(), made[i]);
}

// Sparks are drawn from the measured cells of the spark sheet: the first drain arrival or hit
// sparks would measure it mid-battle.
TEST(BattlePreload, TheSparkSheetIsMeasuredBeforeTheBattleShows) {
  // A fresh copy of the sheet: one measured by an earlier scene of this process is another image.
  ImageCache::shared().evict(QStringLiteral("fx/fire_spark_sheet.png"));
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
  const QImage sheet = fx::fireSparkSheet();
  ASSERT_FALSE(sheet.isNull());
  EXPECT_TRUE(fx::sparkArtMeasured(sheet));
  EXPECT_FALSE(warmSparkArt());
}

// The pieces a hit or a floor effect throws come from theme sheets measured as the spark sheet
// is. Its own suite: a scene shown earlier in the process would have measured them.
TEST(BattleWarmup, TheLoadedThemePieceSheetsAreMeasuredBeforeTheBattleShows) {
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
  ASSERT_FALSE(hitSparkMoteSheet().image().isNull());
  for (const ThemeMoteSheet* theme :
       {&hitSparkMoteSheet(), &aetherMoteSheet(), &techMoteSheet(), &natureThemeSheet()}) {
    const QImage sheet = theme->image();
    if (!sheet.isNull()) {
      EXPECT_TRUE(fx::sparkArtMeasured(sheet)) << theme->path.toStdString();
    }
  }
  // The bubbles of a poison coat or splash, and those a pool's risers or a venom glob gather.
  for (const char* path : {"fx/poison_bubble_set.png", "fx/poison_bubbles_sheet.png"}) {
    const QImage bubbles = ImageCache::shared().get(QString::fromLatin1(path));
    ASSERT_FALSE(bubbles.isNull()) << path;
    EXPECT_TRUE(fx::sparkArtMeasured(bubbles)) << path;
  }
}

// A scene as a page runs it: ticked, so loaded, before it is laid out and knows its view.
struct SceneLoadedBeforeLayout {
  RecordingBattleAudio audio;
  FakeWallTimers timers;
  std::unique_ptr<BattleGame> game;
  SceneLoadedBeforeLayout(std::shared_ptr<Fighter> left, std::shared_ptr<Fighter> right) {
    BattleSetup setup;
    setup.audio = &audio;
    setup.p1Fighter = std::move(left);
    setup.p2Fighter = std::move(right);
    setup.seed = 7;
    setup.skipIntro = true;
    setup.wallTimers = &timers;
    game = std::make_unique<BattleGame>(std::move(setup));
    for (int i = 0; i < 3 && !game->isMounted(); ++i) game->tick(0);
  }
};

// The layer copies are still made before the first paint, not by the frames after it.
TEST(BattlePreload, ASceneLoadedBeforeItsFirstLayoutHasTheLayerCopiesAtItsFirstPaint) {
  SceneLoadedBeforeLayout scene(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"));
  BattleGame& game = *scene.game;
  ASSERT_TRUE(game.isMounted());
  std::vector<const BackdropLayer*> layers;
  for (auto* layer : game.backdropLayers())
    if (auto* b = dynamic_cast<const BackdropLayer*>(layer)) layers.push_back(b);
  ASSERT_FALSE(layers.empty());
  game.resize(QSizeF(1280, 720), 1.0);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) game.tick(1.0 / 60);
    QPainter p(&frame);
    game.paint(p);
    p.end();
    for (const BackdropLayer* b : layers) EXPECT_EQ(b->cache().rebuilds(), 1) << "frame " << i;
  }
}

// The warm-ups sized by the view wait for the first layout too: here the cut-in's focus-line
// images, for a fighter whose loop holds a combination.
TEST(BattlePreload, ASceneLoadedBeforeItsFirstLayoutReservesTheFocusLinesAtItsFirstSize) {
  AnimeFocusLines::dropSpareImages();
  auto badger = fighterOf(Species::badger, "left");
  badger->slots.push_back(EntrySlot{SlotType::loop,
                                    std::int64_t(badger->slots.size()),
                                    {},
                                    fx::cutInRigCombination(Species::badger)});
  SceneLoadedBeforeLayout scene(badger, fighterOf(Species::fox, "right"));
  BattleGame& game = *scene.game;
  ASSERT_TRUE(game.isMounted());
  EXPECT_EQ(AnimeFocusLines::spareImages(), 0) << "no view to size them by yet";
  game.resize(QSizeF(1280, 720), 1.0);
  EXPECT_EQ(AnimeFocusLines::spareImages(), 4) << "two at each texel size";
  AnimeFocusLines::dropSpareImages();
}

// A log entry of an ability no slot holds (a fused strike, an entity's action) is made ready
// with the slots' abilities, not on its first frame.
TEST(BattlePreload, AnAbilityOnlyTheLogNamesIsPreloadedToo) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  ActionPtr stranger;
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    bool held = false;
    for (const auto& f : {left, right})
      for (const auto& own : f->actions()) held = held || (own && own->id == a->id);
    if (!held) {
      stranger = a;
      break;
    }
  }
  ASSERT_TRUE(stranger);
  AbilitySfx::loadFromText(QStringLiteral(R"({"%1": {"cast": {"file": "test_stranger.mp3"}}})")
                               .arg(QString::fromStdString(stranger->id)));
  BattlePreloader::reset();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = stranger->name;
  SceneRig rig(left, right, result);
  AbilitySfx::clear();
  QStringList preloaded;
  for (const auto& c : rig.audio.calls)
    if (c.kind == "preload") preloaded << c.name.split(',');
  EXPECT_TRUE(preloaded.contains("test_stranger.mp3"));
}

// The last battle's teardown trims the image cache once its scene is gone, which may be after the
// next battle's warm-up (a rematch made in the same turn): the stat icon sheet the warm-up
// unpacked must survive it, or the first text row unpacks it again mid-battle.
TEST(BattlePreload, TheStatIconSheetSurvivesATrimAfterTheWarmUp) {
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
  auto& cache = ImageCache::shared();
  const QString key = QString::fromLatin1(FighterTextStack::kIconSheet);
  ASSERT_TRUE(cache.contains(key));
  cache.trim();
  const std::size_t held = cache.bytes();
  EXPECT_FALSE(cache.get(key).isNull());
  EXPECT_EQ(cache.bytes(), held) << "the sheet was unpacked again";
}

// The same trim must leave the cut-in cards' sheets of a combination a fighter holds unpacked:
// else the first card of a later battle's cut-in unpacks its icon and frame sheets in a shown
// frame.
TEST(BattlePreload, TheCutInCardSheetsSurviveATrimAfterTheWarmUp) {
  const auto combination = fx::cutInRigCombination(Species::fox);
  auto left = fighterOf(Species::fox, "left");
  left->slots.push_back(
      EntrySlot{SlotType::loop, std::int64_t(left->slots.size()), {}, combination});
  SceneRig rig(left, fighterOf(Species::bear, "right"), onePunchBattle());
  auto& cache = ImageCache::shared();
  cache.trim();
  const std::size_t held = cache.bytes();
  const fx::CutInCards cards = cutInCardsOf(*combination);
  std::vector<fx::CutInCard> all = cards.componentCards();
  all.push_back(cards.fused());
  for (const fx::CutInCard& card : all) {
    fx::CutInCardComponent view(card);
    QCoro::Task<> load = view.onLoad();
    ASSERT_TRUE(load.isReady());
    EXPECT_TRUE(view.hasFrameArt());
    EXPECT_EQ(view.hasIconArt(), fx::CutInCardComponent::iconFor(card).first > 0);
  }
  EXPECT_EQ(cache.bytes(), held) << "a card unpacked a sheet again";
}

// A rematch made in the same turn loads before the last battle's queued teardown runs: that
// teardown must not drop the pixels the rematch's preload unpacked (the veil's sigil sheet here),
// or its first use unpacks them again in a shown frame.
TEST(BattlePreload, ARematchKeepsWhatItsPreloadUnpackedThroughTheLastBattlesTeardown) {
  ensureApplication();
  BattlePreloader::reset();
  auto last = std::make_unique<SceneRig>(fighterOf(Species::bear, "left"),
                                         fighterOf(Species::fox, "right"), onePunchBattle());
  last.reset();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = BattleAction::getById("phantom_veil")->name;
  SceneRig rematch(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  auto& cache = ImageCache::shared();
  const QString sigil = QStringLiteral("fx/shadow_sigil_sheet.png");
  ASSERT_TRUE(cache.contains(sigil));
  const std::size_t held = cache.bytes();
  QCoreApplication::processEvents();  // the last battle's queued teardown
  EXPECT_EQ(cache.bytes(), held) << "the rematch's preloaded sheets were trimmed";
}

// The veil pillar turns its azure art violet (some millions of instructions): a battle with the
// veil makes those copies while it loads, so the cast's frame finds them made.
TEST(BattlePreload, TheVeilPillarFindsItsVioletArtMadeAtLoad) {
  BattlePreloader::reset();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = BattleAction::getById("phantom_veil")->name;
  result.logs.front().actionType = ActionType::buff;
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  const int made = fx::veilTintsMade();
  rig.seconds(4);
  EXPECT_EQ(fx::veilTintsMade(), made) << "the pillar tinted its art mid-battle";
  EXPECT_EQ(fx::warmVeilPillarArt(), 0) << "the battle's art is not the art the load tinted";
}

// The first fireball of a battle must not build its noise lattices (a quarter-megabyte each, in
// fresh pages) in shown frames: the load builds every one the fire models read.
TEST(BattlePreload, AFireballsFramesFindTheirNoiseLatticesBuilt) {
  EXPECT_EQ(movedOverACast("Magma-Sphere", ActionType::attack, fireLatticesBuilt), 0)
      << "a fire model built a lattice mid-battle";
}

// A fireball's blast grows its band grid and mesh past the heap's mapping threshold: the load
// makes the buffers its grids take, so its shown frames fault in no fresh ones.
TEST(BattlePreload, AFireballsBlastFindsItsGridBuffersMadeAtLoad) {
  FireTexelGrid::dropKeptBuffers();
  EXPECT_EQ(movedOverACast("Magma-Sphere", ActionType::attack, FireTexelGrid::buffersOutgrown), 0)
      << "a blast outgrew its grid's buffers";
}

// A volley's fist balls stand at once, each grid's two fields some megabytes in fresh pages: the
// load makes a volley's, so its shown frames make none.
TEST(BattlePreload, AFistVolleysBallsFindTheirFieldsMadeAtLoad) {
  FireTexelGrid::dropKeptFields();
  EXPECT_EQ(movedOverACast("Cinder Volley", ActionType::attack, FireTexelGrid::fieldsMadeFresh), 0)
      << "a fist ball's grid made its fields mid-battle";
}

// The overgrowth flame ring's four images are past the heap's mapping threshold: the load makes
// one ring's, so the cast's frame takes them instead of faulting in fresh ones.
TEST(BattlePreload, TheOvergrowthRingFindsItsImagesMadeAtLoad) {
  OvergrowthFlameRing::dropSpareImages();
  EXPECT_EQ(movedOverACast("Overgrowth", ActionType::buff, OvergrowthFlameRing::imagesMade), 0)
      << "a ring made its images mid-battle";
}

// The ring's first build reads its geometry and blended noise rows, near a megabyte of tables:
// the load makes them, so the cast's frame faults in no fresh pages for them.
TEST(BattlePreload, TheOvergrowthRingFindsItsTablesMadeAtLoad) {
  OvergrowthFlameRing::dropTables();
  EXPECT_EQ(movedOverACast("Overgrowth", ActionType::buff, OvergrowthFlameRing::tablesMade), 0)
      << "a ring made its tables mid-battle";
}

// A blast's splats take some hundred kernels, megabytes in fresh pages: the load builds every one
// a blast can ask for.
TEST(BattlePreload, AFireballsBlastFindsItsSplatKernelsBuilt) {
  dropFireKernels();
  EXPECT_EQ(movedOverACast("Magma-Sphere", ActionType::attack, fireKernelsBuilt), 0)
      << "a blast built a splat kernel mid-battle";
}

// A fire aura's two frames are some hundreds of kilobytes each: the load makes those of the
// fighters' grids, so a fire cast's aura faults in no fresh pages. Drawn, as auras build between
// draws.
TEST(BattlePreload, AFireCastsAuraFindsItsFramesMadeAtLoad) {
  FireAuraGlow::dropKeptFrames();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = "Magma-Sphere";
  result.logs.front().actionType = ActionType::attack;
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  const long made = FireAuraGlow::framesMade();
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 180; ++i) {
    rig.frame();
    QPainter p(&frame);
    rig.game->renderTree(p);
  }
  EXPECT_GE(rig.game->logIndex(), 1u) << "the cast has not been played";
  EXPECT_EQ(FireAuraGlow::framesMade(), made) << "an aura made its frames mid-battle";
}

// A poison pool's batch grows its cell buffers to some tens of thousands of vertices: the load
// makes the buffers its batches take, so its shown frames grow none.
TEST(BattlePreload, APoisonPoolFindsItsCellBuffersMadeAtLoad) {
  fx::CellRuns::dropSpares();
  EXPECT_EQ(movedOverACast("Venom Fang", ActionType::attack, fx::CellRuns::buffersGrown), 0)
      << "a batch grew its buffers mid-battle";
}

// A pool's two grids are megabytes, mapped fresh, whose pages its first frames would fault in: a
// battle with poison makes them while it loads and faults in the rows its blobs reach. A pool
// joined at either fighter, as every poison effect joins one, takes them.
TEST(BattlePreload, APoisonPoolFindsItsGridsMadeAtLoad) {
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = "Venom Fang";
  for (int side = 0; side < 2; ++side) {
    fx::zeroed_cells::dropSpares();
    SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
    FighterComponent* f = side == 0 ? rig.game->p1View() : rig.game->p2View();
    ASSERT_TRUE(f);
    const long mapped = fx::zeroed_cells::blocksMapped();
    const QPointF feet = f->absolutePosition() + QPointF(f->width() / 2, f->height());
    fx::PoisonPoolField::join(*rig.game, feet, {feet}, 0.52 * f->width(), 8 * f->width());
    EXPECT_EQ(fx::zeroed_cells::blocksMapped(), mapped) << "side " << side;
  }
}

// A rematch made in the same turn loads before the last battle's queued teardown runs: that
// teardown must leave the pool grids and cell buffers the rematch's load made, or its first
// pool makes them again in shown frames.
TEST(BattlePreload, ARematchKeepsThePoolBuffersItsLoadMade) {
  ensureApplication();
  auto last = std::make_unique<SceneRig>(fighterOf(Species::bear, "left"),
                                         fighterOf(Species::fox, "right"), onePunchBattle());
  last.reset();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = "Venom Fang";
  SceneRig rematch(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  const std::size_t grids = fx::zeroed_cells::spareCount();
  const std::size_t buffers = fx::CellRuns::spareCount();
  ASSERT_GE(grids, 2u);
  ASSERT_GT(buffers, 0u);
  QCoreApplication::processEvents();  // the last battle's queued teardown
  EXPECT_EQ(fx::zeroed_cells::spareCount(), grids) << "the rematch's pool grids were dropped";
  EXPECT_EQ(fx::CellRuns::spareCount(), buffers) << "the rematch's cell buffers were dropped";
}

// A pool and a venom glob read four noise lattices, a quarter-megabyte each in fresh pages: a
// battle with poison builds them while it loads.
TEST(BattlePreload, APoisonCastFindsItsNoiseLatticesBuilt) {
  for (const char* action : {"Venom Fang", "Venom Spit"}) {
    fx::dropPoisonLattices();
    EXPECT_EQ(movedOverACast(action, ActionType::attack, fx::poisonLatticesBuilt), 0)
        << action << " built a lattice mid-battle";
  }
}

// A deployed entity's strip is decoded, measured and cut once per process, a quarter-megabyte and
// more of fresh pages: the load does it for the entities the battle's abilities deploy, not
// their first spawn.
TEST(BattlePreload, ADeployedEntityFindsItsStripLoadedAtLoad) {
  for (const char* action : {"Sentry Gun", "Aether-Wasps"}) {
    fx::ability::forgetEntityAnimations();
    EXPECT_EQ(movedOverACast(action, ActionType::deploy, fx::ability::entityStripsRequested), 0)
        << action << " loaded its strip mid-battle";
  }
}

// A fire aura makes a plan for each body frame it meets (some millions of instructions and fresh
// pages): the load makes those of both fighters' frames, so the paralysis auras on the caster
// and its victim meet none without one. A battle without fire or poison makes none. In the aura
// plans' own suite: the preload suite's other battles fill the kept plans first.
TEST(BattleAuraPlans, AurasFindTheirFramesPlansMadeAtLoad) {
  // The kept plans are the process's: a test that fills them (the aura's own) leaves no room.
  if (FireAuraGlow::keptPlans() >= FireAuraGlow::kKeptPlanCount)
    GTEST_SKIP() << "the kept plans are full of another test's masks";
  EXPECT_EQ(movedOverACast("Paralysis", ActionType::buff, FireAuraGlow::plansMadeForNewMasks), 0)
      << "an aura made a plan mid-battle";
}

// The lifted victim's aura leans, and a plan an aura leans on takes on its distance field: those
// must find room beside the plans made at load, or the least used plans are let go and made again
// in the next cast's shown frames. In a suite of its own, so that its process's kept plans are
// this suite's battles' alone (the preload suite fills them with other battles' masks).
TEST(BattleAuraPlans, ASecondParalysisFindsItsAurasPlansStillKept) {
  if (FireAuraGlow::keptPlans() >= FireAuraGlow::kKeptPlanCount)
    GTEST_SKIP() << "the kept plans are full of another test's masks";
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = "Paralysis";
  result.logs.front().actionType = ActionType::buff;
  result.logs.push_back(result.logs.front());
  SceneRig rig(fighterOf(Species::badger, "left"), fighterOf(Species::otter, "right"), result);
  const long made = FireAuraGlow::plansMadeForNewMasks();
  rig.seconds(10);
  EXPECT_GE(rig.game->logIndex(), 2u) << "the second cast has not started";
  EXPECT_EQ(FireAuraGlow::plansMadeForNewMasks(), made) << "an aura made a plan mid-battle";
}

// The paralysis victim's aura leans, and each body frame it leans on takes a field of some
// hundreds of kilobytes: those come from the room the load mapped and faulted in, not from fresh
// pages mid-cast. The last battle's close lets go of the plans, their fields and the room.
TEST(BattleAuraPlans, LeaningFieldsTakeTheRoomMappedAtLoadWhichGoesWithTheLastBattle) {
  if (FireAuraGlow::keptPlans() >= FireAuraGlow::kKeptPlanCount)
    GTEST_SKIP() << "the kept plans are full of another test's masks";
  ensureApplication();
  FireAuraGlow::dropFields();  // an earlier battle's
  ASSERT_EQ(FireAuraGlow::fieldStoreBytes(), 0u);
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = "Paralysis";
  result.logs.front().actionType = ActionType::buff;
  auto paralysis = std::make_unique<SceneRig>(fighterOf(Species::badger, "left"),
                                              fighterOf(Species::otter, "right"), result);
  ASSERT_EQ(FireAuraGlow::fieldStoreBytes(), FireAuraGlow::kFieldStoreBytes);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  std::size_t leastFree = FireAuraGlow::fieldStoreBytes();
  for (int i = 0; i < 600; ++i) {
    paralysis->frame();
    QPainter p(&frame);
    paralysis->game->renderTree(p);
    QCoreApplication::processEvents();  // the aura's images arrive between frames
    leastFree = std::min(leastFree, FireAuraGlow::fieldStoreFreeBytes());
  }
  ASSERT_GE(paralysis->game->logIndex(), 1u) << "the cast has not been played";
  EXPECT_LT(leastFree, FireAuraGlow::fieldStoreBytes()) << "no field was made in the room";
  paralysis.reset();
  QCoreApplication::processEvents();  // the close's queued clean-up
  EXPECT_EQ(FireAuraGlow::fieldStoreBytes(), 0u) << "the room outlived the battle";
  // The plans are of this battle's masks: the next battle's load makes its own.
  EXPECT_EQ(FireAuraGlow::keptPlans(), 0u) << "the plans outlived the battle";
}

TEST(BattlePreload, OnlyAFireOrPoisonAbilityWarmsTheAuraPlansAndOnlyPoisonLeans) {
  struct Case {
    const char* action;
    bool burns, leans;
  } cases[] = {{"Punch", false, false},
               {"Phantom Veil", false, false},
               {"Paralysis", true, true},
               {"Magma-Sphere", true, false},
               {"Venom Sting", true, true}};
  for (const Case& c : cases) {
    BattleResult result = onePunchBattle();
    result.logs.front().actionName = c.action;
    EXPECT_EQ(battleShowsFireAura(nullptr, nullptr, result.logs), c.burns) << c.action;
    EXPECT_EQ(battleShowsLeaningAura(nullptr, nullptr, result.logs), c.leans) << c.action;
  }
}

// A rematch can begin loading while the last battle's page is still alive. The last battle's
// teardown then must not take the art the rematch draws with (the veil's sigil sheet here); the
// last battle to go evicts what both loaded.
TEST(BattlePreload, ABattleGoneWhileARematchLivesLeavesTheRematchItsArt) {
  BattlePreloader::reset();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = BattleAction::getById("phantom_veil")->name;
  auto& cache = ImageCache::shared();
  const QString sigil = QStringLiteral("fx/shadow_sigil_sheet.png");
  auto last = std::make_unique<SceneRig>(fighterOf(Species::bear, "left"),
                                         fighterOf(Species::fox, "right"), onePunchBattle());
  auto rematch = std::make_unique<SceneRig>(fighterOf(Species::bear, "left"),
                                            fighterOf(Species::fox, "right"), result);
  ASSERT_TRUE(cache.contains(sigil));
  last.reset();
  EXPECT_TRUE(cache.contains(sigil)) << "the rematch's art went with the last battle";
  rematch.reset();
  EXPECT_FALSE(cache.contains(sigil)) << "the last battle to go kept the art";
}

// The last battle's teardown evicts the effect art it loaded; the next battle's load puts the
// registered effect sheets back in the image cache (their pixels are still held), so the effects
// that read the cache do not decode their art again mid-battle.
TEST(BattlePreload, TheNextBattleFindsTheEvictedEffectSheetsInTheCache) {
  auto& cache = ImageCache::shared();
  const QString key = QStringLiteral("fx/impact_aether.png");
  {
    SceneRig first(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"),
                   onePunchBattle());
  }
  ASSERT_TRUE(fx::fxSheet(QStringLiteral("impact_aether")));
  cache.evict(key);
  SceneRig next(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"),
                onePunchBattle());
  ASSERT_TRUE(cache.contains(key));
  EXPECT_EQ(cache.get(key).cacheKey(),
            fx::fxSheet(QStringLiteral("impact_aether"))->image().cacheKey())
      << "decoded again instead of the registered pixels";
}

// The last battle's teardown evicts the art its preload loaded; a later battle with the same
// ability loads it again while it loads, not on the ability's first frame.
TEST(BattlePreload, ALaterBattleWithTheSameAbilityLoadsItsArtAgain) {
  BattlePreloader::reset();
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = BattleAction::getById("phantom_veil")->name;
  auto& cache = ImageCache::shared();
  const QString sigil = QStringLiteral("fx/shadow_sigil_sheet.png");
  {
    SceneRig first(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
    ASSERT_TRUE(cache.contains(sigil));
  }
  ASSERT_FALSE(cache.contains(sigil)) << "the teardown keeps the battle's effect art";
  SceneRig next(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  EXPECT_TRUE(cache.contains(sigil));
}

// A deployed entity's strip is decoded, converted and measured once per process: the first spawn
// of the drone would do it inside a shown frame. Its own suite: a scene shown earlier in the
// process may have spawned one.
TEST(BattleEntityArt, TheDronesStripIsMeasuredBeforeTheBattleShows) {
  BattlePreloader::reset();
  const std::string drone = "type_a_drone";
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = BattleAction::getById(drone)->name;
  result.logs.front().actionType = ActionType::deploy;
  ASSERT_FALSE(ImageCache::shared().contains(QStringLiteral("entities/type_a_drone.png")));
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), result);
  EXPECT_TRUE(ImageCache::shared().contains(QStringLiteral("entities/type_a_drone.png")));
  // Unmeasured art answers a whole frame's height.
  EXPECT_LT(fx::ability::artHeightFractionOf(drone), 1.0);
}
