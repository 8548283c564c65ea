#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <utility>

#include "engine/game.h"
#include "engine/visual_random.h"
#include "fx/particle_flight.h"
#include "fx/piece_particle.h"

using namespace grivvet;
using namespace grivvet::fx;

TEST(PieceParticles, FollowTheirFlightAndSortLate) {
  Game game;
  game.tick(0);
  VisualRandom r(4);
  auto flight = std::make_unique<ParticleFall>(r, 1);
  ParticleFall copy = *flight;
  const double life = flight->life();
  QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  auto* piece = game.add(std::make_unique<PieceParticle>(
      std::move(flight), [] { return QPointF(100, 200); }, 3, img, QRectF(0, 0, 8, 8), 53,
      [](QPointF p) { return std::optional<int>(p.y() > 200 ? 7 : 3); }));
  Component::Ref<PieceParticle> ref(piece);
  game.tick(0.1);
  ASSERT_TRUE(ref);
  EXPECT_NEAR(piece->x(), 100 + copy.offsetAt(0.1).x() * 53 / 530, 1e-9);
  EXPECT_NEAR(piece->y(), 200 + copy.offsetAt(0.1).y() * 53 / 530, 1e-9);
  ASSERT_NE(PieceLateSort::of(&game), nullptr);
  EXPECT_EQ(PieceLateSort::of(&game)->priority(), 1 << 30);
  // Rising at first, then falling below the anchor: the late sort moves it to 7.
  for (double t = 0.1; t < life * 0.95 && ref && ref->y() <= 200; t += 0.05) game.tick(0.05);
  ASSERT_TRUE(ref);
  resortPieceParticles(&game);
  EXPECT_EQ(ref->priority(), 7);
  for (int i = 0; i < 40 && ref; ++i) game.tick(0.05);
  EXPECT_FALSE(ref);
}

// A sorted piece is born at its sorted priority, so its first frame already draws in the right
// place; without an answer it keeps the given one.
TEST(PieceParticles, TakeTheirSortedPriorityWhenMade) {
  QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
  const struct {
    std::function<std::optional<int>(QPointF)> sortBy;
    int priority;
  } cases[] = {{[](QPointF p) { return std::optional<int>(int(p.y()) / 10); }, 20},
               {[](QPointF) { return std::optional<int>(); }, 3},
               {{}, 3}};
  for (const auto& c : cases) {
    VisualRandom r(4);
    PieceParticle piece(
        std::make_unique<ParticleFall>(r, 1), [] { return QPointF(100, 200); }, 3, img,
        QRectF(0, 0, 8, 8), 53, c.sortBy);
    EXPECT_EQ(piece.priority(), c.priority);
  }
}

// Every piece that mounts asks for its game's late sort, so the answer is kept between calls: it
// must stay its game's own, never one on its way out or one of another game.
TEST(PieceParticles, EachGameHasOneLateSortAtATime) {
  Game first;
  first.tick(0);
  PieceLateSort* sort = PieceLateSort::of(&first);
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->parent(), &first);
  EXPECT_EQ(PieceLateSort::of(&first), sort);
  {
    Game other;
    other.tick(0);
    PieceLateSort* theirs = PieceLateSort::of(&other);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, sort);
    EXPECT_EQ(theirs->parent(), &other);
    EXPECT_EQ(PieceLateSort::of(&first), sort);
    EXPECT_EQ(PieceLateSort::of(&other), theirs);
  }
  // One added by hand before the first question is found, not doubled.
  Game handMade;
  auto* own = handMade.addNew<PieceLateSort>();
  EXPECT_EQ(PieceLateSort::of(&handMade), own);
  // A sort on its way out (removed during a frame, gone at its end) is replaced at once.
  first.tick(0);
  struct Probe : Component {
    std::function<void()> onUpdate;
    void update(double) override {
      if (auto f = std::exchange(onUpdate, nullptr)) f();
    }
  };
  auto* probe = first.addNew<Probe>();
  PieceLateSort* next = nullptr;
  probe->onUpdate = [&] {
    sort->removeFromParent();
    ASSERT_TRUE(sort->isRemoving());
    next = PieceLateSort::of(&first);
  };
  first.tick(0);
  first.tick(0);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, sort);
  EXPECT_EQ(PieceLateSort::of(&first), next);
  EXPECT_EQ(first.childrenOfType<PieceLateSort>().size(), 1u);
  // One removed outside a frame is gone at once.
  Component::Ref<PieceLateSort> gone(next);
  next->removeFromParent();
  ASSERT_FALSE(gone);
  PieceLateSort* last = PieceLateSort::of(&first);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->parent(), &first);
  EXPECT_EQ(PieceLateSort::of(nullptr), nullptr);
}
