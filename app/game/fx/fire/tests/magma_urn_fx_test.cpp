// The magma urn: shard segmentation along glowing cracks, the art's atlas and masks, the texel
// sprite batch, the throw's schedule and flight, the break and the pour on a scene.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <set>

#include "components/fighter_component.h"
#include "engine/game.h"
#include "fx/fire/magma_urn_fx.h"
#include "fx/fire/procedural_fireball.h"
#include "tests/scene_test_support.h"

namespace grivvet::game {
namespace {

constexpr QRgb kPlain = 0xFF4A6070u;  // a dark slate: opaque, not glowing
constexpr QRgb kGlow = 0xFFE6604Eu;   // a bright red-orange crack
constexpr double kUrnStep = 1.0 / 60;

QImage picture(int w, int h, QRgb fill = 0) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(QColor::fromRgba(fill));
  return image;
}

std::pair<std::vector<std::int32_t>, int> segment(const QImage& image, int w = -1, int h = -1) {
  return segmentUrnShards(image.constBits(), int(image.bytesPerLine() / 4),
                          w < 0 ? image.width() : w, h < 0 ? image.height() : h);
}

TEST(MagmaUrnShards, GlowingPixelsAndTransparencyDecideTheShards) {
  struct Case {
    const char* name;
    QImage image;
    int shards;
  };
  QImage glowOnly = picture(8, 8, kGlow);
  QImage small = picture(3, 2, kPlain);  // six opaque pixels: six seeds, then none farther
  QImage faint = picture(20, 20, 0x7F4A6070u);
  const Case cases[] = {{"transparent", picture(10, 10), 0},
                        {"alpha below 128", faint, 0},
                        {"only glowing pixels", glowOnly, 0},
                        {"fewer opaque pixels than 16", small, 6},
                        {"no glowing pixels", picture(20, 20, kPlain), 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [labels, count] = segment(c.image);
    EXPECT_EQ(count, c.shards);
    for (std::int32_t l : labels) {
      if (c.shards == 0) {
        EXPECT_EQ(l, -1);
      } else {
        EXPECT_GE(l, 0);  // every opaque pixel is reachable here
        EXPECT_LT(l, c.shards);
      }
    }
  }
}

TEST(MagmaUrnShards, RegionsMeetAlongTheCracks) {
  // A block cut by a slanting crack two pixels wide: crossing it costs more than reaching any
  // pixel from a seed on its own side, so no shard holds plain pixels of both sides.
  QImage image = picture(40, 40, kPlain);
  for (int y = 0; y < 40; ++y)
    for (int x : {8 + y / 2, 9 + y / 2}) image.setPixelColor(x, y, kGlow);
  auto [labels, count] = segment(image);
  ASSERT_EQ(count, 16);
  std::vector<std::set<int>> sides(16);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int line = 8 + y / 2;
      if (x == line || x == line + 1) continue;
      sides[std::size_t(labels[std::size_t(y * 40 + x)])].insert(x < line ? 0 : 1);
    }
  for (const auto& s : sides) EXPECT_LE(s.size(), 1u);
}

TEST(MagmaUrnShards, UnreachablePixelsAndStrideOfASheet) {
  // Frame 12 x 6 at the top-left of a wider sheet; the sheet's other pixels are not read.
  QImage sheet = picture(30, 6, kPlain);
  for (int y = 0; y < 6; ++y)
    for (int x = 6; x < 12; ++x) sheet.setPixelColor(x, y, QColor::fromRgba(0));
  sheet.setPixelColor(9, 3, kGlow);  // a glowing island that no seed can reach
  auto [labels, count] = segment(sheet, 12, 6);
  ASSERT_EQ(labels.size(), 72u);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(labels[3 * 12 + 9], -1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_GE(labels[std::size_t(y * 12 + x)], 0);
}

TEST(MagmaUrnShards, TiesGoToTheSeedThatArrivesFirst) {
  // Two plain ends joined by glowing pixels: the middle one is reached at the same cost from
  // both seeds and goes to the first.
  QImage row = picture(5, 1, kGlow);
  row.setPixelColor(0, 0, kPlain);
  row.setPixelColor(4, 0, kPlain);
  auto [labels, count] = segment(row);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(labels, (std::vector<std::int32_t>{0, 0, 0, 1, 1}));
}

// A 24 x 24 urn frame (a disc of plain pixels crossed by two cracks) beside a second frame.
QImage urnSheet() {
  QImage sheet = picture(48, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) {
      const double dx = (x % 24) - 11.5, dy = y - 12.5;
      if (dx * dx + dy * dy < 100) sheet.setPixel(x, y, QColor(70 + x, 90, 110).rgba());
    }
  for (int i = 0; i < 24; ++i) {
    if (QColor::fromRgba(sheet.pixel(i, 12)).alpha()) sheet.setPixelColor(i, 12, kGlow);
    if (QColor::fromRgba(sheet.pixel(12, i)).alpha()) sheet.setPixelColor(12, i, kGlow);
  }
  return sheet;
}

TEST(MagmaUrnArt, PacksEveryShardsPixelsAndNestsTheHoles) {
  const QImage sheet = urnSheet();
  auto art = buildMagmaUrnArt(sheet, 24, 24);
  ASSERT_TRUE(art);
  const QImage rgba = sheet.convertToFormat(QImage::Format_RGBA8888);
  auto [labels, count] = segment(rgba, 24, 24);
  ASSERT_EQ(int(art->shards.size()), count);
  EXPECT_EQ(art->frame, QRectF(0, 0, 24, 24));
  EXPECT_EQ(art->atlas.width(), 256);
  // Box of all labelled pixels: x and y 2..21 (the disc of radius 10 about 11.5/12.5).
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      if (labels[std::size_t(y * 24 + x)] >= 0) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_DOUBLE_EQ(art->centreX, (minX + maxX + 1) / 2.0);
  EXPECT_DOUBLE_EQ(art->centreY, (minY + maxY + 1) / 2.0);

  const QImage atlas = art->atlas.convertToFormat(QImage::Format_RGBA8888);
  for (std::size_t s = 0; s < art->shards.size(); ++s) {
    const UrnShard& u = art->shards[s];
    SCOPED_TRACE(s);
    EXPECT_LE(u.atlasRect.right(), 256);
    EXPECT_LE(u.atlasRect.bottom(), atlas.height());
    EXPECT_GE(u.meanX, u.minX);
    EXPECT_GE(u.meanY, u.minY);
    // Boxes two pixels apart: no pixel of one shard's box touches another's.
    for (std::size_t o = s + 1; o < art->shards.size(); ++o)
      EXPECT_FALSE(u.atlasRect.adjusted(-1, -1, 1, 1).intersects(art->shards[o].atlasRect));
    // Every pixel of the shard's label sits at its place with its colour and full alpha.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        if (labels[std::size_t(y * 24 + x)] != int(s)) continue;
        const QPoint at =
            u.atlasRect.topLeft().toPoint() + QPoint(x, y) - QPoint(int(u.minX), int(u.minY));
        const QColor want = rgba.pixelColor(x, y), got = atlas.pixelColor(at);
        EXPECT_EQ(got.rgb(), want.rgb());
        EXPECT_EQ(got.alpha(), 255);
      }
  }

  int previous = 0;
  for (int k = 0; k < 8; ++k) {
    const QImage& mask = art->holes[std::size_t(k)];
    ASSERT_EQ(mask.size(), QSize(64, 64));
    int opaque = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool on = qAlpha(mask.pixel(x, y)) == 255;
        opaque += on;
        if (k > 0 && qAlpha(art->holes[std::size_t(k - 1)].pixel(x, y)) == 255) {
          EXPECT_TRUE(on);
        }
      }
    EXPECT_GT(opaque, previous);
    EXPECT_NEAR(opaque / 4096.0, (k + 1) / 8.0, 0.04);
    previous = opaque;
  }
  EXPECT_EQ(previous, 4096);
}

TEST(MagmaUrnArt, ATransparentFrameHasNoShardsAndNoPixelsNoArt) {
  auto empty = buildMagmaUrnArt(picture(16, 16), 16, 16);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->shards.empty());
  EXPECT_FALSE(buildMagmaUrnArt(QImage(), 16, 16));
  EXPECT_FALSE(buildMagmaUrnArt(picture(8, 8), 16, 16));
}

TEST(TexelSprites, GrowsByDoublingAndTurnsAboutTheAnchor) {
  TexelSprites batch;
  EXPECT_EQ(batch.transforms().size(), 96u);
  for (int i = 0; i < 24; ++i) batch.add(QRectF(i, 0, 4, 2), 0.1 * i, 10.7 + i, 5.2, 2, 1, 1);
  const std::vector<float> before = batch.transforms();
  batch.add(QRectF(0, 0, 4, 2), 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(batch.count(), 25);
  EXPECT_EQ(batch.transforms().size(), 192u);
  EXPECT_EQ(batch.sources().size(), 192u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), batch.transforms().begin()));
  // The anchor lands on the floored point, whatever the angle and scale.
  for (int i = 0; i < 24; ++i) {
    const float* t = batch.transforms().data() + 4 * i;
    EXPECT_NEAR(t[0] * 2 - t[1] * 1 + t[2], 10 + i, 1e-4);
    EXPECT_NEAR(t[1] * 2 + t[0] * 1 + t[3], 5, 1e-4);
  }
  batch.clear();
  EXPECT_EQ(batch.count(), 0);
  EXPECT_TRUE(std::isinf(batch.bounds().left()));
}

int opaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}

TEST(TexelSprites, FlushDrawsOnTheTexelGridAndHolesErase) {
  QImage sprite(4, 4, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::red);
  QImage solid(64, 64, QImage::Format_ARGB32_Premultiplied);
  solid.fill(Qt::black);
  struct Case {
    const char* name;
    const QImage* holes;
    int pixels;
  };
  const Case cases[] = {{"plain", nullptr, 4 * 4 * 9}, {"every hole", &solid, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.scale(2, 2);  // ignored: the batch draws in device pixels
    TexelSprites batch;
    batch.add(QRectF(0, 0, 4, 4), 0, 5.9, 3.2, 0, 0, 1);
    batch.flush(painter, sprite, 3, c.holes);
    painter.end();
    EXPECT_EQ(opaquePixels(frame), c.pixels);
    if (!c.holes) {
      EXPECT_EQ(qAlpha(frame.pixel(15, 9)), 255);  // texel (5, 3) at three pixels a texel
      EXPECT_EQ(qAlpha(frame.pixel(14, 9)), 0);
    }
  }
}

struct Cues {
  std::vector<std::pair<QString, double>> seen;
  MagmaUrnThrow* urn = nullptr;
  std::function<void(const QString&)> fn() {
    return [this](const QString& c) { seen.emplace_back(c, urn ? urn->time() : -1); };
  }
  std::vector<QString> names() const {
    std::vector<QString> n;
    for (const auto& s : seen) n.push_back(s.first);
    return n;
  }
};

class MagmaUrnThrowTest : public ::testing::Test {
 protected:
  // The art is process-wide: each test starts without it and gives back what it found.
  void SetUp() override {
    saved = magmaUrnArt();
    setMagmaUrnArtForTest(nullptr);
  }
  void TearDown() override { setMagmaUrnArtForTest(saved); }
  std::shared_ptr<const MagmaUrnArt> saved;
  MagmaUrnThrow* urnOf(int direction = 1, std::function<void()> onBreak = {}) {
    auto urn = std::make_unique<MagmaUrnThrow>(
        cues.fn(), QPointF(200, 300), QPointF(700, 250), 256, direction,
        [this] { cues.seen.emplace_back("(throw callback)", cues.urn->time()); },
        onBreak ? onBreak : [this] { cues.seen.emplace_back("(pour)", cues.urn->time()); }, 4);
    cues.urn = game.add(std::move(urn));
    return cues.urn;
  }
  Game game;
  Cues cues;
};

TEST_F(MagmaUrnThrowTest, CuesAtSixtyFramesASecond) {
  MagmaUrnThrow* urn = urnOf();
  Component::Ref<MagmaUrnThrow> ref = urn;
  for (int i = 0; i < 120 && ref.get(); ++i) game.tick(kUrnStep);
  const std::vector<QString> order = {"form",  "appear", "throw", "(throw callback)",
                                      "break", "(pour)"};
  ASSERT_EQ(cues.names(), order);
  EXPECT_NEAR(cues.seen[0].second, kUrnStep, 1e-9);
  EXPECT_NEAR(cues.seen[1].second, 0.7, kUrnStep);
  EXPECT_GE(cues.seen[1].second, 0.7);
  EXPECT_NEAR(cues.seen[2].second, 1.15, kUrnStep);
  EXPECT_NEAR(cues.seen[4].second, 1.77, kUrnStep);
  EXPECT_EQ(cues.seen[4].second, cues.seen[5].second);
  // Without art the urn breaks into nothing and leaves in the frame of its break.
  EXPECT_FALSE(ref.get());
}

TEST_F(MagmaUrnThrowTest, OneLongFramePassesEveryStepInOrder) {
  urnOf();
  game.tick(2.0);
  const std::vector<QString> order = {"form",  "appear", "throw", "(throw callback)",
                                      "break", "(pour)"};
  EXPECT_EQ(cues.names(), order);
}

TEST_F(MagmaUrnThrowTest, ChargeFireballFormsAtTheHoverAndGoesQuietlyAtAppear) {
  MagmaUrnThrow* urn = urnOf();
  game.tick(kUrnStep);
  game.tick(kUrnStep);  // children join on the next update
  ASSERT_TRUE(urn->anchor());
  EXPECT_EQ(urn->anchor()->position().value(), urn->hoverAt());
  auto* ball = game.firstChildOfType<ProceduralFireball>();
  ASSERT_TRUE(ball);
  EXPECT_TRUE(ball->options().charge);
  EXPECT_TRUE(ball->options().chargeGrowByTime);
  EXPECT_DOUBLE_EQ(ball->options().growSeconds, 0.63);
  EXPECT_DOUBLE_EQ(ball->options().chargeScale, 1.8);
  EXPECT_DOUBLE_EQ(ball->options().gatherBoost, 2.2);
  EXPECT_EQ(ball->options().priority, 100);
  for (int i = 0; i < 45; ++i) game.tick(kUrnStep);
  EXPECT_TRUE(urn->appeared());
  EXPECT_FALSE(urn->anchor());
  EXPECT_FALSE(ball->exploded());
}

TEST_F(MagmaUrnThrowTest, FlightArcsAndTurnsWithTheDirection) {
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    MagmaUrnThrow* urn = urnOf(direction);
    EXPECT_DOUBLE_EQ(urn->hoverAt().x(), 200 + direction * 25.6);
    EXPECT_DOUBLE_EQ(urn->hoverAt().y(), 300 - 0.08 * 256);
    const QPointF from = urn->hoverAt() + QPointF(0, urn->bob(1.15));
    const QPointF mid = (from + QPointF(700, 250)) / 2;
    EXPECT_NEAR(urn->pose(0.5).position.x(), mid.x(), 1e-9);
    EXPECT_NEAR(urn->pose(0.5).position.y(), mid.y() - 0.55 * 256, 1e-9);
    EXPECT_EQ(urn->pose(1).position, QPointF(700, 250));
    EXPECT_EQ(urn->pose(0).position, from);
    EXPECT_NEAR(urn->pose(1).angle, direction * 0.6 * 2 * M_PI, 1e-12);
    EXPECT_GT(direction * urn->pose(0.3).angle, 0);
    urn->removeFromParent();
  }
}

TEST_F(MagmaUrnThrowTest, ShardsFlyFadeThroughTheMasksAndTheUrnLeavesAfterTheLast) {
  auto art = buildMagmaUrnArt(urnSheet(), 24, 24);
  ASSERT_TRUE(art && !art->shards.empty());
  setMagmaUrnArtForTest(art);
  MagmaUrnThrow* urn = urnOf();
  Component::Ref<MagmaUrnThrow> ref = urn;
  auto drawn = [&] {
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    urn->render(painter);
    painter.end();
    return opaquePixels(frame);
  };
  game.tick(0.5);
  EXPECT_EQ(drawn(), 0);  // only the charge fireball before the urn appears
  game.tick(0.5);
  EXPECT_GT(drawn(), 0);
  while (!urn->broken()) game.tick(kUrnStep);
  ASSERT_EQ(urn->shards().size(), art->shards.size());
  double longest = 0;
  for (const auto& s : urn->shards()) {
    EXPECT_GE(s.life, 0.35);
    EXPECT_LT(s.life, 0.65);
    longest = std::max(longest, s.life);
    // Each shard starts where its pixels were in the turned urn, 0.7 texel an art pixel.
    const double a = urn->pose(1).angle, rx = s.shard.meanX - art->centreX,
                 ry = s.shard.meanY - art->centreY;
    EXPECT_NEAR(s.x - 700, (rx * std::cos(a) - ry * std::sin(a)) * 0.7, 1e-9);
    EXPECT_NEAR(s.y - 250, (rx * std::sin(a) + ry * std::cos(a)) * 0.7, 1e-9);
  }
  EXPECT_GT(drawn(), 0);
  // The last mask erases everything from 0.59 s after the break.
  const double breakAt = urn->time();
  while (ref.get() && urn->time() < breakAt + 0.6) game.tick(kUrnStep);
  if (ref.get()) {
    EXPECT_EQ(drawn(), 0);
  }
  while (ref.get() && urn->time() < breakAt + longest - 1e-9) game.tick(kUrnStep);
  game.tick(kUrnStep);
  game.tick(kUrnStep);
  EXPECT_FALSE(ref.get());
}

TEST(MagmaUrnSpawn, PoursThePoolUnderTheTargetAtTheBreak) {
  using namespace grivvet::game::testing;
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  rig.seconds(0.5);
  FighterComponent* caster = rig.game->p1View();
  FighterComponent* target = rig.game->p2View();
  ASSERT_TRUE(caster && target);
  std::vector<QString> order;
  bool poolMountedAtBind = true;
  LavaPool* bound = nullptr;
  MagmaUrnThrow* urn = spawnMagmaUrn(
      *rig.game, caster, [&](const QString& c) { order.push_back(c); }, {caster, target},
      QPointF(30, -80), [&] { order.push_back("(spawn)"); },
      [&](LavaPool& pool) {
        bound = &pool;
        poolMountedAtBind = pool.isMounted();
      },
      target, [] { return true; });
  ASSERT_TRUE(urn);
  EXPECT_EQ(urn->hoverAt().x(), caster->x() + 30 + 0.1 * caster->width());
  const QPointF centre = magmaUrnPoolCentre(target);
  EXPECT_EQ(urn->pose(1).position, centre - QPointF(0, 0.62 * target->height()));
  rig.seconds(2.0);
  const std::vector<QString> want = {"form", "appear", "throw", "break", "(spawn)", "pour"};
  EXPECT_EQ(order, want);
  ASSERT_TRUE(bound);
  EXPECT_FALSE(poolMountedAtBind);
  EXPECT_TRUE(bound->isMounted());
  ASSERT_FALSE(bound->fronts().empty());
  EXPECT_EQ(bound->fronts().front()->fighter(), target);
}

}  // namespace
}  // namespace grivvet::game
