#include "core/services/app_asset_loader.h"

#include "core/utils/logging.h"

#include "assets/asset_bundle.h"
#include "canvas/cache_registry.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/shared_result.h"
#include "log/diagnostic_log.h"

#include <QSet>

#include <exception>
#include <vector>

namespace grivvet::app {

namespace {

struct LoaderState {
  AppAssetHooks hooks;
  std::shared_ptr<const SpriteSheetMap> sheets;
  std::optional<QImage> frame;
  std::shared_ptr<const void> font;
  std::shared_ptr<SharedResult<AppAssets>> inFlight;
  // Paths whose image decoded in an earlier load; a retry after a partial load skips them.
  QSet<QString> decoded;
};

LoaderState& loader() {
  static LoaderState s;
  // Every screen's sheets, held for the whole run; bounded by the fixed list below.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "UI sheets", .bytes = [] {
                            std::size_t total = s.frame ? std::size_t(s.frame->sizeInBytes()) : 0;
                            if (s.sheets)
                              for (const QImage& image : *s.sheets)
                                total += std::size_t(image.sizeInBytes());
                            return total;
                          }});
  return s;
}

void logError(const QString& line) {
  DiagnosticLog::instance().error(QStringLiteral("AppAssetLoader"), line);
}

// How an image of the list is kept once decoded.
enum class Keep { Frame, Check, FullPath, Key };
struct SheetEntry {
  QString path;
  Keep keep;
  QString key;   // Keep::Key
  QString name;  // in the error line
};

std::vector<SheetEntry> sheetList() {
  const QString ui = QStringLiteral("assets/images/ui/");
  std::vector<SheetEntry> list = {
      {ui + "character_card_frame_pixel.png", Keep::Frame, {}, "character_card_frame_pixel"},
      {ui + "button_stone.png", Keep::Check, {}, "button_stone"},
      {ui + "button_generic.png", Keep::Check, {}, "button_generic"},
      {ui + "panel_bg.png", Keep::Check, {}, "panel_bg"},
      {ui + "ability_frames_rarity.png", Keep::FullPath, {}, "ability_frames_rarity"},
      {ui + "combined_frame_rarity.png", Keep::FullPath, {}, "combined_frame_rarity"},
      {ui + "combine_fx_sheet.png", Keep::FullPath, {}, "combine_fx_sheet"},
      {ui + "stats_icons.png", Keep::Key, "stats_icons", "stats_icons"},
      {ui + "ui_icons.png", Keep::Key, "ui_icons", "ui_icons"},
  };
  auto numbered = [&](const QString& stem, int count) {
    for (int i = 1; i <= count; ++i) {
      const QString path = ui + stem + QStringLiteral("_%1.png").arg(i, 2, 10, QChar('0'));
      list.push_back({path, Keep::FullPath, {}, path});
    }
  };
  numbered(QStringLiteral("special_moves"), 7);
  numbered(QStringLiteral("core_moves"), 2);
  numbered(QStringLiteral("item_icons"), 5);
  return list;
}

AppAssets current() {
  auto& s = loader();
  return {s.sheets, s.frame, s.font};
}

QCoro::Task<AppAssets> doLoadAssets() {
  auto& s = loader();
  if (s.sheets && s.frame && s.font) co_return current();
  const AppAssetHooks hooks = s.hooks;
  if (hooks.loadSpeciesConfigs) co_await hooks.loadSpeciesConfigs();

  AssetDeliveryService& delivery =
      hooks.delivery ? *hooks.delivery : AssetDeliveryService::instance();
  // A load after a partial one keeps what already decoded and retries only what is missing:
  // screens call this on every build, and decoding every sheet again stalls each of them.
  std::shared_ptr<SpriteSheetMap> sheets;  // a copy, made only when a sheet is added
  std::optional<QImage> frame = s.frame;
  QSet<QString> decoded = s.decoded;
  auto addSheet = [&](const QString& key, QImage image) {
    if (!sheets)
      sheets = s.sheets ? std::make_shared<SpriteSheetMap>(*s.sheets)
                        : std::make_shared<SpriteSheetMap>();
    sheets->insert(key, std::move(image));
  };
  for (const SheetEntry& entry : sheetList()) {
    if (decoded.contains(entry.path)) continue;
    try {
      const QByteArray bytes = delivery.loadRequiredAssetBytes(entry.path);
      // Off the UI thread: the start screen draws its connecting state meanwhile. The sheets are
      // only ever drawn by cell, scaled and unsmoothed: kept at one pixel a texel, the icon sheets
      // take a sixty-fourth of their stored size.
      const bool sheet = entry.keep == Keep::FullPath || entry.keep == Keep::Key;
      auto decoding = decodeImageOffThread(bytes, DecodePriority::First,
                                           sheet ? DecodedSize::TexelSize : DecodedSize::AsStored);
      QImage image = co_await std::move(decoding);
      if (image.isNull()) throw ImageDecodeError(entry.path);
      switch (entry.keep) {
        case Keep::Frame:
          frame = std::move(image);
          break;
        case Keep::Check:
          break;
        case Keep::FullPath:
          addSheet(entry.path, std::move(image));
          break;
        case Keep::Key:
          addSheet(entry.key, std::move(image));
          break;
      }
      decoded.insert(entry.path);
    } catch (...) {
      logError("Error loading " + entry.name + ": " + errorText(std::current_exception()));
    }
  }

  if (hooks.loadFont && !loader().font) {
    try {
      auto font = co_await hooks.loadFont();
      if (font) loader().font = std::move(font);
    } catch (...) {
      logError("Error loading fancy font in AppAssetLoader: " +
               errorText(std::current_exception()));
    }
  }
  auto& after = loader();
  if (sheets) {
    after.sheets = std::move(sheets);
  } else if (!after.sheets) {
    after.sheets = std::make_shared<const SpriteSheetMap>();
  }
  after.frame = std::move(frame);
  after.decoded = std::move(decoded);
  co_return current();
}

QCoro::Task<void> runLoad(std::shared_ptr<SharedResult<AppAssets>> flight) {
  try {
    AppAssets assets = co_await doLoadAssets();
    if (loader().inFlight == flight) loader().inFlight.reset();
    flight->set(std::move(assets));
  } catch (...) {
    if (loader().inFlight == flight) loader().inFlight.reset();
    flight->fail(std::current_exception());
  }
}

}  // namespace

void AppAssetLoader::setHooks(AppAssetHooks hooks) {
  loader().hooks = std::move(hooks);
}

void AppAssetLoader::resetForTests() {
  loader() = LoaderState{};
}

QCoro::Task<AppAssets> AppAssetLoader::loadAssets() {
  auto flight = loader().inFlight;
  if (!flight) {
    flight = SharedResult<AppAssets>::make();
    loader().inFlight = flight;
    auto runner = runLoad(flight);  // runs on by itself; every caller awaits the shared result
  }
  co_return co_await flight->wait();
}

std::shared_ptr<const SpriteSheetMap> AppAssetLoader::spriteSheets() {
  return loader().sheets;
}
std::optional<QImage> AppAssetLoader::frameImage() {
  return loader().frame;
}
std::shared_ptr<const void> AppAssetLoader::font() {
  return loader().font;
}
bool AppAssetLoader::isLoading() {
  return loader().inFlight != nullptr;
}

}  // namespace grivvet::app
