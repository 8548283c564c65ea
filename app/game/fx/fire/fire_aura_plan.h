#pragma once
// What FireAuraGlow's two halves share (fire_aura_glow: the builds; fire_aura_plans: the plans,
// fields and frames kept from one aura to the next): a plan's layout and its field.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/edge_rings.h"
#include "canvas/reach_texels.h"
#include "fx/fire/fire_aura_glow.h"

namespace grivvet::game {

// A plan's field: each texel's distance, then each texel's run, in one block, carved from the
// field store where it has room. Its texels are left unset: the field's copy writes every one.
class AuraField {
 public:
  explicit AuraField(std::size_t cells);
  ~AuraField();
  AuraField(const AuraField&) = delete;
  AuraField& operator=(const AuraField&) = delete;

  float* distance() const { return static_cast<float*>(block_); }
  std::uint16_t* runs() const { return reinterpret_cast<std::uint16_t*>(distance() + cells_); }
  std::size_t bytes() const { return cells_ * (sizeof(float) + sizeof(std::uint16_t)); }

 private:
  std::size_t cells_;
  void* block_ = nullptr;
  bool resident_ = false;
};

struct FireAuraGlow::Plan {
  Geometry geo{};
  // The work window: every texel a build can write lies inside it.
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  // The field, once an aura leant on the plan: over the work window alone, column by column as
  // a leaning build walks it, each texel's distance and its run above its column's last flagged
  // texel (0 on a flagged texel, which is all a leaning build reads of the flags).
  std::unique_ptr<const AuraField> field;
  // The flame texels and rings, which the same mask's plan with the field shares rather than
  // copies.
  struct Flame {
    std::vector<ReachTexel> texels;
    std::vector<std::uint32_t> columns;  // per window column its first flame texel, and the end
    std::vector<std::uint32_t> outline;
    std::vector<EdgeRingTexel> rings;
    // The catch noise's sample at each outline and ring texel, which does not move with time:
    // a partial build's rim reads it rather than sampling the lattice.
    std::vector<double> outlineCatch, ringCatch;
  };
  std::shared_ptr<const Flame> flame;

  std::size_t bytes() const {
    return (field ? field->bytes() : 0) + flame->texels.capacity() * sizeof(ReachTexel) +
           (flame->columns.capacity() + flame->outline.capacity()) * sizeof(std::uint32_t) +
           flame->rings.capacity() * sizeof(EdgeRingTexel) +
           (flame->outlineCatch.capacity() + flame->ringCatch.capacity()) * sizeof(double);
  }
};

// Frames an aura made for want of kept ones (FireAuraGlow::framesMade).
long& auraFramesMadeFresh();

}  // namespace grivvet::game
