#include "canvas/level_cell_map.h"

#include <QRect>

#include <cmath>

#include "canvas/sprite_batch.h"

namespace grivvet {

namespace {

// Whether a mapping with these diagonal terms (and no turn) is a scale to QTransform::type(),
// which takes terms within 1e-12 of one as one.
bool scales(double m11, double m22) {
  return std::abs(m11 - 1) > 1e-12 || std::abs(m22 - 1) > 1e-12;
}

}  // namespace

QRectF LevelMap::mapRect(const QRectF& r) const {
  double x = m11 * r.x() + dx, y = m22 * r.y() + dy;
  double w = m11 * r.width(), h = m22 * r.height();
  if (w < 0) {
    w = -w;
    x -= w;
  }
  if (h < 0) {
    h = -h;
    y -= h;
  }
  return QRectF(x, y, w, h);
}

// Operation for operation as QTransform does it, without the three transforms' set-up (a halo copy
// around a mote is a draw of a few hundred pixels, and there are thousands a frame).
bool levelInverse(const LevelMap& device, const QRect& source, double (&out)[4]) {
  const double m11 = device.m11, m22 = device.m22;
  double dx = device.dx, dy = device.dy;
  const double tx = -double(source.x()), ty = -double(source.y());
  if (tx != 0 || ty != 0) {
    dx += tx * m11;
    dy += ty * m22;
  }
  constexpr double nudge = 1.0 / 65536;
  dx = nudge * m11 + dx;
  dy = nudge * m22 + dy;
  // inverted()'s own test for a zero scale (qFuzzyIsNull).
  if (std::abs(m11) <= 1e-12 || std::abs(m22) <= 1e-12) return false;
  const double i11 = 1. / m11, i22 = 1. / m22;
  out[0] = i11;
  out[1] = i22;
  out[2] = -dx * i11;
  out[3] = -dy * i22;
  return true;
}

bool levelCellUnderScale(const SpriteCell& c, const QTransform& base, LevelMap& out) {
  if (c.ssin != 0) return false;
  const double s = c.scos;
  out = {s * base.m11(), s * base.m22(), double(c.tx) * base.m11() + base.dx(),
         double(c.ty) * base.m22() + base.dy()};
  return scales(out.m11, out.m22);
}

bool levelCellMap(const SpriteCell& c, const QTransform& base,
                  QTransform::TransformationType baseType, LevelMap& out) {
  const double s = c.scos;
  if (c.ssin != 0 || !scales(s, s) || baseType > QTransform::TxScale) return false;
  // The product of an identity is the other mapping itself.
  if (baseType == QTransform::TxNone) {
    out = {s, s, c.tx, c.ty};
    return scales(out.m11, out.m22);
  }
  return levelCellUnderScale(c, base, out);
}

}  // namespace grivvet
