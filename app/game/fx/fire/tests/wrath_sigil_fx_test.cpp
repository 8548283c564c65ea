// The wrath sigil (reveal, rest, fade, burn-out), the spark storm's halves and end, the jump's
// landing, and the floor sigil light's reveal, pulse and kept picture.
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/filtered_cells.h"
#include "engine/game.h"
#include "engine/sprite.h"
#include "fx/fire/floor_sigil_light_visual.h"
#include "fx/fire/wrath_sigil_fx.h"
#include "fx/tests/fx_test_support.h"
#include "simulation/battle_action.h"

namespace grivvet::game {
namespace {

// The art is opaque to its corners, which lie outside the reveal's oval even when fully grown, so
// with this picture the clip is needed from first frame to last. Its 2:1 shape also fixes the
// sigil's height: width 110 gives 55.
QImage sigilArt() {
  QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

TEST(WrathSigil, RevealsRestsFadesAndBurnsOutNeverLater) {
  struct Case {
    const char* name;
    std::optional<double> restAt;
    double restAlpha;
    double at;
    double draw, rest, fade;
  };
  // With 5 s of life, the expected numbers follow from the clock alone. At 1.3 s, resting from 1.0
  // s, half of the 0.6 s ramp has passed, so the strength is 1 - 0.6 * 0.5 = 0.7. At 4.6 s there
  // are 0.4 s left of a 0.8 s fade, so fade is 0.5.
  const Case cases[] = {{"at 0 nothing shows", std::nullopt, 1, 0, 0, 1, 1},
                        {"half revealed", std::nullopt, 1, 0.25, 0.5, 1, 1},
                        {"without restAt restAlpha is ignored", std::nullopt, 0.2, 2, 1, 1, 1},
                        {"half way down to rest", 1.0, 0.4, 1.3, 1, 0.7, 1},
                        {"rested", 1.0, 0.4, 2.0, 1, 0.4, 1},
                        {"restAlpha 1 never dims", 1.0, 1, 2.0, 1, 1, 1},
                        {"fading in the last 0.8 s", std::nullopt, 1, 4.6, 1, 1, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    auto* sigil = game.add(std::make_unique<WrathSigilFx>(QPointF(100, 100), sigilArt(), Qt::red, 5,
                                                          110, c.restAt, c.restAlpha));
    EXPECT_EQ(sigil->size(), QSizeF(110, 55));
    if (c.at > 0) game.tick(c.at);
    EXPECT_NEAR(sigil->drawProgress(), c.draw, 1e-9);
    EXPECT_NEAR(sigil->restProgress(), c.rest, 1e-9);
    EXPECT_NEAR(sigil->fadeProgress(), c.fade, 1e-9);
    const QImage drawn = fxtest::renderAlone(*sigil, QPointF(100, 100));
    EXPECT_EQ(fxtest::drawnPixels(drawn) > 0, c.draw > 0);
  }

  Game game;
  auto* sigil = game.add(
      std::make_unique<WrathSigilFx>(QPointF(), sigilArt(), Qt::red, 5, 110, std::nullopt, 1));
  Component::Ref<WrathSigilFx> ref = sigil;
  game.tick(1);
  // Called at 1 s, burnOut moves the end from 5 to 1.8 s. The second call, at 1.6 s, would give
  // 2.4 s, and the smaller value wins.
  sigil->burnOut();
  EXPECT_NEAR(sigil->end(), 1.8, 1e-9);
  game.tick(0.6);
  sigil->burnOut();  // less than 0.8 s left: no change
  EXPECT_NEAR(sigil->end(), 1.8, 1e-9);
  game.tick(0.21);
  game.tick(0);
  EXPECT_FALSE(ref.get());
}

// Revealed, a sigil skips its oval clip only where the clip would cut nothing: the picture is
// the clipped one pixel for pixel, for art well inside the oval and for art out to its corners.
TEST(WrathSigil, RevealedSigilDrawsAsThroughItsOvalClip) {
  // The disc's farthest texel corner reaches about 0.87 of the way to the oval, so it can go
  // without the clip, while sigilArt's corners reach about 1.39 and keep it.
  QImage disc(64, 32, QImage::Format_ARGB32_Premultiplied);
  disc.fill(Qt::transparent);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const double u = (x + 0.5 - 32) / 28, v = (y + 0.5 - 16) / 13;
      if (u * u + v * v <= 1) disc.setPixel(x, y, 0xFFFFE0A0u);
    }
  // At unit scale the two widths fall on different sides of the two-pixel margin for the disc.
  // Width 110 gives a short half axis of 28 pixels and 0.87 + 0.07 stays below 1, so the clip is
  // skipped; width 37 gives 9.4 pixels and 0.87 + 0.21 goes over, so it is kept.
  for (const QImage& art : {disc, sigilArt()})
    for (const double width : {110.0, 37.0}) {
      Game game;
      auto* sigil = game.add(
          std::make_unique<WrathSigilFx>(QPointF(100, 100), art, Qt::red, 5, width, 1.0, 0.4));
      game.tick(2);  // revealed and resting
      ASSERT_EQ(sigil->drawProgress(), 1);
      const QImage drawn = fxtest::renderAlone(*sigil, QPointF(100.25, 80.5));
      QImage clipped(drawn.size(), drawn.format());
      clipped.fill(Qt::transparent);
      {
        QPainter p(&clipped);
        p.translate(QPointF(100.25, 80.5));
        const QRectF rect(QPointF(0, 0), sigil->size());
        clipFloorSigilReveal(p, rect, 1);
        // At 2 s the 0.6 s ramp from 1.0 s is over and the fade has not begun, so the strength is
        // restAlpha, 0.4.
        Sprite(art).render(p, rect, floorSigilLightPaint(Qt::red, 0.4));
      }
      EXPECT_GT(fxtest::drawnPixels(drawn), 0);
      EXPECT_EQ(drawn, clipped) << width;
    }
}

// Through its rest and fade the light's strength changes every frame: each frame shows what the
// sprite's filtered route draws at that strength, from one kept copy filtered again in place
// rather than a filtered copy of the whole image a strength.
TEST(WrathSigil, LightOfEveryStrengthDrawsAsTheFilteredSpriteWithoutCopies) {
  QImage art(64, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      art.setPixel(x, y, qPremultiply(qRgba(4 * x, 8 * y, 255 - 4 * x, (x * 7 + y * 13) % 256)));
  Game game;
  auto* sigil = game.add(std::make_unique<WrathSigilFx>(QPointF(100, 100), art,
                                                        QColor(255, 138, 43), 2.5, 110, 0.6, 0.4));
  int frames = 0;
  double last = -1;
  // The loop stops a frame short of the end, since a tick past it would remove the sigil that the
  // loop still reads.
  while (sigil->time() + 1.0 / 60 < sigil->end()) {
    game.tick(1.0 / 60);
    const double strength = sigil->fadeProgress() * sigil->restProgress();
    // Frames still being revealed are passed over because the reference is clipped at progress 1.
    // Frames with an unchanged strength are passed over too, so frames counts changes of strength.
    if (sigil->drawProgress() < 1 || strength == last) continue;
    last = strength;
    ++frames;
    // The counter is read on both sides of the sigil's own render and before the reference is
    // drawn, because the reference goes through the sprite's filtered route and may make copies
    // itself.
    const std::size_t copies = filteredCellCopies();
    const QImage drawn = fxtest::renderAlone(*sigil, QPointF(100, 80));
    EXPECT_EQ(filteredCellCopies(), copies);
    QImage expected(drawn.size(), drawn.format());
    expected.fill(Qt::transparent);
    {
      QPainter p(&expected);
      p.translate(QPointF(100, 80));
      const QRectF rect(QPointF(0, 0), sigil->size());
      clipFloorSigilReveal(p, rect, 1);
      Sprite(art).render(p, rect, floorSigilLightPaint(QColor(255, 138, 43), strength));
    }
    ASSERT_EQ(drawn, expected) << sigil->time();
  }
  EXPECT_GT(frames, 60);  // the rest's ramp and the fade, a strength a frame
}

TEST(WrathSparkStorm, ToneCoolsWithAgeAndNeverPassesTheLast) {
  struct Case {
    double u, sinA;
    int tone;
  };
  // A new tone comes each time 3.2 * u passes a whole number: 0.31 gives 0.992 and stays at 0,
  // 0.32 gives 1.024 and moves to 1. A negative sine, the half behind the fighter, adds one, so
  // 0.99 gives 3 in front and 4 behind.
  const Case cases[] = {{0, 0, 0},      {0, -0.1, 1},    {0.31, 0.5, 0}, {0.32, 0.5, 1},
                        {0.99, 0.5, 3}, {0.99, -0.5, 4}, {1.0, -1, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(WrathSparkStorm::toneIndex(c.u, c.sinA), c.tone) << c.u << " " << c.sinA;
}

// A fighter of priority 10 already settled in the game. The storm's rebirths and the jump's
// landing both ask whether the fighter is mounted, so the constructor ticks before a test begins;
// zero-length ticks leave the clocks at 0.
struct SigilStage {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* fighter;
  SigilStage() {
    game.resize(QSizeF(800, 600));
    fighter = game.addNew<fxtest::FakeFighter>(QPointF(400, 500), QSizeF(100, 200));
    fighter->setPriority(10);
    game.tick(0);
    game.tick(0);
  }
};

TEST(WrathSparkStorm, SplitsIntoHalvesAndEndsAfterOneLifeWithoutDuration) {
  SigilStage s;
  // With a duration of 0 the clock is past it from the start, so no spark is reborn and each lives
  // once. The fighter's 10 puts the storm at 9 and its front part at 12.
  auto* storm = s.game.add(std::make_unique<WrathSparkStorm>(s.fighter, 0.0, 3));
  Component::Ref<WrathSparkStorm> ref = storm;
  s.game.tick(0);
  EXPECT_EQ(storm->priority(), 9);
  ASSERT_TRUE(storm->front());
  EXPECT_EQ(storm->front()->priority(), 12);
  Component::Ref<Component> front = storm->front();
  s.game.tick(0.6);  // every spark born
  const auto back = storm->half(false), ahead = storm->half(true);
  int alive = 0;
  // The same age window as in half(), which may leave out more, as it also drops sparks whose size
  // has shrunk to nothing; hence the check below is for at most, not equal.
  for (const auto& sp : storm->sparks()) {
    const double age = storm->time() - sp.birth;
    alive += age >= 0 && age < sp.flight.life();
  }
  EXPECT_GT(back.size(), 0u);
  EXPECT_GT(ahead.size(), 0u);
  EXPECT_LE(int(back.size() + ahead.size()), alive);  // faded-out sparks are left out
  // Born within 0.5 s, one life of at most 1.8 s: gone by 2.3 s, its front part with it.
  for (int i = 0; i < 105; ++i) s.game.tick(1.0 / 60);
  s.game.tick(0);
  EXPECT_FALSE(ref.get());
  EXPECT_FALSE(front.get());
}

TEST(WrathSparkStorm, RebornUntilItsDurationThenEnds) {
  SigilStage s;
  auto* storm = s.game.add(std::make_unique<WrathSparkStorm>(s.fighter, 3.0, 5));
  Component::Ref<WrathSparkStorm> ref = storm;
  double t = 0;
  while (ref.get() && t < 2.9) {
    s.game.tick(1.0 / 60);
    t += 1.0 / 60;
  }
  EXPECT_TRUE(ref.get());  // still going at its duration's end
  int n = 0;
  // Rebirth stops once the clock reaches 3 s, so the last spark dies by about 4.8 s. Three more
  // seconds from 2.9 s reach 5.9 s, enough for that, and the bound keeps a storm that does not end
  // from hanging the test.
  while (ref.get() && n < 60 * 3) {
    s.game.tick(1.0 / 60);
    ++n;
  }
  EXPECT_FALSE(ref.get());  // the last lives are at most 1.8 s
}

TEST(WrathSigilJump, LandsAfterTheJumpOnlyWhenTheFighterIsStillThere) {
  const auto action = BattleAction::getById("wrath_sigil");
  ASSERT_TRUE(action);
  for (bool leaves : {false, true}) {
    SCOPED_TRACE(leaves);
    SigilStage s;
    std::vector<QString> cues;
    int detonated = 0;
    playWrathSigilJump(
        s.game, s.fighter, *action, [&](const QString& c) { cues.push_back(c); },
        [&] { ++detonated; }, 4);
    EXPECT_EQ(cues, std::vector<QString>{"jump"});
    if (leaves) s.fighter->removeFromParent();
    s.game.tick(0.79);
    EXPECT_EQ(detonated, 0);
    s.game.tick(0.02);
    s.game.tick(0);
    EXPECT_EQ(detonated, leaves ? 0 : 1);
    EXPECT_EQ(cues.size(), leaves ? 1u : 2u);
    // The storm is looked for rather than the sigil because the landing adds it whether or not the
    // sigil's picture could be loaded.
    EXPECT_EQ(s.game.firstChildOfType<WrathSparkStorm>() != nullptr, !leaves);
  }
}

TEST(FloorSigilLight, RevealsFromNothingAndPulsesDownToThreeQuarters) {
  Game game;
  QImage frame(32, 32, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor(200, 200, 200));
  auto* light = game.add(std::make_unique<FloorSigilLightVisual>(
      SpriteAnimation::uniform({Sprite(frame)}, 0.1, Loop::Yes), QColor(0, 255, 0),
      QSizeF(64, 64)));
  game.tick(0);
  EXPECT_EQ(light->revealProgress(), 0);
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(*light, QPointF(100, 100))), 0);
  // Runs the clock forward only, so times must be asked for in rising order. The slack of 1e-9
  // keeps the summed 0.05 s steps from taking one too many. Pixel (132, 132) is the middle of a 64
  // by 64 light whose corner is at (100, 100).
  auto greenAt = [&](double t) {
    while (light->time() + 1e-9 < t) game.tick(0.05);
    return qGreen(fxtest::renderAlone(*light, QPointF(100, 100)).pixel(132, 132));
  };
  const int full = greenAt(1.6), low = greenAt(2.4);
  EXPECT_NEAR(light->revealProgress(), 1, 1e-9);
  EXPECT_GT(full, 0);
  EXPECT_NEAR(double(low) / full, 0.75, 0.03);
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {

// A cell of varied colours, part of it translucent and part clear.
QImage patternedCell(int hue) {
  QImage cell(32, 32, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int alpha = y < 8 ? 0 : y < 16 ? 40 + 6 * x : 255;
      cell.setPixel(
          x, y,
          qPremultiply(QColor::fromHsv((hue + 11 * x + 7 * y) % 360, 200, 230, alpha).rgba()));
    }
  return cell;
}

QImage stage() {
  QImage img(160, 120, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(90, 60, 140));
  return img;
}

// The light drawn over a dusky stage with its top-left corner at `corner`, scaled by (sx, 1).
// Under a clip the painter cannot vouch for, the light takes the direct draw: the reference.
QImage drawLight(FloorSigilLightVisual& light, QPointF corner, double sx, bool direct,
                 QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage img = stage().convertToFormat(format);
  {
    QPainter p(&img);
    if (direct) p.setClipRect(img.rect());
    p.translate(corner);
    p.scale(sx, 1);
    light.render(p);
  }
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Returns the largest difference in one channel of one pixel, 0 meaning that the pixels read the
// same. It walks over a's size, so b must be at least as large.
int largestChannelGap(const QImage& a, const QImage& b) {
  int gap = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      gap = std::max({gap, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                      std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return gap;
}

TEST(FloorSigilLight, RevealedLightMatchesTheDirectDrawPixelForPixel) {
  struct Case {
    const char* name;
    QSizeF size;
    double sx;
    QPointF corner;
    double at;  // seconds: the pulse's strength
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
  };
  const Case cases[] = {
      {"twice the cell, full strength", {64, 64}, 1, {40, 30}, 1.6},
      {"wide and flat, weakest pulse", {96, 40}, 1, {30, 50}, 2.4},
      {"mirrored", {96, 40}, -1, {130, 50}, 2.0},
      {"shrunk below the cell", {24, 20}, 1, {10, 10}, 1.0},
      {"past the image's edge", {96, 64}, 1, {100, 90}, 1.6},
      {"on an opaque surface", {96, 40}, 1, {30, 50}, 2.2, QImage::Format_RGB32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    auto* light = game.add(std::make_unique<FloorSigilLightVisual>(
        SpriteAnimation::uniform({Sprite(patternedCell(0))}, 0.1, Loop::Yes), QColor(255, 140, 40),
        c.size));
    while (light->time() + 1e-9 < c.at) game.tick(0.05);
    const QImage kept = drawLight(*light, c.corner, c.sx, false, c.format);
    const QImage direct = drawLight(*light, c.corner, c.sx, true, c.format);
    // Without this, two routes that both drew nothing would agree and the test would pass.
    EXPECT_GT(largestChannelGap(kept, stage()), 40);
    EXPECT_EQ(largestChannelGap(kept, direct), 0);
  }
}

TEST(FloorSigilLight, FractionalCornerDrawsAsAtTheNearestWholePixel) {
  Game game;
  auto* light = game.add(std::make_unique<FloorSigilLightVisual>(
      SpriteAnimation::uniform({Sprite(patternedCell(0))}, 0.1, Loop::Yes), QColor(80, 200, 255),
      QSizeF(64, 48)));
  while (light->time() < 1) game.tick(0.05);
  // Both corners round to (40, 30): 40.3 and 30.45 go down, 39.6 and 29.7 go up.
  for (const QPointF corner : {QPointF(40.3, 30.45), QPointF(39.6, 29.7)})
    EXPECT_EQ(largestChannelGap(drawLight(*light, corner, 1, false),
                                drawLight(*light, QPointF(40, 30), 1, true)),
              0);
}

// The kept pictures follow the animation's cell, the colour and the size.
TEST(FloorSigilLight, KeptLightFollowsCellColourAndSize) {
  Game game;
  QImage sheet(64, 32, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  {
    QPainter p(&sheet);
    p.drawImage(0, 0, patternedCell(0));
    p.drawImage(32, 0, patternedCell(180));
  }
  const SpriteSheet cells(sheet, 32);
  // Cold differs from warm in colour alone and wide in size alone, so a kept picture shared by
  // mistake would show as a wrong match.
  auto* warm = game.add(std::make_unique<FloorSigilLightVisual>(
      cells.animation(0, 2, 0.2, Loop::Yes), QColor(255, 140, 40), QSizeF(64, 48)));
  auto* cold = game.add(std::make_unique<FloorSigilLightVisual>(
      cells.animation(0, 2, 0.2, Loop::Yes), QColor(40, 140, 255), QSizeF(64, 48)));
  auto* wide = game.add(std::make_unique<FloorSigilLightVisual>(
      cells.animation(0, 2, 0.2, Loop::Yes), QColor(255, 140, 40), QSizeF(96, 48)));
  std::vector<QImage> seen;
  for (int step = 0; step < 3; ++step) {  // cells A, B, A
    while (warm->time() + 1e-9 < 1.0 + 0.2 * step) game.tick(0.05);
    for (auto* light : {warm, cold, wide}) {
      const QImage kept = drawLight(*light, QPointF(20, 20), 1, false);
      EXPECT_EQ(largestChannelGap(kept, drawLight(*light, QPointF(20, 20), 1, true)), 0)
          << "step " << step;
      // Pictures are stored light by light within a step, so index 3 is warm again one step later,
      // and 1 and 2 are cold and wide at step 0.
      seen.push_back(kept);
    }
  }
  EXPECT_NE(seen[0], seen[3]);  // the second cell shows
  EXPECT_NE(seen[0], seen[1]);  // so does the other colour
  EXPECT_NE(seen[0], seen[2]);  // and the other size
}

}  // namespace
}  // namespace grivvet::game
