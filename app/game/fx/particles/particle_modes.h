#pragma once
// The particle mode table: mode name to renderer factory, the front half's priority offset and
// whether the mode stays on the world point where it first shows.

#include <functional>
#include <memory>
#include <string>

namespace grivvet::fx {

class ParticleField;
class ParticleRenderer;

struct ParticleMode {
  std::function<std::unique_ptr<ParticleRenderer>(ParticleField*)> factory;
  int frontOffset = 3;
  bool worldAnchored = false;
};

// The row of a mode; "orbit" for a name the table lacks.
const ParticleMode& particleModeOf(const std::string& name);
bool isParticleMode(const std::string& name);

}  // namespace grivvet::fx
