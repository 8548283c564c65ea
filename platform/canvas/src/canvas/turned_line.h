#pragma once
// Turned rectangles as the raster engine fills them without antialiasing under a turn that is not
// a quarter turn: as a thick line from the middle of one short side to the other, its four edges
// walked in 16.16 fixed point from corners snapped to 26.6.

#include <QPointF>

#include <vector>

class QRect;
class QRectF;
class QTransform;

namespace grivvet {

// A row's pixels first..last of a fill.
struct RowRun {
  int y, first, last;
};

// Whether the transform turns and scales alike on both axes (no shear), as the raster engine
// decides it before filling a turned rectangle as a line.
bool noShear(const QTransform& t);

// Whether a line from `a` to `b` of relative `width` is filled by turnedLineRows() as the engine
// fills it: not cut at the clip first (its own rounding) and neither level nor upright.
bool walksAsTurnedLine(QPointF a, QPointF b, double width, const QRect& clip);

// The rows of the rectangle filled as a line from `a` to `b` of relative `width`, for a line that
// walksAsTurnedLine(): appended to `rows` for each row from firstRow to lastRow (inside the clip)
// that the fill covers, top to bottom.
void turnedLineRows(QPointF a, QPointF b, double width, const QRect& clip, int firstRow,
                    int lastRow, std::vector<RowRun>& rows);

// The rows `rect` covers (top to bottom) as the raster engine fills it without antialiasing
// under `device`, a turn by an angle that is not a multiple of 90 degrees with the same scale on
// both axes, in an image whose pixels (or clip) are `clip`; answers true. False (no rows) where
// the engine fills it another way: another transform, or a fill it cuts at the clip first.
bool turnedRectRows(const QRectF& rect, const QTransform& device, const QRect& clip,
                    std::vector<RowRun>& rows);

}  // namespace grivvet
