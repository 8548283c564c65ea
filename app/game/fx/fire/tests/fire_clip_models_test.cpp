#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "effect_families.h"
#include "fx/clip_model_drivers.h"
#include "fx/fire/fire_clip_models.h"
#include "fx/pixel_beam.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/timeline_player.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

// The fire models reach the timeline player through the families' start-up list.
struct Stage {
  FakeHostGame game;
  FakeFighter* left;
  Stage() {
    grivvet::game::registerEffectFamilies();
    game.resize(QSizeF(1000, 500));
    left = game.addNew<FakeFighter>(QPointF(300, 400), QSizeF(100, 200), false);
    game.left = left;
    auto* right = game.addNew<FakeFighter>(QPointF(700, 400), QSizeF(120, 200), true);
    game.right = right;
    game.tick(0);
    game.tick(0);
  }
  TimelinePlayer* play(const std::string& clips) {
    const std::string text =
        R"({"id": "t", "duration": 3, "tracks": [{"name": "a", "clips": [)" + clips + "]}]}";
    auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
    auto* p = left->add(std::make_unique<TimelinePlayer>(left, t, TimelinePlayerOptions{}));
    game.tick(0);
    return p;
  }
  template <class T>
  std::vector<T*> shown() const {
    return game.childrenOfType<T>();
  }
};

const ClipRuntime& runtimeOf(const TimelinePlayer* p, FxClipKind kind) {
  for (const auto& rt : p->runtimes())
    if (rt.clip.kind == kind) return rt;
  throw std::runtime_error("no runtime");
}

FxClip clipOf(const char* json) {
  return FxClip::fromJson(Json::parse(json));
}

}  // namespace

TEST(ClipModels, FireModelsClaimTaggedBeamsAndFireParticleModes) {
  grivvet::game::registerEffectFamilies();
  struct Case {
    const char* clip;
    bool claimed;
  } cases[] = {
      {R"({"type": "beam", "layers": ["fireModel"]})", true},
      {R"({"type": "beam", "layers": ["fireSparkSprites"]})", false},
      {R"({"type": "particle", "layers": ["fireSwarm"], "mode": "orbit"})", true},
      {R"({"type": "particle", "layers": ["fireModel"], "mode": "orb"})", true},
      {R"({"type": "particle", "layers": ["fireModel"], "mode": "floorBurst"})", true},
      {R"({"type": "particle", "layers": ["fireModel"], "mode": "orbit"})", false},
      {R"({"type": "sprite", "layers": ["fireModel"]})", false},
  };
  for (const auto& c : cases) {
    const FxClip clip = clipOf(c.clip);
    EXPECT_EQ(FireClipModels::instance().claims(clip), c.claimed) << c.clip;
    EXPECT_EQ(clipModelDriverFor(clip) != nullptr, c.claimed) << c.clip;
  }
}

TEST(ClipModels, ModelledBeamIsDrivenInAndOutOfItsWindowAndNeverDrawnTheStandardWay) {
  Stage s;
  auto* p = s.play(R"({"type": "beam", "start": 0.5, "duration": 0.5, "layers": ["fireModel"]})");
  const ClipRuntime& rt = runtimeOf(p, FxClipKind::beam);
  s.game.tick(0.1);
  EXPECT_NE(rt.driver, nullptr);
  EXPECT_TRUE(s.shown<PixelBeamComponent>().empty());
  s.game.tick(0.5);  // t = 0.6
  s.game.tick(0);
  ASSERT_EQ(s.shown<PixelBeamComponent>().size(), 1u);
  EXPECT_FALSE(rt.beam);  // the model's beam, not the standard one
  EXPECT_TRUE(rt.modelSlot.state);
  const auto* beam = s.shown<PixelBeamComponent>().front();
  EXPECT_NE(beam->colors(), (std::vector<std::uint32_t>{0x8830D5FFu, 0xDD9CF0FFu, 0xFFFFFFFFu}));
  s.game.tick(0.5);  // t = 1.1: the model ends itself
  s.game.tick(0);
  EXPECT_TRUE(s.shown<PixelBeamComponent>().empty());
  EXPECT_FALSE(rt.modelSlot.state);
}
