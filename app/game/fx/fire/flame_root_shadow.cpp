/*
 * Draws one soft shadow under the sprite frames that a set of timeline players show at the moment.
 * The update drops players that have gone, follows the first one's host priority and runs the
 * fade. The render asks for the current quads, groups them by key rectangle, filters each group in
 * its own device-pixel layer, merges the layers and colours the result before it reaches the
 * screen. Cut frames are cached by sheet, frame size and range, so later draws only look them up.
 */
#include "fx/fire/flame_root_shadow.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "canvas/image_filters.h"
#include "engine/sprite.h"
#include "fx/fx_host.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

namespace {

QColor withAlpha(QRgb rgb, double alpha) {
  QColor c = QColor::fromRgb(rgb);
  c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

// The sides are compared by hand because QRectF's own equality is fuzzy.
bool sameRect(const QRectF& a, const QRectF& b) {
  // Exactly equal only: frames a hair apart are eroded and dilated as groups of their own.
  return a.left() == b.left() && a.top() == b.top() && a.right() == b.right() &&
         a.bottom() == b.bottom();
}

// Room for what a group can cover: the side margin is twice the dilate radius used in render, and
// the bottom also takes the lowest skirt copy, 0.1 of the height down. A 100 x 80 key gains 6.8 at
// the left, top and right and 14.8 below.
QRectF groupBounds(const QRectF& key) {
  const double kw = key.width(), kh = key.height();
  return key.adjusted(-0.068 * kw, -0.068 * kw, 0.068 * kw, 0.1 * kh + 0.068 * kw);
}

// A device-pixel image covering a scene rectangle, and a painter into it in scene coordinates.
struct DeviceLayer {
  QRect device;
  QImage image;
  DeviceLayer(const QRectF& scene, const QTransform& toDevice) {
    device = toDevice.mapRect(scene).toAlignedRect();
    // At least one pixel, as an empty size would give a null image; beyond 4096 the right and
    // bottom are cut off.
    device.setWidth(std::clamp(device.width(), 1, 4096));
    device.setHeight(std::clamp(device.height(), 1, 4096));
    image = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  void begin(QPainter& p, const QTransform& toDevice) const {
    // Replaces the painter's whole transform, so a flip set for the previous quad does not carry
    // over. Scene points go to device pixels first and are then shifted to the layer's corner.
    p.setWorldTransform(toDevice * QTransform::fromTranslate(-device.left(), -device.top()));
  }
};

}  // namespace

FlameRootShadow::FlameRootShadow(std::vector<fx::TimelinePlayer*> players, int priorityOffset)
    : PositionComponent(QPointF(), QSizeF()), priorityOffset_(priorityOffset) {
  for (fx::TimelinePlayer* p : players) players_.push_back({p, false, std::nullopt});
  if (!players_.empty())
    if (auto* p = players_.front().player.get(); p && p->host())
      setPriority(p->host()->priority() + priorityOffset_);
}

void FlameRootShadow::onMount() {
  // Host positions are taken once here, so the shadow stays where the flames were lit even if a
  // host moves on.
  for (Entry& e : players_)
    if (auto* p = e.player.get(); p && p->host()) e.anchor = QPointF(p->host()->position());
  if (!players_.empty() && players_.front().anchor) setPosition(*players_.front().anchor);
}

// A rect from 0 to 100 in height gives a key from 30 to 110, with the width unchanged.
QRectF FlameRootShadow::keyOf(const QRectF& rect) {
  const double h = rect.height();
  const double bottom = rect.bottom() + 0.1 * h;
  return QRectF(QPointF(rect.left(), bottom - 0.8 * h), QPointF(rect.right(), bottom));
}

// Copy 2 of a 100 x 80 key is 78 wide, still 80 high and 8 lower. The centre column stays the same
// for every copy, which the mirroring in render relies on.
QRectF FlameRootShadow::skirtRect(const QRectF& key, int n) {
  if (n < 1) return key;
  const double kw = key.width(), kh = key.height();
  return QRectF(QPointF(key.left() + 0.055 * kw * n, key.top() + 0.05 * kh * n),
                QPointF(key.right() - 0.055 * kw * n, key.bottom() + 0.05 * kh * n));
}

void FlameRootShadow::update(double dt) {
  for (Entry& e : players_) {
    auto* p = e.player.get();
    if (p && p->isMounted()) e.seenMounted = anySeen_ = true;
  }
  // Only players once seen mounted are dropped, so one still waiting to be mounted keeps its
  // place. The first entry may change here, and the priority below then follows the new one.
  std::erase_if(players_, [](const Entry& e) {
    auto* p = e.player.get();
    return e.seenMounted && !(p && p->isMounted());
  });
  // Until a player has been seen mounted, the shadow gives up after a little more than a second.
  // The early return also holds back the fade for that time.
  if (!anySeen_) {
    unmountedWait_ += dt;
    if (unmountedWait_ > 1) removeFromParent();
    return;
  }
  if (players_.empty()) {
    removeFromParent();
    return;
  }
  if (auto* p = players_.front().player.get(); p && p->host()) {
    const int want = p->host()->priority() + priorityOffset_;
    if (want != priority()) setPriority(want);
  }
  if (fadeLength > 0) {
    fadeLeft -= dt;
    opacity = std::clamp(fadeLeft / fadeLength, 0.0, 1.0);
    if (fadeLeft <= 0) removeFromParent();
  }
}

// Answers null when the clip has no usable sheet or frame size. The pointer goes into a std::map,
// whose entries stay put when others are added.
const FlameRootShadow::Frames* FlameRootShadow::framesOf(const fx::FxClip& clip) {
  if (!clip.sheet || clip.frameW <= 0 || clip.frameH <= 0) return nullptr;
  const FramesKey key{*clip.sheet, clip.frameW, clip.frameH, clip.frameFrom, clip.frameCount};
  if (auto it = frames_.find(key); it != frames_.end()) return &it->second;
  auto sheet = fx::FxTimelineStore::sheetOf(QString::fromStdString(*clip.sheet));
  if (!sheet || sheet->image().isNull()) return nullptr;  // looked up again next frame
  const QImage& image = sheet->image();
  const int columns = std::max(1, image.width() / clip.frameW);
  const int rows = std::max(1, image.height() / clip.frameH);
  const int first = std::clamp(clip.frameFrom, 0, columns * rows - 1);
  int end = columns * rows;
  if (clip.frameCount > 0) end = std::min(first + clip.frameCount, columns * rows);
  Frames frames{image, {}};
  // Frames run row by row: with 4 columns of 64 x 64, frame 5 starts at (64, 64). A frame count of
  // 0 or less runs to the sheet's end.
  for (int k = first; k < end; ++k)
    frames.sources.emplace_back(clip.frameW * (k % columns), clip.frameH * (k / columns),
                                clip.frameW, clip.frameH);
  if (frames.sources.empty()) return nullptr;
  return &frames_.emplace(key, std::move(frames)).first->second;
}

void FlameRootShadow::quadsOf(const Entry& entry, std::vector<FlameRootQuad>& out) {
  fx::TimelinePlayer* player = entry.player.get();
  if (!player) return;
  PositionComponent* host = player->host();
  if (!host || !host->isMounted()) return;
  const QPointF A = entry.anchor.value_or(QPointF(host->position()));
  bool mirrored;
  if (player->options().mirrorOverride) {
    mirrored = *player->options().mirrorOverride;
  } else {
    auto* fighter = dynamic_cast<const fx::FxFighter*>(host);
    mirrored = fighter && fighter->isVlipped();
  }
  const double d = mirrored ? -1 : 1;
  const double t = player->time();
  const double W = host->width(), H = host->height();
  for (const fx::FxTrack& track : player->timeline().tracks)
    for (const fx::FxClip& clip : track.clips) {
      if (clip.kind != fx::FxClipKind::spriteAnim || clip.space == "screen") continue;
      if (!(clip.start <= t && t < clip.start + clip.duration)) continue;
      const Frames* frames = framesOf(clip);
      if (!frames) continue;
      const int n = int(frames->sources.size());
      // A clip started at 1 with steps of 0.1 is at index 2 when t is 1.25. With two frames, a
      // loop wraps that to 0, while a single run holds the last frame, 1.
      long long i = clip.stepTime > 0 ? (long long)((t - clip.start) / clip.stepTime) : 0;
      if (clip.loop)
        i = ((i % n) + n) % n;
      else
        i = std::clamp<long long>(i, 0, n - 1);
      const double w = float(W * clip.sizeRel.w), h = float(H * clip.sizeRel.h);
      if (w <= 0 || h <= 0) continue;
      const QPointF O = fx::TimelinePlayer::anchorOffset(clip.anchor, host);
      const double u = t - clip.start;
      const double x = A.x() + O.x() + d * clip.keyframes.posX(u) * W;
      const double y = A.y() + O.y() + clip.keyframes.posY(u) * W;
      // The point is the frame's bottom centre. A clip flipped by itself and mirrored by its host
      // ends up unflipped.
      out.push_back({QRectF(x - w / 2, y - h, w, h), frames->image, frames->sources[std::size_t(i)],
                     clip.flipX != mirrored});
    }
}

std::vector<FlameRootQuad> FlameRootShadow::quads() {
  std::vector<FlameRootQuad> out;
  for (const Entry& e : players_) quadsOf(e, out);
  return out;
}

void FlameRootShadow::render(QPainter& painter) {
  if (opacity <= 0.02) return;
  const std::vector<FlameRootQuad> all = quads();
  if (all.empty()) return;
  painter.save();
  // Cancels the component's own position, since the quads are already in the scene root's
  // coordinates.
  painter.translate(-QPointF(position()));
  const QTransform toDevice = painter.worldTransform();

  // Frames at exactly the same place share one group and one filtered layer.
  std::vector<QRectF> keys;
  std::vector<std::vector<const FlameRootQuad*>> groups;
  for (const FlameRootQuad& q : all) {
    const QRectF key = keyOf(q.rect);
    auto it =
        std::find_if(keys.begin(), keys.end(), [&](const QRectF& k) { return sameRect(k, key); });
    if (it == keys.end()) {
      keys.push_back(key);
      groups.push_back({&q});
    } else {
      groups[std::size_t(it - keys.begin())].push_back(&q);
    }
  }
  QRectF U;
  double e = keys.front().top(), f = keys.front().bottom() + 0.1 * keys.front().height(), c = 0;
  for (const QRectF& k : keys) {
    U = U.isNull() ? groupBounds(k) : U.united(groupBounds(k));
    e = std::min(e, k.top());
    f = std::max(f, k.bottom() + 0.1 * k.height());
    c = std::max(c, k.height());
  }

  // Device pixels per scene unit along x, right under rotation too; it turns the filter radii into
  // pixels.
  const double scale = std::hypot(toDevice.m11(), toDevice.m12());
  DeviceLayer outer(U, toDevice);
  QPainter lp(&outer.image);
  for (std::size_t g = 0; g < keys.size(); ++g) {
    const QRectF& K = keys[g];
    DeviceLayer layer(groupBounds(K), toDevice);
    {
      // The inner scope ends this painter before the filters read the layer's image.
      QPainter gp(&layer.image);
      gp.setRenderHint(QPainter::SmoothPixmapTransform, false);
      for (const FlameRootQuad* q : groups[g]) {
        layer.begin(gp, toDevice);
        if (q->flip) {
          const double cx = K.center().x();
          gp.translate(cx, 0);
          gp.scale(-1, 1);
          gp.translate(-cx, 0);
        }
        // The lowest, narrowest copy goes first, so the full-width one lies on top.
        for (int n = 2; n >= 0; --n) gp.drawImage(skirtRect(K, n), q->image, q->source);
      }
    }
    const int erodeR = int(std::lround(0.02 * K.width() * scale));
    const int dilateR = int(std::lround(0.034 * K.width() * scale));
    // A key 200 wide at scale 1 is eroded by 4 and dilated by 7: thin wisps vanish, and what
    // survives grows by about 3 pixels.
    const QImage soft = dilate(erode(layer.image, erodeR, erodeR), dilateR, dilateR);
    // The painter has no transform yet, so this offset is in device pixels; begin must come after
    // the loop.
    lp.drawImage(layer.device.topLeft() - outer.device.topLeft(), soft);
  }

  // Colour only where the silhouettes are, then fade both ends.
  outer.begin(lp, toDevice);
  // For a single key 80 high the span is 88, which puts the stops at about 0.45, 0.77 and 0.91. A
  // span of 0 would divide by zero.
  const double span = f - e;
  if (span > 0) {
    const double p = opacity;
    QLinearGradient vertical(QPointF(U.center().x(), e), QPointF(U.center().x(), f));
    auto stop = [&](double at, QRgb rgb, double alpha) {
      vertical.setColorAt(std::clamp(at, 0.0, 1.0), withAlpha(rgb, alpha));
    };
    const FlameRootTone& tone = kFlameRootTone;
    stop(0, tone.deep, 0);
    stop(0.5 * c / span, tone.mid, 0.5 * tone.alpha * p);
    stop(0.85 * c / span, tone.deep, tone.alpha * p);
    stop(c / span, tone.dark, tone.alpha * p);
    stop(1, tone.dark, tone.alpha * p);
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.fillRect(U, vertical);
  }
  QLinearGradient ends(QPointF(U.left(), U.center().y()), QPointF(U.right(), U.center().y()));
  ends.setColorAt(0, QColor(255, 255, 255, 0));
  ends.setColorAt(0.07, Qt::white);
  ends.setColorAt(0.93, Qt::white);
  ends.setColorAt(1, QColor(255, 255, 255, 0));
  // Only the gradient's alpha counts here: the colours stay and fade out over the outer 7 % at
  // each end.
  lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  lp.fillRect(U, ends);
  lp.end();

  // The finished image is in device pixels, so the scene transform must not apply a second time.
  painter.setWorldTransform(QTransform());
  painter.drawImage(outer.device.topLeft(), outer.image);
  painter.restore();
}

}  // namespace grivvet::game
