/*
 * Plays small timelines on a fake fighter and checks the beams and cards that their clips put into
 * the game. Stage builds the scene and attaches a TimelinePlayer; a test then ticks to the moment
 * it wants and reads the components back from the game's children. A component added during a tick
 * is mounted at the next, so many tests follow the timed tick with one of zero length. The
 * expected positions and sizes derive from Stage's fixed layout. Other tests check the colour,
 * palette and drawing rules directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>
#include <tuple>

#include "core/curves.h"
#include "fx/ability_palette.h"
#include "fx/cut_in_card.h"
#include "fx/glow_blink.h"
#include "fx/pixel_beam.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"
#include "timeline_stage.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;
using fxtest::runtimeOf;
using fxtest::timelineOfClips;

namespace {

// The view is 1000 by 500. The left fighter stands at (300, 400) and is 100 by 200, the right one
// at (700, 400) and is 120 by 200. Changing any of these shifts the expected numbers throughout
// the tests. Without an opponent, right stays null.
struct Stage {
  FakeHostGame game;
  FakeFighter* left;
  FakeFighter* right = nullptr;
  explicit Stage(bool withOpponent = true, bool leftFacesLeft = false) {
    game.resize(QSizeF(1000, 500));
    left = game.addNew<FakeFighter>(QPointF(300, 400), QSizeF(100, 200), leftFacesLeft);
    game.left = left;
    if (withOpponent) {
      right = game.addNew<FakeFighter>(QPointF(700, 400), QSizeF(120, 200), true);
      game.right = right;
    }
    game.tick(0);
    game.tick(0);
  }
  // Takes clip objects separated by commas, without enclosing brackets. The left fighter owns the
  // player, so the returned pointer is good only while the player stays attached. The zero tick
  // mounts it without using up timeline time, so the test's next tick starts from 0.
  TimelinePlayer* play(const std::string& clips, TimelinePlayerOptions o = {}) {
    auto* p =
        left->add(std::make_unique<TimelinePlayer>(left, timelineOfClips(clips), std::move(o)));
    game.tick(0);
    return p;
  }
  // Looks among the game's own children, not the fighter's, and doesn't see components that are
  // still pending.
  template <class T>
  std::vector<T*> shown() const {
    return game.childrenOfType<T>();
  }
};

}  // namespace

TEST(ClipModels, ContextGivesEverySlotAndTheLocalTime) {
  Stage s;
  auto* p = s.play(R"({"type": "beam", "start": 0.2, "duration": 1},
                        {"type": "sound", "start": 0}, {"type": "card", "start": 2})");
  s.game.tick(0.5);
  // The cast is needed because modelContext takes a mutable runtime, while the helper hands out a
  // const one.
  auto& rt = const_cast<ClipRuntime&>(runtimeOf(p, FxClipKind::beam));
  const ClipModelContext ctx = p->modelContext(rt, true);
  // Local time counts from the clip's own start: 0.5 - 0.2 = 0.3.
  EXPECT_NEAR(ctx.localTime(), 0.3, 1e-9);
  const auto all = ctx.allSlots();
  // The sound clip and the card, which doesn't start until 2, have slots too; a slot doesn't
  // depend on the clip being active.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], &rt.modelSlot);
  EXPECT_EQ(ctx.game, &s.game);
}

TEST(BeamClips, PointsAtTheOpponentOrTheWayTheHostFaces) {
  {
    Stage s;
    s.play(R"({"type": "beam", "start": 0, "duration": 1,
                   "keyframes": {"pos": [{"t": 0, "x": 0, "y": -0.1}], "scale": [{"t": 0, "v": 2}]}})");
    s.game.tick(0.1);
    s.game.tick(0);
    ASSERT_EQ(s.shown<PixelBeamComponent>().size(), 1u);
    const auto* b = s.shown<PixelBeamComponent>().front();
    EXPECT_EQ(b->direction, 1);
    // The beam starts 28 in front of the host's x and ends at 700 - 18 = 682, short of the
    // opponent's centre by 0.15 of that fighter's width. The y keyframe of -0.1 lifts it by 10, to
    // 400 - 104 - 10 = 286.
    EXPECT_NEAR(b->originX, 300 + 28, 1e-9);
    EXPECT_NEAR(b->impactX, 700 - 0.15 * 120, 1e-9);
    EXPECT_NEAR(b->centerY, 400 - 0.52 * 200 - 0.1 * 100, 1e-9);
    EXPECT_NEAR(b->thickness, 200 * 1.0 * 2, 1e-9);  // sizeRel.h is 1 unless given
  }
  {
    Stage s(false, true);
    s.play(R"({"type": "beam", "start": 0, "duration": 1})");
    s.game.tick(0.1);
    s.game.tick(0);
    ASSERT_EQ(s.shown<PixelBeamComponent>().size(), 1u);
    const auto* b = s.shown<PixelBeamComponent>().front();
    EXPECT_EQ(b->direction, -1);
    // With nobody to aim at, the impact lies four host widths ahead, at 300 - 400 = -100. The far
    // end goes beyond that, outside the view's left edge.
    EXPECT_NEAR(b->impactX, 300 - 4 * 100, 1e-9);
    EXPECT_EQ(b->farX(), -200);
  }
}

TEST(BeamClips, ColoursZoomAndLifetime) {
  Stage s;
  s.game.zoom = 2;
  TimelinePlayerOptions o;
  o.palette = AbilityPalette{"x", 0xFF2040FFu, 0xFF00FF00u, 0, 0, 0};
  s.play(R"({"type": "beam", "start": 0, "duration": 0.5})"
         R"(, {"type": "beam", "start": 0, "duration": 0.5, "colors": ["80D01010"]})",
         o);
  s.game.tick(0.1);
  s.game.tick(0);
  auto beams = s.shown<PixelBeamComponent>();
  ASSERT_EQ(beams.size(), 2u);
  // Empty colours: the fixed list, even with a palette.
  EXPECT_EQ(beams[0]->colors(),
            (std::vector<std::uint32_t>{0x8830D5FFu, 0xDD9CF0FFu, 0xFFFFFFFFu}));
  // A blood red is moved toward the palette core and keeps its alpha.
  const std::uint32_t c = beams[1]->colors().at(0);
  // The alpha of 80 must survive the shift. The next check forces the colour opaque, so that it
  // judges the red, green and blue parts alone.
  EXPECT_EQ(c >> 24, 0x80u);
  EXPECT_FALSE(readsAsBlood(c | 0xFF000000u));
  EXPECT_NEAR(beams[0]->zoomComp, 0.5, 1e-12);
  // Brings the time to 0.6, past the end at 0.5; the zero tick lets the removal take effect before
  // the count.
  s.game.tick(0.5);
  s.game.tick(0);
  EXPECT_TRUE(s.shown<PixelBeamComponent>().empty());
}

TEST(BloodBand, ColoursLeaveTheBandTowardTheirFallback) {
  EXPECT_TRUE(readsAsBlood(0xFFD01010u));
  EXPECT_FALSE(readsAsBlood(0xFF30D5FFu));
  EXPECT_EQ(outOfBlood(0xFF30D5FFu, 0xFF000000u), 0xFF30D5FFu);      // not blood: unchanged
  EXPECT_EQ(outOfBlood(0xFFD62F1Eu, 0xFFFFFFFFu), 0xFFD62F1Eu);      // a fire colour is exempt
  // The fallback is itself a blood red, so white takes its place. The result leaves the band but
  // stops short of pure white.
  const std::uint32_t moved = outOfBlood(0xFFD01010u, 0xFFB00000u);  // blood fallback: white
  EXPECT_FALSE(readsAsBlood(moved));
  EXPECT_NE(moved, 0xFFFFFFFFu);
}

namespace {
// The cards are listed out of order across the view, at 0.5, 0.25 and 0.75, so neighbours are 250
// apart in a view 1000 wide. The longest title, four characters, belongs to the second card.
const char* kThreeCards = R"(
    {"type": "card", "start": 0, "duration": 2, "cardTitle": "AB",
     "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0.5}]}},
    {"type": "card", "start": 0, "duration": 2, "cardTitle": "ABCD",
     "keyframes": {"pos": [{"t": 0, "x": 0.25, "y": 0.5}]}},
    {"type": "card", "start": 0, "duration": 2, "cardTitle": "A",
     "keyframes": {"pos": [{"t": 0, "x": 0.75, "y": 0.5}]}})";

// Makes a title 10 wide per character, so that the caps can be worked out by hand. The measure is
// global state; clearing it in the destructor also covers a failed ASSERT, which returns from the
// test early.
struct MeasureScope {
  MeasureScope() {
    setCardTitleMeasure([](const QString& t) { return 10.0 * t.size(); });
  }
  ~MeasureScope() { setCardTitleMeasure({}); }
};
}  // namespace

TEST(CardClips, SizeFromTheHeightShareAndTitlesCappedToTheirRoom) {
  MeasureScope measure;
  Stage s;
  s.play(std::string(kThreeCards) +
         R"(, {"type": "card", "start": 0, "duration": 2, "sizeRel": {"w": 1, "h": 0},
                 "cardCombined": true, "cardTitle": "ABCDE"})");
  s.game.tick(0.1);
  s.game.tick(0);
  auto cards = s.shown<CutInCardComponent>();
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_NEAR(cards[0]->side, 500, 1e-9);  // no sizeRel: the whole view height
  EXPECT_NEAR(cards[0]->position().value().x(), 500, 1e-9);
  // A height share of 0 doesn't collapse the combination card: it gets 0.24 of the view height,
  // which is 120.
  EXPECT_NEAR(cards[3]->side, 0.24 * 500, 1e-9);
  // Three cards a quarter of the view apart: the longest title fits in 0.85 of that gap.
  EXPECT_NEAR(cards[0]->titleCap, 0.85 * 250 / 40, 1e-9);
  // The combination card's own title may use half the view.
  EXPECT_NEAR(cards[3]->titleCap, 500.0 / 50, 1e-9);
  EXPECT_EQ(cards[0]->glowColor, 0xFF50C0B0u);

  // With no measure set, title widths are unknown and the cap is infinite, meaning no limit. The
  // scope clears the measure again at the end.
  setCardTitleMeasure({});
  Stage plain;
  plain.play(kThreeCards);
  plain.game.tick(0.1);
  plain.game.tick(0);
  EXPECT_TRUE(std::isinf(plain.shown<CutInCardComponent>().at(0)->titleCap));
}

TEST(CardClips, EntranceDropsInWithTrailingGhosts) {
  // Up to 0.35 the counts fit at most three copies, each 0.035 s behind the one before, shown
  // while their own time is inside the 0.3 s entrance. At 0.12 they are at 0.085, 0.05 and 0.015.
  // At 0.39 the third would be at 0.285, yet no ghost is expected.
  struct Case {
    double t;
    std::size_t ghosts;
  } cases[] = {{0.02, 0}, {0.05, 1}, {0.08, 2}, {0.12, 3},
               {0.32, 3}, {0.35, 2}, {0.39, 0}, {0.5, 0}};
  for (const auto& c : cases) {
    // Each case needs a fresh stage, because ticks add up and c.t is measured from the start.
    Stage s;
    s.play(
        R"({"type": "card", "start": 0, "duration": 2, "entrance": {"preset": "fade", "seconds": 0.3},
                   "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0.5}]}})");
    s.game.tick(c.t);
    auto cards = s.shown<CutInCardComponent>();
    if (cards.empty()) {  // added this frame: mounted at the next
      s.game.tick(0);
      cards = s.shown<CutInCardComponent>();
    }
    ASSERT_EQ(cards.size(), 1u);
    const auto* card = cards.front();
    EXPECT_EQ(card->ghosts.size(), c.ghosts) << c.t;
    // The newest ghost that is still inside the entrance comes first (i = 1 has alpha 0.75).
    const std::size_t firstI = c.t >= 0.3 + 0.035 ? 4 - c.ghosts : 1;
    for (std::size_t i = 0; i < card->ghosts.size(); ++i)
      EXPECT_DOUBLE_EQ(card->ghosts[i].alpha, 1 - 0.25 * double(firstI + i)) << c.t;
    if (c.t < 0.3) {
      EXPECT_LT(card->position().value().y(), 250) << c.t;  // still dropping in
      if (!card->ghosts.empty()) {
        EXPECT_LT(card->ghosts[0].dy, 0);  // the ghost trails above
      }
    } else {
      EXPECT_NEAR(card->position().value().y(), 250, 1e-9);
    }
  }
  Stage s;
  s.play(R"({"type": "card", "start": 0, "duration": 2})");
  s.game.tick(0.05);
  s.game.tick(0.05);
  ASSERT_EQ(s.shown<CutInCardComponent>().size(), 1u);
  EXPECT_TRUE(s.shown<CutInCardComponent>().front()->ghosts.empty());
  EXPECT_EQ(s.shown<CutInCardComponent>().front()->entranceSeconds, 0);
}

TEST(CardClips, CombinationCardFliesToTheHostAndOthersFade) {
  Stage s;
  s.play(R"({"type": "card", "start": 0, "duration": 1, "cardCombined": true,
               "exit": {"preset": "fade", "seconds": 0.4},
               "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0.5}]}},
              {"type": "card", "start": 0, "duration": 1, "exit": {"preset": "fade", "seconds": 0.4},
               "keyframes": {"pos": [{"t": 0, "x": 0.2, "y": 0.5}]}})");
  s.game.tick(0.1);
  // The exit fills the last 0.4 s, from 0.6 to 1, so 0.95 is 0.875 of the way and k is about 0.67.
  // The combination card is then near (366, 283.5) with a side of about 182, still opaque, while
  // the other keeps its size and place and fades to about 0.33.
  s.game.tick(0.85);  // t = 0.95: k = easeInCubic(0.875)
  auto cards = s.shown<CutInCardComponent>();
  ASSERT_EQ(cards.size(), 2u);
  const double k = Curves::easeInCubic(1 - 0.05 / 0.4);
  // Toward the host's centre (300, 300), shrinking toward 5 %.
  EXPECT_NEAR(cards[0]->position().value().x(), 500 + (300 - 500) * k, 1e-6);
  EXPECT_NEAR(cards[0]->position().value().y(), 250 + (300 - 250) * k, 1e-6);
  EXPECT_NEAR(cards[0]->side, 500 * (1 - 0.95 * k), 1e-6);
  EXPECT_NEAR(cards[0]->opacity, 1, 1e-9);
  EXPECT_NEAR(cards[1]->opacity, 1 - k, 1e-6);
  EXPECT_NEAR(cards[1]->side, 500, 1e-9);
  s.game.tick(0.1);
  s.game.tick(0);
  EXPECT_TRUE(s.shown<CutInCardComponent>().empty());
}

TEST(CardClips, PlayerCardsPickTheirCardAndGlow) {
  auto cards = std::make_shared<CutInCards>();
  cards->fusedCard.title = "FUSED";
  cards->fusedCard.fused = true;
  cards->components = {CutInCard{"a", "FIRST", 1, 0, false, 0, 0},
                       CutInCard{"b", "SECOND", 2, 1, false, 0, 0}};
  cards->componentElements = {"fire", "wind"};
  TimelinePlayerOptions o;
  o.cards = cards;
  Stage s;
  // Component cards are numbered by start time, so the clip at 0.1 gets SECOND although it is
  // listed first. The combined clip also starts at 0 but takes no number; if it did, the clip at
  // 0.1 would be third and have no card.
  s.play(
      R"({"type": "card", "start": 0.1, "duration": 2}, {"type": "card", "start": 0, "duration": 2},
              {"type": "card", "start": 0.2, "duration": 2}, {"type": "card", "start": 0, "duration": 2,
               "cardCombined": true})",
      o);
  s.game.tick(0.3);
  s.game.tick(0);
  auto shown = s.shown<CutInCardComponent>();
  ASSERT_EQ(shown.size(), 3u);  // the third component card has no card to show
  std::map<QString, const CutInCardComponent*> byTitle;
  for (auto* c : shown) byTitle[c->card().title] = c;
  ASSERT_TRUE(byTitle.count("FIRST") && byTitle.count("SECOND") && byTitle.count("FUSED"));
  // Numbered by start: the clip starting at 0 is the first card.
  EXPECT_EQ(byTitle["FIRST"]->glowColor, abilityPalette("fire")->glow);
  EXPECT_EQ(byTitle["SECOND"]->glowColor, 0xFF50C0B0u);  // wind: the player's glow, here none
  EXPECT_TRUE(byTitle["FUSED"]->card().fused);
}

TEST(CardClips, CardDrawsNothingWhenTinyOrTransparent) {
  CutInCardComponent card(CutInCard{"", "", 0, 0, false, 0, 0});
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  for (auto [side, opacity, drawn] :
       {std::tuple{2.0, 1.0, false}, {40.0, 0.0, false}, {40.0, 1.0, true}}) {
    // The image is reused, so it must be cleared or the previous case's pixels would count as
    // drawn.
    img.fill(Qt::transparent);
    card.side = side;
    card.opacity = opacity;
    QPainter painter(&img);
    // Moves the origin to the middle of the image, where the pixel is sampled.
    painter.translate(32, 32);
    card.render(painter);
    painter.end();
    EXPECT_EQ(qAlpha(img.pixel(32, 32)) > 0, drawn) << side << " " << opacity;
  }
}

TEST(CardClips, ClipPaletteFollowsTheComponentCardItRefersTo) {
  auto cards = std::make_shared<CutInCards>();
  cards->components.resize(3);
  cards->componentElements = {"fire", "wind", "physical"};
  TimelinePlayerOptions o;
  o.cards = cards;
  o.palette = AbilityPalette{"own", 0, 0, 0, 0, 0};
  Stage s;
  // The card starts at 5 and no further time passes, so it never appears; the player is here only
  // to answer palette lookups for the separate clip below.
  auto* p = s.play(R"({"type": "card", "start": 5})", o);
  FxClip clip;
  const struct {
    int cardRef;
    // A reference of -1 or one past the last component keeps the player's palette. So do 1 and 2,
    // whose elements are wind and physical; only fire replaces it.
    const char* palette;
  } cases[] = {{-1, "own"}, {0, "fire"}, {1, "own"}, {2, "own"}, {3, "own"}};
  for (const auto& c : cases) {
    clip.cardRef = c.cardRef;
    ASSERT_NE(p->paletteOf(clip), nullptr);
    EXPECT_EQ(p->paletteOf(clip)->name, c.palette) << c.cardRef;
  }
  clip.cardRef = 0;
  EXPECT_EQ(p->paletteOf(clip), abilityPalette("fire").get());  // the table's row itself
}
