// Travelling lashes and volleys, foot beds, cast back vines and the caster's held vines.
#include <algorithm>
#include <cmath>

#include "engine/game.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet::game {

namespace {

// Accepts a null piece, so callers can pass the result of a Ref's get() without checking it, and
// writes the priority only when it changes.
void setLashPriority(Component* c, int p) {
  if (c && c->priority() != p) c->setPriority(p);
}

}  // namespace

// --- Travel -----------------------------------------------------------------------------------

VineLashTravel::VineLashTravel(PositionComponent* caster, PositionComponent* target,
                               std::vector<Sprite> frames, QSizeF cellSize,
                               std::optional<double> reachX, double delay, double lateral)
    : caster_(caster),
      target_(target),
      frames_(std::move(frames)),
      reachX_(reachX),
      lateral_(lateral),
      delay_(delay),
      direction_(target->x() >= caster->x() ? 1 : -1),
      cellSize_(cellSize),
      texel_(caster->width() / 256) {
  // The root is taken once, at construction: the strip keeps its x even if the caster moves later,
  // and place() corrects only the height of the halves.
  root_ = fighterFloorPoint(caster) + QPointF(fighterFootOffsetX(caster), 0);
}

// One sheet texel covers caster width / 256 in the world, so a caster 512 wide draws the cell at
// twice its pixel size.
QSizeF VineLashTravel::worldSize() const {
  return cellSize_ * texel_;
}

// Without a reach, the strip is laid so that the vine's root, 14% in from its rear edge, falls on
// the caster's foot. With a reach, the leading edge sits on reachX and the root lands wherever the
// fixed width puts it. For a strip 400 wide going right from x 100, no reach gives 44 to 444,
// while a reach of 500 gives 100 to 500.
QRectF VineLashTravel::stripRect() const {
  const QSizeF s = worldSize();
  double left;
  if (!reachX_)
    left = root_.x() - s.width() * (direction_ > 0 ? 0.14 : 0.86);
  else
    left = direction_ > 0 ? *reachX_ - s.width() : *reachX_;
  // The lateral offset moves the strip's bottom edge up or down the screen, not sideways; negative
  // values lie further up.
  return {left, root_.y() + lateral_ - s.height(), s.width(), s.height()};
}

// Measured from the strip rather than from root_, because with a reach the drawn root can lie away
// from the caster's foot.
double VineLashTravel::rootX() const {
  const QRectF r = stripRect();
  return direction_ > 0 ? r.left() + 0.14 * r.width() : r.right() - 0.14 * r.width();
}

// Moves linearly from the root at frame 0 to the strip's leading edge at the last frame, since
// 0.14 + 0.86 spans the whole width. With 24 frames and a strip 400 wide, frame 23 lies 344 from
// the root. The lower bound of 1 prevents a division by zero when there are fewer than two frames.
double VineLashTravel::tipXAt(int frame) const {
  const int n = std::max(int(frames_.size()) - 1, 1);
  return rootX() + worldSize().width() * 0.86 * direction_ * frame / n;
}

void VineLashTravel::setHalves(VineLashFramePiece* rootHalf, VineLashFramePiece* tipHalf,
                               bool pinned) {
  rootHalf_ = rootHalf;
  tipHalf_ = tipHalf;
  pinned_ = pinned;
}

// Runs at the start of each update and once while spawning. Unpinned halves follow the floor
// height of their own fighter, the root half the caster's and the tip half the target's, and keep
// their x. Pinned halves are not repositioned here.
void VineLashTravel::place() {
  auto* c = caster_.get();
  auto* t = target_.get();
  auto* r = rootHalf_.get();
  auto* h = tipHalf_.get();
  if (!pinned_) {
    if (r && c) r->setPosition(QPointF(r->x(), fighterFloorY(c) + lateral_));
    if (h && t) h->setPosition(QPointF(h->x(), fighterFloorY(t) + lateral_));
  }
  // The root half goes behind both fighters and the tip half just in front of the target:
  // priorities 5 and 8 for caster and target give 4 and 9. Once either fighter is gone the last
  // priorities stay.
  if (c && t) {
    setLashPriority(r, std::min(c->priority(), t->priority()) - 1);
    setLashPriority(h, t->priority() + 1);
  }
}

void VineLashTravel::update(double dt) {
  elapsed_ += dt;
  place();
  const double t = elapsed_ - delay_;
  // Time counts from the end of the delay: growth until 0.2 s, hold until 0.7 s, then 0.2 s of
  // retraction. The result counts back from the grown frame, hence 23 minus it below.
  const auto r = vineLashFrameAt(24, t, 0.2, 0.7, 0.2);
  auto* rootHalf = rootHalf_.get();
  auto* tipHalf = tipHalf_.get();
  // The halves are added to the game beside the lash, not under it, so they have to be removed
  // here along with it.
  if (!r) {
    if (rootHalf) rootHalf->removeFromParent();
    if (tipHalf) tipHalf->removeFromParent();
    removeFromParent();
    return;
  }
  const int f = 23 - *r;
  if (rootHalf) rootHalf->setFrame(f);
  if (tipHalf) tipHalf->setFrame(f);
  // Leaves fly only while the vine grows and only when a new frame is reached; lastFrame_ starts
  // at -1 so that frame 0 counts too. A long step that skips frames gives one tip burst, not one
  // per skipped frame.
  if (f > lastFrame_ && t < 0.2) {
    Component* game = findGame();
    if (game && rootHalf) {
      VineLeavesOptions lo;
      lo.rng = &rng_;
      lo.pool = leafPool;
      spawnVineLeaves(*game, QPointF(tipXAt(f), rootHalf->y() - 20 * texel_), tipLeafCount,
                      direction_, 1.5, texel_, lo);
      static const double fractions[] = {0.0, 0.36, 0.68};
      // Three ground bursts mark the lash's path, each once, when the frame reaches its share of
      // 23: frames 0, 9 and 16. A long step can set off several in the same update, and motesDone_
      // keeps them from repeating.
      for (int j = 0; j < 3; ++j) {
        if (motesDone_.count(j) || f < fractions[j] * 23) continue;
        motesDone_.insert(j);
        const QPointF p(rootX() + worldSize().width() * direction_ * 0.86 * fractions[j],
                        rootHalf->y());
        NatureMotesOptions mo;
        mo.clodShare = 1.0;
        mo.hostPriority = tipHalf ? tipHalf->priority() : 0;
        spawnNatureMotes(*game, p, 4, 256 * texel_, 0.07, 0.02, mo);
        // The field is null when the vine art has no leaf tiles; the motes above are still thrown
        // then.
        if (auto* field = vineLeafFieldOf(*game, leafPool, texel_))
          field->emit(moteLeafCount, rng_, p.x(), p.y() - 10 * texel_, direction_, 0.3, 1.6);
      }
    }
    lastFrame_ = f;
  }
}

// Stops a tenth of the target's width short of its floor point, on the caster's side. A target 200
// wide at floor x 500 gives 480 when struck from the left and 520 from the right. Equal x counts
// as going right, as in the VineLashTravel constructor.
double vineLashReachX(const PositionComponent* caster, const PositionComponent* target) {
  const double direction = target->x() >= caster->x() ? 1 : -1;
  return fighterFloorPoint(target).x() - direction * target->width() * 0.1;
}

// Draws one vine as two pieces with the same frames and rectangle, clipped to complementary
// halves, so that place() can layer the root and the tip differently around the fighters. Returns
// null without art, caster or target.
VineLashTravel* spawnVineLashTravel(Component& game, PositionComponent* caster,
                                    PositionComponent* target, std::optional<double> reachX,
                                    double delay, double lateral) {
  const VineLashArt* art = vineLashArt();
  if (!art || !caster || !target) return nullptr;
  auto lash = std::make_unique<VineLashTravel>(caster, target, sheetFrames(art->travel, 24),
                                               art->travel.cellSize, reachX, delay, lateral);
  const QRectF strip = lash->stripRect();
  const QPointF at(strip.center().x(), strip.bottom());
  std::vector<PositionComponent*> both{caster, target};
  auto debris = [both](QPointF p) -> std::optional<int> { return vineDebrisPriority(both, p); };
  VineLashFramePieceOptions ro;
  ro.clip = std::pair{0.0, 0.5};
  ro.debrisPriority = debris;
  VineLashFramePieceOptions to;
  to.clip = std::pair{0.5, 1.0};
  to.debrisPriority = debris;
  auto rootHalf =
      std::make_unique<VineLashFramePiece>(sheetFrames(art->travel, 24), at, strip.size(), ro);
  auto tipHalf =
      std::make_unique<VineLashFramePiece>(sheetFrames(art->travel, 24), at, strip.size(), to);
  if (lash->direction() < 0) {
    rootHalf->flipHorizontally();
    tipHalf->flipHorizontally();
  }
  auto* r = game.add(std::move(rootHalf));
  auto* t = game.add(std::move(tipHalf));
  // The halves are handed over unpinned first, so that place() can set their height and priority
  // before the pinning below; the second setHalves call records how that went.
  lash->setHalves(r, t, false);
  lash->place();
  bool pinned = false;
  // The root half is pinned at the lash's root and the tip half at the target's floor point. The
  // lash counts as pinned only if both calls succeed.
  if (Game* g = gameOf(game))
    if (fx::pinPiecesToFloor(g, {r}, lash->root()))
      pinned = fx::pinPiecesToFloor(g, {t}, fighterFloorPoint(target)) != nullptr;
  lash->setHalves(r, t, pinned);
  return game.add(std::move(lash));
}

// Throws three lashes 0.03 s apart. Their offsets scale with the caster: a width of 200 gives -14,
// 0 and 12. Lashes that fail to spawn are left out, so the result can be shorter or empty.
std::vector<VineLashTravel*> spawnVineLashVolley(Component& game, PositionComponent* caster,
                                                 PositionComponent* target) {
  std::vector<VineLashTravel*> out;
  const VineLashArt* art = vineLashArt();
  if (!art || !caster || !target) return out;
  const double reach = vineLashReachX(caster, target);
  const double distance =
      std::abs(reach - (fighterFloorPoint(caster).x() + fighterFootOffsetX(caster)));
  // The length from root to tip, without the 14% behind the root.
  const double span = art->travel.cellSize.width() * (caster->width() / 256) * 0.86;
  static const double laterals[] = {-0.07, 0.0, 0.06};
  for (int i = 0; i < 3; ++i) {
    std::optional<double> r = reach;
    // When the vine is too short to join foot and target, the middle lash gives up its reach and
    // starts at the caster's foot, while the outer two keep their tips at the target. With a span
    // of 344 and a distance of 500 this applies.
    if (i == 1 && span < distance) r.reset();
    if (auto* lash =
            spawnVineLashTravel(game, caster, target, r, 0.03 * i, laterals[i] * caster->width()))
      out.push_back(lash);
  }
  return out;
}

// --- Foot bed ---------------------------------------------------------------------------------

VineFootBed::VineFootBed(PositionComponent* fighter, VineLashFramePiece* front,
                         VineLashFramePiece* back, double seconds)
    : fighter_(fighter), front_(front), back_(back), seconds_(seconds) {}

void VineFootBed::update(double dt) {
  elapsed_ += dt;
  auto* f = fighter_.get();
  auto* back = back_.get();
  auto* front = front_.get();
  if (f) {
    setLashPriority(back, f->priority() - 1);
    setLashPriority(front, f->priority() + 1);
  }
  // Has to match the number of frames that spawnVineFootBed takes from the travel sheet.
  const int n = 11;
  // The bed lasts seconds_ plus 0.4 s of growth and 0.4 s of retraction, so a value of 2 ends it
  // after 2.8 s.
  const auto r = vineLashFrameAt(n, elapsed_, 0.4, seconds_ + 0.4, 0.4);
  if (!r) {
    if (back) back->removeFromParent();
    if (front) front->removeFromParent();
    removeFromParent();
    return;
  }
  if (back) back->setFrame(n - 1 - *r);
  if (front) front->setFrame(n - 1 - *r);
  // Single leaves drop only during the hold, the first no earlier than 0.5 s and each next one 0.5
  // to 0.9 s after the last.
  if (elapsed_ >= 0.4 && elapsed_ < seconds_ + 0.4 && elapsed_ >= nextLeaf_) {
    nextLeaf_ = elapsed_ + 0.5 + rng_.nextDouble() * 0.4;
    if (Component* game = findGame(); game && front && f) {
      VineLeavesOptions lo;
      lo.rng = &rng_;
      lo.linger = 0.9;
      const double texel = f->width() / 256;
      const double dir = rng_.nextBool() ? 1 : -1;
      spawnVineLeaves(*game, front->position().value() - QPointF(0, 14 * texel), 1, dir, 0.2, texel,
                      lo);
      ++leavesThrown_;
    }
  }
}

// Lays two copies of the partly grown travel vine in opposite directions from the fighter's feet,
// the mirrored one behind and the other in front, lowered by 14% of the fighter's height. With a
// strip 400 wide, the back piece is centred about 194 left of the floor point, so the two overlap
// by about 6.
VineFootBed* spawnVineFootBed(Component& parent, PositionComponent* fighter, double seconds) {
  const VineLashArt* art = vineLashArt();
  if (!art || !fighter) return nullptr;
  const double texel = fighter->width() / 256;
  const QPointF floor = fighterFloorPoint(fighter);
  const auto frames = sheetFrames(art->travel, 11);
  const QSizeF size = art->travel.cellSize * texel;
  std::vector<PositionComponent*> one{fighter};
  auto debris = [one](QPointF p) -> std::optional<int> { return vineDebrisPriority(one, p); };
  VineLashFramePieceOptions fo;
  fo.anchor = Anchor::bottomLeft;
  fo.priority = fighter->priority() + 1;
  fo.debrisPriority = debris;
  VineLashFramePieceOptions bo;
  bo.priority = fighter->priority() - 1;
  bo.debrisPriority = debris;
  auto back = std::make_unique<VineLashFramePiece>(
      frames, QPointF(floor.x() - size.width() * 0.48512396694214877, floor.y()), size, bo);
  back->flipHorizontally();
  auto front = std::make_unique<VineLashFramePiece>(
      frames, QPointF(floor.x(), floor.y() + fighter->height() * 0.14), size, fo);
  auto* b = parent.add(std::move(back));
  auto* f = parent.add(std::move(front));
  return parent.add(std::make_unique<VineFootBed>(fighter, f, b, seconds));
}

// --- Back vines -------------------------------------------------------------------------------

VineCastBackVines::VineCastBackVines(PositionComponent* fighter, VineLashFramePiece* piece)
    : fighter_(fighter), piece_(piece) {}

void VineCastBackVines::update(double dt) {
  elapsed_ += dt;
  auto* piece = piece_.get();
  if (auto* f = fighter_.get()) setLashPriority(piece, f->priority() - 1);
  // The count comes from the piece because growthUpTo may have shortened its frames. A missing
  // piece gives 0, and the check below then ends the effect.
  const int n = piece ? piece->frameCount() : 0;
  const auto r = vineLashFrameAt(n, elapsed_, 0.2, 0.3, 0.2);
  if (!r || !piece) {
    if (piece) piece->removeFromParent();
    removeFromParent();
    return;
  }
  piece->setFrame(n - 1 - *r);
}

VineCastBackVines* spawnVineCastBackVines(Component& parent, PositionComponent* fighter,
                                          const VineKit& kit, std::optional<double> maxTexels,
                                          std::optional<int> size) {
  const VineLashArt* art = vineLashArt();
  if (!art || art->backVines.empty() || !fighter) return nullptr;
  // An explicit size wins over the kit's index, and a value out of range takes the nearest sheet:
  // with three sheets, 5 becomes 2. The growth table below is looked up with the same index so
  // that it belongs to the chosen sheet.
  const int index = std::clamp(size.value_or(kit.backVineIndex), 0, int(art->backVines.size()) - 1);
  const VineSheet& sheet = art->backVines[std::size_t(index)];
  const auto frames = growthUpTo(sheetFrames(sheet, 16), backVineGrowthTable(index), maxTexels);
  const double texel = fighter->width() / 256;
  const QPointF floor = fighterFloorPoint(fighter);
  std::vector<PositionComponent*> one{fighter};
  VineLashFramePieceOptions o;
  o.priority = fighter->priority() - 1;
  o.debrisPriority = [one](QPointF p) -> std::optional<int> { return vineDebrisPriority(one, p); };
  auto* piece = parent.add(std::make_unique<VineLashFramePiece>(
      frames, QPointF(floor.x(), floor.y() - 6 * texel), sheet.cellSize * texel, o));
  if (Game* g = gameOf(parent)) fx::pinPiecesToFloor(g, {piece}, floor);
  return parent.add(std::make_unique<VineCastBackVines>(fighter, piece));
}

// --- Caster vines -----------------------------------------------------------------------------

namespace {
// One held wrap per fighter; entries whose fighter is gone are dropped, an entry whose wrap has
// ended stays until it is released or replaced.
std::vector<std::pair<Component::Ref<PositionComponent>, Component::Ref<VineLashWrap>>>&
casterVines() {
  // One list for the whole process, shared by all games and made on first use.
  static std::vector<std::pair<Component::Ref<PositionComponent>, Component::Ref<VineLashWrap>>>
      map;
  return map;
}

// Removes the caster's entry and hands it over. No value means nothing was registered; a value
// holding an empty Ref means the wrap has already ended. Callers therefore check both.
std::optional<Component::Ref<VineLashWrap>> takeCasterVines(const PositionComponent* caster) {
  auto& map = casterVines();
  std::erase_if(map, [](const auto& e) { return !e.first; });
  for (auto it = map.begin(); it != map.end(); ++it)
    if (it->first.get() == caster) {
      // Copied out before the erase, which destroys the entry.
      auto wrap = it->second;
      map.erase(it);
      return wrap;
    }
  return std::nullopt;
}
}  // namespace

// Only looks and leaves the entry in place. Null covers both a caster without an entry and one
// whose wrap has ended.
VineLashWrap* casterVinesOf(const PositionComponent* caster) {
  for (auto& [f, w] : casterVines())
    if (f.get() == caster) return w.get();
  return nullptr;
}

VineLashWrap* spawnVineLashCasterVines(Component& game, PositionComponent* caster,
                                       const VineKit& kit) {
  if (!caster) return nullptr;
  // The previous wrap is released first, so that a repeated cast does not leave an older one
  // running that is no longer registered.
  if (auto old = takeCasterVines(caster))
    if (auto* w = old->get()) w->release();
  spawnVineLashChargeBurst(game, caster, kit);
  spawnVineCastBackVines(game, caster, kit);
  VineWrapOptions o;
  o.seconds = 60;
  o.kit = kit;
  o.host = VineHost::caster;
  auto* wrap = spawnVineLashWrap(game, caster, o);
  // The burst and back vines are already in the scene at this point; without a wrap, only the
  // registration and the leaves are skipped.
  if (!wrap) return nullptr;
  casterVines().emplace_back(caster, wrap);
  VineLeavesOptions lo;
  lo.pool = kit.leafPool;
  spawnVineLeaves(game, fighterFloorPoint(caster) - QPointF(0, 0.25 * caster->height()),
                  kit.castLeafCount, fighterFacesLeft(caster) ? -1 : 1, 0.5, caster->width() / 256,
                  lo);
  return wrap;
}

// The entry is taken out first, so a second call does nothing and throws no leaves. If the wrap
// has ended by itself but its entry remains, the leaves still fly. They start 30% of the caster's
// width along the direction and 20% of its height above the floor.
void releaseVineLashCasterVines(Component& game, PositionComponent* caster, double direction,
                                const VineKit& kit) {
  auto held = takeCasterVines(caster);
  if (!held) return;
  if (auto* w = held->get()) w->release();
  VineLeavesOptions lo;
  lo.pool = kit.leafPool;
  spawnVineLeaves(game,
                  fighterFloorPoint(caster) +
                      QPointF(caster->width() * direction * 0.3, -caster->height() * 0.2),
                  kit.releaseLeafCount, direction, 1.3, caster->width() / 256, lo);
}

}  // namespace grivvet::game
