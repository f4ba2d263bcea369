// The random FD model on MPI for the window's cubes (UsesPeriodicCube), each rank holding a slab
// of Z planes; every other run is PaddedMpiRun's:
//   n  uniform noise, the generator jumped ahead to the slab's first cell (the single-machine
//      noise, bit for bit, whatever the number of ranks);
//   c  the model auto-correlation sampled on the slab;
//   N, C  their 3D transforms (FFTW-MPI, real to complex, single precision). The spectra stay
//      in FFTW's transposed layout (Y slabs), as the shaping below is cell by cell;
//   N(k) <- N(k) sqrt|C(k)|, transformed back to Z slabs, scaled to unit standard deviation
//      with the variance reduced over all ranks in double precision;
//   the five blocks of the FD 3D model written with collective MPI-IO at their offsets.
// The real transform keeps the half spectrum k_x = 0 .. NX/2; the other half is its conjugate
// mirror and |C| is even, so the shaped spectrum stays Hermitian and the inverse is the real
// part of the single-machine complex synthesis, up to the transforms' rounding. FFTW's backward
// transform is not divided by N; the scaling to unit deviation takes that factor out.

#include "distributed/RandomMpiRun.h"

#include "distributed/MemoryBudget.h"
#include "distributed/ModelLayout.h"
#include "distributed/ModelReport.h"
#include "distributed/MpiWorld.h"
#include "distributed/PaddedMpiRun.h"
#include "distributed/ParallelModelFile.h"
#include "distributed/RandomMpiOptions.h"
#include "distributed/RunSteps.h"
#include "distributed/SlabCorrelation.h"
#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/Noise.h"
#include "random_media/Utility.h"

#include <fftw3-mpi.h>
#include <mpi.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char* const kProgram = kRandomMpiProgram;

// This rank's part of the grid, from FFTW's distribution of the real-to-complex transform:
// Z planes z0 .. z0 + planes - 1 of the real grid, rows padded to rowStride floats; in the
// transposed spectrum, Y planes y0 .. y0 + yPlanes - 1 of nz x (nx / 2 + 1) complex values.
struct Slab {
    int nx = 0, ny = 0, nz = 0;
    std::ptrdiff_t allocLocal = 0; // complex values per array
    std::ptrdiff_t planes = 0, z0 = 0, yPlanes = 0, y0 = 0;
    std::size_t rowStride = 0;

    std::size_t Rows() const { return static_cast<std::size_t>(planes) * ny; }
    std::int64_t Cells() const { return static_cast<std::int64_t>(planes) * ny * nx; }
    std::size_t SpectrumValues() const
    {
        return static_cast<std::size_t>(yPlanes) * nz * (nx / 2 + 1);
    }
    std::int64_t GridCells() const { return static_cast<std::int64_t>(nx) * ny * nz; }
};

Slab PlanSlab(const RandomMpiOptions& o, const World& w)
{
    Slab s;
    s.nx = o.nx, s.ny = o.ny, s.nz = o.nz;
    s.allocLocal = fftwf_mpi_local_size_3d_transposed(o.nz, o.ny, o.nx / 2 + 1, w.comm, &s.planes,
                                                      &s.z0, &s.yPlanes, &s.y0);
    s.rowStride = 2 * static_cast<std::size_t>(o.nx / 2 + 1);
    return s;
}

// The two arrays and the plans of one rank, released whatever happens.
struct SlabArrays {
    ~SlabArrays()
    {
        if (forward)
            fftwf_destroy_plan(forward);
        if (backward)
            fftwf_destroy_plan(backward);
        fftwf_free(noise);
        fftwf_free(model);
    }
    float* NoiseField() { return reinterpret_cast<float*>(noise); }
    float* ModelField() { return reinterpret_cast<float*>(model); }
    fftwf_complex* noise = nullptr;
    fftwf_complex* model = nullptr; // the correlation, later the packing buffer of the writes
    fftwf_plan forward = nullptr, backward = nullptr;
};

bool Allocate(const Slab& s, SlabArrays& a, const World& w)
{
    const std::size_t count = static_cast<std::size_t>(std::max<std::ptrdiff_t>(s.allocLocal, 1));
    a.noise = fftwf_alloc_complex(count);
    a.model = fftwf_alloc_complex(count);
    if (AllTrue(w, a.noise && a.model)) {
        // the plans are made before the data: planning may use the arrays
        a.forward = fftwf_mpi_plan_dft_r2c_3d(s.nz, s.ny, s.nx, a.NoiseField(), a.noise, w.comm,
                                              FFTW_ESTIMATE | FFTW_MPI_TRANSPOSED_OUT);
        a.backward = fftwf_mpi_plan_dft_c2r_3d(s.nz, s.ny, s.nx, a.noise, a.NoiseField(), w.comm,
                                               FFTW_ESTIMATE | FFTW_MPI_TRANSPOSED_IN);
        if (AllTrue(w, a.forward && a.backward))
            return true;
        RootError(w, "FFTW could not plan the distributed transforms");
        return false;
    }
    RootError(w, "out of memory for the slab arrays");
    return false;
}

// Packs the padded rows of a slab field into consecutive rows of nx floats.
void PackRows(const Slab& s, const float* padded, float* packed)
{
    for (std::size_t r = 0; r < s.Rows(); ++r)
        std::copy(padded + r * s.rowStride, padded + r * s.rowStride + s.nx,
                  packed + r * static_cast<std::size_t>(s.nx));
}

// The noise as float32 cells, z, y, x order, no header (for checking it across rank counts).
bool DumpNoise(const Slab& s, SlabArrays& a, const std::string& path, const World& w)
{
    PackRows(s, a.NoiseField(), a.ModelField());
    CParallelModelFile dump(w.comm);
    const bool ok = dump.Open(path) &&
                    dump.WriteAll(4 * s.z0 * static_cast<std::int64_t>(s.nx) * s.ny, a.ModelField(),
                                  s.Cells()) &&
                    dump.Commit(4 * s.GridCells());
    if (!ok)
        RootError(w, dump.Error());
    return ok;
}

// N(k) <- N(k) sqrt|C(k)|: squares and sum in float, both roots in double with the magnitude
// rounded to float between them, the product rounded to float, as the single-machine synthesis.
void ShapeSpectrum(const Slab& s, SlabArrays& a)
{
    const std::size_t count = s.SpectrumValues();
    for (std::size_t i = 0; i < count; ++i) {
        const float cRe = a.model[i][0], cIm = a.model[i][1];
        const float power = cRe * cRe + cIm * cIm;
        const float magnitude = static_cast<float>(std::sqrt(static_cast<double>(power)));
        const double root = std::sqrt(static_cast<double>(magnitude));
        a.noise[i][0] = static_cast<float>(a.noise[i][0] * root);
        a.noise[i][1] = static_cast<float>(a.noise[i][1] * root);
    }
}

// Scales the field to unit standard deviation: the mean (summed in double over all ranks,
// stored as float), the variance about it (in double), its root as float, each cell divided by
// it. A field without deviation (a model that is zero everywhere) becomes 0. Returns false then.
bool ScaleToUnitDeviation(const Slab& s, float* field, const World& w)
{
    const double count = static_cast<double>(s.GridCells());
    double sum = 0;
    for (std::size_t r = 0; r < s.Rows(); ++r)
        for (int x = 0; x < s.nx; ++x)
            sum += field[r * s.rowStride + x];
    const float mean = static_cast<float>(SumOverRanks(w, sum) / count);
    double squares = 0;
    for (std::size_t r = 0; r < s.Rows(); ++r)
        for (int x = 0; x < s.nx; ++x) {
            const double d = static_cast<double>(mean) - field[r * s.rowStride + x];
            squares += d * d;
        }
    const float variance = static_cast<float>(SumOverRanks(w, squares) / count);
    const float sd = std::sqrt(variance);
    const bool scaled = sd > 0.0f && std::isfinite(sd);
    for (std::size_t r = 0; r < s.Rows(); ++r) {
        float* row = field + r * s.rowStride;
        for (int x = 0; x < s.nx; ++x)
            row[x] = scaled ? row[x] / sd : 0.0f;
    }
    return scaled;
}

ModelStatistics UnitFieldStatistics(const Slab& s, const float* u, const World& w)
{
    ModelStatistics st;
    st.count = s.GridCells();
    double sum = 0;
    for (std::size_t r = 0; r < s.Rows(); ++r)
        for (int x = 0; x < s.nx; ++x)
            sum += u[r * s.rowStride + x];
    st.mean = static_cast<float>(SumOverRanks(w, sum) / static_cast<double>(st.count));
    double squares = 0;
    for (std::size_t r = 0; r < s.Rows(); ++r)
        for (int x = 0; x < s.nx; ++x) {
            const double d = static_cast<double>(st.mean) - u[r * s.rowStride + x];
            squares += d * d;
        }
    st.sumSquares = SumOverRanks(w, squares);
    return st;
}

// The S-wave velocity and u along the five profile lines, gathered on rank 0 as [line][z].
void GatherProfiles(const Slab& s, const float* u, const ModelCells& cells, const World& w,
                    std::vector<float>& vsProfile, std::vector<float>& uProfile)
{
    const ProfileLines lines(s.nx, s.ny);
    constexpr int perPlane = 2 * ProfileLines::Count; // (vs, u) per line
    std::vector<float> mine(static_cast<std::size_t>(s.planes) * perPlane, 0.0f);
    for (std::ptrdiff_t p = 0; p < s.planes; ++p)
        for (int line = 0; line < ProfileLines::Count; ++line) {
            if (!lines.Inside(line))
                continue;
            const float v = u[(static_cast<std::size_t>(p) * s.ny + lines.y[line]) * s.rowStride +
                              lines.x[line]];
            mine[p * perPlane + 2 * line] = cells.Vs(v);
            mine[p * perPlane + 2 * line + 1] = v;
        }

    const int count = static_cast<int>(s.planes) * perPlane;
    const int first = s.planes > 0 ? static_cast<int>(s.z0) * perPlane : 0;
    std::vector<int> counts(static_cast<std::size_t>(w.size)), firsts(counts.size());
    MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, w.comm);
    MPI_Gather(&first, 1, MPI_INT, firsts.data(), 1, MPI_INT, 0, w.comm);
    std::vector<float> all(w.Root() ? static_cast<std::size_t>(s.nz) * perPlane : 0);
    MPI_Gatherv(mine.data(), count, MPI_FLOAT, all.data(), counts.data(), firsts.data(), MPI_FLOAT,
                0, w.comm);
    if (!w.Root())
        return;
    vsProfile.assign(static_cast<std::size_t>(ProfileLines::Count) * s.nz, 0.0f);
    uProfile.assign(vsProfile.size(), 0.0f);
    for (int z = 0; z < s.nz; ++z)
        for (int line = 0; line < ProfileLines::Count; ++line) {
            const std::size_t at = static_cast<std::size_t>(line) * s.nz + z;
            vsProfile[at] = all[static_cast<std::size_t>(z) * perPlane + 2 * line];
            uProfile[at] = all[static_cast<std::size_t>(z) * perPlane + 2 * line + 1];
        }
}

// Writes the header and the five blocks of this rank's planes, then commits the file.
bool WriteModel(CParallelModelFile& file, const Slab& s, const float* u, const ModelCells& cells,
                float* pack, const RandomMpiOptions& o)
{
    const auto header = ModelHeader(s.nx, s.ny, s.nz, o.stepX, o.stepY, o.stepZ);
    if (!file.WriteRoot(0, header.data(), static_cast<int>(header.size())))
        return false;
    for (int block = 0; block < ModelBlocks; ++block) {
        if (block <= 3) // Qp and Qs are the same constant: block 4 reuses block 3's buffer
            for (std::size_t r = 0; r < s.Rows(); ++r) {
                const float* in = u + r * s.rowStride;
                float* out = pack + r * static_cast<std::size_t>(s.nx);
                for (int x = 0; x < s.nx; ++x)
                    out[x] = cells.Block(block, in[x]);
            }
        const std::int64_t at =
            s.planes > 0 ? ModelBlockOffset(block, s.nx, s.ny, s.nz, static_cast<int>(s.z0)) : 0;
        if (!file.WriteAll(at, pack, s.Cells()))
            return false;
    }
    return file.Commit(ModelFileBytes(s.nx, s.ny, s.nz));
}

// Samples the correlation into the model field, then filters the noise with it in the
// wavenumber domain: the noise field holds the correlated field afterwards.
void ShapeNoise(const RandomMpiOptions& o, const Slab& s, SlabArrays& a, Progress& progress)
{
    CorrelationGrid grid;
    grid.type = o.model.correlationType;
    grid.nx = s.nx, grid.ny = s.ny, grid.nz = s.nz;
    grid.stepX = o.stepX, grid.stepY = o.stepY, grid.stepZ = o.stepZ;
    grid.ax = o.model.ax, grid.ay = o.model.ay, grid.az = o.model.az;
    grid.e = o.model.e, grid.h = o.model.h, grid.angle = o.model.angle;
    const std::size_t evaluations = SampleCorrelationSlab(
        grid, static_cast<int>(s.z0), static_cast<int>(s.planes), a.ModelField(), s.rowStride);
    progress.Stage(
        ("correlation sampled (" + std::to_string(evaluations) + " evaluations on rank 0)")
            .c_str());

    fftwf_mpi_execute_dft_r2c(a.forward, a.NoiseField(), a.noise);
    fftwf_mpi_execute_dft_r2c(a.forward, a.ModelField(), a.model);
    progress.Stage("forward transforms");
    ShapeSpectrum(s, a);
    fftwf_mpi_execute_dft_c2r(a.backward, a.noise, a.NoiseField());
    progress.Stage("spectrum shaped, inverse transform");
}

// Says the plan and checks the memory and disk budget: -1 to go on, else the exit status (a dry
// run ends here).
int CheckCubePlan(const RandomMpiOptions& o, const Slab& s, const World& w, Progress& progress)
{
    std::ptrdiff_t mostPlanes = 0;
    MPI_Allreduce(&s.planes, &mostPlanes, 1, MPI_INT64_T, MPI_MAX, w.comm);
    progress.Line("%s: %d x %d x %d cells on %d ranks, Z slabs of up to %td planes\n", kProgram,
                  s.nx, s.ny, s.nz, w.size, mostPlanes);
    const RankMemory need = EstimateRankMemory(
        s.allocLocal, s.nz,
        CorrelationTableSlots(o.model.correlationType, static_cast<std::size_t>(s.Cells())));
    const bool fits =
        CheckBudget(need, o.output, ModelFileBytes(s.nx, s.ny, s.nz), o.dryRun, w, progress);
    if (o.dryRun || !fits)
        return fits ? 0 : 1;
    return -1;
}

// The uniform noise of this rank's planes, from the seed; dumped when asked for.
bool DrawNoise(const RandomMpiOptions& o, std::uint32_t seed, const Slab& s, SlabArrays& a,
               const World& w, Progress& progress)
{
    progress.Line("seed %u\n", seed);
    FillUniformNoiseRows(seed, static_cast<std::uint64_t>(s.z0) * s.ny * s.nx, s.nx, s.Rows(),
                         a.NoiseField(), s.rowStride);
    progress.Stage("noise drawn");
    return o.noiseDump.empty() || DumpNoise(s, a, o.noiseDump, w);
}

// The window's periodic synthesis on a cube of 128, 256 or 512 cells.
int SynthesiseCube(const RandomMpiOptions& o, std::uint32_t seed, const World& w)
{
    Progress progress(w, o.quiet);
    const Slab s = PlanSlab(o, w);
    if (int status = CheckCubePlan(o, s, w, progress); status >= 0)
        return status;
    // Opened first, so an unwritable path costs no computation.
    CParallelModelFile file(w.comm);
    if (!file.Open(o.output)) {
        RootError(w, file.Error());
        return file.Unusable() ? 2 : 1;
    }
    // the statistics object of the report (and its "utility.txt"), as in the window's command
    std::unique_ptr<CUtility> utility;
    if (w.Root())
        utility = std::make_unique<CUtility>();
    SlabArrays a;
    if (!Allocate(s, a, w) || !DrawNoise(o, seed, s, a, w, progress))
        return 1;
    ShapeNoise(o, s, a, progress);

    float* u = a.NoiseField();
    if (!ScaleToUnitDeviation(s, u, w) && o.model.correlationType != CorrelationHomogeneous)
        RootError(w, "warning: the auto-correlation model is zero everywhere (the chosen type has "
                     "no correlation function): the random field is 0");
    const ModelStatistics stats = UnitFieldStatistics(s, u, w);
    const ModelCells cells(o.model);
    // Cells the perturbation drives to 0 or below (counts below 2^53 add exactly in double):
    // refused before anything is written, or clipped and counted.
    const long long nonPositive = static_cast<long long>(SumOverRanks(
        w, static_cast<double>(CountNonPositive(cells, u, s.nx, s.Rows(), s.rowStride))));
    if (nonPositive > 0 && o.model.nonPositive == NonPositiveCells::Refuse) {
        RootError(w, NonPositiveRefusal(nonPositive, s.GridCells(), o.model.e * 100.0f));
        return 1; // the file, still open, is discarded unwritten
    }
    std::vector<float> vsProfile, uProfile;
    GatherProfiles(s, u, cells, w, vsProfile, uProfile);
    progress.Stage("unit field and statistics");

    if (!WriteModel(file, s, u, cells, a.ModelField(), o)) {
        RootError(w, file.Error() + "; \"" + o.output + "\" was not changed");
        return 1;
    }
    progress.Stage(("written \"" + o.output + "\" (" +
                    std::to_string(ModelFileBytes(s.nx, s.ny, s.nz)) + " bytes)")
                       .c_str());
    if (nonPositive > 0)
        RootError(w, "note: " + NonPositiveClipNote(nonPositive, s.GridCells()));
    if (w.Root())
        WriteReportBeside(o.output, ModelReportText(stats, s.nz, vsProfile, uProfile, *utility), w);
    PrintPeakMemory(w, progress);
    return 0;
}

} // namespace

int RunRandomMpi(const std::vector<std::string>& args)
{
    World w;
    MPI_Comm_rank(w.comm, &w.rank);
    MPI_Comm_size(w.comm, &w.size);

    // Every rank reads the same arguments, so every rank comes to the same verdict alone.
    RandomMpiOptions o;
    std::string bad = ParseRandomMpiOptions(args, o);
    if (bad.empty() && o.help) {
        if (w.Root())
            std::fputs(RandomMpiUsage().c_str(), stdout);
        return 0;
    }
    if (bad.empty() && o.version) {
        if (w.Root())
            std::fputs("kalder-random-mpi " KALDER_VERSION "\n", stdout);
        return 0;
    }
    if (bad.empty())
        bad = CheckRandomMpiOptions(o, w.size);
    if (bad.empty())
        bad = SlurmTasksRefusal(std::getenv("SLURM_NTASKS"), w.size);
    if (!bad.empty()) {
        RootError(w, bad);
        return 2;
    }
    fftwf_mpi_init();
    const std::uint32_t seed = AgreeSeed(o.seed, o.clock, w);
    const int status =
        UsesPeriodicCube(o) ? SynthesiseCube(o, seed, w) : SynthesisePadded(o, seed, w);
    fftwf_mpi_cleanup();
    return status;
}
