#pragma once
// What one rank needs and what it may take: the estimate printed before anything is allocated,
// and the memory left to the ranks of one machine.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Bytes one rank holds during the synthesis, for FFTW's local size allocLocal (complex values
// of one array, from fftwf_mpi_local_size_3d_transposed):
//   two arrays (noise and correlation), each allocLocal complex floats of 8 bytes,
//   FFTW's transpose buffers, taken as one more such array,
//   the table of the correlation sampling (CorrelationTableSlots) and the profile buffers
//   and the MPI runtime's own buffers (a fixed allowance).
struct RankMemory {
    std::uint64_t arrays = 0;   // the two complex arrays
    std::uint64_t fftwWork = 0; // FFTW's scratch space
    std::uint64_t tables = 0;   // correlation table and profile buffers
    std::uint64_t model = 0;    // padded synthesis: the rank's planes of xi and of the output
    std::uint64_t runtime = 0;  // MPI and the program itself
    std::uint64_t Total() const { return arrays + fftwWork + tables + model + runtime; }
};
RankMemory EstimateRankMemory(std::int64_t allocLocal, int nz, std::size_t tableSlots);

// The same for the synthesis on padded FFT grids, zone after zone: the largest zone's two real
// arrays of allocFloats floats (FFTW's local size) and a third for the transposes, the
// correlation table of tableBytes, and three buffers of the rank's modelCells cells of the model
// grid (xi, the field a zone adds to it, the output planes).
RankMemory EstimatePaddedRankMemory(std::int64_t allocFloats, std::uint64_t tableBytes,
                                    std::int64_t modelCells);

// MemAvailable of a /proc/meminfo text, in bytes; nothing when the line is missing.
std::optional<std::uint64_t> ParseMemAvailable(const std::string& meminfo);

// The memory a cgroup still allows: its limit minus its usage, in bytes (the texts of memory.max
// and memory.current in v2, memory.limit_in_bytes and memory.usage_in_bytes in v1); nothing when
// either file is missing or the limit is "max".
std::optional<std::uint64_t> CgroupMemoryLeft(const std::string& memoryMax,
                                              const std::string& memoryCurrent);

// The limit and usage files of the groups that bound this process's memory, from the text of
// /proc/self/cgroup: the group of the v2 hierarchy ("0::/path") and of a v1 hierarchy with the
// memory controller ("7:memory:/path"), each with every group above it up to the mount point
// under root. A batch system's job and its step are such groups (Slurm: .../job_42/step_0), so
// the smallest of their limits is the one that ends the run.
struct CgroupMemoryFiles {
    std::string limit, usage; // paths
};
std::vector<CgroupMemoryFiles> CgroupMemoryFilesOf(const std::string& procSelfCgroup,
                                                   const std::string& root = "/sys/fs/cgroup");

// The least memory left over those groups, each file read with read (its text, empty when it
// cannot be read); nothing when no group has a limit.
std::optional<std::uint64_t>
CgroupMemoryLeftOnPath(const std::string& procSelfCgroup,
                       const std::function<std::string(const std::string&)>& read,
                       const std::string& root = "/sys/fs/cgroup");

// The memory this process may still take, shared by localRanks ranks: MemAvailable of
// /proc/meminfo, or less when one of the process's cgroups (a batch job's or step's limit)
// allows less, divided by localRanks. Nothing when it cannot be told.
std::optional<std::uint64_t> AvailablePerRank(int localRanks);

// "1.5 GiB", "203.4 MiB", "12.0 KiB" or "512 B".
std::string FormatBytes(std::uint64_t bytes);
