#pragma once
// Backdrop layers cover the whole view and are drawn every frame, scaled by a factor that is not
// whole (the image is fitted to the view). Scaling them anew each frame was most of a frame's cost,
// so a layer keeps itself pre-scaled to the size it is drawn at, in device pixels, and a frame
// draws that copy at a whole-pixel offset: pans, shakes and parallax move layers by whole device
// pixels, which keeps the copy valid. The copy is made with the very draw it replaces, so the
// pixels are the same. A changed drawn size (a stage zoom) or sub-pixel phase is re-scaled once it
// holds for a second frame; while it keeps changing (a zoom in motion) the layer is drawn from its
// source as before. A layer drawn much larger than the view (a deep zoom) is copied only around
// the view, into the memory of the copy it replaces, so that settling on a zoom costs about one
// view's draw. A layer turned by a sway is drawn by turning its unturned copy about its
// anchor: the same pixels up to rounding at texel edges (a turned pixel takes the copy's pixel
// under its centre instead of the texel under it).

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/pixel_runs.h"
#include "engine/sprite_component.h"

class QPainter;

namespace grivvet::game {

class ScaledLayerCache {
 public:
  // A layer turned about a device point: the device transform it would have unturned, the point
  // and the angle (radians, clockwise on screen).
  struct Turn {
    QTransform unturned;
    QPointF pivot;
    double angle = 0;
  };

  // Draws `sprite` into `target` (the painter's current coordinates) from a pre-scaled copy and
  // answers true; false when the caller has to draw it (nothing drawn). A turned painter needs
  // `turn`, which says how the turn came about. An opaque copy drawn unturned leaves out the
  // device rows of `overdrawn` where they span what it would write (a nearer layer writes them).
  bool draw(QPainter& painter, const Sprite& sprite, const QRectF& target, const Paint& paint,
            const Turn* turn = nullptr, const QRect& overdrawn = QRect());
  void clear();
  // Makes room for the copy a held zoom keeps around a view of this size (device pixels), ahead
  // of the first zoom.
  void reserveForView(QSize view);
  // Frames a new size must hold before it is copied (1: copied on its second frame). Layers
  // that settle on a zoom together spread their copies over frames this way.
  void setSettleFrames(int frames) { settleFrames_ = std::max(1, frames); }

  // How many copies were made so far, and the bytes the copies (and the room kept for one) hold
  // now.
  int rebuilds() const { return rebuilds_; }
  std::size_t bytes() const;

 private:
  // Where a layer lands in device pixels, up to a whole-pixel offset.
  struct Key {
    qint64 image = 0;
    QRectF source;
    double width = 0, height = 0;   // signed: negative when mirrored
    double phaseX = 0, phaseY = 0;  // fractional part of the device start
    // The drawn start (left, top) is exactly half a pixel below zero, where draws round unlike
    // those above zero.
    bool belowX = false, belowY = false;
    bool matches(const Key& other) const;
  };
  struct Entry {
    Key key;
    double startX = 0, startY = 0;  // device start when the copy was made
    QImage storage;                 // the drawn copy, covering `window`
    QImage pixels;                  // its covered part (null: all transparent), in `storage`
    QPoint origin;                  // device position of `pixels` at that start
    QRect window;                   // device pixels the copy holds at that start
    bool whole = false;             // the window holds the whole layer
    PixelRuns runs;                 // of a copy that is not opaque
    std::vector<bool> sameAsAbove;  // of an opaque copy: rows equal to the row above
    bool valid = false;
  };
  bool build(Entry& entry, const Key& key, double startX, double startY, const QRect& window,
             bool whole, const Sprite& sprite, const QRectF& target, const Paint& paint,
             const QTransform& device);

  // The base size and the last other one (a held zoom) are both kept.
  std::array<Entry, 2> entries_;
  int next_ = 0;
  Key pending_;
  double pendingX_ = 0, pendingY_ = 0;
  int pendingFrames_ = 0;
  int settleFrames_ = 1;
  bool hasPending_ = false;
  int rebuilds_ = 0;
};

// The world going on past a layer's edges: the strip along each edge, mirrored about it, drawn only
// while that edge is in view (the battle pan and shake can carry it there).
class MirroredEdges {
 public:
  // Share of the layer's width that a strip covers.
  static constexpr double kShare = 0.2;
  // In the layer's own coordinates (0, 0 to `size`). `turn`: how a swaying layer's turn came
  // about (see ScaledLayerCache::draw). `cached`: false for a sprite whose image changes often.
  void render(QPainter& painter, const Sprite& sprite, QSizeF size, const Paint& paint,
              const ScaledLayerCache::Turn* turn = nullptr, bool cached = true);
  // Makes both strips' copies for the placement `painter` holds, whether or not their edges are
  // in view, drawing nothing of them: a pan carries an edge into view by whole pixels, and a
  // strip copied then (several hundred kilobytes of fresh memory) made a slow frame. Call it on
  // two frames' worth, as a copy is made once a placement holds for a second.
  void warm(QPainter& painter, const Sprite& sprite, QSizeF size, const Paint& paint);
  // Copies made so far by both strips.
  int rebuilds() const { return left_.rebuilds() + right_.rebuilds(); }

 private:
  void renderStrips(QPainter& painter, const Sprite& sprite, QSizeF size, const Paint& paint,
                    const ScaledLayerCache::Turn* turn, bool cached, bool warming);

  ScaledLayerCache left_, right_;
};

// A backdrop layer sprite that draws through a ScaledLayerCache. The battle pan and shake can
// carry a layer's edge into the view; the world then goes on past it as the layer's edge strip
// mirrored, drawn only while that edge is in view. While a zoom is in motion (no copy), a layer
// is drawn straight into the frame: its art's rows mostly repeat the row above (pixel art scaled
// up), so a device row reading a row equal to the last one's reuses its texels; rows of opaque art
// are copied, clear ones skipped and the others blended.
class BackdropLayer : public SpriteComponent {
 public:
  using SpriteComponent::SpriteComponent;
  void render(QPainter& painter) override;
  const ScaledLayerCache& cache() const { return cache_; }
  ScaledLayerCache& cache() { return cache_; }
  const MirroredEdges& edges() const { return edges_; }
  // The edge strips' copies made ahead (see MirroredEdges::warm), for a layer that has them.
  void warmEdges(QPainter& painter);
  // Whether render() writes every pixel of `view` (device pixels) opaquely whatever lay there,
  // drawn under `parent`, the device transform its parent draws with: unturned, plain paint,
  // opaque art reaching past the view on every side.
  bool coversView(const QTransform& parent, const QRect& view);
  // The part of `view` (device pixels) that render() writes opaquely whatever lay there, under
  // the same conditions: the pixels wholly inside the drawn layer (empty: none).
  QRect coveredArea(const QTransform& parent, const QRect& view);
  // The device rows of `view` that render() writes opaquely across the view's whole width
  // whatever lay there, under the conditions of coveredArea(): the rows drawn wholly from a band
  // of the art's rows that are opaque from side to side, the layer reaching past both sides of
  // the view (a rectangle as wide as `view`; empty: none).
  QRect opaqueRows(const QTransform& parent, const QRect& view);
  // Device rows that a layer drawn later in the same frame writes opaquely over this one (a
  // rectangle as wide as the view, from opaqueRows(); empty: none). This layer's unturned
  // opaque draws leave them out, so those rows are not written twice. Holds until set again.
  void setOverdrawnRows(const QRect& rows) { overdrawn_ = rows; }
  // How many frames drew this layer straight into the frame (tests).
  int opaqueDraws() const { return opaqueDraws_; }
  // Layers with art up to their edges (sky, walls, floor) continue mirrored; framing props do not.
  bool mirrorEdges = false;

 private:
  // `turn`: how a swaying layer's turn came about (see ScaledLayerCache::draw).
  void renderEdges(QPainter& painter, const ScaledLayerCache::Turn* turn = nullptr);
  // The direct draw of a layer in a moving zoom; false (nothing drawn) when it does not apply.
  bool renderOpaque(QPainter& painter);

  enum class RowKind : std::uint8_t { clear, opaque, mixed };
  // Of the art last drawn directly: whether its texels are premultiplied as they should be, and
  // for each source row the first row of the run of equal rows it belongs to and its kind.
  struct RepeatedRows {
    qint64 image = 0;
    QRect source;
    bool premultiplied = false;
    std::vector<int> runStart;
    std::vector<RowKind> kind;
  };

  // Whether the art last asked about in coveredArea() is opaque.
  struct OpaqueArt {
    qint64 image = 0;
    QRectF source;
    bool opaque = false;
  };

  // Of the art last asked about in opaqueRows(): its longest run of rows opaque from side to
  // side, as source rows [first, end).
  struct OpaqueBand {
    qint64 image = 0;
    QRectF source;
    int first = 0, end = 0;
  };

  ScaledLayerCache cache_;
  MirroredEdges edges_;
  RepeatedRows rows_;
  OpaqueArt opaqueArt_;
  OpaqueBand band_;
  QRect overdrawn_;
  int opaqueDraws_ = 0;
};

}  // namespace grivvet::game
