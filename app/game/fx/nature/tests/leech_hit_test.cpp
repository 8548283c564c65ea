// Leech hits: the drain delays read from the timelines, body fitting and the routing by ability.
#include <gtest/gtest.h>

#include <set>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/foot_anchor.h"
#include "fx/nature/leech_fx.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {
namespace {

using fx::FxTimelineStore;

// A timeline whose first clip has the given opacity keys (as "t" values, all at v 1).
std::string withKeys(const char* id, double duration, std::vector<double> keys) {
  std::string k;
  // The comma goes in only once k holds something, so an empty list yields an empty opacity array,
  // which is still valid JSON.
  for (double t : keys) k += (k.empty() ? "" : ",") + ("{\"t\":" + std::to_string(t) + ",\"v\":1}");
  // The duration argument is the clip's, from which a fade start is taken when keys are too few;
  // the timeline itself lasts 10 s whatever is passed. The id is pasted in unescaped, so it must
  // not contain quotes or backslashes.
  return std::string("{\"id\":\"") + id + "\",\"duration\":10,\"tracks\":[{\"name\":\"a\"," +
         "\"clips\":[{\"type\":\"sound\",\"file\":\"x.mp3\",\"start\":0,\"duration\":" +
         std::to_string(duration) + ",\"keyframes\":{\"opacity\":[" + k + "]}}]}]}";
}

// Gives a test a timeline store filled only from loose files it writes itself: the bundle has an
// empty list and the current directory is a fresh temporary one. cwd is declared after dir so that
// it is destroyed first, while the directory still exists.
struct StoreRig {
  QTemporaryDir dir;
  std::optional<fxtest::ScopedCurrentDir> cwd;
  AssetBundle bundle{QStringList{}};
  ImageCache cache{bundle};
  int files = 0;
  StoreRig() {
    // The store is shared by all tests in the process, so it is reset here and again in the
    // destructor to keep one test's timelines out of the next.
    FxTimelineStore::reset();
    cwd.emplace(dir.path());
  }
  ~StoreRig() { FxTimelineStore::reset(); }
  void add(const std::string& json) {
    // The running number gives each timeline its own file, so a later add does not overwrite an
    // earlier one. Nothing reaches the store until load() is called.
    fxtest::writeLooseTimeline((std::to_string(files++) + ".json").c_str(), json.c_str());
  }
  void load() { fxtest::finish(FxTimelineStore::load(cache, bundle)); }
};

TEST(LeechDelays, FallBackWithoutTimelinesAndChainFadeStarts) {
  StoreRig rig;
  rig.load();
  // The delays take no arguments and read the store when called, so the same functions give the
  // defaults here and other values after the second load.
  struct Case {
    const char* what;
    double (*delay)();
    double missing;
  } cases[] = {
      {"burst", leechBurstDelay, 0.4},
      {"claws drain", drainingClawsDrainDelay, 1.0},
      {"tusk column", leechTuskColumnDelay, 0.3},
      {"tusk drain", leechTuskDrainDelay, 1.2},
      {"frenzy snap", feedingFrenzySnapDelay, 1.17},
      {"frenzy mark and drain", feedingFrenzyDrainDelay, 1.295},
      {"fang drink", nightFangDrinkDelay, 0.9},
      {"fang drain", nightFangDrainDelay, 1.15},
      {"fang ring", nightFangRingDelay, 1.9},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.delay(), c.missing, 1e-9) << c.what;

  // Fade start: the second-last opacity key; with fewer keys a share of the first clip.
  rig.add(withKeys("leech_hit_timeline", 1.0, {0.5}));
  // No keys at all: the fade start is 0.75 of the 2 s clip, the 1.5 expected below.
  rig.add(withKeys("leech_claw_timeline", 2.0, {}));
  rig.add(withKeys("leech_tusk_timeline", 1.0, {0, 0.2, 0.6}));
  rig.add(withKeys("leech_tusk_column_timeline", 1.0, {0.1, 0.7}));
  rig.add(withKeys("leech_eclipse_timeline", 1.0, {0, 0.5, 0.8}));
  rig.add(withKeys("leech_eclipse_drink_timeline", 2.0, {0.3}));
  // A first track without clips cannot give a fade start.
  rig.add(R"({"id":"leech_frenzy_timeline","duration":2,"tracks":[{"name":"a","clips":[]},
    {"name":"b","clips":[{"type":"sound","file":"x.mp3","start":0,"duration":1}]}]})");
  rig.load();
  // The single key at 0.5 is not used; the result is 0.65 of the 1 s clip.
  EXPECT_NEAR(leechBurstDelay(), 0.65, 1e-9);
  EXPECT_NEAR(drainingClawsDrainDelay(), 1.5, 1e-9);
  EXPECT_NEAR(leechTuskColumnDelay(), 0.2, 1e-9);
  // A chain: the column comes at 0.2, and its own second-last key adds 0.1.
  EXPECT_NEAR(leechTuskDrainDelay(), 0.3, 1e-9);
  EXPECT_NEAR(feedingFrenzySnapDelay(), 1.17, 1e-9);
  EXPECT_NEAR(nightFangDrinkDelay(), 0.5, 1e-9);
  // The drink at 0.5 plus a fixed 0.25, the same gap as between the defaults 0.9 and 1.15.
  EXPECT_NEAR(nightFangDrainDelay(), 0.75, 1e-9);
  // The drink at 0.5 plus 1.5, which is 0.75 of its 2 s clip because that clip has just one key.
  EXPECT_NEAR(nightFangRingDelay(), 2.0, 1e-9);
}

// Pairs are bottom then top, as fractions with y running down, so the bottom is the larger number.
fx::FighterSilhouette silhouetteOf(std::vector<std::pair<double, double>> bottomTop) {
  fx::FighterSilhouette s;
  for (auto [b, t] : bottomTop) s.frames.push_back({b, t, false});
  return s;
}

TEST(LeechBody, SpanIsTheIdleFrameElseTheUpperMedians) {
  const auto s = silhouetteOf({{0.9, 0.3}, {0.8, 0.2}, {0.95, 0.4}, {0.85, 0.1}});
  // Four frames make 4 the first index past the end. Bottoms and tops are sorted separately for
  // the medians, so the two values need not come from one frame.
  struct Case {
    const char* what;
    std::optional<int> idle;
    double bottom, top;
  } cases[] = {
      {"idle frame", 1, 0.8, 0.2},
      {"another pose", std::nullopt, 0.9, 0.3},  // sorted 0.8 .85 .9 .95 / .1 .2 .3 .4: index 2
      {"index past the list", 4, 0.9, 0.3},
      {"negative index", -1, 0.9, 0.3},
  };
  for (const auto& c : cases) {
    const auto span = leechBodySpan(s, c.idle);
    ASSERT_TRUE(span) << c.what;
    EXPECT_EQ(span->first, c.bottom) << c.what;
    EXPECT_EQ(span->second, c.top) << c.what;
  }
  // With no frames there is no median to fall back on, so the span is empty even for index 0.
  EXPECT_FALSE(leechBodySpan(fx::FighterSilhouette{}, 0));
}

TEST(LeechBody, ShiftCarriesTheAnchorToTheBodyAndNeverStretches) {
  // The expected shift is centre - anchor + (anchor - 0.640625) * a, where 0.640625 is the
  // reference centre and a is the body height over the reference height 0.6875, at most 1. The
  // small body is 0.34375 high, so a is 0.5 and the shift about 0.111. At a = 1 the anchor cancels
  // out, leaving 0.5 - 0.640625 = -0.140625 for the tall one.
  struct Case {
    const char* what;
    double bottom, top, anchor, shift;
  } cases[] = {
      // The reference body itself: no shift at any anchor height.
      {"reference", 0.984375, 0.296875, 0.7617, 0},
      // Half the reference height, centred 0.1 lower: the anchor is pulled to the centre.
      {"small and low", 0.9844, 0.64065, 0.7617, 0.8125 - 0.7617 + (0.7617 - 0.640625) * 0.5},
      // Taller than the reference: a is capped at 1, a pure move of the centre.
      {"tall", 1.0, 0.0, 0.676, 0.5 - 0.640625},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(leechBodyShift(c.bottom, c.top, c.anchor), c.shift, 1e-4) << c.what;
}

TEST(LeechBody, OnlyFilteredTracksMoveAndOnlyInY) {
  fx::FxTimeline t;
  t.id = "x";
  for (const char* name : {"upper_ribbons", "drops"}) {
    fx::FxClip c;
    // Position keys are time, x, y. Both tracks get the same keys, so a difference in the result
    // can only come from the filter.
    c.keyframes.pos = {{0, 0.1, -0.3}, {0.2, 0.2, -0.4}};
    c.keyframes.opacity = {{0, 1}};
    t.tracks.push_back({name, {c}});
  }
  const auto ribbons = [](const fx::FxTrack& tr) {
    return tr.name.find("ribbons") != std::string::npos;
  };
  const auto out = leechShifted(t, ribbons, 0.05);
  EXPECT_NEAR(out.tracks[0].clips[0].keyframes.pos[0].y, -0.25, 1e-12);
  EXPECT_NEAR(out.tracks[0].clips[0].keyframes.pos[1].y, -0.35, 1e-12);
  EXPECT_EQ(out.tracks[0].clips[0].keyframes.pos[1].x, 0.2);
  EXPECT_EQ(out.tracks[0].clips[0].keyframes.pos[1].t, 0.2);
  EXPECT_EQ(out.tracks[1], t.tracks[1]);
  // An empty filter selects every track, so the drops move too.
  EXPECT_EQ(leechShifted(t, {}, 0.05).tracks[1].clips[0].keyframes.pos[0].y, -0.25);
  // A victim without a silhouette plays the pieces unfitted.
  fxtest::FakeFighter plain(QPointF(0, 0), QSizeF(100, 100));
  EXPECT_EQ(leechOnBody(t, &plain, {}, 0.7), t);
  EXPECT_EQ(leechBiteSizeScale(&plain), 1.0);
}

// Every leech timeline, held for 10 s so the pieces are still there when they are counted.
struct RoutingRig : StoreRig {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* victim;
  // Ids in missing get no file, which lets a test see how the later pieces are timed without an
  // earlier one.
  RoutingRig(std::set<std::string> missing = {}) {
    for (const char* id :
         {"leech_hit_timeline", "leech_explosion_timeline", "leech_bite_timeline",
          "leech_claw_timeline", "leech_tusk_timeline", "leech_tusk_column_timeline",
          "leech_frenzy_timeline", "leech_frenzy_snap_timeline", "leech_frenzy_mark_timeline",
          "leech_eclipse_timeline", "leech_eclipse_drink_timeline", "leech_eclipse_ring_timeline"})
      if (!missing.count(id)) add(withKeys(id, 1.0, {0, 0.5, 1.0}));
    load();
    victim = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(200, 200)));
    game.tick(0);
  }
  std::multiset<std::string> pieces() const {
    // A multiset keeps repeats, so a piece placed twice would not compare equal to one placed
    // once.
    std::multiset<std::string> ids;
    // Pieces are attached to the victim, not the scene, and one just added may still be pending,
    // so both of its lists are read.
    for (const auto* list : {&victim->children(), &victim->pendingChildren()})
      for (const auto& c : *list)
        if (auto* p = dynamic_cast<fx::TimelinePlayer*>(c.get())) ids.insert(p->timeline().id);
    return ids;
  }
  void to(double t) {
    while (clock + 1e-9 < t) {
      game.tick(0.01);
      clock += 0.01;
    }
  }
  double clock = 0;
};

TEST(LeechHit, RoutesEachDrainToItsChoreography) {
  using S = std::multiset<std::string>;
  // later repeats what is in soon, because the first piece is still playing at 3 s. The two
  // leech_bolt rows differ in rarity alone: rare adds the explosion.
  struct Case {
    std::string id;
    ItemRarity rarity;
    S soon, later;  // at 0.1 s and at 3 s
  } cases[] = {
      {"wolf_bite", ItemRarity::epic, {"leech_bite_timeline"}, {"leech_bite_timeline"}},
      {"scratch",
       ItemRarity::common,
       {"leech_claw_timeline"},
       {"leech_claw_timeline", "leech_bite_timeline"}},
      {"tusk_gore",
       ItemRarity::common,
       {"leech_tusk_timeline"},
       {"leech_tusk_timeline", "leech_tusk_column_timeline"}},
      {"blood_frenzy",
       ItemRarity::common,
       {"leech_frenzy_timeline"},
       {"leech_frenzy_timeline", "leech_frenzy_snap_timeline", "leech_frenzy_mark_timeline"}},
      {"night_fang",
       ItemRarity::common,
       {"leech_eclipse_timeline"},
       {"leech_eclipse_timeline", "leech_eclipse_drink_timeline", "leech_eclipse_ring_timeline"}},
      {"leech_bolt", ItemRarity::common, {"leech_hit_timeline"}, {"leech_hit_timeline"}},
      {"leech_bolt",
       ItemRarity::rare,
       {"leech_hit_timeline"},
       {"leech_hit_timeline", "leech_explosion_timeline"}},
  };
  for (const auto& c : cases) {
    RoutingRig rig;
    spawnLeechHit(rig.game, rig.victim, c.id, c.rarity);
    // The shake is set by the spawn call itself, before any tick, and is 3 on every route.
    EXPECT_EQ(rig.game.shake, 3) << c.id;
    rig.to(0.1);
    EXPECT_EQ(rig.pieces(), c.soon) << c.id;
    rig.to(3);
    EXPECT_EQ(rig.pieces(), c.later) << c.id;
  }
}

TEST(LeechHit, LaterPiecesKeepTheirTimesWithoutTheFirstAndSkipAGoneVictim) {
  {
    // The frenzy's first timeline missing: the snap at 1.17 s, the mark at 1.295 s.
    RoutingRig rig({"leech_frenzy_timeline"});
    spawnLeechHit(rig.game, rig.victim, "blood_frenzy", ItemRarity::common);
    rig.to(1.16);
    EXPECT_TRUE(rig.pieces().empty());
    rig.to(1.2);
    EXPECT_EQ(rig.pieces(), std::multiset<std::string>{"leech_frenzy_snap_timeline"});
    rig.to(1.31);
    EXPECT_EQ(rig.pieces().size(), 2u);
  }
  {
    RoutingRig rig;
    spawnLeechHit(rig.game, rig.victim, "night_fang", ItemRarity::common);
    rig.to(0.1);
    // Removed after the first piece has started but before the drink at 0.5 s. The victim pointer
    // must not be used after the next tick.
    rig.victim->removeFromParent();
    rig.to(3);  // the drink and the ring find no victim and place nothing
    // Zero also means that whatever waited to place the later pieces has left the scene.
    EXPECT_EQ(rig.game.children().size(), 0u);
  }
}

}  // namespace
}  // namespace grivvet::game
