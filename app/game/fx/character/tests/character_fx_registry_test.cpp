/*
 * Checks the registry that maps an id to a character effect, which a caller starts by passing a
 * CharacterFxContext to the entry's build. Most tests build entries against a light fake game and
 * look at what the host recorded or what was added to the scene. The cut-in preview instead needs
 * a real battle, timelines loaded from a temporary folder, and alternating event-loop passes and
 * frames. The timeline store is shared by the whole process, so the folder helper resets it before
 * and after use.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <set>

#include "assets/asset_bundle.h"
#include "battle_game.h"
#include "components/fighter_component.h"
#include "engine/image_cache.h"
#include "fx/character/character_fx_entries.h"
#include "fx/character/cutin_sequence.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "simulation/combined_battle_action.h"
#include "tests/scene_test_support.h"

using namespace grivvet;
using namespace grivvet::game;
using fx::CharacterFxContext;
using fx::FxTimelineStore;

namespace {

const fx::CharacterFxEntry& entry(const std::string& id) {
  // Installing on each lookup lets a test run alone or in any order; the count of 127 below also
  // relies on repeated installs adding no duplicates.
  installCharacterFxEntries();
  const auto* e = fx::findCharacterFx(id);
  // The function returns a reference and has no null to give back, so an unknown id throws and
  // fails the test.
  if (!e) throw std::runtime_error("no entry " + id);
  return *e;
}

// A fighter that records the poses and status sets it is asked for.
class PoseRecorder : public fxtest::FakeFighter {
 public:
  using FakeFighter::FakeFighter;
  void playCastAnimation(const fx::AbilityPalette* palette) override {
    calls.push_back("cast:" + (palette ? palette->name : std::string("none")));
  }
  void playJumpAttackAnimation(double height, double seconds) override {
    // The height is cut to a whole number while to_string prints the seconds with six decimals, so
    // -180 and 0.6 are recorded as "jump:-180/0.600000".
    calls.push_back("jump:" + std::to_string(int(height)) + "/" + std::to_string(seconds));
  }
  void updateStatusEffects(const std::set<std::string>& ids) override {
    // A std::set iterates in sorted order, which keeps this text the same for the same ids; an
    // empty set leaves just "status:".
    std::string s = "status:";
    for (const auto& id : ids) s += id + ",";
    calls.push_back(s);
  }
  std::vector<std::string> calls;
};

}  // namespace

TEST(CharacterFxRegistry, HoldsEveryIdOnceInItsBlocks) {
  installCharacterFxEntries();
  const auto& r = fx::characterFxRegistry();
  std::vector<std::string> ids;
  // Skipping count_fx keeps it from counting towards the total or shifting the positions checked
  // below.
  for (const auto& e : r)
    if (e.id != "count_fx") ids.push_back(e.id);
  std::string all;
  for (const auto& id : ids) all += id + " ";
  // This has to stop the test on a mismatch, because the rows below index as far as 126 without a
  // bounds check.
  ASSERT_EQ(ids.size(), 127u) << all;
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 127u);
  // Pins positions as well as names: an entry inserted at 90, say, would push sigil_light_physical
  // from 93 to 94 and fail its row.
  const std::pair<std::size_t, const char*> rows[] = {
      {0, "attack"},
      {8, "cast"},
      {14, "hit_impact"},
      {18, "vfx_fire"},
      {22, "floor_physical"},
      {31, "floor_shadow"},
      {32, "combo_cataclysm"},
      {35, "combo_tempest"},
      {36, "cutin_badger_anime"},
      {37, "cutin_bear_px"},
      {40, "cutin_badger_px"},
      {56, "cutin_salamander_px"},
      {57, "combo_crescent_fang"},
      {67, "bleed_tick"},
      {84, "barrier_wall_fire"},
      {90, "barrier_wall_tech"},
      {92, "leyline_floor"},
      {93, "sigil_light_physical"},
      {102, "sigil_light_shadow"},
      {103, "piece_swarm_fire"},
      {104, "piece_swarm_nature"},
      {109, "piece_swarm_aether"},
      {110, "gas_puff_pieces"},
      {114, "spiral_smoke"},
      {115, "prop_swing"},
      {116, "prop_lockOn"},
      {117, "prop_thrust"},
      {118, "prop_slam"},
      {119, "prop_thrown"},
      {120, "fire_charge_flash"},
      {125, "bleed_dot_linger"},
      {126, "ko_text"},
  };
  for (const auto& [index, id] : rows) EXPECT_EQ(ids[index], id) << index;
}

TEST(CharacterFxRegistry, PoseRowsActOnTheHost) {
  fxtest::FakeHostGame game;
  auto* host = game.addNew<PoseRecorder>(QPointF(400, 600), QSizeF(200, 250));
  CharacterFxContext ctx{&game, host, {400, 600}, nullptr, *fx::abilityPalette("fire"), 1};
  const std::pair<const char*, const char*> rows[] = {
      {"cast", "cast:fire"},
      {"cast_pose", "cast:fire"},
      {"jump_attack", "jump:-180/0.600000"},
      {"burn_on", "status:burn,"},
      {"burn_off", "status:"},  // every status visual ends, not only the burn
  };
  for (const auto& [id, call] : rows) {
    // Calls from the previous row are dropped, so a size of one proves that this entry made a
    // single request.
    host->calls.clear();
    entry(id).build(ctx);
    ASSERT_EQ(host->calls.size(), 1u) << id;
    EXPECT_EQ(host->calls[0], call) << id;
  }
  // The fire charge flash casts in fire when the clip gives no palette.
  ctx.palette.reset();
  host->calls.clear();
  entry("fire_charge_flash").build(ctx);
  EXPECT_EQ(host->calls, std::vector<std::string>{"cast:fire"});
}

TEST(CharacterFxRegistry, GenericHitPlaysOnlyTheSixImpactElements) {
  // The last four rows show the fallback: wind, nature, aether and an empty name all give
  // physical.
  const std::pair<const char*, const char*> rows[] = {
      {"fire", "fire"},         {"poison", "poison"},   {"bleed", "bleed"},
      {"electric", "electric"}, {"tech", "tech"},       {"physical", "physical"},
      {"wind", "physical"},     {"nature", "physical"}, {"aether", "physical"},
      {"", "physical"},
  };
  for (const auto& [palette, element] : rows)
    EXPECT_EQ(genericHitElement(palette), QString::fromLatin1(element)) << palette;
}

TEST(CharacterFxRegistry, RowsWithoutTheirPiecesPlayNothing) {
  // A row outside a game, or on a host that is not a fighter, must not touch anything.
  PositionComponent plain(QPointF(0, 0), QSizeF(10, 10));
  CharacterFxContext ctx{nullptr, &plain, {0, 0}, nullptr, std::nullopt, 1};
  for (const auto& e : fx::characterFxRegistry()) EXPECT_NO_THROW(e.build(ctx)) << e.id;
}

// The named walls are mirrored whichever side their host stands on.
TEST(CharacterFxRegistry, BarrierWallsAreAlwaysMirrored) {
  fxtest::FakeHostGame game;
  auto* host = game.addNew<fxtest::FakeFighter>(QPointF(900, 600), QSizeF(200, 250));
  CharacterFxContext ctx{&game, host, {900, 600}, nullptr, std::nullopt, 1};
  for (const char* id : {"barrier_wall", "barrier_wall_fire", "barrier_wall_poison",
                         "barrier_wall_bleed", "barrier_wall_electric", "barrier_wall_aether",
                         "barrier_wall_nature", "barrier_wall_tech"}) {
    entry(id).build(ctx);
    // A zero-length tick lets the new wall join the children without any game time passing.
    game.tick(0);
    BarrierWall* wall = nullptr;
    for (const auto& c : game.children())
      if (auto* w = dynamic_cast<BarrierWall*>(c.get())) wall = w;
    ASSERT_TRUE(wall) << id;
    EXPECT_TRUE(wall->facesRight()) << id;
    wall->removeFromParent();
    // The removal is settled before the next id is built, so the search there cannot pick up this
    // wall.
    game.tick(0);
  }
}

TEST(CharacterFxRegistry, RigCombinationLeadsWithTheSpeciesAttack) {
  for (Species species : allSpecies()) {
    const auto combo = fx::cutInRigCombination(species);
    // Stops here on a wrong size, since components[0] is read after the loop.
    ASSERT_EQ(combo->components.size(), 3u) << nameOf(species);
    std::set<std::string> ids;
    for (const auto& c : combo->components) {
      ASSERT_TRUE(c) << nameOf(species);
      ids.insert(c->id);
    }
    // Ids collected in a set collapse when equal, so three left means that no ability is used
    // twice.
    EXPECT_EQ(ids.size(), 3u) << nameOf(species);
    EXPECT_EQ(combo->components[0]->type, ActionType::attack) << nameOf(species);
  }
}

namespace {

// Loose cut-in timelines in a temporary working folder.
struct CutInFolder {
  // Members are destroyed in reverse order, so cwd goes before the folder it points into is
  // deleted, and the cache goes before the bundle it was built on.
  QTemporaryDir dir;
  fxtest::ScopedCurrentDir cwd{dir.path()};
  AssetBundle bundle{QStringList{}};
  ImageCache cache{bundle};
  explicit CutInFolder(const std::vector<std::string>& ids) {
    // Clears what an earlier test may have loaded, so only the ids given here are in the store.
    // The files are written by relative name, which works because cwd has already been set.
    FxTimelineStore::reset();
    for (const auto& id : ids)
      fxtest::writeLooseTimeline(
          (id + ".json").c_str(),
          (R"({"id": ")" + id + R"(", "duration": 1, "tracks": []})").c_str());
    fxtest::finish(FxTimelineStore::load(cache, bundle));
  }
  // The destructor body runs before the members are destroyed, so the store is emptied while the
  // cache and bundle it loaded from still exist.
  ~CutInFolder() { FxTimelineStore::reset(); }
};

void pumpEvents() {
  // One pass may resume work that queues more, so repeated passes let a short chain settle;
  // processEvents returns when nothing is pending and does not wait.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

}  // namespace

// The other fighter keeps its own health when the preview ends (the host may stand on either
// side); a species with only a plain cut-in plays no preview at all.
TEST(CharacterFxRegistry, CutInPreviewRestoresTheOtherFightersOwnHealth) {
  // The wolf gets a px timeline and the bear only a plain one, which is why cutin_bear_px is the
  // case that must not play.
  CutInFolder folder({"cutin_wolf_px_timeline", "cutin_bear_timeline"});
  game::testing::DecidedBattle battle;
  game::testing::SceneRig rig(battle.left, battle.right, battle.result);
  auto* left = rig.game->p1View();
  auto* right = rig.game->p2View();
  ASSERT_TRUE(left && right);
  struct Case {
    const char* id;
    bool plays;
  } cases[] = {{"cutin_wolf_px", true}, {"cutin_bear_px", false}};
  for (const auto& c : cases) {
    // The fighter's health and the displayed value are set apart on purpose, and again for each
    // case. A preview that ends writes the fighter's own 37 to the notifier, while 50 still
    // showing means that nothing ran.
    left->fighter->currentHealth = 37;
    rig.game->p1HpNotifier.setValue(50);
    // The host is the right fighter and the left one is passed as the other, so it is the
    // player-one value that has to be restored.
    CharacterFxContext ctx{rig.game.get(), right, right->position().value(), left, std::nullopt, 1};
    entry(c.id).build(ctx);
    // Events are pumped before and after the frames because the chain needs both the Qt event loop
    // and game time to move on.
    pumpEvents();
    rig.frame();
    pumpEvents();
    rig.seconds(1.5);  // the chain's cut-in and waits (there is no beam strike to play)
    pumpEvents();
    EXPECT_EQ(left->fighter->currentHealth, 37) << c.id;
    EXPECT_EQ(rig.game->p1HpNotifier.value(), c.plays ? 37 : 50) << c.id;
  }
}
