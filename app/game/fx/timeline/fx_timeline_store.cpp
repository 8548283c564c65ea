#include "fx/timeline/fx_timeline_store.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <map>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx {

namespace {

struct StoreState {
    std::map<std::string, std::shared_ptr<const FxTimeline>> timelines;
    std::map<QString, std::shared_ptr<const SpriteSheet>> extraSheets;
    std::unique_ptr<Completion> loading;
    std::unique_ptr<Completion> parsed;
};

StoreState& state()
{
    static StoreState s;
    return s;
}

void log(const QString& message)
{
    DiagnosticLog::instance().info(QStringLiteral("FxTimelineStore"), message);
}

Completion::Awaiter doneOr(const std::unique_ptr<Completion>& c)
{
    if (c)
        return c->wait();
    static Completion done = [] {
        Completion d;
        d.complete();
        return d;
    }();
    return done.wait();
}

}  // namespace

QString FxTimelineStore::sheetPath(const QString& name)
{
    const bool webp = isCutInVideoSheet(name) || isH3EffectSheet(name);
    return QStringLiteral("fx/") + name + (webp ? QStringLiteral(".webp") : QStringLiteral(".png"));
}

void FxTimelineStore::parse(const QString& text, const QString& path)
{
    try {
        const Json j = Json::parse(text.toStdString());
        if (!j.is_object())
            throw FxFormatError("not an object");
        auto timeline = std::make_shared<const FxTimeline>(FxTimeline::fromJson(j));
        state().timelines[timeline->id] = std::move(timeline);
    } catch (const std::exception& e) {
        log(QStringLiteral("FxTimelineStore: bad timeline file ") + path + QStringLiteral(": ") +
            QString::fromStdString(e.what()));
    }
}

void FxTimelineStore::load()
{
    load(ImageCache::shared(), AssetBundle::shared());
}

void FxTimelineStore::load(ImageCache& cache, AssetBundle& bundle)
{
    auto& s = state();
    s.loading = std::make_unique<Completion>();
    s.parsed = std::make_unique<Completion>();
    s.timelines.clear();

    const QString folder = QString::fromLatin1(kFolder);
    try {
        if (AssetBundle::looseExists(folder)) {
            // Directory entries only: names cannot leave the folder.
            for (const QString& name : AssetBundle::looseList(folder)) {
                if (!name.endsWith(QStringLiteral(".json")))
                    continue;
                const QString path = folder + QLatin1Char('/') + name;
                if (auto text = AssetBundle::looseReadText(path))
                    parse(*text, QDir::current().filePath(path));
                else
                    log(QStringLiteral("FxTimelineStore load error: cannot read ") + path);
            }
        }
        if (s.timelines.empty()) {
            for (const QString& key : bundle.listKeys(folder + QLatin1Char('/'))) {
                if (!key.endsWith(QStringLiteral(".json")))
                    continue;
                if (auto text = bundle.loadText(key))
                    parse(*text, key);
                else
                    log(QStringLiteral("FxTimelineStore load error: cannot read ") + key);
            }
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("FxTimelineStore load error: ") + QString::fromStdString(e.what()));
    }
    s.parsed->complete();
    warmSheets(cache);
    s.loading->complete();
}

void FxTimelineStore::ensureLoaded(ImageCache& cache, AssetBundle& bundle)
{
    if (!everLoaded())
        load(cache, bundle);
}

bool FxTimelineStore::everLoaded()
{
    return state().loading != nullptr;
}

Completion::Awaiter FxTimelineStore::parsed()
{
    return doneOr(state().parsed);
}

Completion::Awaiter FxTimelineStore::loading()
{
    return doneOr(state().loading);
}

std::shared_ptr<const FxTimeline> FxTimelineStore::of(const std::string& id)
{
    auto& t = state().timelines;
    auto it = t.find(id);
    return it == t.end() ? nullptr : it->second;
}

int FxTimelineStore::count()
{
    return int(state().timelines.size());
}

std::shared_ptr<const SpriteSheet> FxTimelineStore::sheetOf(const QString& name)
{
    if (auto sheet = fxSheet(name))
        return sheet;
    auto& extra = state().extraSheets;
    auto it = extra.find(name);
    return it == extra.end() ? nullptr : it->second;
}

std::shared_ptr<const SpriteSheet> FxTimelineStore::warmSheet(ImageCache& cache, const QString& name,
                                                              FxSheetFormat format)
{
    if (auto sheet = sheetOf(name))
        return sheet;
    const QString path = sheetPath(name);
    QImage image = cache.contains(path) ? cache.get(path) : cache.loadNow(path);
    if (image.isNull()) {
        log(QStringLiteral("FxTimelineStore: sheet warm failed ") + path +
            QStringLiteral(": asset missing"));
        return nullptr;
    }
    const int side = format == FxSheetFormat::grid4x4 ? image.height() / 4 : image.height();
    if (side <= 0) {
        log(QStringLiteral("FxTimelineStore: sheet warm failed ") + path +
            QStringLiteral(": image too small"));
        return nullptr;
    }
    auto sheet = std::make_shared<const SpriteSheet>(image, side);
    state().extraSheets[name] = sheet;
    return sheet;
}

void FxTimelineStore::evictSheet(ImageCache& cache, const QString& name)
{
    if (state().extraSheets.erase(name) > 0)
        cache.evict(sheetPath(name));
}

QStringList FxTimelineStore::warmExtraSheetNames()
{
    QStringList names;
    for (const auto& [name, sheet] : state().extraSheets)
        names << name;
    return names;
}

void FxTimelineStore::warmSheets(ImageCache& cache)
{
    probeFireHitSheet(cache);
    // Copy: warming never changes the timelines, but keep the walk independent of the map.
    const auto timelines = state().timelines;
    for (const auto& [id, timeline] : timelines)
        for (const auto& track : timeline->tracks)
            for (const auto& clip : track.clips) {
                if (clip.inner) {
                    warmSheet(cache, QString::fromStdString(clip.inner->sheet));
                    warmSheet(cache, QString::fromStdString(clip.inner->mask));
                }
                if (clip.sheet) {
                    const QString name = QString::fromStdString(*clip.sheet);
                    if (!isCutInVideoSheet(name))
                        warmSheet(cache, name, clip.format);
                }
            }
}

void FxTimelineStore::reset()
{
    auto& s = state();
    s.timelines.clear();
    s.extraSheets.clear();
    s.loading.reset();
    s.parsed.reset();
}

}  // namespace grivvet::fx
