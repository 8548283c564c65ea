/*
 * Maps a mode name to a row whose factory builds the matching renderer for a field. The table is
 * built on first use and is const from then on, so callers may keep the references that
 * `particleModeOf` returns.
 */
#include "fx/particles/particle_modes.h"

#include <map>

#include "fx/particles/edge_renderer.h"
#include "fx/particles/field_renderers.h"
#include "fx/particles/floor_burst_renderer.h"
#include "fx/particles/orbit_renderer.h"
#include "fx/particles/procedural_renderers.h"
#include "fx/particles/segment_renderers.h"

namespace grivvet::fx {

namespace {

// The lambda's explicit return type converts `unique_ptr<R>` to the base pointer that `factory`
// returns, so R must derive from `ParticleRenderer`.
template <class R>
ParticleMode row(int frontOffset = 3, bool worldAnchored = false) {
  return {
      [](ParticleField* f) -> std::unique_ptr<ParticleRenderer> { return std::make_unique<R>(f); },
      frontOffset, worldAnchored};
}

const std::map<std::string, ParticleMode>& particleModes() {
  static const std::map<std::string, ParticleMode> modes{
      {"orbit", row<OrbitRenderer>()},
      {"converge", row<ConvergeRenderer>()},
      {"burst", row<BurstRenderer>()},
      {"orb", row<OrbRenderer>()},
      {"edge", row<EdgeRenderer>()},
      {"floorBurst", row<FloorBurstRenderer>(2, true)},
      {"ring", row<RingRenderer>()},
      {"arc", row<ArcRenderer>()},
      {"edgeSparks", row<EdgeSparksRenderer>()},
      {"embers", row<EmbersRenderer>()},
      {"debris", row<DebrisRenderer>()},
      {"fireStar", row<FireStarRenderer>()},
      {"floorLight", row<FloorLightRenderer>()},
  };
  return modes;
}

}  // namespace

const ParticleMode& particleModeOf(const std::string& name) {
  const auto& modes = particleModes();
  auto it = modes.find(name);
  // The "orbit" row must stay in the table: without it, `at` would throw for an unknown name.
  return it != modes.end() ? it->second : modes.at("orbit");
}

bool isParticleMode(const std::string& name) {
  return particleModes().count(name) != 0;
}

}  // namespace grivvet::fx
