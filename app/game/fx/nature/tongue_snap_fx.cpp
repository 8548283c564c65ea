/*
 * Stretches a pixel-art tongue from a caster's mouth to a point on its target, reports one hit and
 * reels the tongue in again. The art is measured from two sheets into a shared slot, which has to
 * be filled before a spawn for a tongue to be drawn. A spawn fixes mouth, aim and scale once, so
 * the tongue does not follow fighters that move later. From then on update() advances one clock,
 * and render() derives the shown pieces, the tip frame and all heights from that clock alone.
 */
#include "fx/nature/tongue_snap_fx.h"
#include "fx/fx_sheet_registry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/image_cache.h"
#include "engine/timer_component.h"
#include "fx/ability/ability_poses.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet::game {

namespace {

// The static handle registers the release on first use. A tongue still in flight keeps its art
// through its own shared pointer, so emptying the slot does not disturb it.
std::shared_ptr<const TongueSnapArt>& artSlot() {
  static std::shared_ptr<const TongueSnapArt> art;
  static const CacheRegistry::Handle entry =
      fx::releasedWithBattle("tongue snap art", [] { artSlot().reset(); });
  return art;
}

// The centre of the visible pixels of a column over rows [top, top + height), relative to top.
std::optional<double> columnCentre(const QImage& img, int x, int top, int height) {
  // Only the outermost visible rows count, so holes between them are ignored. The 0.5 turns row
  // indices into pixel middles: rows 4 to 7 give (4 + 7) / 2 + 0.5 = 6, halfway down the span from
  // 4 to 8.
  int first = -1, last = -1;
  for (int y = top; y < top + height; ++y)
    if (qAlpha(img.pixel(x, y)) != 0) {
      if (first < 0) first = y;
      last = y;
    }
  if (first < 0) return std::nullopt;
  return (first + last) / 2.0 - top + 0.5;
}

int nearest(double v) {
  return int(std::lround(v));
}

}  // namespace

// The body sheet is cut into 18 columns by 6 strips. The tip sheet is cut into 8 cells, of which
// the first 6 are used, one per strip. Edge columns are read from ARGB32 copies so that the alpha
// test works on any source format.
std::optional<TongueSnapArt> TongueSnapArt::measure(const QImage& bodyImage,
                                                    const QImage& tipImage) {
  if (bodyImage.isNull() || tipImage.isNull()) return std::nullopt;
  const QImage body = bodyImage.convertToFormat(QImage::Format_ARGB32);
  const QImage tip = tipImage.convertToFormat(QImage::Format_ARGB32);
  const int pw = body.width() / kPieces, ph = body.height() / kStrips;
  const int tw = tip.width() / 8, th = tip.height();
  if (pw < 1 || ph < 1 || tw < 1 || th < 1) return std::nullopt;
  TongueSnapArt art;
  // The width of a piece stands for "nothing found yet" and also ends the outer loop once a
  // visible column turns up.
  int inset = pw;
  for (int x = 0; x < pw && inset == pw; ++x)
    for (int y = 0; y < ph; ++y)
      if (qAlpha(body.pixel(x, y)) != 0) {
        inset = x;
        break;
      }
  art.rootInset = inset;
  for (int s = 0; s < kStrips; ++s)
    for (int k = 0; k < kPieces; ++k) {
      art.pieces[s][k] = Sprite(bodyImage, QRectF(pw * k, ph * s, pw, ph));
      // The first piece is measured at its first visible column, not at its empty border. The
      // inset comes from the first strip, so every strip needs a visible pixel in that column.
      const int lx = k == 0 ? inset : pw * k;
      if (lx >= body.width()) return std::nullopt;
      const auto left = columnCentre(body, lx, ph * s, ph);
      const auto right = columnCentre(body, pw * (k + 1) - 1, ph * s, ph);
      if (!left || !right) return std::nullopt;
      art.edges[s][k] = {*left, *right};
    }
  for (int j = 0; j < kStrips; ++j) {
    art.tips[j] = Sprite(tipImage, QRectF(tw * j, 0, tw, th));
    const auto root = columnCentre(tip, tw * j, 0, th);
    if (!root) return std::nullopt;
    art.tipRoots[j] = *root;
  }
  return art;
}

std::shared_ptr<const TongueSnapArt> tongueSnapArt() {
  return artSlot();
}

// Passing no art empties the slot.
void setTongueSnapArt(std::optional<TongueSnapArt> art) {
  artSlot() = art ? std::make_shared<const TongueSnapArt>(std::move(*art)) : nullptr;
}

// A failed measurement leaves the slot empty, so the next call tries again; a filled slot is kept.
QCoro::Task<> loadTongueSnapArt(Component&) {
  if (artSlot()) co_return;
  auto& cache = ImageCache::shared();
  setTongueSnapArt(
      TongueSnapArt::measure(cache.loadNow(QStringLiteral("fx/tongue_snap_body.png")),
                             cache.loadNow(QStringLiteral("fx/tongue_snap_tip_sheet.png"))));
}

TongueSnap::TongueSnap(PositionComponent* caster, PositionComponent* target,
                       std::shared_ptr<const TongueSnapArt> art, QPointF mouth, QPointF aim,
                       double scale, std::function<void()> onHit)
    : caster_(caster),
      target_(target),
      art_(std::move(art)),
      mouth_(mouth),
      aim_(aim),
      scale_(scale),
      dir_(aim.x() >= mouth.x() ? 1 : -1),
      onHit_(std::move(onHit)) {
  paint_.nearest = true;
}

// Shifts the first piece back by its empty columns so that its first visible pixel, not its
// border, touches the mouth.
double TongueSnap::rootX() const {
  return mouth_.x() - dir_ * art_->rootInset * scale_;
}

double TongueSnap::segmentLength() const {
  return art_->pieceSize().width() * scale_;
}

// Leaves room for 92% of the tip before dividing by the piece length. A distance of 300 with a tip
// of 50 and pieces of 20 gives (300 - 46) / 20 = 12.7, so 13 pieces.
int TongueSnap::fullPieces() const {
  const double tipWidth = art_->tips[0].sourceSize().width() * scale_;
  const double seg = segmentLength();
  if (!(seg > 0)) return 1;
  return std::max(1, nearest((std::abs(aim_.x() - rootX()) - tipWidth * 0.92) / seg));
}

int TongueSnap::piecesAt(double t) const {
  const int full = fullPieces();
  if (t < 0.12) return int(std::floor(Curves::easeOut(t / 0.12) * full));
  if (t > 0.26)
    return int(std::floor((1 - Curves::easeIn(std::clamp((t - 0.26) / 0.12, 0.0, 1.0))) * full));
  return full;
}

// The first and last pieces are kept at the ends and the middle is sampled evenly from pieces 1 to
// 16. A count of 5 gives 0, 1, 6, 11, 17; a count of 18 gives each piece once, and longer tongues
// repeat middle pieces.
std::vector<int> TongueSnap::piecesFor(int count) {
  if (count < 1) return {};
  if (count == 1) return {TongueSnapArt::kPieces - 1};
  std::vector<int> out{0};
  for (int i = 0; i <= count - 3; ++i) out.push_back(1 + (16 * i) / (count - 2));
  out.push_back(TongueSnapArt::kPieces - 1);
  return out;
}

// At 0.18 s the opening is three quarters done, 0.75 * 5 = 3.75, so frame 4 shows.
int TongueSnap::tipFrameAt(double t) {
  constexpr int last = TongueSnapArt::kStrips - 1;
  if (t < 0.12) return 0;
  if (t < 0.2) return nearest((t - 0.12) / 0.08 * last);
  if (t > 0.26) return nearest((1 - std::clamp((t - 0.26) / 0.08, 0.0, 1.0)) * last);
  return last;
}

std::pair<std::vector<double>, double> TongueSnap::topsFor(const std::vector<int>& pieces,
                                                           int frame) const {
  const auto& edges = art_->edges[std::size_t(std::clamp(frame, 0, TongueSnapArt::kStrips - 1))];
  const int n = int(pieces.size());
  double drift = 0;
  for (int p : pieces) drift += edges[std::size_t(p)].second - edges[std::size_t(p)].first;
  // What the pieces' own slopes do not cover of the height difference, in art pixels. It is spread
  // over however many pieces are shown, so even a short tongue already ends at the aim's height.
  const double rest = (aim_.y() - mouth_.y()) / scale_ - drift;
  double e = mouth_.y() / scale_;
  std::vector<double> tops;
  for (int i = 0; i < n; ++i) {
    const auto& [left, right] = edges[std::size_t(pieces[std::size_t(i)])];
    // Differences of rounded running totals add up without collecting rounding errors. A rest of 5
    // over 3 pieces steps by 2, then 1, and the tip's joint below adds the last 2.
    if (i > 0) e += nearest(i * rest / n) - nearest((i - 1) * rest / n);
    tops.push_back((e - left) * scale_);
    e += right - left;
  }
  if (n > 0) e += nearest(rest) - nearest(rest * (n - 1) / n);
  const int tipFrame = std::clamp(frame, 0, TongueSnapArt::kStrips - 1);
  return {tops, (e - art_->tipRoots[std::size_t(tipFrame)]) * scale_};
}

void TongueSnap::update(double dt) {
  elapsed_ += dt;
  int top = 0;
  if (auto* c = caster_.get()) top = c->priority();
  if (auto* t = target_.get()) top = std::max(top, t->priority());
  if (priority() != top + 1) setPriority(top + 1);
  // Tested before the removal, so one long step past 0.38 s still reports the hit.
  if (!hit_ && elapsed_ >= 0.12) {
    hit_ = true;
    if (onHit_) onHit_();
  }
  if (elapsed_ >= 0.38) removeFromParent();
}

// x is the edge nearest the mouth in both directions; a tongue to the left is mirrored about it
// and grows leftwards.
void TongueSnap::draw(QPainter& painter, const Sprite& sprite, double x, double y,
                      QSizeF size) const {
  if (dir_ > 0) {
    sprite.render(painter, QRectF(QPointF(x, y), size), paint_);
    return;
  }
  painter.save();
  painter.translate(x, y);
  painter.scale(-1, 1);
  sprite.render(painter, QRectF(QPointF(0, 0), size), paint_);
  painter.restore();
}

void TongueSnap::render(QPainter& painter) {
  const auto pieces = piecesFor(piecesAt(elapsed_));
  // With no piece out, the tip is hidden as well.
  if (pieces.empty()) return;
  const int frame = tipFrameAt(elapsed_);
  const auto [tops, tipTop] = topsFor(pieces, frame);
  const QSizeF size = art_->pieceSize() * scale_;
  const double x0 = rootX(), seg = segmentLength();
  for (std::size_t i = 0; i < pieces.size(); ++i)
    draw(painter, art_->pieces[std::size_t(frame)][std::size_t(pieces[i])],
         x0 + double(i) * dir_ * seg, tops[i], size);
  const Sprite& tip = art_->tips[std::size_t(frame)];
  draw(painter, tip, x0 + dir_ * double(pieces.size()) * seg, tipTop, tip.sourceSize() * scale_);
}

QPointF tongueSnapMouth(const PositionComponent* caster) {
  if (!caster) return {};
  const double w = caster->width();
  // Anchors are in a 256-unit frame with x 128 at the fighter's middle. The defaults put the mouth
  // of a 256 wide fighter 72 ahead of its x and 166 above the floor.
  double ox = 200, oy = 90;
  if (auto* f = dynamic_cast<const FighterComponent*>(caster))
    if (auto pose = fx::ability::abilityPoseFor(f->speciesName().toStdString(), "chameleon_snap")) {
      ox = pose->anchorX;
      oy = pose->anchorY;
    }
  const double facing = fighterFacesLeft(caster) ? -1 : 1;
  return {caster->x() + facing * (ox - 128) * w / 256,
          fighterFloorY(caster) - (256 - oy) * w / 256};
}

QPointF tongueSnapTarget(const PositionComponent* caster, const PositionComponent* target) {
  if (!caster || !target) return {};
  // The aim lies 12% of the target's width on the caster's side of its middle, at half its height.
  const double d = target->x() >= caster->x() ? 1 : -1;
  return {target->x() - d * target->width() * 0.12, fighterFloorY(target) - target->height() * 0.5};
}

TongueSnap* spawnTongueSnap(Component& game, PositionComponent* caster, PositionComponent* target,
                            std::function<void()> onHit) {
  auto art = tongueSnapArt();
  if (!art || !caster || !target) {
    // The playback waits on this contact to apply the turn's result.
    if (onHit) game.add(std::make_unique<TimerComponent>(0.12, std::move(onHit)));
    return nullptr;
  }
  return game.add(std::make_unique<TongueSnap>(caster, target, art, tongueSnapMouth(caster),
                                               tongueSnapTarget(caster, target),
                                               caster->width() / 256, std::move(onHit)));
}

}  // namespace grivvet::game
