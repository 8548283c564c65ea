#pragma once
// The shared hit-effect sheet registry: effect sheets registered for a battle by name and
// found by every effect family (the timeline store looks here before warming its own sheets),
// and the effect art preloader that fills it.

#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/cache_registry.h"

namespace grivvet {
class ImageCache;
class SpriteSheet;
}  // namespace grivvet

namespace grivvet::fx {

// The sheet registered under name, or null.
std::shared_ptr<const SpriteSheet> fxSheet(const QString& name);
void registerFxSheet(const QString& name, std::shared_ptr<const SpriteSheet> sheet);
void clearFxSheets();

// Art a family keeps in a static slot from its loading step to its effects. It is the battle's:
// the battle's end lets it go, and the step loads it again for the next battle that shows it.
// `bytes` reads what the slot holds (none: counted where its images are).
CacheRegistry::Handle releasedWithBattle(std::string name, std::function<void()> release,
                                         std::function<std::size_t()> bytes = {});

// The sixty sheets of the preload, in load order.
const QStringList& fxPreloadSheetNames();
// Whether a preloaded sheet is a 4 × 4 grid (cell side a quarter of the height) rather than a
// strip of square frames.
bool isFxGridSheet(const QString& name);
// Cells of a sheet that are not square, in pixels; invalid for square ones.
QSize fxSheetCell(const QString& name);

// The art steps that run after the sheets, in their fixed order: "bakeFlameBeamEdgeMasks",
// "bakeBarrierFronts", "bakeBarrierBacks", "loadPieceSets", "loadGasPuffPieceSet",
// "loadSpiralSmokeArt", "loadMagmaUrnArt", "loadVineLashArt", "loadDirtParticles",
// "loadTongueSnapArt", "loadNatureMoteSheet", "loadAscensionScrollArt", "loadStoneSkinArt",
// "loadThemeMoteSheets". Each family registers the steps it has under these names (the front
// bake must run before the back bake, both after the sheets); a step nobody registered is skipped.
const QStringList& fxArtStepOrder();
using FxArtStep = std::function<QCoro::Task<>(ImageCache&)>;
void registerFxArtStep(const QString& name, FxArtStep step);

// Registers each sheet of the preload that is not registered yet from "fx/<name>.png" (a name
// whose image fails is evicted from the cache and stays absent), then awaits the art steps one
// after the other; a step that fails is logged and the run goes on. Later runs only retry what
// failed, and put a registered sheet's image back in the cache when it was evicted since.
QCoro::Task<> probeFireHitSheet(ImageCache& cache);

}  // namespace grivvet::fx
