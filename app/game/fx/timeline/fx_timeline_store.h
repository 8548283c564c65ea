#pragma once
// FxTimelineStore: the one process-wide store of effect timelines and of the sprite sheets their
// clips draw from. A load reads every "*.json" directly in "assets/config/fx_timelines" under the
// working directory; only when that folder is missing or yields no timeline are the packaged
// timelines read instead. After parsing it warms every sheet the timelines name (cut-in sheets
// excepted), one at a time.
//
// Loads and warms run on the event loop: each file and each sheet is taken on a later turn, so a
// battle's loading interleaves with them and lookups made meanwhile find only what is parsed or
// warm so far. Without a running event loop (see NextTurn) they run to their end at once.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/completion.h"
#include "fx/timeline/fx_timeline.h"

namespace grivvet {
class AssetBundle;
class ImageCache;
class SpriteSheet;
}  // namespace grivvet

namespace grivvet::fx {

class FxTimelineStore {
 public:
  // A fresh load: empties the timelines at once, then reads and parses the files and warms the
  // sheets. Ends when both are done; `loading` and `parsed` are set when it starts.
  static QCoro::Task<> load(ImageCache& cache, AssetBundle& bundle);
  static QCoro::Task<> load();  // shared cache and bundle
  // The latest load when one was ever started (awaited), else a new one.
  static QCoro::Task<> ensureLoaded(ImageCache& cache, AssetBundle& bundle);
  static bool everLoaded();
  // Complete once the latest load has parsed its files, and once it has ended (already complete
  // before the first load).
  static Completion::Awaiter parsed();
  static Completion::Awaiter loading();

  // The loaded timeline with that id, or null. Shared by every player, never changed.
  static std::shared_ptr<const FxTimeline> of(const std::string& id);
  static int count();

  // The sheet from the hit-effect registry, else one this store warmed, else null.
  static std::shared_ptr<const SpriteSheet> sheetOf(const QString& name);
  // The sheet: at once when it is warm, else that of the warm running for the name (the first
  // request's format decides its frames), else of a new warm; null when its image is missing.
  static QCoro::Task<std::shared_ptr<const SpriteSheet>> warmSheet(
      ImageCache& cache, QString name, FxSheetFormat format = FxSheetFormat::strip);
  // Names with a warm running now.
  static QStringList warmingSheetNames();
  static void evictSheet(ImageCache& cache, const QString& name);
  static QStringList warmExtraSheetNames();

  // "fx/<name>.webp" for cut-in and "_h3" sheets, else "fx/<name>.png".
  static QString sheetPath(const QString& name);
  static bool isCutInVideoSheet(const QString& name) { return name.startsWith("cutin_"); }
  static bool isH3EffectSheet(const QString& name) { return name.endsWith("_h3"); }

  // A sheet, image or sound name read from a timeline file that may reach a loader: relative,
  // no ".." segment, only letters, digits and "_-./".
  static bool isSafeAssetName(const QString& name);

  // Forgets timelines, warmed sheets and load state (tests).
  static void reset();

  static constexpr const char* kFolder = "assets/config/fx_timelines";

 private:
  static void parse(const QString& text, const QString& path);
  static QCoro::Task<> readLoose(QString path);
  static QCoro::Task<> readPackaged(AssetBundle& bundle, QString key);
  static QCoro::Task<> warmSheets(ImageCache& cache);
};

}  // namespace grivvet::fx
