/*
 * Exercises sheets, frame animations, the image cache, particles, timers, overlays and seeded
 * random numbers through their public calls. Sheet and animation tests share a sheet whose cells
 * carry their own index in the red channel, so reading one pixel of a sprite tells which frame is
 * showing. Time moves only when a test passes seconds to tick or update, which lets expected
 * frames and positions be worked out by hand. Tests that add timed components to a game tick it by
 * zero before advancing, so their sums start at 0.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

#include "assets/asset_bundle.h"
#include "completion_flag.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/overlays.h"
#include "engine/particle_system_component.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"
#include "engine/visual_random.h"

using namespace grivvet;

namespace {

// A 4x2 sheet of 2x2 cells; cell i is filled with colour value i+1 in red.
QImage numberedSheet() {
  QImage img(8, 4, QImage::Format_ARGB32_Premultiplied);
  // Cell 5, for example, covers x 2 to 3 and y 2 to 3 with red 6. Starting at 1 keeps cell 0 apart
  // from black, which cellId reads as -1.
  for (int i = 0; i < 8; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) img.setPixel((i % 4) * 2 + x, (i / 4) * 2 + y, qRgb(i + 1, 0, 0));
  return img;
}

using grivvet::test::flagWhenDone;

// The key is taken by value so the coroutine owns it across the co_await; cache and out are plain
// pointers and must outlive the task.
QCoro::Task<> loadInto(ImageCache* cache, QString key, QImage* out) {
  *out = co_await cache->load(key);
}

// One texel is enough because each cell is a single colour. The sprite must not be null, as its
// source corner is read from the image.
int cellId(const Sprite& s) {
  return qRed(s.image().pixel(s.source().topLeft().toPoint())) - 1;
}

TEST(SpriteSheet, SquareCellsAreRowMajorAndRectsKeepTheirOrder) {
  const SpriteSheet sheet(numberedSheet(), 2);
  EXPECT_EQ(sheet.columns(), 4);
  EXPECT_EQ(sheet.rows(), 2);
  EXPECT_EQ(sheet.count(), 8);
  EXPECT_EQ(cellId(sheet.sprite(5)), 5);
  // Row 1, column 2 of four columns is 1 * 4 + 2 = 6.
  EXPECT_EQ(cellId(sheet.sprite(1, 2)), 6);
  EXPECT_TRUE(sheet.sprite(8).isNull());
  // Column 4 is one past the end of row 0 and must give a null sprite, not run on into cell 4 of
  // the next row.
  EXPECT_TRUE(sheet.sprite(0, 4).isNull());

  const auto byRects =
      SpriteSheet::fromRects(numberedSheet(), {QRectF(6, 2, 2, 2), QRectF(0, 0, 2, 2)});
  EXPECT_EQ(byRects.count(), 2);
  // The rectangle at (6, 2) is column 3 of row 1, cell 7; it comes first because it was listed
  // first.
  EXPECT_EQ(cellId(byRects.sprite(0)), 7);
  EXPECT_EQ(cellId(byRects.sprite(1)), 0);

  // Row 1 starts at cell 4, so three frames show cells 4, 5 and 6 and last 3 * 0.05 = 0.15 s.
  const SpriteAnimation row = sheet.rowAnimation(1, 0.05, Loop::No, 3);
  ASSERT_EQ(row.frames().size(), 3u);
  EXPECT_EQ(cellId(row.frames()[2].sprite), 6);
  EXPECT_NEAR(row.totalDuration(), 0.15, 1e-12);
}

TEST(SpriteAnimation, OnceStopsOnTheLastFrameCompletesAndCanRemoveItself) {
  Game game;
  game.tick(0);
  const SpriteSheet sheet(numberedSheet(), 2);
  auto* anim = game.addNew<SpriteAnimationComponent>(sheet.animation(0, 3, 0.08, Loop::No));
  anim->removeOnFinish = true;
  Component::Ref<SpriteAnimationComponent> ref = anim;
  bool done = false;
  auto waiter = flagWhenDone(anim->completed(), &done);
  game.tick(0);
  EXPECT_EQ(anim->size(), QSizeF(2, 2));  // sized from the first frame
  // Landing exactly on a frame's end already shows the next frame.
  game.tick(0.08);
  EXPECT_EQ(anim->ticker().currentIndex(), 1);
  game.tick(0.1);  // 0.18: frame 2
  EXPECT_EQ(anim->ticker().currentIndex(), 2);
  EXPECT_FALSE(done);
  // The component removes itself during this tick, so from here on only ref may be consulted, not
  // anim.
  game.tick(0.06);  // 0.24 = 3 x 0.08
  EXPECT_TRUE(done);
  EXPECT_FALSE(ref);
}

TEST(SpriteAnimation, LoopWrapsAndKeepsTheRemainder) {
  const SpriteSheet sheet(numberedSheet(), 2);
  const SpriteAnimation a = sheet.animation(0, 3, 0.1, Loop::Yes);
  // The ticker is given the animation's address, so a has to stay alive while t is in use.
  SpriteAnimationTicker t(&a);
  t.update(0.35);  // 3.5 frames: wrapped to frame 0, half-way through it
  EXPECT_EQ(t.currentIndex(), 0);
  EXPECT_NEAR(t.clock(), 0.05, 1e-9);
  EXPECT_FALSE(t.isDone());
  // The 0.05 left over plus 0.1 makes 0.15, inside frame 1.
  t.update(0.1);
  EXPECT_EQ(t.currentIndex(), 1);
}

enum class Pose { Idle, Attack };

TEST(SpriteAnimationGroup, SwitchingStateRestartsAtFrameZero) {
  const SpriteSheet sheet(numberedSheet(), 2);
  SpriteAnimationGroupComponent<Pose> group({{Pose::Idle, sheet.rowAnimation(0, 0.1, Loop::Yes)},
                                             {Pose::Attack, sheet.rowAnimation(1, 0.1, Loop::No)}},
                                            Pose::Idle);
  group.update(0.25);
  EXPECT_EQ(cellId(*group.currentSprite()), 2);
  group.setCurrent(Pose::Idle);  // same state: keeps going
  EXPECT_EQ(cellId(*group.currentSprite()), 2);
  group.setCurrent(Pose::Attack);
  EXPECT_EQ(group.current(), Pose::Attack);
  EXPECT_EQ(cellId(*group.currentSprite()), 4);
  // Attack's clock starts at 0 on the switch, so 0.15 shows its second frame, cell 5. Had Idle's
  // 0.25 carried over, the total of 0.40 would have reached the end of the row, cell 7.
  group.update(0.15);
  EXPECT_EQ(cellId(*group.currentSprite()), 5);
  group.setCurrent(Pose::Idle);
  EXPECT_EQ(cellId(*group.currentSprite()), 0);
}

// --- Image cache ----------------------------------------------------------------------------

TEST(ImageCache, LoadsThroughTheBundleCachesAndEvicts) {
  QTemporaryDir root;
  // The cache key is the path below assets/images, so this folder is what makes fx/spark.png
  // resolve.
  ASSERT_TRUE(QDir(root.path()).mkpath("assets/images/fx"));
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(qRgba(10, 20, 30, 255));
  ASSERT_TRUE(img.save(root.filePath("assets/images/fx/spark.png")));
  AssetBundle bundle({root.path()});
  ImageCache cache(bundle);

  EXPECT_FALSE(cache.contains("fx/spark.png"));
  QImage loaded;
  auto task = loadInto(&cache, "fx/spark.png", &loaded);
  // No event loop runs in between, so the load has to finish within the call that started it.
  EXPECT_EQ(loaded.size(), QSize(3, 2));
  EXPECT_EQ(loaded.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(cache.contains("fx/spark.png"));
  EXPECT_EQ(cache.get("fx/spark.png").cacheKey(), loaded.cacheKey());  // the same image, shared

  // A failed load returns a null image and leaves no entry behind.
  EXPECT_TRUE(cache.loadNow("fx/missing.png").isNull());
  EXPECT_FALSE(cache.contains("fx/missing.png"));

  QImage made(1, 1, QImage::Format_RGB32);
  cache.put("made", made);
  EXPECT_EQ(cache.get("made").format(), QImage::Format_ARGB32_Premultiplied);
  cache.evict("fx/spark.png");
  EXPECT_FALSE(cache.contains("fx/spark.png"));
  EXPECT_TRUE(cache.get("fx/spark.png").isNull());
  EXPECT_EQ(&ImageCache::shared(), &ImageCache::shared());
}

// --- Particles ------------------------------------------------------------------------------

TEST(Particles, AcceleratedPositionIsExactAndLivesEndSeparately) {
  AcceleratedParticle p(std::make_unique<Particle>(2.0), {0, 0}, {10, 0}, {0, 20});
  EXPECT_DOUBLE_EQ(p.lifespan(), 2.0);
  // Seven steps add up to 1 s, giving x = 10 and y = 20 / 2 = 10. Adding up velocity step by step
  // would miss that y: updating the velocity first gives about 11.43, moving first about 8.57.
  for (int i = 0; i < 7; ++i) p.update(1.0 / 7);
  EXPECT_NEAR(p.position().x(), 10, 1e-9);
  EXPECT_NEAR(p.position().y(), 10, 1e-9);  // a t^2 / 2

  Game game;
  game.tick(0);
  int drawn = 0;
  // The particles live 0.25, 0.5 and 0.75 s inside a group that lives 1 s. The drawing callback
  // runs long after the generator has returned, so it may use drawn but not i.
  auto group = ParticleGroup::generate(3, 1.0, [&](int i) {
    return std::make_unique<ComputedParticle>(0.25 * (i + 1),
                                              [&](QPainter&, const Particle&) { ++drawn; });
  });
  // Taken before the move below; it stays usable only while the particle system holds the group.
  auto* g = group.get();
  Component::Ref<ParticleSystemComponent> sys =
      game.addNew<ParticleSystemComponent>(std::move(group));
  game.tick(0);
  game.tick(0.5);
  EXPECT_EQ(g->aliveCount(), 1);  // lives 0.25 and 0.5 are over
  QImage target(4, 4, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&target);
    game.paint(p);
  }
  EXPECT_EQ(drawn, 1);
  game.tick(0.5);
  EXPECT_FALSE(sys);  // the system's life is over
}

TEST(Particles, MovingParticleFollowsItsCurve) {
  MovingParticle p(std::make_unique<Particle>(1.0), {0, 0}, {100, 50}, Curves::easeOutCubic);
  p.update(0.3);
  EXPECT_NEAR(p.position().x(), 100 * Curves::easeOutCubic(0.3), 1e-9);
  // Both axes use the same curve value, so the particle stays on the straight line and only its
  // pace changes.
  EXPECT_NEAR(p.position().y(), 50 * Curves::easeOutCubic(0.3), 1e-9);
}

// --- Games, overlays, random ----------------------------------------------------------------

TEST(Game, SeveralGamesRunIndependentlyIncludingAHiddenOne) {
  Game visible, hidden;
  visible.tick(0);
  hidden.tick(0);
  int a = 0, b = 0;
  visible.addNew<TimerComponent>(0.5, [&] { ++a; });
  hidden.addNew<TimerComponent>(0.5, [&] { ++b; });
  visible.tick(0);
  visible.tick(0.5);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);  // never advanced
  hidden.tick(0);
  hidden.tick(0.5);
  EXPECT_EQ(b, 1);
}

TEST(Overlays, AddRemoveAndSignalChanges) {
  Game game;
  int changes = 0;
  QObject::connect(&game.overlays(), &Overlays::changed, [&] { ++changes; });
  EXPECT_TRUE(game.overlays().add("hud"));
  EXPECT_FALSE(game.overlays().add("hud"));
  EXPECT_TRUE(game.overlays().add("victory"));
  EXPECT_EQ(game.overlays().active(), (QStringList{"hud", "victory"}));
  EXPECT_TRUE(game.overlays().remove("hud"));
  EXPECT_FALSE(game.overlays().remove("hud"));
  game.overlays().clear();
  EXPECT_TRUE(game.overlays().active().isEmpty());
  // Two adds, one remove and one clear make four; the refused duplicate add and repeated remove
  // emit nothing.
  EXPECT_EQ(changes, 4);
}

TEST(VisualRandom, SeededIsRepeatableAndInRange) {
  VisualRandom a(45063), b(45063), c(45064);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const double x = a.nextDouble();
    EXPECT_EQ(x, b.nextDouble());
    differs |= x != c.nextDouble();
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    const int n = a.nextInt(7);
    // Drawing from b and c as well keeps all three streams in step, so the next round compares
    // values at the same position.
    b.nextInt(7);
    c.nextInt(7);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 7);
  }
  EXPECT_TRUE(differs);
  // Generators built without a seed must not share a sequence.
  VisualRandom u1, u2;
  EXPECT_NE(u1.nextU64(), u2.nextU64());
}

}  // namespace
