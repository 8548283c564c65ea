#pragma once
// Shared by the gallery renderings of the kit's tests.
#include <QImage>
#include <QString>

namespace grivvet::kit {
void saveGalleryImage(const QImage& image, const QString& name);
// Loads the display font from the asset bundle once, when the atlas is there.
void loadGalleryFont();
}  // namespace grivvet::kit
