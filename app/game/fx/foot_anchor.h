#pragma once
// Foot anchors and silhouettes of species sprites, measured once per species from the pixels of
// its idle sheet and kept for the whole run. Readers use defaults until a measure is cached.

#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace grivvet::fx {

struct FootAnchor {
  // Feet centre from the frame centre, as a fraction of the frame width (-0.25 .. 0.25).
  double offset = 0.0;
  // Half the stance width, as a fraction of the frame width (0.04 .. 0.4).
  double footprintHalf = 0.04;
};

struct SilhouetteFrame {
  // Fractions of the frame height from its top: where the lowest opaque pixel ends and where
  // the head begins. Meaningless for an empty frame.
  double bottom = 0;
  double top = 0;
  // The frame has no opaque pixel; readers treat it like a frame outside the list.
  bool empty = false;
};

struct FighterSilhouette {
  static constexpr int size = 24;
  std::vector<std::uint8_t> cells;      // size x size, row-major, 1 = occupied (grown by one)
  std::vector<SilhouetteFrame> frames;  // one per frame of the sheet, in walking order

  // The record of a frame, or none for an index outside the list or an empty frame.
  const SilhouetteFrame* frame(int index) const;
  // Medians over the non-empty frames; none when every frame is empty.
  std::optional<double> medianTop() const;
  std::optional<double> medianBottom() const;
};

// Pure scans over RGBA8888 pixels (4 bytes a pixel, rows top to bottom, `width` pixels a row).
FootAnchor scanFootAnchor(const std::uint8_t* rgba, std::size_t bytes, int width, QRectF frame);
FighterSilhouette scanFighterSilhouette(const std::uint8_t* rgba, std::size_t bytes, int width,
                                        QRectF frame);

// Measure once per key (the species name) and cache; a failed read caches the default anchor.
double measureFootAnchor(const QString& key, const QImage& image, QRectF frame);
// Null image: none, not cached (a later call tries again).
std::optional<FighterSilhouette> measureFighterSilhouette(const QString& key, const QImage& image,
                                                          QRectF frame);
std::optional<double> footAnchorOffsetFor(const QString& key);
std::optional<double> footprintHalfFor(const QString& key);
const FighterSilhouette* fighterSilhouetteFor(const QString& key);

}  // namespace grivvet::fx
