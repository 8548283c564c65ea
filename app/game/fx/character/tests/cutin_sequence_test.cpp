/*
 * Checks the timing and lookup rules behind a cut-in sequence without playing one. Track names are
 * cut down to a component's title, the matching track is shifted so its hit falls on a beat, and
 * the strike ends with a computed settle wait. Two more tests cover the choice of element and the
 * choice of timeline. The latter goes through the shared timeline store, so it resets the store
 * before and after.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/cutin_sequence.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {
const std::string kDot = "\xC2\xB7";  // the middle dot of component track names

FxTrack trackOf(const char* json) {
  return FxTrack::fromJson(nlohmann::json::parse(json));
}

// Returns the first single attack of the element in list order, or null when there is none.
// Callers assert the result before building a combination from it.
ActionPtr firstAttackOf(std::string_view element) {
  for (const auto& a : BattleAction::allActionsList())
    if (a->type == ActionType::attack && !a->asCombined() && ability::elementFor(*a) == element)
      return a;
  return nullptr;
}
}  // namespace

TEST(CutInSequence, ComponentTrackPrefixes) {
  // A prefix counts only when capitals and spaces stand before the spaced middle dot. A digit, a
  // lower case letter or a leading space gives an empty prefix, as does a plain dash in place of
  // the dot.
  const std::pair<std::string, QString> rows[] = {
      {"FIRE PAW " + kDot + " flames", "FIRE PAW"},
      {"BITE " + kDot + " a " + kDot + " b", "BITE"},  // the first separator decides
      {" " + kDot + " starts with the separator", ""},
      {"Fire " + kDot + " lower case", ""},
      {"PAW2 " + kDot + " digit", ""},
      {" FIRE " + kDot + " leading space", ""},
      {"NO SEPARATOR", ""},
      {"FIRE PAW - dash", ""},
  };
  for (const auto& [name, prefix] : rows) EXPECT_EQ(componentTrackPrefix(name), prefix) << name;

  FxTimeline beam;
  beam.tracks = {FxTrack{"BITE " + kDot + " first", {}}, FxTrack{"main", {}},
                 FxTrack{"BITE " + kDot + " second", {}}};
  const auto tracks = componentTracks(beam);
  // The track "main" has no prefix and is left out, and the two BITE tracks share one key, so one
  // entry remains.
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks.at("BITE")->name, "BITE " + kDot + " second");  // the later wins
}

TEST(CutInSequence, ComponentTrackIsRetimedSoItsImpactLandsOnTheBeat) {
  const FxTrack track = trackOf(R"({"name": "BITE", "clips": [
      {"type": "sprite", "start": 0.2, "duration": 0.5},
      {"type": "shake", "start": 0.6, "duration": 0.3},
      {"type": "sound", "file": "a.mp3", "start": 0.1, "duration": 0.2}]})");
  // The shake marks the hit, even though the sound starts earlier at 0.1 and the sprite at 0.2.
  EXPECT_DOUBLE_EQ(componentTrackHit(track), 0.6);
  // Every clip moves by the same 0.8 - 0.6 = 0.2 s, so the spacing within the track is kept: 0.2
  // becomes 0.4 and 0.1 becomes 0.3.
  const FxTimeline t = componentTrackAtBeat(track, 0.8);
  EXPECT_EQ(t.id, "combo_beam_strike_timeline/BITE");
  ASSERT_EQ(t.tracks.size(), 1u);
  const auto& clips = t.tracks[0].clips;
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_NEAR(clips[0].start, 0.4, 1e-12);
  EXPECT_NEAR(clips[1].start, 0.8, 1e-12);  // the shake lands on the beat
  EXPECT_NEAR(clips[2].start, 0.3, 1e-12);
  // The duration is the latest clip end after the shift, here the shake's 0.8 + 0.3.
  EXPECT_NEAR(t.duration, 1.1, 1e-12);
  // Clips that would start before 0 start at 0.
  EXPECT_NEAR(componentTrackAtBeat(track, 0.05).tracks[0].clips[0].start, 0, 1e-12);

  const FxTrack noShake = trackOf(R"({"name": "X", "clips": [
      {"type": "sprite", "start": 0.3, "duration": 0.1},
      {"type": "sprite", "start": 0.2, "duration": 0.1}]})");
  // Without a shake the earliest start is the hit, whatever the order of the clips: 0.2 and not
  // the first clip's 0.3.
  EXPECT_DOUBLE_EQ(componentTrackHit(noShake), 0.2);
  // An empty track has no hit, which is given as infinity. Retiming it must still return a finite
  // duration, so the next check expects 0.
  EXPECT_TRUE(std::isinf(componentTrackHit(FxTrack{"empty", {}})));
  EXPECT_EQ(componentTrackAtBeat(FxTrack{"empty", {}}, 0.8).duration, 0);
}

TEST(CutInSequence, BeatsOfFiveComponents) {
  // Each value is the wait before that component and not a time from the start: the third lands at
  // 0.05 + 0.8 + 0.75 = 1.6 s.
  const double beats[] = {0.05, 0.8, 0.75, 0.6, 0.6};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(cutInBeat(i), beats[i]) << i;
}

TEST(CutInSequence, PhysicalCombinationsTakeTheSpeciesElement) {
  const ActionPtr physical = firstAttackOf("physical");
  const ActionPtr fire = firstAttackOf("fire");
  ASSERT_TRUE(physical && fire);
  // The two combinations hold the same actions in opposite order. Physical first lets the species
  // decide, while fire first keeps fire even for the wolf.
  const auto plain = CombinedBattleAction::make({physical, fire});
  const auto burning = CombinedBattleAction::make({fire, physical});
  EXPECT_EQ(cutInElementFor(*plain, "wolf"), "bleed");
  EXPECT_EQ(cutInElementFor(*plain, "badger"), "wildfire");
  EXPECT_EQ(cutInElementFor(*plain, "hawk"), "physical");
  EXPECT_EQ(cutInElementFor(*plain, "dragon"), "physical");  // not in the table
  EXPECT_EQ(cutInElementFor(*burning, "wolf"), "fire");
}

TEST(CutInSequence, EverySpeciesFallsBackToTheBadgersCutIn) {
  FxTimelineStore::reset();
  QTemporaryDir dir;
  fxtest::ScopedCurrentDir cwd(dir.path());
  // With an empty bundle and a fresh working directory, the loose files written below are the only
  // timelines to be found.
  AssetBundle bundle{QStringList{}};
  ImageCache cache{bundle};
  fxtest::finish(FxTimelineStore::load(cache, bundle));
  // Nothing is loaded yet, not even the badger's timeline, so the fallback has nothing to offer
  // either.
  EXPECT_EQ(cutInTimelineIdFor("owl"), std::nullopt);
  fxtest::writeLooseTimeline("badger.json", R"({"id": "cutin_badger_timeline", "duration": 1})");
  fxtest::writeLooseTimeline("owl.json", R"({"id": "cutin_owl_px_timeline", "duration": 1})");
  // The store doesn't watch the directory, so the new files count only after a second load.
  fxtest::finish(FxTimelineStore::load(cache, bundle));
  EXPECT_EQ(cutInTimelineIdFor("owl"), "cutin_owl_px_timeline");
  EXPECT_EQ(cutInTimelineIdFor("frog"), "cutin_badger_timeline");
  FxTimelineStore::reset();
}

TEST(CutInSequence, BeamSettleWaitStaysBetweenAFifteenthAndTheTimeline) {
  struct Row {
    double duration, elapsed, wait;
  };
  // The wait is duration - elapsed + 0.15, held between 0.15 and the duration: 4 - 2.5 + 0.15 =
  // 1.65. At elapsed 0 the sum of 4.15 is cut to 4, and at 6 the negative sum is raised to 0.15.
  // When the duration itself is below 0.15, the lower bound wins.
  const Row rows[] = {{4, 2.5, 1.65}, {4, 4, 0.15},   {4, 0, 4},
                      {4, 6, 0.15},   {0.1, 0, 0.15}, {0, 1, 0.15}};  // shorter than 0.15 s
  for (const Row& r : rows)
    EXPECT_NEAR(beamSettleSeconds(r.duration, r.elapsed), r.wait, 1e-12)
        << r.duration << " " << r.elapsed;
}
