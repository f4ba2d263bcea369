#pragma once
// Steps both kinds of kalder-random-mpi run take: the seed all ranks draw from, the memory and
// disk budget printed (and, for a dry run, every rank's) before anything is allocated, the
// report beside the model, the peak memory at the end.

#include "distributed/MemoryBudget.h"
#include "distributed/MpiWorld.h"

#include <cstdint>
#include <string>

// The seed of the run: --seed, or rank 0's clock for every rank with --clock.
std::uint32_t AgreeSeed(std::uint32_t seed, bool clock, const World& w);

// Prints the estimate of the rank needing most and the memory a rank may take (the machine's,
// or less under a cgroup limit, shared by the ranks on the machine); refuses a run that does not
// fit with one line, and a model file of fileBytes that the space free where it goes cannot
// hold, before anything is computed. A dry run also prints every rank's estimate, the disk space
// the output file needs and the space free where it goes, whether or not progress is printed.
// Returns true, on every rank, when every rank fits in memory and the file on the disk.
bool CheckBudget(const RankMemory& mine, const std::string& output, std::int64_t fileBytes,
                 bool dryRun, const World& w, Progress& progress);

// Rank 0 writes the report beside the model once the model is in place; a report that cannot be
// written is a warning, as the model is what the run was for.
void WriteReportBeside(const std::string& model, const std::string& text, const World& w);

void PrintPeakMemory(const World& w, Progress& progress);
