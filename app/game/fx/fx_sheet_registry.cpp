#include "fx/fx_sheet_registry.h"

#include <QHash>

#include "engine/image_cache.h"
#include "engine/sprite.h"

namespace grivvet::fx {

namespace {
QHash<QString, std::shared_ptr<const SpriteSheet>>& registry() {
  static QHash<QString, std::shared_ptr<const SpriteSheet>> sheets;
  return sheets;
}

struct FixedSheet {
  const char* name;
  bool grid;
};
// The sheets every battle may draw from; grid sheets are cut into quarters of their height.
constexpr FixedSheet kFixedSheets[] = {
    {"fire_spark_sheet", false}, {"projectile_sheet", true}, {"fire_fx_new", true},
    {"nature_fx_new", true},     {"nature_fx_nature", true}, {"physical_fx_new", true},
    {"aether_fx_new", true},
};
}  // namespace

std::shared_ptr<const SpriteSheet> fxSheet(const QString& name) {
  return registry().value(name);
}

void registerFxSheet(const QString& name, std::shared_ptr<const SpriteSheet> sheet) {
  registry().insert(name, std::move(sheet));
}

void clearFxSheets() {
  registry().clear();
}

void probeFireHitSheet(ImageCache& cache) {
  for (const auto& fixed : kFixedSheets) {
    const QString name = QString::fromLatin1(fixed.name);
    if (registry().contains(name)) continue;
    const QString path = QStringLiteral("fx/") + name + QStringLiteral(".png");
    const QImage image = cache.loadNow(path);
    const int side = fixed.grid ? image.height() / 4 : image.height();
    if (image.isNull() || side <= 0) {
      cache.evict(path);
      continue;
    }
    registry().insert(name, std::make_shared<SpriteSheet>(image, side));
  }
}

}  // namespace grivvet::fx
