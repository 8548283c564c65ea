/*
 * Checks three small effect helpers by their plain return values, with no game or window around
 * them. One turns damage into a scale, one filters a parsed timeline into a new one, and one
 * builds a particle group that the test steps by hand through update().
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <nlohmann/json.hpp>

#include "fx/character/character_fx.h"

using namespace grivvet;
using namespace grivvet::game;

TEST(CommonEffects, ImpactScaleFollowsDamage) {
  // The rows fit 1 + 0.005 per point of damage: 40 gives 1.2 and 120 gives 1.6, which is the
  // ceiling, so 500 gives 1.6 too. Damage of 0.5 gives exactly 1, not 1.0025.
  const std::pair<double, double> rows[] = {{0, 1},    {0.5, 1},   {1, 1.005},
                                            {40, 1.2}, {120, 1.6}, {500, 1.6}};
  for (const auto& [damage, scale] : rows)
    EXPECT_DOUBLE_EQ(impactScaleForDamage(damage), scale) << damage;
}

TEST(CommonEffects, WithoutParticleClipsKeepsTracksAndOtherClipsInOrder) {
  const auto timeline = fx::FxTimeline::fromJson(nlohmann::json::parse(R"({"id": "t",
      "duration": 2, "tracks": [
        {"name": "sparks", "clips": [{"type": "particle", "start": 0, "duration": 1}]},
        {"name": "mixed", "clips": [{"type": "sound", "file": "a.mp3", "start": 0},
                                    {"type": "particle", "start": 0.1, "duration": 1},
                                    {"type": "shake", "start": 0.5, "duration": 0.2}]}]})"));
  const fx::FxTimeline out = withoutParticleClips(timeline);
  ASSERT_EQ(out.tracks.size(), 2u);
  EXPECT_EQ(out.tracks[0].name, "sparks");
  EXPECT_TRUE(out.tracks[0].clips.empty());  // an emptied track stays
  ASSERT_EQ(out.tracks[1].clips.size(), 2u);
  EXPECT_EQ(out.tracks[1].clips[0].kind, fx::FxClipKind::sound);
  EXPECT_EQ(out.tracks[1].clips[1].kind, fx::FxClipKind::shake);
  EXPECT_EQ(out.duration, 2);
  EXPECT_EQ(out.id, "t");
}

// The back half rises behind the feet line, the front half falls before it; both slow down and
// are gone by 0.55 s.
TEST(CommonEffects, LandingDustHalvesSpreadOnEachSideOfTheFeetLine) {
  // Screen y grows downward, so the half at angle pi must keep y at or below 0.
  for (const auto& [angle, above] : {std::pair{M_PI, true}, std::pair{0.0, false}}) {
    auto half = landingDustHalf(QPointF(), 17, 100, angle);
    ASSERT_EQ(half->children().size(), 15u);
    half->update(0.1);
    for (const auto& child : half->children()) {
      const auto* p = dynamic_cast<const AcceleratedParticle*>(child.get());
      ASSERT_TRUE(p);
      if (above)
        EXPECT_LE(p->position().y(), 1e-9);
      else
        EXPECT_GE(p->position().y(), -1e-9);
      EXPECT_LT(std::abs(p->position().y()), std::abs(p->position().x()) + 20);
    }
    // Brings the total to 0.1 + 0.5 = 0.6 s, just past the last lifetime.
    half->update(0.5);
    EXPECT_EQ(half->aliveCount(), 0);
  }
}
