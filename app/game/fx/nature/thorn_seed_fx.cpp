/*
 * Plays a seed attack from loading its art to the hit. loadThornSeedArt fills one static slot, and
 * the cast and burst spawners read that slot and leave out the seed or its bits when it is empty.
 * spawnThornSeedCast adds the sprout at once and the seed 0.2 s later; each then holds its pose
 * until the caller uses launch() or withdraw(), after which it runs a fixed clock and removes
 * itself. spawnThornSeedBurst scatters the pieces at the hit point and hands them to a
 * HostSortedBurst, which keeps their draw order beside the target.
 */
#include "fx/nature/thorn_seed_fx.h"
#include "fx/fx_sheet_registry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>
#include <numbers>

#include "assets/asset_bundle.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/timer_component.h"
#include "fx/earth/punch_launch_fx.h"
#include "fx/fire_spark_sprites.h"
#include "fx/floor_pin.h"
#include "fx/particle_flight.h"
#include "fx/piece_particle.h"
#include "utils/json_text.h"

namespace grivvet::game {

namespace {
// The slot and its registry handle are both function statics, so the reset callback is registered
// once, the first time the slot is asked for.
std::unique_ptr<ThornSeedArt>& seedSlot() {
  static std::unique_ptr<ThornSeedArt> art;
  static const CacheRegistry::Handle entry =
      fx::releasedWithBattle("thorn seed art", [] { resetThornSeedArt(); });
  return art;
}
}  // namespace

bool battleHasThornSeed(const Fighter* a, const Fighter* b) {
  return fighterHasAbility(a, "thorn_seed") || fighterHasAbility(b, "thorn_seed");
}

// Null until loadThornSeedArt has succeeded and again after a reset. ThornSeed keeps this bare
// pointer, so the art must not be reset while a seed can still be drawn.
const ThornSeedArt* thornSeedArt() {
  return seedSlot().get();
}

void resetThornSeedArt() {
  seedSlot().reset();
}

// A named bit wins over the stage data: 2, 0, 8 first looks up the key "2-0-8" in the bits, then
// falls back to debris 8 of piece 0 in stage 2. An unknown stage or an index out of range gives
// nullopt.
std::optional<QRectF> thornSeedBitIn(const OvergrowthVineSet& set, int stage, int piece,
                                     int debris) {
  const QString key = QStringLiteral("%1-%2-%3").arg(stage).arg(piece).arg(debris);
  if (auto it = set.bits.find(key); it != set.bits.end()) return it->second;
  auto s = set.stages.find(stage);
  if (s == set.stages.end() || piece < 0 || piece >= int(s->second.size())) return std::nullopt;
  const auto& d = s->second[std::size_t(piece)].debris;
  if (debris < 0 || debris >= int(d.size())) return std::nullopt;
  return d[std::size_t(debris)].rect;
}

ThornSeedArt thornSeedArtFrom(const OvergrowthVineSet& set, std::vector<QImage> seeds) {
  ThornSeedArt art;
  art.image = set.image;
  art.seeds = std::move(seeds);
  // Each row is stage, piece, debris. A row the set cannot resolve is skipped, so the finished
  // lists may be shorter than these tables.
  static const int sparks[][3] = {{2, 0, 8}, {2, 0, 11}, {2, 0, 16}, {4, 0, 2},
                                  {4, 0, 7}, {4, 0, 9},  {4, 0, 16}};
  static const int falls[][3] = {{2, 0, 10}, {4, 0, 11}, {2, 0, 19}, {4, 3, 2}};
  for (const auto& r : sparks)
    if (auto b = thornSeedBitIn(set, r[0], r[1], r[2])) art.sparkBits.push_back(*b);
  for (const auto& r : falls)
    if (auto b = thornSeedBitIn(set, r[0], r[1], r[2])) art.fallBits.push_back(*b);
  return art;
}

// All or nothing: a missing sheet, text or seed image returns before the slot is set, and a
// parsing exception is swallowed, so the battle goes on without the seed. With no co_await in the
// body, it runs through without suspending. A filled slot makes a repeat call return at once.
QCoro::Task<> loadThornSeedArt(Component&, const Fighter* a, const Fighter* b) {
  if (seedSlot() || !battleHasThornSeed(a, b)) co_return;
  try {
    auto& cache = ImageCache::shared();
    const QImage sheet = cache.loadNow(QStringLiteral("fx/overgrowth/floor/vines.png"));
    const auto text = AssetBundle::shared().loadText(
        QStringLiteral("assets/images/fx/overgrowth/floor/vines.json"));
    if (sheet.isNull() || !text) co_return;
    std::vector<QImage> seeds;
    // The order matters: growthStep() is used as the index into this list, so the fully grown
    // image must stay last.
    for (const char* name : {"fx/thorn_seed_16.png", "fx/thorn_seed_26.png", "fx/thorn_seed_38.png",
                             "fx/thorn_seed.png"}) {
      QImage img = cache.loadNow(QString::fromLatin1(name));
      if (img.isNull()) co_return;
      seeds.push_back(img);
    }
    const auto set = OvergrowthVineSet::fromJson(sheet, parseJson(text->toStdString()));
    seedSlot() = std::make_unique<ThornSeedArt>(thornSeedArtFrom(set, seeds));
    for (const auto& img : seedSlot()->seeds) (void)fx::sparkArtOf(img);
  } catch (const std::exception&) {
  }
}

// --- Seed -------------------------------------------------------------------------------------

ThornSeed::ThornSeed(const ThornSeedArt* art, QPointF start, QPointF hover, QPointF target,
                     double casterWidth, double facing, int priority)
    : PositionComponent(start, QSizeF(0, 0)),
      art_(art),
      start_(start),
      hover_(hover),
      target_(target),
      casterWidth_(casterWidth),
      facing_(facing) {
  setPriority(priority);
}

// A second call keeps the running flight clock. The flight path is worked out from hover_, not
// from where the seed happens to be when it is launched.
void ThornSeed::launch() {
  if (!launchAge_) launchAge_ = 0;
  setPriority(100);
}

int ThornSeed::growthStep() const {
  if (launchAge_) return 3;
  return int(std::lround(3 * std::clamp(age_ / 0.132, 0.0, 1.0)));
}

void ThornSeed::update(double dt) {
  // Distances are tuned for a caster 256 wide, so a caster 128 wide gets t = 0.5 and half the
  // lift.
  const double t = casterWidth_ / 256;
  if (!launchAge_) {
    age_ += dt;
    if (age_ < 0.22) {
      const double e = Curves::easeOutQuad(age_ / 0.22);
      angle_ = facing_ * 0.9 * e;
      // The lift 4e(1 - e) is zero at both ends and peaks at e = 0.5 with 26 * t, so the arc
      // leaves start_ and meets hover_ exactly.
      setPosition(start_ + (hover_ - start_) * e - QPointF(0, 4 * e * (1 - e) * 26 * t));
    } else {
      const double c = std::clamp((age_ - 0.22) / 0.2, 0.0, 1.0);
      // The sine is zero at c = 0 and c = 1, so the bob picks up the 0.9 tilt the rise ended on
      // and settles back to it. From age 0.42 on, c stays at 1 and the seed waits there until
      // launch().
      angle_ = (std::sin(2 * std::numbers::pi * c) * 0.18 + 0.9) * facing_;
      setPosition(punchHoverAt(hover_, c, facing_, t));
    }
    return;
  }
  *launchAge_ += dt;
  const double c = std::clamp(*launchAge_ / 0.4, 0.0, 1.0);
  setPosition(punchFlightAt(hover_, target_, *launchAge_));
  // Adds to the current angle, so the spin carries on from the hover tilt without a jump. It slows
  // from 1.6 turns a second at c = 0 to 0.96 at c = 1.
  angle_ += facing_ * 1.6 * 2 * std::numbers::pi * (1 - 0.4 * c) * dt;
  if (c >= 1) removeFromParent();
}

void ThornSeed::render(QPainter& painter) {
  if (!art_ || art_->seeds.empty()) return;
  // The clamp keeps the index valid if the art holds fewer images than there are growth steps.
  const QImage& img = art_->seeds[std::size_t(std::min(growthStep(), int(art_->seeds.size()) - 1))];
  fx::drawParticlePiece(painter, img, this, ThornSeedArt::srcOf(img), angle_, 0, 0, casterWidth_);
}

// --- Sprout -----------------------------------------------------------------------------------

ThornSeedSprout::ThornSeedSprout(std::vector<Sprite> frames, QPointF position, QSizeF size,
                                 VineLashFramePieceOptions options, PositionComponent* fighter)
    : VineLashFramePiece(std::move(frames), position, size, std::move(options)),
      fighter_(fighter) {}

void ThornSeedSprout::withdraw() {
  if (!withdrawAge_) withdrawAge_ = 0;
}

void ThornSeedSprout::update(double dt) {
  // Keeps the sprout one step behind the fighter even when the fighter's priority changes. If the
  // fighter is gone, the last priority stays.
  if (auto* f = fighter_.get(); f && f->priority() != priority() + 1)
    setPriority(f->priority() - 1);
  const int last = frameCount() - 1;
  if (!withdrawAge_) {
    age_ += dt;
    // Eases up to the last frame in 0.2 s and then holds it, since the clamp keeps the progress at
    // 1.
    setFrame(int(std::lround(Curves::easeOut(std::clamp(age_ / 0.2, 0.0, 1.0)) * last)));
    return;
  }
  *withdrawAge_ += dt;
  const double v = std::clamp(*withdrawAge_ / 0.2, 0.0, 1.0);
  if (v >= 1) {
    removeFromParent();
    return;
  }
  // Plays the frames backwards from the last one, whatever frame growth had reached. With last =
  // 6, v = 0.5 shows frame 3.
  setFrame(int(std::lround((1 - v) * last)));
}

// A null caster gives two null pointers. Without vine art there is no sprout and the seed starts
// at its hover point; without seed art only the sprout side appears. At width 256 facing right,
// the hover point is 24 ahead of the origin and the sprout's line is 28 ahead.
ThornSeedCast spawnThornSeedCast(Component& scene, PositionComponent* caster, QPointF origin,
                                 QPointF target, double facing) {
  ThornSeedCast cast;
  if (!caster) return cast;
  const double s = caster->width() / 256;
  const QPointF hover(origin.x() + 24 * facing * s, origin.y());
  QPointF start = hover;
  const QPointF floor = fighterFloorPoint(caster);
  if (const VineLashArt* art = vineLashArt()) {
    const QSizeF size = art->travel.cellSize * s;
    const double l = origin.x() + (8 * s + 20) * facing;
    std::vector<PositionComponent*> one{caster};
    VineLashFramePieceOptions o;
    o.maxBits = 4;
    o.priority = caster->priority() - 1;
    // Captures the one-element list by value because the callback outlives this function.
    o.debrisPriority = [one](QPointF p) -> std::optional<int> {
      return vineDebrisPriority(one, p);
    };
    auto sprout = std::make_unique<ThornSeedSprout>(
        sheetFrames(art->travel, 7),
        QPointF(l - 0.1305785123966942 * facing * size.width(), floor.y() - 6 * s), size, o,
        caster);
    if (facing > 0) sprout->flipHorizontally();
    // The sprout is set back from l by about 0.13 of its width, while the seed starts on l itself,
    // near the sprout's top edge.
    start = QPointF(l, floor.y() - 6 * s - size.height() + s);
    cast.sprout = scene.add(std::move(sprout));
    // The scene may itself be the game, so that is tried before findGame(). With no game the
    // sprout is left unpinned.
    Game* g = dynamic_cast<Game*>(&scene) ? static_cast<Game*>(&scene) : scene.findGame();
    if (g) fx::pinPiecesToFloor(g, {cast.sprout}, floor);
    spawnVineDust(scene, QPointF(l, floor.y()), caster->priority(), s);
  }
  if (const ThornSeedArt* art = thornSeedArt()) {
    auto seed = std::make_unique<ThornSeed>(art, start, hover, target, caster->width(), facing,
                                            caster->priority() + 1);
    cast.seed = seed.get();
    // The shared_ptr lets the callback be copied although the unique_ptr inside cannot be. It owns
    // the seed until the timer fires, so if the timer is dropped first the seed is destroyed and
    // cast.seed must not be used.
    auto held = std::make_shared<std::unique_ptr<ThornSeed>>(std::move(seed));
    Component* root = &scene;
    Component::Ref<PositionComponent> ref(caster);
    // The delay matches the 0.2 s the sprout needs to reach its last frame. If the caster has gone
    // by then, the seed is still added but the dirt is skipped.
    scene.add(std::make_unique<TimerComponent>(0.2, [held, root, ref, start] {
      if (!*held) return;
      root->add(std::move(*held));
      if (auto* c = ref.get()) spawnPunchDirt(*root, c, start, 0);
    }));
  }
  return cast;
}

// --- Burst ------------------------------------------------------------------------------------

HostSortedBurst::HostSortedBurst(PositionComponent* host, std::vector<fx::PieceParticle*> pieces,
                                 std::set<fx::PieceParticle*> behind)
    : host_(host) {
  for (auto* p : pieces) pieces_.emplace_back(p, behind.count(p) > 0);
}

// With the host at priority 5, pieces behind go to 4 and the others to 7. Once the host is gone
// the pieces keep their last priority, and this component stays until no live piece is left.
void HostSortedBurst::update(double) {
  auto* host = host_.get();
  bool any = false;
  for (auto& [ref, behind] : pieces_) {
    auto* p = ref.get();
    if (!p || p->isRemoving()) continue;
    any = true;
    if (!host) continue;
    const int want = behind ? host->priority() - 1 : host->priority() + 2;
    if (p->priority() != want) p->setPriority(want);
  }
  if (!any) removeFromParent();
}

// Bits from the seed art and leaves from the vine art are independent, so either can appear
// without the other. The scene owns the returned pieces; a null target gives an empty list.
std::vector<fx::PieceParticle*> spawnThornSeedBurst(Component& scene, PositionComponent* target,
                                                    QPointF point, double facing) {
  std::vector<fx::PieceParticle*> list;
  std::set<fx::PieceParticle*> behind;
  if (!target) return list;
  const int b = target->priority() + 2;
  if (const ThornSeedArt* art = thornSeedArt()) {
    // Both generators here start from fixed constants, so nothing in this function varies the
    // draws from one burst to the next.
    VisualRandom rng(0);
    for (const QRectF& r : art->sparkBits) {
      auto* p = scene.add(std::make_unique<fx::PieceParticle>(
          std::make_unique<fx::FireSpark>(rng), [point] { return point; }, target->priority() - 1,
          art->image, r, target->width()));
      list.push_back(p);
      behind.insert(p);
    }
    for (const QRectF& r : art->fallBits)
      list.push_back(scene.add(std::make_unique<fx::PieceParticle>(
          std::make_unique<fx::ParticleFall>(rng, -facing), [point] { return point; }, b,
          art->image, r, target->width())));
  }
  if (const VineLashArt* vines = vineLashArt(); vines && !vines->runtimeTiles.isNull()) {
    VisualRandom rng(1);
    const auto& tiles = defaultVineLeafTiles();
    for (int i = 0; i < 5; ++i) {
      // The index is used unchecked, so the tile table must cover whatever nextInt(6) can return.
      const VineLeafTile& t = tiles[std::size_t(rng.nextInt(6))];
      auto* p = scene.add(std::make_unique<fx::PieceParticle>(
          std::make_unique<fx::FireSpark>(rng), [point] { return point; }, target->priority() - 1,
          vines->runtimeTiles, QRectF(t.x, t.y, t.width, t.height), target->width()));
      list.push_back(p);
      behind.insert(p);
    }
  }
  spawnVineDust(scene, QPointF(point.x(), fighterFloorY(target)), b, target->width() / 256);
  // Added even when the list is empty; it then removes itself on its first update.
  scene.add(std::make_unique<HostSortedBurst>(target, list, behind));
  return list;
}

}  // namespace grivvet::game
