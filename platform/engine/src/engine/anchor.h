/*
 * Turns a pair of fractions into an offset from a box's top-left corner, with constants for the
 * corners, edge midpoints and centre.
 */
#pragma once
// A point of a component's box as fractions of its size: (0, 0) top-left, (1, 1) bottom-right.

#include <QPointF>
#include <QSizeF>

namespace grivvet {

struct Anchor {
  double x = 0.0;
  double y = 0.0;

  // The centre of a 40x20 box gives (20, 10); fractions outside 0 to 1 are not clamped and land
  // outside the box.
  constexpr QPointF of(QSizeF size) const { return {x * size.width(), y * size.height()}; }
  friend constexpr bool operator==(Anchor, Anchor) = default;

  // Only declared here, because Anchor is still incomplete inside its own body.
  static const Anchor topLeft, topCenter, topRight, centerLeft, center, centerRight, bottomLeft,
      bottomCenter, bottomRight;
};

inline constexpr Anchor Anchor::topLeft{0.0, 0.0};
inline constexpr Anchor Anchor::topCenter{0.5, 0.0};
inline constexpr Anchor Anchor::topRight{1.0, 0.0};
inline constexpr Anchor Anchor::centerLeft{0.0, 0.5};
inline constexpr Anchor Anchor::center{0.5, 0.5};
inline constexpr Anchor Anchor::centerRight{1.0, 0.5};
inline constexpr Anchor Anchor::bottomLeft{0.0, 1.0};
inline constexpr Anchor Anchor::bottomCenter{0.5, 1.0};
inline constexpr Anchor Anchor::bottomRight{1.0, 1.0};

}  // namespace grivvet
