/*
 * Tests of the memory budget helpers: reading MemAvailable from meminfo text, a cgroup's limit
 * minus its usage, walking cgroup v2 and v1 hierarchies from a self-cgroup text up to the smallest
 * limit left, the per-rank memory estimates, and byte formatting. Cgroup files are read through a
 * function passed in, so Files replaces the file system with a map and every walk is tested on
 * fixed numbers. Mount roots such as "/r" and "/c" are prefixed to each group path the walk
 * builds.
 */
#include "distributed/MemoryBudget.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A file system of a few cgroup files; every other path reads empty, as a missing file does.
std::function<std::string(const std::string&)> Files(std::map<std::string, std::string> files)
{
    // The map is captured by value, so the reader outlives the argument; any path not in it reads
    // as an empty string.
    return [files](const std::string& path) {
        const auto it = files.find(path);
        return it == files.end() ? std::string() : it->second;
    };
}

} // namespace

TEST(MemoryBudget, ParsesMemAvailableInBytes)
{
    // Values are in kB, so the expected bytes are 23456789 * 1024; the MemTotal and MemFree lines
    // before it must be passed over.
    const std::string meminfo = "MemTotal:       24537112 kB\n"
                                "MemFree:        23000000 kB\n"
                                "MemAvailable:   23456789 kB\n"
                                "Buffers:           12345 kB\n";
    ASSERT_TRUE(ParseMemAvailable(meminfo).has_value());
    EXPECT_EQ(*ParseMemAvailable(meminfo), 23456789ull * 1024);
    // No MemAvailable line, a value that is not a number, and empty text all give no value.
    EXPECT_FALSE(ParseMemAvailable("MemTotal: 1 kB\n").has_value());
    EXPECT_FALSE(ParseMemAvailable("MemAvailable: lots\n").has_value());
    EXPECT_FALSE(ParseMemAvailable("").has_value());
}

TEST(MemoryBudget, CgroupLimitLeavesMaxMinusCurrent)
{
    // 8589934592 - 1073741824 = 7516192768 (8 GiB less 1 GiB); usage above the limit gives 0, not
    // a wrapped unsigned difference.
    EXPECT_EQ(*CgroupMemoryLeft("8589934592\n", "1073741824\n"), 7516192768ull);
    EXPECT_EQ(*CgroupMemoryLeft("100\n", "200\n"), 0ull);
    // A limit of "max" means no limit, so no value; empty files give none either.
    EXPECT_FALSE(CgroupMemoryLeft("max\n", "1073741824\n").has_value());
    EXPECT_FALSE(CgroupMemoryLeft("", "").has_value());
}

TEST(MemoryBudget, CgroupV2GroupsOfASlurmStepAreWalkedUpToTheSmallestLimitLeft)
{
    const std::string self = "0::/system.slice/slurmstepd.scope/job_42/step_0/user/task_1\n";
    const std::string job = "/r/system.slice/slurmstepd.scope/job_42";
    // The v2 line "0::path" names one group; the walk lists it and every ancestor up to the mount
    // root, seven groups from task_1 up.
    const auto files = CgroupMemoryFilesOf(self, "/r");
    ASSERT_EQ(files.size(), 7u); // task_1, user, step_0, job_42, slurmstepd.scope, system.slice, /
    EXPECT_EQ(files[0].limit, job + "/step_0/user/task_1/memory.max");
    EXPECT_EQ(files[0].usage, job + "/step_0/user/task_1/memory.current");
    // Index 3 is job_42: task_1, user, step_0, then job_42.
    EXPECT_EQ(files[3].limit, job + "/memory.max");
    EXPECT_EQ(files[6].limit, "/r/memory.max");

    // the job allows 8 GiB with 3 used, its step 7 GiB with 2 used: the job's 5 GiB left bind
    const std::uint64_t gib = std::uint64_t{1} << 30;
    // Left in each group: job 8 - 3 = 5 GiB, step 7 - 2 = 5 GiB, task_1 unlimited, the groups
    // above read empty; the smallest, 5 GiB, is the answer.
    auto read = Files({{job + "/memory.max", std::to_string(8 * gib) + "\n"},
                       {job + "/memory.current", std::to_string(3 * gib) + "\n"},
                       {job + "/step_0/memory.max", std::to_string(7 * gib) + "\n"},
                       {job + "/step_0/memory.current", std::to_string(2 * gib) + "\n"},
                       {job + "/step_0/user/task_1/memory.max", "max\n"},
                       {job + "/step_0/user/task_1/memory.current", "4096\n"}});
    EXPECT_EQ(CgroupMemoryLeftOnPath(self, read, "/r"), 5 * gib);
    // a step held tighter than its job
    read = Files({{job + "/memory.max", std::to_string(8 * gib)},
                  {job + "/memory.current", "0"},
                  {job + "/step_0/memory.max", std::to_string(gib)},
                  {job + "/step_0/memory.current", std::to_string(gib / 4)}});
    // The step's 1 GiB - 0.25 GiB = 0.75 GiB is below the job's 8 GiB, so the step binds; values
    // without a trailing newline parse as well.
    EXPECT_EQ(CgroupMemoryLeftOnPath(self, read, "/r"), gib - gib / 4);
    // no limit anywhere
    EXPECT_FALSE(
        CgroupMemoryLeftOnPath(
            self, Files({{job + "/memory.max", "max"}, {job + "/memory.current", "1"}}), "/r")
            .has_value());
}

TEST(MemoryBudget, CgroupV1MemoryHierarchyOfASlurmJobIsWalkedAndOthersIgnored)
{
    // Only the memory controller's line counts; the pids, cpuset and name=systemd lines are
    // ignored, and the memory path is placed under "/c/memory".
    const std::string self = "12:pids:/slurm/uid_1000/job_7/step_0\n"
                             "9:cpuset:/slurm/uid_1000/job_7/step_0\n"
                             "4:memory:/slurm/uid_1000/job_7/step_0/task_0\n"
                             "1:name=systemd:/user.slice\n";
    const auto files = CgroupMemoryFilesOf(self, "/c");
    // task_0, step_0, job_7, uid_1000, slurm and the controller root: six groups.
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0].limit, "/c/memory/slurm/uid_1000/job_7/step_0/task_0/memory.limit_in_bytes");
    EXPECT_EQ(files[0].usage, "/c/memory/slurm/uid_1000/job_7/step_0/task_0/memory.usage_in_bytes");
    EXPECT_EQ(files[5].limit, "/c/memory/memory.limit_in_bytes");
    // v1 has no "max": an unlimited group shows a huge number, which never binds
    const std::string job = "/c/memory/slurm/uid_1000/job_7";
    // The job leaves 4294967296 - 1073741824 = 3221225472 bytes (3 GiB); the root's huge limit
    // leaves far more, so the job binds.
    const auto read = Files({{"/c/memory/memory.limit_in_bytes", "9223372036854771712\n"},
                             {"/c/memory/memory.usage_in_bytes", "4989845504\n"},
                             {job + "/memory.limit_in_bytes", "4294967296\n"},
                             {job + "/memory.usage_in_bytes", "1073741824\n"}});
    EXPECT_EQ(CgroupMemoryLeftOnPath(self, read, "/c"), 3221225472ull);
    // controllers mounted together name their folder so
    EXPECT_EQ(CgroupMemoryFilesOf("5:cpu,memory:/a\n", "/c")[0].limit,
              "/c/cpu,memory/a/memory.limit_in_bytes");
    // Text with no cgroup lines gives no files to read.
    EXPECT_TRUE(CgroupMemoryFilesOf("", "/c").empty());
    // a group path of "/" (a container's own namespace) is the mount point's group alone
    EXPECT_EQ(CgroupMemoryFilesOf("0::/\n", "/c").size(), 1u);
}

TEST(MemoryBudget, EstimateCountsTwoArraysAndTheWorkSpace)
{
    // 256^3 on one rank: FFTW's r2c needs 256 * 256 * 129 complex values per array
    const std::int64_t alloc = 256LL * 256 * 129;
    // alloc = 256 * 256 * 129 = 8454144 complex values; the expectations below count 8 bytes per
    // value, two arrays, one more array of FFTW work, and at least 8 bytes per entry of the third
    // argument for tables.
    const RankMemory m = EstimateRankMemory(alloc, 256, std::size_t{1} << 24);
    EXPECT_EQ(m.arrays, 2ull * alloc * 8);
    EXPECT_EQ(m.fftwWork, static_cast<std::uint64_t>(alloc) * 8);
    EXPECT_EQ(m.Total(), m.arrays + m.fftwWork + m.tables + m.runtime);
    EXPECT_GE(m.tables, (std::uint64_t{1} << 24) * 8);
    EXPECT_LT(EstimateRankMemory(alloc, 256, 0).tables, m.tables);
    // a rank without planes still holds its minimum
    EXPECT_GT(EstimateRankMemory(0, 8, 0).Total(), 0u);
}

TEST(MemoryBudget, FormatsBytesInBinaryUnits)
{
    // Below 1024 bytes the count is printed whole; above, one decimal in the largest binary unit
    // reached, so 3 << 29 = 1.5 GiB.
    EXPECT_EQ(FormatBytes(512), "512 B");
    EXPECT_EQ(FormatBytes(12 * 1024), "12.0 KiB");
    EXPECT_EQ(FormatBytes(3ull << 20), "3.0 MiB");
    EXPECT_EQ(FormatBytes(3ull << 29), "1.5 GiB");
}

TEST(MemoryBudget, PaddedEstimateAddsTheModelPlanesToTheLargestZone)
{
    // Here each value counts 4 bytes: arrays 2 * 1000 * 4 = 8000, work 4000, the 4096 table bytes
    // taken as given, and three planes arrays of 250 values, 3000 bytes.
    const RankMemory m = EstimatePaddedRankMemory(1000, 4096, 250);
    EXPECT_EQ(m.arrays, 2u * 1000 * 4);
    EXPECT_EQ(m.fftwWork, 1000u * 4);
    EXPECT_EQ(m.tables, 4096u);
    EXPECT_EQ(m.model, 3u * 250 * 4); // xi, a zone's field, the output planes
    EXPECT_EQ(m.Total(), m.arrays + m.fftwWork + m.tables + m.model + m.runtime);
}
