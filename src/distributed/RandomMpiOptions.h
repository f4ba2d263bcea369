#pragma once
// Command-line options of kalder-random-mpi: the fields of the random model dialog as long
// options in lower case, plus the grid extents and steps the dialog takes from the volume, and
// kalder-cli random's options of the synthesis on padded grids: noise generator, depth zones,
// taper, 1D background table and the factors of the perturbed model.

#include "random_media/Correlation.h"
#include "random_media/PerturbedModel.h"
#include "random_media/RandomModelDialog.h"

#include <cstdint>
#include <string>
#include <vector>

// Von Karman by default, as kalder-cli random: the dialog's own default (noise) has no
// correlation function, so a run without --type would write the background model only.
inline RandomModelSettings DefaultRandomMpiModel()
{
    RandomModelSettings m;
    m.correlationType = CorrelationVonKarman;
    return m;
}

struct RandomMpiOptions {
    RandomModelSettings model = DefaultRandomMpiModel(); // type, ax/ay/az, e (fraction), h, ...
    int nx = 256, ny = 256, nz = 256;      // cells per axis; the dialog's default size
    float stepX = 1, stepY = 1, stepZ = 1; // cell sizes in the unit of ax, ay, az (metres)
    std::uint32_t seed = 10;               // the generator's seed; FillUniformNoise's fixed seed
    bool clock = false;                    // seed from the calendar time (rank 0's, shared)
    std::string output;                    // the FD 3D model file
    std::string noiseDump;                 // debug: the uniform noise, float32 z, y, x, no header
    bool quiet = false;                    // no progress lines on standard output
    bool help = false;
    bool version = false; // print the version and stop
    bool dryRun = false; // print the memory and disk space the run needs, allocate nothing

    // The padded synthesis and the perturbed model background x (1 + f xi)
    std::string noise = "auto";   // auto (AutomaticNoise), congruential or counter
    std::vector<DepthZone> zones; // from the top; none: one zone of all depths from --type ...
    double taper = 0;             // width of the blend between neighbouring zones, metres
    std::string backgroundTable;  // 1D table (Background.h); none: --vp, --vs, --density
    double tableDepthScale = 1;   // metres per unit of the table's depths (1 m, 1000 km)
    float vpFactor = 1, vsFactor = 1, densityFactor = 0.8f;
    bool factorsGiven = false;
    bool extentsGiven = false;  // --nx, --ny or --nz: always the padded synthesis
    std::vector<double> margin; // synthesis margin, metres: one for every axis, or X,Y,Z
    // X, Y, Z (metres) of the first cell in the background's coordinates, Z its depth; empty: 0
    std::vector<double> origin;
    std::string xiNetcdf;               // also write xi as OpenSWPC's NetCDF (gathered on rank 0)
    VelocityBounds bounds;              // --vp-min ... --vs-max, m/s
    std::string background;             // background volume (BackgroundVolume.h); none: table or
                                        // constants
    std::string backgroundHolds = "vs"; // what a one-quantity background holds: vs or vp
};

// True for the runs that keep the window's periodic synthesis and model cells: cubes of 128,
// 256 or 512 cells (the dialog's sizes, given with --size) without --nx, --ny, --nz, zones, a
// background table, counter noise, a factor, a margin, an origin, a background volume,
// --xi-netcdf or a velocity bound, as kalder-cli random decides (its --grid is always padded).
// Every other run synthesises on padded FFT grids and writes the perturbed model. (A taper,
// congruential or automatic noise change nothing on those cubes: one zone, and the congruential
// generator is what their synthesis draws from.)
bool UsesPeriodicCube(const RandomMpiOptions& options);

// Reads argv[1..argc-1] into options (defaults are those of the model dialog, except the type).
// Returns an empty string, or one line saying what is wrong with which option.
std::string ParseRandomMpiOptions(const std::vector<std::string>& args, RandomMpiOptions& options);

// Refuses values no model can be made of: an extent below 2 or a non-positive step, a model value
// outside the ranges of RandomModelLimits.h (as kalder-cli random and the window's dialog refuse
// them), zones that overlap or are out of order, a missing output file, and on the periodic
// cubes more ranks than Z planes. Returns an empty string or one line naming the option.
std::string CheckRandomMpiOptions(const RandomMpiOptions& options, int ranks);

// The refusal of a run under Slurm whose rank count differs from SLURM_NTASKS (slurmTasks, the
// variable's text or null): srun without PMI starts every task as a run of one rank, all writing
// the same file. Empty when the counts agree or the variable is unset or no number.
std::string SlurmTasksRefusal(const char* slurmTasks, int ranks);

// The --help text: every option with its unit and default.
std::string RandomMpiUsage();
