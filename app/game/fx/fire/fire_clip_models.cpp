#include "fx/fire/fire_clip_models.h"

#include <algorithm>
#include <array>

#include "engine/game.h"
#include "fx/clip_model_drivers.h"
#include "fx/pixel_beam.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {
bool hasTag(const FxClip& clip, const char* tag) {
  return std::find(clip.particleLayers.begin(), clip.particleLayers.end(), tag) !=
         clip.particleLayers.end();
}

class FireModelState : public ClipModelState {
 public:
  void despawn() override {
    if (auto* b = beam.get()) b->removeFromParent();
    beam = nullptr;
  }
  Component::Ref<PixelBeamComponent> beam;
};
}  // namespace

bool FireClipModels::claims(const FxClip& clip) const {
  if (clip.kind == FxClipKind::beam) return hasTag(clip, "fireModel");
  if (clip.kind != FxClipKind::particle) return false;
  if (hasTag(clip, "fireSwarm")) return true;
  static const std::array<const char*, 5> modes = {"orb", "edge", "burst", "debris", "floorBurst"};
  return hasTag(clip, "fireModel") &&
         std::any_of(modes.begin(), modes.end(), [&](const char* m) { return clip.mode == m; });
}

void FireClipModels::drive(const ClipModelContext& ctx) {
  if (!ctx.slot || !ctx.clip || !ctx.player) return;
  if (!ctx.active || !ctx.game) {
    if (ctx.slot->state) {
      ctx.slot->state->despawn();
      ctx.slot->state.reset();
    }
    return;
  }
  if (ctx.clip->kind != FxClipKind::beam) return;
  if (!ctx.slot->state) ctx.slot->state = std::make_shared<FireModelState>();
  auto* state = static_cast<FireModelState*>(ctx.slot->state.get());
  if (!state->beam) {
    auto beam = std::make_unique<PixelBeamComponent>(
        std::vector<std::uint32_t>{0xAAFF3D00u, 0xDDFF8A1Fu, 0xFFFFD54Fu, 0xFFFFF8E1u},
        std::vector<std::string>{"fireSparkSprites"});
    beam->setPriority(ctx.player->beamPriority(*ctx.clip));
    state->beam = ctx.game->add(std::move(beam));
    ctx.player->trackSpawned(state->beam.get());
  }
  ctx.player->placeBeam(*state->beam.get(), *ctx.clip, ctx.localTime());
}

FireClipModels& FireClipModels::instance() {
  static FireClipModels models;
  return models;
}

void registerFireClipModels() {
  registerClipModelDriver(FireClipModels::instance());
}

}  // namespace grivvet::fx
