/*
 * Takes a stored timeline through a fixed chain, the caller's transform, then the length, then
 * offset, scale and priority, and starts a player on the result. Each stage that changes something
 * builds a new timeline, so the stored one stays as it was for the next spawn. Without a host the
 * player gets a floor anchor of its own, which watches its children each update and removes itself
 * after the last player has gone.
 */
#include "fx/fx_timeline_spawn.h"

#include <algorithm>

#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx {

// The anchor (0.5, 1.0) puts the given position at the bottom centre of the square. A null follow
// is allowed, since update tests it each time.
FloorBurstAnchor::FloorBurstAnchor(QPointF position, double width, PositionComponent* follow,
                                   std::optional<int> priority)
    : PositionComponent(position, QSizeF(width, width), Anchor(0.5, 1.0)), follow_(follow) {
  if (priority) setPriority(*priority);
}

void FloorBurstAnchor::update(double) {
  if (auto* f = follow_.get(); f && f->isMounted() && f->priority() != priority())
    setPriority(f->priority());
  // A player just added may still be waiting among the pending children. Without the second search
  // the anchor could take itself for empty while its next player is queued.
  const bool hasPlayer =
      firstChildOfType<TimelinePlayer>() != nullptr ||
      std::any_of(pendingChildren().begin(), pendingChildren().end(),
                  [](const auto& c) { return c->template is<TimelinePlayer>(); });
  // The flag separates an anchor whose players have finished from one that has not had its first
  // yet, which must stay.
  if (hasPlayer)
    hadPlayers_ = true;
  else if (hadPlayers_)
    removeFromParent();
}

namespace {

// Fits one track to T seconds. With a loop of 0 to 1 s, a tail clip of 1 to 1.5 s and T = 4, the
// loop's end moves to 4 - 0.5 = 3.5 and the tail moves by 2.5 to run from 3.5 to 4.
FxTrack trackForSeconds(const FxTrack& track, double T) {
  const auto& clips = track.clips;
  int L = -1;
  for (int i = int(clips.size()) - 1; i >= 0; --i)
    if (clips[i].loop) {
      L = i;
      break;
    }
  // Later clips count as a tail only if one of them starts no earlier than the loop. Otherwise the
  // track is handled as if it had no loop.
  bool tail = false;
  if (L >= 0)
    for (std::size_t i = L + 1; i < clips.size(); ++i)
      if (clips[i].start >= clips[L].start) tail = true;
  std::vector<FxClip> out;
  out.reserve(clips.size());
  if (tail) {
    double tailSum = 0;
    for (std::size_t i = L + 1; i < clips.size(); ++i) tailSum += clips[i].duration;
    const double loopEnd = clips[L].start + clips[L].duration;
    // The loop is not cut below its own length. In the example above T = 1 would ask for an end at
    // 0.5, so the end stays at 1 and the track runs on to 1.5, past T.
    const double newEnd = std::max(T - tailSum, loopEnd);
    for (int i = 0; i < int(clips.size()); ++i) {
      FxClipChanges ch;
      if (i == L)
        ch.duration = newEnd - clips[i].start;
      else if (i > L)
        ch.start = clips[i].start + (newEnd - loopEnd);
      out.push_back(clips[i].copyWith(ch));
    }
  } else {
    for (const auto& c : clips) {
      FxClipChanges ch;
      // A clip that starts at 0.5 with T = 3 lasts 2.5, and one that starts at or after T gets 0.
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires.
      ch.duration = std::clamp(T - c.start, 0.0, std::max(0.0, T));
      out.push_back(c.copyWith(ch));
    }
  }
  return track.copyWith(std::move(out));
}

}  // namespace

FxTimeline fxTimelineWithSeconds(const FxTimeline& timeline, double seconds) {
  // The first pass only measures, because a track with a tail can end later than asked. The second
  // pass fits every track to that longer total, so a track without a tail is held until the
  // slowest one is done.
  double total = seconds;
  for (const auto& track : timeline.tracks)
    for (const auto& c : trackForSeconds(track, seconds).clips)
      total = std::max(total, c.start + c.duration);
  std::vector<FxTrack> tracks;
  for (const auto& track : timeline.tracks) tracks.push_back(trackForSeconds(track, total));
  return timeline.copyWith(std::move(tracks), total);
}

std::shared_ptr<const FxTimeline> fxTimelinePlaced(std::shared_ptr<const FxTimeline> timeline,
                                                   std::optional<QPointF> offsetRel,
                                                   std::optional<int> priorityRel,
                                                   double sizeScale) {
  if (!priorityRel && !offsetRel && sizeScale == 1) return timeline;
  const QPointF offset = offsetRel.value_or(QPointF());
  std::vector<FxTrack> tracks;
  for (const auto& track : timeline->tracks) {
    std::vector<FxClip> clips;
    for (const auto& c : track.clips) {
      FxClipChanges ch;
      if (sizeScale != 1) ch.sizeRel = FxSizeRel{c.sizeRel.w * sizeScale, c.sizeRel.h * sizeScale};
      if (sizeScale != 1 || offsetRel) {
        FxKeyframes k = c.keyframes;
        for (auto& p : k.pos) {
          // The position is scaled before the offset is added, so the offset itself is not scaled:
          // 0.2 at scale 2 with offset 0.1 gives 0.5.
          p.x = p.x * sizeScale + offset.x();
          p.y = p.y * sizeScale + offset.y();
        }
        ch.keyframes = std::move(k);
      }
      // This replaces each clip's own relative priority and does not add to it, so all clips end
      // up on one level.
      if (priorityRel) ch.priorityRel = *priorityRel;
      clips.push_back(c.copyWith(ch));
    }
    tracks.push_back(track.copyWith(std::move(clips)));
  }
  return std::make_shared<const FxTimeline>(timeline->copyWith(std::move(tracks)));
}

// With a host, parent, feet and width are ignored. The returned pointer does not own the player,
// which belongs to the host or to the new anchor.
TimelinePlayer* spawnFxTimeline(Component* parent, const std::string& id, const SpawnFxOptions& o) {
  std::shared_ptr<const FxTimeline> timeline = FxTimelineStore::of(id);
  if (!timeline) {
    DiagnosticLog::instance().info(
        QStringLiteral("FxTimeline"),
        QStringLiteral("spawnFxTimeline: no timeline ") + QString::fromStdString(id));
    return nullptr;
  }
  if (o.transform) timeline = std::make_shared<const FxTimeline>(o.transform(*timeline));
  if (o.seconds)
    timeline = std::make_shared<const FxTimeline>(fxTimelineWithSeconds(*timeline, *o.seconds));
  timeline = fxTimelinePlaced(std::move(timeline), o.offsetRel, o.priorityRel, o.sizeScale);

  TimelinePlayerOptions po;
  po.mirrorOverride = o.mirrored;
  po.palette = o.palette;
  po.spriteTint = o.spriteTint;
  po.worldLocked = o.worldLocked;
  if (!o.host) {
    if (!parent || !o.feet) return nullptr;  // a caller error: neither a host nor a floor point
    auto anchor = std::make_unique<FloorBurstAnchor>(*o.feet, o.width);
    // The player goes in before the anchor is handed to the parent, since the move leaves the
    // local pointer null. The anchor object itself stays where it is on the heap, so the pointer
    // given to the player remains valid.
    auto* player = anchor->add(std::make_unique<TimelinePlayer>(anchor.get(), timeline, po));
    parent->add(std::move(anchor));
    return player;
  }
  return o.host->add(std::make_unique<TimelinePlayer>(o.host, timeline, po));
}

}  // namespace grivvet::fx
