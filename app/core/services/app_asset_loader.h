#pragma once
// AppAssetLoader: loads once per run what almost every screen draws with (the UI sprite sheets,
// the character card frame, the species visual configurations and the bitmap font) and keeps them
// in process-wide caches. Concurrent callers share the load in flight; after a complete load
// (frame and font present) later calls return the cached values at once; after a partial load
// the next call keeps what loaded and tries again only what is missing.
//
// The species configurations and the font belong to the widget kit, which sits above this
// layer: the app wires them in through AppAssetHooks at start-up.

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace grivvet::app {

class AssetDeliveryService;

using SpriteSheetMap = QHash<QString, QImage>;

struct AppAssetHooks {
  // Loads the species visual configurations; never fails. None: skipped.
  std::function<QCoro::Task<void>()> loadSpeciesConfigs;
  // Loads the bitmap font and gives it (type-erased; the kit casts it back); throws on failure.
  // None: no font.
  std::function<QCoro::Task<std::shared_ptr<const void>>()> loadFont;
  // Where the bytes come from; none: AssetDeliveryService::instance().
  AssetDeliveryService* delivery = nullptr;
};

// What a load gives: the three cached values.
struct AppAssets {
  std::shared_ptr<const SpriteSheetMap> spriteSheets;
  std::optional<QImage> frameImage;
  std::shared_ptr<const void> font;
};

class AppAssetLoader {
 public:
  static constexpr const char* kFramePath = "assets/images/ui/character_card_frame_pixel.png";

  static void setHooks(AppAssetHooks hooks);
  // Forgets the caches, the load in flight and the hooks (tests).
  static void resetForTests();

  static QCoro::Task<AppAssets> loadAssets();

  // Null until a load completed; screens treat a missing map or key as not loaded yet.
  static std::shared_ptr<const SpriteSheetMap> spriteSheets();
  static std::optional<QImage> frameImage();
  static std::shared_ptr<const void> font();
  template <class Font>
  static std::shared_ptr<const Font> fontAs() {
    return std::static_pointer_cast<const Font>(font());
  }
  static bool isLoading();
};

}  // namespace grivvet::app
