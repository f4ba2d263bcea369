#include "distributed/RunSteps.h"

#include "distributed/ModelReport.h"
#include "platform/OutputTarget.h"
#include "random_media/Noise.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

// Bytes free to this user on the file system of the output's folder; nothing when unknown.
std::optional<std::uint64_t> FreeBesides(const std::string& output)
{
    const std::string folder = platform::FolderOf(output);
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// Every rank's estimate on rank 0, runs of ranks whose estimates print alike on one line.
void PrintEveryRank(const RankMemory& mine, const World& w)
{
    const std::uint64_t total = mine.Total();
    std::vector<std::uint64_t> all(w.Root() ? static_cast<std::size_t>(w.size) : 0);
    MPI_Gather(&total, 1, MPI_UINT64_T, all.data(), 1, MPI_UINT64_T, 0, w.comm);
    if (!w.Root())
        return;
    std::printf("memory of each rank (estimated):\n");
    for (std::size_t first = 0; first < all.size();) {
        const std::string text = FormatBytes(all[first]);
        std::size_t last = first;
        while (last + 1 < all.size() && FormatBytes(all[last + 1]) == text)
            ++last;
        if (last == first)
            std::printf("  rank %zu: %s\n", first, text.c_str());
        else
            std::printf("  ranks %zu-%zu: %s each\n", first, last, text.c_str());
        first = last + 1;
    }
}

} // namespace

std::uint32_t AgreeSeed(std::uint32_t seed, bool clock, const World& w)
{
    if (clock) {
        // rank 0's clock for all: the ranks must draw one sequence
        seed = UniformNoiseSeed(1);
        MPI_Bcast(&seed, 1, MPI_UINT32_T, 0, w.comm);
    }
    return seed;
}

namespace {

// This rank's share of its machine's available memory (the ranks on one machine share it), or
// the largest number when it is not known.
std::uint64_t ShareOfMachine(const World& w)
{
    MPI_Comm node;
    MPI_Comm_split_type(w.comm, MPI_COMM_TYPE_SHARED, w.rank, MPI_INFO_NULL, &node);
    int localRanks = 1;
    MPI_Comm_size(node, &localRanks);
    MPI_Comm_free(&node);
    const std::optional<std::uint64_t> available = AvailablePerRank(localRanks);
    return available ? *available : std::numeric_limits<std::uint64_t>::max();
}

// Whether the disk holding output has room for fileBytes (true when its free space is not
// known), the root's answer on every rank; free is the root's free space.
bool RoomOnDisk(const std::string& output, std::int64_t fileBytes, const World& w,
                std::optional<std::uint64_t>& free)
{
    int roomy = 1;
    if (w.Root()) {
        free = FreeBesides(output);
        roomy = !free || *free >= static_cast<std::uint64_t>(fileBytes);
    }
    MPI_Bcast(&roomy, 1, MPI_INT, 0, w.comm);
    return roomy != 0;
}

// What a dry run prints on the root: the disk space, and whether the model fits.
void PrintDryRunVerdict(const std::string& output, std::int64_t fileBytes,
                        const std::optional<std::uint64_t>& free, bool inMemory, bool onDisk)
{
    const bool fits = inMemory && onDisk;
    std::printf("disk space needed: %lld bytes (%s) for \"%s\"; free there: %s\n",
                static_cast<long long>(fileBytes),
                FormatBytes(static_cast<std::uint64_t>(fileBytes)).c_str(), output.c_str(),
                free ? FormatBytes(*free).c_str() : "unknown");
    std::printf("dry run: the model %s; nothing was allocated or written\n",
                fits       ? "fits in memory and on the disk"
                : onDisk   ? "does not fit in memory"
                : inMemory ? "fits in memory but not on the disk"
                           : "fits neither in memory nor on the disk");
    std::fflush(stdout);
}

} // namespace

bool CheckBudget(const RankMemory& need, const std::string& output, std::int64_t fileBytes,
                 bool dryRun, const World& w, Progress& progress)
{
    std::uint64_t mine = need.Total(), most = 0;
    MPI_Allreduce(&mine, &most, 1, MPI_UINT64_T, MPI_MAX, w.comm);
    const std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t share = ShareOfMachine(w), least = 0;
    MPI_Allreduce(&share, &least, 1, MPI_UINT64_T, MPI_MIN, w.comm);
    const std::string leastText = least == unknown ? "unknown" : FormatBytes(least);

    const std::string model = need.model ? ", model planes " + FormatBytes(need.model) : "";
    const char* format = "memory per rank: estimated %s (arrays %s, FFTW work %s, tables %s%s, "
                         "MPI and program %s); available %s\n";
    if (dryRun && w.Root())
        std::printf(format, FormatBytes(most).c_str(), FormatBytes(need.arrays).c_str(),
                    FormatBytes(need.fftwWork).c_str(), FormatBytes(need.tables).c_str(),
                    model.c_str(), FormatBytes(need.runtime).c_str(), leastText.c_str());
    else
        progress.Line(format, FormatBytes(most).c_str(), FormatBytes(need.arrays).c_str(),
                      FormatBytes(need.fftwWork).c_str(), FormatBytes(need.tables).c_str(),
                      model.c_str(), FormatBytes(need.runtime).c_str(), leastText.c_str());
    const bool inMemory = AllTrue(w, mine <= share);
    // the disk before any computation: a model that cannot be written is not worth making
    std::optional<std::uint64_t> free;
    const bool onDisk = RoomOnDisk(output, fileBytes, w, free);
    const bool fits = inMemory && onDisk;
    if (dryRun) {
        PrintEveryRank(need, w);
        if (w.Root())
            PrintDryRunVerdict(output, fileBytes, free, inMemory, onDisk);
        return fits;
    }
    if (!inMemory)
        RootError(w, "the model needs an estimated " + FormatBytes(most) + " per rank, but only " +
                         leastText +
                         " is available per rank: run on more machines or with a smaller grid");
    else if (!onDisk)
        RootError(w, "the model file \"" + output + "\" needs " +
                         FormatBytes(static_cast<std::uint64_t>(fileBytes)) + " but only " +
                         FormatBytes(free ? *free : 0) + " is free there: nothing was computed");
    return fits;
}

void WriteReportBeside(const std::string& model, const std::string& text, const World& w)
{
    if (!w.Root())
        return;
    const std::string path = ModelReportPath(model);
    if (const std::string error = WriteReportFile(path, text); !error.empty())
        std::fprintf(stderr, "%s: warning: the report \"%s\" was not written: %s\n",
                     kRandomMpiProgram, path.c_str(), error.c_str());
}

void PrintPeakMemory(const World& w, Progress& progress)
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double mine = static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
    std::vector<double> all(w.Root() ? static_cast<std::size_t>(w.size) : 0);
    MPI_Gather(&mine, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, 0, w.comm);
    if (!w.Root())
        return;
    progress.Line("peak RSS per rank:");
    for (double b : all)
        progress.Line(" %s", FormatBytes(static_cast<std::uint64_t>(b)).c_str());
    progress.Line("\n");
}
