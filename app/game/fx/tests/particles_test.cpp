#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>
#include <vector>

#include "canvas/cache_registry.h"
#include "canvas/layer_buffers.h"
#include "canvas/layer_erase.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/position_component.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particle_flight.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// A sheet of `rows` x `cols` cells of 63 x 65, each with an opaque w x h block at (x0, y0).
QImage sheetImage(int rows, int cols, int x0 = 20, int y0 = 30, int w = 11, int h = 5) {
  QImage img(cols * kSparkCellW, rows * kSparkCellH, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      p.fillRect(QRect(c * kSparkCellW + x0, r * kSparkCellH + y0, w, h), Qt::white);
  return img;
}

struct Owner : PositionComponent {
  std::function<void(QPainter&)> draw;
  void render(QPainter& p) override {
    if (draw) draw(p);
  }
};

struct Scene {
  Game game;
  Owner* owner;
  QImage frame{200, 200, QImage::Format_ARGB32_Premultiplied};
  Scene() {
    game.resize(QSizeF(200, 200));
    owner = game.addNew<Owner>();
    owner->setPriority(7);
    game.tick(0);
  }
  void step() {
    game.tick(1.0 / 60);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    game.paint(p);
  }
  ParticleLayer* layer(int priority) { return particleLayerOf(&game, priority); }
  // A standing depth zone on layer 21 whose fighter is cut out of the particles over it.
  template <class Fighter>
  void addZoneOf(Fighter* fighter) {
    addParticleDepthZone(&game, {[] {
                                   return ParticleDepthZone::Bounds{50, 150, 120};
                                 },
                                 [] { return 21; }, [] { return true; }, fighter});
  }
};

}  // namespace

TEST(SparkArt, CellsAreMeasuredFromTheVisiblePixels) {
  QImage img = sheetImage(2, 10);
  // Row 1, cell 1: empty; one pixel of alpha 127 and one of 128 in row 0 cell 2.
  {
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(kSparkCellW, kSparkCellH, kSparkCellW, kSparkCellH), Qt::transparent);
    p.fillRect(QRect(2 * kSparkCellW, 0, kSparkCellW, kSparkCellH), Qt::transparent);
  }
  img.setPixelColor(2 * kSparkCellW + 5, 7, QColor(255, 0, 0, 127));
  img.setPixelColor(2 * kSparkCellW + 9, 8, QColor(255, 0, 0, 128));
  const SparkArt* art = sparkArtOf(img);
  ASSERT_NE(art, nullptr);
  ASSERT_EQ(art->cells.size(), 2u);
  EXPECT_EQ(art->cells[0].size(), 8u);  // 10 cells wide, 8 analysed
  const SparkCell c = art->cell(0, 0);
  EXPECT_FLOAT_EQ(c.cx, 25.5f);  // (20 + 30 + 1) / 2
  EXPECT_FLOAT_EQ(c.cy, 32.5f);  // (30 + 34 + 1) / 2
  EXPECT_FLOAT_EQ(c.extent, 11.f);
  const SparkCell empty = art->cell(1, 1);
  EXPECT_FLOAT_EQ(empty.cx, 31.5f);
  EXPECT_FLOAT_EQ(empty.extent, 63.f);
  EXPECT_FLOAT_EQ(art->cell(0, 9).extent, 63.f);  // beyond the analysed cells
  const SparkCell single = art->cell(0, 2);
  EXPECT_FLOAT_EQ(single.extent, 1.f);
  EXPECT_FLOAT_EQ(single.cx, 9.5f);
  EXPECT_EQ(qAlpha(art->color.pixel(2 * kSparkCellW + 5, 7)), 0);
  EXPECT_EQ(qAlpha(art->color.pixel(2 * kSparkCellW + 9, 8)), 255);
  EXPECT_EQ(qGray(art->grey.pixel(2 * kSparkCellW + 9, 8)) > 0, true);
}

TEST(ParticleLayers, DrawnByTheLayerOfTheTopLevelPriorityOneFrameLater) {
  Scene s;
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  ParticleOptions o;
  o.tint = QColor(Qt::red);
  s.owner->draw = [&](QPainter& p) {
    drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 100, 256, 9, o);
  };
  s.step();  // queued during this render
  ParticleLayer* layer = s.layer(7);
  EXPECT_EQ(layer->priority(), 7);
  EXPECT_EQ(qAlpha(s.frame.pixel(100, 100)), 0);  // not drawn yet
  s.owner->draw = nullptr;
  s.step();  // the layer swaps and draws
  EXPECT_EQ(layer->queuedForDraw(), 1);
  EXPECT_EQ(s.frame.pixelColor(100, 100), QColor(Qt::red));
  EXPECT_EQ(qAlpha(s.frame.pixel(110, 100)), 0);
  s.step();
  EXPECT_EQ(qAlpha(s.frame.pixel(100, 100)), 0);  // drawn exactly once
}

// The texels the layers share are a battle's: given back when it ends, and taken again, clear,
// by the next battle's sparks.
TEST(ParticleLayers, TheirTexelsGoWithTheBattleAndComeBackClear) {
  Scene s;
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  ParticleOptions o;
  o.tint = QColor(Qt::red);
  for (int battle = 0; battle < 2; ++battle) {
    s.owner->draw = [&](QPainter& p) {
      drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 100, 256, 9, o);
    };
    s.step();
    s.owner->draw = nullptr;
    s.step();
    EXPECT_EQ(s.frame.pixelColor(100, 100), QColor(Qt::red)) << "battle " << battle;
    EXPECT_EQ(qAlpha(s.frame.pixel(120, 100)), 0) << "battle " << battle;
    EXPECT_GT(CacheRegistry::bytesOf("particle texels"), 0u);
    CacheRegistry::release(CacheRegistry::Scope::battle);
    EXPECT_EQ(CacheRegistry::bytesOf("particle texels"), 0u);
  }
}

// The layer keeps its texel raster between frames: what one frame drew there, turned and scaled
// sprites included, must be gone when the next frame's batch lands elsewhere on it.
TEST(ParticleLayers, AFrameShowsNothingOfTheLastOnesSprites) {
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto queueFirst = [&](Scene& s, QPainter& p) {
    ParticleOptions o;
    o.tint = QColor(Qt::green);
    const double spots[][4] = {{20, 30, 0.7, 14}, {170, 160, 2.1, 22}, {90, 180, 0, 6}};
    for (const auto& d : spots)
      drawParticle(p, sheet, 0, s.owner, 0, d[2], d[0], d[1], 256, d[3], o);
  };
  auto queueSecond = [&](Scene& s, QPainter& p) {
    ParticleOptions o;
    o.tint = QColor(Qt::red);
    drawParticle(p, sheet, 0, s.owner, 0, 0.4, 60, 70, 256, 12, o);
    drawParticle(p, sheet, 0, s.owner, 0, 0, 140, 120, 256, 9, o);
  };
  // Both ways round: the wide batch first, and the narrow one first (the wide raster then lies
  // over texels the narrow one wrote at another row width).
  for (const bool wideFirst : {true, false}) {
    auto before = [&](Scene& s, QPainter& p) { wideFirst ? queueFirst(s, p) : queueSecond(s, p); };
    auto after = [&](Scene& s, QPainter& p) { wideFirst ? queueSecond(s, p) : queueFirst(s, p); };
    Scene kept;
    kept.owner->draw = [&](QPainter& p) { before(kept, p); };
    kept.step();
    kept.owner->draw = [&](QPainter& p) { after(kept, p); };
    kept.step();  // draws the first sprites
    kept.owner->draw = nullptr;
    kept.step();  // draws the second ones on the same raster

    Scene fresh;
    fresh.owner->draw = [&](QPainter& p) { after(fresh, p); };
    fresh.step();
    fresh.owner->draw = nullptr;
    fresh.step();
    EXPECT_EQ(kept.frame, fresh.frame) << wideFirst;
  }
  Scene one;
  one.owner->draw = [&](QPainter& p) { queueSecond(one, p); };
  one.step();
  one.owner->draw = nullptr;
  one.step();
  EXPECT_EQ(one.frame.pixelColor(140, 120), QColor(Qt::red));
}

// Every layer of every game on the thread draws on one kept raster: a game whose layers drew
// wide, turned and big sprites (the raster widens under them) leaves nothing for the next one.
TEST(ParticleLayers, NoLayerShowsAnotherLayersOrGamesSprites) {
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto alone = [&] {
    Scene s;
    ParticleOptions o;
    o.tint = QColor(Qt::red);
    s.owner->draw = [&](QPainter& p) {
      drawParticle(p, sheet, 0, s.owner, 0, 0.4, 60, 70, 256, 12, o);
    };
    s.step();
    s.owner->draw = nullptr;
    s.step();
    return s.frame;
  };
  const QImage before = alone();
  {
    Scene wide;
    auto* other = wide.game.addNew<Owner>();
    other->setPriority(9);
    ParticleOptions o;
    o.tint = QColor(Qt::green);
    wide.owner->draw = [&](QPainter& p) {
      for (const double d : {0.0, 0.7, 2.1})
        drawParticle(p, sheet, 0, wide.owner, 0, d, 10 + 80 * d, 190 - 70 * d, 64, 20, o);
    };
    other->draw = [&](QPainter& p) {
      drawParticle(p, sheet, 0, other, 0, 1.1, 60, 70, 1024, 16, o);
      drawParticle(p, sheet, 0, other, 0, 0, 195, 5, 1024, 16, o);
    };
    wide.step();
    wide.step();
    EXPECT_GT(wide.layer(7)->queuedForDraw() + wide.layer(9)->queuedForDraw(), 0);
  }
  EXPECT_EQ(alone(), before);
}

// A spark flung far off the stage changes nothing on it, and sparks cut by the frame's edges
// still reach them.
TEST(ParticleLayers, SparksOffTheStageLeaveTheFrameAsItIs) {
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto frameWith = [&](bool far) {
    Scene s;
    s.owner->draw = [&](QPainter& p) {
      ParticleOptions o;
      o.tint = QColor(Qt::red);
      drawParticle(p, sheet, 0, s.owner, 0, 0, 197, 100, 256, 9, o);
      drawParticle(p, sheet, 0, s.owner, 0, 0.3, 3, 2, 256, 12, o);
      if (far) drawParticle(p, sheet, 0, s.owner, 0, 0, -30000, 90000, 256, 9, o);
    };
    s.step();
    s.owner->draw = nullptr;
    s.step();
    return s.frame;
  };
  const QImage plain = frameWith(false);
  EXPECT_EQ(frameWith(true), plain);
  EXPECT_EQ(plain.pixelColor(199, 100), QColor(Qt::red));
  EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::red));
}

// Where sparks of two sheets overlap, the sheet queued later in the frame draws on top, as the
// components that queued them draw; the order follows each frame's queue, whichever art was
// analysed or allocated first.
TEST(ParticleLayers, OverlappingArtsDrawInTheOrderTheyWereQueued) {
  Scene s;
  const QImage first = sheetImage(10, 6, 27, 28, 9, 9);
  const QImage second = sheetImage(10, 6, 26, 27, 11, 11);
  auto spark = [&](QPainter& p, const QImage& sheet, Qt::GlobalColor colour) {
    ParticleOptions o;
    o.tint = QColor(colour);
    drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 100, 256, 9, o);
  };
  s.owner->draw = [&](QPainter& p) {
    spark(p, first, Qt::red);
    spark(p, second, Qt::blue);
  };
  s.step();
  s.owner->draw = [&](QPainter& p) {
    spark(p, second, Qt::blue);
    spark(p, first, Qt::red);
  };
  s.step();
  EXPECT_EQ(s.frame.pixelColor(100, 100), QColor(Qt::blue));
  s.owner->draw = nullptr;
  s.step();
  EXPECT_EQ(s.frame.pixelColor(100, 100), QColor(Qt::red));
}

TEST(ParticleLayers, TexelCountsColoursAndOneSwapPerRender) {
  Scene s;
  const QImage sheet = sheetImage(10, 6, 0, 0, 63, 65);  // extent 65
  auto batchAfter = [&](auto queue) {
    QImage dummy(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&dummy);
    ParticleLayer* layer = s.layer(7);
    s.game.tick(0);  // make sure it swapped since its last render
    queue(p);
    return &layer->batchFor(sparkArtOf(sheet));
  };
  // gridWidth 256: one texel = one unit. n: 3 -> 8 (default min), 3 -> 4 (min 2), 25 -> 20.
  const std::tuple<double, int, double> cases[] = {
      {3, 8, 8.0 / 65}, {3, 2, 4.0 / 65}, {25, 8, 20.0 / 65}};
  for (auto [size, minTexels, scale] : cases) {
    auto* b = batchAfter([&](QPainter& p) {
      ParticleOptions o;
      o.minTexels = minTexels;
      drawParticle(p, sheet, 0, s.owner, 0, 0, 10, 10, 256, size, o);
    });
    ASSERT_EQ(b->plain.size(), 1u);
    EXPECT_FLOAT_EQ(b->plain[0].scos, float(scale)) << size << " " << minTexels;
    QImage sink(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter sinkPainter(&sink);
    s.layer(7)->render(sinkPainter);  // lets the next update swap
  }
  auto* b = batchAfter([&](QPainter& p) {
    ParticleOptions o;
    o.alpha = 1.5;
    o.gains = std::array<double, 3>{1.0, 1.3, 1.7};
    drawParticle(p, sheet, 0, s.owner, 0, 0, 10, 10, 256, 10, o);
    o.alpha = 0;
    drawParticle(p, sheet, 0, s.owner, 0, 0, 10, 10, 256, 10, o);
    drawParticle(p, sheet, 0, s.owner, 0, 0, 10, 10, 512, 10);  // another grid width
  });
  ASSERT_EQ(b->plain.size(), 2u);
  EXPECT_EQ(b->plain[0].color, 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(*b->texel, 1.0);  // the first sprite's texel holds for the batch
}

// A frame painted again before the next update (an expose, a second view of a paused scene)
// shows the same sparks: near the raster's corner and far from it, with and without a fighter
// cut out of the layer.
TEST(ParticleLayers, AFramePaintedAgainShowsTheSameSparks) {
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut out" : "plain");
    Scene s;
    auto* fighter =
        s.game.addNew<RectangleComponent>(QPointF(95, 140), QSizeF(10, 20), QColor(Qt::blue));
    if (cut) s.addZoneOf(fighter);
    ParticleOptions o;
    o.tint = QColor(Qt::green);
    s.owner->draw = [&](QPainter& p) {
      drawParticle(p, sheet, 0, s.owner, 0, 0.7, 14, 16, 256, 14, o);
      drawParticle(p, sheet, 0, s.owner, 0, 0, 150, 160, 256, 9, o);
      drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, o);
    };
    s.step();
    s.owner->draw = nullptr;
    s.step();
    ASSERT_EQ(s.frame.pixelColor(150, 160), QColor(Qt::green));
    for (int again = 0; again < 2; ++again) {
      QImage repaint(s.frame.size(), QImage::Format_ARGB32_Premultiplied);
      repaint.fill(Qt::transparent);
      {
        QPainter p(&repaint);
        s.game.paint(p);
      }
      EXPECT_EQ(repaint, s.frame) << "repaint " << again + 1;
    }
  }
}

TEST(ParticleLayers, NoGameNoDraw) {
  Owner loose;
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    drawParticle(p, sheetImage(1, 1), 0, &loose, 0, 0, 1, 1, 256, 8);
  }
  // An owner outside a game has no layer to batch into: nothing reaches the painter either.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.pixel(x, y), 0u) << x << "," << y;
}

TEST(SparkShading, GainsInterpolateBetweenStops) {
  VisualRandom r(5);
  for (int i = 0; i < 50; ++i) {
    const auto g = fireSparkShadeGains(r);
    EXPECT_GE(g[0], 0.14);
    EXPECT_LE(g[0], 1.0);
    EXPECT_LE(g[2], 1.7);
  }
}

TEST(Flights, FireSparkPath) {
  VisualRandom r(42);
  FireSpark spark(r);
  EXPECT_LT(spark.row, 10);
  EXPECT_LT(spark.col, std::max(kFireSparkRowFrames[spark.row] - 1, 1));
  EXPECT_GE(spark.life(), 0.9);
  EXPECT_LE(spark.life(), 2.2 * 1.5);
  EXPECT_EQ(spark.offsetAt(0), QPointF(0, 0));
  const QPointF end = spark.offsetAt(spark.life());
  EXPECT_EQ(spark.offsetAt(spark.life() + 5), end);
  EXPECT_LT(end.y(), 0);  // sparks rise
  EXPECT_DOUBLE_EQ(spark.angleAt(2) - spark.angleAt(1), spark.spin);
}

TEST(Flights, FallAndLanding) {
  VisualRandom a(7), b(7);
  ParticleFall fall(a, -1);
  EXPECT_LT(fall.vx(), 0);
  EXPECT_GE(-fall.vy(), 45 * kFlightUnitsPerTexel);
  EXPECT_LE(-fall.vy(), 80 * kFlightUnitsPerTexel);
  const QPointF p = fall.offsetAt(0.5);
  EXPECT_DOUBLE_EQ(p.y(), fall.vy() * 0.5 + 621.09375 / 2 * 0.25);

  ParticleLanding land(b, 0, 1);
  EXPECT_DOUBLE_EQ(land.vy(), fall.vy());  // same draws, same launch
  EXPECT_NEAR(land.landingAge(), 2 * std::abs(land.vy()) / 621.09375, 1e-12);
  EXPECT_NEAR(land.hopSpeed(), -0.28 * std::abs(land.vy()), 1e-9);
  EXPECT_NEAR(land.offsetAt(land.landingAge()).y(), 0, 1e-9);
  EXPECT_LE(land.offsetAt(land.landingAge() + land.hopSeconds() / 2).y(), 0);
  EXPECT_NEAR(land.offsetAt(land.landingAge() + land.hopSeconds()).y(), 0, 1e-9);
  EXPECT_EQ(land.angleAt(land.life()), land.angleAt(land.landingAge() + land.hopSeconds()));
}

TEST(Flights, SwarmFadesAndMembersTrail) {
  Game game;
  auto* swarm = game.addNew<ParticleSwarm>(std::pair{10.0, 30.0}, QPointF(100, 100),
                                           QPointF(100, 100), 100, 20);
  game.tick(0);
  VisualRandom r(3);
  SwarmMember member(swarm, r);
  EXPECT_TRUE(std::isinf(member.life()));
  EXPECT_EQ(member.alphaAt(0), 0);
  EXPECT_EQ(member.alphaAt(0.7 + 0.25), 1);
  for (int i = 0; i < 60; ++i) {
    game.tick(1.0 / 60);
    member.offsetAt(i / 60.0);
  }
  const double end = swarm->fadeOut();
  EXPECT_EQ(swarm->fadeOut(), end);
  EXPECT_DOUBLE_EQ(member.life(), end + 0.001);
  EXPECT_NEAR(member.alphaAt(10), 1.0, 1e-9);
  Component::Ref<ParticleSwarm> ref(swarm);
  for (int i = 0; i < 36; ++i) game.tick(1.0 / 60);
  EXPECT_NEAR(member.alphaAt(10), 0.0, 0.03);
  game.tick(1.0 / 60);
  game.tick(1.0 / 60);
  EXPECT_FALSE(ref);  // faded and no members left

  auto* endless = game.addNew<ParticleSwarm>(std::pair{0.0, 1.0}, QPointF(), QPointF(), 10, 1);
  Component::Ref<ParticleSwarm> endlessRef(endless);
  for (int i = 0; i < 300; ++i) game.tick(1.0 / 60);
  EXPECT_TRUE(endlessRef);
  endless->goTo(QPointF(50, 0), {0, 1}, 2);
  EXPECT_TRUE(endless->isMoving());
  for (int i = 0; i < 60; ++i) game.tick(1.0 / 60);
  EXPECT_FALSE(endless->isMoving());
  EXPECT_NEAR(endless->centre.x(), 50, 1e-9);
  EXPECT_NEAR(endless->centerAgo(0).x(), 50, 1e-9);
}

TEST(Flights, SparkSwarmEndsAfterItsLongestSpark) {
  ImageCache::shared().put("fx/fire_spark_sheet.png", sheetImage(10, 6, 27, 28, 9, 9));
  Game game;
  game.resize(QSizeF(200, 200));
  game.tick(0);
  auto* swarm = spawnFireSparkSwarm(&game, QPointF(100, 150), 3, 120, 11);
  Component::Ref<FireSparkSwarmComponent> ref(swarm);
  const double end = swarm->endTime();
  EXPECT_GT(end, 0);
  QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
  double t = 0;
  int drawnMax = 0;
  while (ref && t < 10) {
    game.tick(1.0 / 60);
    t += 1.0 / 60;
    img.fill(Qt::transparent);
    QPainter p(&img);
    game.paint(p);
    if (ref) drawnMax = std::max(drawnMax, ref->lastDrawn());
  }
  EXPECT_NEAR(t, end, 2.0 / 60);
  EXPECT_GT(drawnMax, 20);
  ImageCache::shared().evict("fx/fire_spark_sheet.png");
}

TEST(ParticleLayers, DepthZonesMoveParticlesBelowTheirFloorLine) {
  Scene s;
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto* fighter = s.game.addNew<PositionComponent>(QPointF(90, 50), QSizeF(20, 60));
  auto* highOwner = s.game.addNew<Owner>();
  highOwner->setPriority(30);
  ParticleOptions o;
  o.tint = QColor(Qt::red);
  s.owner->draw = [&](QPainter& p) {
    drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, o);
  };
  s.step();
  s.step();  // a layer has drawn: the inverse transform is known
  bool alive = true;
  addParticleDepthZone(&s.game, {[] {
                                   return ParticleDepthZone::Bounds{50, 150, 120};
                                 },
                                 [] { return 21; }, [&] { return alive; }, fighter});
  s.step();  // zones refreshed; this render queues into layer 21
  s.step();
  EXPECT_EQ(s.layer(21)->queuedForDraw(), 1);
  EXPECT_EQ(s.layer(7)->queuedForDraw(), 0);
  // A sprite of a higher layer stays where it is.
  s.owner->draw = nullptr;
  highOwner->draw = [&](QPainter& p) {
    drawParticle(p, sheet, 0, highOwner, 0, 0, 100, 150, 256, 9, o);
  };
  s.step();
  s.step();
  EXPECT_EQ(s.layer(30)->queuedForDraw(), 1);
  EXPECT_EQ(s.layer(21)->queuedForDraw(), 0);
  // A dead zone moves nothing.
  alive = false;
  highOwner->draw = nullptr;
  s.owner->draw = [&](QPainter& p) {
    drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, o);
  };
  s.step();
  s.step();
  s.step();
  EXPECT_EQ(s.layer(7)->queuedForDraw(), 1);
}

TEST(ParticleLayers, ZoneFighterIsCutOutOfItsLayer) {
  Scene s;
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto* fighter =
      s.game.addNew<RectangleComponent>(QPointF(95, 140), QSizeF(10, 20), QColor(Qt::blue));
  ParticleOptions o;
  o.tint = QColor(Qt::red);
  s.owner->draw = [&](QPainter& p) {
    drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, o);
  };
  s.step();
  s.step();
  s.addZoneOf(fighter);
  for (int i = 0; i < 3; ++i) s.step();
  EXPECT_EQ(s.frame.pixelColor(100, 150), QColor(Qt::blue));  // the fighter shows through
  EXPECT_EQ(s.frame.pixelColor(103, 146), QColor(Qt::blue));
  EXPECT_EQ(s.frame.pixelColor(96, 150), QColor(Qt::blue));
  // Outside the fighter the particle is drawn.
  s.owner->draw = [&](QPainter& p) {
    drawParticle(p, sheet, 0, s.owner, 0, 0, 120, 150, 256, 9, o);
  };
  s.step();
  s.step();
  EXPECT_EQ(s.frame.pixelColor(120, 150), QColor(Qt::red));
}

// The cut-out layer and its mask are kept buffers from the layers' resident reserve: a fresh
// image's pages faulted in as the view was cleared. They go back with the layer.
TEST(ParticleLayers, CutOutBuffersComeFromTheResidentReserve) {
  LayerBuffers::reserve(std::size_t(4) << 20);
  ASSERT_GT(LayerBuffers::reservedBytes(), 0u) << "no reserve on this system";
  const std::size_t free = LayerBuffers::reservedFreeBytes();
  {
    Scene s;
    const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
    auto* fighter =
        s.game.addNew<RectangleComponent>(QPointF(95, 140), QSizeF(10, 20), QColor(Qt::blue));
    s.owner->draw = [&](QPainter& p) {
      drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, ParticleOptions{});
    };
    s.step();
    s.step();
    s.addZoneOf(fighter);
    for (int i = 0; i < 3; ++i) s.step();
    EXPECT_EQ(s.frame.pixelColor(100, 150), QColor(Qt::blue)) << "no cut drawn";
    EXPECT_LT(LayerBuffers::reservedFreeBytes(), free) << "fresh pages drawn into";
  }
  EXPECT_EQ(LayerBuffers::reservedFreeBytes(), free) << "the reserve got its pages back";
  LayerBuffers::releaseKept();
}

// A translucent fighter erases its share of the layer, as Qt composes destination-out.
TEST(ParticleLayers, TranslucentZoneFighterErasesItsShareOfTheLayer) {
  Scene s;
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto* fighter =
      s.game.addNew<RectangleComponent>(QPointF(95, 140), QSizeF(10, 20), QColor(0, 0, 255, 128));
  ParticleOptions o;
  o.tint = QColor(Qt::red);
  bool drawn = false;
  s.owner->draw = [&](QPainter& p) {
    if (drawn) drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, o);
  };
  s.step();
  const QRgb under = s.frame.pixel(100, 150);  // the fighter alone
  drawn = true;
  s.step();
  s.step();
  s.addZoneOf(fighter);
  for (int i = 0; i < 3; ++i) s.step();
  QImage layer(1, 1, QImage::Format_ARGB32_Premultiplied), expected(1, 1, layer.format());
  layer.fill(QColor(Qt::red));
  expected.setPixel(0, 0, under);
  {
    QImage mask(1, 1, layer.format());
    mask.fill(QColor(0, 0, 255, 128));
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.drawImage(0, 0, mask);
  }
  QPainter(&expected).drawImage(0, 0, layer);
  EXPECT_EQ(s.frame.pixel(100, 150), expected.pixel(0, 0));
  EXPECT_NE(s.frame.pixel(100, 150), under);  // the particle shows through in part
}

// A cut-out layer keeps its buffers between frames and clears only what a frame left in them:
// each frame must look as a fresh scene draws the same fighter and particles, whatever the earlier
// frames' boxes and fighter places were.
TEST(ParticleLayers, CutOutFramesShowNothingOfEarlierOnes) {
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  ParticleOptions o;
  o.tint = QColor(255, 0, 0, 200);
  struct State {
    QPointF fighter;
    std::vector<QPointF> spots;
  };
  const State states[] = {
      {{95, 140}, {{100, 150}, {100, 100}}},  // a tall box
      {{60, 120}, {{60, 130}, {150, 132}}},   // then a wide one
      {{60, 120}, {{100, 150}}},              // where the fighter stood
      {{60, 120}, {{70, 130}, {150, 175}, {40, 110}}},
      {{95, 140}, {{65, 125}}},
  };
  auto play = [&](Scene& s, RectangleComponent* fighter, const State& st, int steps) {
    fighter->setPosition(st.fighter);
    s.owner->draw = [&s, &sheet, &o, spots = st.spots](QPainter& p) {
      for (const QPointF& at : spots)
        drawParticle(p, sheet, 0, s.owner, 0, 0, at.x(), at.y(), 256, 9, o);
    };
    for (int i = 0; i < steps; ++i) s.step();
  };
  auto sceneWithZone = [](Scene& s) {
    auto* fighter =
        s.game.addNew<RectangleComponent>(QPointF(), QSizeF(10, 20), QColor(0, 0, 255, 160));
    s.step();
    s.addZoneOf(fighter);
    return fighter;
  };
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "plain");
    setWideCutOutAllowed(wide);
    Scene kept;
    auto* keptFighter = sceneWithZone(kept);
    for (const State& st : states) {
      play(kept, keptFighter, st, 4);
      Scene fresh;
      auto* freshFighter = sceneWithZone(fresh);
      play(fresh, freshFighter, st, 4);
      ASSERT_TRUE(kept.frame == fresh.frame) << st.fighter.x();
    }
  }
  setWideCutOutAllowed(true);
}

// A fighter under two zones erases no more of the particles than under one.
TEST(ParticleLayers, FighterUnderTwoZonesIsCutOutOnce) {
  const QImage sheet = sheetImage(10, 6, 27, 28, 9, 9);
  auto shown = [&](int zones) {
    Scene s;
    auto* fighter =
        s.game.addNew<RectangleComponent>(QPointF(95, 140), QSizeF(10, 20), QColor(0, 0, 255, 128));
    s.owner->setPriority(21);
    for (int i = 0; i < zones; ++i) s.addZoneOf(fighter);
    ParticleOptions o;
    o.tint = QColor(Qt::red);
    s.owner->draw = [&](QPainter& p) {
      drawParticle(p, sheet, 0, s.owner, 0, 0, 100, 150, 256, 9, o);
    };
    for (int i = 0; i < 3; ++i) s.step();
    return s.frame.pixel(100, 150);
  };
  EXPECT_EQ(shown(2), shown(1));
}

// The cut keeps to the rows and columns the layer's batches wrote. Sparks strewn over a wide box
// (turned, scaled, from two sheets, rows and columns clear between them) over a translucent
// fighter reaching past them must show what Qt composes: the particles drawn alone with the
// fighter erased out of them (destination-out), laid over the fighter.
TEST(ParticleLayers, CutOutKeepsThePaintersComposition) {
  const QImage small = sheetImage(10, 6, 27, 28, 9, 9);
  const QImage large = sheetImage(10, 6, 10, 5, 30, 40);
  struct Spot {
    double x, y, angle, size;
    const QImage* sheet;
  };
  const std::vector<Spot> spots = {
      {70, 110, 0, 9, &small},   {150, 40, 0.6, 14, &small}, {30, 175, 2.2, 20, &large},
      {100, 150, 0, 30, &large}, {185, 120, 1.1, 7, &small}, {64, 64, 0.3, 11, &large},
  };
  ParticleOptions o;
  o.tint = QColor(200, 40, 10, 220);
  // Texels of one device pixel and of two and a half (scaled, off the pixel grid).
  double grid = 256;
  auto frameOf = [&](bool particles, bool fighter) {
    Scene s;
    s.owner->setPriority(21);
    if (fighter) {
      auto* f = s.game.addNew<RectangleComponent>(QPointF(60, 100), QSizeF(70, 80),
                                                  QColor(0, 0, 255, 160));
      s.addZoneOf(f);
    }
    if (particles)
      s.owner->draw = [&s, &spots, &o, grid](QPainter& p) {
        for (const Spot& at : spots)
          drawParticle(p, *at.sheet, 0, s.owner, 0, at.angle, at.x, at.y, grid,
                       at.size * grid / 256, o);
      };
    for (int i = 0; i < 4; ++i) s.step();
    return s.frame;
  };
  for (const bool wide : {true, false})
    for (const double g : {256.0, 640.0}) {
      SCOPED_TRACE(std::string(wide ? "wide" : "plain") + " grid " + std::to_string(g));
      setWideCutOutAllowed(wide);
      grid = g;
      const QImage fighter = frameOf(false, true);
      QImage layer = frameOf(true, false);
      QImage uncut = fighter;
      QPainter(&uncut).drawImage(0, 0, layer);
      {
        QPainter p(&layer);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.drawImage(0, 0, fighter);
      }
      QImage expected = fighter;
      QPainter(&expected).drawImage(0, 0, layer);
      const QImage shown = frameOf(true, true);
      EXPECT_TRUE(shown == expected);
      // Not a vacuous match: the sparks show, and the fighter takes some of them away.
      EXPECT_FALSE(shown == fighter);
      EXPECT_FALSE(shown == uncut);
    }
  setWideCutOutAllowed(true);
}
