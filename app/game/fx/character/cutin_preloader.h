#pragma once
// Cut-in preloading: walks effect timelines (and the timelines they reference) for the sheets,
// images and sounds they can reach, warms those of a set of species' cut-ins, keeps only their
// cut-in sheets warm, and reports what was missing. The walk also serves the battle preloader.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fx/timeline/fx_timeline.h"
#include "simulation/battle_action.h"

namespace grivvet {
class ImageCache;
}

namespace grivvet::game {

// List of sound names -> the names that failed to load.
using PreloadSfx = std::function<QCoro::Task<QStringList>(QStringList)>;

struct CutInAssetSet {
  std::set<QString> images;  // relative to the image folder
  std::set<QString> sounds;
  std::vector<std::pair<QString, fx::FxSheetFormat>> sheets;  // in order of first mention
  std::set<std::string> timelines;                            // visited ids
  std::set<QString> noCutIn;                                  // species without a cut-in

  // Keeps the first format a sheet was named with.
  void addSheet(const QString& name, fx::FxSheetFormat format);
  bool hasSheet(const QString& name) const;
};

struct CutInPreloadReport {
  CutInAssetSet assets;
  qint64 milliseconds = 0;
  QStringList missingImages;
  QStringList missingSounds;
};

class CutInPreloader {
 public:
  // "cutin_<species>_px_timeline" when loaded, else "cutin_<species>_timeline" when loaded.
  static std::optional<std::string> timelineIdFor(const QString& species);
  // Adds the timeline and what it reaches (three references deep) to the set, each once.
  static void walkTimeline(const std::string& id, CutInAssetSet& set, int depth = 0);
  // The species' cut-ins plus the aftermath and beam strike (when any species has one).
  static CutInAssetSet collect(const QStringList& species);
  // Warms the species' cut-in assets through `cache` (evicting other cut-in sheets first) and
  // stores and logs the report.
  static QCoro::Task<CutInPreloadReport> preload(ImageCache& cache, PreloadSfx preloadSfx,
                                                 QStringList species);
  // The icon sheets of the combinations among the abilities; answers those that failed.
  static QCoro::Task<QStringList> preloadCardIcons(ImageCache& cache,
                                                   std::vector<ActionPtr> abilities);
  static const std::optional<CutInPreloadReport>& lastReport();
  static void resetLastReport();  // tests
};

// "ui/special_moves_0<sheet>.png" below 11, else "ui/core_moves_0<sheet - 10>.png".
QString abilityIconSheetFile(std::int64_t sheet);

}  // namespace grivvet::game
