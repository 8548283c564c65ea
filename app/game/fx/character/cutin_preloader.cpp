/*
 * Works out which sheets, images and sounds a set of species' cut-ins can reach and brings them
 * into memory before they are needed. `collect` turns species into timeline ids and hands them to
 * `walkTimeline`, which fills one CutInAssetSet; `preload` then evicts cut-in video sheets outside
 * that set, starts the loads and gathers the failures into a report. That report stays in one
 * shared slot behind `lastReport`, where the cut-in sequence looks it up for its log line.
 * `preloadCardIcons` works apart from this, from abilities instead of timelines.
 */
#include "fx/character/cutin_preloader.h"

#include "fx/cut_in_card.h"

#include <QElapsedTimer>

#include <algorithm>

#include "constants/ability_icon_registry.h"
#include "engine/image_cache.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "simulation/combined_battle_action.h"

namespace grivvet::game {

namespace {

using fx::FxClipKind;
using fx::FxSheetFormat;
using fx::FxTimelineStore;

const QString kCutInPreloaderLog = QStringLiteral("CutInPreloader");

// One slot for the whole process, created on first use. It stays empty until a preload has run to
// its end, and `resetLastReport` empties it again.
std::optional<CutInPreloadReport>& lastReportSlot() {
  static std::optional<CutInPreloadReport> report;
  return report;
}

// Timeline files are data from disk: a name that could leave the asset folders is dropped here,
// before it reaches a loader.
void addSheetChecked(CutInAssetSet& set, const std::string& sheet, FxSheetFormat format) {
  const QString name = QString::fromStdString(sheet);
  if (!FxTimelineStore::isSafeAssetName(name)) return;
  set.addSheet(name, format);
  set.images.insert(FxTimelineStore::sheetPath(name));
}

// The special-move icon sheets are not added here: which of them a card needs depends on the
// abilities, not on the timeline, so they come in through `preloadCardIcons`.
void addCardAssets(CutInAssetSet& set, bool combined) {
  if (combined) {
    set.images.insert(QStringLiteral("ui/combined_frame_rarity.png"));
    set.images.insert(QStringLiteral("ui/combine_fx_sheet.png"));
  } else {
    set.images.insert(QStringLiteral("ui/ability_frames_rarity.png"));
  }
  set.images.insert(QStringLiteral("ui/core_moves_01.png"));
  set.images.insert(QStringLiteral("ui/core_moves_02.png"));
}

// Loads an image into the cache unless it is there; answers whether it is there afterwards.
bool ensureImage(ImageCache& cache, const QString& path) {
  if (cache.contains(path)) return true;
  // A loader that throws counts as a missing image, so one bad file ends up in the report instead
  // of ending the whole preload.
  try {
    return !cache.loadNow(path).isNull();
  } catch (const std::exception&) {
    return false;
  }
}

QString joined(const std::set<QString>& names) {
  return QStringList(names.begin(), names.end()).join(',');
}

}  // namespace

void CutInAssetSet::addSheet(const QString& name, FxSheetFormat format) {
  if (!hasSheet(name)) sheets.emplace_back(name, format);
}

// A linear search, because the sheets sit in a vector to keep the order in which they were first
// named.
bool CutInAssetSet::hasSheet(const QString& name) const {
  return std::any_of(sheets.begin(), sheets.end(), [&](const auto& s) { return s.first == name; });
}

QString abilityIconSheetFile(std::int64_t sheet) {
  return fx::cutInIconSheetFile(sheet);
}

std::optional<std::string> CutInPreloader::timelineIdFor(const QString& species) {
  const std::string s = species.toStdString();
  for (const std::string& id : {"cutin_" + s + "_px_timeline", "cutin_" + s + "_timeline"})
    if (FxTimelineStore::of(id)) return id;
  return std::nullopt;
}

void CutInPreloader::walkTimeline(const std::string& id, CutInAssetSet& set, int depth) {
  // The starting timeline has depth 0, so in a chain a, b, c, d, e the walk takes in a to d and
  // stops at e.
  if (depth > 3) return;
  // The id is recorded before the lookup and before any reference is followed. Two timelines that
  // refer to each other therefore end the walk, and an id the store does not know still counts as
  // visited.
  if (!set.timelines.insert(id).second) return;
  const auto timeline = FxTimelineStore::of(id);
  if (!timeline) return;
  for (const auto& track : timeline->tracks) {
    for (const auto& clip : track.clips) {
      switch (clip.kind) {
        case FxClipKind::sprite:
        case FxClipKind::spriteAnim:
          if (clip.sheet) addSheetChecked(set, *clip.sheet, clip.format);
          // The inner strip and its mask are separate sheets and are added even when the clip
          // names no sheet of its own.
          if (clip.inner) {
            addSheetChecked(set, clip.inner->sheet, FxSheetFormat::strip);
            addSheetChecked(set, clip.inner->mask, FxSheetFormat::strip);
          }
          break;
        case FxClipKind::sound:
          if (clip.file && FxTimelineStore::isSafeAssetName(QString::fromStdString(*clip.file)))
            set.sounds.insert(QString::fromStdString(*clip.file));
          break;
        case FxClipKind::timelineRef:
          if (clip.ref) walkTimeline(*clip.ref, set, depth + 1);
          break;
        case FxClipKind::card:
          addCardAssets(set, clip.cardCombined);
          break;
        default:
          break;
      }
    }
  }
}

CutInAssetSet CutInPreloader::collect(const QStringList& species) {
  CutInAssetSet set;
  std::vector<std::string> ids;
  for (const QString& s : species) {
    if (auto id = timelineIdFor(s))
      ids.push_back(*id);
    else
      set.noCutIn.insert(s);
  }
  // Shared by all cut-ins, so they are added once after the species' own timelines, and left out
  // when no species has a cut-in.
  if (!ids.empty()) {
    ids.emplace_back("cutin_aftermath_timeline");
    ids.emplace_back("combo_beam_strike_timeline");
  }
  for (const auto& id : ids) walkTimeline(id, set, 0);
  return set;
}

QCoro::Task<CutInPreloadReport> CutInPreloader::preload(ImageCache& cache, PreloadSfx preloadSfx,
                                                        QStringList species) {
  QElapsedTimer watch;
  watch.start();
  // Works on the coroutine's own copy. Sorting makes the walk, and with it the order of the sheets
  // and the log line, independent of the order the caller gave.
  species.removeDuplicates();
  species.sort();
  // Must come before `collect`: a species whose timelines are not loaded yet would be filed under
  // noCutIn and get nothing preloaded.
  co_await FxTimelineStore::loading();
  CutInPreloadReport report;
  report.assets = collect(species);
  const CutInAssetSet& set = report.assets;

  // Only cut-in video sheets that the new set does not use are dropped; other warm sheets stay, as
  // do those both sets share.
  for (const QString& warm : FxTimelineStore::warmExtraSheetNames())
    if (FxTimelineStore::isCutInVideoSheet(warm) && !set.hasSheet(warm))
      FxTimelineStore::evictSheet(cache, warm);

  // All loads start before any is awaited.
  std::vector<std::pair<QString, QCoro::Task<std::shared_ptr<const SpriteSheet>>>> warms;
  for (const auto& [name, format] : set.sheets)
    if (!FxTimelineStore::sheetOf(name))
      warms.emplace_back(name, FxTimelineStore::warmSheet(cache, name, format));
  // Without a sound loader nothing is requested, and missingSounds then stays empty although the
  // set may list sounds.
  std::optional<QCoro::Task<QStringList>> sounds;
  if (preloadSfx && !set.sounds.empty())
    sounds.emplace(preloadSfx(QStringList(set.sounds.begin(), set.sounds.end())));
  // Paths under fx/ are skipped here; sheets are brought in by the warm tasks, whose failures the
  // next loop reports.
  for (const QString& path : set.images)
    if (!path.startsWith(QLatin1String("fx/")) && !ensureImage(cache, path))
      report.missingImages << path;
  for (auto& [name, task] : warms)
    if (!co_await std::move(task)) report.missingImages << FxTimelineStore::sheetPath(name);
  if (sounds) report.missingSounds = co_await std::move(*sounds);

  report.milliseconds = watch.elapsed();
  QString line = QStringLiteral(
                     "[CUTIN-PRELOAD] species=%1 timelines=%2 sheets=%3 images=%4 "
                     "sounds=%5 in %6 ms")
                     .arg(species.join(','))
                     .arg(set.timelines.size())
                     .arg(set.sheets.size())
                     .arg(set.images.size())
                     .arg(set.sounds.size())
                     .arg(report.milliseconds);
  if (!set.noCutIn.empty()) line += QStringLiteral(" (no cut-in: %1)").arg(joined(set.noCutIn));
  if (!report.missingImages.isEmpty())
    line += QStringLiteral(" MISSING images: ") + report.missingImages.join(',');
  if (!report.missingSounds.isEmpty())
    line += QStringLiteral(" MISSING sounds: ") + report.missingSounds.join(',');
  DiagnosticLog::instance().info(kCutInPreloaderLog, line);
  // Stored last, so while a preload is still running `lastReport` gives the one before it.
  lastReportSlot() = report;
  co_return report;
}

QCoro::Task<QStringList> CutInPreloader::preloadCardIcons(ImageCache& cache,
                                                          std::vector<ActionPtr> abilities) {
  // A set, because several abilities often share an icon sheet and each sheet needs only one load.
  std::set<QString> paths;
  auto add = [&](const BattleAction& a) {
    // The registry's icon for the key wins; the action's own sheet number is used only when the
    // registry has no entry.
    const auto icon = AbilityIconRegistry::get(a.iconKey);
    paths.insert(abilityIconSheetFile(icon ? icon->sheet : a.iconSheet));
  };
  for (const auto& ability : abilities) {
    if (!ability) continue;
    const auto* combo = ability->asCombined();
    if (!combo) continue;
    add(*combo);
    for (const auto& part : combo->components)
      if (part) add(*part);
  }
  QStringList failed;
  for (const QString& path : paths)
    if (!ensureImage(cache, path)) failed << path;
  co_return failed;
}

// The reference is to the shared slot itself, so its content changes with the next preload or
// reset.
const std::optional<CutInPreloadReport>& CutInPreloader::lastReport() {
  return lastReportSlot();
}

void CutInPreloader::resetLastReport() {
  lastReportSlot().reset();
}

}  // namespace grivvet::game
