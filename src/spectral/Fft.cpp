// Decimation-in-frequency FFT, natural order in and out.
//
// The radix-2 stage with span d (d = n, n/2, ..., 2), offset j < d/2, twiddle w = exp(i s 2 pi j /
// d) (s = -1 forward, +1 inverse) is, for p = b + j (b = 0, d, 2d, ...), q = p + d/2:
//   x[p] <- x[p] + x[q],   x[q] <- (x[p] - x[q]) w.
// Three such stages (spans d, d/2, d/4) are done at once as one radix-8 pass, two as a radix-4
// pass: the twiddles of the inner stages are the eighth and quarter roots of unity (1, -i s,
// (1 - i s)/sqrt 2, ...) applied inside the butterfly, and the offset-dependent factors are
// gathered into one multiplication per output, by w_d^(j rev(p)) for the output at local position
// p (rev reverses the bits of p). That is the same transform with fewer multiplications; the
// output is in the same bit-reversed order, so the reordering afterwards is unchanged. A length
// 2^m takes one radix-2 or radix-4 pass first when m is not a multiple of 3, then radix-8 passes;
// the last pass (span 8) has no twiddles. The inverse then scales by 1/n.
//
// The 3D transform runs the same arithmetic on B lines at once (B = 8 or 16): a batch buffer
// holds element k of lane l at [k * B + l] (plus a gap every 32 elements against cache-set
// conflicts), so every butterfly works on whole vectors of lanes. Y and Z lines are runs of B
// neighbouring x: the first pass reads them, the last writes them back, undoing the bit reversal
// and scaling by 1/n on the way. Short X rows go through 8 x 8 transposes into the buffer; on
// processors with AVX-512, X rows of 64 and more are instead transformed one at a time along the
// line, offsets j .. j + 7 of a pass in one register (per-lane twiddles), the last pass
// regrouping 8 x 8 elements. Planes are transformed along X and Y while they sit in cache, then
// the volume along Z. Every line meets the same operations in the same order as in Fft() (one
// Butterfly template serves all), without FMA contraction, so the result does not depend on the
// batch, the kernel, the thread count or the instruction set chosen at run time.

#include "spectral/Fft.h"

#include "platform/TextFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// Twiddle of stage span d at offset j; s = -1 forward, +1 inverse.
inline void Twiddle(double s, int j, int d, double& c, double& t)
{
    double phi = s * 2.0 * kPi * j / d;
    c = std::cos(phi);
    t = std::sin(phi);
}

// log2(n) when n is a power of two >= 2, otherwise -1.
int Log2Exact(int n)
{
    if (n < 2)
        return -1;
    int m = 0;
    for (int h = n / 2; h > 0; h /= 2)
        ++m;
    return n == (1 << m) ? m : -1;
}

// One pass of the kernel: radix 2, 4 or 8 over span d.
struct Pass {
    int radix = 2;
    int d = 2;
    std::size_t twiddles = 0;     // first (cos, sin) pair of this pass in the plan's table
    std::size_t lineTwiddles = 0; // first double of this pass in the plan's per-lane table
};

// The passes for a length 2^m: radix 2 or 4 first when m is not a multiple of 3, then radix 8.
int PassList(int n, Pass (&passes)[32])
{
    const int m = Log2Exact(n);
    int count = 0, d = n;
    auto add = [&](int radix) {
        passes[count].radix = radix;
        passes[count].d = d;
        ++count;
        d /= radix;
    };
    if (m % 3 == 1)
        add(2);
    else if (m % 3 == 2)
        add(4);
    while (d >= 8)
        add(8);
    return count;
}

// Exponent multipliers of the outer twiddles of the outputs at local positions 1 .. radix - 1:
// the bit-reversed position.
constexpr int kRev8[7] = {4, 2, 6, 1, 5, 3, 7};
constexpr int kRev8All[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // rev3(k)
constexpr int kRev4[3] = {2, 1, 3};
constexpr int kRev2[1] = {1};

inline const int* RevFor(int radix)
{
    return radix == 8 ? kRev8 : radix == 4 ? kRev4 : kRev2;
}

// The outer twiddles of pass offset j: (cos, sin) of w_d^(j rev(p)) for p = 1 .. radix - 1.
inline void PassTwiddles(double s, const Pass& pass, int j, double* cs)
{
    const int* rev = RevFor(pass.radix);
    for (int p = 0; p < pass.radix - 1; ++p)
        Twiddle(s, j * rev[p], pass.d, cs[2 * p], cs[2 * p + 1]);
}

// cos(pi/4), the magnitude of both parts of the eighth roots of unity.
constexpr double kC8 = 0.70710678118654752440;

// A complex value of T (double, or a vector of lanes). Only ever inlined, so the vector-return
// ABI note of the compiler does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename T> struct Cx {
    T r, i;
};

template <typename T> [[gnu::always_inline]] inline Cx<T> Add(const Cx<T>& a, const Cx<T>& b)
{
    return {a.r + b.r, a.i + b.i};
}
template <typename T> [[gnu::always_inline]] inline Cx<T> Sub(const Cx<T>& a, const Cx<T>& b)
{
    return {a.r - b.r, a.i - b.i};
}
// u w with w = (c, t): the product as the radix-2 butterfly forms it. W is double (one twiddle
// for all lanes) or T (a twiddle per lane).
template <typename T, typename W>
[[gnu::always_inline]] inline Cx<T> Rotate(const Cx<T>& u, const W& c, const W& t)
{
    return {u.r * c - u.i * t, u.r * t + u.i * c};
}
// u (i s): exact.
template <typename T, bool Inv> [[gnu::always_inline]] inline Cx<T> RotateQuarter(const Cx<T>& u)
{
    if constexpr (Inv)
        return {-u.i, u.r};
    else
        return {u.i, -u.r};
}
// u (1 + i s) / sqrt 2, the first eighth root.
template <typename T, bool Inv> [[gnu::always_inline]] inline Cx<T> RotateEighth(const Cx<T>& u)
{
    if constexpr (Inv)
        return {(u.r - u.i) * kC8, (u.i + u.r) * kC8};
    else
        return {(u.r + u.i) * kC8, (u.i - u.r) * kC8};
}
// u (-1 + i s) / sqrt 2, the third eighth root.
template <typename T, bool Inv>
[[gnu::always_inline]] inline Cx<T> RotateThreeEighths(const Cx<T>& u)
{
    if constexpr (Inv)
        return {(-u.r - u.i) * kC8, (u.r - u.i) * kC8};
    else
        return {(u.i - u.r) * kC8, (-u.r - u.i) * kC8};
}

template <typename T> [[gnu::always_inline]] inline T Load(const double* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T> [[gnu::always_inline]] inline void Store(double* p, const T& v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Where element k of B lanes starts in a batch buffer: k * B, plus one cache line (8 doubles)
// after every 32 elements when the lanes are more than one. The radix-8 butterfly reads eight
// elements a power of two apart; without the gaps they would all fall into the same cache set
// and evict each other. Lines (B = 1) are not padded.
template <int B> [[gnu::always_inline]] inline std::size_t Slot(int k)
{
    return static_cast<std::size_t>(k) * B + (B > 1 ? static_cast<std::size_t>(k >> 5) * 8 : 0);
}

// Doubles in a batch buffer of n elements of B lanes, and 64 bytes to align its start.
inline std::size_t BatchDoubles(int n, int B)
{
    return static_cast<std::size_t>(n) * B + static_cast<std::size_t>(n / 32 + 1) * 8 + 8;
}
inline double* Aligned(double* v)
{
    const auto p = reinterpret_cast<std::uintptr_t>(v);
    return v + ((64 - p % 64) % 64) / sizeof(double);
}

// Element k, lanes g .. g + W - 1, of a batch buffer (element k of lane l at Slot(k) + l).
template <typename T, int B> struct BufferAccess {
    double* re;
    double* im;
    [[gnu::always_inline]] Cx<T> Load(int k, int g) const
    {
        const std::size_t at = Slot<B>(k) + g;
        return {::Load<T>(re + at), ::Load<T>(im + at)};
    }
    [[gnu::always_inline]] void Store(int k, int g, const Cx<T>& v) const
    {
        const std::size_t at = Slot<B>(k) + g;
        ::Store<T>(re + at, v.r), ::Store<T>(im + at, v.i);
    }
};

// The butterfly of one radix-R pass at one offset, in place: x[m] is the input at local position
// m, then the output at local position m, before the outer twiddles. Every kernel calls this one,
// so every line meets the same operations in the same order.
template <int R, typename T, bool Inv> [[gnu::always_inline]] inline void Butterfly(Cx<T> (&x)[R])
{
    if constexpr (R == 2) {
        const Cx<T> y0 = Add(x[0], x[1]);
        x[1] = Sub(x[0], x[1]);
        x[0] = y0;
    } else if constexpr (R == 4) {
        const Cx<T> a0 = Add(x[0], x[2]), a1 = Add(x[1], x[3]);
        const Cx<T> d0 = Sub(x[0], x[2]);
        const Cx<T> d1 = RotateQuarter<T, Inv>(Sub(x[1], x[3]));
        x[0] = Add(a0, a1), x[1] = Sub(a0, a1);
        x[2] = Add(d0, d1), x[3] = Sub(d0, d1);
    } else {
        // span d: pairs (m, m + 4), the differences turned by the eighth roots
        const Cx<T> a0 = Add(x[0], x[4]), a1 = Add(x[1], x[5]);
        const Cx<T> a2 = Add(x[2], x[6]), a3 = Add(x[3], x[7]);
        const Cx<T> d0 = Sub(x[0], x[4]);
        const Cx<T> d1 = RotateEighth<T, Inv>(Sub(x[1], x[5]));
        const Cx<T> d2 = RotateQuarter<T, Inv>(Sub(x[2], x[6]));
        const Cx<T> d3 = RotateThreeEighths<T, Inv>(Sub(x[3], x[7]));
        // span d/2 in each half: pairs (0, 2) and (1, 3), the second turned by i s
        const Cx<T> b0 = Add(a0, a2), b1 = Add(a1, a3);
        const Cx<T> b2 = Sub(a0, a2), b3 = RotateQuarter<T, Inv>(Sub(a1, a3));
        const Cx<T> c0 = Add(d0, d2), c1 = Add(d1, d3);
        const Cx<T> c2 = Sub(d0, d2), c3 = RotateQuarter<T, Inv>(Sub(d1, d3));
        // span d/4: neighbours
        x[0] = Add(b0, b1), x[1] = Sub(b0, b1), x[2] = Add(b2, b3), x[3] = Sub(b2, b3);
        x[4] = Add(c0, c1), x[5] = Sub(c0, c1), x[6] = Add(c2, c3), x[7] = Sub(c2, c3);
    }
}

// The outer twiddles of one offset on outputs 1 .. R - 1, cs holding R - 1 (cos, sin) pairs.
template <int R, typename T>
[[gnu::always_inline]] inline void RotateOutputs(Cx<T> (&y)[R], const double* cs)
{
#pragma GCC unroll 8
    for (int p = 1; p < R; ++p)
        y[p] = Rotate(y[p], cs[2 * (p - 1)], cs[2 * (p - 1) + 1]);
}

// One pass over lines of n elements, W lanes per T, B lanes in all: reads element k through
// src.Load(k, g), writes it through dst.Store(k, g, v). twiddles(j, cs) gives the outer twiddles
// of offset j, in cs or in a table it points to (offset 0 needs none).
template <int R, typename T, int W, int B, bool Inv, typename Src, typename Dst, typename Twiddles>
[[gnu::always_inline]] inline void RunPass(const Src& src, const Dst& dst, int n, int d,
                                           Twiddles twiddles)
{
    const int e = d / R;
    double room[2 * (R - 1)];
    for (int j = 0; j < e; ++j) {
        const bool rotate = j != 0;
        const double* cs = rotate ? twiddles(j, room) : room;
        for (int b = 0; b < n; b += d) {
            const int at = b + j;
            for (int g = 0; g < B; g += W) {
                Cx<T> x[R];
#pragma GCC unroll 8
                for (int m = 0; m < R; ++m)
                    x[m] = src.Load(at + m * e, g);
                Butterfly<R, T, Inv>(x);
                if (rotate)
                    RotateOutputs<R>(x, cs);
#pragma GCC unroll 8
                for (int m = 0; m < R; ++m)
                    dst.Store(at + m * e, g, x[m]);
            }
        }
    }
}

template <typename T, int W, int B, bool Inv, typename Src, typename Dst, typename Twiddles>
[[gnu::always_inline]] inline void RunPassOfRadix(const Pass& pass, const Src& src, const Dst& dst,
                                                  int n, Twiddles tw)
{
    if (pass.radix == 8)
        RunPass<8, T, W, B, Inv>(src, dst, n, pass.d, tw);
    else if (pass.radix == 4)
        RunPass<4, T, W, B, Inv>(src, dst, n, pass.d, tw);
    else
        RunPass<2, T, W, B, Inv>(src, dst, n, pass.d, tw);
}

// All passes of a line length, the first reading through first, the last writing through last,
// the others working in buf; the output is in bit-reversed order (last.Store(k) receives
// bit-reversed element k).
template <typename T, int W, int B, bool Inv, typename First, typename Last, typename TwiddlesOf>
[[gnu::always_inline]] inline void RunPasses(const First& first, const BufferAccess<T, B>& buf,
                                             const Last& last, int n, const Pass* passes, int count,
                                             TwiddlesOf twiddlesOf)
{
    for (int k = 0; k < count; ++k) {
        const Pass& pass = passes[k];
        auto tw = [&](int j, double* room) { return twiddlesOf(pass, j, room); };
        if (count == 1)
            RunPassOfRadix<T, W, B, Inv>(pass, first, last, n, tw);
        else if (k == 0)
            RunPassOfRadix<T, W, B, Inv>(pass, first, buf, n, tw);
        else if (k == count - 1)
            RunPassOfRadix<T, W, B, Inv>(pass, buf, last, n, tw);
        else
            RunPassOfRadix<T, W, B, Inv>(pass, buf, buf, n, tw);
    }
}

// Shortest line the 3D transform takes eight offsets at a time along the line: the last pass
// then regroups blocks of eight 8 x 8 elements.
constexpr int kLineMin = 64;

// Everything one line length needs; kept per length and direction (PlanFor).
struct LinePlan {
    int n = 0;
    int inverse = 0;
    double scale = 1.0; // 1 forward, 1/n inverse
    Pass passes[32];
    int passCount = 0;
    std::vector<double> twiddles; // per pass, per offset j: radix - 1 (cos, sin) pairs
    // The same twiddles for offsets j0 .. j0 + 7 side by side, for a line transformed eight
    // offsets at a time: per pass but the last, per j0 = 0, 8, ..., per output p: eight cosines,
    // then eight sines. Only for lengths of kLineMin and more.
    std::vector<double> lineTwiddles;
    std::vector<int> rev; // bit-reversed index of every k

    LinePlan(int length, int inverse) : n(length), inverse(inverse)
    {
        const double s = inverse ? 1.0 : -1.0;
        scale = inverse ? 1.0 / n : 1.0;
        passCount = PassList(n, passes);
        std::size_t size = 0;
        for (int k = 0; k < passCount; ++k) {
            passes[k].twiddles = size;
            size +=
                static_cast<std::size_t>(passes[k].d / passes[k].radix) * 2 * (passes[k].radix - 1);
        }
        twiddles.resize(size);
        for (int k = 0; k < passCount; ++k) {
            const Pass& pass = passes[k];
            const int pairs = pass.radix - 1;
            for (int j = 0; j < pass.d / pass.radix; ++j)
                PassTwiddles(s, pass, j, twiddles.data() + pass.twiddles + 2 * pairs * j);
        }
        if (n >= kLineMin)
            FillLineTwiddles();
        // the same swap sequence as the in-place reordering of Fft()
        rev.resize(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            rev[k] = k;
        int j = n / 2;
        for (int i = 1; i < n - 1; ++i) {
            if (i < j)
                std::swap(rev[i], rev[j]);
            int k = n / 2;
            while (k <= j) {
                j -= k;
                k /= 2;
            }
            j += k;
        }
    }

private:
    void FillLineTwiddles()
    {
        std::size_t size = 0;
        for (int k = 0; k + 1 < passCount; ++k) {
            passes[k].lineTwiddles = size;
            size +=
                static_cast<std::size_t>(passes[k].d / passes[k].radix) * 2 * (passes[k].radix - 1);
        }
        lineTwiddles.resize(size);
        for (int k = 0; k + 1 < passCount; ++k) {
            const Pass& pass = passes[k];
            const int pairs = pass.radix - 1;
            double* to = lineTwiddles.data() + pass.lineTwiddles;
            for (int j0 = 0; j0 < pass.d / pass.radix; j0 += 8)
                for (int p = 0; p < pairs; ++p)
                    for (int part = 0; part < 2; ++part)
                        for (int l = 0; l < 8; ++l)
                            *to++ = twiddles[pass.twiddles + 2 * pairs * (j0 + l) + 2 * p + part];
        }
    }
};

// The plan of a length and direction, made on first use and kept for the program's life (at most
// two per power of two up to 65536): a small grid would otherwise spend a noticeable part of its
// transform on sines and cosines.
const LinePlan& PlanFor(int n, int inverse)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::unique_ptr<LinePlan>> plans;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<LinePlan>& plan = plans[{n, inverse ? 1 : 0}];
    if (!plan)
        plan = std::make_unique<LinePlan>(n, inverse);
    return *plan;
}

// Eight doubles; the default build splits it into SSE2 pairs, the AVX2 clone into two halves.
typedef double V8 __attribute__((vector_size(64)));

// Unaligned access through memcpy (no aliasing questions); by reference, so no vector crosses a
// call boundary whose ABI depends on the instruction set.
#define KALDER_LOAD(v, p) std::memcpy(&(v), (p), sizeof(V8))
#define KALDER_STORE(p, v) std::memcpy((p), &(v), sizeof(V8))
// Eight floats, for the conversions between the tensors and the batch buffers (round to nearest).
typedef float F8 __attribute__((vector_size(32)));
#define KALDER_LOAD8F(v, p) std::memcpy(&(v), (p), sizeof(F8))
#define KALDER_STORE8F(p, v) std::memcpy((p), &(v), sizeof(F8))

// Butterfly passes on B lanes (a multiple of 8), element k of lane l at Slot(k) + l; output in
// bit-reversed order.
template <int B>
[[gnu::always_inline]] inline void BatchStages(double* re, double* im, const LinePlan& plan)
{
    static_assert(B % 8 == 0);
    const double* table = plan.twiddles.data();
    auto twiddlesOf = [table](const Pass& pass, int j, double*) {
        return table + pass.twiddles + 2 * (pass.radix - 1) * j;
    };
    const BufferAccess<V8, B> buf{re, im};
    if (plan.inverse)
        RunPasses<V8, 8, B, true>(buf, buf, buf, plan.n, plan.passes, plan.passCount, twiddlesOf);
    else
        RunPasses<V8, 8, B, false>(buf, buf, buf, plan.n, plan.passes, plan.passCount, twiddlesOf);
}

// Hint to fetch the line holding p[ahead]; computed as an integer, since the address may lie
// past the tensor (a prefetch never faults).
[[gnu::always_inline]] inline void Prefetch(const float* p, int ahead)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) +
                                                     sizeof(float) * static_cast<unsigned>(ahead)));
}

// One batch of Y or Z lines: the B lanes are B neighbouring x, so element k of every lane is a
// run of B floats starting at runsR[k] + x0 (real) and runsI[k] + x0 (imaginary). The first pass
// reads the runs, widened to double; the last pass writes them back undoing the bit reversal,
// scaled (not at all forward, where the scale is 1) and rounded to float; the passes between work
// in the batch buffers.
template <int B, bool Inv> struct RunsIn {
    float* const* r;
    float* const* i;
    int x0;
    [[gnu::always_inline]] Cx<V8> Load(int k, int g) const
    {
        F8 fr, fi;
        KALDER_LOAD8F(fr, r[k] + x0 + g), KALDER_LOAD8F(fi, i[k] + x0 + g);
        return {__builtin_convertvector(fr, V8), __builtin_convertvector(fi, V8)};
    }
};
template <int B, bool Inv> struct RunsOut {
    float* const* r;
    float* const* i;
    int x0;
    const int* rev;
    double scale;
    [[gnu::always_inline]] void Store(int k, int g, const Cx<V8>& v) const
    {
        V8 vr = v.r, vi = v.i;
        if constexpr (Inv)
            vr *= scale, vi *= scale;
        const F8 fr = __builtin_convertvector(vr, F8), fi = __builtin_convertvector(vi, F8);
        const int to = rev[k];
        KALDER_STORE8F(r[to] + x0 + g, fr), KALDER_STORE8F(i[to] + x0 + g, fi);
    }
};

template <int B, bool Inv>
[[gnu::always_inline]] inline void ContiguousBatchIn(float* const* runsR, float* const* runsI,
                                                     int x0, const LinePlan& plan, double* br,
                                                     double* bi)
{
    // the batch four steps along x reads the next lines of these runs; with one run per plane
    // or row there are more streams than the hardware prefetcher follows
    for (int k = 0; k < plan.n; ++k)
        Prefetch(runsR[k] + x0, 4 * B), Prefetch(runsI[k] + x0, 4 * B);
    const double* table = plan.twiddles.data();
    auto twiddlesOf = [table](const Pass& pass, int j, double*) {
        return table + pass.twiddles + 2 * (pass.radix - 1) * j;
    };
    const RunsIn<B, Inv> first{runsR, runsI, x0};
    const RunsOut<B, Inv> last{runsR, runsI, x0, plan.rev.data(), plan.scale};
    const BufferAccess<V8, B> buf{br, bi};
    RunPasses<V8, 8, B, Inv>(first, buf, last, plan.n, plan.passes, plan.passCount, twiddlesOf);
}

template <int B>
[[gnu::always_inline]] inline void ContiguousBatch(float* const* runsR, float* const* runsI, int x0,
                                                   const LinePlan& plan, double* br, double* bi)
{
    if (plan.inverse)
        ContiguousBatchIn<B, true>(runsR, runsI, x0, plan, br, bi);
    else
        ContiguousBatchIn<B, false>(runsR, runsI, x0, plan, br, bi);
}

typedef long long M8 __attribute__((vector_size(64)));

// In-place transpose of the 8 x 8 block m[i][j] (m[i] is a row of eight doubles).
[[gnu::always_inline]] inline void Transpose8(V8 (&m)[8])
{
    const M8 lo1 = {0, 8, 2, 10, 4, 12, 6, 14}, hi1 = {1, 9, 3, 11, 5, 13, 7, 15};
    const M8 lo2 = {0, 1, 8, 9, 4, 5, 12, 13}, hi2 = {2, 3, 10, 11, 6, 7, 14, 15};
    const M8 lo4 = {0, 1, 2, 3, 8, 9, 10, 11}, hi4 = {4, 5, 6, 7, 12, 13, 14, 15};
    V8 t[8], u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shuffle(m[i], m[i + 1], lo1);
        t[i + 1] = __builtin_shuffle(m[i], m[i + 1], hi1);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4)
#pragma GCC unroll 8
        for (int h = 0; h < 2; ++h) {
            u[i + h] = __builtin_shuffle(t[i + h], t[i + h + 2], lo2);
            u[i + h + 2] = __builtin_shuffle(t[i + h], t[i + h + 2], hi2);
        }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        m[i] = __builtin_shuffle(u[i], u[i + 4], lo4);
        m[i + 4] = __builtin_shuffle(u[i], u[i + 4], hi4);
    }
}

// Rows [l][k] of the tensor (8 lanes from g, 8 elements from k) into the batch as [k][l].
template <int B>
[[gnu::always_inline]] inline void GatherBlock(float* const* rows, int g, int k, double* buf)
{
    V8 m[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        F8 f;
        KALDER_LOAD8F(f, rows[g + i] + k);
        m[i] = __builtin_convertvector(f, V8);
    }
    Transpose8(m);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
        KALDER_STORE(buf + Slot<B>(k + j) + g, m[j]);
}

// Batch elements rev[k .. k+7] of lanes g .. g+7, scaled, back into the rows as floats.
template <int B, bool Scaled>
[[gnu::always_inline]] inline void ScatterBlock(float* const* rows, int g, int k, const double* buf,
                                                const int* rev, double scale)
{
    V8 m[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        KALDER_LOAD(m[j], buf + Slot<B>(rev[k + j]) + g);
        if constexpr (Scaled) // the forward scale is exactly 1
            m[j] *= scale;
    }
    Transpose8(m);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        F8 f = __builtin_convertvector(m[i], F8);
        KALDER_STORE8F(rows[g + i] + k, f);
    }
}

// All B rows back from the batch, 8 x 8 blocks at a time.
template <int B, bool Scaled>
[[gnu::always_inline]] inline void ScatterRows(float* const* rowsR, float* const* rowsI,
                                               const LinePlan& plan, const double* br,
                                               const double* bi)
{
    for (int g = 0; g < B; g += 8)
        for (int k = 0; k < plan.n; k += 8) {
            ScatterBlock<B, Scaled>(rowsR, g, k, br, plan.rev.data(), plan.scale);
            ScatterBlock<B, Scaled>(rowsI, g, k, bi, plan.rev.data(), plan.scale);
        }
}

// One batch of X lines: lane l is the row of n floats at rowsR[l] (real) and rowsI[l]; n and B
// are multiples of 8, so the transposition runs in 8 x 8 blocks.
template <int B>
[[gnu::always_inline]] inline void RowBatch(float* const* rowsR, float* const* rowsI,
                                            const LinePlan& plan, double* br, double* bi)
{
    const int n = plan.n;
    for (int g = 0; g < B; g += 8)
        for (int k = 0; k < n; k += 8) {
            GatherBlock<B>(rowsR, g, k, br);
            GatherBlock<B>(rowsI, g, k, bi);
        }
    BatchStages<B>(br, bi, plan);
    // inline by hand: a lambda here would be compiled for the baseline instruction set
    if (plan.inverse)
        ScatterRows<B, true>(rowsR, rowsI, plan, br, bi);
    else
        ScatterRows<B, false>(rowsR, rowsI, plan, br, bi);
}

// Instruction-set variants chosen at load time. The library is built without contraction into
// FMA, so every variant rounds exactly like Fft().
#define KALDER_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
KALDER_CLONES void ContiguousBatch8(float* const* r, float* const* i, int x0, const LinePlan& plan,
                                    double* br, double* bi)
{
    ContiguousBatch<8>(r, i, x0, plan, br, bi);
}
KALDER_CLONES void ContiguousBatch16(float* const* r, float* const* i, int x0, const LinePlan& plan,
                                     double* br, double* bi)
{
    ContiguousBatch<16>(r, i, x0, plan, br, bi);
}
KALDER_CLONES void RowBatch8(float* const* r, float* const* i, const LinePlan& plan, double* br,
                             double* bi)
{
    RowBatch<8>(r, i, plan, br, bi);
}
KALDER_CLONES void RowBatch16(float* const* r, float* const* i, const LinePlan& plan, double* br,
                              double* bi)
{
    RowBatch<16>(r, i, plan, br, bi);
}
#undef KALDER_CLONES

// Kernels for processors with AVX-512: the same butterflies on eight lanes of double per
// register, with the conversions between float and double done by one instruction each (the
// generic vector code widens eight floats in four) and the buffer addresses of a butterfly formed
// once. Chosen at run time by Avx512(); the generic kernels above serve every other processor.
#pragma GCC push_options
#pragma GCC target("avx512f")

[[gnu::always_inline]] inline V8 WidenLoad(const float* p)
{
    // the zero-masked form, since the unmasked one draws an uninitialized-use warning from the
    // compiler's own header
    return _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(p));
}
[[gnu::always_inline]] inline void NarrowStore(float* p, const V8& v)
{
    const F8 f = __builtin_convertvector(v, F8);
    KALDER_STORE8F(p, f);
}
[[gnu::always_inline]] inline V8 LoadV(const double* p)
{
    V8 v;
    KALDER_LOAD(v, p);
    return v;
}

// Batches of Y and Z lines (B neighbouring x per element, as in RunsIn / RunsOut): element k of
// the lanes from g is the run of eight floats at r[k] + x0 + g (real) and i[k] + x0 + g.
// The first pass reads each run once per eight lanes; with the first eight it asks for the
// line ahead floats further on, where a later batch will read (ahead 0: no hint).
struct RunsSource {
    float* const* r;
    float* const* i;
    int x0;
    int ahead = 0;
    int e = 1;
    [[gnu::always_inline]] void Begin(int span) { e = span; }
    [[gnu::always_inline]] Cx<V8> Load(int at, int m, int g) const
    {
        const int k = at + m * e;
        float* const pr = r[k] + x0;
        float* const pi = i[k] + x0;
        if (ahead && g == 0)
            Prefetch(pr, ahead), Prefetch(pi, ahead);
        return {WidenLoad(pr + g), WidenLoad(pi + g)};
    }
};
template <bool Inv> struct RunsTarget {
    float* const* r;
    float* const* i;
    int x0;
    const int* rev;
    double scale;
    int e = 1;
    [[gnu::always_inline]] void Begin(int span) { e = span; }
    [[gnu::always_inline]] void Store(int at, int m, int g, Cx<V8> v) const
    {
        if constexpr (Inv)
            v.r *= scale, v.i *= scale;
        const int to = rev[at + m * e];
        NarrowStore(r[to] + x0 + g, v.r), NarrowStore(i[to] + x0 + g, v.i);
    }
};
// The batch buffer; Slot(at + m e) = Slot(at) + Slot(m e) for every pass (e is 1, 8 or a
// multiple of 32, and at + m e stays within one run of 32 when e < 32), so the eight places of a
// butterfly are one base and eight fixed offsets.
template <int B> struct BufferPlaces {
    double* re;
    double* im;
    std::size_t off[8] = {};
    [[gnu::always_inline]] void Begin(int span)
    {
        for (int m = 0; m < 8; ++m)
            off[m] = Slot<B>(m * span);
    }
    [[gnu::always_inline]] Cx<V8> Load(int at, int m, int g) const
    {
        const std::size_t p = Slot<B>(at) + off[m] + g;
        return {LoadV(re + p), LoadV(im + p)};
    }
    [[gnu::always_inline]] void Store(int at, int m, int g, const Cx<V8>& v) const
    {
        const std::size_t p = Slot<B>(at) + off[m] + g;
        KALDER_STORE(re + p, v.r), KALDER_STORE(im + p, v.i);
    }
};

// One radix-R pass of span d over a batch of B lanes, reading through src, writing through dst.
template <int R, int B, bool Inv, typename Src, typename Dst>
[[gnu::always_inline]] inline void BatchPass512(Src src, Dst dst, int n, int d, const double* table)
{
    const int e = d / R;
    src.Begin(e), dst.Begin(e);
    for (int j = 0; j < e; ++j) {
        const double* cs = table + 2 * (R - 1) * j;
        for (int b = 0; b < n; b += d)
            for (int g = 0; g < B; g += 8) {
                Cx<V8> x[R];
#pragma GCC unroll 8
                for (int m = 0; m < R; ++m)
                    x[m] = src.Load(b + j, m, g);
                Butterfly<R, V8, Inv>(x);
                if (j != 0)
                    RotateOutputs<R>(x, cs);
#pragma GCC unroll 8
                for (int m = 0; m < R; ++m)
                    dst.Store(b + j, m, g, x[m]);
            }
    }
}

// The same runs when they lie a fixed stride apart and the imaginary part of every run a fixed
// distance from its real part: no pointer to look up per run.
struct StridedSource {
    const float* base; // element 0, first lane
    std::ptrdiff_t stride, delta;
    int ahead = 0;
    int e = 1;
    [[gnu::always_inline]] void Begin(int span) { e = span; }
    [[gnu::always_inline]] Cx<V8> Load(int at, int m, int g) const
    {
        const float* const p = base + static_cast<std::ptrdiff_t>(at + m * e) * stride;
        if (ahead && g == 0)
            Prefetch(p, ahead), Prefetch(p + delta, ahead);
        return {WidenLoad(p + g), WidenLoad(p + delta + g)};
    }
};
template <bool Inv> struct StridedTarget {
    float* base;
    std::ptrdiff_t stride, delta;
    const int* rev;
    double scale;
    int e = 1;
    [[gnu::always_inline]] void Begin(int span) { e = span; }
    [[gnu::always_inline]] void Store(int at, int m, int g, Cx<V8> v) const
    {
        if constexpr (Inv)
            v.r *= scale, v.i *= scale;
        float* const p = base + static_cast<std::ptrdiff_t>(rev[at + m * e]) * stride + g;
        NarrowStore(p, v.r), NarrowStore(p + delta, v.i);
    }
};

template <int B, bool Inv, typename Src, typename Dst>
[[gnu::always_inline]] inline void FirstBatchPass512(const LinePlan& plan, Src src, Dst dst)
{
    const Pass& pass = plan.passes[0];
    const double* table = plan.twiddles.data() + pass.twiddles;
    if (pass.radix == 8)
        BatchPass512<8, B, Inv>(src, dst, plan.n, pass.d, table);
    else if (pass.radix == 4)
        BatchPass512<4, B, Inv>(src, dst, plan.n, pass.d, table);
    else
        BatchPass512<2, B, Inv>(src, dst, plan.n, pass.d, table);
}

// All passes of one batch of Y or Z lines: the first reads the runs, the last writes them back
// in natural order (scaled and rounded to float), the others work in the batch buffer.
// A first radix-2 pass (span n, half h = n / 2) and the radix-8 pass after it (span h), when
// that one is not the last: the sums of the radix-2 butterflies at offsets j' + m h / 8 are the
// inputs of the radix-8 butterfly at offset j' in the first half, so they stay in registers; the
// differences go to the buffer and the second half runs afterwards as a pass of its own. The
// operations of every element are those of the two passes one after the other.
template <int B, bool Inv, typename Src>
[[gnu::always_inline]] inline void FirstTwoBatchPasses512(Src src, const LinePlan& plan, double* br,
                                                          double* bi)
{
    const int h = plan.n / 2, e = h / 8;
    const double* halves = plan.twiddles.data() + plan.passes[0].twiddles;
    const double* eighths = plan.twiddles.data() + plan.passes[1].twiddles;
    BufferPlaces<B> first{br, bi};
    // Slot(h + k) = Slot(h) + Slot(k), h being a multiple of 32
    BufferPlaces<B> second{br + Slot<B>(h), bi + Slot<B>(h)};
    src.Begin(h), first.Begin(e), second.Begin(e);
    for (int jj = 0; jj < e; ++jj)
        for (int g = 0; g < B; g += 8) {
            Cx<V8> x[8];
#pragma GCC unroll 8
            for (int m = 0; m < 8; ++m) {
                const int j = jj + m * e;
                Cx<V8> pair[2] = {src.Load(j, 0, g), src.Load(j, 1, g)};
                Butterfly<2, V8, Inv>(pair);
                if (j != 0)
                    RotateOutputs<2>(pair, halves + 2 * j);
                x[m] = pair[0];
                second.Store(jj, m, g, pair[1]);
            }
            Butterfly<8, V8, Inv>(x);
            if (jj != 0)
                RotateOutputs<8>(x, eighths + 14 * jj);
#pragma GCC unroll 8
            for (int m = 0; m < 8; ++m)
                first.Store(jj, m, g, x[m]);
        }
    BatchPass512<8, B, Inv>(second, second, h, h, eighths);
}

template <int B, bool Inv, typename Src, typename Out>
[[gnu::always_inline]] inline void RunsBatch512(const Src& src, const Out& out,
                                                const LinePlan& plan, double* br, double* bi)
{
    const BufferPlaces<B> buf{br, bi};
    const int count = plan.passCount;
    if (count == 1) {
        FirstBatchPass512<B, Inv>(plan, src, out);
        return;
    }
    int k = 1;
    if (count >= 3 && plan.passes[0].radix == 2) {
        FirstTwoBatchPasses512<B, Inv>(src, plan, br, bi);
        k = 2;
    } else {
        FirstBatchPass512<B, Inv>(plan, src, buf);
    }
    for (; k < count; ++k) {
        const Pass& pass = plan.passes[k];
        const double* table = plan.twiddles.data() + pass.twiddles;
        if (k < count - 1)
            BatchPass512<8, B, Inv>(buf, buf, plan.n, pass.d, table);
        else
            BatchPass512<8, B, Inv>(buf, out, plan.n, pass.d, table);
    }
}

// One pass but the last of a single line, offsets j0 .. j0 + 7 in one register: reads the row's
// floats (first pass) or the line buffer, writes the line buffer. The outer twiddles come per
// lane from the plan's lineTwiddles; offset 0 is not turned at all, as in Fft().
template <int R, bool Inv, bool FromRow>
[[gnu::always_inline]] inline void LinePass512(const float* rowR, const float* rowI, double* lr,
                                               double* li, int n, int d, const double* table)
{
    const int e = d / R;
    for (int b = 0; b < n; b += d)
        for (int j0 = 0; j0 < e; j0 += 8) {
            Cx<V8> x[R];
#pragma GCC unroll 8
            for (int m = 0; m < R; ++m) {
                const int k = b + j0 + m * e;
                if constexpr (FromRow)
                    x[m] = {WidenLoad(rowR + k), WidenLoad(rowI + k)};
                else
                    x[m] = {LoadV(lr + k), LoadV(li + k)};
            }
            Butterfly<R, V8, Inv>(x);
            const double* tw = table + static_cast<std::size_t>(j0 / 8) * 16 * (R - 1);
#pragma GCC unroll 8
            for (int p = 1; p < R; ++p) {
                const V8 c = LoadV(tw + 16 * (p - 1)), t = LoadV(tw + 16 * (p - 1) + 8);
                if (j0 == 0) // lane 0 is offset 0: the last step of Rotate leaves it as it is
                    x[p] = {_mm512_mask_sub_pd(x[p].r, 0xFE, x[p].r * c, x[p].i * t),
                            _mm512_mask_add_pd(x[p].i, 0xFE, x[p].r * t, x[p].i * c)};
                else
                    x[p] = Rotate(x[p], c, t);
            }
#pragma GCC unroll 8
            for (int m = 0; m < R; ++m) {
                const int k = b + j0 + m * e;
                KALDER_STORE(lr + k, x[m].r), KALDER_STORE(li + k, x[m].i);
            }
        }
}

// The last pass (radix 8, span 8, no twiddles) of a single line, into the row in natural order.
// Element 8 b + m goes to rev(m) + rev(8 b), so the blocks b_i = rev(8 (t0 + i)), i = 0 .. 7,
// read as rows of an 8 x 8 block and transposed, give after the butterfly the outputs m of all
// eight at rev(m) + t0 + i: eight neighbouring floats.
template <bool Inv>
[[gnu::always_inline]] inline void LineLastPass512(const double* lr, const double* li, float* rowR,
                                                   float* rowI, const LinePlan& plan)
{
    const int* rev = plan.rev.data();
    for (int t0 = 0; t0 < plan.n / 8; t0 += 8) {
        V8 mr[8], mi[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int block = 8 * rev[8 * (t0 + i)];
            KALDER_LOAD(mr[i], lr + block), KALDER_LOAD(mi[i], li + block);
        }
        Transpose8(mr), Transpose8(mi);
        Cx<V8> x[8];
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m)
            x[m] = {mr[m], mi[m]};
        Butterfly<8, V8, Inv>(x);
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) {
            if constexpr (Inv)
                x[m].r *= plan.scale, x[m].i *= plan.scale;
            const int to = rev[m] + t0;
            NarrowStore(rowR + to, x[m].r), NarrowStore(rowI + to, x[m].i);
        }
    }
}

// A line of 64 in registers: the first pass leaves block m (elements 8 m .. 8 m + 7) in x[m];
// the last pass takes block rev3(i) as row i of its 8 x 8 regrouping (LineLastPass512 with
// n = 64) and writes output m of every block at 8 rev3(m).
template <bool Inv>
[[gnu::always_inline]] inline void Row64Avx512(float* r, float* i, const LinePlan& plan)
{
    const double* tw = plan.lineTwiddles.data() + plan.passes[0].lineTwiddles;
    Cx<V8> x[8];
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m)
        x[m] = {WidenLoad(r + 8 * m), WidenLoad(i + 8 * m)};
    Butterfly<8, V8, Inv>(x);
#pragma GCC unroll 8
    for (int p = 1; p < 8; ++p) {
        const V8 c = LoadV(tw + 16 * (p - 1)), t = LoadV(tw + 16 * (p - 1) + 8);
        x[p] = {_mm512_mask_sub_pd(x[p].r, 0xFE, x[p].r * c, x[p].i * t),
                _mm512_mask_add_pd(x[p].i, 0xFE, x[p].r * t, x[p].i * c)};
    }
    V8 mr[8], mi[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        mr[k] = x[kRev8All[k]].r, mi[k] = x[kRev8All[k]].i;
    Transpose8(mr), Transpose8(mi);
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m)
        x[m] = {mr[m], mi[m]};
    Butterfly<8, V8, Inv>(x);
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
        if constexpr (Inv)
            x[m].r *= plan.scale, x[m].i *= plan.scale;
        const int to = 8 * kRev8All[m];
        NarrowStore(r + to, x[m].r), NarrowStore(i + to, x[m].i);
    }
}

// All passes but the last of one X line, from the row into lr and li.
template <bool Inv>
[[gnu::always_inline]] inline void LineFront512(const float* r, const float* i,
                                                const LinePlan& plan, double* lr, double* li)
{
    for (int k = 0; k + 1 < plan.passCount; ++k) {
        const Pass& pass = plan.passes[k];
        const double* table = plan.lineTwiddles.data() + pass.lineTwiddles;
        if (k > 0)
            LinePass512<8, Inv, false>(r, i, lr, li, plan.n, pass.d, table);
        else if (pass.radix == 8)
            LinePass512<8, Inv, true>(r, i, lr, li, plan.n, pass.d, table);
        else if (pass.radix == 4)
            LinePass512<4, Inv, true>(r, i, lr, li, plan.n, pass.d, table);
        else
            LinePass512<2, Inv, true>(r, i, lr, li, plan.n, pass.d, table);
    }
}

// X lines of length kLineMin and more; lr and li hold 2 n doubles each. The passes of the next
// row run before the last pass of this one: two independent lines side by side in the code keep
// the processor busy while one waits for its results.
template <bool Inv>
[[gnu::always_inline]] inline void RowLines512(float* const* rowsR, float* const* rowsI, int rows,
                                               const LinePlan& plan, double* lr, double* li)
{
    const int n = plan.n;
    if (n == 64) {
        for (int row = 0; row < rows; ++row)
            Row64Avx512<Inv>(rowsR[row], rowsI[row], plan);
        return;
    }
    LineFront512<Inv>(rowsR[0], rowsI[0], plan, lr, li);
    for (int row = 0; row < rows; ++row) {
        const int at = (row & 1) * n, next = n - at;
        if (row + 1 < rows)
            LineFront512<Inv>(rowsR[row + 1], rowsI[row + 1], plan, lr + next, li + next);
        LineLastPass512<Inv>(lr + at, li + at, rowsR[row], rowsI[row], plan);
    }
}

template <int B>
void RunsBatchAvx512(float* const* r, float* const* i, int x0, const LinePlan& plan, double* br,
                     double* bi)
{
    const RunsSource src{r, i, x0, 4 * B};
    if (plan.inverse)
        RunsBatch512<B, true>(src, RunsTarget<true>{r, i, x0, plan.rev.data(), plan.scale}, plan,
                              br, bi);
    else
        RunsBatch512<B, false>(src, RunsTarget<false>{r, i, x0, plan.rev.data(), plan.scale}, plan,
                               br, bi);
}
void RunsBatchAvx512x8(float* const* r, float* const* i, int x0, const LinePlan& plan, double* br,
                       double* bi)
{
    RunsBatchAvx512<8>(r, i, x0, plan, br, bi);
}
void RunsBatchAvx512x16(float* const* r, float* const* i, int x0, const LinePlan& plan, double* br,
                        double* bi)
{
    RunsBatchAvx512<16>(r, i, x0, plan, br, bi);
}
// Runs from base (real) and base + delta (imaginary), element k stride * k further on.
template <int B>
void StridedBatchAvx512(float* base, std::ptrdiff_t stride, std::ptrdiff_t delta,
                        const LinePlan& plan, double* br, double* bi)
{
    const StridedSource src{base, stride, delta, 4 * B};
    if (plan.inverse)
        RunsBatch512<B, true>(src,
                              StridedTarget<true>{base, stride, delta, plan.rev.data(), plan.scale},
                              plan, br, bi);
    else
        RunsBatch512<B, false>(
            src, StridedTarget<false>{base, stride, delta, plan.rev.data(), plan.scale}, plan, br,
            bi);
}
void StridedBatchAvx512x8(float* base, std::ptrdiff_t stride, std::ptrdiff_t delta,
                          const LinePlan& plan, double* br, double* bi)
{
    StridedBatchAvx512<8>(base, stride, delta, plan, br, bi);
}
void StridedBatchAvx512x16(float* base, std::ptrdiff_t stride, std::ptrdiff_t delta,
                           const LinePlan& plan, double* br, double* bi)
{
    StridedBatchAvx512<16>(base, stride, delta, plan, br, bi);
}
void RowLinesAvx512(float* const* r, float* const* i, int rows, const LinePlan& plan, double* lr,
                    double* li)
{
    if (plan.inverse)
        RowLines512<true>(r, i, rows, plan, lr, li);
    else
        RowLines512<false>(r, i, rows, plan, lr, li);
}

#pragma GCC pop_options

// 1 when the AVX-512 kernels can run here.
bool Avx512()
{
    static const bool yes = __builtin_cpu_supports("avx512f");
    return yes;
}

// Lanes per batch for lines of length n whose lane axis has laneExtent cells (a power of two
// >= 8): 16 while the batch buffer stays small enough for the cache, 8 otherwise.
int LanesFor(int n, int laneExtent)
{
    return laneExtent >= 16 && n <= 4096 ? 16 : 8;
}

// Where every row of a tensor pair lies, when one formula says it: row (z, y) of the real parts
// at re[0][0] + z plane + y row floats, of the imaginary parts delta floats further on. Tensors
// from one allocation, and the packed rows of the padded synthesis, are laid out so.
struct UniformRows {
    bool uniform = false;
    std::ptrdiff_t plane = 0, row = 0, delta = 0;
};

UniformRows LayoutOf(float*** re, float*** im, int ny, int nz)
{
    // as integers: the rows of the two tensors may come from different allocations
    auto at = [](const float* p) {
        return static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(p));
    };
    const std::ptrdiff_t origin = at(re[0][0]);
    UniformRows rows;
    rows.row = ny > 1 ? at(re[0][1]) - origin : 0;
    rows.plane = nz > 1 ? at(re[1][0]) - origin : 0;
    rows.delta = at(im[0][0]) - origin;
    const std::ptrdiff_t unit = static_cast<std::ptrdiff_t>(sizeof(float));
    if (rows.row % unit || rows.plane % unit || rows.delta % unit)
        return rows;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y) {
            const std::ptrdiff_t want = origin + z * rows.plane + y * rows.row;
            if (at(re[z][y]) != want || at(im[z][y]) != want + rows.delta)
                return rows;
        }
    rows.row /= unit, rows.plane /= unit, rows.delta /= unit;
    rows.uniform = true;
    return rows;
}

// A barrier for the threads of one parallel region, used once per phase (1, 2, ...). The threads
// of a transform usually finish a sweep within microseconds of each other, while one that has
// gone to sleep takes tens of microseconds to wake: a waiting thread therefore watches the count
// for a short while (at most kSpin) before it sleeps. Arriving publishes the thread's writes to
// the threads that leave the barrier.
class TeamBarrier {
public:
    void Wait(int team, int phase)
    {
        const int target = team * phase;
        if (arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == target) {
            arrived.notify_all();
            return;
        }
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (int round = 0; arrived.load(std::memory_order_acquire) < target; ++round) {
            _mm_pause();
            if (round % 64 == 63 && std::chrono::steady_clock::now() > until)
                break;
        }
        for (int seen; (seen = arrived.load(std::memory_order_acquire)) < target;)
            arrived.wait(seen, std::memory_order_acquire);
    }

private:
    static constexpr std::chrono::microseconds kSpin{50};
    std::atomic<int> arrived{0};
};

// The start (end 0) or end (end 1) of member's block of count items among size members: blocks
// of neighbouring items, as even as they can be.
template <typename T> T Share(T count, int member, int size, int end)
{
    return static_cast<T>(static_cast<long long>(count) * (member + end) / size);
}

// Threads for the 3D transforms: the caller and helpers kept from call to call. A helper that
// has finished its part watches for the next call for a short while (kIdle) before it sleeps:
// a forward and an inverse transform usually follow each other within microseconds, and waking
// a sleeping thread took 20-30 us, most of a 64^3 transform's margin. The team is as large as
// OpenMP's (OMP_NUM_THREADS); a call made while another runs, or from inside a parallel region,
// runs on its own thread. Which thread does which part never changes a result.
class TransformTeam {
public:
    // Members a call asks for: OpenMP's thread count, or 1 inside a parallel region (at most
    // kMostMembers, which a call's order word can hold).
    static int Wanted()
    {
#ifdef _OPENMP
        return omp_in_parallel() ? 1 : std::clamp(omp_get_max_threads(), 1, kMostMembers);
#else
        return 1;
#endif
    }
    // Runs body(member, size) on size members, the caller being member 0; returns when all
    // have finished. Calls that find the team in use run body(0, 1) alone.
    template <typename Body> static void Run(int size, Body& body)
    {
        TransformTeam& team = Instance();
        std::unique_lock<std::mutex> lock(team.busy, std::try_to_lock);
        if (size <= 1 || !lock.owns_lock() || !team.Grow(size - 1)) {
            body(0, 1);
            return;
        }
        team.Start(size, &CallBody<Body>, &body);
        body(0, size);
        team.WaitForHelpers();
    }

private:
    using Job = void (*)(void*, int, int);
    static constexpr std::chrono::microseconds kIdle{200};
    static constexpr int kMostMembers = 0xFFFF;

    template <typename Body> static void CallBody(void* body, int member, int size)
    {
        (*static_cast<Body*>(body))(member, size);
    }

    // One team per process; a child made by fork starts its own (it has none of the helpers).
    static TransformTeam& Instance()
    {
        static std::atomic<TransformTeam*> current{nullptr};
        TransformTeam* team = current.load(std::memory_order_acquire);
        if (!team || team->owner != ::getpid()) {
            static std::mutex making;
            const std::lock_guard<std::mutex> lock(making);
            team = current.load(std::memory_order_acquire);
            if (!team || team->owner != ::getpid()) {
                team = new TransformTeam; // kept for the process's life, as its helpers
                current.store(team, std::memory_order_release);
            }
        }
        return *team;
    }

    // Helpers 1 .. count; false when a thread cannot be started.
    bool Grow(int count)
    {
        try {
            while (static_cast<int>(helpers) < count) {
                const int member = static_cast<int>(++helpers);
                // the call before the first it is to serve, read before that call is made
                const std::uint64_t before = order.load(std::memory_order_acquire);
                std::thread([this, member, before] { Serve(member, before); }).detach();
            }
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // The call's members and its number in one word, so a helper that is not a member of a
    // call never looks at the job, which the next call may already be changing.
    void Start(int size, Job what, void* body)
    {
        job = what;
        context = body;
        pending.store(size - 1, std::memory_order_relaxed);
        const std::uint64_t next = ((order.load(std::memory_order_relaxed) >> 16) + 1) << 16;
        order.store(next | static_cast<std::uint64_t>(size), std::memory_order_release);
        order.notify_all();
    }

    void WaitForHelpers()
    {
        const auto until = std::chrono::steady_clock::now() + kIdle;
        for (int round = 0; pending.load(std::memory_order_acquire) > 0; ++round) {
            _mm_pause();
            if (round % 64 == 63 && std::chrono::steady_clock::now() > until)
                break;
        }
        for (int left; (left = pending.load(std::memory_order_acquire)) > 0;)
            pending.wait(left, std::memory_order_acquire);
    }

    void Serve(int member, std::uint64_t seen)
    {
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + kIdle;
            for (int round = 0; order.load(std::memory_order_acquire) == seen; ++round) {
                _mm_pause();
                if (round % 64 == 63 && std::chrono::steady_clock::now() > until)
                    break;
            }
            order.wait(seen, std::memory_order_acquire);
            seen = order.load(std::memory_order_acquire);
            const int size = static_cast<int>(seen & 0xFFFF);
            if (member >= size)
                continue;
            job(context, member, size);
            if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
                pending.notify_one();
        }
    }

    const pid_t owner = ::getpid();
    std::mutex busy;
    std::atomic<unsigned> helpers{0};
    std::atomic<std::uint64_t> order{0}; // number of the call << 16 | its members
    std::atomic<int> pending{0};         // helpers of the call still at work
    Job job = nullptr;
    void* context = nullptr;
};

} // namespace

void Fft(double* re, double* im, int n, int inverse)
{
    if (Log2Exact(n) < 0)
        return;
    const double s = inverse ? 1.0 : -1.0;
    Pass passes[32];
    const int count = PassList(n, passes);
    // twiddles formed once per pass and offset, applied across all blocks
    auto twiddlesOf = [s](const Pass& pass, int j, double* room) {
        PassTwiddles(s, pass, j, room);
        return static_cast<const double*>(room);
    };
    const BufferAccess<double, 1> line{re, im};
    if (inverse)
        RunPasses<double, 1, 1, true>(line, line, line, n, passes, count, twiddlesOf);
    else
        RunPasses<double, 1, 1, false>(line, line, line, n, passes, count, twiddlesOf);
    int j = n / 2;
    for (int i = 1; i < n - 1; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    if (inverse) {
        const double f = 1.0 / n;
        for (int i = 0; i < n; ++i) {
            re[i] *= f;
            im[i] *= f;
        }
    }
}

int FftSize(int count)
{
    if (count <= 8)
        return 8;
    if (count > 32768)
        return 65536;
    int n = 8;
    while (n < count)
        n *= 2;
    return n;
}

int AutoCorrelation1D(float* values, int n)
{
    // FftSize caps at 65536: a longer profile would not fit the padded line
    if (n < 1 || n > 65536)
        return 0;
    const int L = FftSize(n);
    std::vector<double> re(static_cast<std::size_t>(L), 0.0), im(static_cast<std::size_t>(L), 0.0);
    for (int i = 0; i < n; ++i)
        re[i] = values[i];
    Fft(re.data(), im.data(), L, 0);
    // power spectrum with zero phase, magnitude and square in single precision
    for (int k = 0; k < L; ++k) {
        const float fr = static_cast<float>(re[k]);
        const float fi = static_cast<float>(im[k]);
        const float sum = fr * fr + fi * fi;
        const float a = static_cast<float>(std::sqrt(static_cast<double>(sum)));
        re[k] = static_cast<float>(a * a);
        im[k] = 0.0;
    }
    Fft(re.data(), im.data(), L, 1);
    for (int i = 0; i < n; ++i)
        values[i] = static_cast<float>(re[i]) / static_cast<float>(L);
    return 1;
}

int CheckPowerOfTwo3D(int nfftx, int nffty, int nfftz, std::string* refusal)
{
    if (FftSize(nfftx) == nfftx && FftSize(nffty) == nffty && FftSize(nfftz) == nfftz)
        return 1;
    if (refusal) {
        // Name the first axis at fault, so the user knows which extent to change.
        const char* axis = FftSize(nfftx) != nfftx ? "NX" : FftSize(nffty) != nffty ? "NY" : "NZ";
        const int n = FftSize(nfftx) != nfftx ? nfftx : FftSize(nffty) != nffty ? nffty : nfftz;
        *refusal = platform::Format("Error! Number of cells is not equal to power of 2. %s = %d is "
                                    "not a power of 2 from 8 to 65536.",
                                    axis, n);
    }
    return 0;
}

namespace {
int Fft3DLines(int nfftx, int nffty, int nfftz, float*** re, float*** im, int inverse,
               platform::Progress& progress, int progressNx);
} // namespace

int Fft3D(int nfftx, int nffty, int nfftz, float*** re, float*** im, int inverse,
          platform::Progress& progress)
{
    return Fft3DLines(nfftx, nffty, nfftz, re, im, inverse, progress, nfftx);
}

int Fft3DPacked(int realNx, int nffty, int nfftz, float*** re, float*** im, int inverse,
                platform::Progress& progress)
{
    return Fft3DLines(realNx / 2, nffty, nfftz, re, im, inverse, progress, realNx);
}

namespace {

using RowKernel = decltype(&RowBatch8);
using RunsKernel = decltype(&ContiguousBatch8);
using StridedKernel = decltype(&StridedBatchAvx512x8);

// What one 3D transform runs: the plans of the three line lengths, the lanes per batch and the
// kernels chosen for them, and the room each thread needs. Chosen once per call.
struct Fft3DSetup {
    int nx = 0, ny = 0, nz = 0;
    const LinePlan* planX = nullptr;
    const LinePlan* planY = nullptr;
    const LinePlan* planZ = nullptr;
    int bx = 8, by = 8, bz = 8;
    bool xLines = false; // long X lines one at a time along the line; short ones in row batches
    RowKernel rowBatch = nullptr;
    RunsKernel runBatchY = nullptr, runBatchZ = nullptr;
    // AVX-512 batches of Y and Z lines without row pointers, when the layout allows
    UniformRows layout;
    StridedKernel stridedY = nullptr, stridedZ = nullptr;
    std::size_t bufSize = 0;  // doubles of a batch buffer, or of two X lines, and room to align
    std::size_t pointers = 0; // row pointers of a batch
    long perY = 0;            // Z batches per row y
    long zTasks = 0;          // Z batches in all
};

Fft3DSetup SetUp(int nx, int ny, int nz, float*** re, float*** im, int inverse)
{
    Fft3DSetup s;
    s.nx = nx, s.ny = ny, s.nz = nz;
    s.planX = &PlanFor(nx, inverse);
    s.planY = &PlanFor(ny, inverse);
    s.planZ = &PlanFor(nz, inverse);
    s.bx = LanesFor(nx, ny), s.by = LanesFor(ny, nx), s.bz = LanesFor(nz, nx);
    const bool wide = Avx512();
    s.xLines = wide && nx >= kLineMin;
    s.rowBatch = s.bx == 16 ? RowBatch16 : RowBatch8;
    const RunsKernel runs16 = wide ? RunsBatchAvx512x16 : ContiguousBatch16;
    const RunsKernel runs8 = wide ? RunsBatchAvx512x8 : ContiguousBatch8;
    s.runBatchY = s.by == 16 ? runs16 : runs8;
    s.runBatchZ = s.bz == 16 ? runs16 : runs8;
    s.layout = wide ? LayoutOf(re, im, ny, nz) : UniformRows{};
    s.stridedY = s.by == 16 ? StridedBatchAvx512x16 : StridedBatchAvx512x8;
    s.stridedZ = s.bz == 16 ? StridedBatchAvx512x16 : StridedBatchAvx512x8;
    s.bufSize = std::max({BatchDoubles(nx, s.bx), BatchDoubles(ny, s.by), BatchDoubles(nz, s.bz),
                          static_cast<std::size_t>(2 * nx) + 8});
    s.pointers = static_cast<std::size_t>(std::max({ny, nz, s.bx}));
    s.perY = nx / s.bz;
    s.zTasks = static_cast<long>(ny) * s.perY;
    return s;
}

// One thread's buffers, allocated once per call; every element is written before it is read.
struct ThreadRoom {
    explicit ThreadRoom(const Fft3DSetup& s)
        : bufR(std::make_unique_for_overwrite<double[]>(s.bufSize)),
          bufI(std::make_unique_for_overwrite<double[]>(s.bufSize)), br(Aligned(bufR.get())),
          bi(Aligned(bufI.get())), r(s.pointers), i(s.pointers)
    {
    }
    std::unique_ptr<double[]> bufR, bufI;
    double* const br;
    double* const bi;
    std::vector<float*> r, i; // the rows of a batch
    int rowsOf = -1;          // the y whose rows r and i hold for the Z lines
};

// Plane z along X, then along Y while it is still in the core's cache. The X batch is B rows
// [z][y0 .. y0 + B - 1]; the Y batch is B neighbouring x of plane z.
void TransformPlane(const Fft3DSetup& s, float*** re, float*** im, int z, ThreadRoom& t)
{
    if (s.xLines)
        RowLinesAvx512(re[z], im[z], s.ny, *s.planX, t.br, t.bi);
    else
        for (int y0 = 0; y0 < s.ny; y0 += s.bx) {
            for (int l = 0; l < s.bx; ++l)
                t.r[l] = re[z][y0 + l], t.i[l] = im[z][y0 + l];
            s.rowBatch(t.r.data(), t.i.data(), *s.planX, t.br, t.bi);
        }
    for (int x0 = 0; x0 < s.nx; x0 += s.by)
        if (s.layout.uniform)
            s.stridedY(re[z][0] + x0, s.layout.row, s.layout.delta, *s.planY, t.br, t.bi);
        else
            s.runBatchY(re[z], im[z], x0, *s.planY, t.br, t.bi);
}

// Z batch task: B neighbouring x of row y. The rows of the Z lines are looked up once per y.
void TransformZBatch(const Fft3DSetup& s, float*** re, float*** im, long task, ThreadRoom& t)
{
    const int y = static_cast<int>(task / s.perY);
    const int x0 = static_cast<int>(task % s.perY) * s.bz;
    if (s.layout.uniform) {
        s.stridedZ(re[0][y] + x0, s.layout.plane, s.layout.delta, *s.planZ, t.br, t.bi);
        return;
    }
    if (y != t.rowsOf) {
        for (int k = 0; k < s.nz; ++k)
            t.r[k] = re[k][y], t.i[k] = im[k][y];
        t.rowsOf = y;
    }
    s.runBatchZ(t.r.data(), t.i.data(), x0, *s.planZ, t.br, t.bi);
}

// The progress texts and the Cancel poll between the two sweeps, from the thread that owns the
// window. True when the run is to stop.
bool BetweenSweeps(platform::Progress& progress)
{
    progress.Stage("FFT for Y direction");
    if (progress.CancelRequested())
        return true;
    progress.Stage("FFT for Z direction");
    return false;
}

// Fft3D, its progress line naming progressNx cells along X (the real grid's, for packed rows).
int Fft3DLines(int nfftx, int nffty, int nfftz, float*** re, float*** im, int inverse,
               platform::Progress& progress, int progressNx)
{
    if (!CheckPowerOfTwo3D(nfftx, nffty, nfftz))
        return 0;
    progress.Stage(platform::Format("nfftx=%d : nffty=%d : nfftz=%d ", progressNx, nffty, nfftz));
    // X and Y lines plane by plane (TransformPlane), which saves one trip of the whole volume
    // through memory; then the Z lines. One call of the team for both sweeps, so its helpers are
    // called once per transform.
    progress.Stage("FFT for X direction");
    const Fft3DSetup s = SetUp(nfftx, nffty, nfftz, re, im, inverse);
    // Each thread takes one block of neighbouring planes, then one block of neighbouring rows y
    // (perY batches each): rows and planes are not a whole number of cache lines long, so
    // threads taking turns would write the same lines at every boundary; now they meet at one.
    // Each line's arithmetic is the same whichever thread runs it.
    std::atomic<bool> stopped{false};
    TeamBarrier barrier;
    auto sweeps = [&](int member, int size) {
        ThreadRoom room(s);
        // Member 0 (the caller) polls once its own planes are done; the barrier after the poll
        // still waits for every plane, so all members skip the Z sweep or none does.
        for (int z = Share(s.nz, member, size, 0); z < Share(s.nz, member, size, 1); ++z)
            TransformPlane(s, re, im, z, room);
        if (member == 0)
            stopped.store(BetweenSweeps(progress), std::memory_order_relaxed);
        barrier.Wait(size, 1);
        if (stopped.load(std::memory_order_relaxed))
            return;
        for (long task = Share(s.zTasks, member, size, 0); task < Share(s.zTasks, member, size, 1);
             ++task)
            TransformZBatch(s, re, im, task, room);
    };
    TransformTeam::Run(TransformTeam::Wanted(), sweeps);
    // The progress window stays up: the command that runs the transforms ends it, so a command
    // of several transforms shows one window that its Cancel button belongs to.
    return stopped.load() ? 0 : 1;
}

} // namespace
