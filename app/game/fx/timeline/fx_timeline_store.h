#pragma once
// FxTimelineStore: the one process-wide store of effect timelines and of the sprite sheets their
// clips draw from. A load reads every "*.json" directly in "assets/config/fx_timelines" under the
// working directory; only when that folder is missing or yields no timeline are the packaged
// timelines read instead. After parsing it warms every sheet the timelines name (cut-in sheets
// excepted). Decoding is synchronous, so a load has finished when load() returns; the
// completions are there for code that awaits them.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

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
    // A fresh load: empties the timelines, reads and parses the files, warms the sheets.
    static void load(ImageCache& cache, AssetBundle& bundle);
    static void load();  // shared cache and bundle
    // Loads once: nothing when a load was ever started.
    static void ensureLoaded(ImageCache& cache, AssetBundle& bundle);
    static bool everLoaded();
    // Complete once the latest load has parsed its files, and once it has ended.
    static Completion::Awaiter parsed();
    static Completion::Awaiter loading();

    // The loaded timeline with that id, or null. Shared by every player, never changed.
    static std::shared_ptr<const FxTimeline> of(const std::string& id);
    static int count();

    // The sheet from the hit-effect registry, else one this store warmed, else null.
    static std::shared_ptr<const SpriteSheet> sheetOf(const QString& name);
    // The sheet, warming it through the cache when needed; null when its image is missing.
    static std::shared_ptr<const SpriteSheet> warmSheet(ImageCache& cache, const QString& name,
                                                        FxSheetFormat format = FxSheetFormat::strip);
    static void evictSheet(ImageCache& cache, const QString& name);
    static QStringList warmExtraSheetNames();

    // "fx/<name>.webp" for cut-in and "_h3" sheets, else "fx/<name>.png".
    static QString sheetPath(const QString& name);
    static bool isCutInVideoSheet(const QString& name) { return name.startsWith("cutin_"); }
    static bool isH3EffectSheet(const QString& name) { return name.endsWith("_h3"); }

    // Forgets timelines, warmed sheets and load state (tests).
    static void reset();

    static constexpr const char* kFolder = "assets/config/fx_timelines";

private:
    static void parse(const QString& text, const QString& path);
    static void warmSheets(ImageCache& cache);
};

}  // namespace grivvet::fx
