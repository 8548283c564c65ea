/*
 * Covers a fighter in stone plates that fly up from the floor, sit on the body and later fall off.
 * spawnStoneSkin starts an eruption with flakes and, after 0.45 s, adds a StoneSkinPlating, which
 * moves the plates on each update. A separate StoneSkinPlateLayer reads those plates and draws
 * them from one shared image, which has to be loaded before the spawn. Places are worked out again
 * from the current body frame, so seated plates follow the animation. When no plate is left, the
 * plating removes the layer and itself.
 */
#include "fx/earth/stone_skin_fx.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/position_component.h"
#include "engine/timer_component.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/edge_glow.h"
#include "fx/fighter_y_sort.h"
#include "fx/fx_host.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

std::vector<NatureMote*> spawnStoneFloorMoteList(Component& game, QPointF at, int count,
                                                 double width, int hostPriority) {
  NatureMotesOptions o;
  o.clodShare = 1.0;
  o.hostPriority = hostPriority;
  return spawnNatureMotes(game, at, count, width, 0.2, 0.03, o);
}

}  // namespace grivvet::game

namespace grivvet::fx {

namespace {

// One image for the whole process, shared by the loader, the test setter, the spawn check and the
// renderer.
QImage& platesImage() {
  static QImage image;
  return image;
}

QPointF floorOf(const PositionComponent* f) {
  return game::fighterFloorPoint(f);
}

QPointF anchorOf(const PositionComponent* f, const char* name) {
  return TimelinePlayer::anchorOffset(name, f);
}

}  // namespace

// Built once, from the lowest row to the highest: rows of 4, 5, 4, 5, 4 and 2, so 24 slots. The
// order matters, because the plating takes both the rise and the shed times from a slot's index.
const std::vector<StoneSkinSlot>& stoneSkinTiling() {
  static const std::vector<StoneSkinSlot> tiling = [] {
    std::vector<StoneSkinSlot> out;
    // Shares of the way from the floor (0) to the chin (1), so the last row sits above the chin
    // and has plates only at its two ends.
    const double heights[] = {0.08, 0.3, 0.52, 0.74, 0.93, 1.12};
    for (int r = 0; r < 6; ++r) {
      const double h = heights[r];
      std::vector<double> columns;
      if (h > 1)
        columns = {0, 1};
      else if (r % 2 == 1)
        columns = {0, 0.25, 0.5, 0.75, 1};
      else
        columns = {0.12, 0.38, 0.62, 0.88};
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const double a = columns[c];
        // In the row at 0.52, the plate at 0.12 is a left edge and gets kind 4, while the one at
        // 0.38 is inside and gets kind 3.
        const bool edge = a <= 0.12 || a >= 0.88;
        const bool left = a < 0.5;
        int kind;
        if (h < 0.4)
          kind = c % 2 == 0 ? 6 : 7;
        else if (h < 0.65)
          kind = edge ? (left ? 4 : 5) : 3;
        else
          kind = edge ? (left ? 0 : 1) : 2;
        out.push_back({h, a, kind});
      }
    }
    return out;
  }();
  return tiling;
}

// Source rectangles in the plate image, indexed by a slot's kind, so their order must match the
// numbers chosen in stoneSkinTiling.
const std::array<QRectF, 8>& stoneSkinPlateRects() {
  static const std::array<QRectF, 8> rects{
      QRectF(QPointF(0, 0), QPointF(41, 42)),    QRectF(QPointF(43, 0), QPointF(84, 42)),
      QRectF(QPointF(86, 0), QPointF(153, 52)),  QRectF(QPointF(155, 0), QPointF(212, 32)),
      QRectF(QPointF(214, 0), QPointF(241, 46)), QRectF(QPointF(243, 0), QPointF(270, 48)),
      QRectF(QPointF(272, 0), QPointF(314, 52)), QRectF(QPointF(316, 0), QPointF(358, 50))};
  return rects;
}

QCoro::Task<> loadStoneSkinArt(Component&) {
  // An image that is already there is kept, including one set by a test. If it is still null, the
  // next call tries again.
  if (!platesImage().isNull()) co_return;
  platesImage() = ImageCache::shared().loadNow(QStringLiteral("fx/stone_skin_plates.png"));
}

void setStoneSkinArtForTest(QImage image) {
  platesImage() = std::move(image);
}

double stoneSkinCentreX(const PositionComponent* f) {
  return floorOf(f).x() + anchorOf(f, "chest").x();
}

// The area the renderer keeps free of plates: 0.4 of the width across, from the chin up by two
// fighter heights so that nothing shows above the head either.
QRectF stoneSkinHeadRect(const PositionComponent* f) {
  const double x = floorOf(f).x() + anchorOf(f, "head").x();
  const double chin = stoneSkinChinY(f);
  return QRectF(QPointF(x - 0.2 * f->width(), chin - 2 * f->height()),
                QPointF(x + 0.2 * f->width(), chin));
}

int spawnStoneSkinFlakes(Component& game, PositionComponent* f, int count, double heightShare) {
  if (!f) return 0;
  game::NatureMotesOptions o;
  o.clodShare = 1;
  o.hostPriority = f->priority();
  return int(game::spawnNatureMotes(game, floorOf(f) - QPointF(0, f->height() * heightShare), count,
                                    f->width(), 0.25, 0.05, o)
                 .size());
}

void spawnStoneSkin(FxHost& scene, PositionComponent* fighter, std::function<void()> onShed,
                    double seconds) {
  auto* game = dynamic_cast<Component*>(&scene);
  if (!game || !fighter) return;
  game::ChargeBurstOptions o;
  o.maxTexels = 27;
  o.holdSeconds = 1.3;
  game::spawnVineExplosion(*game, fighter, earthKit(), o);
  spawnStoneSkinFlakes(*game, fighter, 8, 0.02);
  // The timers fire later, when the fighter or the game may be gone, so they hold references and
  // check them instead of keeping raw pointers.
  Component::Ref<PositionComponent> ref(fighter);
  Component::Ref<Component> gameRef(game);
  // Two more rounds of flakes climb the body: at 0.25 s from 12% of the height and at 0.5 s from
  // 22%.
  for (const auto& [delay, share] : {std::pair{0.25, 0.12}, std::pair{0.5, 0.22}})
    game->add(std::make_unique<TimerComponent>(delay, [ref, gameRef, share = share] {
      if (auto* f = ref.get(); f && gameRef.get())
        spawnStoneSkinFlakes(*gameRef.get(), f, 8, share);
    }));
  // Without the plate image there is no plating, so onShed is not called in that case.
  if (platesImage().isNull()) return;
  game->add(std::make_unique<TimerComponent>(0.45, [ref, gameRef, onShed, seconds] {
    auto* f = ref.get();
    if (!f || !gameRef.get()) return;
    // The plating's clock starts 0.45 s late, so that much is taken off: with 3 seconds it sheds
    // at 2.55 on its own clock, 3 s after the spawn.
    gameRef->add(std::make_unique<StoneSkinPlating>(f, onShed, seconds - 0.45));
  }));
}

StoneSkinPlating::StoneSkinPlating(PositionComponent* fighter, std::function<void()> onShed,
                                   double shedAt)
    : fighter_(fighter), shedAt_(shedAt), onShed_(std::move(onShed)) {
  const QPointF floor = floorOf(fighter);
  const double w = fighter->width();
  const auto& tiling = stoneSkinTiling();
  for (std::size_t i = 0; i < tiling.size(); ++i) {
    StoneSkinPlate p;
    p.slot = tiling[i];
    // With 24 plates the last one leaves the floor at 0.805 s and, after its 0.22 s flight, is
    // seated at about 1.03 s.
    p.delay = double(i) * 0.035;
    // The starts are squeezed into 0.3 of the width around the feet: at a width of 200, a slot at
    // the far left starts 30 left of the middle.
    p.start = QPointF(floor.x() + (p.slot.across - 0.5) * w * 0.3, floor.y());
    plates_.push_back(p);
  }
  ownedLayer_ = std::make_unique<StoneSkinPlateLayer>(this);
  layer_ = ownedLayer_.get();
}

// The layer becomes a sibling of the plating, which is possible only once there is a parent. From
// then on the parent owns it and layer_ merely refers to it; the emptied ownedLayer_ keeps a
// second mount from adding another.
void StoneSkinPlating::onMount() {
  if (ownedLayer_ && parent()) parent()->add(std::move(ownedLayer_));
}

namespace {

// What every plate's place reads of the fighter's frame: looked up once an update, not once a
// plate (the mask lookup builds its key from the frame each time).
struct PlaceBasis {
  QPointF floor;
  double chin = 0, centre = 0, w = 0;
  std::shared_ptr<const fx::GlowMask> mask;
  std::shared_ptr<const game::VineWrapGeometry> geometry;
};

PlaceBasis placeBasisOf(const PositionComponent* f) {
  PlaceBasis b;
  b.floor = floorOf(f);
  b.chin = stoneSkinChinY(f);
  b.centre = stoneSkinCentreX(f);
  b.w = f->width();
  b.mask = game::currentBodyMask(f);
  if (b.mask) b.geometry = game::geometryOf(b.mask);
  return b;
}

// Finds a slot's world position. The height runs from floor to chin; the sideways span is 0.26 of
// the width to each side of the chest, narrowed to the body's outline at that height when a mask
// is available.
QPointF placeIn(const PositionComponent* f, const PlaceBasis& b, const StoneSkinSlot& slot) {
  const double w = b.w;
  const double y = b.floor.y() + (b.chin - b.floor.y()) * slot.height;
  double left = b.centre - 0.26 * w, right = b.centre + 0.26 * w;
  // The scan of a body frame is shared by every plate and frame that shows it.
  if (b.mask && b.geometry) {
    const auto& mask = b.mask;
    const int row = int(std::floor(game::bodyMaskRowOf(f, mask->cells, y)));
    const game::VineWrapHoop hoop = b.geometry->hoopAtRow(row);
    const double l =
        game::bodyMaskToWorld(f, mask->cells, hoop.x - hoop.width / 2, hoop.y - 0.5).x();
    const double r =
        game::bodyMaskToWorld(f, mask->cells, hoop.x + hoop.width / 2, hoop.y - 0.5).x();
    // min and max put the two edges in order, since a mirrored body swaps them. The outline can
    // only narrow the span, not widen it.
    left = std::max(left, std::min(l, r));
    right = std::min(right, std::max(l, r));
  }
  const double x = left + (right - left) * slot.across;
  // Snaps to a grid of 1/256 of the fighter's width. At a width of 512 the step is 2, so an x of
  // 101.3 becomes 102.
  const double p = w / 256;
  if (p <= 0) return {x, y};
  return {double(std::lround(x / p)) * p, double(std::lround(y / p)) * p};
}

}  // namespace

QPointF StoneSkinPlating::placeOf(const StoneSkinSlot& slot) const {
  const PositionComponent* f = fighter_.get();
  if (!f) return {};
  return placeIn(f, placeBasisOf(f), slot);
}

// Takes each plate through waiting (no pos), rising, seated, falling (fallTime set) and done. The
// layer draws whatever has a pos, so a plate is hidden by resetting it.
void StoneSkinPlating::update(double dt) {
  elapsed_ += dt;
  auto* f = fighter_.get();
  auto* layer = layer_.get();
  // The fighter's priority can change while the skin is on, so the layer is kept one above it.
  if (f && layer && layer->priority() != f->priority() + 1) layer->setPriority(f->priority() + 1);
  const double w = f ? f->width() : 0;
  const double h = f ? f->height() : 0;
  const int n = int(plates_.size());
  std::optional<PlaceBasis> basis;
  bool anyLeft = false;
  for (int i = 0; i < n; ++i) {
    StoneSkinPlate& p = plates_[std::size_t(i)];
    if (p.done) continue;
    anyLeft = true;
    // Shedding runs from the top down: the last of 24 plates goes at shedAt_, the first one 0.345
    // s later.
    const double shedTime = shedAt_ + (n - 1 - i) * 0.015;
    // Only a plate that is already showing can fall. One without a pos at its shed time is simply
    // ended further down.
    if (!p.fallTime && elapsed_ >= shedTime && p.pos) {
      p.fallTime = 0;
      p.seated = false;
      p.fallFrom = *p.pos;
      // Plates fall outwards, away from the chest's centre line.
      p.fallDir = f && p.pos->x() >= stoneSkinCentreX(f) ? 1 : -1;
      // onShed_ runs once, with the first plate that falls, not once for each plate.
      if (!shedStarted_) {
        shedStarted_ = true;
        if (onShed_) onShed_();
      }
      if (Component* game = findGame(); game && f) {
        game::NatureMotesOptions o;
        o.clodShare = 1;
        o.hostPriority = f->priority();
        game::spawnNatureMotes(*game, *p.pos, 2, w, 0.04, 0.03, o);
      }
    }
    if (!p.fallTime) {
      if (elapsed_ >= shedTime) {
        p.done = true;
        p.pos.reset();
        continue;
      }
      const double d = elapsed_ - p.delay;
      if (d < 0 || !f) {
        p.pos.reset();
        continue;
      }
      const double u = std::clamp(d / 0.22, 0.0, 1.0);
      // The basis is worked out when the first plate needs it and then reused for the rest of this
      // update.
      if (!basis) basis = placeBasisOf(f);
      const QPointF target = placeIn(f, *basis, p.slot);
      if (u >= 1) {
        p.pos = target;
        p.seated = true;
      } else {
        const double e = Curves::easeOutCubic(u);
        // The sine adds a hop of up to 0.08 of the height in mid-flight. It is 0 at both ends, so
        // the plate still lands on its target.
        p.pos = QPointF(p.start.x() + (target.x() - p.start.x()) * e,
                        p.start.y() + (target.y() - p.start.y()) * e -
                            std::sin(std::numbers::pi * u) * h * 0.08);
      }
    } else {
      *p.fallTime += dt;
      if (*p.fallTime >= 0.5) {
        p.done = true;
        p.pos.reset();
        continue;
      }
      const double t = *p.fallTime;
      // A throw scaled to the fighter: up at 0.55 heights a second against a pull of 3.2 heights
      // per second squared. It peaks at about 0.17 s, and near 0.5 s the plate is about 0.125
      // heights below and 0.25 widths beside where it sat.
      p.pos = QPointF(p.fallFrom.x() + p.fallDir * w * 0.5 * t,
                      p.fallFrom.y() - h * 0.55 * t + h * 3.2 * 0.5 * t * t);
    }
  }
  // anyLeft is set before a plate can finish, so removal comes one update after the last plate is
  // done. The layer is a sibling and would not go with the plating, so it is removed explicitly.
  if (!anyLeft) {
    if (layer) layer->removeFromParent();
    removeFromParent();
  }
}

// Sorted by y, so lower plates are drawn over higher ones; the stable sort keeps the tiling order
// for equal heights and avoids flicker. The pointers lead into the plating's own list, so use them
// at once and don't store them.
std::vector<const StoneSkinPlate*> StoneSkinPlateLayer::drawn() const {
  std::vector<const StoneSkinPlate*> out;
  if (auto* plating = plating_.get())
    for (const auto& p : plating->plates())
      if (!p.done && p.pos) out.push_back(&p);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto* a, const auto* b) { return a->pos->y() < b->pos->y(); });
  return out;
}

void StoneSkinPlateLayer::render(QPainter& painter) {
  const QImage& image = platesImage();
  auto* plating = plating_.get();
  if (image.isNull() || !plating || !plating->fighter()) return;
  const auto plates = drawn();
  if (plates.empty()) return;
  PositionComponent* f = plating->fighter();
  // Plates scale with the fighter: at a width of 128 the factor is 0.5, and a 41 by 42 source is
  // drawn at 20.5 by 21.
  const double s = f->width() / 256;
  auto destOf = [&](const StoneSkinPlate& p) {
    const QRectF src = stoneSkinPlateRects()[std::size_t(std::clamp(p.slot.kind, 0, 7))];
    const QSizeF size = src.size() * s;
    return std::pair{src, QRectF(*p.pos - QPointF(size.width() / 2, size.height() / 2), size)};
  };
  painter.save();
  QPainterPath outside;
  outside.addRect(QRectF(QPointF(-100000, -100000), QPointF(100000, 100000)));
  QPainterPath head;
  head.addRect(stoneSkinHeadRect(f));
  // The clip is everything except the head rectangle, intersected with any clip the painter
  // already has. It applies to seated and moving plates alike.
  painter.setClipPath(outside.subtracted(head), Qt::IntersectClip);

  // Seated plates keep only the pixels over the body's opaque pixels.
  QRectF seatedRect;
  for (const auto* p : plates)
    if (p->seated) seatedRect = seatedRect.united(destOf(*p).second);
  if (!seatedRect.isEmpty()) {
    const QTransform world = painter.worldTransform();
    // The layer is measured in device pixels, so the cut follows the body at screen resolution.
    // The extra pixel on each side leaves room for smoothed edges.
    const QRect dev = world.mapRect(seatedRect).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (dev.width() > 0 && dev.height() > 0 && dev.width() < 8192 && dev.height() < 8192) {
      // The same world transform as the painter's, shifted so that the top left of dev becomes
      // pixel (0, 0) of the layer.
      const QTransform toLayer = world * QTransform::fromTranslate(-dev.x(), -dev.y());
      QImage layer(dev.size(), QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      QPainter lp(&layer);
      lp.setTransform(toLayer);
      for (const auto* p : plates)
        if (p->seated) {
          const auto [src, dst] = destOf(*p);
          lp.drawImage(dst, image, src);
        }
      auto* ff = asFxFighter(f);
      const auto frame = ff ? ff->currentSpriteFrame() : std::nullopt;
      auto* body = ff ? ff->bodySpriteComponent() : nullptr;
      // Without a current body frame there is nothing to cut by, and the seated plates are drawn
      // whole.
      if (frame && body && !frame->image.isNull()) {
        QImage mask(dev.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
          // The block ends this painter before the mask is used as a source below.
          QPainter mp(&mask);
          mp.setTransform(body->absoluteTransform() * toLayer);
          mp.drawImage(QRectF(QPointF(0, 0), body->size()), frame->image, frame->source);
        }
        // DestinationIn keeps the plates only as far as the mask is opaque. The mask is already in
        // layer pixels, so the transform has to be reset before it is drawn.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.resetTransform();
        lp.drawImage(0, 0, mask);
      }
      lp.end();
      painter.save();
      // The layer is already in device pixels; with the world transform still set it would be
      // moved and scaled twice.
      painter.resetTransform();
      painter.drawImage(dev.topLeft(), layer);
      painter.restore();
    }
  }
  // Rising and falling plates are away from the body, so they are drawn uncut, on top of the
  // seated ones.
  for (const auto* p : plates)
    if (!p->seated) {
      const auto [src, dst] = destOf(*p);
      painter.drawImage(dst, image, src);
    }
  painter.restore();
}

}  // namespace grivvet::fx
