// Generates every manifest entry that has no real file under the source assets folder into the
// output tree, skipping entries whose output is already up to date.
#pragma once

#include <QString>

#include <string>

namespace artgen {

struct ArtManifest;

struct RunOptions {
  QString sourceAssets;  // the repository's assets/ parent: real files there win
  QString outRoot;       // generated files land at outRoot/<entry path>
  QString fontFile;      // pixel font (may be missing: the atlas then uses a built-in face)
  QString only;          // generate only entries whose path starts with this
  QString sourceHashes;  // `cmake -E sha1sum` of the generator's sources (regenerates on change)
  int jobs = 2;
};

struct RunReport {
  int generated = 0, upToDate = 0, real = 0, failed = 0;
};

RunReport generateAll(const ArtManifest& manifest, const RunOptions& options);

// Contact sheets of the generated art, for people to look at.
void renderContactSheets(const ArtManifest& manifest, const RunOptions& options,
                         const QString& outDir);

}  // namespace artgen
