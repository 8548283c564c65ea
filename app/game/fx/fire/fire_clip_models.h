#pragma once
// The fire clip models: the procedural fire that takes tagged timeline clips over. A beam clip
// becomes a flame beam; particle clips become a charge fireball ("orb"), a blast ("burst"), a fire
// aura ("edge"), floor fires that follow the target ("floorBurst") or a spark swarm ("fireSwarm",
// "debris").

#include <optional>

#include "engine/component.h"
#include "fx/timeline/clip_model.h"

namespace grivvet {
class PositionComponent;
}
namespace grivvet::game {
class ProceduralFlameBeam;
}

namespace grivvet::fx {

// What the driver keeps of one clip between frames.
class FireModelState : public ClipModelState {
 public:
  // Removes the carrier and the flame beam.
  void despawn() override;

  Component::Ref<game::ProceduralFlameBeam> beam;
  Component::Ref<Component> model;
  Component::Ref<PositionComponent> carrier;
  bool spawned = false;
  std::optional<double> lastSpawnX;
  std::optional<double> floorY;
  int spawnCount = 0;
};

class FireClipModels : public ClipModelDriver {
 public:
  bool claims(const FxClip& clip) const override;
  void drive(const ClipModelContext& context) override;

  static FireClipModels& instance();

 private:
  void driveFlameBeam(const ClipModelContext& context);
  void driveModel(const ClipModelContext& context);
};

// Hands the fire models to the timeline player (see app/game/effect_families.cpp).
void registerFireClipModels();
// The fire family's steps of the effect preload: the flame beam's edge-mask bake.
void registerFireArtSteps();

}  // namespace grivvet::fx
