// The perturbed model on MPI, the model's Z planes split evenly over the ranks (ModelPlanesOfRank):
//   1. each zone synthesised on the first ranks its FFT grid has planes for (ZoneSlabSynthesis.h),
//      its cropped unit field moved to the ranks holding its model planes and added to their xi,
//      weighted, as BuildPerturbation adds it;
//   2. cells driven to a velocity or density of 0 or below refused or clipped;
//   3. the five blocks of each rank's planes made as the single-machine writer makes them
//      (PerturbedPlanes) and written with collective MPI-IO;
//   4. the report from the sums of xi over each plane, gathered on rank 0 in plane order.
// Every step is a function of the cell alone or sums in a fixed order, so the file is the same
// bit for bit for every number of ranks.

#include "distributed/PaddedMpiRun.h"

#include "distributed/ModelLayout.h"
#include "distributed/PaddedModel.h"
#include "distributed/ParallelModelFile.h"
#include "distributed/RunSteps.h"
#include "distributed/ZoneSlabSynthesis.h"
#include "exchange/RandomMediumNetcdf.h"
#include "random_media/ModelCells.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace {

// A generous allowance for CorrelationSampler's table (3.2 MB for Von Karman, less otherwise).
constexpr std::uint64_t kSamplerTableBytes = std::uint64_t{4} << 20;

// A zone that is synthesised: its planes, its cells, and the ranks of its transforms.
struct ZoneRun {
    std::size_t index = 0; // in the settings' zones: its noise stream
    ZonePlanes planes;
    CellGrid grid; // the zone's planes of the model grid
    std::array<int, 3> fft{};
    int ranks = 1;                 // the first ranks of the run
    MPI_Comm comm = MPI_COMM_NULL; // those ranks; null on the others
    ZoneSlab slab;                 // this rank's part of the FFT grid (none off the zone)
};

class ZoneRuns {
public:
    ZoneRuns() = default;
    ZoneRuns(const ZoneRuns&) = delete;
    ZoneRuns& operator=(const ZoneRuns&) = delete;
    ~ZoneRuns()
    {
        for (ZoneRun& z : runs)
            if (z.comm != MPI_COMM_NULL)
                MPI_Comm_free(&z.comm);
    }
    std::vector<ZoneRun> runs;
};

void PlanZones(const PaddedModel& m, const World& w, ZoneRuns& out)
{
    const std::vector<DepthZone>& zones = m.settings.zones;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (!zones[i].statistics.Present())
            continue;
        ZoneRun z;
        z.index = i;
        z.planes = PlanesOfZone(m.grid, m.depthStart, m.settings, i);
        if (z.planes.Empty())
            continue;
        z.grid = m.grid;
        z.grid.nz = z.planes.last - z.planes.first + 1;
        z.fft = FftGridFor(z.grid, zones[i].statistics);
        z.ranks = ZoneRanks(z.fft, w.size);
        MPI_Comm_split(w.comm, w.rank < z.ranks ? 0 : MPI_UNDEFINED, w.rank, &z.comm);
        if (z.comm != MPI_COMM_NULL)
            z.slab = PlanZoneSlab(z.fft, z.comm);
        out.runs.push_back(std::move(z));
    }
}

// An MPI type of one model plane, nx * ny floats.
class PlaneType {
public:
    PlaneType(int nx, int ny)
    {
        MPI_Type_contiguous(nx, MPI_FLOAT, &row);
        MPI_Type_contiguous(ny, row, &plane);
        MPI_Type_commit(&plane);
    }
    ~PlaneType()
    {
        MPI_Type_free(&plane);
        MPI_Type_free(&row);
    }
    PlaneType(const PlaneType&) = delete;
    PlaneType& operator=(const PlaneType&) = delete;
    MPI_Datatype Get() const { return plane; }

private:
    MPI_Datatype row = MPI_DATATYPE_NULL, plane = MPI_DATATYPE_NULL;
};

int Overlap(int a0, int a1, int b0, int b1, int& start)
{
    start = std::max(a0, b0);
    return std::max(0, std::min(a1, b1) - start);
}

// Moves a zone's cropped field from the ranks of its transforms to the ranks holding its model
// planes (one all-to-all of whole planes) and adds it there: xi += float(weight) e u.
void AddZone(const ZoneRun& z, const ZoneField& f, float e, const CellGrid& grid, PlaneRange mine,
             const World& w, std::vector<float>& xi)
{
    const std::size_t plane = static_cast<std::size_t>(grid.nx) * grid.ny;
    // every rank's cropped planes, as planes of the model
    const int held[2] = {z.planes.first + f.z0, f.cells ? f.planes : 0};
    std::vector<int> all(2 * static_cast<std::size_t>(w.size));
    MPI_Allgather(held, 2, MPI_INT, all.data(), 2, MPI_INT, w.comm);
    int lo = 0;
    const int adds =
        Overlap(mine.first, mine.first + mine.count, z.planes.first, z.planes.last + 1, lo);
    std::vector<float> u(static_cast<std::size_t>(adds) * plane);

    const std::size_t n = static_cast<std::size_t>(w.size);
    std::vector<int> sendCounts(n), sendAt(n), receiveCounts(n), receiveAt(n);
    for (int r = 0; r < w.size; ++r) {
        const PlaneRange theirs = ModelPlanesOfRank(grid.nz, w.size, r);
        int start = 0;
        const std::size_t k = static_cast<std::size_t>(r);
        sendCounts[k] =
            Overlap(held[0], held[0] + held[1], theirs.first, theirs.first + theirs.count, start);
        sendAt[k] = sendCounts[k] ? start - held[0] : 0;
        receiveCounts[k] = Overlap(all[2 * k], all[2 * k] + all[2 * k + 1], lo, lo + adds, start);
        receiveAt[k] = receiveCounts[k] ? start - lo : 0;
    }
    const PlaneType type(grid.nx, grid.ny);
    MPI_Alltoallv(f.cells.get(), sendCounts.data(), sendAt.data(), type.Get(), u.data(),
                  receiveCounts.data(), receiveAt.data(), type.Get(), w.comm);

    for (int p = 0; p < adds; ++p) {
        const int zModel = lo + p;
        const float weight =
            static_cast<float>(z.planes.weight[static_cast<std::size_t>(zModel)]) * e;
        const float* src = u.data() + static_cast<std::size_t>(p) * plane;
        float* dst = xi.data() + static_cast<std::size_t>(zModel - mine.first) * plane;
#pragma omp parallel for schedule(static)
        for (long long k = 0; k < static_cast<long long>(plane); ++k)
            dst[k] += weight * src[k];
    }
}

// The sums of xi over every plane of the model on rank 0, in plane order.
std::vector<XiPlaneSums> GatherPlaneSums(const std::vector<float>& xi, const CellGrid& grid,
                                         PlaneRange mine, const World& w)
{
    static_assert(sizeof(XiPlaneSums) == 2 * sizeof(double));
    const std::vector<XiPlaneSums> sums =
        SumXiPlanes(xi.data(), static_cast<std::size_t>(grid.nx) * grid.ny, mine.count);
    std::vector<int> counts(static_cast<std::size_t>(w.size)), firsts(counts.size());
    for (int r = 0; r < w.size; ++r) {
        const PlaneRange theirs = ModelPlanesOfRank(grid.nz, w.size, r);
        counts[static_cast<std::size_t>(r)] = 2 * theirs.count;
        firsts[static_cast<std::size_t>(r)] = 2 * theirs.first;
    }
    std::vector<XiPlaneSums> all(w.Root() ? static_cast<std::size_t>(grid.nz) : 0);
    MPI_Gatherv(sums.data(), 2 * mine.count, MPI_DOUBLE, all.data(), counts.data(), firsts.data(),
                MPI_DOUBLE, 0, w.comm);
    return all;
}

// Writes xi as OpenSWPC's NetCDF (RandomMediumNetcdf.h) from rank 0, which receives every other
// rank's planes one at a time: the file needs the whole field (4 bytes a cell on rank 0). Returns
// an empty string on every rank, or why it failed.
std::string WriteXiNetcdf(const RandomMpiOptions& o, const PaddedModel& m,
                          const std::vector<float>& xi, const World& w)
{
    const CellGrid& g = m.grid;
    const std::size_t plane = static_cast<std::size_t>(g.nx) * g.ny;
    std::vector<float> all;
    bool allocated = true;
    if (w.Root()) {
        try {
            all.resize(plane * static_cast<std::size_t>(g.nz));
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
    }
    if (!AllTrue(w, allocated))
        return "--xi-netcdf: rank 0 has no memory for the whole field (" +
               std::to_string(plane * 4 * static_cast<std::size_t>(g.nz)) + " bytes)";
    // one plane per message: counts stay within an int for planes below 2^31 floats
    for (int r = 0; r < w.size; ++r) {
        const PlaneRange theirs = ModelPlanesOfRank(g.nz, w.size, r);
        for (int p = 0; p < theirs.count; ++p) {
            const int z = theirs.first + p;
            if (r == 0 && w.Root())
                std::copy_n(xi.data() + static_cast<std::size_t>(p) * plane, plane,
                            all.data() + static_cast<std::size_t>(z) * plane);
            else if (w.Root())
                MPI_Recv(all.data() + static_cast<std::size_t>(z) * plane, static_cast<int>(plane),
                         MPI_FLOAT, r, z, w.comm, MPI_STATUS_IGNORE);
            else if (w.rank == r)
                MPI_Send(xi.data() + static_cast<std::size_t>(p) * plane, static_cast<int>(plane),
                         MPI_FLOAT, 0, z, w.comm);
        }
    }
    std::string error;
    if (w.Root()) {
        const RandomMediumGrid grid{
            g.nx,    g.ny,    g.nz,   m.placement.startX, m.placement.startY, m.depthStart,
            g.stepX, g.stepY, g.stepZ};
        std::vector<RandomMediumAttribute> attributes;
        for (const ModelAttribute& a : PerturbationAttributes(g, *m.background, m.settings))
            attributes.push_back({a.name, a.text, 0, a.numbers.empty(), a.numbers});
        WriteRandomMediumNetcdf(o.xiNetcdf, grid, all.data(), attributes, &error);
    }
    return AllTrue(w, error.empty()) ? std::string()
                                     : (error.empty() ? "--xi-netcdf failed" : error);
}

// Writes the header and the five blocks of this rank's planes, then commits the file.
bool WriteModel(CParallelModelFile& file, const PaddedModel& m, const std::vector<float>& xi,
                PlaneRange mine)
{
    const CellGrid& g = m.grid;
    const auto header = ModelHeader(g.nx, g.ny, g.nz, g.stepX, g.stepY, g.stepZ);
    if (!file.WriteRoot(0, header.data(), static_cast<int>(header.size())))
        return false;
    std::vector<float> pack(xi.size());
    for (int block = 0; block < ModelBlocks; ++block) {
        PerturbedPlanes(block, g, m.placement, *m.background, m.settings, xi.data(), mine.first,
                        mine.count, pack.data());
        if (!file.WriteAll(ModelBlockOffset(block, g.nx, g.ny, g.nz, mine.first), pack.data(),
                           static_cast<std::int64_t>(pack.size())))
            return false;
    }
    return file.Commit(ModelFileBytes(g.nx, g.ny, g.nz));
}

// Prints the run's plan and checks its budget; false when the run stops here (a dry run, or a
// model that does not fit, with *status set).
bool PlanAndBudget(const RandomMpiOptions& o, const PaddedModel& m, const ZoneRuns& zones,
                   PlaneRange mine, const World& w, Progress& progress, int* status)
{
    const CellGrid& g = m.grid;
    if (o.dryRun && w.Root())
        std::printf("%s: %d x %d x %d cells on %d ranks, %zu zone(s) on padded FFT grids\n",
                    kRandomMpiProgram, g.nx, g.ny, g.nz, w.size, zones.runs.size());
    else
        progress.Line("%s: %d x %d x %d cells on %d ranks, %zu zone(s) on padded FFT grids\n",
                      kRandomMpiProgram, g.nx, g.ny, g.nz, w.size, zones.runs.size());
    std::int64_t alloc = 0;
    for (const ZoneRun& z : zones.runs) {
        const char* format = "zone %zu: planes %d to %d, FFT grid %d x %d x %d on %d ranks; %s\n";
        const std::string padding = DescribePadding(
            SynthesisPaddingFor(z.grid, m.settings.zones[z.index].statistics), z.grid);
        if (o.dryRun && w.Root())
            std::printf(format, z.index + 1, z.planes.first, z.planes.last, z.fft[0], z.fft[1],
                        z.fft[2], z.ranks, padding.c_str());
        else
            progress.Line(format, z.index + 1, z.planes.first, z.planes.last, z.fft[0], z.fft[1],
                          z.fft[2], z.ranks, padding.c_str());
        if (z.comm != MPI_COMM_NULL)
            alloc = std::max<std::int64_t>(alloc, z.slab.allocFloats);
    }
    const RankMemory need = EstimatePaddedRankMemory(
        alloc, kSamplerTableBytes, static_cast<std::int64_t>(mine.count) * g.nx * g.ny);
    const bool fits =
        CheckBudget(need, o.output, ModelFileBytes(g.nx, g.ny, g.nz), o.dryRun, w, progress);
    if (o.dryRun || !fits) {
        *status = fits ? 0 : 1;
        return false;
    }
    return true;
}

// Synthesises every zone and adds it into xi; an empty string, or (on rank 0) why not.
std::string SynthesiseZones(const RandomMpiOptions& o, const PaddedModel& m, const ZoneRuns& zones,
                            PlaneRange mine, const World& w, Progress& progress,
                            std::vector<float>& xi, std::vector<ZoneFacts>& facts)
{
    facts.assign(m.settings.zones.size(), {});
    for (std::size_t k = 0; k < zones.runs.size(); ++k) {
        const ZoneRun& z = zones.runs[k];
        const Heterogeneity& statistics = m.settings.zones[z.index].statistics;
        ZoneField field;
        std::string error;
        if (z.comm != MPI_COMM_NULL) {
            NoiseChoice noise = m.settings.noise;
            noise.stream = static_cast<std::uint32_t>(z.index);
            // the noise of the first zone synthesised, for checking it across rank counts
            error = SynthesiseZoneSlab(z.grid, statistics, noise, z.comm,
                                       k == 0 ? o.noiseDump : std::string(), field);
        }
        if (!AllTrue(w, error.empty()))
            return error.empty() ? "a zone's synthesis failed" : error;
        facts[z.index] = {z.planes.first, z.planes.last, field.facts, true};
        AddZone(z, field, statistics.e, m.grid, mine, w, xi);
        progress.Stage(("zone " + std::to_string(z.index + 1) + " synthesised").c_str());
    }
    return {};
}

// The model's planes of this rank, zero; false (on every rank) when one rank has no room.
bool AllocatePlanes(const CellGrid& g, const PlaneRange& mine, const World& w,
                    std::vector<float>& xi)
{
    bool allocated = true;
    try {
        xi.assign(static_cast<std::size_t>(mine.count) * g.nx * g.ny, 0.0f);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    return AllTrue(w, allocated);
}

// The cells of every rank the perturbation drives to 0 or below (counts below 2^53 add exactly
// in double).
long long NonPositiveOverRanks(const PaddedModel& m, const std::vector<float>& xi, const World& w)
{
    return static_cast<long long>(SumOverRanks(
        w, static_cast<double>(CountNonPositiveFactors(m.settings, xi.data(), xi.size()))));
}

// The cells whose velocities the bounds clip, over every rank, into counts.
void CountBounded(const PaddedModel& m, const std::vector<float>& xi, const PlaneRange& mine,
                  const World& w, PerturbedCounts& counts)
{
    PerturbedCounts bounded;
    CountBoundedVelocities(m.grid, m.placement, *m.background, m.settings, xi.data(), mine.first,
                           mine.count, bounded);
    counts.vpBelow = static_cast<long long>(SumOverRanks(w, static_cast<double>(bounded.vpBelow)));
    counts.vpAbove = static_cast<long long>(SumOverRanks(w, static_cast<double>(bounded.vpAbove)));
    counts.vsBelow = static_cast<long long>(SumOverRanks(w, static_cast<double>(bounded.vsBelow)));
    counts.vsAbove = static_cast<long long>(SumOverRanks(w, static_cast<double>(bounded.vsAbove)));
}

// Writes the model file and, when asked for, the xi NetCDF file; false after the error.
bool WriteOutputs(const RandomMpiOptions& o, const PaddedModel& m, CParallelModelFile& file,
                  const std::vector<float>& xi, const PlaneRange& mine, const World& w,
                  Progress& progress)
{
    const CellGrid& g = m.grid;
    if (!WriteModel(file, m, xi, mine)) {
        RootError(w, file.Error() + "; \"" + o.output + "\" was not changed");
        return false;
    }
    progress.Stage(("written \"" + o.output + "\" (" +
                    std::to_string(ModelFileBytes(g.nx, g.ny, g.nz)) + " bytes)")
                       .c_str());
    if (!o.xiNetcdf.empty()) {
        if (std::string error = WriteXiNetcdf(o, m, xi, w); !error.empty()) {
            RootError(w, error);
            return false;
        }
        progress.Stage(("written \"" + o.xiNetcdf + "\"").c_str());
    }
    return true;
}

} // namespace

int SynthesisePadded(const RandomMpiOptions& o, std::uint32_t seed, const World& w)
{
    Progress progress(w, o.quiet);
    PaddedModel m;
    const std::string unusable = MakePaddedModel(o, seed, m);
    if (!AllTrue(w, unusable.empty())) {
        RootError(w,
                  unusable.empty() ? "the background table was not read on every rank" : unusable);
        return 2;
    }
    const CellGrid& g = m.grid;
    const PlaneRange mine = ModelPlanesOfRank(g.nz, w.size, w.rank);
    ZoneRuns zones;
    PlanZones(m, w, zones);
    if (int status = 0; !PlanAndBudget(o, m, zones, mine, w, progress, &status))
        return status;
    // Opened first, so an unwritable path costs no computation.
    CParallelModelFile file(w.comm);
    if (!file.Open(o.output)) {
        RootError(w, file.Error());
        return file.Unusable() ? 2 : 1;
    }
    progress.Line("seed %u, %s noise\n", seed, NoiseKindName(m.settings.noise.kind));
    std::vector<float> xi;
    if (!AllocatePlanes(g, mine, w, xi)) {
        RootError(w, "out of memory for the model's planes");
        return 1;
    }
    std::vector<ZoneFacts> facts;
    if (std::string error = SynthesiseZones(o, m, zones, mine, w, progress, xi, facts);
        !error.empty()) {
        RootError(w, error);
        return 1;
    }
    // Cells the perturbation drives to 0 or below: refused before anything is written, or
    // clipped and counted.
    PerturbedCounts counts;
    counts.cells = static_cast<long long>(g.Cells());
    counts.nonPositive = NonPositiveOverRanks(m, xi, w);
    if (counts.nonPositive > 0 && m.settings.nonPositive == NonPositiveCells::Refuse) {
        RootError(w, NonPositiveRefusal(counts.nonPositive, counts.cells, m.LargestEPercent()));
        return 1; // the file, still open, is discarded unwritten
    }
    CountBounded(m, xi, mine, w, counts);
    const std::vector<XiPlaneSums> sums = GatherPlaneSums(xi, g, mine, w);
    if (!WriteOutputs(o, m, file, xi, mine, w, progress))
        return 1;
    if (counts.nonPositive > 0)
        RootError(w, "note: " + NonPositiveClipNote(counts.nonPositive, counts.cells));
    if (w.Root())
        WriteReportBeside(
            o.output,
            PerturbationReport(g, m.depthStart, *m.background, m.settings, facts, sums, counts), w);
    PrintPeakMemory(w, progress);
    return 0;
}
