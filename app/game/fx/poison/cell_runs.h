#pragma once
// Texel cells packed into quads: equal neighbouring cells of one row become one quad of six
// vertices (two triangles), so a whole liquid raster is one vertex list drawn in one pass. The
// buffers only grow (doubling) and are reused from rebuild to rebuild; when a batch goes, its
// buffers are kept for the next batch made, whose first rebuilds then fault in no fresh pages,
// and a batch that outgrows its own moves into a larger kept pair when one waits.

#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace grivvet::fx {

class CellRuns {
 public:
  CellRuns() = default;
  CellRuns(const CellRuns&) = delete;
  CellRuns& operator=(const CellRuns&) = delete;
  ~CellRuns();
  // Frees the buffers kept from batches gone (a closed battle gives its memory back).
  static void dropSpares();
  // How many batches' buffers are kept (tests).
  static std::size_t spareCount();
  // Makes kept buffers for `count` batches of `vertices` each, their pages in (the battle's
  // warm-up, when it can show a poison pool): a pool's first rebuilds then take them.
  static void warmSpares(std::size_t count, std::size_t vertices);
  // How many times a batch's buffers were made larger so far (tests).
  static long buffersGrown();

  // Opens a run at (column, row) or extends the open one when the cell continues it.
  void pushCell(int column, int row, std::uint32_t color) {
    // Inline: a pool rebuild pushes every wet cell, and most continue the open run.
    if (row == runRow_ && color == runColor_ && column == runEnd_ + 1 && runEnd_ >= runStart_) {
      runEnd_ = column;
      return;
    }
    openRun(column, row, color);
  }
  // As pushCell for each of the cells from..to of a row, in one step.
  void pushRun(int from, int to, int row, std::uint32_t color) {
    if (row == runRow_ && color == runColor_ && from == runEnd_ + 1 && runEnd_ >= runStart_) {
      runEnd_ = to;
      return;
    }
    openRun(from, row, color);
    runEnd_ = to;
  }
  // Closes the open run into six vertices over the grid of `texel` from (originX, originY).
  void flushRun();
  void clear();

  // One square of `size` at (x, y) in scene units, as six vertices (no run packing).
  void addSquare(std::uint32_t color, double x, double y, double size);

  // The grid the runs are laid on.
  double originX = 0, originY = 0, texel = 1;

  int vertexCount() const { return count_; }
  // x, y per vertex.
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<std::uint32_t>& colors() const { return colors_; }
  // Room in the colour buffer (tests of the growth rule).
  std::size_t capacity() const { return colors_.size(); }
  void reserve(std::size_t vertices);

  // Paints every quad in its vertex colour, nearest, no antialiasing.
  void draw(QPainter& painter) const;

 private:
  void openRun(int column, int row, std::uint32_t color);
  void grow(std::size_t needed);
  void append(std::uint32_t color, float x0, float y0, float x1, float y1);

  std::vector<float> positions_;
  std::vector<std::uint32_t> colors_;
  int count_ = 0;
  int runRow_ = -1, runStart_ = 0, runEnd_ = -1;
  std::uint32_t runColor_ = 0;
};

}  // namespace grivvet::fx
