/*
 * Plays an element's stored timeline as a burst on the floor. spawnFloorBurst looks the timeline
 * up, has floorBurstTimeline make an edited copy, and plays that copy on an anchor added to the
 * parent. The edits build new timelines clip by clip, so the stored one stays as it was for the
 * next burst. When theme pieces stand in for the particle clips, a FloorPieceBreath next to the
 * anchor drops them until its time is up or the burst's player is gone.
 */
#include "fx/earth/floor_burst_fx.h"

#include <algorithm>

#include "core/utils/logging.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/floor_pin.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/nature_motes.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

namespace {

bool isFloorBurstClip(const fx::FxClip& c) {
  return c.mode == "floorBurst";
}

// The edit returns the clip to keep, or nullopt to drop it. A track that loses all its clips is
// still copied, so the number and order of tracks stay the same.
template <class Edit>
fx::FxTimeline editClips(const fx::FxTimeline& timeline, Edit edit) {
  std::vector<fx::FxTrack> tracks;
  tracks.reserve(timeline.tracks.size());
  for (const auto& track : timeline.tracks) {
    std::vector<fx::FxClip> clips;
    for (const auto& c : track.clips)
      if (auto edited = edit(c)) clips.push_back(std::move(*edited));
    tracks.push_back(track.copyWith(std::move(clips)));
  }
  return timeline.copyWith(std::move(tracks));
}

bool firesOrPoisons(const QString& element) {
  return element == QLatin1String("fire") || element == QLatin1String("poison");
}

}  // namespace

std::string floorTimelineId(const QString& element) {
  return "floor_" + element.toStdString() + "_timeline";
}

// With 2 seconds, burst clips get a duration of 2, a looping sound that starts at 0.5 gets 1.5,
// and the timeline itself ends at 2.1. A loop that starts after the end gets 0 instead of a
// negative length.
fx::FxTimeline floorTimelineWithSeconds(const fx::FxTimeline& timeline, double seconds) {
  fx::FxTimeline out = editClips(timeline, [seconds](const fx::FxClip& c) {
    fx::FxClipChanges ch;
    if (isFloorBurstClip(c))
      ch.duration = seconds;
    else if (c.kind == fx::FxClipKind::sound && c.loop)
      ch.duration = std::max(0.0, seconds - c.start);
    return std::optional(c.copyWith(ch));
  });
  out.duration = seconds + 0.1;
  return out;
}

double floorBurstClipsEnd(const fx::FxTimeline& timeline) {
  double end = 0;
  for (const auto& track : timeline.tracks)
    for (const auto& c : track.clips)
      if (isFloorBurstClip(c)) end = std::max(end, c.end());
  return end;
}

// Each edit works on the result of the one before. Only the length edit touches sounds; the ember
// and colour edits pass other clips through unchanged.
fx::FxTimeline floorBurstTimeline(const fx::FxTimeline& stored, const QString& element,
                                  const FloorBurstOptions& o, bool themed) {
  fx::FxTimeline t = o.seconds ? floorTimelineWithSeconds(stored, *o.seconds) : stored;
  if (!o.particles || themed)
    t = editClips(t, [](const fx::FxClip& c) -> std::optional<fx::FxClip> {
      if (c.kind == fx::FxClipKind::particle) return std::nullopt;
      return c;
    });
  // The renderer would otherwise stretch these embers over the whole clip.
  if (firesOrPoisons(element))
    t = editClips(t, [](const fx::FxClip& c) {
      if (!isFloorBurstClip(c)) return std::optional(c);
      fx::FxClipChanges ch;
      // The layer is appended to a copy of the clip's own list, so the layers it already names
      // stay in force.
      auto layers = c.particleLayers;
      layers.push_back("noZoneSustain");
      ch.particleLayers = std::move(layers);
      return std::optional(c.copyWith(ch));
    });
  if (o.colorRoles)
    t = editClips(t, [&](const fx::FxClip& c) {
      if (!isFloorBurstClip(c)) return std::optional(c);
      fx::FxClipChanges ch;
      ch.colorRoles = *o.colorRoles;
      return std::optional(c.copyWith(ch));
    });
  return t;
}

// Fire and poison are ruled out first, so they stay unpinned even when the ability itself counts
// as a nature one.
bool floorBurstPinned(const QString& element, const QString& abilityId) {
  if (firesOrPoisons(element)) return false;
  return element == QLatin1String("nature") ||
         isNatureFxAbility(abilityId.isEmpty() ? std::nullopt : std::optional(abilityId));
}

fx::TimelinePlayer* spawnFloorBurst(Component& parent, const QString& element,
                                    const FloorBurstOptions& o) {
  const auto stored = fx::FxTimelineStore::of(floorTimelineId(element));
  if (!stored) {
    app::Debug::log(QStringLiteral("spawnFloorBurst: no timeline for element ") + element);
    return nullptr;
  }
  if (!o.host && !o.feet) return nullptr;  // a caller error: neither a host nor a floor point
  const std::optional<ThemePieces> kit =
      o.particles ? themePiecesFor(o.abilityId, element) : std::nullopt;
  // Without a fixed length the pieces last as long as the stored burst clips. A timeline without
  // such clips gives 0, and then no breath is added below.
  const double breathSeconds = o.seconds ? *o.seconds : floorBurstClipsEnd(*stored);
  auto timeline = std::make_shared<const fx::FxTimeline>(
      floorBurstTimeline(*stored, element, o, kit.has_value()));

  const QPointF position = o.host ? o.host->absolutePosition() : *o.feet;
  const double width = o.host ? o.host->width() : o.width;
  const int priority = o.host ? o.host->priority() : o.priority;
  // Only poison with a host moves along with the fighter; other bursts are placed once, where the
  // host stood at the spawn.
  PositionComponent* follow = o.host && element == QLatin1String("poison") ? o.host : nullptr;
  auto anchorOwned = std::make_unique<fx::FloorBurstAnchor>(position, width, follow, priority);
  fx::TimelinePlayerOptions po;
  if (o.colorRoles) po.palette = *fx::abilityPalette(element.toStdString());
  // The player joins the anchor before the anchor joins the parent, so the anchor enters the tree
  // complete. Moving the unique_ptr doesn't move the anchor, so the pointer handed to the player
  // stays valid.
  auto* player = anchorOwned->add(
      std::make_unique<fx::TimelinePlayer>(anchorOwned.get(), std::move(timeline), po));
  auto* anchor = parent.add(std::move(anchorOwned));

  const bool pinned = floorBurstPinned(element, o.abilityId);
  if (pinned) fx::pinPiecesToFloor(parent.findGame(), {anchor}, anchor->position());
  if (kit && breathSeconds > 0)
    parent.add(std::make_unique<FloorPieceBreath>(
        anchor->position(), kit->floor, width, breathSeconds, pinned ? anchor : nullptr, player));
  return player;
}

QString floorElementFor(const BattleAction& action) {
  if (action.id == "bat_dive" || action.id == "moth_siphon") return QStringLiteral("nature");
  return QString::fromStdString(fx::ability::elementFor(action));
}

// hadPlayer_ remembers whether a player was given at all. Without it, update could not tell a
// player that has gone from one that never existed, and a breath without a player would end at
// once.
FloorPieceBreath::FloorPieceBreath(QPointF at, Floor floor, double width, double seconds,
                                   PositionComponent* follow, fx::TimelinePlayer* player)
    : at_(at),
      width_(width),
      seconds_(seconds),
      floor_(std::move(floor)),
      follow_(follow),
      player_(player),
      hadPlayer_(player != nullptr) {}

void FloorPieceBreath::update(double dt) {
  // The burst ended first: the breath goes with it.
  if (hadPlayer_ && (!player_.get() || player_->isRemoved())) {
    removeFromParent();
    return;
  }
  elapsed_ += dt;
  if (elapsed_ >= seconds_) {
    removeFromParent();
    return;
  }
  // If the followed anchor has gone, at_ keeps its last position.
  if (auto* a = follow_.get()) at_ = a->position();
  Component* game = findGame();
  // nextDrop_ starts at 0, so the first drop comes with the first update. The loop catches up
  // after a long step: a first dt of 0.7 makes the drops due at 0, 0.3 and 0.6.
  while (game && elapsed_ >= nextDrop_) {
    nextDrop_ += 0.3;
    ThemeFloorArgs args;
    // At a width of 140 the drops land 25.2 to one side of the feet, then 25.2 to the other.
    args.at = QPointF(at_.x() + side_ * width_ * 0.18, at_.y());
    args.count = 2;
    args.dir = side_;
    args.fighterBox = width_;
    args.speed = 0.35;
    if (floor_) floor_(*game, args);
    side_ = -side_;
  }
}

}  // namespace grivvet::game
