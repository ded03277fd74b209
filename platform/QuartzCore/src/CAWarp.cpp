#include "CAWarp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Processors that have AVX2 blend four pixels at a time (chosen as the
// program runs; the build targets the plain instruction set).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CA_WARP_WIDE 1
#endif

namespace {

using Polygon = std::vector<CGPoint>;

// An affine function of device points: f(p) = a x + b y + c.
struct Affine {
    double a = 0, b = 0, c = 0;
    double operator()(CGPoint p) const { return a * p.x + b * p.y + c; }
};

// The part of a convex polygon where f >= 0.
Polygon keepWhere(const Polygon& in, const Affine& f) {
    Polygon out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        CGPoint a = in[i], b = in[(i + 1) % in.size()];
        double fa = f(a), fb = f(b);
        if (fa >= 0) out.push_back(a);
        if ((fa >= 0) != (fb >= 0)) {
            double t = fa / (fa - fb);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

double area(const Polygon& p) {
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const CGPoint& a = p[i];
        const CGPoint& b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// The least and greatest x of a polygon's points with ya <= y <= yb; false
// when it has none there.
bool spanWithin(const Polygon& polygon, double ya, double yb, double& lo, double& hi) {
    bool any = false;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const CGPoint& a = polygon[i];
        const CGPoint& b = polygon[(i + 1) % polygon.size()];
        // The part of the side from a to b within the band, as a range of t
        // along it.
        double from = 0, to = 1;
        if (a.y == b.y) {
            if (a.y < ya || a.y > yb) continue;
        } else {
            double ta = (ya - a.y) / (b.y - a.y), tb = (yb - a.y) / (b.y - a.y);
            from = std::max(from, std::min(ta, tb));
            to = std::min(to, std::max(ta, tb));
            if (from > to) continue;
        }
        for (double t : {from, to}) {
            double x = a.x + t * (b.x - a.x);
            lo = any ? std::min(lo, x) : x;
            hi = any ? std::max(hi, x) : x;
            any = true;
        }
    }
    return any;
}

// The plane's map and its inverse. depth(d) is 1 / w of the plane's point
// seen at device point d: affine in d, so the lines of equal depth are
// parallel lines on the device too.
struct Homography {
    std::array<double, 9> inverse;
    Affine depth;

    explicit Homography(const CAPlaneMap& m) : inverse(m.inverse()) { depth = {inverse[2], inverse[5], inverse[8]}; }
    bool valid() const {
        return std::all_of(inverse.begin(), inverse.end(), [](double v) { return std::isfinite(v); });
    }
};

// How far, in the source's pixels, a sampled position may be from the exact
// one, and the longest run of pixels stepped between exact positions.
constexpr double kStepError = 1.0 / 4;
constexpr int kLongestStep = 64;

// A source position in 16.16 fixed point, from one pixel left of and above
// the source's pixel (0, 0).
struct Fixed {
    int32_t u = 0, v = 0;
};

// A source position as numerators over a depth (see CAWarpDraw).
struct Position {
    double u, v, s;
    // False behind the eye, or too far beyond the source to step from.
    bool toFixed(Fixed& f) const {
        constexpr double kFar = 16384;
        if (!(s > 0)) return false;
        double x = u / s + 1, y = v / s + 1;
        if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) return false;
        // Positive, so that truncating rounds down.
        constexpr double kShift = kFar * 65536;
        f = {static_cast<int32_t>(static_cast<int64_t>((x + kFar) * 65536) - static_cast<int64_t>(kShift)),
             static_cast<int32_t>(static_cast<int64_t>((y + kFar) * 65536) - static_cast<int64_t>(kShift))};
        return true;
    }
};

// The blend of two rows of two premultiplied ARGB32 pixels each (top[0],
// top[1] over bottom[0], bottom[1]) at fractions fx and fy, in 128ths:
// vertically first (each channel at most 255 x 128), then horizontally, and
// rounded once at the end.
#if defined(__SSE2__)
// The weights of a fraction f in 128ths as eight 16-bit lanes: f in each, for
// the rows, and 128 - f beside f, for the columns.
struct alignas(16) CAWarpWeights {
    int16_t rows[128][8];
    int16_t columns[128][8];
    CAWarpWeights() {
        for (int f = 0; f < 128; ++f) {
            for (int lane = 0; lane < 8; ++lane) {
                rows[f][lane] = static_cast<int16_t>(f);
                columns[f][lane] = static_cast<int16_t>(lane % 2 ? f : 128 - f);
            }
        }
    }
};
const CAWarpWeights kCAWarpWeights;

inline uint32_t bilinear(const uint32_t* top, const uint32_t* bottom, uint32_t fx, uint32_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
    const __m128i lower = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
    // upper x (128 - fy) + lower x fy, as upper x 128 + (lower - upper) x fy
    // (within 16 signed bits all along).
    const __m128i rowWeight = _mm_load_si128(reinterpret_cast<const __m128i*>(kCAWarpWeights.rows[fy]));
    const __m128i column =
        _mm_add_epi16(_mm_slli_epi16(upper, 7), _mm_mullo_epi16(_mm_sub_epi16(lower, upper), rowWeight));
    // Each channel of the left pixel beside the same of the right one.
    const __m128i pairs = _mm_unpacklo_epi16(column, _mm_srli_si128(column, 8));
    __m128i blend = _mm_madd_epi16(pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(kCAWarpWeights.columns[fx])));
    blend = _mm_srli_epi32(_mm_add_epi32(blend, _mm_set1_epi32(1 << 13)), 14);
    blend = _mm_packs_epi32(blend, blend);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(blend, blend)));
}
#else
inline uint32_t bilinear(const uint32_t* top, const uint32_t* bottom, uint32_t fx, uint32_t fy) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto channel = [&](uint32_t p) { return (p >> shift) & 0xFF; };
        uint32_t left = channel(top[0]) * (128 - fy) + channel(bottom[0]) * fy;
        uint32_t right = channel(top[1]) * (128 - fy) + channel(bottom[1]) * fy;
        result |= ((left * (128 - fx) + right * fx + (1 << 13)) >> 14) << shift;
    }
    return result;
}
#endif

// Bilinear samples of a premultiplied ARGB32 image, clear beyond its edges.
struct Sampler {
    const uint32_t* pixels;
    int stride, width, height;

    uint32_t at(int x, int y) const {
        return x >= 0 && x < width && y >= 0 && y < height ? pixels[static_cast<std::ptrdiff_t>(y) * stride + x] : 0;
    }
    // Writes the sample at fixed position (tu, tv) to *p, unless it lies
    // wholly beyond the image.
    void put(uint32_t* p, int32_t tu, int32_t tv) const {
        if (tu <= 0 || tv <= 0 || tu >= (width + 1) << 16 || tv >= (height + 1) << 16) return;
        int x = (tu >> 16) - 1, y = (tv >> 16) - 1;
        auto fx = static_cast<uint32_t>(tu >> 9) & 127, fy = static_cast<uint32_t>(tv >> 9) & 127;
        if (x >= 0 && y >= 0 && x + 1 < width && y + 1 < height) {
            const uint32_t* top = pixels + static_cast<std::ptrdiff_t>(y) * stride + x;
            *p = bilinear(top, top + stride, fx, fy);
        } else {
            const uint32_t top[2] = {at(x, y), at(x + 1, y)}, bottom[2] = {at(x, y + 1), at(x + 1, y + 1)};
            *p = bilinear(top, bottom, fx, fy);
        }
    }
    // Whether every pixel sampled at fixed position (tu, tv) has all four
    // of its neighbours within the image.
    bool within(int32_t tu, int32_t tv) const {
        return tu >= 1 << 16 && tv >= 1 << 16 && tu < width << 16 && tv < height << 16;
    }
    // The samples at the positions (us[i], vs[i]), all within, to p[0 .. n).
    void rowWithin(uint32_t* p, int n, const int32_t* us, const int32_t* vs) const;
};

#if defined(CA_WARP_WIDE)
// The blends of two pixels whose four source pixels start at a and b, the
// first in the low half: as bilinear() does for one, lane for lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i blendTwo(const uint32_t* a, const uint32_t* b,
                                                                    std::ptrdiff_t rowStride, __m256i rows,
                                                                    __m256i columns) {
    __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    top = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(top), reinterpret_cast<const double*>(b)));
    __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + rowStride));
    bottom = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(bottom), reinterpret_cast<const double*>(b + rowStride)));
    // The next device row samples about a source row further down, whose
    // pixels a turned plane's rows meet here first: fetched ahead.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(a + rowStride) + 4 * rowStride),
                 _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(b + rowStride) + 4 * rowStride),
                 _MM_HINT_T0);
    const __m256i upper = _mm256_cvtepu8_epi16(top), lower = _mm256_cvtepu8_epi16(bottom);
    const __m256i column =
        _mm256_add_epi16(_mm256_slli_epi16(upper, 7), _mm256_mullo_epi16(_mm256_sub_epi16(lower, upper), rows));
    const __m256i blend = _mm256_madd_epi16(_mm256_unpacklo_epi16(column, _mm256_srli_si256(column, 8)), columns);
    return _mm256_srli_epi32(_mm256_add_epi32(blend, _mm256_set1_epi32(1 << 13)), 14);
}

// Sampler::rowWithin four pixels at a time; returns how many pixels it wrote
// (a multiple of four), leaving the rest.
[[gnu::target("avx2")]] int rowWide(const Sampler& sampler, uint32_t* p, int n, const int32_t* us, const int32_t* vs) {
    const std::ptrdiff_t rowStride = sampler.stride;
    const uint32_t* image = sampler.pixels;
    // Positions count from the pixel one left of and above (0, 0).
    const __m128i strideLanes = _mm_set1_epi32(sampler.stride), originLanes = _mm_set1_epi32(sampler.stride + 1);
    const __m128i fraction = _mm_set1_epi32(127), whole = _mm_set1_epi32(128);
    const __m256i firstTwo = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i lastTwo = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(us + i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vs + i));
        alignas(16) int32_t at[4];
        _mm_store_si128(
            reinterpret_cast<__m128i*>(at),
            _mm_sub_epi32(_mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(v, 16), strideLanes), _mm_srai_epi32(u, 16)),
                          originLanes));
        const __m128i fx = _mm_and_si128(_mm_srli_epi32(u, 9), fraction);
        const __m128i fy = _mm_and_si128(_mm_srli_epi32(v, 9), fraction);
        // Each pixel's weights as 16-bit lanes: 128 - fx beside fx, and fy twice.
        const __m256i columns = _mm256_castsi128_si256(_mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(fx, 16), whole), fx));
        const __m256i rows = _mm256_castsi128_si256(_mm_or_si128(_mm_slli_epi32(fy, 16), fy));
        const __m256i first =
            blendTwo(image + at[0], image + at[1], rowStride, _mm256_permutevar8x32_epi32(rows, firstTwo),
                     _mm256_permutevar8x32_epi32(columns, firstTwo));
        const __m256i last =
            blendTwo(image + at[2], image + at[3], rowStride, _mm256_permutevar8x32_epi32(rows, lastTwo),
                     _mm256_permutevar8x32_epi32(columns, lastTwo));
        // Packed, the lanes hold pixels 0, 2 | 1, 3.
        const __m256i packed = _mm256_packs_epi32(first, last);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(packed, packed), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}

bool hasWideBlend() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

void Sampler::rowWithin(uint32_t* p, int n, const int32_t* us, const int32_t* vs) const {
    int i = 0;
#if defined(CA_WARP_WIDE)
    static const bool wide = hasWideBlend();
    if (wide) i = rowWide(*this, p, n, us, vs);
#endif
    for (; i < n; ++i) {
        const uint32_t* top = pixels + ((vs[i] >> 16) - 1) * static_cast<std::ptrdiff_t>(stride) + ((us[i] >> 16) - 1);
        p[i] = bilinear(top, top + stride, static_cast<uint32_t>(us[i] >> 9) & 127,
                        static_cast<uint32_t>(vs[i] >> 9) & 127);
    }
}

// Writes the positions (u + i du, v + i dv) to (us[i], vs[i]) for i in
// [0, n), and may write up to three more of each.
inline void fillLine(int32_t* us, int32_t* vs, int n, int32_t u, int32_t v, int32_t du, int32_t dv) {
#if defined(__SSE2__)
    auto lanes = [](int32_t start, int32_t step) {
        const auto first = static_cast<uint32_t>(start), by = static_cast<uint32_t>(step);
        return _mm_setr_epi32(start, static_cast<int32_t>(first + by), static_cast<int32_t>(first + 2 * by),
                              static_cast<int32_t>(first + 3 * by));
    };
    __m128i pu = lanes(u, du), pv = lanes(v, dv);
    const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(4 * static_cast<uint32_t>(du)));
    const __m128i stepV = _mm_set1_epi32(static_cast<int32_t>(4 * static_cast<uint32_t>(dv)));
    for (int i = 0; i < n; i += 4, pu = _mm_add_epi32(pu, stepU), pv = _mm_add_epi32(pv, stepV)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(us + i), pu);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(vs + i), pv);
    }
#else
    for (int i = 0; i < n; ++i, u += du, v += dv) {
        us[i] = u;
        vs[i] = v;
    }
#endif
}

}  // namespace

void CAWarpDraw(cairo_surface_t* canvas, int x0, int y0, int x1, int y1, const CAWarpSource& source,
                const CAPlaneMap& map, const std::vector<CGPoint>& visible, std::vector<CAWarpRun>* written) {
    if (x1 <= x0 || y1 <= y0 || visible.size() < 3) return;
    Homography h(map);
    if (!h.valid()) return;
    // The plane as seen within the canvas, and a pixel beyond it, where the
    // polygon's antialiased edges still touch the canvas' pixels.
    Polygon seen = visible;
    seen = keepWhere(seen, {1, 0, 1.0 - x0});
    seen = keepWhere(seen, {-1, 0, x1 + 1.0});
    seen = keepWhere(seen, {0, 1, 1.0 - y0});
    seen = keepWhere(seen, {0, -1, y1 + 1.0});
    // Seen edge-on (or not at all): nothing to draw.
    if (seen.size() < 3 || area(seen) < 1e-6) return;

    cairo_surface_flush(canvas);
    cairo_surface_flush(source.image);
    unsigned char* out = cairo_image_surface_get_data(canvas);
    const unsigned char* in = cairo_image_surface_get_data(source.image);
    if (!out || !in) return;
    const int outStride = cairo_image_surface_get_stride(canvas) / 4;
    const Sampler sampler{reinterpret_cast<const uint32_t*>(in), cairo_image_surface_get_stride(source.image) / 4,
                          cairo_image_surface_get_width(source.image), cairo_image_surface_get_height(source.image)};

    // The source position sampled for device point d, in the source's
    // pixels and shifted by half a pixel so that its whole part is the
    // top-left pixel of the four it blends, is (u(d) / s(d), v(d) / s(d)),
    // with u, v and s affine in d: they step by a constant along a row.
    const std::array<double, 9>& m = h.inverse;
    const double shiftU = source.origin.x * source.scale + 0.5, shiftV = source.origin.y * source.scale + 0.5;
    const Affine u{source.scale * m[0] - shiftU * m[2], source.scale * m[3] - shiftU * m[5],
                   source.scale * m[6] - shiftU * m[8]};
    const Affine v{source.scale * m[1] - shiftV * m[2], source.scale * m[4] - shiftV * m[5],
                   source.scale * m[7] - shiftV * m[8]};
    const Affine& s = h.depth;
    // A row's positions, each with room for fillLine's last four.
    const int room = x1 - x0 + 4;
    std::vector<int32_t> positions(2 * static_cast<std::size_t>(room));

    for (int y = y0; y < y1; ++y) {
        // The pixels of the row that the polygon, smoothed, can touch.
        double lo = 0, hi = 0;
        if (!spanWithin(seen, y - 1.0, y + 2.0, lo, hi)) continue;
        const int from = std::max(x0, static_cast<int>(std::floor(lo)) - 1);
        const int to = std::min(x1, static_cast<int>(std::ceil(hi)) + 1);
        if (from >= to) continue;
        if (written) written->push_back({y - y0, from - x0, to - x0});
        uint32_t* row = reinterpret_cast<uint32_t*>(out) + static_cast<std::ptrdiff_t>(y - y0) * outStride - x0;
        const double cy = y + 0.5;
        auto at = [&](int x) {
            CGPoint d{x + 0.5, cy};
            return Position{u(d), v(d), s(d)};
        };
        // Along the row u / s bends by 2 k s' / s^3, k = u' s - u s' being
        // the same all along it, so a straight line between exact positions
        // n pixels apart is off by at most n^2 / 8 of that: n follows from
        // the row's least depth.
        Position start = at(from);
        const double bend =
            std::max(std::fabs(u.a * start.s - start.u * s.a), std::fabs(v.a * start.s - start.v * s.a)) *
            std::fabs(s.a);
        const double least = std::min(start.s, at(to).s);
        int steps = 1;
        if (least > 0) {
            double most = bend > 0 ? std::sqrt(4 * kStepError * least * least * least / bend) : kLongestStep;
            steps = static_cast<int>(std::clamp(most, 1.0, static_cast<double>(kLongestStep)));
        }
        const double perStep = 1.0 / steps;
        // The row's source positions first, then its samples: the runs
        // whose samples all lie within the source in stretches, sampled
        // together; the others (along the plane's edges) pixel by pixel.
        int32_t* us = positions.data();
        int32_t* vs = us + room;
        int stretch = from;
        auto sampleStretch = [&](int x) {
            if (x > stretch)
                sampler.rowWithin(row + stretch, x - stretch, us + (stretch - from), vs + (stretch - from));
        };
        Fixed a, b;
        bool exactStart = start.toFixed(a);
        for (int x = from; x < to;) {
            const int n = std::min(steps, to - x);
            const bool exactEnd = at(x + n).toFixed(b);
            if (exactStart && exactEnd) {
                // Linear between the exact ends (the depth is positive all
                // along, being positive at both).
                const double perPixel = n == steps ? perStep : 1.0 / n;
                const auto du = static_cast<int32_t>(static_cast<double>(static_cast<int64_t>(b.u) - a.u) * perPixel);
                const auto dv = static_cast<int32_t>(static_cast<double>(static_cast<int64_t>(b.v) - a.v) * perPixel);
                int32_t* ru = us + (x - from);
                int32_t* rv = vs + (x - from);
                fillLine(ru, rv, n, a.u, a.v, du, dv);
                // The positions lie on a line: with its ends all of it is within. Across the source's
                // edges, the pixels whose samples lie within still join the stretch; only the others are
                // sampled one by one.
                if (!sampler.within(a.u, a.v) || !sampler.within(ru[n - 1], rv[n - 1])) {
                    for (int i = 0; i < n; ++i) {
                        if (sampler.within(ru[i], rv[i])) continue;
                        sampleStretch(x + i);
                        sampler.put(row + x + i, ru[i], rv[i]);
                        stretch = x + i + 1;
                    }
                }
            } else {
                // Near the eye's plane or far beyond the source: exact, pixel by pixel.
                sampleStretch(x);
                for (int i = 0; i < n; ++i) {
                    Fixed f;
                    if (at(x + i).toFixed(f)) sampler.put(row + x + i, f.u, f.v);
                }
                stretch = x + n;
            }
            x += n;
            a = b;
            exactStart = exactEnd;
        }
        sampleStretch(to);
    }
    cairo_surface_mark_dirty(canvas);
}

cairo_surface_t* CAWarpWithBorder(cairo_surface_t* image) {
    int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    cairo_surface_t* bordered =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + 2 * kCAWarpBorder, height + 2 * kCAWarpBorder);
    cairo_t* cr = cairo_create(bordered);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, kCAWarpBorder, kCAWarpBorder);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(bordered);
    cairo_surface_destroy(image);
    return bordered;
}
