#include "canvas/scaled_blit.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

namespace {

// Qt's BYTE_MUL: x * a / 255 per channel, with Qt's rounding.
inline std::uint32_t qtByteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

// The source index sampled by each device pixel [first, first + count) of one axis, stepped in
// 16.16 fixed point from a start rounded as the raster engine rounds it; -1 where rounding at the
// far edge lands past the source (the engine drops that pixel too).
void mapAxis(double targetStart, double scale, int first, int count, int sourceSize,
             std::vector<int>& out)
{
    const int step = int(65536 * scale);
    const int d = int(std::ceil((first + 0.5 - targetStart) * scale * 65536)) - 1;
    std::uint32_t pos = std::uint32_t(d);
    out.resize(std::size_t(count));
    for (int i = 0; i < count; ++i, pos += std::uint32_t(step)) {
        const int c = int(pos >> 16);
        out[std::size_t(i)] = c < sourceSize ? c : -1;
    }
}

}  // namespace

bool blitImageScaledNearest(QPainter& painter, const QRectF& target, const QImage& image)
{
    if (!painter.isActive() || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device() ||
        painter.device()->devType() != QInternal::Image)
        return false;
    auto* device = static_cast<QImage*>(painter.device());
    if (device->format() != QImage::Format_ARGB32_Premultiplied ||
        image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1.0)
        return false;
    // One-pixel images are filled as rectangles by the engine, unstretched ones copied unscaled.
    if (image.width() * image.height() <= 1)
        return false;
    if (painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform m = painter.deviceTransform();
    if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0)
        return false;
    if (m.type() <= QTransform::TxTranslate && target.size() == QSizeF(image.size()))
        return false;
    const QRectF tr(m.m11() * target.x() + m.dx(), m.m22() * target.y() + m.dy(),
                    m.m11() * target.width(), m.m22() * target.height());
    // Far outside 16.16 fixed point, where the engine takes other routes.
    if (!(tr.width() > 0 && tr.height() > 0) || tr.width() > 16384 || tr.height() > 16384 ||
        std::abs(tr.x()) > 16384 || std::abs(tr.y()) > 16384)
        return false;

    const QRect bounds = tr.toRect().intersected(device->rect());
    if (bounds.isEmpty())
        return true;
    const double sx = image.width() / tr.width(), sy = image.height() / tr.height();
    thread_local std::vector<int> columns, rows;
    mapAxis(tr.x(), sx, bounds.left(), bounds.width(), image.width(), columns);
    mapAxis(tr.y(), sy, bounds.top(), bounds.height(), image.height(), rows);

    // start[c]: the first device column (from the left of `bounds`) sampling texel column c or
    // a later one, so a run of texels [c0, c1) covers device columns [start[c0], start[c1]).
    const int w = bounds.width(), sw = image.width();
    thread_local std::vector<int> start;
    start.assign(std::size_t(sw) + 1, w);
    for (int i = w - 1; i >= 0; --i) {
        const int c = columns[std::size_t(i)];
        start[c >= 0 ? std::size_t(c) : std::size_t(sw)] = i;  // past the source: after its end
    }
    for (int c = sw - 1; c >= 0; --c)
        start[std::size_t(c)] = std::min(start[std::size_t(c)], start[std::size_t(c) + 1]);

    // The painter's own buffer (begin() made the image's data its own).
    auto* bits = const_cast<uchar*>(device->constBits());
    const qsizetype dstStride = device->bytesPerLine();
    const int* col = columns.data();
    const int* first = start.data();
    for (int j = 0; j < bounds.height(); ++j) {
        const int sr = rows[std::size_t(j)];
        if (sr < 0)
            continue;
        const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(sr));
        auto* out = reinterpret_cast<std::uint32_t*>(bits + (bounds.top() + j) * dstStride) +
                    bounds.left();
        // Texel rasters are mostly transparent: runs of visible texels found by skipping
        // transparent ones eight at a time, and only their device pixels touched.
        int c = 0;
        while (c < sw) {
#if defined(__SSE2__)
            if (c + 8 <= sw) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + c));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + c + 4));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), _mm_setzero_si128())) ==
                    0xFFFF) {
                    c += 8;
                    continue;
                }
            }
#endif
            if (src[c] == 0) {
                ++c;
                continue;
            }
            const int c0 = c;
            while (c < sw && src[c] != 0)
                ++c;
            for (int i = first[c0], end = first[c]; i < end; ++i) {
                const std::uint32_t t = src[col[i]];
                out[i] = t >= 0xff000000u ? t : t + qtByteMul(out[i], 255u - (t >> 24));
            }
        }
    }
    return true;
}

}  // namespace grivvet
