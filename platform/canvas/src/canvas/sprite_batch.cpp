#include "canvas/sprite_batch.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/painting.h"

namespace grivvet {

SpriteCell SpriteCell::centred(QRect source, QPointF centre, double scale, double angle,
                               QRgb color)
{
    SpriteCell c;
    c.source = source;
    c.scos = float(scale * std::cos(angle));
    c.ssin = float(scale * std::sin(angle));
    const double hw = source.width() / 2.0, hh = source.height() / 2.0;
    c.tx = float(centre.x() - (c.scos * hw - c.ssin * hh));
    c.ty = float(centre.y() - (c.ssin * hw + c.scos * hh));
    c.color = color;
    return c;
}

namespace {

// x * a / 255, rounded to nearest (as the vector paths do), on both byte pairs at once.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xff00ffu) * a + 0x800080u;
    t = ((t + ((t >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
    x = (x + ((x >> 8) & 0xff00ffu)) & 0xff00ff00u;
    return x | t;
}

inline std::uint32_t addSaturate(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = ((a >> shift) & 0xffu) + ((b >> shift) & 0xffu);
        out |= std::min<std::uint32_t>(s, 255u) << shift;
    }
    return out;
}

// Per-sprite colour as channel multipliers on a 0..256 scale (256 keeps a channel as it is).
// Colour multipliers never exceed the alpha one, so tinted pixels stay validly premultiplied.
struct Tint {
    std::uint16_t b, g, r, a;  // memory order of a pixel's channels
};

Tint makeTint(QRgb color, double opacity)
{
    constexpr double kInv255 = 1.0 / 255.0;
    const double a = std::clamp(qAlpha(color) * kInv255 * opacity, 0.0, 1.0);
    const double k = a * 256.0 * kInv255;
    const auto mul = [k](int c) { return std::uint16_t(c * k + 0.5); };
    return {mul(qBlue(color)), mul(qGreen(color)), mul(qRed(color)), mul(255)};
}

// The four multipliers as one 64-bit value in pixel channel order (b, g, r, a), for one-step
// broadcasts into vector lanes.
inline std::int64_t packedTint(const Tint& t)
{
    return std::int64_t(std::uint64_t(t.b) | (std::uint64_t(t.g) << 16) |
                        (std::uint64_t(t.r) << 32) | (std::uint64_t(t.a) << 48));
}

inline std::uint32_t applyTint(std::uint32_t t, const Tint& tint)
{
    const std::uint32_t r = (((t >> 16) & 0xffu) * tint.r) >> 8;
    const std::uint32_t g = (((t >> 8) & 0xffu) * tint.g) >> 8;
    const std::uint32_t b = ((t & 0xffu) * tint.b) >> 8;
    const std::uint32_t a = ((t >> 24) * tint.a) >> 8;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

template <BlendMode Mode>
inline void blendPixel(std::uint32_t& d, std::uint32_t s)
{
    const std::uint32_t sa = s >> 24;
    if (sa == 0)
        return;
    if constexpr (Mode == BlendMode::Plus) {
        d = addSaturate(d, s);
    } else if constexpr (Mode == BlendMode::DstOut) {
        d = byteMul(d, 255u - sa);
    } else {
        d = sa == 255 ? s : s + byteMul(d, 255u - sa);
    }
}

// Tints texels and blends them onto destination pixels, four at a time where SSE2 is there.
// Zero texels leave their pixels exactly as they are.
template <BlendMode Mode>
class Blender {
public:
    explicit Blender(const Tint& tint) : tint_(tint)
    {
#if defined(__SSE2__)
        tintv_ = _mm_set1_epi64x(packedTint(tint));
#endif
    }

    void one(std::uint32_t& d, std::uint32_t t) const
    {
        if (t != 0)
            blendPixel<Mode>(d, applyTint(t, tint_));
    }

    void four(std::uint32_t* d, std::uint32_t t0, std::uint32_t t1, std::uint32_t t2,
              std::uint32_t t3) const
    {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i t = _mm_set_epi32(int(t3), int(t2), int(t1), int(t0));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i slo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), tintv_), 8);
        const __m128i shi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), tintv_), 8);
        const __m128i lo = blend2(slo, _mm_unpacklo_epi8(dv, zero));
        const __m128i hi = blend2(shi, _mm_unpackhi_epi8(dv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
#else
        one(d[0], t0);
        one(d[1], t1);
        one(d[2], t2);
        one(d[3], t3);
#endif
    }

private:
#if defined(__SSE2__)
    // x / 255, rounded, for 16-bit lanes holding products of two bytes.
    static __m128i div255(__m128i x)
    {
        x = _mm_add_epi16(x, _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    }
    // Two tinted pixels (16-bit lanes) onto two destination pixels.
    static __m128i blend2(__m128i s, __m128i d)
    {
        if constexpr (Mode == BlendMode::Plus) {
            return _mm_add_epi16(s, d);  // saturated by the final pack
        } else {
            const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
            const __m128i kept = div255(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), sa)));
            if constexpr (Mode == BlendMode::DstOut)
                return kept;
            else
                return _mm_add_epi16(s, kept);
        }
    }
    __m128i tintv_;
#endif
    Tint tint_;
};


#if defined(__x86_64__) && defined(__GNUC__)
#define GRIVVET_BLIT_AVX2 1

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool avx2Allowed = true;  // tests turn it off to cover the SSE2 path

__attribute__((target("avx2"))) inline __m256i div255x16(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

template <BlendMode Mode>
__attribute__((target("avx2"))) inline __m256i blend16x8(__m256i s, __m256i d)
{
    if constexpr (Mode == BlendMode::Plus) {
        return _mm256_add_epi16(s, d);  // saturated by the final pack
    } else {
        const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
        const __m256i kept =
            div255x16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), sa)));
        if constexpr (Mode == BlendMode::DstOut)
            return kept;
        else
            return _mm256_add_epi16(s, kept);
    }
}

// Eight pixels per step: texel coordinates stepped in 32-bit lanes, texels fetched with one
// masked gather, tinted and blended in 16-bit lanes. Handles count rounded down to a multiple of
// eight and returns how many pixels it did; u and v come back advanced past them.
template <BlendMode Mode>
__attribute__((target("avx2"))) int blendRunAvx2(std::uint32_t* out, int count, std::int32_t& u,
                                                 std::int32_t& v, std::int32_t dux,
                                                 std::int32_t dvx, const std::uint32_t* cell,
                                                 int srcStride, int w, int h, const Tint& tint)
{
    const int groups = count / 8;
    if (groups == 0)
        return 0;
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i uv = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dux)));
    __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dvx)));
    const __m256i du8 = _mm256_set1_epi32(dux * 8), dv8 = _mm256_set1_epi32(dvx * 8);
    const __m256i wv = _mm256_set1_epi32(w), hv = _mm256_set1_epi32(h);
    const __m256i minus1 = _mm256_set1_epi32(-1);
    const __m256i stride = _mm256_set1_epi32(srcStride);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tintv = _mm256_set1_epi64x(packedTint(tint));
    for (int g = 0; g < groups; ++g) {
        const __m256i iu = _mm256_srai_epi32(uv, 16), iv = _mm256_srai_epi32(vv, 16);
        // -1 < i < limit, per axis.
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(iu, minus1), _mm256_cmpgt_epi32(wv, iu)),
            _mm256_and_si256(_mm256_cmpgt_epi32(iv, minus1), _mm256_cmpgt_epi32(hv, iv)));
        uv = _mm256_add_epi32(uv, du8);
        vv = _mm256_add_epi32(vv, dv8);
        if (_mm256_testz_si256(inside, inside))
            continue;
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(iv, stride), iu);
        const __m256i t = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(cell),
                                                      index, inside, 4);
        if (_mm256_testz_si256(t, t))
            continue;
        std::uint32_t* d = out + g * 8;
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        const __m256i slo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), tintv), 8);
        const __m256i shi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), tintv), 8);
        const __m256i lo = blend16x8<Mode>(slo, _mm256_unpacklo_epi8(dv, zero));
        const __m256i hi = blend16x8<Mode>(shi, _mm256_unpackhi_epi8(dv, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
    }
    u += dux * 8 * groups;
    v += dvx * 8 * groups;
    return groups * 8;
}
#endif

inline int floorInt(double x)
{
    const int i = int(x);
    return i - (x < double(i));
}

inline std::int64_t floorInt64(double x)
{
    const auto i = std::int64_t(x);
    return i - (x < double(i));
}

inline std::int64_t roundInt64(double x) { return floorInt64(x + 0.5); }

inline int ceilInt(double x)
{
    const int i = int(x);
    return i + (x > double(i));
}

template <BlendMode Mode>
void blitOne(std::uint32_t* dst, int dstStride, int dstW, int dstH, const std::uint32_t* src,
             int srcStride, const SpriteCell& c, const Tint& tint)
{
    const int w = c.source.width(), h = c.source.height();
    const double s2 = double(c.scos) * c.scos + double(c.ssin) * c.ssin;
    if (w <= 0 || h <= 0 || s2 < 1e-12)
        return;
    // Destination bounds from the four corners, cut to the target.
    const double xs[4] = {c.tx, c.tx + c.scos * w, c.tx - c.ssin * h, c.tx + c.scos * w - c.ssin * h};
    const double ys[4] = {c.ty, c.ty + c.ssin * w, c.ty + c.scos * h, c.ty + c.ssin * w + c.scos * h};
    const double minX = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    const double maxX = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
    const double minY = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
    const double maxY = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
    if (maxX <= 0 || maxY <= 0 || minX >= dstW || minY >= dstH)
        return;
    const int x0 = std::max(0, floorInt(minX));
    const int x1 = std::min(dstW, ceilInt(maxX));
    const int y0 = std::max(0, floorInt(minY));
    const int y1 = std::min(dstH, ceilInt(maxY));
    if (y0 >= y1 || x0 >= x1)
        return;

    // Inverse map in 16.16 fixed point, stepped per pixel and per row:
    //   u = (scos (x - tx) + ssin (y - ty)) / s2,  v = (-ssin (x - tx) + scos (y - ty)) / s2
    // sampled at pixel centres.
    constexpr double kOne = 65536.0;
    const double invS2 = 1.0 / s2;
    const double iux = c.scos * invS2, iuy = c.ssin * invS2;
    const double ivx = -c.ssin * invS2, ivy = c.scos * invS2;
    const double px = x0 + 0.5 - c.tx, py = y0 + 0.5 - c.ty;
    std::int64_t uRow = floorInt64((iux * px + iuy * py) * kOne);
    std::int64_t vRow = floorInt64((ivx * px + ivy * py) * kOne);
    const std::int64_t dux = roundInt64(iux * kOne), duy = roundInt64(iuy * kOne);
    const std::int64_t dvx = roundInt64(ivx * kOne), dvy = roundInt64(ivy * kOne);
    const auto uw = std::uint64_t(w), vh = std::uint64_t(h);

    const std::uint32_t* cell = src + std::ptrdiff_t(c.source.y()) * srcStride + c.source.x();
    const int n = x1 - x0;
    // Per row, the pixels whose u (and v) fall inside the cell form one interval, found from
    // the row's start value and the per-pixel step (the gather still checks every texel).
    const double limU = double(w) * kOne, limV = double(h) * kOne;
    // One division for both reciprocals.
    double invU = 0.0, invV = 0.0;
    if (dux != 0 && dvx != 0) {
        const double r = 1.0 / (double(dux) * double(dvx));
        invU = double(dvx) * r;
        invV = double(dux) * r;
    } else if (dux != 0) {
        invU = 1.0 / double(dux);
    } else if (dvx != 0) {
        invV = 1.0 / double(dvx);
    }
    const auto narrow = [n](double start, double inv, double limit, int& lo, int& hi) {
        if (inv == 0.0) {
            if (start < 0.0 || start >= limit)
                hi = lo;
            return;
        }
        double a = -start * inv, b = (limit - start) * inv;
        if (a > b)
            std::swap(a, b);
        // Values step exactly (integer increments), so the bounds are exact but for the
        // rounding of the division: floor(a) and floor(b) + 1 include every pixel inside.
        lo = std::max(lo, floorInt(std::clamp(a, -1.0, double(n))));
        hi = std::min(hi, floorInt(std::clamp(b, -1.0, double(n))) + 1);
    };
    const Blender<Mode> blender(tint);
#if defined(GRIVVET_BLIT_AVX2)
    const bool wide = avx2Allowed && cpuHasAvx2();
#else
    const bool wide = false;
#endif
    const auto fetch = [&](std::int64_t& u, std::int64_t& v) -> std::uint32_t {
        // Negative values turn huge as unsigned: one compare per axis.
        const auto iu = std::uint64_t(u >> 16), iv = std::uint64_t(v >> 16);
        u += dux;
        v += dvx;
        return iu < uw && iv < vh ? cell[std::ptrdiff_t(iv) * srcStride + std::ptrdiff_t(iu)] : 0u;
    };
    for (int y = y0; y < y1; ++y, uRow += duy, vRow += dvy) {
        int lo = 0, hi = n;
        narrow(double(uRow), invU, limU, lo, hi);
        narrow(double(vRow), invV, limV, lo, hi);
        if (lo >= hi)
            continue;
        // Round the run up to whole groups of four (zero texels leave pixels as they are) and
        // keep it inside the row.
        int start = x0 + lo, count = hi - lo;
        if (dstW >= 4) {
            const int group = wide && dstW >= 8 ? 8 : 4;
            count = std::min((count + group - 1) & ~(group - 1), dstW & ~(group - 1));
            start = std::clamp(start, 0, dstW - count);
        }
        const int first = start - x0;
        std::int64_t u = uRow + dux * first, v = vRow + dvx * first;
        std::uint32_t* out = dst + std::ptrdiff_t(y) * dstStride + start;
        int i = 0;
#if defined(GRIVVET_BLIT_AVX2)
        // 32-bit lanes: only when no lane of the run can overflow.
        constexpr std::int64_t kLimit = std::int64_t(1) << 30;
        if (wide && count >= 8 && std::abs(u) < kLimit &&
            std::abs(v) < kLimit && std::abs(dux) * (count + 8) < kLimit &&
            std::abs(dvx) * (count + 8) < kLimit && w < 32768 && h < 32768) {
            auto u32 = std::int32_t(u), v32 = std::int32_t(v);
            i = blendRunAvx2<Mode>(out, count, u32, v32, std::int32_t(dux), std::int32_t(dvx),
                                   cell, srcStride, w, h, tint);
            u = u32;
            v = v32;
        }
#endif
        for (; i + 4 <= count; i += 4) {
            const std::uint32_t t0 = fetch(u, v), t1 = fetch(u, v), t2 = fetch(u, v),
                                t3 = fetch(u, v);
            if ((t0 | t1 | t2 | t3) != 0)
                blender.four(out + i, t0, t1, t2, t3);
        }
        for (; i < count; ++i)
            blender.one(out[i], fetch(u, v));
    }
}

}  // namespace

namespace detail {
void setBlitterWideVectors(bool allowed)
{
#if defined(GRIVVET_BLIT_AVX2)
    avx2Allowed = allowed;
#else
    (void)allowed;
#endif
}
}  // namespace detail

void blitSprites(QImage& target, const QImage& atlas, std::span<const SpriteCell> cells,
                 BlendMode mode, double opacity)
{
    if (target.isNull() || atlas.isNull() || cells.empty())
        return;
    if (target.format() != QImage::Format_ARGB32_Premultiplied)
        target.convertTo(QImage::Format_ARGB32_Premultiplied);
    const QImage src = atlas.format() == QImage::Format_ARGB32_Premultiplied
                           ? atlas
                           : atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto* dst = reinterpret_cast<std::uint32_t*>(target.bits());
    const int dstStride = int(target.bytesPerLine() / 4);
    const auto* s = reinterpret_cast<const std::uint32_t*>(src.constBits());
    const int srcStride = int(src.bytesPerLine() / 4);
    const QRect atlasRect = src.rect();
    const int dstW = target.width(), dstH = target.height();
    // Sprites land at scattered places: ask for the rows of a sprite a few places ahead while
    // this one blends, so their cache misses overlap with work.
    constexpr std::size_t kAhead = 6;
    const auto prefetch = [&](const SpriteCell& next) {
        const double reach = (std::abs(next.scos) + std::abs(next.ssin)) *
                             std::max(next.source.width(), next.source.height());
        const int x = std::clamp(int(next.tx), 0, dstW - 1);
        const int xEnd = std::clamp(int(next.tx + (next.scos >= 0 ? reach : -reach)), 0, dstW - 1);
        const int yStart = std::clamp(int(next.ty - reach), 0, dstH - 1);
        const int yEnd = std::clamp(int(next.ty + reach), 0, dstH - 1);
        const int xa = std::min(x, xEnd), xb = std::max(x, xEnd);
        for (int y = yStart; y <= yEnd; ++y) {
            __builtin_prefetch(dst + std::ptrdiff_t(y) * dstStride + xa, 1);
            __builtin_prefetch(dst + std::ptrdiff_t(y) * dstStride + xb, 1);
        }
    };
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const SpriteCell& c = cells[k];
        if (k + kAhead < cells.size())
            prefetch(cells[k + kAhead]);
        SpriteCell cell = c;
        {
            const int l = std::max(c.source.left(), 0), t = std::max(c.source.top(), 0);
            const int r = std::min(c.source.left() + c.source.width(), atlasRect.width());
            const int b = std::min(c.source.top() + c.source.height(), atlasRect.height());
            if (r <= l || b <= t)
                continue;
            cell.source = QRect(l, t, r - l, b - t);
        }
        const Tint tint = makeTint(c.color, opacity);
        if (tint.a == 0)
            continue;
        switch (mode) {
        case BlendMode::Plus:
            blitOne<BlendMode::Plus>(dst, dstStride, dstW, dstH, s, srcStride,
                                     cell, tint);
            break;
        case BlendMode::DstOut:
            blitOne<BlendMode::DstOut>(dst, dstStride, dstW, dstH, s,
                                       srcStride, cell, tint);
            break;
        default:
            blitOne<BlendMode::SrcOver>(dst, dstStride, dstW, dstH, s,
                                        srcStride, cell, tint);
            break;
        }
    }
}

namespace {

// Tinted copies of atlas cells, keyed by (atlas, cell, colour); cleared when it grows large.
QImage tintedCell(const QImage& atlas, QRect source, QRgb color)
{
    struct Key {
        qint64 atlas;
        int x, y, w, h;
        QRgb color;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            return std::hash<qint64>()(k.atlas) ^ (std::size_t(k.x) * 73856093u) ^
                   (std::size_t(k.y) * 19349663u) ^ (std::size_t(k.w) << 20) ^
                   (std::size_t(k.h) << 8) ^ (std::size_t(k.color) * 83492791u);
        }
    };
    static std::unordered_map<Key, QImage, KeyHash> cache;
    const Key key{atlas.cacheKey(), source.x(), source.y(), source.width(), source.height(), color};
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    if (cache.size() > 4096)
        cache.clear();
    QImage cell(source.size(), QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    SpriteCell c;
    c.source = source;
    c.tx = 0;
    c.ty = 0;
    c.color = qRgba(qRed(color), qGreen(color), qBlue(color), 255);
    blitSprites(cell, atlas, std::span<const SpriteCell>(&c, 1), BlendMode::Src);
    cache.emplace(key, cell);
    return cell;
}

}  // namespace

void drawSprites(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                 BlendMode mode, double opacity)
{
    PainterSave save(painter);
    setPixelArtHints(painter);
    const QTransform base = painter.worldTransform();
    const double baseOpacity = painter.opacity() * opacity;
    for (const SpriteCell& c : cells) {
        const QRgb rgb = c.color | 0xFF000000u;
        const double alpha = qAlpha(c.color) / 255.0;
        painter.setWorldTransform(QTransform(c.scos, c.ssin, -c.ssin, c.scos, c.tx, c.ty) * base);
        painter.setOpacity(baseOpacity * alpha);
        const QRectF target(QPointF(0, 0), QSizeF(c.source.size()));
        if (rgb == 0xFFFFFFFFu)
            drawImageBlended(painter, target, atlas, QRectF(c.source), mode);
        else
            drawImageBlended(painter, target, tintedCell(atlas, c.source, rgb), mode);
    }
}

}  // namespace grivvet
