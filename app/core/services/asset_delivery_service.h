#pragma once
// AssetDeliveryService: the one process-wide reader of asset bytes for the app (battle scene,
// effects, audio, fonts, UI sheets). It reads the asset bundle only, never the loose folder of
// the working directory, and remembers every path that failed to load for the rest of the run, so
// sounds and effects that ask again and again for an absent file never touch the disk again.
// No bytes are cached: every call that is not refused by the missing set reads the bundle.

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace grivvet {
class AssetBundle;
}

namespace grivvet::app {

// A required asset that could not be read ("Required asset unavailable: <path>").
class RequiredAssetError : public std::runtime_error {
 public:
  explicit RequiredAssetError(const QString& path);
};

// Bytes that are present but do not decode as an image.
class ImageDecodeError : public std::runtime_error {
 public:
  explicit ImageDecodeError(const QString& path);
};

// Decodes image bytes on one of start-up's few worker threads; the caller, on the application's
// thread, goes on meanwhile. A null image when the bytes do not decode. `First` jumps the queue:
// what every screen waits for goes before the sprite preload.
// `TexelSize` gives scaled-up pixel art back at one pixel a texel (atTexelSize), for images drawn
// only scaled and without smoothing.
enum class DecodePriority { Normal, First };
enum class DecodedSize { AsStored, TexelSize };
QCoro::Task<QImage> decodeImageOffThread(QByteArray bytes,
                                         DecodePriority priority = DecodePriority::Normal,
                                         DecodedSize size = DecodedSize::AsStored);
// Drops the decodes not yet started and waits for the running ones. The application does this as
// it ends; a process that keeps its application to the end calls it itself before exit, or a
// decode still running would meet Qt's image code torn down.
void finishImageDecodes();
// At most this many decoding threads, and never more than half the cores.
inline constexpr int kStartupDecodeThreads = 2;

class AssetDeliveryService {
 public:
  // Reads one asset's bytes by bundle path; nothing when absent or unreadable.
  using Reader = std::function<std::optional<QByteArray>(const QString& path)>;

  // The process-wide service over AssetBundle::shared().
  static AssetDeliveryService& instance();
  // A reader over the bundle alone (Source::Bundle).
  static Reader bundleReader(AssetBundle& bundle);

  explicit AssetDeliveryService(Reader reader);

  // The bytes, or nothing; a failed path is refused from then on without reading.
  std::optional<QByteArray> loadAssetBytes(const QString& path);
  // The bytes; RequiredAssetError when there are none.
  QByteArray loadRequiredAssetBytes(const QString& path);
  // The image at "assets/images/" + path: null when the bytes are missing, ImageDecodeError when
  // they do not decode.
  QImage loadImage(const QString& path);
  // The same, with the decoding on a worker thread while the caller's event loop goes on (the
  // bytes are read and the missing set kept on the caller's thread).
  QCoro::Task<QImage> loadImageOffThread(QString path);
  // The bytes of a sound at its bundle path.
  std::optional<QByteArray> loadAudioBytes(const QString& path);

  bool isMissing(const QString& path) const { return missing_.contains(path); }
  const QSet<QString>& missingPaths() const { return missing_; }

 private:
  Reader reader_;
  QSet<QString> missing_;
};

}  // namespace grivvet::app
