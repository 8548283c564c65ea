/*
 * Plays an outer timeline whose one clip references an inner one, and checks that the nested
 * player receives the clip's keyframed opacity and scale multiplied by its entrance overlay. Both
 * timelines are loose JSON files in a temporary working directory, loaded into the static
 * FxTimelineStore, which is reset at both ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;

// A timelineRef clip's entrance is part of the transform its child receives.
TEST(NestedTimelines, ChildTakesTheClipsEntranceWithItsKeyframes) {
  FxTimelineStore::reset();
  QTemporaryDir work;
  fxtest::ScopedCurrentDir cwd(work.path());
  fxtest::writeLooseTimeline("outer.json", R"({"id": "outer", "duration": 3, "tracks": [{"clips": [
        {"type": "timelineRef", "ref": "inner", "start": 0, "entrance": {"preset": "fade", "seconds": 0.4},
         "keyframes": {"scale": [{"t": 0, "v": 2}], "opacity": [{"t": 0, "v": 0.5}]}}]}]})");
  fxtest::writeLooseTimeline("inner.json", R"({"id": "inner", "duration": 2})");
  AssetBundle bundle(QStringList{});
  ImageCache cache(bundle);
  fxtest::finish(FxTimelineStore::load(cache, bundle));

  fxtest::FakeHostGame game;
  auto* host = game.addNew<fxtest::FakeFighter>(QPointF(100, 100), QSizeF(50, 50));
  game.tick(0);
  auto* outer = host->add(std::make_unique<TimelinePlayer>(host, FxTimelineStore::of("outer")));
  game.tick(0);
  game.tick(0.1);
  game.tick(0.1);  // local 0.2: half-way through the fade-in
  auto children = outer->childrenOfType<TimelinePlayer>();
  ASSERT_EQ(children.size(), 1u);
  TransitionOverlay overlay;
  FxClip clip = FxTimelineStore::of("outer")->tracks[0].clips[0];
  // The expected factor comes from evaluating the same clip at the same local time, so the test
  // doesn't fix the fade's curve.
  overlay.evaluate(clip, 0.2);
  ASSERT_LT(overlay.opacity, 1.0);
  EXPECT_NEAR(children[0]->parentOpacity(), 0.5 * overlay.opacity, 1e-9);
  EXPECT_NEAR(children[0]->parentScale(), 2 * overlay.scale, 1e-9);
  // Local time is now 0.6, past the 0.4 s entrance, so only the keyframed 0.5 remains.
  game.tick(0.4);
  EXPECT_NEAR(children[0]->parentOpacity(), 0.5, 1e-9);
  FxTimelineStore::reset();
}
