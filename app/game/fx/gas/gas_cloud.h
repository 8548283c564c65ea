#pragma once
// Pixel gas clouds: a seeded puff simulation rasterised into tone cells every 1/15 s and painted
// as flat runs. A cloud on a fighter comes as a back copy and a front copy sharing one raster;
// the front copy shows only the cells inside the fighter's silhouette (GasFrontClip), so the
// fighter stands inside the gas.

#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/position_component.h"
#include "fx/gas/gas_cloud_field.h"
#include "fx/gas/gas_cloud_pieces.h"

namespace grivvet::fx {
struct AbilityPalette;
}

namespace grivvet::game {

// Eight tones of a palette's glow colour (0 the lightest).
std::array<std::uint32_t, 8> gasTones(const fx::AbilityPalette& palette, double lightScale = 1,
                                      double saturate = 1);
// The same from a colour.
std::array<std::uint32_t, 8> gasTonesOf(std::uint32_t color, double lightScale = 1,
                                        double saturate = 1);

// The clip of a front copy to one fighter's silhouette.
struct GasFrontClip {
  Component::Ref<PositionComponent> fighter;
  std::optional<QString> speciesName;
  bool flipped = false;
  // Rows above bandStart (fractions of the box height) show nothing, rows from bandStart +
  // bandHeight down show every covered cell; the band between dissolves.
  double bandStart = 0.28;
  double bandHeight = 0.14;

  // (u, v): the point inside the fighter's box as fractions of its width and height.
  bool covers(double u, double v) const;
  // The share of a row the front copy shows at height fraction v of the box.
  double cover(double v) const;
  // The same with the default band.
  static double coverAt(double v);
};

class GasCloudComponent : public PositionComponent, public TransientFx {
 public:
  GasCloudComponent(QPointF point, std::shared_ptr<const GasCloudField> field,
                    std::shared_ptr<const PieceSet> pieceSet, std::vector<GasPiece> pieces,
                    int priority, std::array<std::uint32_t, 8> tones,
                    std::optional<GasFrontClip> clip = {}, GasCloudComponent* source = nullptr);

  void update(double dt) override;
  void render(QPainter& painter) override;

  // The raster for t seconds at a zoom compensation (cells of 4 z scene units).
  const GasRaster& rasterAt(double t, double zoomComp);
  // Whether a front copy paints the cell (always without a box).
  bool shows(const GasRaster& raster, int column, int row, const std::optional<QRectF>& box,
             double coverage) const;
  double zoomComp() const;

  double elapsed() const { return elapsed_; }
  void setElapsed(double t) { elapsed_ = t; }
  const GasCloudField& field() const { return *field_; }
  const std::array<std::uint32_t, 8>& tones() const { return tones_; }
  const std::vector<GasPiece>& pieces() const { return pieces_; }
  const std::optional<GasFrontClip>& clip() const { return clip_; }
  GasCloudComponent* source() const { return source_.get(); }
  // How many rasters were built (tests of the cache).
  int rasterCount() const { return rasterCount_; }

 private:
  std::shared_ptr<const GasCloudField> field_;
  std::shared_ptr<const PieceSet> pieceSet_;
  std::vector<GasPiece> pieces_;
  std::array<std::uint32_t, 8> tones_;
  std::optional<GasFrontClip> clip_;
  Component::Ref<GasCloudComponent> source_;
  double elapsed_ = 0;
  int lastStep_ = -1;
  std::optional<GasRaster> raster_;
  std::optional<GasCloudSim> sim_;
  int rasterCount_ = 0;
};

// The back copy at priority - 1 and, with a clip, the front copy at priority + 2; both added to
// the parent and returned in that order.
std::vector<GasCloudComponent*> spawnGasCloud(Component& parent, QPointF at,
                                              const fx::AbilityPalette& palette,
                                              std::shared_ptr<const PieceSet> pieceSet,
                                              int priority, double width,
                                              std::optional<GasFrontClip> clip = {});

}  // namespace grivvet::game
