// The flame root shadow: the quads it reads off its players' sprite clips, its lifecycle with
// them and with its fade, and the gradient it paints.
#include <gtest/gtest.h>

#include <QPainter>

#include <nlohmann/json.hpp>

#include "components/fighter_component.h"
#include "engine/sprite.h"
#include "fx/character/character_fx.h"
#include "fx/fire/flame_root_shadow.h"
#include "fx/fx_sheet_registry.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/timeline_player.h"
#include "tests/scene_test_support.h"
#include "tools/display_font_support.h"

namespace grivvet::game {
namespace {

using fx::FxTimeline;
using fx::Json;
using fx::TimelinePlayer;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

constexpr double kStep = 1.0 / 60;

// A sheet of four 10 x 10 frames in a row, opaque.
void registerSheet() {
  QImage image(40, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  fx::registerFxSheet(QStringLiteral("root_test_flames"),
                      std::make_shared<const SpriteSheet>(image, 10));
}

std::string clipJson(const std::string& extra) {
  return R"({"type": "spriteAnim", "sheet": "root_test_flames", "frameW": 10, "frameH": 10,
             "stepTime": 0.1, "duration": 1, "sizeRel": {"w": 0.5, "h": 0.25})" +
         extra + "}";
}

struct Stage {
  FakeHostGame game;
  FakeFighter* left;
  FakeFighter* right;
  Stage() {
    registerSheet();
    game.resize(QSizeF(800, 600));
    left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(100, 200));
    right = game.addNew<FakeFighter>(QPointF(600, 500), QSizeF(100, 200), true);
    game.left = left;
    game.right = right;
    game.tick(0);
    game.tick(0);
  }
  ~Stage() { fx::clearFxSheets(); }
  TimelinePlayer* play(PositionComponent* host, const std::string& clips, double duration = 1,
                       std::optional<bool> mirror = std::nullopt) {
    const std::string text = R"({"id": "bed", "duration": )" + std::to_string(duration) +
                             R"(, "tracks": [{"clips": [)" + clips + "]}]}";
    auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
    fx::TimelinePlayerOptions o;
    o.mirrorOverride = mirror;
    return host->add(std::make_unique<TimelinePlayer>(host, t, std::move(o)));
  }
  FlameRootShadow* shadow(std::vector<TimelinePlayer*> players) {
    auto* s = game.add(std::make_unique<FlameRootShadow>(std::move(players), -2));
    game.tick(0);
    return s;
  }
};

TEST(FlameRootShadow, QuadsFollowTheClipsFramesPlaceAndMirroring) {
  struct Case {
    const char* name;
    bool rightFighter;
    std::string extra;
    double at;
    double centreX;  // of the quad, or NaN for none
    int frame;
    bool flip;
  };
  const double none = std::nan("");
  // sizeRel 0.5 x 0.25 of a 100 x 200 host: 50 x 50; posX 0.2 host widths = 20.
  const Case cases[] = {
      {"plain", false, R"(, "keyframes": {"pos": [{"t": 0, "x": 0.2, "y": -0.1}]})", 0.15, 320, 1,
       false},
      {"mirrored fighter", true, R"(, "keyframes": {"pos": [{"t": 0, "x": 0.2, "y": 0}]})", 0.15,
       580, 1, true},
      {"flipX on a mirrored fighter", true, R"(, "flipX": true)", 0.15, 600, 1, false},
      {"non-looping holds its last frame", false, "", 0.75, 300, 3, false},
      {"looping wraps", false, R"(, "loop": true)", 0.55, 300, 1, false},
      {"screen space casts none", false, R"(, "space": "screen")", 0.15, none, 0, false},
      {"before its start", false, R"(, "start": 0.5)", 0.15, none, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    FakeFighter* host = c.rightFighter ? s.right : s.left;
    TimelinePlayer* p = s.play(host, clipJson(c.extra) + R"(, {"type": "flash", "duration": 1})");
    FlameRootShadow* shadow = s.shadow({p});
    while (p->time() + 1e-9 < c.at) s.game.tick(0.05);
    const auto quads = shadow->quads();
    if (std::isnan(c.centreX)) {
      EXPECT_TRUE(quads.empty());
      continue;
    }
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].rect.center().x(), c.centreX, 1e-4);
    EXPECT_EQ(quads[0].rect.size(), QSizeF(50, 50));
    EXPECT_EQ(quads[0].source, QRect(10 * c.frame, 0, 10, 10));
    EXPECT_EQ(quads[0].flip, c.flip);
  }
  // The vertical keyframe is in host widths too: -0.1 x 100 lifts the bottom by 10.
  Stage s;
  TimelinePlayer* p = s.play(s.left, clipJson(R"(, "keyframes": {"pos": [{"t": 0, "y": -0.1}]})"));
  EXPECT_NEAR(s.shadow({p})->quads().at(0).rect.bottom(), 490, 1e-4);
}

TEST(FlameRootShadow, EndsWithItsPlayersOrWhenNoneEverMounts) {
  {
    // A player that never joins the scene: gone after just over a second.
    Stage s;
    auto t = std::make_shared<const FxTimeline>(
        FxTimeline::fromJson(Json::parse(R"({"id": "x", "duration": 1, "tracks": []})")));
    TimelinePlayer loose(s.left, t);
    FlameRootShadow* shadow = s.shadow({&loose});
    Component::Ref<FlameRootShadow> ref = shadow;
    for (int i = 0; i < 59; ++i) s.game.tick(kStep);
    EXPECT_TRUE(ref.get());
    s.game.tick(2 * kStep);
    s.game.tick(0);
    EXPECT_FALSE(ref.get());
  }
  {
    // Two players: the shorter one ends, the other is still drawn; then both are gone.
    Stage s;
    TimelinePlayer* shortP = s.play(s.left, clipJson(""), 0.5);
    TimelinePlayer* longP = s.play(s.right, clipJson(""), 1.0);
    FlameRootShadow* shadow = s.shadow({shortP, longP});
    Component::Ref<FlameRootShadow> ref = shadow;
    EXPECT_EQ(shadow->priority(), s.left->priority() - 2);
    for (int i = 0; i < 42; ++i) s.game.tick(kStep);
    ASSERT_TRUE(ref.get());
    EXPECT_EQ(shadow->playerCount(), 1u);
    EXPECT_EQ(shadow->quads().size(), 1u);
    for (int i = 0; i < 40 && ref.get(); ++i) s.game.tick(kStep);
    EXPECT_FALSE(ref.get());
  }
}

QImage drawn(FlameRootShadow& shadow) {
  QImage frame(800, 600, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  QPainter painter(&frame);
  painter.translate(shadow.position().value());  // as the scene root places its children
  shadow.render(painter);
  painter.end();
  return frame;
}

TEST(FlameRootShadow, PaintsADarkGradientFadingAtTheEndsAndWithTheFade) {
  Stage s;
  TimelinePlayer* p = s.play(s.left, clipJson(""), 5);
  FlameRootShadow* shadow = s.shadow({p});
  Component::Ref<FlameRootShadow> ref = shadow;
  // The quad is 275..325 x 450..500; its key 465..505 in y, the gradient runs 465..509.
  QImage frame = drawn(*shadow);
  const QColor low = frame.pixelColor(300, 500), high = frame.pixelColor(300, 467);
  EXPECT_NEAR(low.alphaF(), 0.62, 0.03);
  EXPECT_LT(high.alphaF(), 0.15);
  EXPECT_LT(low.red(), 0x60);
  EXPECT_GT(low.red(), low.blue());
  // The ends fade: the outermost columns are far lighter than the middle.
  EXPECT_LT(frame.pixelColor(274, 500).alphaF(), 0.9 * low.alphaF());

  shadow->fade(0.3);
  s.game.tick(0.15);
  EXPECT_NEAR(shadow->opacity, 0.5, 1e-9);
  EXPECT_NEAR(drawn(*shadow).pixelColor(300, 500).alphaF(), 0.31, 0.03);
  s.game.tick(0.145);
  ASSERT_TRUE(ref.get());
  EXPECT_LE(shadow->opacity, 0.02);
  EXPECT_EQ(drawn(*shadow).pixelColor(300, 500).alpha(), 0);
  s.game.tick(0.01);
  s.game.tick(0);
  EXPECT_FALSE(ref.get());
}

TEST(FlameRootShadow, SkirtCopiesNarrowAndSink) {
  const QRectF key(0, 0, 100, 40);
  EXPECT_EQ(FlameRootShadow::skirtRect(key, 0), key);
  EXPECT_EQ(FlameRootShadow::skirtRect(key, 2), QRectF(QPointF(11, 4), QPointF(89, 44)));
  EXPECT_EQ(FlameRootShadow::keyOf(QRectF(0, 0, 10, 100)),
            QRectF(QPointF(0, 30), QPointF(10, 110)));
}

// A burning bed's flame pair lays one shadow two below its host; the bed art lays none. The
// shadow fades with the bed's soft end and goes at once when the bed is blown away.
TEST(FlameRootShadow, UnderABurningBedFadesWithItOrGoesWithTheBlow) {
  using namespace testing;
  const BitmapFont* font = useDisplayFont();
  (void)font;
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  rig.seconds(0.3);
  FighterComponent* host = rig.game->p1View();
  ASSERT_TRUE(host);
  auto bedOf = [&](bool plainPair) {
    BurnBedOptions options;
    options.plainPair = plainPair;
    auto* bed = rig.game->add(std::make_unique<BurnFloorFlames>(host, host->width(), options));
    rig.frame();
    rig.frame();
    return bed;
  };
  EXPECT_TRUE(bedOf(true)->rootShadows().empty());

  auto* soft = bedOf(false);
  ASSERT_TRUE(soft->backPlayer());
  ASSERT_EQ(soft->rootShadows().size(), 1u);
  Component::Ref<FlameRootShadow> shadow(soft->rootShadows().front());
  EXPECT_EQ(shadow->playerCount(), 2u);
  EXPECT_EQ(shadow->priority(), soft->backPlayer()->host()->priority() - 2);
  soft->extinguish();
  EXPECT_DOUBLE_EQ(shadow->fadeLength, 0.3);
  // Gone within the fade (sooner when the players' exits end first).
  rig.frame();
  if (shadow) {
    EXPECT_LT(shadow->opacity, 1);
  }
  rig.seconds(0.35);
  EXPECT_FALSE(shadow.get());

  auto* hard = bedOf(false);
  ASSERT_EQ(hard->rootShadows().size(), 1u);
  Component::Ref<FlameRootShadow> blown(hard->rootShadows().front());
  hard->blowAway(2);
  rig.frame();
  EXPECT_FALSE(blown.get());
}

}  // namespace
}  // namespace grivvet::game
