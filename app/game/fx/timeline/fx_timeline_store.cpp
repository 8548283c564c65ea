/*
 * Keeps parsed timelines and the sprite sheets their clips use in one function-local state that
 * the static methods share. A load clears the timelines, parses loose files or else packaged ones,
 * completes `parsed`, warms the sheets the clips name, then completes `loading`. Sheet requests go
 * through warmSheet, which looks for a finished sheet, then for a warm already under way, and only
 * then decodes. Lookups never wait, so a caller that needs the whole set awaits parsed() or
 * loading() first.
 */
#include "fx/timeline/fx_timeline_store.h"

#include <algorithm>

#include "utils/json_text.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <exception>
#include <map>
#include <vector>

#include "assets/asset_bundle.h"
#include "canvas/cache_registry.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "fx/next_turn.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx {

namespace {

// A warm in progress: its waiters share its result.
struct PendingSheet {
  // Completed after `sheet` has its final value, so a resumed waiter can read it at once; a null
  // sheet then means the warm failed.
  Completion done;
  std::shared_ptr<const SpriteSheet> sheet;
};

struct StoreState {
  std::map<std::string, std::shared_ptr<const FxTimeline>> timelines;
  std::map<QString, std::shared_ptr<const SpriteSheet>> extraSheets;
  // Holds a name only while its warm runs; a finished sheet lives in extraSheets and a failed one
  // in neither map.
  std::map<QString, std::shared_ptr<PendingSheet>> warming;
  // Shared so that an overlapped load still completes its own, not the latest one's.
  std::shared_ptr<Completion> loading;
  std::shared_ptr<Completion> parsed;
};

// Both statics are built on the first call. `s` is declared before `entry` and so is destroyed
// after it, which matters because the registered callbacks read `s` directly. Release drops the
// warmed sheets but leaves timelines and load state alone.
StoreState& state() {
  static StoreState s;
  // The timelines' sheets are a battle's art, warmed again by the next battle's load.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "effect timeline sheets",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes =
                              [] {
                                std::size_t total = 0;
                                for (const auto& [name, sheet] : s.extraSheets)
                                  if (sheet) total += std::size_t(sheet->image().sizeInBytes());
                                return total;
                              },
                          .release = [] { s.extraSheets.clear(); }});
  return s;
}

void log(const QString& message) {
  DiagnosticLog::instance().info(QStringLiteral("FxTimelineStore"), message);
}

// The pointer is null until a load starts and again after reset(). Those callers share one static
// Completion that is already completed, so awaiting it does not block.
Completion::Awaiter doneOr(const std::shared_ptr<Completion>& c) {
  if (c) return c->wait();
  static Completion done = [] {
    Completion d;
    d.complete();
    return d;
  }();
  return done.wait();
}

// The sheet of an image in the cache, else decoded; logs and gives null when it cannot.
std::shared_ptr<const SpriteSheet> sheetFromImage(ImageCache& cache, const QString& path,
                                                  FxSheetFormat format) {
  const QImage image = cache.contains(path) ? cache.get(path) : cache.loadNow(path);
  if (image.isNull()) {
    log(QStringLiteral("FxTimelineStore: sheet warm failed ") + path +
        QStringLiteral(": asset missing"));
    return nullptr;
  }
  // Frames are square, with their side taken from the image height alone: a 1200x200 strip gives
  // 200, a 1024x1024 grid gives 1024 / 4 = 256. A grid image less than 4 pixels high divides to 0
  // and is refused below.
  const int side = format == FxSheetFormat::grid4x4 ? image.height() / 4 : image.height();
  if (side <= 0) {
    log(QStringLiteral("FxTimelineStore: sheet warm failed ") + path +
        QStringLiteral(": image too small"));
    return nullptr;
  }
  return std::make_shared<const SpriteSheet>(image, side);
}

}  // namespace

QString FxTimelineStore::sheetPath(const QString& name) {
  const bool webp = isCutInVideoSheet(name) || isH3EffectSheet(name);
  return QStringLiteral("fx/") + name + (webp ? QStringLiteral(".webp") : QStringLiteral(".png"));
}

// Splitting on '/' makes "a//b" and "a/" yield an empty part, so both are refused, as is "a/../b".
// The 128 limit is needed because isLetterOrNumber also accepts letters outside ASCII, such as an
// accented e.
bool FxTimelineStore::isSafeAssetName(const QString& name) {
  if (name.isEmpty() || name.startsWith('/')) return false;
  for (const QString& part : name.split('/'))
    if (part.isEmpty() || part == QLatin1String("..") || part == QLatin1String(".")) return false;
  return std::all_of(name.begin(), name.end(), [](QChar c) {
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == '_' || c == '-' || c == '.' ||
           c == '/';
  });
}

// One bad file is logged and skipped without stopping the others. The key is the id inside the
// JSON, not the file name, so of two files with the same id the one parsed last stays.
void FxTimelineStore::parse(const QString& text, const QString& path) {
  try {
    const Json j = parseJson(text.toStdString());
    if (!j.is_object()) throw FxFormatError("not an object");
    auto timeline = std::make_shared<const FxTimeline>(FxTimeline::fromJson(j));
    state().timelines[timeline->id] = std::move(timeline);
  } catch (const std::exception& e) {
    log(QStringLiteral("FxTimelineStore: bad timeline file ") + path + QStringLiteral(": ") +
        QString::fromStdString(e.what()));
  }
}

QCoro::Task<> FxTimelineStore::load() {
  return load(ImageCache::shared(), AssetBundle::shared());
}

// The path is taken by value because the coroutine suspends before using it, when a caller's
// temporary string would be gone.
QCoro::Task<> FxTimelineStore::readLoose(QString path) {
  co_await NextTurn{};
  if (auto text = AssetBundle::looseReadText(path))
    parse(*text, QDir::current().filePath(path));
  else
    log(QStringLiteral("FxTimelineStore load error: cannot read ") + path);
}

QCoro::Task<> FxTimelineStore::readPackaged(AssetBundle& bundle, QString key) {
  co_await NextTurn{};
  if (auto text = bundle.loadText(key))
    parse(*text, key);
  else
    log(QStringLiteral("FxTimelineStore load error: cannot read ") + key);
}

QCoro::Task<> FxTimelineStore::load(ImageCache& cache, AssetBundle& bundle) {
  auto& s = state();
  const auto loading = std::make_shared<Completion>();
  const auto parsed = std::make_shared<Completion>();
  // Both completions are published before the first suspension, so anyone asking after the call
  // waits for this load. The local pointers keep them alive and let this load complete its own
  // pair even if a newer load replaces the shared ones.
  s.loading = loading;
  s.parsed = parsed;
  s.timelines.clear();

  const QString folder = QString::fromLatin1(kFolder);
  try {
    // Every file is read on its own turn; all are started before any is awaited.
    std::vector<QCoro::Task<>> reads;
    if (AssetBundle::looseExists(folder)) {
      // Directory entries only: names cannot leave the folder.
      for (const QString& name : AssetBundle::looseList(folder))
        if (name.endsWith(QStringLiteral(".json")))
          reads.push_back(readLoose(folder + QLatin1Char('/') + name));
    }
    for (auto& read : reads) co_await std::move(read);
    // Tests the parsed result, not the folder, so loose files that all fail to parse also lead to
    // the packaged set.
    if (state().timelines.empty()) {
      reads.clear();
      for (const QString& key : bundle.listKeys(folder + QLatin1Char('/')))
        if (key.endsWith(QStringLiteral(".json"))) reads.push_back(readPackaged(bundle, key));
      for (auto& read : reads) co_await std::move(read);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("FxTimelineStore load error: ") + QString::fromStdString(e.what()));
  }
  // Reached after a read error too, so waiters on `parsed` are released whatever the outcome.
  parsed->complete();
  std::exception_ptr failure;
  try {
    auto warm = warmSheets(cache);
    co_await std::move(warm);
  } catch (...) {
    // The exception is held until `loading` completes; rethrowing it here would leave waiters on
    // that completion suspended.
    failure = std::current_exception();
  }
  loading->complete();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> FxTimelineStore::ensureLoaded(ImageCache& cache, AssetBundle& bundle) {
  if (everLoaded()) {
    // The copied pointer keeps the completion alive during the wait, even if reset() or another
    // load drops it from the state. A load that already ended returns immediately, and one that
    // failed is not repeated.
    const auto running = state().loading;
    auto ended = running->wait();
    co_await ended;
    co_return;
  }
  auto fresh = load(cache, bundle);
  co_await std::move(fresh);
}

bool FxTimelineStore::everLoaded() {
  return state().loading != nullptr;
}

Completion::Awaiter FxTimelineStore::parsed() {
  return doneOr(state().parsed);
}

Completion::Awaiter FxTimelineStore::loading() {
  return doneOr(state().loading);
}

std::shared_ptr<const FxTimeline> FxTimelineStore::of(const std::string& id) {
  auto& t = state().timelines;
  auto it = t.find(id);
  return it == t.end() ? nullptr : it->second;
}

int FxTimelineStore::count() {
  return int(state().timelines.size());
}

std::shared_ptr<const SpriteSheet> FxTimelineStore::sheetOf(const QString& name) {
  if (auto sheet = fxSheet(name)) return sheet;
  auto& extra = state().extraSheets;
  auto it = extra.find(name);
  return it == extra.end() ? nullptr : it->second;
}

QCoro::Task<std::shared_ptr<const SpriteSheet>> FxTimelineStore::warmSheet(ImageCache& cache,
                                                                           QString name,
                                                                           FxSheetFormat format) {
  if (auto sheet = sheetOf(name)) co_return sheet;
  auto& warming = state().warming;
  if (auto it = warming.find(name); it != warming.end()) {
    // Copied because the running warm erases its map entry before it completes; the result is read
    // from this object afterwards.
    const std::shared_ptr<PendingSheet> running = it->second;
    auto ended = running->done.wait();
    co_await ended;
    co_return std::shared_ptr<const SpriteSheet>(running->sheet);
  }
  const auto pending = std::make_shared<PendingSheet>();
  // Registered before the first suspension, so a second request for the same name joins this warm
  // instead of decoding again.
  warming.emplace(name, pending);
  co_await NextTurn{};
  try {
    pending->sheet = sheetFromImage(cache, sheetPath(name), format);
    if (pending->sheet) state().extraSheets[name] = pending->sheet;
  } catch (const std::exception& e) {
    log(QStringLiteral("FxTimelineStore: sheet warm failed ") + sheetPath(name) +
        QStringLiteral(": ") + QString::fromStdString(e.what()));
    pending->sheet = nullptr;
  }
  // A failed name is tried again by a later request.
  auto& now = state().warming;
  // The pointer comparison matters when reset() cleared the map and a new warm for the name began
  // meanwhile: that entry belongs to the newer warm and must stay. Erasing before completing means
  // resumed waiters no longer see this warm as running.
  if (auto it = now.find(name); it != now.end() && it->second == pending) now.erase(it);
  pending->done.complete();
  co_return std::shared_ptr<const SpriteSheet>(pending->sheet);
}

QStringList FxTimelineStore::warmingSheetNames() {
  QStringList names;
  for (const auto& [name, pending] : state().warming) names << name;
  return names;
}

// The cached image is evicted only if this store held the sheet, so a name found solely in the
// hit-effect registry leaves the cache untouched.
void FxTimelineStore::evictSheet(ImageCache& cache, const QString& name) {
  if (state().extraSheets.erase(name) > 0) cache.evict(sheetPath(name));
}

QStringList FxTimelineStore::warmExtraSheetNames() {
  QStringList names;
  for (const auto& [name, sheet] : state().extraSheets) names << name;
  return names;
}

QCoro::Task<> FxTimelineStore::warmSheets(ImageCache& cache) {
  co_await probeFireHitSheet(cache);
  // A copy: another load may empty the map while this one waits.
  const auto timelines = state().timelines;
  // Timelines are visited in id order. When two clips name one sheet with different formats, the
  // first to warm it sets the frames and the later request gets that same sheet. Inner sheets and
  // masks use the default strip format.
  for (const auto& [id, timeline] : timelines)
    for (const auto& track : timeline->tracks)
      for (const auto& clip : track.clips) {
        if (clip.inner) {
          auto inner = warmSheet(cache, QString::fromStdString(clip.inner->sheet));
          co_await std::move(inner);
          auto mask = warmSheet(cache, QString::fromStdString(clip.inner->mask));
          co_await std::move(mask);
        }
        if (clip.sheet) {
          const QString name = QString::fromStdString(*clip.sheet);
          if (!isCutInVideoSheet(name)) {
            auto warm = warmSheet(cache, name, clip.format);
            co_await std::move(warm);
          }
        }
      }
}

// Coroutines still running hold their own shared pointers to completions and pending sheets, so
// clearing the state does not destroy what they or their waiters use.
void FxTimelineStore::reset() {
  auto& s = state();
  s.timelines.clear();
  s.extraSheets.clear();
  s.warming.clear();
  s.loading.reset();
  s.parsed.reset();
}

}  // namespace grivvet::fx
