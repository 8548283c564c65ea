#pragma once
// The fire clip models: the procedural fire that takes tagged timeline clips over.

#include "fx/timeline/clip_model.h"

namespace grivvet::fx {

// Fire models: beam clips tagged "fireModel", and particle clips tagged "fireSwarm", or
// "fireModel" with an orb, edge, burst, debris or floorBurst mode.
class FireClipModels : public ClipModelDriver {
 public:
  bool claims(const FxClip& clip) const override;
  // A claimed beam becomes a flame-coloured pixel beam; the other fire models show nothing of
  // their own here yet. Inactive (or without a game) the model is removed and the slot emptied.
  void drive(const ClipModelContext& context) override;

  static FireClipModels& instance();
};

// Hands the fire models to the timeline player (see app/game/effect_families.cpp).
void registerFireClipModels();

}  // namespace grivvet::fx
