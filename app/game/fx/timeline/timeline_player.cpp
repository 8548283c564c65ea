/*
 * Copies the clips of a timeline into ClipRuntime records, then on each update advances one clock
 * and hands every record to a driver picked by clip kind. A record carries what its clip has
 * changed or spawned, so the driver that took something can give it back when the clip leaves its
 * window. One-shot clips rely on the fired flag, windowed clips compare time_ with their start and
 * length, and flashes run in a second pass. Nested timelines become child players that receive
 * their parent's transform every frame. Both ways out, reaching the duration and being removed, go
 * through despawnAll, which clears each flag as it restores, so a second run finds nothing left to
 * undo.
 */
#include "fx/timeline/timeline_player.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game.h"
#include "engine/paint.h"
#include "engine/sprite_component.h"
#include "fx/character_fx_registry.h"
#include "fx/cinema.h"
#include "fx/clip_model_drivers.h"
#include "fx/cut_in_card.h"
#include "fx/fx_host.h"
#include "fx/glow_blink.h"
#include "fx/pixel_beam.h"
#include "fx/timeline/dissolve_sprite.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx {

namespace {
// Removes a component the player spawned (when it is still there) and forgets it.
template <class T>
void removeSpawned(Component::Ref<T>& ref) {
  if (auto* c = ref.get()) c->removeFromParent();
  ref = nullptr;
}

// The window is half open: a clip with start 1.0 and duration 0.5 is active at 1.0 and no longer
// at 1.5. Back-to-back clips therefore never overlap on a frame, and a clip of zero duration is
// never active.
bool inWindow(const FxClip& clip, double t) {
  return t >= clip.start && t < clip.start + clip.duration;
}
}  // namespace

QPointF resolveFxAnchor(const std::string& name, QSizeF bodySize,
                        std::optional<QPointF> speciesFraction, bool facingLeft) {
  // A species fraction wins over the name. Only x is mirrored: the fraction (0.2, -0.8) on a 100 x
  // 200 body gives (20, -160), or (-20, -160) when facing left. Negative y points up from the
  // feet.
  if (speciesFraction) {
    const double x = speciesFraction->x() * bodySize.width();
    return {facingLeft ? -x : x, speciesFraction->y() * bodySize.height()};
  }
  if (name == "center") return {0, -bodySize.height() / 2};
  if (name == "head") return {0, -bodySize.height()};
  return {0, 0};
}

double floorYOf(const PositionComponent* body) {
  if (!body) return 0;
  if (auto* f = dynamic_cast<const FxFighter*>(body)) return f->floorY();
  return body->y();
}

TimelinePlayer::TimelinePlayer(PositionComponent* host, std::shared_ptr<const FxTimeline> timeline,
                               TimelinePlayerOptions options)
    : host_(host), timeline_(std::move(timeline)), options_(std::move(options)) {
  // Started at construction, so the "sinceTrigger" value in the log counts from the creation of
  // the player unless options_.wallMicros supplies another clock.
  stopwatch_.start();
}

TimelinePlayer::~TimelinePlayer() = default;

void TimelinePlayer::log(const QString& message) const {
  DiagnosticLog::instance().info(QStringLiteral("TimelinePlayer"),
                                 QStringLiteral("TimelinePlayer(") +
                                     QString::fromStdString(timeline_->id) + QStringLiteral("): ") +
                                     message);
}

FxHost* TimelinePlayer::scene() const {
  return fxHostOf(static_cast<const Component*>(this));
}

QCoro::Task<> TimelinePlayer::onLoad() {
  runtimes_.clear();
  for (const auto& track : timeline_->tracks) {
    // Muted tracks and trajectory clips get no runtime at all, so no driver, seek or cleanup ever
    // sees them.
    if (options_.mutedTracks.count(track.name)) continue;
    for (const auto& clip : track.clips) {
      if (clip.kind == FxClipKind::trajectory) continue;
      ClipRuntime rt;
      rt.clip = clip;
      rt.trackName = track.name;
      runtimes_.push_back(std::move(rt));
    }
  }
  // Pointers into runtimes_ are taken only once the vector is complete, because a later push_back
  // could move its elements.
  std::vector<ClipRuntime*> cards;
  for (auto& rt : runtimes_)
    if (rt.clip.kind == FxClipKind::card && !rt.clip.cardCombined) cards.push_back(&rt);
  // Cards are numbered by start time, not by track order: starts of 1.2, 0.4 and 0.8 receive the
  // indices 2, 0 and 1. The stable sort keeps timeline order for equal starts. Combined cards are
  // left out and keep cardIndex -1.
  std::stable_sort(cards.begin(), cards.end(), [](const ClipRuntime* a, const ClipRuntime* b) {
    return a->clip.start < b->clip.start;
  });
  for (std::size_t i = 0; i < cards.size(); ++i) cards[i]->cardIndex = int(i);
  co_return;
}

bool TimelinePlayer::lifeWatched() const {
  const auto& id = timeline_->id;
  // A match at position 0 means the id starts with the prefix. Only these timelines pay for the
  // per-frame clock reading in update.
  return id.rfind("cutin_", 0) == 0 || id.rfind("combo_beam", 0) == 0;
}

qint64 TimelinePlayer::nowMicros() const {
  return options_.wallMicros ? options_.wallMicros() : stopwatch_.nsecsElapsed() / 1000;
}

void TimelinePlayer::armHitchWatch(const ClipRuntime& rt) {
  const qint64 now = nowMicros();
  DiagnosticLog::instance().info(
      QStringLiteral("TimelinePlayer"),
      QStringLiteral("[CUTIN] first video frame sheet=%1 late=%2 ms sinceTrigger=%3 ms "
                     "preloaded=%4")
          .arg(QString::fromStdString(rt.clip.sheet.value_or(std::string())))
          .arg(std::llround((time_ - rt.clip.start) * 1000))
          .arg(now / 1000)
          .arg(rt.warmRequested ? "false" : "true"));
  hitchFramesLeft_ = kHitchWindow;
  // Zero means "no earlier reading" to watchHitches, so a clock that reads 0 is stored as 1.
  hitchLastMicros_ = std::max<qint64>(now, 1);
}

void TimelinePlayer::watchHitches() {
  if (hitchFramesLeft_ <= 0) return;
  const qint64 now = nowMicros();
  if (hitchLastMicros_ > 0) {
    const qint64 gap = now - hitchLastMicros_;
    hitchMaxGapMicros_ = std::max(hitchMaxGapMicros_, gap);
    // Gaps are in microseconds, so this counts frames that took longer than 20 ms of wall time,
    // whatever dt the engine passed.
    if (gap > 20000) ++hitchOver20_;
  }
  hitchLastMicros_ = std::max<qint64>(now, 1);
  // The summary is written once, on the update that brings the counter to zero. After that the
  // early return above keeps the watch idle until it is armed again.
  if (--hitchFramesLeft_ == 0)
    DiagnosticLog::instance().info(
        QStringLiteral("TimelinePlayer"),
        QStringLiteral("[CUTIN] frames after first video frame: window=%1 maxGap=%2 ms "
                       "over20ms=%3")
            .arg(kHitchWindow)
            .arg(hitchMaxGapMicros_ / 1000.0, 0, 'f', 1)
            .arg(hitchOver20_));
}

void TimelinePlayer::update(double dt) {
  // Guards against further updates between endTimeline and the actual removal from the tree.
  if (ended_) return;
  if (lifeWatched()) {
    const qint64 now = nowMicros();
    if (lifeLastMicros_ > 0) {
      const qint64 gap = now - lifeLastMicros_;
      if (gap > lifeWorstGapMicros_) {
        lifeWorstGapMicros_ = gap;
        // time_ has not been advanced yet, so the worst gap is logged with the timeline position
        // at which the stall began.
        lifeWorstAt_ = time_;
      }
      if (gap > 20000) ++lifeOver20_;
    }
    lifeLastMicros_ = std::max<qint64>(now, 1);
  }
  watchHitches();

  // The clock moves before any clip is driven. With rate 0.5 a dt of 0.016 advances the timeline
  // by 0.008. Reaching the duration ends the player at once, so no clip is driven on that last
  // update.
  time_ += rate * dt;
  if (time_ >= timeline_->duration) {
    endTimeline();
    return;
  }
  for (auto& rt : runtimes_) drive(rt, dt);
  // Flashes last, so they can tint a sprite another clip spawned this frame.
  for (auto& rt : runtimes_)
    if (rt.clip.kind == FxClipKind::flash) driveFlash(rt);

  // Drops references to components that are gone or not mounted, so the list does not grow over a
  // long timeline. Whatever is still waiting to be mounted is dropped as well and needs another
  // owner, as despawn does for particle fields.
  if (!spawned_.empty())
    std::erase_if(spawned_,
                  [](const Component::Ref<Component>& c) { return !c || !c->isMounted(); });
}

void TimelinePlayer::drive(ClipRuntime& rt, double dt) {
  const FxClip& clip = rt.clip;
  // True from the first update at or after the start until fired is set. The cases below set fired
  // before they act, so a sound or effect that fails is not tried again on the next frame.
  const bool due = !rt.fired && time_ >= clip.start;
  switch (clip.kind) {
    case FxClipKind::sprite:
    case FxClipKind::spriteAnim:
      driveVisual(rt);
      break;
    case FxClipKind::sound:
      if (due) {
        rt.fired = true;
        playSound(rt);
      } else if (rt.loopHandle) {
        driveLoopSound(rt);
      }
      break;
    case FxClipKind::effect:
      if (due) {
        rt.fired = true;
        triggerEffect(rt);
      }
      break;
    case FxClipKind::timelineRef:
      driveRef(rt);
      break;
    case FxClipKind::fighterMove:
      driveFighterMove(rt);
      break;
    case FxClipKind::fighterAnim:
      driveFighterAnim(rt);
      break;
    case FxClipKind::backdrop:
      driveBackdrop(rt);
      break;
    case FxClipKind::camera:
      driveCamera(rt);
      break;
    case FxClipKind::letterbox:
      driveLetterbox(rt);
      break;
    case FxClipKind::timeScale:
      driveTimeScale(rt, dt);
      break;
    case FxClipKind::beam:
      driveBeam(rt);
      break;
    case FxClipKind::card:
      driveCard(rt);
      break;
    case FxClipKind::particle:
      if (ClipModelDriver* driver = clipModelDriver(rt)) {
        // A clip model is driven on every frame, inside the window or not. The active flag tells
        // it which, and it is also false while the host is gone or unmounted.
        driver->drive(modelContext(rt, inWindow(clip, time_) && host() && host()->isMounted()));
      } else {
        driveParticleClip(*this, clip, rt.particles);
      }
      break;
    case FxClipKind::shake:
      // The shake fades linearly to zero: a value of 8 over 0.5 s asks for 4 at 0.25 s into the
      // clip.
      if (inWindow(clip, time_) && clip.duration > 0)
        if (FxHost* s = scene())
          s->shakeCamera(clip.value * (1 - (time_ - clip.start) / clip.duration));
      break;
    default:
      // Flash clips land here on purpose, since update drives them in its second pass.
      break;
  }
}

void TimelinePlayer::playSound(ClipRuntime& rt) {
  FxHost* s = scene();
  // Without a scene or audio the clip stays marked as fired, so the sound is skipped rather than
  // played late.
  if (!rt.clip.file || !s || !s->audio()) return;
  FxAudio& audio = *s->audio();
  const QString file = QString::fromStdString(*rt.clip.file);
  try {
    // A sound a designer drops into the working directory wins over the packaged one.
    const QString loose =
        QDir::current().absoluteFilePath(QStringLiteral("assets/audio/sfx/") + file);
    const bool onDisk = QFileInfo(loose).isFile();
    if (rt.clip.loop)
      rt.loopHandle = audio.startTimelineLoop(onDisk ? loose : file, rt.clip.gain);
    else if (onDisk)
      audio.playTimelineFile(loose, rt.clip.gain);
    else
      audio.playTimelineSfx(file, std::clamp(rt.clip.gain, 0.0, 1.0));
  } catch (const std::exception& e) {
    log(QStringLiteral("sound ") + file + QStringLiteral(" failed: ") + e.what());
  }
}

void TimelinePlayer::driveLoopSound(ClipRuntime& rt) {
  constexpr double kFadeSeconds = 0.4;
  const double remaining = rt.clip.start + rt.clip.duration - time_;
  // Dropping the handle at the end stops drive from calling this again for the clip. Inside the
  // last 0.4 s the level follows the time left, so 0.1 s before the end it is 0.25.
  if (remaining <= 0) {
    rt.loopHandle->stop();
    rt.loopHandle.reset();
  } else if (remaining < kFadeSeconds) {
    rt.loopHandle->setLevel(remaining / kFadeSeconds);
  }
}

void TimelinePlayer::triggerEffect(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  PositionComponent* body = host();
  // Falls back to the host when there is no opponent. The effect is then skipped if the chosen
  // body is not a fighter.
  if (clip.target == "enemy")
    if (auto* enemy = fighterFor("enemy")) body = enemy;
  FxHost* s = scene();
  if (!clip.fxId || !s || !body || !asFxFighter(body)) return;
  const double w = host() ? host()->width() : 0;
  // Both keyframe offsets are scaled by the host's width, even on an enemy target, and only x is
  // mirrored: posX 0.5 on a mirrored host 80 wide shifts the effect by -40. The anchor offset
  // already carries the target's own facing.
  const QPointF position =
      body->position().value() + anchorOffset(clip.anchor, body) +
      QPointF(mirrorSign() * clip.keyframes.posX(0) * w, clip.keyframes.posY(0) * w);
  const CharacterFxEntry* entry = findCharacterFx(*clip.fxId);
  if (!entry) {
    log(QStringLiteral("unknown effect fxId ") + QString::fromStdString(*clip.fxId));
    return;
  }
  CharacterFxContext ctx;
  ctx.game = findGame();
  ctx.host = body;
  ctx.position = position;
  ctx.other = clip.target == "enemy" ? fighterFor("host") : fighterFor("enemy");
  ctx.palette = options_.palette;
  ctx.duration = clip.duration;
  entry->build(ctx);
}

void TimelinePlayer::driveRef(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  // refFailed latches a missing or rejected reference, so it is logged once instead of on every
  // frame.
  if (!clip.ref || rt.refFailed) return;
  auto ref = FxTimelineStore::of(*clip.ref);
  const QString refName = QString::fromStdString(*clip.ref);
  if (!ref) {
    rt.refFailed = true;
    log(QStringLiteral("timelineRef ") + refName + QStringLiteral(" not found"));
    return;
  }
  // A child that has ended or is being removed is forgotten here, which lets the code below spawn
  // a new one while the window is still open.
  if (rt.child && (!rt.child->parent() || rt.child->isRemoving())) rt.child = nullptr;
  const double local = time_ - clip.start;
  // The window length comes from the referenced timeline's duration, not from the clip's own.
  const bool inside = time_ >= clip.start && time_ < clip.start + ref->duration;
  if (!inside) {
    removeSpawned(rt.child);
    return;
  }
  if (!rt.child) {
    // The chain lists the ancestors' ids, so a reference to this timeline or to any ancestor would
    // recurse and is refused. The root has an empty chain, its child one entry and its grandchild
    // two, and a player with two may not spawn, which limits nesting to three players.
    const auto& chain = options_.chain;
    if (*clip.ref == timeline_->id ||
        std::find(chain.begin(), chain.end(), *clip.ref) != chain.end() || chain.size() >= 2) {
      rt.refFailed = true;
      log(QStringLiteral("timelineRef ") + refName +
          QStringLiteral(" rejected (cycle or depth > 3)"));
      return;
    }
    // Only the chain, palette and world lock pass down. The other options, such as muted tracks,
    // mirroring and cards, keep their defaults in the child.
    TimelinePlayerOptions o;
    o.chain = chain;
    o.chain.push_back(timeline_->id);
    o.palette = options_.palette;
    o.worldLocked = options_.worldLocked;
    auto child = std::make_unique<TimelinePlayer>(host(), ref, std::move(o));
    child->frozenAt_ = frozenAt_;
    // Starts the child at the matching local time, so a reference entered halfway does not begin
    // at zero. The runtimes do not exist before onLoad, so on a new child this sets only the
    // clock.
    child->seek(local);
    rt.child = add(std::move(child));
  }
  const FxKeyframes& k = clip.keyframes;
  overlay_.evaluate(clip, local);
  // Transforms accumulate down the chain. With a parent offset of 10, a parent scale of 2, a
  // keyframe x of 3 and an overlay x of 1, the child gets 10 + (3 + 1) * 2 = 18. Scale and opacity
  // are plain products.
  rt.child->applyParentTransform(parentOffsetX_ + (k.posX(local) + overlay_.offsetX) * parentScale_,
                                 parentOffsetY_ + (k.posY(local) + overlay_.offsetY) * parentScale_,
                                 k.scaleAt(local) * overlay_.scale * parentScale_,
                                 k.opacityAt(local) * overlay_.opacity * parentOpacity_);
}

void TimelinePlayer::driveFighterMove(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  PositionComponent* f = fighterFor(clip.target);
  if (!f) return;
  if (!inWindow(clip, time_)) {
    // The moved flag makes the return home happen once, so the fighter can be positioned by other
    // code outside the window.
    if (rt.moved) {
      f->position().set(rt.homeX, rt.homeY);
      if (auto* ff = asFxFighter(f)) ff->setLiftHeight(0);
      rt.moved = false;
    }
    return;
  }
  if (!rt.moved) {
    rt.homeX = f->x();
    rt.homeY = f->y();
    PositionComponent* other = fighterFor(clip.target == "enemy" ? "host" : "enemy");
    // Home and span are captured on the first active frame and held. The span is signed, so x = 1
    // reaches the opponent's starting x from either side: home 400 and opponent 100 give -300, and
    // x = 0.5 lands on 250. With no opponent, two body widths to the right are used.
    rt.moveSpan = other && other != f ? other->x() - rt.homeX : 2 * f->width();
    rt.moved = true;
  }
  const double local = time_ - clip.start;
  const double x = clip.keyframes.posX(local), y = clip.keyframes.posY(local);
  // Keyframe y points up and is measured in body heights, while screen y grows downward, hence the
  // subtraction.
  f->position().set(rt.homeX + x * rt.moveSpan, rt.homeY - y * f->height());
  if (auto* ff = asFxFighter(f)) ff->setLiftHeight(y * f->height());
}

void TimelinePlayer::driveFighterAnim(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  FxFighter* f = asFxFighter(fighterFor(clip.target));
  if (!f) return;
  if (!inWindow(clip, time_)) {
    if (rt.animating) {
      f->setPose(FxPose::Idle);
      rt.animating = false;
    }
    return;
  }
  // The pose is set only when it differs, so it is not applied again on every frame. An unknown
  // name leaves the pose alone, but leaving the window still sets Idle.
  if (auto pose = fxPoseFromName(QString::fromStdString(clip.pose)); pose && f->pose() != pose)
    f->setPose(*pose);
  rt.animating = true;
}

void TimelinePlayer::seek(double t) {
  time_ = t;
  for (auto& rt : runtimes_) {
    switch (rt.clip.kind) {
      case FxClipKind::sound:
      case FxClipKind::effect:
      case FxClipKind::flash:
        // One-shots already passed are marked as fired so they do not all go off after a jump
        // forward, and a jump back arms them again. A clip starting exactly at t counts as passed.
        rt.fired = time_ >= rt.clip.start;
        break;
      case FxClipKind::timelineRef:
        // Driven first, so the child exists or is removed for the new time before its own clock is
        // moved.
        driveRef(rt);
        if (auto* c = rt.child.get()) c->seek(time_ - rt.clip.start);
        break;
      case FxClipKind::fighterMove:
        driveFighterMove(rt);
        break;
      case FxClipKind::fighterAnim:
        driveFighterAnim(rt);
        break;
      case FxClipKind::backdrop:
        driveBackdrop(rt);
        break;
      case FxClipKind::camera:
        driveCamera(rt);
        break;
      case FxClipKind::letterbox:
        driveLetterbox(rt);
        break;
      case FxClipKind::beam:
        driveBeam(rt);
        break;
      case FxClipKind::card:
        driveCard(rt);
        break;
      case FxClipKind::timeScale:
        // Gives back normal speed if this clip was slowing the scene. The fired flag then decides
        // whether the clip can still start from the new time.
        if (rt.slowing)
          if (FxHost* s = scene()) s->setTimeScale(1);
        rt.slowing = false;
        rt.fired = time_ >= rt.clip.start;
        break;
      default:
        break;
    }
  }
}

void TimelinePlayer::applyParentTransform(double offsetX, double offsetY, double scale,
                                          double opacity) {
  parentOffsetX_ = offsetX;
  parentOffsetY_ = offsetY;
  parentScale_ = scale;
  parentOpacity_ = opacity;
}

void TimelinePlayer::endWithExit() {
  // Looks for the first non-looping clip that starts after the last loop begins. With a loop at
  // 0.5 and an outro clip at 2.0, a player at 1.3 jumps to 2.0. Only time_ changes and no fired
  // flag is touched, so one-shots at that point still go off on the next update.
  double lastLoop = -std::numeric_limits<double>::infinity();
  for (const auto& track : timeline_->tracks)
    for (const auto& c : track.clips)
      if (c.loop) lastLoop = std::max(lastLoop, c.start);
  double next = std::numeric_limits<double>::infinity();
  for (const auto& track : timeline_->tracks)
    for (const auto& c : track.clips)
      if (!c.loop && c.start > lastLoop) next = std::min(next, c.start);
  if (std::isfinite(next)) {
    time_ = std::max(time_, next);
    return;
  }
  // With nothing after the last loop, time moves to where the longest exit transition still fits:
  // a duration of 5 and an exit of 0.4 s give 4.6.
  double longestExit = 0;
  for (const auto& track : timeline_->tracks)
    for (const auto& c : track.clips)
      if (c.exit) longestExit = std::max(longestExit, c.exit->seconds);
  time_ = std::max(time_, timeline_->duration - longestExit);
}

void TimelinePlayer::detachFromHost() {
  // The first frozen point is kept, so a repeated call does not move the player to a newer host
  // position.
  if (!frozenAt_ && host()) frozenAt_ = host()->position().value();
  for (auto* child : childrenOfType<TimelinePlayer>()) child->detachFromHost();
  // Players still waiting to be added are frozen too, otherwise a child spawned this frame would
  // keep following the host.
  for (const auto& c : pendingChildren())
    if (auto* p = dynamic_cast<TimelinePlayer*>(c.get())) p->detachFromHost();
}

void TimelinePlayer::shiftWorld(QPointF delta) {
  if (delta.isNull()) return;
  if (frozenAt_) *frozenAt_ += delta;
  std::vector<PositionComponent*> moved;
  auto shift = [&](Component* c) {
    auto* p = dynamic_cast<PositionComponent*>(c);
    // One component can be in spawned_, in shown and in sprite at once. The moved list ensures it
    // is shifted a single time.
    if (p && std::find(moved.begin(), moved.end(), p) == moved.end()) {
      moved.push_back(p);
      p->position() += delta;
    }
  };
  for (const auto& c : spawned_) shift(c.get());
  for (const auto& rt : runtimes_) {
    for (const auto& c : rt.shown) shift(c.get());
    if (auto* sp = rt.sprite.get()) {
      shift(sp);
      // The cut lines are stored apart from the sprite's position, so they need the same vertical
      // shift to keep cutting at the same place in the picture.
      if (sp->cutBelowY) *sp->cutBelowY += delta.y();
      if (sp->cutAboveY) *sp->cutAboveY += delta.y();
    }
  }
  for (auto* child : childrenOfType<TimelinePlayer>()) child->shiftWorld(delta);
}

void TimelinePlayer::trackSpawned(Component* component) {
  if (component) spawned_.emplace_back(component);
}

const AbilityPalette* TimelinePlayer::paletteOf(const FxClip& clip) const {
  const auto& cards = options_.cards;
  // A card's element chooses the palette only when the index is valid in both lists. A cardRef of
  // -1, and the elements "physical" and "wind", fall through to the player's own palette, which
  // may be null.
  if (cards && clip.cardRef >= 0 && std::size_t(clip.cardRef) < cards->components.size() &&
      std::size_t(clip.cardRef) < cards->componentElements.size()) {
    const std::string& element = cards->componentElements[std::size_t(clip.cardRef)];
    if (element != "physical" && element != "wind") {
      return abilityPalette(element).get();
    }
  }
  return options_.palette ? &*options_.palette : nullptr;
}

PositionComponent* TimelinePlayer::fighterFor(const std::string& target) const {
  PositionComponent* h = host();
  if (target == "enemy") {
    FxHost* s = scene();
    if (!s) return nullptr;
    PositionComponent* a = s->p1();
    PositionComponent* b = s->p2();
    // The opponent is whichever fighter is not the host. A host that is neither of them, such as a
    // floor anchor, gets p2, or p1 when there is no p2. Any target other than "enemy" means the
    // host, provided it is a fighter.
    if (h && h == a) return b;
    if (h && h == b) return a;
    return b ? b : a;
  }
  return asFxFighter(h) ? h : nullptr;
}

bool TimelinePlayer::isMirrored() const {
  if (options_.mirrorOverride) return *options_.mirrorOverride;
  auto* f = asFxFighter(host());
  return f && f->isVlipped();
}

QPointF TimelinePlayer::anchorOffset(const std::string& name, const PositionComponent* body) {
  if (!body) return {};
  if (auto* f = dynamic_cast<const FxFighter*>(body))
    return resolveFxAnchor(name, body->size(), f->fxAnchorFraction(QString::fromStdString(name)),
                           f->isVlipped());
  return resolveFxAnchor(name, body->size(), std::nullopt, false);
}

void TimelinePlayer::endTimeline() {
  ended_ = true;
  if (lifeWatched() && lifeLastMicros_ != 0) {
    DiagnosticLog::instance().info(
        QStringLiteral("TimelinePlayer"),
        QStringLiteral("[CUTIN] %1: worst frame gap %2 ms at t=%3 s, over20ms=%4")
            .arg(QString::fromStdString(timeline_->id))
            .arg(lifeWorstGapMicros_ / 1000.0, 0, 'f', 1)
            .arg(lifeWorstAt_, 0, 'f', 2)
            .arg(lifeOver20_));
    // Zero marks the summary as written.
    lifeLastMicros_ = 0;
  }
  // Runs before removeFromParent because the restoring steps look the scene up starting from this
  // component.
  despawnAll();
  removeFromParent();
}

void TimelinePlayer::onRemove() {
  despawnAll();
}

void TimelinePlayer::despawn(ClipRuntime& rt) {
  // Fields added this frame are not mounted yet, so the spawned list no longer holds them.
  rt.particles.removeFields();
  for (auto& c : rt.shown)
    if (auto* comp = c.get()) comp->removeFromParent();
  rt.shown.clear();
  removeSpawned(rt.sprite);
  rt.frames.clear();
  rt.frameIndex = -1;
  removeSpawned(rt.child);
  removeSpawned(rt.card);
  removeSpawned(rt.beam);
  if (rt.modelSlot.state) rt.modelSlot.state->despawn();
  if (rt.clip.kind == FxClipKind::sound && rt.fired && rt.loopHandle) {
    rt.loopHandle->stop();
    rt.loopHandle.reset();
  }
}

void TimelinePlayer::restoreCinematics() {
  FxHost* s = scene();
  for (auto& rt : runtimes_) {
    // Each restore is tied to the flag its driver set, so a clip undoes only what it changed
    // itself. The flags are cleared even when the scene or fighter is already gone.
    if (rt.slowing) {
      if (s) s->setTimeScale(1);
      rt.slowing = false;
    }
    if (rt.moved) {
      if (auto* f = fighterFor(rt.clip.target)) {
        f->position().set(rt.homeX, rt.homeY);
        if (auto* ff = asFxFighter(f)) ff->setLiftHeight(0);
      }
      rt.moved = false;
    }
    removeSpawned(rt.backdrop);
    if (rt.cameraPushed) {
      resetCinemaPush(s);
      rt.cameraPushed = false;
    }
    if (rt.letterbox) {
      rt.letterbox->hide();
      rt.letterbox.reset();
    }
    if (rt.animating) {
      if (auto* ff = asFxFighter(fighterFor(rt.clip.target))) ff->setPose(FxPose::Idle);
      rt.animating = false;
    }
  }
}

std::pair<Component*, Paint*> TimelinePlayer::flashTargetOf(const FxClip& clip) const {
  const std::string prefix = "clip:";
  if (clip.target.rfind(prefix, 0) == 0) {
    const std::string track = clip.target.substr(prefix.size());
    // Takes the first runtime on the named track that has a live sprite, so "clip:portrait" tints
    // whichever sprite the track "portrait" shows now. The result can differ from frame to frame.
    for (const auto& rt : runtimes_)
      if (rt.trackName == track && rt.sprite) return {rt.sprite.get(), &rt.sprite->paint()};
    return {nullptr, nullptr};
  }
  PositionComponent* body = host();
  if (clip.target == "enemy")
    if (auto* enemy = fighterFor("enemy")) body = enemy;
  FxFighter* f = asFxFighter(body);
  Paint* paint = f ? f->bodyPaint() : nullptr;
  return paint ? std::pair<Component*, Paint*>{body, paint}
               : std::pair<Component*, Paint*>{nullptr, nullptr};
}

void TimelinePlayer::releaseFlash(ClipRuntime& rt) {
  // flashPaint is a raw pointer into the holder, so it is written only while the holder reference
  // is still alive.
  if (rt.flashOwning && rt.flashHolder && rt.flashPaint) rt.flashPaint->colorFilter = rt.flashSaved;
  rt.flashOwning = false;
  rt.flashSaved.reset();
  rt.flashHolder = nullptr;
  rt.flashPaint = nullptr;
}

void TimelinePlayer::driveFlash(ClipRuntime& rt) {
  const FxClip& clip = rt.clip;
  const double d = time_ - clip.start;
  // The length is repeat times seconds, not the clip's duration: 3 pulses of 0.2 s last 0.6 s.
  // With seconds at 0 the window is empty.
  const bool inside = d >= 0 && d < clip.repeat * clip.seconds;
  if (!inside) {
    releaseFlash(rt);
    return;
  }
  auto [holder, paint] = flashTargetOf(clip);
  if (rt.flashOwning && (holder != rt.flashHolder.get() || paint != rt.flashPaint))
    releaseFlash(rt);  // the target changed: give the old one back first
  if (!holder || !paint) return;
  // The filter is saved once, when the flash takes the paint. Saving on every frame would store
  // the flash's own tint and leave the target coloured afterwards.
  if (!rt.flashOwning) {
    rt.flashOwning = true;
    rt.flashSaved = paint->colorFilter;
    rt.flashHolder = holder;
    rt.flashPaint = paint;
  }
  double f = clip.seconds > 0 ? std::fmod(d, clip.seconds) / clip.seconds : 1.0;
  // An alternating pulse rises and falls within each period. At d = 0.25 with seconds 0.2, f is
  // 0.25 and the strength 0.5, so an opacityTo of 0.8 gives alpha 0.4. Without alternate the
  // strength stays at 1.
  const double strength = clip.alternate ? (f < 0.5 ? 2 * f : 2 * (1 - f)) : 1.0;
  const double alpha = std::clamp(clip.opacityTo * strength, 0.0, 1.0);
  const std::uint32_t argb =
      remapColorRole(clip.color, clip.colorRole ? &*clip.colorRole : nullptr, paletteOf(clip));
  QColor c = QColor::fromRgba(argb);
  c.setAlphaF(alpha);
  // SrcATop keeps the target's own alpha, so transparent pixels around the body stay uncoloured.
  paint->colorFilter = ColorFilter::mode(c, BlendMode::SrcATop);
}

void TimelinePlayer::despawnAll() {
  // Flashes let go first, while the sprites whose paint they changed still exist. Fighters and
  // camera are restored next, and the clips' components are removed last.
  for (auto& rt : runtimes_)
    if (rt.clip.kind == FxClipKind::flash) releaseFlash(rt);
  restoreCinematics();
  for (auto& rt : runtimes_) despawn(rt);
  for (auto& c : spawned_)
    if (auto* comp = c.get(); comp && comp->isMounted()) comp->removeFromParent();
  spawned_.clear();
}

ClipModelDriver* TimelinePlayer::clipModelDriver(ClipRuntime& rt) {
  // A separate flag is needed because null is a valid answer, meaning that no model handles the
  // clip. Testing the pointer alone would repeat the lookup every frame.
  if (!rt.driverResolved) {
    rt.driver = clipModelDriverFor(rt.clip);
    rt.driverResolved = true;
  }
  return rt.driver;
}

ClipModelContext TimelinePlayer::modelContext(ClipRuntime& rt, bool active) {
  ClipModelContext ctx;
  ctx.player = this;
  // The context points into runtimes_ and its callback captures this player, so it must not
  // outlive the player or a rebuild of the runtimes in onLoad.
  ctx.clip = &rt.clip;
  ctx.slot = &rt.modelSlot;
  ctx.active = active;
  ctx.game = findGame();
  // The slot list is built only when a model asks for it, and it includes the model's own slot.
  ctx.allSlots = [this] {
    std::vector<ClipModelSlot*> list;
    list.reserve(runtimes_.size());
    for (auto& r : runtimes_) list.push_back(&r.modelSlot);
    return list;
  };
  return ctx;
}

}  // namespace grivvet::fx
