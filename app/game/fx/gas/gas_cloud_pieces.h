#pragma once
// Debris pieces of a gas cloud: which puffs carry a sprite piece and how it looks (a stateless
// hash of the cloud's seed), and the stamping of the pieces into a tone raster.

#include <cstdint>
#include <vector>

#include "fx/gas/gas_cloud_field.h"
#include "fx/impacts/piece_particles.h"

namespace grivvet::game {

struct GasPiece {
  std::int64_t blobId = 0;  // the id of the puff that carries it
  int pieceIndex = 0;
  double offsetX = 0, offsetY = 0;  // in the puff's rx and ry
  double size = 1;
  double toneShift = 0;
  double angle = 0, spin = 0;  // spin: radians over the puff's life
  int cycles = 2;

  bool operator==(const GasPiece&) const = default;
};

// Up to 16 pieces spread evenly over the cloud's fold and lobe puffs.
std::vector<GasPiece> gasCloudPieces(const GasCloudField& field, int pieceCount);
// Every piece image equally likely: 0 .. count - 1.
std::vector<int> gasPieceWeightTable(int count);

// Writes the pieces into the raster's filled cells (empty cells stay empty).
void stampGasPieces(GasRaster& raster, const PieceSet& set, const std::vector<GasPiece>& pieces,
                    const std::vector<GasBlob>& blobs);

}  // namespace grivvet::game
