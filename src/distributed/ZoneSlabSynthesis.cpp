// The padded synthesis of one zone on Z slabs of its FFT grid:
//   n  noise from FillNoiseRows at the slab's first FFT-grid cell;
//   c  the correlation sampled with its peak at cell 0 and periodic offsets;
//   N, C  their transforms (real input: kx = 0 .. NX/2 only; the rest is the conjugate mirror
//      and sqrt|C| is even, so the shaped spectrum stays Hermitian);
//   N(k) <- N(k) sqrt|C(k)|, transformed back (FFTW does not divide by NX NY NZ, so the cropped
//      field is that factor times SynthesisePaddedField's; the scaling to unit deviation takes
//      it out exactly, a power of two);
//   the first nx, ny, nz cells scaled to unit deviation with per-plane sums added in plane order,
//      the same sums whatever the split.

#include "distributed/ZoneSlabSynthesis.h"

#include "distributed/ParallelModelFile.h"

#include <fftw3-mpi.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool AllTrue(MPI_Comm comm, bool mine)
{
    int in = mine ? 1 : 0, all = 0;
    MPI_Allreduce(&in, &all, 1, MPI_INT, MPI_LAND, comm);
    return all != 0;
}

// The plans of a zone: each local piece planned once for one plane, executed on every plane.
struct ZonePlans {
    ~ZonePlans()
    {
        for (fftwf_plan p : {r2c, c2r, zForward, zBackward, toY, toZ})
            if (p)
                fftwf_destroy_plan(p);
    }
    bool Made() const { return r2c && c2r && zForward && zBackward && toY && toZ; }
    fftwf_plan r2c = nullptr, c2r = nullptr;            // one Z plane, in place
    fftwf_plan zForward = nullptr, zBackward = nullptr; // one Y plane of the spectrum, in place
    fftwf_plan toY = nullptr, toZ = nullptr;            // the transposes, in place
};

// Plans on scratch planes of the arrays' alignment (fftwf_alloc), so every rank, even one without
// planes, makes the same plans.
bool MakePlans(const ZoneSlab& s, float* data, MPI_Comm comm, ZonePlans& p)
{
    const int nx = s.fft[0], ny = s.fft[1], nz = s.fft[2], h = nx / 2 + 1;
    float* plane = fftwf_alloc_real(s.PlaneFloats());
    fftwf_complex* column = fftwf_alloc_complex(static_cast<std::size_t>(nz) * h);
    if (plane && column) {
        auto* cplane = reinterpret_cast<fftwf_complex*>(plane);
        p.r2c = fftwf_plan_dft_r2c_2d(ny, nx, plane, cplane, FFTW_ESTIMATE);
        p.c2r = fftwf_plan_dft_c2r_2d(ny, nx, cplane, plane, FFTW_ESTIMATE);
        // NZ-point transforms of the H columns of a Y plane [z][kx]
        p.zForward = fftwf_plan_many_dft(1, &nz, h, column, nullptr, h, 1, column, nullptr, h, 1,
                                         FFTW_FORWARD, FFTW_ESTIMATE);
        p.zBackward = fftwf_plan_many_dft(1, &nz, h, column, nullptr, h, 1, column, nullptr, h, 1,
                                          FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    fftwf_free(plane);
    fftwf_free(column);
    // the matrix of NZ x NY rows of 2H floats, and back
    const ptrdiff_t row = static_cast<ptrdiff_t>(s.RowStride());
    p.toY = fftwf_mpi_plan_many_transpose(nz, ny, row, FFTW_MPI_DEFAULT_BLOCK,
                                          FFTW_MPI_DEFAULT_BLOCK, data, data, comm, FFTW_ESTIMATE);
    p.toZ = fftwf_mpi_plan_many_transpose(ny, nz, row, FFTW_MPI_DEFAULT_BLOCK,
                                          FFTW_MPI_DEFAULT_BLOCK, data, data, comm, FFTW_ESTIMATE);
    return AllTrue(comm, p.Made());
}

void Forward(const ZoneSlab& s, const ZonePlans& p, float* data)
{
    for (std::ptrdiff_t z = 0; z < s.planes; ++z) {
        float* plane = data + static_cast<std::size_t>(z) * s.PlaneFloats();
        fftwf_execute_dft_r2c(p.r2c, plane, reinterpret_cast<fftwf_complex*>(plane));
    }
    fftwf_mpi_execute_r2r(p.toY, data, data);
    const std::size_t column = static_cast<std::size_t>(s.fft[2]) * s.RowStride();
    for (std::ptrdiff_t y = 0; y < s.yPlanes; ++y) {
        auto* c = reinterpret_cast<fftwf_complex*>(data + static_cast<std::size_t>(y) * column);
        fftwf_execute_dft(p.zForward, c, c);
    }
}

void Inverse(const ZoneSlab& s, const ZonePlans& p, float* data)
{
    const std::size_t column = static_cast<std::size_t>(s.fft[2]) * s.RowStride();
    for (std::ptrdiff_t y = 0; y < s.yPlanes; ++y) {
        auto* c = reinterpret_cast<fftwf_complex*>(data + static_cast<std::size_t>(y) * column);
        fftwf_execute_dft(p.zBackward, c, c);
    }
    fftwf_mpi_execute_r2r(p.toZ, data, data);
    for (std::ptrdiff_t z = 0; z < s.planes; ++z) {
        float* plane = data + static_cast<std::size_t>(z) * s.PlaneFloats();
        fftwf_execute_dft_c2r(p.c2r, reinterpret_cast<fftwf_complex*>(plane), plane);
    }
}

// N(k) <- N(k) sqrt|C(k)|: the magnitude and its root in double, the amplitude rounded to float,
// the product in double rounded to float, as the single-machine shaping.
void Shape(const ZoneSlab& s, const float* correlation, float* noise)
{
    const long long values =
        static_cast<long long>(s.yPlanes) * s.fft[2] * static_cast<long long>(s.fft[0] / 2 + 1);
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < values; ++i) {
        const double re = correlation[2 * i], im = correlation[2 * i + 1];
        const double amplitude = static_cast<float>(std::sqrt(std::hypot(re, im)));
        noise[2 * i] = static_cast<float>(noise[2 * i] * amplitude);
        noise[2 * i + 1] = static_cast<float>(noise[2 * i + 1] * amplitude);
    }
}

// The FFT grid's noise as float32 cells, z, y, x order; packed is scratch of a slab's cells.
std::string DumpNoise(const ZoneSlab& s, const float* noise, float* packed, MPI_Comm comm,
                      const std::string& path)
{
    const std::size_t nx = static_cast<std::size_t>(s.fft[0]);
    const std::size_t rows = static_cast<std::size_t>(s.planes) * s.fft[1];
    for (std::size_t r = 0; r < rows; ++r)
        std::copy_n(noise + r * s.RowStride(), nx, packed + r * nx);
    const std::int64_t plane = static_cast<std::int64_t>(s.fft[0]) * s.fft[1];
    CParallelModelFile dump(comm);
    if (dump.Open(path) &&
        dump.WriteAll(4 * s.z0 * plane, packed, static_cast<std::int64_t>(rows * nx)) &&
        dump.Commit(4 * plane * s.fft[2]))
        return {};
    return dump.Error().empty() ? "the noise was not written" : dump.Error();
}

// Crops the model's cells from the inverse transform into out (packed planes) and scales them
// to unit deviation. Sums per plane in double, y then x as the single-machine synthesis, the
// planes' sums gathered and added in plane order on every rank.
std::string CropAndScale(const CellGrid& grid, const ZoneSlab& s, const float* field, MPI_Comm comm,
                         ZoneField& out)
{
    int ranks = 1;
    MPI_Comm_size(comm, &ranks);
    const int first = static_cast<int>(std::min<std::ptrdiff_t>(s.z0, grid.nz));
    const int last = static_cast<int>(std::min<std::ptrdiff_t>(s.z0 + s.planes, grid.nz));
    out.z0 = first;
    out.planes = last - first;
    const std::size_t planeCells = static_cast<std::size_t>(grid.nx) * grid.ny;
    std::vector<double> sums(2 * static_cast<std::size_t>(out.planes));
#pragma omp parallel for schedule(static)
    for (int p = 0; p < out.planes; ++p) {
        double sz = 0, sz2 = 0;
        for (int y = 0; y < grid.ny; ++y) {
            const float* row = field + static_cast<std::size_t>(p) * s.PlaneFloats() +
                               static_cast<std::size_t>(y) * s.RowStride();
            float* o = out.cells.get() + static_cast<std::size_t>(p) * planeCells +
                       static_cast<std::size_t>(y) * grid.nx;
            for (int x = 0; x < grid.nx; ++x) {
                const float v = row[x];
                o[x] = v;
                sz += v;
                sz2 += static_cast<double>(v) * v;
            }
        }
        sums[2 * static_cast<std::size_t>(p)] = sz;
        sums[2 * static_cast<std::size_t>(p) + 1] = sz2;
    }
    // the cropped planes lie in rank order, each rank's after the one before
    std::vector<int> counts(static_cast<std::size_t>(ranks)), firsts(counts.size());
    const int count = 2 * out.planes, at = 2 * out.z0;
    MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, comm);
    MPI_Allgather(&at, 1, MPI_INT, firsts.data(), 1, MPI_INT, comm);
    std::vector<double> all(2 * static_cast<std::size_t>(grid.nz));
    MPI_Allgatherv(sums.data(), count, MPI_DOUBLE, all.data(), counts.data(), firsts.data(),
                   MPI_DOUBLE, comm);
    double sum = 0, sum2 = 0;
    for (int z = 0; z < grid.nz; ++z)
        sum += all[2 * static_cast<std::size_t>(z)],
            sum2 += all[2 * static_cast<std::size_t>(z) + 1];
    const double cells = static_cast<double>(grid.Cells());
    const double mean = sum / cells;
    const double deviation = std::sqrt(std::max(0.0, sum2 / cells - mean * mean));
    const double fftCells = static_cast<double>(s.fft[0]) * s.fft[1] * s.fft[2];
    out.facts.fft = s.fft;
    out.facts.rawDeviation = deviation / fftCells; // the inverse transform divided by its size
    out.facts.mean = deviation > 0 ? mean / deviation : 0;
    if (!(deviation > 0) || !std::isfinite(deviation))
        return "the field has no deviation to scale to 1";
    const float scale = static_cast<float>(1.0 / deviation);
    const long long n = static_cast<long long>(out.planes) * static_cast<long long>(planeCells);
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < n; ++i)
        out.cells[static_cast<std::size_t>(i)] *= scale;
    return {};
}

} // namespace

void FftwFree::operator()(float* p) const
{
    fftwf_free(p);
}

int ZoneRanks(const std::array<int, 3>& fft, int ranks)
{
    return std::max(1, std::min({ranks, fft[1], fft[2]}));
}

ZoneSlab PlanZoneSlab(const std::array<int, 3>& fft, MPI_Comm comm)
{
    ZoneSlab s;
    s.fft = fft;
    const ptrdiff_t n[2] = {fft[2], fft[1]};
    s.allocFloats = fftwf_mpi_local_size_many_transposed(
        2, n, static_cast<ptrdiff_t>(s.RowStride()), FFTW_MPI_DEFAULT_BLOCK, FFTW_MPI_DEFAULT_BLOCK,
        comm, &s.planes, &s.z0, &s.yPlanes, &s.y0);
    return s;
}

std::string SynthesiseZoneSlab(const CellGrid& grid, const Heterogeneity& statistics,
                               const NoiseChoice& noise, MPI_Comm comm,
                               const std::string& noiseDump, ZoneField& field)
{
    const ZoneSlab s = PlanZoneSlab(FftGridFor(grid, statistics), comm);
    const std::size_t count = static_cast<std::size_t>(std::max<std::ptrdiff_t>(s.allocFloats, 1));
    FftwFloats correlation(fftwf_alloc_real(count)), shaped(fftwf_alloc_real(count));
    if (!AllTrue(comm, correlation && shaped))
        return "out of memory for the FFT grid's slab arrays";
    ZonePlans plans;
    if (!MakePlans(s, shaped.get(), comm, plans))
        return "FFTW could not plan the zone's transforms";

    // the noise first, so the correlation's array can pack it for the dump
    const std::uint64_t firstCell =
        static_cast<std::uint64_t>(s.z0) * s.fft[1] * static_cast<std::uint64_t>(s.fft[0]);
#pragma omp parallel for schedule(static)
    for (long long p = 0; p < static_cast<long long>(s.planes); ++p)
        FillNoiseRows(noise, firstCell + static_cast<std::uint64_t>(p) * s.fft[1] * s.fft[0],
                      s.fft[0], static_cast<std::size_t>(s.fft[1]),
                      shaped.get() + static_cast<std::size_t>(p) * s.PlaneFloats(), s.RowStride());
    if (!noiseDump.empty()) {
        std::string error = DumpNoise(s, shaped.get(), correlation.get(), comm, noiseDump);
        if (!AllTrue(comm, error.empty()))
            return error.empty() ? "the noise was not written" : error;
    }
    {
        const CorrelationSampler sampler(statistics);
        SamplePeriodicCorrelation(sampler, statistics, grid, s.fft, static_cast<int>(s.z0),
                                  static_cast<int>(s.planes), correlation.get(), s.RowStride());
    }
    Forward(s, plans, correlation.get());
    Forward(s, plans, shaped.get());
    Shape(s, correlation.get(), shaped.get());
    Inverse(s, plans, shaped.get());

    // the correlation's array takes the cropped cells: it holds at least the slab's planes
    field.cells = std::move(correlation);
    std::string error = CropAndScale(grid, s, shaped.get(), comm, field);
    return AllTrue(comm, error.empty()) ? std::string() : error;
}
