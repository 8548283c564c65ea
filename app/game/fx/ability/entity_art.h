#pragma once
// Deployed entity art: one strip "entities/<id>.png" per deploy or zone ability (one row of square
// frames, each as tall as the image). A strip is loaded, measured and cut once per process; the
// measure (how tall the opaque art stands in its frame, and how many image pixels make one art
// pixel) lets an entity pick the on-screen size nearest the wanted one at which every art pixel
// covers whole device pixels. DeployedEntityComponent's static members forward here.

#include <QImage>
#include <QSize>

#include <memory>
#include <string>
#include <string_view>

#include "engine/sprite_animation.h"
#include "grivvet/ui/future.h"

namespace grivvet::fx::ability {

struct ArtMeasure {
  double artHeightFraction = 1.0;  // opaque box height of the first frame / frame height
  int artPixel = 1;                // image pixels per art pixel, 1..4
};

using EntityAnimation = std::shared_ptr<const SpriteAnimation>;

// Frames of a strip: whole part of width / height, at least 1.
int stripFrameCount(QSize imageSize);
// The looping strip animation, 0.2 s per frame.
SpriteAnimation entityStripAnimation(const QImage& strip);

// The measure of a strip's first frame (synchronous; measureArt wraps it).
ArtMeasure measureArtNow(const QImage& image);
ui::Future<ArtMeasure> measureArt(const QImage& image);

// The side nearest `desired` (by ratio) at which one art pixel covers a whole number of device
// pixels; `desired` itself when any input is unusable.
double snapToIntegerScale(int artPixel, double frameHeight, double desired, double dpr);

// The cached animation of an ability's strip, null when it has no usable art. The future itself is
// cached: concurrent requests share one load and a failed load is never retried.
ui::Future<EntityAnimation> loadEntityAnimation(const std::string& abilityId);
// How many strips have been asked for (each loads once); forgetEntityAnimations drops them and
// their measures (tests).
int entityStripsRequested();
void forgetEntityAnimations();
// The cached measure of an id; 1 and 1.0 when it was never measured.
int artPixelOf(std::string_view abilityId);
double artHeightFractionOf(std::string_view abilityId);

// Entities that lie flat on the floor under their target.
bool isFloorLyingEntity(std::string_view abilityId);
// Art scale of an entity's opaque art against an ordinary one (drones and wasps fly smaller).
double entityArtScale(std::string_view abilityId);
// The wanted side of an entity with art, before snapping.
double entityWantedSide(std::string_view abilityId, double ownerWidth);
// The side an entity with art is drawn at: wanted, then snapped to the strip's art pixels.
double entityArtSide(std::string_view abilityId, double ownerWidth, double frameHeight,
                     double devicePixelRatio);

}  // namespace grivvet::fx::ability
