/*
 * Registers the loaders of the nature effects' art under their names, each wrapped to fit the
 * signature the step registry calls.
 */
#include "fx/nature/nature_art_steps.h"

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "fx/earth/dirt_particles.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/ascension_fx.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/tongue_snap_fx.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet::game {

namespace {

// The loaders keep their art per process and read nothing of the game they are handed.
Component& artHost() {
  static Component host;
  return host;
}

// Load is a template argument, so each loader gives a plain function with no captured state. The
// ImageCache goes unused because the loaders take a Component, for which artHost stands in.
template <QCoro::Task<> (*Load)(Component&)>
QCoro::Task<> step(ImageCache&) {
  co_await Load(artHost());
}

}  // namespace

void registerNatureArtSteps() {
  fx::registerFxArtStep(QStringLiteral("loadVineLashArt"), step<loadVineLashArt>);
  fx::registerFxArtStep(QStringLiteral("loadDirtParticles"), step<loadDirtParticles>);
  fx::registerFxArtStep(QStringLiteral("loadTongueSnapArt"), step<loadTongueSnapArt>);
  fx::registerFxArtStep(QStringLiteral("loadNatureMoteSheet"), step<loadNatureMoteSheet>);
  fx::registerFxArtStep(QStringLiteral("loadAscensionScrollArt"), step<loadAscensionScrollArt>);
}

}  // namespace grivvet::game
