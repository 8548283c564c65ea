/*
 * Builds the pieces a combo cast is staged with: sky pillars with scrolling spirals, moves and
 * flashes of the fighter, echo copies, full-view flashes, particle bursts and a camera jolt. The
 * functions add components to the host's scene; pillar pieces, copies and flashes carry effects
 * that fade or move them and then remove them, so callers keep no handle. Some coroutines suspend
 * until their motion is over and can be awaited for timing, while the two spiral spawners finish
 * without suspending. Random choices all draw from the shared cinematic generator, and live jolts
 * sit in one list that the camera offset is summed from.
 */
#include "fx/character/combo_fx.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>

#include "canvas/color_filter.h"
#include "canvas/scaled_blit.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/paint_effects.h"
#include "engine/particle_system_component.h"
#include "engine/sprite_component.h"
#include "fx/character/anime_streaks.h"
#include "fx/character/cinematic_random.h"
#include "fx/fx_host.h"
#include "fx/impacts/fx_delay.h"
#include "scene_visuals.h"

namespace grivvet::game {

namespace {

constexpr double kComboTau = 2 * std::numbers::pi;

// Each call advances the shared generator, so adding, dropping or reordering calls changes
// everything drawn after them in a seeded run.
double uniform() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(cinematicRandom());
}

// Turns a missing image into an exception, which lets spawnSkyPillar handle every failed load in
// its single catch.
QImage loadOrThrow(const QString& key) {
  QImage image = ImageCache::shared().loadNow(key);
  if (image.isNull()) throw std::runtime_error(("missing image " + key).toStdString());
  return image;
}

std::chrono::milliseconds wallMillis(double seconds) {
  return std::chrono::milliseconds(fx::fxDelayWallMillis(seconds));
}

// A fade to 0 that starts after `hold` seconds and removes its target when done.
std::unique_ptr<Effect> fadeAway(double hold, double seconds, Curve curve = Curves::linear) {
  // Callers pass a lifetime minus the fade, which can be negative: a life of 0.3 gives 0.3 - 0.45
  // = -0.15, and the clamp makes the fade start at once.
  return SequenceEffect::of(MoveEffect::wait(std::max(0.0, hold)),
                            OpacityEffect::to(0, EffectTiming::curved(seconds, curve)),
                            std::make_unique<RemoveEffect>());
}

// The body sprite, else the fighter itself: what rises, falls and squashes.
PositionComponent* bodyOrSelf(FighterComponent* fighter) {
  if (!fighter) return nullptr;
  if (auto* body = fighter->bodySprite()) return body;
  return fighter;
}

QSizeF viewOf(fx::FxHost& host) {
  const QSizeF v = host.viewSize();
  // The cast to a reference throws std::bad_cast when the scene is no Game, but it is only
  // evaluated when the host reports an empty view.
  return v.isEmpty() ? dynamic_cast<Game&>(*fx::sceneComponent(host)).size() : v;
}

// Centred on the painter's origin, so the caller translates first. The alpha multiplies the
// colour's own, so a half-transparent colour at 0.5 paints at about a quarter.
void paintSquare(QPainter& painter, QColor color, double side, double alpha) {
  color.setAlphaF(std::clamp(alpha, 0.0, 1.0) * color.alphaF());
  painter.fillRect(QRectF(-side / 2, -side / 2, side, side), color);
}

QColor pick(const std::vector<QColor>& colors) {
  if (colors.empty()) return Qt::white;
  // With three colours a draw of 0.7 gives index 2. The min keeps the index in range should the
  // product round up to the size.
  return colors[std::min(colors.size() - 1, std::size_t(uniform() * colors.size()))];
}

QPointF unitDirection() {
  // Normalises a random point of a square, so directions near the diagonals come up somewhat more
  // often than those along the axes; a zero-length draw falls back to pointing right.
  QPointF d(2 * uniform() - 1, 2 * uniform() - 1);
  const double n = std::hypot(d.x(), d.y());
  return n > 0 ? d / n : QPointF(1, 0);
}

class SpriteLayer : public SpriteComponent {
 public:
  using SpriteComponent::SpriteComponent;
};

}  // namespace

// --- Pillar pieces --------------------------------------------------------------------------

ScrollingPillar::ScrollingPillar(QImage top, QImage mid, QImage bottom, QSizeF size)
    // Premultiplied, as the direct blend takes them (the engine converts to it anyway).
    : top_(std::move(top).convertToFormat(QImage::Format_ARGB32_Premultiplied)),
      mid_(std::move(mid).convertToFormat(QImage::Format_ARGB32_Premultiplied)),
      bottom_(std::move(bottom).convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
  setSize(size);
  setAnchor(Anchor::bottomCenter);
  paint_.opacity = 0.72;
  paint_.blendMode = BlendMode::Screen;
}

void ScrollingPillar::update(double dt) {
  // Grows without wrapping here; render reduces it by the height of one tile.
  scroll_ += 240 * dt;
}

void ScrollingPillar::render(QPainter& painter) {
  const double w = width(), h = height();
  // Returning here also keeps null images, whose width is 0, out of the divisions below.
  if (w <= 0 || h <= 0 || mid_.isNull() || top_.isNull() || bottom_.isNull()) return;
  painter.save();
  painter.setOpacity(painter.opacity() * paint_.clampedOpacity());
  if (auto mode = compositionModeOf(paint_.blendMode)) painter.setCompositionMode(*mode);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The caps keep their aspect ratio at the pillar's width: a 100 by 50 top on a pillar 200 wide
  // is 100 high. Whatever remains between the two caps is filled with middle tiles.
  const double topH = std::round(double(top_.height()) / top_.width() * w);
  const double footY = h - std::round(double(bottom_.height()) / bottom_.width() * w);
  const double t = double(mid_.height()) / mid_.width() * w;
  // Qt screens a stretched image one pixel at a time through its generic route; the direct
  // blend gives the same pixels (a level apart at most) for a fraction of the cost.
  const QRectF band(0, topH, w, std::max(0.0, footY - topH));
  // Starts at least one tile above the band so that scrolling uncovers no gap. With t = 100,
  // scroll_ = 240 and topH = 50 the first tile starts at 50 - 100 - 40 = -90, and a growing scroll
  // moves the tiles upwards.
  for (double y = topH - t - std::fmod(scroll_, t); y < footY; y += t) {
    // Both edges are rounded from the same running y, so neighbours share an edge with neither a
    // gap nor an overlap, which Screen would show as a brighter line. For t = 33.4 from 0 the
    // tiles span 0 to 33, 33 to 67 and 67 to 100.
    const QRectF tile(0, std::round(y), w, std::round(y + t) - std::round(y));
    if (blitImageScaledNearestBlended(painter, tile, mid_, &band)) continue;
    // Reached when the direct blend declines the tile; the clip then does what the band argument
    // does there and keeps the tile off the caps.
    painter.save();
    painter.setClipRect(band);
    painter.drawImage(tile, mid_);
    painter.restore();
  }
  for (const auto& [target, image] : {std::pair{QRectF(0, 0, w, topH), &top_},
                                      std::pair{QRectF(0, footY, w, h - footY), &bottom_}})
    if (!blitImageScaledNearestBlended(painter, target, *image)) painter.drawImage(target, *image);
  painter.restore();
}

// Draws three strands, a third of a period apart, as they would wind around the near side of a
// cylinder. Each has a period of exactly one tile height, so the bottom edge continues into the
// top edge when tiles are stacked. The image is painted once and kept.
const QImage& spiralCylinderTile() {
  static const QImage tile = [] {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(Qt::white, 256 * 0.08);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    for (int k = 0; k < 3; ++k) {
      QPainterPath path;
      bool drawing = false;
      for (int j = 0; j <= 400; ++j) {
        const double a = j / 400.0;
        const double m = std::fmod(a + k / 3.0, 1.0);
        // Only half of each turn is drawn. Lifting the pen here makes the next visible point start
        // a new subpath; otherwise a straight line would cross the tile from the right edge back
        // to the left.
        if (m > 0.5) {
          drawing = false;
          continue;
        }
        // As m goes from 0 to 0.5 the cosine carries x from 0 to 256, slow at the edges and fast
        // in the middle. Strand 1 at the top has m = 1/3 and so x = 128 * 1.5 = 192.
        const QPointF point(128 * (1 - std::cos(kComboTau * m)), 256 * a);
        if (drawing) {
          path.lineTo(point);
        } else {
          path.moveTo(point);
          drawing = true;
        }
      }
      p.drawPath(path);
    }
    return image;
  }();
  return tile;
}

QColor spiralLayerColor(bool back, std::optional<QColor> tint) {
  // The strands take the layer's colour: the shade behind, the tint (else white) in front.
  return back ? spiralBackShade(tint) : tint.value_or(QColor(Qt::white));
}

const QImage& spiralTileIn(QColor color) {
  // One tile per colour, kept for the run: the colours are the few the pillars paint in.
  static std::map<QRgb, QImage> tinted;
  // The lookup inserts a null image for a new colour, which the test below then fills. References
  // into a std::map survive later insertions, so returned tiles stay valid.
  QImage& tile = tinted[color.rgba()];
  if (tile.isNull())
    tile = ColorFilter::mode(color, BlendMode::Modulate)
               .apply(spiralCylinderTile())
               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return tile;
}

QColor spiralBackShade(std::optional<QColor> tint) {
  if (!tint) return QColor::fromRgba(0xFF8DA6ABu);
  // Qt reports a hue of -1 for greys, which fromHsvF would reject, so those use hue 0.
  const float hue = tint->hsvHueF();
  return QColor::fromHsvF(hue < 0 ? 0 : hue, 0.3f, 0.67f, 1.0f);
}

SpiralOverlay::SpiralOverlay(bool back, std::optional<QColor> tint, QSizeF size)
    : back_(back), tint_(tint) {
  setSize(size);
  setAnchor(Anchor::bottomCenter);
  paint_.opacity = 0.5;
}

void SpiralOverlay::update(double dt) {
  scroll_ += 150 * dt;
}

// Draws one half of the spiral, and a back and a front instance together make the wrap. For a
// width of 100 the square tile becomes 72 by 72, placed from x = 14 to 86, with 16 left free at
// the top and bottom.
void SpiralOverlay::render(QPainter& painter) {
  const double w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  const QImage& tile = spiralTileIn(spiralLayerColor(back_, tint_));
  const double a = 0.72 * w;
  const double b = double(tile.height()) / tile.width() * a;
  const double m = std::fmod(scroll_, b);
  const double inset = 0.16 * w;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // With the default opacity of 0.5 the back layer paints at 0.5 * 0.4 = 0.2 and the front at 0.5
  // * 0.55 = 0.275, each times the painter's own opacity.
  painter.setOpacity(painter.opacity() *
                     std::clamp(paint_.opacity * (back_ ? 0.4 : 0.55), 0.0, 1.0));
  painter.setCompositionMode(back_ ? QPainter::CompositionMode_Multiply
                                   : QPainter::CompositionMode_Screen);
  // Mirrors x to w - x, so the far strands lean against the near ones. The band is centred and
  // therefore covers the same area after the mirroring.
  if (back_) {
    painter.translate(w, 0);
    painter.scale(-1, 1);
  }
  const QRectF band((w - a) / 2, inset, a, std::max(0.0, h - 2 * inset));
  for (double y = inset - m - b; y < h - inset; y += b) {
    // One unit taller than the step, so that successive tiles overlap instead of leaving a seam.
    const QRectF target((w - a) / 2, y, a, b + 1);
    if (blitImageScaledNearestBlended(painter, target, tile, &band)) continue;
    painter.save();
    painter.setClipRect(band);
    painter.drawImage(target, tile);
    painter.restore();
  }
  painter.restore();
}

// --- Pillar -----------------------------------------------------------------------------------

namespace {

struct SkyPillarTints {
  std::optional<ColorFilter> pillar, burst, flash;
};

// Shared by warmSkyPillar and spawnSkyPillar, so the warm-up asks the filtered cache for the same
// filters the pillar needs later. Without a tint all three stay empty and the images are used as
// they are.
SkyPillarTints skyPillarTints(const SkyPillarOptions& options) {
  SkyPillarTints t;
  if (options.tint) {
    t.pillar = bitmapTintFilter(*options.tint, options.azure ? 183 : 53);
    t.burst = bitmapTintFilter(*options.tint, 194);
    t.flash = ColorFilter::mode(*options.tint, BlendMode::Modulate);
  }
  return t;
}

QString skyPillarBase(const SkyPillarOptions& options) {
  return options.azure ? QStringLiteral("fx/pillar_azure") : QStringLiteral("fx/pillar_gold");
}

}  // namespace

// Loads and tints what spawnSkyPillar will use. A missing image is skipped here without a message;
// the spawn itself logs it.
void warmSkyPillar(const SkyPillarOptions& options) {
  const SkyPillarTints t = skyPillarTints(options);
  const QString base = skyPillarBase(options);
  auto& cache = ImageCache::shared();
  auto& tinted = FilteredImageCache::shared();
  auto warm = [&](const QString& key, const std::optional<ColorFilter>& filter) {
    const QImage image = cache.loadNow(key);
    if (!image.isNull() && filter) tinted.get(image, *filter);
  };
  for (const char* part : {"_top.png", "_mid.png", "_bottom.png"})
    warm(base + QLatin1String(part), t.pillar);
  warm(QStringLiteral("fx/pillar_base_flash.png"), t.flash);
  warm(QStringLiteral("fx/pillar_top_burst.png"), t.burst);
  if (options.spiralWrap)
    for (bool back : {true, false}) spiralTileIn(spiralLayerColor(back, options.tint));
}

QCoro::Task<> spawnSkyPillar(fx::FxHost& host, QPointF point, int priority, double life,
                             double width, SkyPillarOptions options) {
  Component& scene = *fx::sceneComponent(host);
  const double w = width, x = point.x(), y = point.y();
  try {
    const SkyPillarTints tints = skyPillarTints(options);
    const std::optional<ColorFilter>&pillarTint = tints.pillar, &burstTint = tints.burst,
          &flashTint = tints.flash;
    const QString base = skyPillarBase(options);
    // These four loads come before the first component is added, so if one of them fails nothing
    // of the pillar appears.
    QImage top = loadOrThrow(base + QStringLiteral("_top.png"));
    QImage mid = loadOrThrow(base + QStringLiteral("_mid.png"));
    QImage bottom = loadOrThrow(base + QStringLiteral("_bottom.png"));
    QImage flashImage = loadOrThrow(QStringLiteral("fx/pillar_base_flash.png"));
    // Tinted copies come from the shared cache: a pillar of the same colour (and the warm-up)
    // made them already.
    auto& tinted = FilteredImageCache::shared();
    if (flashTint) flashImage = tinted.get(flashImage, *flashTint);

    auto* flash = scene.addNew<SpriteLayer>(Sprite(flashImage), QPointF(x, y + 6),
                                            QSizeF(3.2 * w, 1.6 * w), Anchor::bottomCenter);
    flash->setPriority(priority - 1);
    flash->paint().blendMode = BlendMode::Screen;
    flash->paint().opacity = 0;
    flash->add(SequenceEffect::of(OpacityEffect::to(0.95, EffectTiming::linear(0.1)),
                                  MoveEffect::wait(0.25),
                                  OpacityEffect::to(0, EffectTiming::curved(0.9, Curves::easeOut)),
                                  std::make_unique<RemoveEffect>()));

    QImage burstImage = loadOrThrow(QStringLiteral("fx/pillar_top_burst.png"));
    if (burstTint) burstImage = tinted.get(burstImage, *burstTint);
    auto* burst = scene.addNew<SpriteLayer>(Sprite(burstImage), QPointF(x, 0),
                                            QSizeF(2.2 * w, 1.1 * w), Anchor::topCenter);
    burst->setPriority(priority);
    burst->setScale(QPointF(1, -1));
    burst->paint().blendMode = BlendMode::Screen;
    burst->paint().opacity = 0;
    burst->add(SequenceEffect::of(MoveEffect::wait(options.eruptDuration),
                                  OpacityEffect::to(0.72, EffectTiming::linear(0.02))));
    // Runs beside the sequence above with its own clock, counted from the spawn and not from the
    // burst's appearance, so the burst ends together with the pillar.
    burst->add(fadeAway(life - 0.45, 0.45));

    if (pillarTint) {
      top = tinted.get(top, *pillarTint);
      mid = tinted.get(mid, *pillarTint);
      bottom = tinted.get(bottom, *pillarTint);
    }
    // The foot stands at y, so the extra 60 takes the top past the scene's upper edge: at y = 500
    // the pillar is 560 high and ends at -60.
    const QSizeF size(w, y + 60);
    std::vector<PositionComponent*> rising;
    auto* pillar = scene.addNew<ScrollingPillar>(top, mid, bottom, size);
    pillar->setPosition(point);
    pillar->setPriority(priority);
    rising.push_back(pillar);
    if (options.spiralWrap) {
      auto* back = scene.addNew<SpiralOverlay>(true, options.tint, size);
      back->setPosition(point);
      back->setPriority(priority);
      auto* front = scene.addNew<SpiralOverlay>(false, options.tint, size);
      front->setPosition(point);
      // Two above the pillar and the back layer, which leaves a priority between them for what the
      // spiral wraps: comboAscension passes r - 1, so the layers lie at r - 1 and r + 1 around
      // anything at r.
      front->setPriority(priority + 2);
      rising.push_back(back);
      rising.push_back(front);
    }
    for (PositionComponent* piece : rising) {
      piece->setScale(QPointF(1, 0));
      piece->add(ScaleEffect::to(
          QPointF(1, 1), EffectTiming::curved(options.eruptDuration, Curves::easeOutCubic)));
      piece->add(fadeAway(life - 0.45, 0.45));
    }
  } catch (const std::exception& e) {
    app::Debug::log(QStringLiteral("SkyPillar load error: %1").arg(e.what()));
  }
  co_return;
}

// Wraps untinted spiral layers around the fighter, two priorities behind and in front. They stay
// where the fighter stood at the call. Three seconds give a fade from 2.55 s to 3 s, and very
// short durations still last 0.1 + 0.45 = 0.55 s.
QCoro::Task<> spawnWindSpiralWrap(fx::FxHost& host, PositionComponent* fighter, double seconds) {
  Component& scene = *fx::sceneComponent(host);
  try {
    if (!fighter) throw std::runtime_error("no fighter");
    const QSizeF size(1.25 * fighter->width(), 1.15 * fighter->height());
    for (bool back : {true, false}) {
      auto* layer = scene.addNew<SpiralOverlay>(back, std::nullopt, size);
      layer->setPosition(fighter->position().value() + QPointF(0, 4));
      layer->setPriority(fighter->priority() + (back ? -2 : 2));
      layer->setScale(QPointF(1, 0));
      layer->add(ScaleEffect::to(QPointF(1, 1), EffectTiming::curved(0.2, Curves::easeOutCubic)));
      layer->add(fadeAway(std::max(seconds - 0.45, 0.1), 0.45));
    }
  } catch (const std::exception& e) {
    app::Debug::log(QStringLiteral("Wind spiral wrap error: %1").arg(e.what()));
  }
  co_return;
}

// --- Moves and poses ------------------------------------------------------------------------

QCoro::Task<> hoverAndSlam(fx::FxHost& host, FighterComponent* fighter, double height,
                           double hoverSeconds, WallTimers* wallTimers) {
  Component& scene = *fx::sceneComponent(host);
  // Refs are held because the scene, the fighter or its body can disappear during a wait. They are
  // tested after each resume, and the raw pointers are not used beyond the first one.
  Component::Ref<Component> sceneRef = &scene;
  Component::Ref<FighterComponent> fighterRef = fighter;
  PositionComponent* mover = bodyOrSelf(fighter);
  if (!mover) co_return;
  Component::Ref<PositionComponent> moverRef = mover;
  WallTimers& wall = wallTimers ? *wallTimers : host.wallTimers();
  if (fighter->bodySprite()) fighter->setPose(fx::FxPose::Jump);
  auto rise = MoveEffect::by(QPointF(0, -height), EffectTiming::curved(0.4, Curves::easeOutCubic));
  // Has to be fetched while rise still owns the effect, since add takes it over. Both moves are
  // relative and equal in size, so the mover ends at the height it left.
  auto risen = rise->completed();
  mover->add(std::move(rise));
  co_await risen;
  if (!sceneRef || !fighterRef || !moverRef) co_return;
  co_await wall.delay(wallMillis(hoverSeconds));
  if (!sceneRef || !fighterRef || !moverRef) co_return;
  auto fall = MoveEffect::by(QPointF(0, height), EffectTiming::curved(0.16, Curves::easeInCubic));
  auto fallen = fall->completed();
  moverRef->add(std::move(fall));
  co_await fallen;
  if (!sceneRef || !fighterRef) co_return;
  if (fighterRef->bodySprite()) fighterRef->setPose(fx::FxPose::Idle);
}

// A fighter without a body sprite only produces a log entry, so callers need no check of their
// own.
void flashFighter(FighterComponent* fighter, QColor color, double period) {
  try {
    auto* body = fighter ? fighter->bodySprite() : nullptr;
    if (!body) throw std::runtime_error("no body sprite");
    body->add(
        std::make_unique<ColorEffect>(color, 0.85, EffectTiming::linear(period).alternating(1)));
  } catch (const std::exception& e) {
    app::Debug::log(QStringLiteral("flashFighter error: %1").arg(e.what()));
  }
}

QCoro::Task<> acceleratingFlash(fx::FxHost& host, FighterComponent* fighter, QColor color,
                                std::function<void()> onPulse, WallTimers* wallTimers) {
  Component& scene = *fx::sceneComponent(host);
  Component::Ref<Component> sceneRef = &scene;
  Component::Ref<FighterComponent> fighterRef = fighter;
  WallTimers& wall = wallTimers ? *wallTimers : host.wallTimers();
  // The shrinking periods speed up the pulses: each waits 2.2 times its period, from 0.528 s down
  // to 0.132 s, and as the periods add up to 1 the run takes 2.2 s before wallMillis converts it.
  for (double period : {0.24, 0.2, 0.17, 0.14, 0.11, 0.08, 0.06}) {
    // Tested before each pulse, thus also after each wait. A null fighter gives no pulses at all,
    // while one without a body sprite still triggers onPulse.
    if (!sceneRef || !fighterRef) co_return;
    if (onPulse) onPulse();
    flashFighter(fighterRef.get(), color, period);
    co_await wall.delay(wallMillis(2.2 * period));
  }
}

double echoCopyOpacity(int j) {
  // Copies further out are fainter: 0.55, 0.4, 0.25, then 0.1 for every later one.
  return std::clamp(0.55 - 0.15 * j, 0.1, 1.0);
}

// Sends still-standing duplicates out to both sides and back, then removes them. Mind the order of
// the arguments: backSeconds comes before outSeconds although the outward move plays first, and
// swapping two doubles compiles without complaint.
QCoro::Task<> spawnEchoCopies(fx::FxHost& host, FighterComponent* fighter, int countPerSide,
                              int priority, double spread, double backSeconds, double outSeconds,
                              WallTimers* wallTimers) {
  Component& scene = *fx::sceneComponent(host);
  auto* body = fighter ? fighter->bodySprite() : nullptr;
  const SpriteAnimation* idle = fighter ? fighter->idleAnimation() : nullptr;
  if (!body || !idle || body->size().isEmpty()) co_return;
  for (int side : {-1, 1})
    for (int j = 0; j < countPerSide; ++j) {
      auto* copy = scene.addNew<SpriteAnimationComponent>(*idle, fighter->position().value(),
                                                          body->size(), Anchor::bottomCenter);
      copy->setScale(body->scale());
      copy->setPriority(priority - 1);
      copy->paint().opacity = echoCopyOpacity(j);
      // Distances grow by one spread per copy: a spread of 55 and three copies per side reach 55,
      // 110 and 165. The return uses the negated vector and so ends where the copy began.
      const QPointF away(side * spread * (j + 1), 0);
      copy->add(SequenceEffect::of(
          MoveEffect::by(away, EffectTiming::curved(outSeconds, Curves::easeOutCubic)),
          MoveEffect::by(-away, EffectTiming::curved(backSeconds, Curves::easeInBack)),
          std::make_unique<RemoveEffect>()));
    }
  WallTimers& wall = wallTimers ? *wallTimers : host.wallTimers();
  // The extra 0.06 s lets the copies finish their effects before an awaiting caller goes on. The
  // early return above skips this wait.
  co_await wall.delay(wallMillis(outSeconds + backSeconds + 0.06));
}

// --- Screen pieces ----------------------------------------------------------------------------

QCoro::Task<> spawnWhiteout(fx::FxHost& host, int priority) {
  Component& scene = *fx::sceneComponent(host);
  auto* white = scene.addNew<RectangleComponent>(QPointF(0, 0), viewOf(host), QColor(Qt::white));
  white->setPriority(priority);
  auto fade = fadeAway(0.85, 1.0, Curves::easeOut);
  // Fetched before the fade is handed over; the caller resumes after 0.85 s of hold and 1 s of
  // fading.
  auto gone = fade->completed();
  white->add(std::move(fade));
  co_await gone;
}

void spawnBackgroundFlash(fx::FxHost& host, QColor color) {
  Component& scene = *fx::sceneComponent(host);
  auto* flash = scene.addNew<RectangleComponent>(QPointF(0, 0), viewOf(host), color);
  flash->setPriority(-90);
  flash->add(fadeAway(0.08, 0.45, Curves::easeOut));
}

void spawnSunStreakBurst(fx::FxHost& host, QPointF centre, int priority, double life,
                         std::vector<QColor> colors) {
  Component& scene = *fx::sceneComponent(host);
  const QSizeF view = viewOf(host);
  // Both radii scale with the longer side: a 1280 by 720 view gives 179.2 and 1088.
  const double m = std::max(view.width(), view.height());
  scene.addNew<AnimeStreakBurst>(centre, std::move(colors), 36, priority, life, 0.14 * m, 0.85 * m);
}

// --- Particles --------------------------------------------------------------------------------

void spawnSceneParticles(fx::FxHost& host, const std::vector<QColor>& colors, int count,
                         int priority, double v) {
  Component& scene = *fx::sceneComponent(host);
  const QSizeF view = viewOf(host);
  auto group = ParticleGroup::generate(count, 1.8, [&](int) -> std::unique_ptr<Particle> {
    // The sign of v picks the direction. From 0 upwards the squares start in the lower 45% of the
    // view and rise; a negative v starts them 20 to 80 above the top edge and they fall. At v =
    // 100 the vertical speed lies between -60 and -160.
    const QPointF start(view.width() * uniform(),
                        v >= 0 ? view.height() * (0.55 + 0.45 * uniform()) : -20 - 60 * uniform());
    const QColor color = pick(colors);
    const QPointF speed((uniform() - 0.5) * 40, -v * (uniform() + 0.6));
    const double side = 5 * (0.6 + 0.8 * uniform());
    // Between 0.9 and 1.8 s, so no square outlives the 1.8 s given to the group.
    const double life = 1.8 * (0.5 + 0.5 * uniform());
    auto square =
        std::make_unique<ComputedParticle>(life, [color, side](QPainter& p, const Particle& self) {
          paintSquare(p, color, side, 1 - self.progress());
        });
    return std::make_unique<AcceleratedParticle>(std::move(square), start, speed, QPointF(), life);
  });
  auto* system = scene.addNew<ParticleSystemComponent>(std::move(group));
  system->setPriority(priority);
}

// Maps seconds to a share of the full distance: out with a cubic ease until 1.15 s, then back over
// 1.05 s. It gives 0.875 at 0.575 s, 1 at 1.15 s, 0.875 again at 1.675 s and 0 at 2.2 s, where the
// min holds it. The two times repeat those comboAscension passes to spawnEchoCopies, so change
// them together.
double echoSyncedReach(double s) {
  if (s <= 1.15) return 1 - std::pow(1 - s / 1.15, 3);
  const double q = (s - 1.15) / 1.05;
  return 1 - std::pow(std::min(q, 1.0), 3);
}

void spawnEchoSyncedParticles(fx::FxHost& host, QPointF centre, const std::vector<QColor>& colors,
                              int priority, double radius) {
  Component& scene = *fx::sceneComponent(host);
  auto group = ParticleGroup::generate(80, 2.2, [&](int) -> std::unique_ptr<Particle> {
    const QPointF d = unitDirection();
    const double reach = radius * (0.35 + 0.65 * uniform());
    const QColor color = pick(colors);
    const double side = 3 + 4.5 * uniform();
    return std::make_unique<ComputedParticle>(
        2.2, [centre, d, reach, color, side](QPainter& p, const Particle& self) {
          // Progress times the 2.2 s lifetime turns back into the seconds echoSyncedReach expects.
          const QPointF at = centre + d * reach * echoSyncedReach(self.progress() * 2.2);
          p.save();
          p.translate(at);
          paintSquare(p, color, side, 0.95);
          p.restore();
        });
  });
  auto* system = scene.addNew<ParticleSystemComponent>(std::move(group));
  system->setPriority(priority);
}

void spawnSphereBurstParticles(fx::FxHost& host, QPointF centre, const std::vector<QColor>& colors,
                               int priority, double radius) {
  Component& scene = *fx::sceneComponent(host);
  auto group = ParticleGroup::generate(60, 2.6, [&](int) -> std::unique_ptr<Particle> {
    const QPointF d = unitDirection();
    const double life = 2.6 * (0.7 + 0.3 * uniform());
    const double reach = radius * (0.35 + 0.65 * uniform());
    const QPointF start = centre + d * 24 * uniform();
    const QPointF speed = d * (2.6 * reach / life);
    // The pull opposes the launch and stops the square after 1 / 2.2, about 45% of its life, then
    // draws it back. With reach 100 and life 2.6 the speed is 100 and the pull about 84.6, so it
    // turns after 1.18 s, some 59 from its start.
    const QPointF pull = -d * (2.6 * reach / life) * (2.2 / life);
    const QColor color = pick(colors);
    const double side = 3 + 4.5 * uniform();
    auto square =
        std::make_unique<ComputedParticle>(life, [color, side](QPainter& p, const Particle& self) {
          const double k = self.progress();
          // Nearly opaque for the first 65% of its life, then fading linearly: at 0.825 the alpha
          // is 0.5.
          paintSquare(p, color, side, k < 0.65 ? 0.95 : 1 - (k - 0.65) / 0.35);
        });
    return std::make_unique<AcceleratedParticle>(std::move(square), start, speed, pull, life);
  });
  auto* system = scene.addNew<ParticleSystemComponent>(std::move(group));
  system->setPriority(priority);
}

// --- Camera jolt --------------------------------------------------------------------------------

namespace {

constexpr double kJoltStep = 0.044;

// Moves through the offsets in equal linear steps and back to rest. The scene adds the offset
// to its camera after its own shake, every frame, so the jolt rides on top of it.
class StageJolt : public Component {
 public:
  explicit StageJolt(std::array<QPointF, 4> offsets) : offsets_(offsets) {}
  void update(double dt) override {
    time_ += dt;
    if (time_ >= 5 * kJoltStep) removeFromParent();
  }
  QPointF offset() const {
    // Five steps of 0.044 s lead from rest through the four offsets and back to rest. At 0.11 s
    // the quotient is 2.5, so k = 2 and the result lies halfway between offsets 1 and 2.
    const int k = std::clamp(int(time_ / kJoltStep), 0, 4);
    if (time_ >= 5 * kJoltStep) return {};
    const QPointF from = k == 0 ? QPointF() : offsets_[std::size_t(k - 1)];
    const QPointF to = k == 4 ? QPointF() : offsets_[std::size_t(k)];
    const double f = std::clamp(time_ / kJoltStep - k, 0.0, 1.0);
    return from + (to - from) * f;
  }

 private:
  std::array<QPointF, 4> offsets_;
  double time_ = 0;
};

// One list serves all scenes, so readers must filter by parent. It holds Refs, not ownership: the
// scene owns the jolts.
std::vector<Component::Ref<StageJolt>>& liveJolts() {
  static std::vector<Component::Ref<StageJolt>> jolts;
  return jolts;
}

}  // namespace

std::array<QPointF, 4> stageJoltOffsets(const std::array<QPointF, 4>& u) {
  std::array<QPointF, 4> out;
  for (std::size_t k = 0; k < 4; ++k) {
    // The reach shrinks through 6, 4.8, 3.6 and 2.4, so the jolt dies down. Inputs from 0 to 1 map
    // to both directions: 0.75 at k = 1 gives 0.5 * 4.8 = 2.4.
    const double reach = 6 * (1 - double(k) / 5);
    out[k] = QPointF((2 * u[k].x() - 1) * reach, (2 * u[k].y() - 1) * reach);
  }
  return out;
}

void shakeStage(fx::FxHost& host) {
  Component& scene = *fx::sceneComponent(host);
  try {
    std::array<QPointF, 4> u;
    for (auto& p : u) p = QPointF(uniform(), uniform());
    auto& jolts = liveJolts();
    // Drops entries of finished jolts first; nothing else prunes the list, which would otherwise
    // grow with each shake.
    std::erase_if(jolts, [](const auto& ref) { return !ref; });
    jolts.push_back(scene.addNew<StageJolt>(stageJoltOffsets(u)));
  } catch (const std::exception& e) {
    app::Debug::log(QStringLiteral("shakeStage error: %1").arg(e.what()));
  }
}

// Jolts that overlap in one scene add up, while dead entries and those of other scenes contribute
// nothing. With no live jolt the sum is zero.
QPointF stageJoltOffset(const Component& scene) {
  QPointF sum;
  for (const auto& ref : liveJolts())
    if (auto* jolt = ref.get(); jolt && jolt->parent() == &scene) sum += jolt->offset();
  return sum;
}

}  // namespace grivvet::game
