#pragma once
// The shared hit-effect sheet registry: effect sheets registered once per program by name and
// found by every effect family (the timeline store looks here before warming its own sheets).

#include <QString>

#include <memory>

namespace grivvet {
class ImageCache;
class SpriteSheet;
}  // namespace grivvet

namespace grivvet::fx {

// The sheet registered under name, or null.
std::shared_ptr<const SpriteSheet> fxSheet(const QString& name);
void registerFxSheet(const QString& name, std::shared_ptr<const SpriteSheet> sheet);
void clearFxSheets();

// Registers the registry's fixed sheets that are not registered yet, loading "fx/<name>.png"
// through the cache (square frames: the image height, or a quarter of it for grid sheets). A name
// whose image fails is skipped. Never fails.
void probeFireHitSheet(ImageCache& cache);

}  // namespace grivvet::fx
