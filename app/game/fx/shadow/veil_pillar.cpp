/*
 * Raises a column of violet light where a fighter stands and takes it down again.
 * spawnVeilPillar() loads the art, tints all but the floor sigil, and adds the separate parts to
 * the scene. From then on each part runs by itself: opacity effects fade the drawn ones and remove
 * them at the end, while the ground emitter keeps its own clock. The parts take place, size and
 * priority from the fighter once, at the spawn. Tinted images are kept in a cache shared by all
 * pillars, which warmVeilPillarArt() can fill beforehand.
 */
#include "fx/shadow/veil_pillar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "canvas/scaled_blit.h"
#include "canvas/whole_image_tint.h"
#include "core/curves.h"
#include "engine/image_cache.h"
#include "engine/paint_effects.h"
#include "engine/sprite_blit.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/shadow/shadow_fx.h"

namespace grivvet::fx {

namespace {

// Makes the effect remove its target on completion. The callback holds a ref and not the raw
// pointer, since the target may leave the scene before the effect ends. It takes over the effect's
// onComplete, so any earlier callback is lost.
template <class E>
std::unique_ptr<E> removing(std::unique_ptr<E> effect, Component* target) {
  Component::Ref<Component> ref(target);
  effect->onComplete = [ref] {
    if (auto* c = ref.get()) c->removeFromParent();
  };
  return effect;
}

// The frame's device rows that still show at its end, for the direct draws: the letterbox bars
// cover the others opaquely later, so screening art into them is wasted. None when every row
// shows or the painter has a clip of its own.
std::optional<QRect> rowsShown(const QPainter& p) {
  const QPaintDevice* device = p.device();
  if (!device || p.hasClipping()) return std::nullopt;
  const QRect shown = rectShownLater(device);
  // A range that covers the whole device limits nothing, so it is reported as none and the callers
  // pass a null pointer to the blit. An empty range is still passed on.
  if (shown.top() <= 0 && shown.height() >= device->height()) return std::nullopt;
  return shown;
}

// One still image, screened (or plain for the sigil), optionally hanging upside down.
class VeilSprite : public PositionComponent, public HasPaint, public TransientFx {
 public:
  VeilSprite(QImage image, QPointF at, QSizeF size, int priority, bool screen, bool flipped)
      : PositionComponent(at, size, Anchor(0.5, 1.0)),
        image_(std::move(image)),
        screen_(screen),
        flipped_(flipped) {
    setPriority(priority);
  }
  Paint& paint() override { return paint_; }
  void render(QPainter& p) override {
    if (paint_.opacity <= 0 || image_.isNull()) return;
    p.save();
    p.setOpacity(p.opacity() * paint_.clampedOpacity());
    if (screen_) p.setCompositionMode(QPainter::CompositionMode_Screen);
    // Maps y to height - y, so the picture turns over within its own box: row 0 lands on the
    // bottom edge and the anchor keeps its place.
    if (flipped_) p.setTransform(QTransform(1, 0, 0, -1, 0, height()), true);
    // Straight into the frame's pixels where that gives the painter's own result (a screen
    // blend this tall is split over threads by the painter).
    const QRectF target(QPointF(0, 0), size());
    const std::optional<QRect> shown = screen_ ? rowsShown(p) : std::nullopt;
    // The blit returns false when it has not painted, and only then does the painter draw. Doing
    // both would screen the image twice and make it too bright.
    if (!screen_ ||
        !blitImageScaledNearestBlended(p, target, image_, nullptr, shown ? &*shown : nullptr))
      p.drawImage(target, image_);
    p.restore();
  }

 private:
  QImage image_;
  bool screen_, flipped_;
  Paint paint_;
};

// The floor sigil: 20 frames of 524 x 170 in rows of 8, played once and held on the last.
class VeilSigil : public PositionComponent, public HasPaint, public TransientFx {
 public:
  // The anchor is pixel (261, 86) of a 524 x 170 frame, so that point of the drawing lies on the
  // given position at any size.
  VeilSigil(QImage sheet, QPointF at, QSizeF size, int priority)
      : PositionComponent(at, size, Anchor(261.0 / 524, 86.0 / 170)), sheet_(std::move(sheet)) {
    setPriority(priority);
  }
  Paint& paint() override { return paint_; }
  void update(double dt) override { t_ += dt; }
  void render(QPainter& p) override {
    if (paint_.opacity <= 0 || sheet_.isNull()) return;
    // A frame lasts 0.0214 s, so the last one, 19, is reached after about 0.41 s and min() holds
    // it. Frame 10 is column 2 of row 1, cut from (1048, 170).
    const int frame = std::min(19, int(std::floor(t_ / 0.0214)));
    const QRectF src((frame % 8) * 524, (frame / 8) * 170, 524, 170);
    p.save();
    p.setOpacity(p.opacity() * paint_.clampedOpacity());
    // The painter's own pixels, without its per-pixel set-up where the sprite path applies.
    const QRectF target(QPointF(0, 0), size());
    if (!blitSpriteFast(p, sheet_, src, target)) p.drawImage(target, sheet_, src);
    p.restore();
  }

 private:
  QImage sheet_;
  double t_ = 0;
  Paint paint_;
};

// Works as a child of the beam and opens it over 0.25 s. The last step writes the reveal for t = 1
// before the component removes itself, so the beam is not left partly open.
class BeamReveal : public Component {
 public:
  void update(double dt) override {
    elapsed_ += dt;
    const double t = std::clamp(elapsed_ / 0.25, 0.0, 1.0);
    if (auto* beam = dynamic_cast<VeilBeam*>(parent())) beam->reveal = Curves::easeOutCubic(t);
    if (t >= 1) removeFromParent();
  }

 private:
  double elapsed_ = 0;
};

int tintsMade = 0;

// The violet copy in the painter's own format, made once per source image: a straight-alpha copy
// would be converted again on every draw.
QImage drawnTinted(const QImage& image) {
  static std::map<qint64, QImage> tinted;
  auto it = tinted.find(image.cacheKey());
  if (it != tinted.end()) return it->second;
  // Limits what the cache holds: once it has 17 entries, the next new image empties it. Sprites
  // and beams keep their own QImage handles, so their pixels stay valid.
  if (tinted.size() > 16) tinted.clear();
  QImage out = veilTinted(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  tinted.emplace(image.cacheKey(), out);
  ++tintsMade;
  return out;
}

// The pillar's art, in the order spawnVeilPillar() reads it.
struct PillarArt {
  QImage mid, bottom, sigil, top, flash;
  // The pillar is all or nothing: one image that fails to load stops both the spawn and the
  // warming.
  bool complete() const {
    return !mid.isNull() && !bottom.isNull() && !sigil.isNull() && !top.isNull() && !flash.isNull();
  }
};

// The list fills PillarArt by position, so its order must match the fields. A swap would still
// compile and put the wrong picture on a part.
PillarArt pillarArt() {
  auto& cache = ImageCache::shared();
  return {cache.loadNow(QStringLiteral("fx/pillar_azure_mid.png")),
          cache.loadNow(QStringLiteral("fx/pillar_azure_bottom.png")),
          cache.loadNow(QStringLiteral("fx/shadow_sigil_sheet.png")),
          cache.loadNow(QStringLiteral("fx/pillar_top_burst.png")),
          cache.loadNow(QStringLiteral("fx/pillar_base_flash.png"))};
}

}  // namespace

QImage veilTinted(const QImage& image) {
  // The weights work on straight colour, so premultiplied input is converted first. scanLine()
  // then detaches the copy, which leaves the source as it was.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      const double r = qRed(c), b = qBlue(c);
      // Red 100 and blue 200 give red 45.8 + 100.4 = 146 and green 81.2 + 17.6 = 99, with blue
      // staying 200. The source's green is not used.
      line[x] =
          qRgba(std::clamp(int(std::lround(0.458 * r + 0.502 * b)), 0, 255),
                std::clamp(int(std::lround(0.812 * r + 0.088 * b)), 0, 255), qBlue(c), qAlpha(c));
    }
  }
  return out;
}

// The beam stands on the fighter's y and ends 60 above y 0. For a fighter at y below 60 the
// minimum of 120 applies.
double veilBeamHeight(double fighterY) {
  return std::max(fighterY + 60, 120.0);
}

VeilBeam::VeilBeam(QImage bottom, QImage mid, QPointF position, int priority, QSizeF size,
                   double alpha)
    : PositionComponent(position, size, Anchor(0.5, 1.0)),
      bottom_(std::move(bottom)),
      mid_(std::move(mid)),
      alpha_(alpha) {
  setPriority(priority);
}

void VeilBeam::update(double dt) {
  // The scroll only grows. render() wraps it to one tile, so nothing needs resetting.
  scroll_ += dt * 240;
}

void VeilBeam::render(QPainter& p) {
  if (reveal <= 0 || bottom_.isNull() || mid_.isNull() || bottom_.width() <= 0 || mid_.width() <= 0)
    return;
  const double W = width(), H = height();
  // The bottom piece keeps its proportions at the beam's width: art of 16 x 12 on a beam 64 wide
  // is 48 high. Rounding its top edge gives the tiles and the piece one common border.
  const double cap = W * bottom_.height() / double(bottom_.width());
  const double top = std::round(H - cap);
  p.save();
  p.setOpacity(p.opacity() * alpha_ * 0.72 * paint_.clampedOpacity());
  p.setCompositionMode(QPainter::CompositionMode_Screen);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Straight into the frame's pixels where that gives the painter's own result: a beam is as
  // tall as the stage, which the painter's screen blend splits over threads.
  const std::optional<QRect> shownRows = rowsShown(p);
  const QRect* rows = shownRows ? &*shownRows : nullptr;
  // The blit limits itself to the clip it is given, while the painter needs one set. The save and
  // restore around it keep that clip from reaching the next draw, where it would also make
  // rowsShown() and the blit see a clipped painter.
  auto draw = [&p, rows](const QRectF& target, const QImage& image, const QRectF& clip) {
    if (blitImageScaledNearestBlended(p, target, image, &clip, rows)) return;
    p.save();
    p.setClipRect(clip, Qt::IntersectClip);
    p.drawImage(target, image);
    p.restore();
  };
  // The reveal opens from the floor up: at 0.25 a beam 200 high shows only y 150 to 200.
  const QRectF shown(QPointF(0, (1 - reveal) * H), QPointF(W, H));
  const double d = W * mid_.height() / double(mid_.width());
  // The tiles stop where the bottom piece begins. Overlapping them would screen the two together
  // into a brighter band.
  const QRectF midShown = shown & QRectF(QPointF(0, -d), QPointF(W, top));
  // A tile height of 0 would make fmod() return NaN. The first tile starts at least one tile above
  // the beam: with d = 32 and a scroll of 40, tiles lie at -40, -8, 24 and so on. They move up as
  // the scroll grows, and the jump back by d cannot be seen because the tiles are alike. Each is
  // one unit taller than its step, so neighbours overlap instead of leaving a gap.
  if (d > 0 && !midShown.isEmpty())
    for (double y = -std::fmod(scroll_, d) - d; y < top; y += d)
      draw(QRectF(QPointF(0, y), QPointF(W, y + d + 1)), mid_, midShown);
  draw(QRectF(QPointF(0, top), QPointF(W, H)), bottom_, shown);
  p.restore();
}

VeilGroundEmitter::VeilGroundEmitter(PositionComponent* fighter, QPointF base, double until)
    : fighter_(fighter), base_(base), until_(until) {}

void VeilGroundEmitter::update(double dt) {
  elapsed_ += dt;
  auto* f = fighter_.get();
  Component* scene = parent();
  // The end is checked before anything is spawned, so no puff or mote comes at or after until_,
  // nor once the fighter has left.
  if (elapsed_ >= until_ || !f || !f->isMounted() || !scene) {
    removeFromParent();
    return;
  }
  if (elapsed_ >= nextPuff_) {
    // Adding to the due time and not to the elapsed time keeps the rhythm from drifting with the
    // frame length. An update emits at most one puff, so after a long frame the late ones follow
    // on the next updates.
    nextPuff_ += 0.55;
    SpawnFxOptions o;
    o.host = f;
    o.width = f->width();
    o.sizeScale = 0.28;
    o.priorityRel = 1;
    o.offsetRel = QPointF(side_ * 0.32, 0);
    spawnFxTimeline(scene, "shadow_puff_timeline", o);
    side_ = -side_;
    ++puffs_;
  }
  if (elapsed_ >= nextMote_) {
    nextMote_ += 0.18;
    spawnShadowMotes(*scene, {base_, 2, double(side_), f->width(), 0.5});
    // Counts bursts, not motes: each burst asks for two, and it counts even if none could be
    // spawned.
    ++motes_;
  }
}

// Returns how many tints this call had to make: 0 when they are all cached or when the art is
// incomplete. The sigil is drawn untinted and so is left out.
int warmVeilPillarArt() {
  const int before = tintsMade;
  if (const PillarArt art = pillarArt(); art.complete())
    for (const QImage* image : {&art.flash, &art.top, &art.bottom, &art.mid}) drawnTinted(*image);
  return tintsMade - before;
}

int veilTintsMade() {
  return tintsMade;
}

void spawnVeilPillar(FxHost& scene, PositionComponent* fighter, double seconds) {
  auto* game = dynamic_cast<Component*>(&scene);
  if (!game || !fighter) return;
  const PillarArt art = pillarArt();
  if (!art.complete()) return;
  const QImage &mid = art.mid, &bottom = art.bottom, &sigil = art.sigil, &top = art.top,
               &flash = art.flash;
  const double w = fighter->width();
  const QPointF P = fighter->position().value();
  const double c = 1.75 * w;
  // The closing fade takes 0.45 s, so it starts that much before the end: at 0.75 for a pillar of
  // 1.2 s. For a shorter time than 0.45 the value is negative. The fades then start at once
  // through max(), and the emitter stops on its first update.
  const double F = seconds - 0.45;
  const int host = fighter->priority();
  const double H = veilBeamHeight(P.y());

  auto* base = game->add(std::make_unique<VeilSprite>(drawnTinted(flash), P + QPointF(0, 6),
                                                      QSizeF(2 * c, c), host - 2, true, false));
  base->paint().opacity = 0;
  auto rise = OpacityEffect::to(0.9, EffectTiming::linear(0.1));
  Component::Ref<VeilSprite> baseRef(base);
  // The fade is added only once the rise is done, so the two never pull at the opacity together.
  // The flash is gone after 0.1 + 0.2 + 0.8 = 1.1 s, whatever the pillar's length.
  rise->onComplete = [baseRef] {
    if (auto* b = baseRef.get())
      b->add(
          removing(OpacityEffect::to(0, EffectTiming::curved(0.8, Curves::easeOut).delay(0.2)), b));
  };
  base->add(std::move(rise));

  // At a fighter width of 256 the sigil is drawn at half its frame size, 262 x 85. It has the
  // lowest priority of the parts added here, under the flash and the beams.
  auto* floor = game->add(
      std::make_unique<VeilSigil>(sigil, P, QSizeF(524, 170) * (w / 256 * 0.5), host - 3));
  floor->add(
      removing(OpacityEffect::to(0, EffectTiming::linear(0.45).delay(std::max(0.0, F))), floor));

  game->add(std::make_unique<VeilGroundEmitter>(fighter, P, F));

  auto* burst = game->add(std::make_unique<VeilSprite>(
      drawnTinted(top), QPointF(P.x(), 0), QSizeF(1.8 * c, 0.9 * c), host - 1, true, true));
  burst->paint().opacity = 0;
  // The delay of 0.25 s equals the beams' reveal time, so the burst appears as they reach their
  // full height.
  burst->add(OpacityEffect::to(0.648, EffectTiming::linear(0.08).delay(0.25)));
  burst->add(
      removing(OpacityEffect::to(0, EffectTiming::linear(0.45).delay(std::max(0.0, F))), burst));

  const QImage tintedBottom = drawnTinted(bottom), tintedMid = drawnTinted(mid);
  // The fighter stands between two beams, a strong one behind at alpha 1 and a faint one in front
  // at 0.32. They share art, size and clock, so their tiles scroll in step.
  for (const bool front : {false, true}) {
    auto* beam = game->add(std::make_unique<VeilBeam>(
        tintedBottom, tintedMid, P, front ? host + 2 : host - 1, QSizeF(c, H), front ? 0.32 : 1));
    beam->reveal = 0;
    beam->add(std::make_unique<BeamReveal>());
    beam->add(
        removing(OpacityEffect::to(0, EffectTiming::linear(0.45).delay(std::max(0.0, F))), beam));
  }
}

}  // namespace grivvet::fx
