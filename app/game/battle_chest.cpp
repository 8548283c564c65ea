/*
 * Plays the reward of a won battle: the chest falls and squashes the loser, then opens and throws
 * coins and gems. The calls go loadArt, dropOnto, open; each later step quietly does nothing if
 * the art or chest it needs is absent. The scene owns the components, while this class keeps
 * references that turn null once they are gone. Timer callbacks find their way back through such a
 * reference to the scene, since wall timers can fire after it has left.
 */
#include "battle_chest.h"

#include <array>
#include <chrono>

#include "battle_game.h"
#include "battle_scene_support.h"
#include "components/ellipse_shadow.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "core/wall_timers.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/character/character_fx.h"
#include "log/diagnostic_log.h"
#include "treasure_physics.h"

namespace grivvet::game {

namespace {

using scene::logInfo;
}  // namespace

PositionComponent* BattleChest::chest() const {
  return chest_.get();
}

PositionComponent* BattleChest::shadow() const {
  return shadow_.get();
}

void BattleChest::loadArt() {
  auto& cache = ImageCache::shared();
  const char* files[] = {"ui/chest_closed.png", "ui/chest_open.png", "ui/coin.png",
                         "ui/gem_red.png",      "ui/gem_blue.png",   "ui/gem_green.png"};
  // Same order as the file names. Loading stops at the first missing image, so later slots stay
  // null too: without the blue gem, the green one is also left out, while chest, coin and red gem
  // still work.
  QImage* slots[] = {&closed_, &open_, &coin_, &gems_[0], &gems_[1], &gems_[2]};
  for (int i = 0; i < 6; ++i) {
    QImage img = cache.loadNow(QString::fromLatin1(files[i]));
    if (img.isNull()) {
      DiagnosticLog::instance().error(
          QStringLiteral("BattleGame"),
          QStringLiteral("Error loading chest sprites: %1 unavailable").arg(files[i]));
      break;
    }
    *slots[i] = img;
  }
}

void BattleChest::dropOnto(FighterComponent* l) {
  if (!l || closed_.isNull()) return;
  BattleGame& g = scene_;
  const QPointF L = l->position().value();
  const double H = g.viewHeight(), W = g.viewWidth();
  // Sizes follow the view height: at H = 1000 the chest is 234 by 195 and the shadow 234 by 46.8.
  // The shadow's first two steps last 0.6 s and 0.08 s, like the chest's fall and squash, so the
  // two move together.
  auto shadow = std::make_unique<ChestShadow>(QPointF(L.x(), L.y() - 0.024 * H),
                                              QSizeF(0.234 * H, 0.2 * 0.234 * H));
  shadow->add(SequenceEffect::of(
      ScaleEffect::to({1.5, 1.5}, EffectTiming::curved(0.6, Curves::easeInCubic)),
      ScaleEffect::to({1.3, 1.3}, EffectTiming::linear(0.08)),
      ScaleEffect::to({1, 1}, EffectTiming::curved(0.2, Curves::easeOut))));
  shadow_ = g.add(std::move(shadow));
  // With the anchor at the bottom centre, a start at minus its own height puts the whole chest
  // just above the view.
  auto chest =
      std::make_unique<SpriteComponent>(Sprite(closed_), QPointF(L.x(), -0.195 * H),
                                        QSizeF(0.234 * H, 0.195 * H), Anchor::bottomCenter);
  chest->setPriority(10);
  if (L.x() < W / 2) chest->setScale(QPointF(-1, 1));
  // A chest on the left half is mirrored, and every scale target below must carry the same sign; a
  // positive x would turn it round in mid-animation. At x = 200 in a view 800 wide, sx is -1 and
  // the squash goes to (-1.3, 0.7).
  const double sx = L.x() < W / 2 ? -1 : 1;
  Component::Ref<FighterComponent> lref(l);
  auto squash = ScaleEffect::to({1.3 * sx, 0.7}, EffectTiming::linear(0.08));
  // Set before the effect is moved into the sequence. The dust reads the fighter's size and
  // footing, so it is spawned before the fighter is removed; if the fighter has already gone, both
  // are skipped.
  squash->onComplete = [&g, lref, L] {
    if (auto* f = lref.get()) {
      spawnLandingDust(g, L, f->priority(), f->width(), f->footOffsetX(), f->footprintFraction());
      f->removeFromParent();
    }
  };
  chest->add(SequenceEffect::of(
      MoveEffect::to(L, EffectTiming::curved(0.6, Curves::easeInCubic)), std::move(squash),
      ScaleEffect::to({1 * sx, 1.15}, EffectTiming::curved(0.1, Curves::easeOut)),
      ScaleEffect::to({1 * sx, 1}, EffectTiming::curved(0.15, Curves::easeInOut))));
  chest_ = g.add(std::move(chest));
  Component::Ref<BattleGame> self(&g);
  // Puts the chest at its resting scale by wall time, if it is still mounted.
  g.wallTimers().start(std::chrono::milliseconds(900), [self, sx] {
    if (auto* scene = self.get())
      if (auto* c = scene->chestState().chest_.get(); c && c->isMounted())
        c->setScale(QPointF(sx, 1));
  });
}

void BattleChest::open() {
  auto* c = chest_.get();
  if (!c || open_.isNull()) return;
  c->setSprite(Sprite(open_));
  // The facing is read back from the sign of the current scale, so the pop does not flip the
  // chest.
  const double sx = c->scale().x() < 0 ? -1 : 1;
  c->add(SequenceEffect::of(
      ScaleEffect::to({1.3 * sx, 1.3}, EffectTiming::curved(0.1, Curves::easeOut)),
      ScaleEffect::to({sx, 1}, EffectTiming::curved(0.2, Curves::bounceOut))));
  spawnTreasureExplosion();
}

void BattleChest::spawnTreasureExplosion() {
  auto* c = chest_.get();
  if (!c) return;
  BattleGame& g = scene_;
  const long long gold = g.outcome().goldReward;
  const long long xp = g.outcome().xpReward;
  logInfo(QStringLiteral("Opening chest! Spawning treasures..."));
  logInfo(QStringLiteral("Gold: %1, XP: %2").arg(gold).arg(xp));
  const QPointF origin = c->position().value() - QPointF(0, 120);
  logInfo(QStringLiteral("Spawning %1 coins").arg(gold));
  Component::Ref<BattleGame> self(&g);
  // One timer per piece, all started now. With 10 gold and 3 experience, coins leave at 0 to 225
  // ms and gems at 350, 375 and 400 ms.
  for (long long i = 0; i < gold; ++i)
    g.wallTimers().start(std::chrono::milliseconds(i * 25), [self, origin] {
      if (auto* scene = self.get(); scene && scene->isMounted()) {
        BattleChest& chest = scene->chestState();
        if (!chest.coin_.isNull()) chest.spawnSingleTreasure(chest.coin_, origin);
      }
    });
  logInfo(QStringLiteral("Spawning %1 gems after %2ms").arg(xp).arg(gold * 25 + 100));
  if (!g.result()) return;
  for (long long a = 0; a < xp; ++a)
    g.wallTimers().start(std::chrono::milliseconds((gold + a) * 25 + 100), [self, origin, a] {
      auto* scene = self.get();
      if (!scene || !scene->isMounted()) return;
      BattleChest& chest = scene->chestState();
      // Gems cycle red, blue, green: the fifth, a = 4, is blue.
      const QImage& gem = chest.gems_[a % 3];
      if (!gem.isNull()) chest.spawnSingleTreasure(gem, origin);
    });
}

void BattleChest::spawnSingleTreasure(const QImage& image, QPointF origin) {
  // A generator of its own, so the throws take no draws from the scene's seeded one. Its seven
  // numbers settle the piece's start, velocity, floor and spin.
  VisualRandom r;
  std::array<double, 7> draws{};
  for (double& d : draws) d = r.nextDouble();
  const TreasureThrow t = treasureThrow(origin, draws);
  // The first callback sets priority 9, one below the chest's 10. The second adds a hop of 20 up
  // and 20 down, which ends where it began.
  auto piece = std::make_unique<BallisticTreasure>(
      image, t.start, t.velocity, t.floorY, [](BallisticTreasure& b) { b.setPriority(9); },
      [](BallisticTreasure& b) {
        b.add(
            SequenceEffect::of(MoveEffect::by({0, -20}, EffectTiming::curved(0.1, Curves::easeOut)),
                               MoveEffect::by({0, 20}, EffectTiming::curved(0.1, Curves::easeIn))));
      });
  piece->add(RotateEffect::by(t.spin, EffectTiming::linear(1.5)));
  scene_.add(std::move(piece));
}

}  // namespace grivvet::game
