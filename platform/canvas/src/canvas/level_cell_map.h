#pragma once
// A level sprite cell's mapping (scaled or mirrored, not turned) worked out as QTransform works it
// out, operation for operation and so bit for bit, without its set-up: a field of smoke motes is
// thousands of such cells a frame.

#include <QRectF>
#include <QTransform>

class QRect;

namespace grivvet {

struct SpriteCell;

// A level mapping (TxScale): x' = m11 x + dx, y' = m22 y + dy.
struct LevelMap {
  double m11, m22, dx, dy;
  // QTransform::mapRect()'s own sums for a scale, so its very bounds.
  QRectF mapRect(const QRectF& r) const;
};

// The inverse of a level cell's mapping, nudged as the engine nudges it: what
// (translate(1/65536, 1/65536) * device.translate(-source.topLeft())).inverted() gives for a
// scale `device`. Writes m11, m22, dx, dy; false where inverted() finds no inverse.
bool levelInverse(const LevelMap& device, const QRect& source, double (&out)[4]);

// The terms of a level cell's product with `base` (a shift or a scale), as the transform product
// takes them whatever the cell's own scale, a text strip's being one once it has landed; false
// unless the product is a scale.
bool levelCellUnderScale(const SpriteCell& c, const QTransform& base, LevelMap& out);

// The cell's mapping times `base` (a shift or a scale of type `baseType`) as QTransform's product
// works it out, for a level cell (no turn) that scales; false where the product is not a scale.
bool levelCellMap(const SpriteCell& c, const QTransform& base,
                  QTransform::TransformationType baseType, LevelMap& out);

}  // namespace grivvet
