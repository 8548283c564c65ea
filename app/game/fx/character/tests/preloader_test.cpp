#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "battle_preloader.h"
#include "engine/image_cache.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/cutin_preloader.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "simulation/combined_battle_action.h"

using namespace grivvet;
using namespace grivvet::game;
using fx::FxTimelineStore;
using fx::ability::AbilityStep;
using fx::ability::AbilityStepKind;

namespace {

// Loose timelines in a temporary working folder, loaded into the store for one test.
class TimelineFolder {
 public:
  // The store may still hold timelines of an earlier test, so it is emptied before anything is
  // added.
  TimelineFolder() : cwd_(dir_.path()) { FxTimelineStore::reset(); }
  // Runs even when an ASSERT leaves the test early, so neither timelines nor reports reach the
  // next test.
  ~TimelineFolder() {
    FxTimelineStore::reset();
    BattlePreloader::reset();
    CutInPreloader::resetLastReport();
  }
  // The clips are pasted into the JSON as they are: objects joined by commas, or an empty string
  // for a timeline whose single track has no clips. Nothing is escaped, so an id must not contain
  // quotes.
  void add(const std::string& id, const std::string& clips, double duration = 1) {
    const std::string text = R"({"id": ")" + id + R"(", "duration": )" + std::to_string(duration) +
                             R"(, "tracks": [{"clips": [)" + clips + "]}]}";
    fxtest::writeLooseTimeline((id + ".json").c_str(), text.c_str());
  }
  // Called after the last add(). With no files added the store stays without timelines, which some
  // tests use to make every timeline count as missing.
  void load() { fxtest::finish(FxTimelineStore::load(cache_, bundle_)); }

 private:
  // The order of these members matters: cwd_ is built from the path of dir_, and cache_ from
  // bundle_. Destruction runs in reverse, so cwd_ is gone before dir_ deletes the folder.
  QTemporaryDir dir_;
  fxtest::ScopedCurrentDir cwd_;
  AssetBundle bundle_{QStringList{}};
  ImageCache cache_{bundle_};
};

// One clip that points at another timeline; several can be joined with commas for add().
std::string ref(const std::string& id) {
  return R"({"type": "timelineRef", "ref": ")" + id + R"(", "start": 0, "duration": 1})";
}

// A sound loader returns the names it could not load, so handing back its whole input means that
// everything failed. `asked` is captured as a pointer and must outlive the returned function; the
// names are taken by value, so the coroutine owns them.
PreloadSfx failing(QStringList* asked = nullptr) {
  return [asked](QStringList names) -> QCoro::Task<QStringList> {
    if (asked) *asked << names;
    co_return names;
  };
}

// Looks through the whole log for a message with this prefix, so an entry left by an earlier test
// would match too unless the log was cleared.
bool logged(const QString& start) {
  for (const LogEntry& e : DiagnosticLog::instance().entries())
    if (e.message.startsWith(start)) return true;
  return false;
}

// Combined actions are skipped even when their type fits, so the result is a single ability. Null
// when the list has none of that type.
ActionPtr firstOfType(ActionType type) {
  for (const auto& a : BattleAction::allActionsList())
    if (a->type == type && !a->asCombined()) return a;
  return nullptr;
}

// The slots keep the order of the abilities, with the index as slot number. The id is fixed at
// "f1", which is the key the tests use for the log line and the last report.
std::shared_ptr<const Fighter> fighterWith(std::vector<ActionPtr> abilities,
                                           Species species = Species::owl) {
  std::vector<EntrySlot> slots;
  for (std::size_t i = 0; i < abilities.size(); ++i)
    slots.push_back(EntrySlot{SlotType::loop, std::int64_t(i), {}, abilities[i]});
  return std::make_shared<Fighter>(
      Fighter::Init{.id = "f1", .species = species, .slots = std::move(slots)});
}

}  // namespace

// The zero is a fixed prefix and not padding: sheet 3 gives 03, but sheet 10 gives 010. From sheet
// 11 the name changes and the count starts again at 01.
TEST(CutInPreloader, IconSheetFileKeepsItsZeroPrefix) {
  const std::pair<int, const char*> rows[] = {{3, "ui/special_moves_03.png"},
                                              {10, "ui/special_moves_010.png"},
                                              {11, "ui/core_moves_01.png"},
                                              {12, "ui/core_moves_02.png"}};
  for (const auto& [sheet, path] : rows) EXPECT_EQ(abilityIconSheetFile(sheet), path) << sheet;
}

// "self" is at depth 0 and d3 at depth 3, the last one entered; d4 would be the fourth step, so
// its sound must stay out. The reference from "self" to itself would send the walk round in
// circles if visited timelines were not remembered.
TEST(CutInPreloader, WalkFollowsReferencesThreeDeepAndVisitsEachTimelineOnce) {
  TimelineFolder folder;
  folder.add("self", ref("self") + "," + ref("d1"));
  folder.add("d1", ref("d2"));
  folder.add("d2", ref("d3"));
  folder.add("d3", ref("d4"));
  folder.add("d4", R"({"type": "sound", "file": "deep.mp3", "start": 0})");
  folder.load();
  CutInAssetSet set;
  CutInPreloader::walkTimeline("self", set);
  EXPECT_EQ(set.timelines, (std::set<std::string>{"self", "d1", "d2", "d3"}));
  EXPECT_TRUE(set.sounds.empty());  // d4 lies at depth 4
}

// Good and bad names share one track, so a rejected name must not stop the clips after it. A
// parent path and an absolute path are both dropped. The card clip names no image, yet the art
// needed to draw a card has to be in the set.
TEST(CutInPreloader, WalkCollectsSheetsSoundsAndCardArtButNoUnsafeNames) {
  TimelineFolder folder;
  folder.add("cutin_owl_timeline",
             R"({"type": "spriteAnim", "sheet": "cutin_owl_a", "start": 0, "duration": 1},
                {"type": "sprite", "sheet": "spark_h3", "start": 0, "duration": 1},
                {"type": "sprite", "sheet": "../../secret", "start": 0, "duration": 1},
                {"type": "sound", "file": "owl_cry.mp3", "start": 0},
                {"type": "sound", "file": "/etc/passwd", "start": 0},
                {"type": "card", "cardRef": 0, "start": 0, "duration": 1})");
  folder.load();
  CutInAssetSet set;
  CutInPreloader::walkTimeline("cutin_owl_timeline", set);
  // Stops the test here if the count is off, as the next lines index into the list, which keeps
  // the order of the clips.
  ASSERT_EQ(set.sheets.size(), 2u);
  EXPECT_EQ(set.sheets[0].first, "cutin_owl_a");
  EXPECT_EQ(set.sheets[1].first, "spark_h3");
  EXPECT_EQ(set.sounds, std::set<QString>{"owl_cry.mp3"});
  for (const char* path :
       {"fx/cutin_owl_a.webp", "fx/spark_h3.webp", "ui/ability_frames_rarity.png",
        "ui/core_moves_01.png", "ui/core_moves_02.png"})
    EXPECT_TRUE(set.images.count(path)) << path;
  // Image paths are made from sheet names, so a rejected sheet must not come back as a path
  // either.
  for (const QString& path : set.images) EXPECT_FALSE(path.contains("..")) << path.toStdString();
}

// The two timelines shared by all cut-ins are loaded, yet none is collected, because no species in
// the list has a cut-in of its own. "wolf" is passed twice but logged once, and the names come out
// sorted.
TEST(CutInPreloader, SpeciesWithoutCutInsWalkNothingAndAreNamed) {
  TimelineFolder folder;
  folder.add("cutin_aftermath_timeline", "");
  folder.add("combo_beam_strike_timeline", "");
  folder.load();
  DiagnosticLog::instance().clear();
  const auto report = fxtest::finish(
      CutInPreloader::preload(ImageCache::shared(), failing(), {"wolf", "bear", "wolf"}));
  EXPECT_TRUE(report.assets.timelines.empty());
  EXPECT_TRUE(logged("[CUTIN-PRELOAD] species=bear,wolf timelines=0 "));
  bool named = false;
  for (const LogEntry& e : DiagnosticLog::instance().entries())
    named |= e.message.contains("(no cut-in: bear,wolf)");
  EXPECT_TRUE(named);
}

// Both owl timelines exist, so this shows which one wins: the plain one must be absent from the
// walked set. With one cut-in found, the aftermath and combo timelines are collected as well,
// although nothing refers to them.
TEST(CutInPreloader, PreloadPrefersThePixelTimelineAndLeavesFxImagesToSheets) {
  TimelineFolder folder;
  folder.add("cutin_owl_timeline", "");
  folder.add("cutin_owl_px_timeline",
             R"({"type": "sprite", "sheet": "cutin_owl_px", "start": 0, "duration": 1},
                {"type": "sound", "file": "owl_cry.mp3", "start": 0})");
  folder.add("cutin_aftermath_timeline", "");
  folder.add("combo_beam_strike_timeline", "");
  folder.load();
  EXPECT_EQ(CutInPreloader::timelineIdFor("owl"), "cutin_owl_px_timeline");
  // A species with no timeline in the store has no id at all, rather than one that would fail
  // later.
  EXPECT_EQ(CutInPreloader::timelineIdFor("frog"), std::nullopt);
  QStringList asked;
  const auto report =
      fxtest::finish(CutInPreloader::preload(ImageCache::shared(), failing(&asked), {"owl"}));
  EXPECT_EQ(report.assets.timelines,
            (std::set<std::string>{"cutin_owl_px_timeline", "cutin_aftermath_timeline",
                                   "combo_beam_strike_timeline"}));
  EXPECT_EQ(asked, QStringList{"owl_cry.mp3"});
  EXPECT_EQ(report.missingSounds, QStringList{"owl_cry.mp3"});
  // The sheet's image is missing: reported once, by its sheet path.
  EXPECT_EQ(report.missingImages, QStringList{"fx/cutin_owl_px.webp"});
  // The stored report must be there before it is read; equal times show that it is the one just
  // returned.
  ASSERT_TRUE(CutInPreloader::lastReport().has_value());
  EXPECT_EQ(CutInPreloader::lastReport()->milliseconds, report.milliseconds);
}

TEST(BattlePreloader, StepTimelinesFollowKindAndTag) {
  const ActionPtr ability = firstOfType(ActionType::attack);
  ASSERT_TRUE(ability);
  // Built from the ability's own element, since the ability is just the first attack in the list
  // and its element may change with the data.
  const QString floor = QStringLiteral("floor_%1_timeline")
                            .arg(QString::fromStdString(fx::ability::elementFor(*ability)));
  struct Row {
    AbilityStepKind kind;
    std::optional<std::string> tag;
    QStringList timelines;
  };
  // Kind and tag count together: "fire_floor" picks a timeline for a castPose but nothing for a
  // castText. On a castPose a tag can replace the element's floor (fire_floor), remove it (blink)
  // or add to it (poison_flash). An impact keeps its two base timelines and a tag may append a
  // third.
  const Row rows[] = {
      {AbilityStepKind::castPose, "fire_floor", {"floor_fire_video_timeline"}},
      {AbilityStepKind::castPose, "blink", {}},
      {AbilityStepKind::castPose, "poison_flash", {floor, "poison_floor_timeline"}},
      {AbilityStepKind::castPose, std::nullopt, {floor}},
      {AbilityStepKind::forwardDash, "aether_trail", {}},  // only owl_talon's trail has prints
      {AbilityStepKind::forwardDash, "poison_floor_trail", {"poison_dash_foot_timeline"}},
      {AbilityStepKind::impact,
       "tech_hit",
       {"hit_impact_timeline", "block_impact_timeline", "tech_burst_timeline"}},
      {AbilityStepKind::impact, std::nullopt, {"hit_impact_timeline", "block_impact_timeline"}},
      {AbilityStepKind::igniteGround, "leech_bed", {"leech_floor_timeline"}},
      {AbilityStepKind::igniteGround,
       std::nullopt,
       {"floor_fire_video_timeline", "floor_fire_tight_timeline"}},
      {AbilityStepKind::castText, "fire_floor", {}},
      {AbilityStepKind::prop, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    AbilityStep step;
    step.kind = row.kind;
    step.fx = row.tag;
    EXPECT_EQ(BattlePreloader::stepTimelineIds(step, *ability), row.timelines)
        << int(row.kind) << " " << row.tag.value_or("-");
  }
}

// A zone lists its own id as an entity animation and a buff lists none. A combination must need at
// least all that its components need.
TEST(BattlePreloader, ManifestsOfCombinationsZonesAndBuffs) {
  TimelineFolder folder;
  folder.load();
  const ActionPtr zone = firstOfType(ActionType::zone);
  const ActionPtr buff = firstOfType(ActionType::buff);
  const ActionPtr attack = firstOfType(ActionType::attack);
  ASSERT_TRUE(zone && buff && attack);
  EXPECT_EQ(BattlePreloader::manifestFor(*zone).entityAnimations, std::set<std::string>{zone->id});
  EXPECT_TRUE(BattlePreloader::manifestFor(*buff).entityAnimations.empty());

  const auto combo = CombinedBattleAction::make({attack, buff});
  const AbilityManifest m = BattlePreloader::manifestFor(*combo);
  EXPECT_TRUE(m.assets.images.count("fx/pillar_gold_top.png"));
  EXPECT_TRUE(m.assets.images.count("ui/stats_icons.png"));
  // The attack alone does not need the stat icons, so in the combination they come from the buff.
  EXPECT_FALSE(BattlePreloader::manifestFor(*attack).assets.images.count("ui/stats_icons.png"));
  // Nothing is loaded: every timeline of both components is missing.
  const auto ofAttack = BattlePreloader::manifestFor(*attack).missingTimelines;
  const auto ofBuff = BattlePreloader::manifestFor(*buff).missingTimelines;
  // Checked as a subset, so the combination may lack further timelines of its own.
  for (const auto& id : ofAttack) EXPECT_TRUE(m.missingTimelines.count(id)) << id;
  for (const auto& id : ofBuff) EXPECT_TRUE(m.missingTimelines.count(id)) << id;
  EXPECT_TRUE(m.missingTimelines.count("hit_impact_timeline"));
}

// The same attack fills two slots: both count as abilities, but what they lack is listed once. The
// list is sorted, which keeps the report stable.
TEST(BattlePreloader, FighterReportListsMissingOnceAndOnlyTheFirstTime) {
  TimelineFolder folder;
  folder.load();
  const ActionPtr attack = firstOfType(ActionType::attack);
  const auto fighter = fighterWith({attack, attack});
  DiagnosticLog::instance().clear();
  const BattlePreloadReport first =
      fxtest::finish(BattlePreloader::preloadFighter(fighter, failing(), false));
  EXPECT_EQ(first.abilities, 2);
  EXPECT_EQ(first.missing.count("timeline:hit_impact_timeline"), 1);
  EXPECT_TRUE(first.missing.contains("ui_count.mp3"));  // a generic sound, failed
  EXPECT_TRUE(std::is_sorted(first.missing.begin(), first.missing.end()));
  // The space after the 2 keeps a count such as 20 from matching.
  EXPECT_TRUE(logged("[BATTLE-PRELOAD] fighter=f1 abilities=2 "));
  // at() throws when the fighter has no entry, so this also checks that the report is stored under
  // the fighter's id.
  EXPECT_EQ(BattlePreloader::lastReports().at("f1").milliseconds, first.milliseconds);

  // The same fighter again: what the first call listed is not repeated, so repeated preloads do
  // not flood the report.
  const BattlePreloadReport second =
      fxtest::finish(BattlePreloader::preloadFighter(fighter, failing(), false));
  EXPECT_TRUE(second.missing.isEmpty()) << second.missing.join(',').toStdString();
}

// With no abilities, the sounds counted here owe nothing to the slots, so the 23 must be changed
// along with the set that is warmed for any fighter.
TEST(BattlePreloader, AFighterWithoutAbilitiesStillWarmsItsSpeciesAndTheGenericSet) {
  TimelineFolder folder;
  folder.load();
  QStringList asked;
  const BattlePreloadReport r =
      fxtest::finish(BattlePreloader::preloadFighter(fighterWith({}), failing(&asked), true));
  EXPECT_EQ(r.abilities, 0);
  EXPECT_EQ(r.sounds, 23);
  EXPECT_TRUE(asked.contains("combat_ko.mp3"));
  // Holds with or without the art at hand: the image is either listed as missing or present in the
  // shared cache.
  EXPECT_TRUE(r.missing.contains("characters/owl/intro.png") ||
              !ImageCache::shared().get("characters/owl/intro.png").isNull());
  ASSERT_TRUE(CutInPreloader::lastReport().has_value());  // the cut-in ran
  // The folder has no owl timeline, so the owl must be named as having no cut-in, which also shows
  // that the fighter's species was passed on.
  EXPECT_TRUE(CutInPreloader::lastReport()->assets.noCutIn.count("owl"));
}
