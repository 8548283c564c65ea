#pragma once
// Value types of layout: insets, alignments and box constraints.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <limits>

namespace grivvet::ui {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Space around a box, in logical pixels.
struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;

  static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
  static constexpr EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static constexpr EdgeInsets only(double l = 0, double t = 0, double r = 0, double b = 0) {
    return {l, t, r, b};
  }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  QRectF deflate(const QRectF& r) const { return r.adjusted(left, top, -right, -bottom); }
  bool operator==(const EdgeInsets&) const = default;
};

// A point inside a box: (-1, -1) is the top-left corner, (1, 1) the bottom-right; values beyond
// ±1 place the point outside the box.
struct Alignment {
  double x = 0, y = 0;

  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }

  // Offset of a child of size `child` inside a box of size `outer`.
  QPointF inscribe(QSizeF outer, QSizeF child) const {
    return {(outer.width() - child.width()) * (x + 1) / 2,
            (outer.height() - child.height()) * (y + 1) / 2};
  }
  QPointF withinRect(const QRectF& r) const {
    return {r.left() + r.width() * (x + 1) / 2, r.top() + r.height() * (y + 1) / 2};
  }
  bool operator==(const Alignment&) const = default;
};

// The sizes a parent allows its child: min ≤ size ≤ max on each axis. A max may be infinite.
struct BoxConstraints {
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;

  static BoxConstraints tight(QSizeF s) { return {s.width(), s.width(), s.height(), s.height()}; }
  static BoxConstraints loose(QSizeF s) { return {0, s.width(), 0, s.height()}; }
  static BoxConstraints tightFor(double width = -1, double height = -1);
  static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }

  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool isTight() const { return hasTightWidth() && hasTightHeight(); }

  double constrainWidth(double w) const {
    return std::clamp(w, minWidth, std::max(minWidth, maxWidth));
  }
  double constrainHeight(double h) const {
    return std::clamp(h, minHeight, std::max(minHeight, maxHeight));
  }
  QSizeF constrain(QSizeF s) const {
    return {constrainWidth(s.width()), constrainHeight(s.height())};
  }
  QSizeF smallest() const { return {constrainWidth(0), constrainHeight(0)}; }
  QSizeF biggest() const { return {constrainWidth(kInfinity), constrainHeight(kInfinity)}; }

  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints deflate(const EdgeInsets& e) const;
  // These constraints limited to `other`: the result always satisfies `other`.
  BoxConstraints enforce(const BoxConstraints& other) const;
  BoxConstraints tighten(double width = -1, double height = -1) const;
  BoxConstraints widthConstraints() const { return {minWidth, maxWidth, 0, kInfinity}; }
  BoxConstraints heightConstraints() const { return {0, kInfinity, minHeight, maxHeight}; }

  bool operator==(const BoxConstraints&) const = default;
};

}  // namespace grivvet::ui
