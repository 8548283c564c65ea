/*
 * Hosts one particle renderer and passes loading, updating and drawing on to it, while answering
 * its questions about source size, zoom and layers. The renderer has to be set before loading,
 * because onLoad awaits the one present at that moment.
 */
#include "fx/timeline/particle_field.h"

#include <algorithm>

#include "engine/game.h"
#include "fx/fx_host.h"
#include "fx/particles/particle_renderer.h"
#include "fx/timeline/fx_timeline.h"

namespace grivvet::fx {

ParticleField::ParticleField(PositionComponent* source, std::string mode_, bool front)
    : PositionComponent({}, {}),
      frontHalf(front),
      mode(std::move(mode_)),
      layers(fxDefaultParticleLayers()),
      source_(source) {}

// Defined here because the header only declares ParticleRenderer, and unique_ptr needs the full
// type to delete it.
ParticleField::~ParticleField() = default;

QCoro::Task<> ParticleField::onLoad() {
  if (renderer_) co_await renderer_->onLoad();
}

void ParticleField::update(double dt) {
  if (renderer_) renderer_->update(dt);
}

void ParticleField::render(QPainter& painter) {
  // A count of zero or less draws nothing, though the renderer is still updated.
  if (renderer_ && count > 0) renderer_->render(painter);
}

double ParticleField::zoomComp() const {
  FxHost* host = fxHostOf(this);
  if (!host) return 1;
  const double zoom = host->stageZoom();
  // A stage zoom of 2 gives 0.5, so a length multiplied by it keeps its size on screen.
  return zoom > 0 ? 1 / zoom : 1;
}

void ParticleField::setRenderer(std::unique_ptr<ParticleRenderer> renderer) {
  renderer_ = std::move(renderer);
}

double ParticleField::sourceWidth() const {
  auto* s = source_.get();
  return s ? s->width() : 0;
}

double ParticleField::sourceHeight() const {
  auto* s = source_.get();
  return s ? s->height() : 0;
}

bool ParticleField::hasLayer(const char* name) const {
  return std::find(layers.begin(), layers.end(), name) != layers.end();
}

}  // namespace grivvet::fx
