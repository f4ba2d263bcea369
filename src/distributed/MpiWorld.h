#pragma once
// The ranks of a kalder-random-mpi run and how they speak: rank 0 prints, every rank agrees on
// an outcome before it acts on it, so no rank ever waits in a collective call the others skip.

#include <mpi.h>

#include <cstdarg>
#include <cstdio>
#include <string>

inline const char* const kRandomMpiProgram = "kalder-random-mpi";

struct World {
    MPI_Comm comm = MPI_COMM_WORLD;
    int rank = 0;
    int size = 1;
    bool Root() const { return rank == 0; }
};

// One line on standard error from rank 0, prefixed with the program's name.
inline void RootError(const World& w, const std::string& text)
{
    if (w.Root())
        std::fprintf(stderr, "%s: %s\n", kRandomMpiProgram, text.c_str());
}

inline bool AllTrue(const World& w, bool mine)
{
    int in = mine ? 1 : 0, all = 0;
    MPI_Allreduce(&in, &all, 1, MPI_INT, MPI_LAND, w.comm);
    return all != 0;
}

inline double SumOverRanks(const World& w, double mine)
{
    double all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_DOUBLE, MPI_SUM, w.comm);
    return all;
}

// Progress lines from rank 0: seconds since the start and what was done.
class Progress {
public:
    Progress(const World& w, bool quiet) : on(w.Root() && !quiet), start(MPI_Wtime()) {}
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!on)
            return;
        va_list args;
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
        std::fflush(stdout);
    }
    void Stage(const char* what) { Line("%8.2f s  %s\n", MPI_Wtime() - start, what); }
    double Elapsed() const { return MPI_Wtime() - start; }

private:
    bool on;
    double start;
};
