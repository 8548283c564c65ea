#pragma once
// What the kit needs of the app around it, as small hooks the app wires at start-up: the sound
// player behind every click, and the decoded images of the asset bundle.

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace grivvet::ui {
class GlobalKey;
}

namespace grivvet::kit {

struct SfxOptions {
  std::optional<double> pitch;
  std::optional<double> volume;
  double volumeMultiplier = 1;
};

// The click-sound hook. Controls start a sound and never wait for it; a missing player or one
// that throws never stops the action that follows.
class KitSound {
 public:
  using Player = std::function<void(const QString& name, const SfxOptions& options)>;
  static void setPlayer(Player player);
  static void play(const QString& name, const SfxOptions& options = {});
};

// Decoded images by asset path ("assets/images/ui/panel_bg.png"), read through the app's asset
// delivery service, decoded once and shared; pixel art no screen holds is kept packed once a battle
// ends. A missing file gives a null image.
class KitImages {
 public:
  static QImage get(const QString& assetPath);
  // The shared image when one is held, else decoded for the caller alone and not kept: for a
  // picture whose one user keeps it only in another form.
  static QImage decode(const QString& assetPath);
  // Decodes those not held yet off the UI thread, for a screen whose first frame shows them.
  static QCoro::Task<void> preload(QStringList assetPaths);
  static bool holds(const QString& assetPath);
  // Lets the shared images of these paths go, for a screen that leaves with pictures no later
  // screen shows; whoever still holds one keeps it.
  static void release(const QStringList& assetPaths);
  // Puts an image in place of a file (tests, generated art).
  static void put(const QString& assetPath, QImage image);
  static void clear();
};

// The one key of the repaint boundary that wraps every page (the bug report's screenshot);
// created on first use.
class DebugScreenshotServer {
 public:
  static const ui::GlobalKey& boundaryKey();
};

}  // namespace grivvet::kit
