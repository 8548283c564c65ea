// A legendary row: words cut into bands that slam and burn in, and their dark outline.

#include "components/fighter_text_stack.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "canvas/layer.h"
#include "canvas/layer_buffers.h"
#include "canvas/source_in_fill.h"
#include "components/fighter_text_local.h"
#include "engine/image_cache.h"
#include "engine/turned_cells.h"

namespace grivvet::game {

namespace {
// The outline of a legendary row: the accent mixed towards the row colour by f.
QColor legendaryOutlineMix(QColor color, QColor accent, double f) {
  return QColor::fromRgbF(float(accent.redF() + (color.redF() - accent.redF()) * f),
                          float(accent.greenF() + (color.greenF() - accent.greenF()) * f),
                          float(accent.blueF() + (color.blueF() - accent.blueF()) * f));
}
constexpr double kLegendaryOutlineMix[4] = {0.0, 0.5, 1.0, 0.5};
constexpr QRgb kLegendaryOutlineFlash = 0xFFFFF1B0u;
// The glyphs' dark outline, drawn in black over the bands.
ColorFilter legendaryInkFilter() {
  ColorMatrix ink;
  ink.m[15] = -0.897f;
  ink.m[16] = -1.761f;
  ink.m[17] = -0.342f;
  ink.m[18] = 1.0f;
  return ColorFilter::matrix(ink);
}
// Tests turn it off to hold the outline taken from the layer to the one drawn on its own.
bool silhouetteFromLayer = true;
// The outline's own silhouette, where it cannot be stamped from the row's layer (a faded row, a
// clip): one image kept for every row, grown and never shrunk, from the layers' resident reserve,
// since a fresh one of a row's size faults its pages in mid-frame. Its rows are cleared as used.
int silhouettesMade = 0;
QImage& outlineSilhouette(QSize size) {
  static QImage kept;
  if (LayerBuffers::growToFit(kept, size)) ++silhouettesMade;
  return kept;
}
}  // namespace

int FighterTextRowComponent::outlineSilhouettesMade() {
  return silhouettesMade;
}

void FighterTextRowComponent::setOutlineFromLayerAllowed(bool allowed) {
  silhouetteFromLayer = allowed;
}

std::vector<ColorFilter> FighterTextRowComponent::legendaryFilters() {
  // The outline takes its colour after the white copy is drawn, so no palette needs a copy of the
  // atlas of its own (a fresh copy is a frame-long stall, and a few palettes' copies filled the
  // shared cache).
  return {ColorFilter::mode(Qt::white, BlendMode::SrcIn), legendaryInkFilter()};
}
void FighterTextRowComponent::renderLegendary(QPainter& painter) {
  // Words slam in from 2.4 times their size and shake; every glyph is cut into seven strips
  // that jitter by a screen pixel, filled with bands of the ramp moving upwards while the dark
  // outline stays, flashed white as its word lands and burnt away glyph by glyph at the end.
  measureWords();
  const double L = lineHeightOf(font_);
  const double burn = burnFactor();
  const QPointF S = shakeOffset();
  const QTransform& m = painter.transform();
  const double screen = std::hypot(m.m11(), m.m12());
  const double p = screen > 0.000001 ? 1 / screen : 1;
  const long long X = static_cast<long long>(std::floor(age * 10));
  const long long Y = static_cast<long long>(std::floor(age * 12));
  const int n = int(fillArgb_.size());
  const double o = L / 10;
  const double d = L / 2;

  flashes_.clear();
  strips_.clear();
  bands_.clear();
  bandIndex_.clear();
  QRectF bounds;
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const double ai = age - 0.15 * double(i);
    if (ai < 0) continue;
    const double z = slamScale(ai);
    const double cx = (words_[i].startX + words_[i].endX) / 2;
    auto map = [&](double x, double y) { return QPointF((x - cx) * z + cx, (y - d) * z + d); };
    const int first = int(strips_.size());
    const int end = wordEnd(i);
    for (int k = words_[i].first; k < end; ++k) {
      const SpriteGlyph* g = font_->getGlyph(text_[k]);
      if (!g || !glyphShown(k, burn)) continue;
      const double hk = glyphHash(k);
      const double lift = burn > 0 ? (hk + 0.4) * (-burn * L * 0.14) : 0;
      const double top = g->yOffset + lift;
      const bool flicker = burn > 0 && (k + static_cast<long long>(std::floor(age * 16))) % 3 == 0;
      const double w = g->width;
      const double h = g->height;
      const double gx = charX_[std::size_t(k)];

      for (int s = 0; s < 7; ++s) {
        const int r0 = int(std::lround(s * h / 7));
        const int r1 = int(std::lround((s + 1) * h / 7));
        if (r1 <= r0) continue;
        const auto key = std::uint32_t(X * 1000003 + k * 8191 + s * 131);
        const double F = glyphHash(key);
        const double dx = F >= 0.3 ? 0 : F >= 0.15 ? p : -p;
        SpriteCell cell;
        cell.source = QRect(int(g->x), int(g->y) + r0, int(w), r1 - r0);
        cell.scos = float(z);
        cell.ssin = 0;
        cell.tx = float((gx + dx - cx) * z + cx);
        cell.ty = float((top + r0 - d) * z + d);
        strips_.push_back(cell);
      }

      const double Ft = top - p;
      const double Fb = top + h + p;
      const int a = int(std::floor(hk * 8));
      static constexpr int kWave[8] = {0, 0, 1, 2, 3, 2, 1, 0};
      const double halves[2][2] = {{gx - p, gx + w / 2}, {gx + w / 2 - p, gx + w + p}};
      for (int half = 0; half < 2; ++half)
        for (int K = int(std::floor(Ft / o)); K <= int(std::ceil(Fb / o)) - 1; ++K) {
          const double y0 = std::max(K * o, Ft);
          const double y1 = std::min((K + 1) * o, Fb);
          if (y1 <= y0) continue;
          const double u = std::clamp(((K + 0.5) * o - top) / h, 0.0, 1.0);
          const int base = int(std::lround(u * (n - 4)));
          const int wave = kWave[((Y + K + half + a) % 8 + 8) % 8];
          const int index = std::clamp(base + wave + (flicker ? 3 : 0), 0, n - 1);
          bands_.push_back({QRectF(map(halves[half][0], y0), map(halves[half][1], y1)),
                            fillArgb_[std::size_t(index)]});
          bandIndex_.push_back(index);
        }
      bounds |= QRectF(map(gx - p, Ft), map(gx + w + p, Fb));
    }
    if (ai < 0.14 && int(strips_.size()) > first)
      flashes_.push_back({first, int(strips_.size()), (1 - ai / 0.14) * 0.9 * opacity_});
  }
  if (strips_.empty()) return;

  const QImage& atlas = font_->image();
  auto& cache = FilteredImageCache::shared();
  painter.save();
  painter.translate(S);

  // The strips go into the layer first: with the outline on, their silhouette is the layer's
  // alpha so far, taken from there rather than drawn again.
  const QRectF layerBounds = bounds.adjusted(-p, -p, p, p);
  Layer layer(painter, layerBounds);
  QPainter& lp = layer.painter();
  // Strips and bands straight into the layer's pixels where that gives the painter's own:
  // a row is a hundred strips and a few hundred bands a frame.
  drawTurnedCellBatch(lp, atlas, strips_);

  if (accent_) {
    QColor outline;
    if (!flashes_.empty() && static_cast<long long>(std::floor(age * 28)) % 2 == 0) {
      outline = QColor::fromRgba(kLegendaryOutlineFlash);
    } else {
      const double f = kLegendaryOutlineMix[static_cast<long long>(std::floor(age * 6)) % 4];
      outline = legendaryOutlineMix(color_, *accent_, f);
    }
    // The eight shifted copies are one silhouette of the strips, drawn once in device pixels
    // and stamped eight times.
    static const QPointF offsets[] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                      {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const QTransform T = painter.transform();
    const QRect area = T.mapRect(layerBounds).toAlignedRect();
    if (!area.isEmpty()) {
      // The layer holds the same strips on the same pixels unless the device or a clip cut it:
      // the outline's fill below keeps their alpha alone, the same whatever their colours. The
      // stamps read it in place; only the copies drawn in turn need a silhouette of their own.
      const bool fromLayer = silhouetteFromLayer && painter.combinedTransform() == T &&
                             layer.deviceOrigin() == area.topLeft() &&
                             layer.image().size() == area.size();
      const QRect used(QPoint(0, 0), area.size());
      QImage* own = nullptr;
      if (!fromLayer) {
        own = &outlineSilhouette(area.size());
        for (int y = 0; y < area.height(); ++y)
          std::memset(own->scanLine(y), 0, std::size_t(area.width()) * 4);
        QPainter sp(own);
        sp.setTransform(T * QTransform::fromTranslate(-area.left(), -area.top()));
        drawTurnedCellBatch(sp, cache.get(atlas, ColorFilter::mode(Qt::white, BlendMode::SrcIn)),
                            strips_);
      }
      const QPointF origin = T.map(QPointF(0, 0));
      painter.save();
      painter.resetTransform();
      painter.setOpacity(painter.opacity() * opacity_);
      QPoint shifts[std::size(offsets)];
      for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const QPointF shift = T.map(offsets[i] * 0.07 * L) - origin;
        shifts[i] = QPoint(int(std::round(shift.x())), int(std::round(shift.y())));
      }
      if (!stampSilhouette(painter, own ? *own : layer.image(), area.size(), area.topLeft(), shifts,
                           qPremultiply(outline.rgba64()).toArgb32())) {
        if (!own) {
          own = &outlineSilhouette(area.size());
          const QImage& drawn = layer.image();
          const auto bytes = std::size_t(area.width()) * 4;
          for (int y = 0; y < area.height(); ++y)
            std::memcpy(own->scanLine(y), drawn.constScanLine(y), bytes);
        }
        {
          // The atlas's alpha is all or nothing, so this is the outline-coloured copy's result.
          QPainter sp(own);
          sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
          if (SourceInFill direct; direct.open(sp))
            direct.fill(used, outline);
          else
            sp.fillRect(used, outline);
        }
        for (const QPoint& shift : shifts)
          painter.drawImage(QPointF(area.topLeft() + shift), *own, used);
      }
      painter.restore();
    }
  }

  {
    lp.save();
    lp.setRenderHint(QPainter::Antialiasing, false);
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    SourceInFill direct;
    const bool straight = direct.open(lp);
    for (const Band& band : bands_) {
      if (straight)
        direct.fill(band.rect, QColor::fromRgba(band.color));
      else
        lp.fillRect(band.rect, QColor::fromRgba(band.color));
    }
    lp.restore();
  }
  layer.end();

  // The glyphs' dark outline returns over the bands, in black.
  drawTurnedCellBatch(painter, cache.get(atlas, legendaryInkFilter()), strips_, BlendMode::SrcOver,
                      opacity_);

  if (!flashes_.empty()) {
    const QImage white = cache.get(atlas, ColorFilter::mode(Qt::white, BlendMode::SrcIn));
    for (const Flash& f : flashes_)
      drawTurnedCellBatch(
          painter, white,
          std::span<const SpriteCell>(strips_.data() + f.first, std::size_t(f.end - f.first)),
          BlendMode::SrcOver, f.alpha);
  }

  drawEmbers(painter, S);
  painter.restore();
}

}  // namespace grivvet::game
