#pragma once
// The manifest and the files of the built assets, found as the bundle finds them: the
// repository's real files first, then the generated tree.

#include "manifest.h"

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <string>

namespace artgen::testing {

inline const ArtManifest& manifest() {
  static const ArtManifest m = ArtManifest::load(GRIVVET_SOURCE_ROOT "/assets/art_manifest.json");
  return m;
}

inline QString resolve(const std::string& path) {
  const QString real = QString(GRIVVET_SOURCE_ROOT "/") + QString::fromStdString(path);
  if (QFileInfo::exists(real)) return real;
  return QString(GRIVVET_GENERATED_ROOT "/") + QString::fromStdString(path);
}

// The image at `path` as straight ARGB32.
inline QImage load(const std::string& path) {
  return QImage(resolve(path)).convertToFormat(QImage::Format_ARGB32);
}

}  // namespace artgen::testing
