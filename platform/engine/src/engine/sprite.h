#pragma once
// Sprite: a rectangle of an image, drawn into a destination rectangle with a Paint.
// SpriteSheet: cuts an image into sprites, as square cells numbered row-major or explicit rects.

#include <QImage>
#include <QRectF>

#include <vector>

#include "engine/paint.h"

class QPainter;

namespace grivvet {

class SpriteAnimation;
enum class Loop { No, Yes };

class Sprite {
 public:
  Sprite() = default;
  // The whole image.
  explicit Sprite(QImage image);
  Sprite(QImage image, QRectF source);

  const QImage& image() const { return image_; }
  QRectF source() const { return source_; }
  QSizeF sourceSize() const { return source_.size(); }
  bool isNull() const { return image_.isNull(); }

  void render(QPainter& painter, const QRectF& target, const Paint& paint = Paint()) const;
  // Draws through the fast path with a transform composed by the caller, leaving the painter's
  // state alone; false (nothing drawn) when the paint or the painter needs the general path.
  bool renderFast(QPainter& painter, const QRectF& target, const Paint& paint,
                  const QTransform& deviceTransform) const;

 private:
  QImage image_;
  QRectF source_;
};

class SpriteSheet {
 public:
  SpriteSheet() = default;
  // Square cells of `side` pixels, numbered row-major from the top-left.
  SpriteSheet(QImage image, int side);
  // Cells of any size on a grid.
  SpriteSheet(QImage image, QSize cellSize);
  // Cells cut from explicit rectangles, numbered in the given order.
  static SpriteSheet fromRects(QImage image, std::vector<QRectF> rects);

  const QImage& image() const { return image_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int count() const;

  // Cell `index` (row-major); a null sprite when out of range.
  Sprite sprite(int index) const;
  Sprite sprite(int row, int column) const;
  // Frames first..first+count-1, each shown `stepTime` seconds.
  SpriteAnimation animation(int first, int count, double stepTime, Loop loop) const;
  // A whole row (or its first `count` cells).
  SpriteAnimation rowAnimation(int row, double stepTime, Loop loop, int count = -1) const;

 private:
  QImage image_;
  QSize cell_;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<QRectF> rects_;
};

}  // namespace grivvet
