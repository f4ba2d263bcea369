/*
 * Estimates how many bytes one rank needs and how many the machine leaves it. The two estimators
 * add array, FFT workspace, table, model and a fixed runtime allowance into a RankMemory.
 * AvailablePerRank takes MemAvailable from /proc/meminfo and lowers it to the smallest
 * limit-minus-usage among the process's cgroups, from its own group up to the mount root, for
 * cgroup v2 or the v1 memory controller. It then divides the result evenly among the ranks on the
 * node. Parsing works on text, and the cgroup walk takes a read function, so they can be fed
 * strings instead of files.
 */
#include "distributed/MemoryBudget.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A missing file gives an empty string, which the parsers treat as no value.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::uint64_t> ParseUnsigned(const std::string& text)
{
    std::istringstream in(text);
    std::uint64_t v = 0;
    // A text that does not start with a number, such as "max", gives no value.
    if (!(in >> v))
        return std::nullopt;
    return v;
}

// True when a v1 line's controller list ("memory", "cpu,memory") names the memory controller.
bool NamesMemory(const std::string& controllers)
{
    std::istringstream in(controllers);
    for (std::string c; std::getline(in, c, ',');)
        if (c == "memory")
            return true;
    return false;
}

} // namespace

RankMemory EstimatePaddedRankMemory(std::int64_t allocFloats, std::uint64_t tableBytes,
                                    std::int64_t modelCells)
{
    // At least one float is counted, at 4 bytes each. For example, 1,000,000 floats give 4 MB per
    // array, and two arrays make 8 MB.
    const std::uint64_t array =
        static_cast<std::uint64_t>(std::max<std::int64_t>(allocFloats, 1)) * 4;
    RankMemory m;
    m.arrays = 2 * array;
    m.fftwWork = array;
    m.tables = tableBytes;
    // Three floats per model cell; negative counts are taken as 0.
    m.model = 3 * static_cast<std::uint64_t>(std::max<std::int64_t>(modelCells, 0)) * 4;
    m.runtime = std::uint64_t{64} << 20;
    return m;
}

RankMemory EstimateRankMemory(std::int64_t allocLocal, int nz, std::size_t tableSlots)
{
    // Counts complex elements of 8 bytes each, at least one.
    const std::uint64_t array =
        static_cast<std::uint64_t>(std::max<std::int64_t>(allocLocal, 1)) * 8; // one fftwf_complex
    RankMemory m;
    m.arrays = 2 * array;
    m.fftwWork = array;
    // 8 bytes per table slot, plus 5 * 2 * 4 * 2 = 80 bytes per Z level: nz = 100 adds 8000.
    m.tables = static_cast<std::uint64_t>(tableSlots) * 8 +
               static_cast<std::uint64_t>(std::max(nz, 0)) * 5 * 2 * 4 * 2;
    m.runtime = std::uint64_t{64} << 20;
    return m;
}

std::optional<std::uint64_t> ParseMemAvailable(const std::string& meminfo)
{
    std::istringstream in(meminfo);
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 is a prefix test; 13 is the length of "MemAvailable:".
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(13));
        std::uint64_t kib = 0;
        std::string unit;
        if (!(fields >> kib))
            return std::nullopt;
        fields >> unit;
        // The value is taken as KiB when the unit is "kB" or missing; any other unit gives no
        // value.
        if (!unit.empty() && unit != "kB")
            return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> CgroupMemoryLeft(const std::string& memoryMax,
                                              const std::string& memoryCurrent)
{
    const auto limit = ParseUnsigned(memoryMax); // "max" reads as no number: no limit
    const auto used = ParseUnsigned(memoryCurrent);
    if (!limit || !used)
        return std::nullopt;
    // When usage exceeds the limit the result is 0, so the unsigned subtraction never wraps.
    return *limit > *used ? *limit - *used : 0;
}

std::vector<CgroupMemoryFiles> CgroupMemoryFilesOf(const std::string& procSelfCgroup,
                                                   const std::string& root)
{
    std::vector<CgroupMemoryFiles> files;
    std::istringstream in(procSelfCgroup);
    for (std::string line; std::getline(in, line);) {
        // hierarchy-id:controllers:path
        const std::size_t a = line.find(':'),
                          b = a == std::string::npos ? a : line.find(':', a + 1);
        // A line with fewer than two colons is skipped. The path keeps any later colons.
        if (b == std::string::npos)
            continue;
        const std::string id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        std::string mount, limit, usage;
        // A v2 line "0::/path" uses root itself with memory.max and memory.current. A v1 line that
        // names memory uses root/<controller list> with the *_in_bytes files.
        if (id == "0" && controllers.empty()) {
            mount = root, limit = "memory.max", usage = "memory.current";
        } else if (NamesMemory(controllers)) {
            mount = root + "/" + controllers;
            limit = "memory.limit_in_bytes", usage = "memory.usage_in_bytes";
        } else {
            continue;
        }
        // the group, then each group above it, the mount point's own group last
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        for (;;) {
            files.push_back({mount + path + "/" + limit, mount + path + "/" + usage});
            if (path.empty())
                break;
            // For example, the path "/a/b" yields /a/b, then /a, then the mount point itself,
            // since rfind finds the leading slash and erasing from it leaves an empty path.
            path.erase(path.rfind('/'));
        }
    }
    return files;
}

std::optional<std::uint64_t>
CgroupMemoryLeftOnPath(const std::string& procSelfCgroup,
                       const std::function<std::string(const std::string&)>& read,
                       const std::string& root)
{
    // Groups that give no number, for example a "max" limit or a missing file, are skipped. The
    // smallest remaining value wins, and there is no value when none gives one.
    std::optional<std::uint64_t> least;
    for (const CgroupMemoryFiles& f : CgroupMemoryFilesOf(procSelfCgroup, root))
        if (const auto left = CgroupMemoryLeft(read(f.limit), read(f.usage)))
            least = least ? std::min(*least, *left) : *left;
    return least;
}

std::optional<std::uint64_t> AvailablePerRank(int localRanks)
{
    std::optional<std::uint64_t> left = ParseMemAvailable(ReadWhole("/proc/meminfo"));
    if (const auto inGroups = CgroupMemoryLeftOnPath(ReadWhole("/proc/self/cgroup"), ReadWhole))
        left = left ? std::min(*left, *inGroups) : *inGroups;
    if (!left)
        return std::nullopt;
    // The rank count is at least 1. For example, 16 GiB left shared by 4 ranks gives 4 GiB each.
    return *left / static_cast<std::uint64_t>(std::max(localRanks, 1));
}

std::string FormatBytes(std::uint64_t bytes)
{
    char text[64];
    const double b = static_cast<double>(bytes);
    // The largest unit the size reaches is used: 1536 bytes prints "1.5 KiB", and anything under
    // 1024 prints the exact byte count.
    if (bytes >= (std::uint64_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", b / (1 << 30));
    else if (bytes >= (std::uint64_t{1} << 20))
        std::snprintf(text, sizeof text, "%.1f MiB", b / (1 << 20));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", b / 1024);
    else
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
}
