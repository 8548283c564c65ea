// The sprite and sprite-animation clips of the timeline player.
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fighter_y_sort.h"
#include "fx/fx_host.h"
#include "fx/timeline/dissolve_sprite.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

// Marks a clip's request failed when its sheet does not come; never touches the player.
QCoro::Task<> noteFailedWarm(QCoro::Task<std::shared_ptr<const SpriteSheet>> warm,
                             std::shared_ptr<bool> failed) {
  // Both arguments are held by value in the coroutine, so the flag outlives a clip or player
  // destroyed while the sheet is loading.
  const std::shared_ptr<const SpriteSheet> sheet = co_await std::move(warm);
  if (!sheet) *failed = true;
}

}  // namespace

// Turns a clip into a sprite in the game: frames are cut from the sheet, then inner world,
// transition tint, size and priority are set up. Null means that the game, host or sheet is not
// available yet; driveVisual calls again on its next update inside the span.
DissolveSpriteComponent* TimelinePlayer::spawnSprite(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  Game* game = findGame();
  PositionComponent* h = host();
  if (!game || !clip.sheet || !h) return nullptr;
  const QString name = QString::fromStdString(*clip.sheet);
  auto sheet = FxTimelineStore::sheetOf(name);
  if (!sheet) {
    // The request goes out once per runtime, though this is reached on each update until the sheet
    // arrives. After a failure no further request is made.
    if (!rt.warmRequested && !*rt.warmFailed) {
      rt.warmRequested = true;
      log(QStringLiteral("sheet %1 not warm at t=%2 (clip start %3); lazy-loading")
              .arg(name)
              .arg(time_, 0, 'f', 3)
              .arg(clip.start == std::floor(clip.start) ? QString::number(clip.start, 'f', 1)
                                                        : QString::number(clip.start)));
      noteFailedWarm(FxTimelineStore::warmSheet(ImageCache::shared(), name, clip.format),
                     rt.warmFailed);
    }
    return nullptr;
  }
  const QImage& image = sheet->image();
  // The runtime survives a despawn, so lists from an earlier visit are emptied before new frames
  // are added.
  rt.frames.clear();
  if (clip.kind == FxClipKind::spriteAnim) {
    if (clip.frameW > 0 && clip.frameH > 0) {
      // Whole cells count: an image 100 wide with frames of 32 gives 3 columns. The minimum of 1
      // keeps the modulo below valid when the image is smaller than a frame.
      const int cols = std::max(image.width() / clip.frameW, 1);
      const int rows = std::max(image.height() / clip.frameH, 1);
      const int cells = cols * rows;
      const int first = std::clamp(clip.frameFrom, 0, cells - 1);
      // The range is cut at the last cell: from frame 6 with a count of 5 on a sheet of 8 cells,
      // frames 6 and 7 remain.
      const int end = clip.frameCount > 0 ? std::min(first + clip.frameCount, cells) : cells;
      for (int i = first; i < end; ++i)
        rt.frames.emplace_back(image, QRectF(clip.frameW * (i % cols), clip.frameH * (i / cols),
                                             clip.frameW, clip.frameH));
    } else if (clip.format == FxSheetFormat::grid4x4) {
      // The row step is the sheet's own column count, so on a wider sheet these are the 16 cells
      // at the top left.
      for (int i = 0; i < 16; ++i)
        rt.frames.push_back(sheet->sprite(i % 4 + sheet->columns() * (i / 4)));
    } else {
      for (int i = 0; i < sheet->columns(); ++i) rt.frames.push_back(sheet->sprite(i));
    }
    rt.frameIndex = 0;
  }
  rt.maskFrames.clear();
  rt.innerImage = QImage();
  // The frame size is required because driveInner divides by it.
  if (clip.kind == FxClipKind::spriteAnim && clip.inner && clip.frameW > 0 && clip.frameH > 0) {
    const QString innerName = QString::fromStdString(clip.inner->sheet);
    const QString maskName = QString::fromStdString(clip.inner->mask);
    auto innerSheet = FxTimelineStore::sheetOf(innerName);
    auto maskSheet = FxTimelineStore::sheetOf(maskName);
    // Both sheets are needed together. Otherwise the sprite appears without its inner world and
    // stays that way until it is spawned again.
    if (!innerSheet || !maskSheet) {
      log(QStringLiteral("inner world %1/%2 not warm; lazy-loading").arg(innerName, maskName));
      // Fire and forget: the next spawn finds them warm.
      FxTimelineStore::warmSheet(ImageCache::shared(), innerName);
      FxTimelineStore::warmSheet(ImageCache::shared(), maskName);
    } else {
      const QImage& mask = maskSheet->image();
      const int cols = std::max(mask.width() / clip.frameW, 1);
      const int rows = std::max(mask.height() / clip.frameH, 1);
      const int cells = cols * rows;
      // The same range as for the visible frames, so that one frame index fits both lists.
      const int first = std::clamp(clip.frameFrom, 0, cells - 1);
      const int end = clip.frameCount > 0 ? std::min(first + clip.frameCount, cells) : cells;
      for (int i = first; i < end; ++i)
        rt.maskFrames.emplace_back(mask, QRectF(clip.frameW * (i % cols), clip.frameH * (i / cols),
                                                clip.frameW, clip.frameH));
      rt.innerImage = innerSheet->image();
    }
  }
  // One tint serves both transitions: the entrance's colour if it has one, otherwise the exit's.
  const auto& tr = clip.entrance && clip.entrance->color ? clip.entrance : clip.exit;
  rt.transitionTint.reset();
  if (tr && tr->color) {
    QColor c = QColor::fromRgba(*tr->color);
    c.setAlphaF(0.85);
    rt.transitionTint = ColorFilter::mode(c, BlendMode::SrcATop);
  }
  Sprite first;
  // A crop takes precedence over the frames, and driveVisual then leaves the picture unchanged
  // while the animation index runs on.
  if (clip.hasCrop())
    first = Sprite(image, QRectF((*clip.srcCrop)[0], (*clip.srcCrop)[1], (*clip.srcCrop)[2],
                                 (*clip.srcCrop)[3]));
  else if (!rt.frames.empty())
    first = rt.frames.front();
  else
    first = sheet->sprite(0);
  const QSizeF size(h->width() * clip.sizeRel.w, h->height() * clip.sizeRel.h);
  const Anchor anchor = clip.anchor == "feet" ? Anchor(0.5, 1.0) : Anchor::center;
  const int priority =
      clip.priority ? *clip.priority : h->priority() + clip.priorityRel.value_or(0);
  std::unique_ptr<DissolveSpriteComponent> sprite;
  if (clip.space == "screen")
    sprite = std::make_unique<ScreenSpriteComponent>(first, size, anchor, priority);
  else
    sprite = std::make_unique<DissolveSpriteComponent>(first, size, anchor, priority);
  if (clip.blend == "additive") sprite->paint().blendMode = BlendMode::Plus;
  // The game takes ownership; the pointer handed back does not own the sprite.
  auto* raw = game->add(std::move(sprite));
  trackSpawned(raw);
  return raw;
}

// Brings one sprite clip in line with the current time: it spawns or despawns, finds the base
// point, picks the frame, and then sets place, scale, paint, cuts and priority. The steps build on
// each other, so the base comes before the cuts, and the inner world comes last because it reads
// the frame, size and scale set before it.
void TimelinePlayer::driveVisual(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  PositionComponent* h = host();
  const bool inside =
      time_ >= clip.start && time_ < clip.start + clip.duration && h && h->isMounted();
  if (!inside) {
    if (rt.sprite) despawn(rt);
    return;
  }
  bool spawnedNow = false;
  if (!rt.sprite) {
    rt.sprite = spawnSprite(rt);
    if (!rt.sprite) return;
    spawnedNow = true;
    if (clip.sheet && clip.sheet->rfind("cutin_", 0) == 0) armHitchWatch(rt);
  }
  DissolveSpriteComponent* sp = rt.sprite.get();

  PositionComponent* body = h;
  // Without an enemy the clip plays on the host.
  if (clip.target == "enemy")
    if (auto* enemy = fighterFor("enemy")) body = enemy;
  const bool worldFixed = clip.space == "world" || (options_.worldLocked && clip.space != "screen");
  // The base is taken on the update that spawns the sprite, which may be later than the clip's
  // start if the sheet had to load. A clip in world space starts from the host even when it
  // targets the enemy; a world-locked one starts from the body it plays on.
  if (spawnedNow && worldFixed) {
    PositionComponent* basis = clip.space == "world" ? h : body;
    rt.baseX = basis->x();
    rt.baseY = clip.anchor == "feet" ? floorYOf(basis) : basis->y();
  }
  // The detached point stands in for the host, so clips aimed at the enemy ignore it.
  const std::optional<QPointF> frozen = clip.target == "enemy" ? std::nullopt : frozenAt_;
  QPointF base =
      frozen ? *frozen : (worldFixed ? QPointF(rt.baseX, rt.baseY) : body->position().value());
  double W = h->width();
  if (frozen) {
    // The width is kept from the first frozen update, so a later change of the host's size does
    // not shift the offsets; the anchor offset below is kept likewise.
    if (!rt.frozenWidth) rt.frozenWidth = W;
    W = *rt.frozenWidth;
  }

  const double local = time_ - clip.start;
  if (clip.kind == FxClipKind::spriteAnim && !rt.frames.empty() && clip.stepTime > 0) {
    // With a step of 0.1 s, local time 0.75 gives index 7: of five frames a loop shows number 2,
    // while a clip without loop holds number 4. The double modulo keeps a negative index in range.
    long index = long(std::floor(local / clip.stepTime));
    const long n = long(rt.frames.size());
    index = clip.loop ? ((index % n) + n) % n : std::clamp(index, 0L, n - 1);
    if (index != rt.frameIndex) {
      rt.frameIndex = int(index);
      if (!clip.hasCrop()) sp->setSprite(rt.frames[std::size_t(index)]);
    }
  }

  // Has to run before position, scale, opacity and tint, which all read the overlay's values for
  // this moment.
  overlay_.evaluate(clip, local);
  const FxKeyframes& k = clip.keyframes;
  if (clip.space == "screen") {
    Game* game = findGame();
    if (game) {
      QSizeF V = game->camera().viewportSize();
      if (V.isEmpty()) V = game->size();
      sp->setAnchor(Anchor::center);
      // With a relative width the keyframes place the sprite. Without one it is centred and fitted
      // to the view, and the keyframe positions are not used.
      if (clip.sizeRel.w > 0) {
        sp->setPosition(QPointF(mirroredScreenX(k.posX(local) + overlay_.offsetX) * V.width(),
                                (k.posY(local) + overlay_.offsetY) * V.height()));
        sp->setSize(QSizeF(V.width() * clip.sizeRel.w, V.height() * clip.sizeRel.h));
      } else {
        const double aw = clip.frameW > 0 ? clip.frameW : 16;
        const double ah = clip.frameH >= 1 ? clip.frameH : 9;
        // The larger factor covers the view, the smaller shows the whole frame: 16 by 9 in a view
        // of 1600 by 1000 gives about 111 or 100.
        const double kfit = clip.sizeRel.h > 0 ? std::max(V.width() / aw, V.height() / ah)
                                               : std::min(V.width() / aw, V.height() / ah);
        sp->setPosition(QPointF(V.width() / 2 + mirrorSign() * overlay_.offsetX * V.width(),
                                V.height() / 2 + overlay_.offsetY * V.height()));
        sp->setSize(QSizeF(aw * kfit, ah * kfit));
      }
    }
  } else {
    QPointF anchorOff;
    if (frozen) {
      if (!rt.frozenAnchor) rt.frozenAnchor = anchorOffset(clip.anchor, body);
      anchorOff = *rt.frozenAnchor;
    } else {
      anchorOff = anchorOffset(clip.anchor, body);
    }
    // The parent's scale applies to the clip's own offset but not to the parent's offset, and
    // mirroring turns the sum of both around the anchor.
    const double x =
        base.x() + anchorOff.x() +
        mirrorSign() * ((k.posX(local) + overlay_.offsetX) * W * parentScale_ + parentOffsetX_ * W);
    const double y = base.y() + anchorOff.y() +
                     (k.posY(local) + overlay_.offsetY) * W * parentScale_ + parentOffsetY_ * W;
    sp->setPosition(QPointF(x, y));
  }

  const double s = k.scaleAt(local) * overlay_.scale * parentScale_;
  // A clip's own flip and the player's mirroring cancel each other out.
  sp->setScale(QPointF(clip.flipX != isMirrored() ? -s : s, s));
  sp->paint().opacity =
      std::clamp(k.opacityAt(local) * overlay_.opacity * parentOpacity_, 0.0, 1.0);
  // The transition's tint comes first, then the override, then the option; with none of them set,
  // the filter from an earlier update is cleared.
  if (overlay_.tinted && rt.transitionTint)
    sp->paint().colorFilter = rt.transitionTint;
  else if (tintOverride)
    sp->paint().colorFilter = tintOverride;
  else
    sp->paint().colorFilter = options_.spriteTint;
  sp->dissolveDir = overlay_.dissolveDir;
  sp->dissolve = overlay_.dissolve;
  // The cut lines are measured in host widths from the base point, and apply only when the body is
  // a fighter.
  const bool onFighter = clip.space != "screen" && asFxFighter(body);
  sp->cutBelowY = onFighter && clip.cutBelow ? std::optional<double>(base.y() + *clip.cutBelow * W)
                                             : std::nullopt;
  sp->cutAboveY = onFighter && clip.cutAbove ? std::optional<double>(base.y() + *clip.cutAbove * W)
                                             : std::nullopt;

  if (clip.ySort && clip.space != "screen") {
    Game* game = findGame();
    // The sorter may run after this call has returned, so it holds references that turn null and
    // its own copy of the mode instead of pointing into the clip.
    Component::Ref<DissolveSpriteComponent> spriteRef(sp);
    Component::Ref<PositionComponent> target(body);
    const std::string mode = *clip.ySort;
    auto sorter = [game, spriteRef, target, mode] {
      auto* sprite = spriteRef.get();
      if (!sprite) return;
      const auto fighters = stageFighters(game);
      const QRectF rect = spriteWorldRect(sprite);
      auto* t = target.get();
      if (mode == "frontBelowChin" && t && asFxFighter(t)) {
        if (sprite->priority() != t->priority() + 1) sprite->setPriority(t->priority() + 1);
        // Replaces the clip's own upper cut set above, so the sorter has to run after it.
        sprite->cutAboveY = chinCutFor(fighters, t, rect);
      } else {
        const int p = bodyAwarePriority(fighters, rect);
        if (sprite->priority() != p) sprite->setPriority(p);
      }
    };
    sorter();
    // Registered on the spawning update alone, so a sprite gets one sorter; the direct call above
    // puts the order right for the current update too.
    if (spawnedNow && game) registerYSort(game, sp, sorter);
  } else if (!clip.priority) {
    // A relative priority follows the host's as it changes, while a fixed one stays as set at
    // spawn.
    const int p = h->priority() + clip.priorityRel.value_or(0);
    if (sp->priority() != p) sp->setPriority(p);
  }
  if (!rt.maskFrames.empty()) driveInner(rt, sp);
}

void TimelinePlayer::driveInner(ClipRuntime& rt, DissolveSpriteComponent* sp) {
  const FxClip& clip = rt.clip;
  const FxInnerWorld& inner = *clip.inner;
  const long last = long(rt.maskFrames.size()) - 1;
  sp->innerImage = rt.innerImage;
  // The mask follows the visible frame; if there are fewer masks than frames, the last one is
  // held.
  sp->innerMask = rt.maskFrames[std::size_t(std::clamp(long(rt.frameIndex), 0L, last))];
  sp->innerFrameW = clip.frameW;
  sp->innerFrameH = clip.frameH;
  double dx = 0, dy = 0;
  Game* game = findGame();
  if (game && inner.parallax != 0) {
    const QPointF camera = game->camera().position();
    // The reference point is taken once for the player and shared by its clips, so their parallax
    // is measured from the same camera position.
    if (!cameraAtStart_) cameraAtStart_ = camera;
    // Size of one sheet pixel in world units, negative when flipped. With scale 2, width 64 and a
    // frame of 32 it is 4, so a camera move of 40 becomes 10 sheet pixels.
    const double kx = sp->scale().x() * sp->width() / clip.frameW;
    const double ky = sp->scale().y() * sp->height() / clip.frameH;
    dx = kx != 0 ? (camera.x() - cameraAtStart_->x()) / kx : 0;
    dy = ky != 0 ? (camera.y() - cameraAtStart_->y()) / ky : 0;
  }
  const double w = rt.innerImage.width(), h = rt.innerImage.height();
  // Centring and movement are each rounded down to whole pixels, so the inner picture moves in
  // pixel steps. Drift uses the timeline's time, not the clip's, and therefore does not restart
  // with the clip.
  sp->innerOffsetX =
      std::floor(inner.cx - w / 2) + std::floor(inner.driftX * time_ + dx * inner.parallax);
  sp->innerOffsetY =
      std::floor(inner.cy - h / 2) + std::floor(inner.driftY * time_ + dy * inner.parallax);
}

}  // namespace grivvet::fx
