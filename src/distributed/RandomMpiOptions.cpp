/*
 * Turns the command line of the MPI random-model program into RandomMpiOptions and judges the
 * result. ParseRandomMpiOptions merges two tables of setters (ValuedOptions, PaddedOptions), each
 * setter bound by reference to the same options. It walks the arguments: bare flags are set
 * directly, and the other options take a value, either inline after "=" or as the next argument.
 * CheckRandomMpiOptions then applies the rules that need several fields or the rank count, and
 * UsesPeriodicCube decides between the periodic cube and the padded synthesis. SlurmTasksRefusal
 * compares the launcher's task count with the rank count, and RandomMpiUsage holds the help text.
 */
#include "distributed/RandomMpiOptions.h"

#include "platform/TextFile.h"
#include "random_media/Correlation.h"
#include "random_media/RandomModelLimits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Accepts only a whole base-10 number within low..high inclusive. errno catches values beyond long
// long, and *end catches trailing text such as "12x".
bool ToInt(const std::string& text, long long low, long long high, long long& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// The 3.4e38 cap keeps the float conversion finite, and the isfinite test rejects "inf" and "nan",
// which strtod would otherwise accept.
bool ToFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    out = static_cast<float>(v);
    return true;
}

// Correlation type by number (0..4 as the dialog's radio buttons, 5 Gaussian) or by name.
bool ToType(const std::string& text, int& out)
{
    // Several spellings map to the same type, for example "noise" and "random-noise".
    static const std::map<std::string, int> names = {
        {"homogeneous", CorrelationHomogeneous}, {"read", CorrelationReadModel},
        {"noise", CorrelationRandomNoise},       {"random-noise", CorrelationRandomNoise},
        {"vonkarman", CorrelationVonKarman},     {"von-karman", CorrelationVonKarman},
        {"exponential", CorrelationExponential}, {"gaussian", CorrelationGaussian},
    };
    if (auto it = names.find(text); it != names.end()) {
        out = it->second;
        return true;
    }
    // Text that is not a name may still be a number; 0..5 covers the five radio buttons plus
    // Gaussian.
    long long v = 0;
    if (!ToInt(text, 0, 5, v))
        return false;
    out = static_cast<int>(v);
    return true;
}

using Setter = std::function<bool(const std::string&)>;

// The options that take a value, each with the setter that checks and stores it.
std::map<std::string, Setter> ValuedOptions(RandomMpiOptions& o)
{
    // Any int is stored here, including negatives and 0; CheckRandomMpiOptions refuses extents
    // below 2 later.
    auto extent = [](int& field) {
        return Setter([&field](const std::string& t) {
            long long v = 0;
            if (!ToInt(t, -2147483647LL, 2147483647LL, v))
                return false;
            field = static_cast<int>(v);
            return true;
        });
    };
    auto number = [](float& field) {
        return Setter([&field](const std::string& t) { return ToFloat(t, field); });
    };
    // Marks the extents as given before parsing. A bad value ends the parse with an error anyway,
    // so the flag only matters after a successful value.
    auto given = [&o](Setter set) {
        return Setter([&o, set](const std::string& t) {
            o.extentsGiven = true;
            return set(t);
        });
    };
    // Every setter holds a reference to o (and the padded ones to zoneError), so the map is only
    // valid while those live.
    return {
        {"--type", [&](const std::string& t) { return ToType(t, o.model.correlationType); }},
        {"--size",
         [&](const std::string& t) {
             // --size goes through extent but not through given, so "--size 256" leaves
             // extentsGiven false and the cube path open, while "--nx 256 --ny 256 --nz 256" sets
             // it and forces the padded synthesis.
             int n = 0;
             if (!extent(n)(t))
                 return false;
             o.nx = o.ny = o.nz = n;
             return true;
         }},
        {"--nx", given(extent(o.nx))},
        {"--ny", given(extent(o.ny))},
        {"--nz", given(extent(o.nz))},
        {"--step",
         [&](const std::string& t) {
             float s = 0;
             if (!ToFloat(t, s))
                 return false;
             o.stepX = o.stepY = o.stepZ = s;
             return true;
         }},
        {"--stepx", number(o.stepX)},
        {"--stepy", number(o.stepY)},
        {"--stepz", number(o.stepZ)},
        {"--ax", number(o.model.ax)},
        {"--ay", number(o.model.ay)},
        {"--az", number(o.model.az)},
        {"--e",
         [&](const std::string& t) {
             float percent = 0;
             if (!ToFloat(t, percent))
                 return false;
             // For example, "--e 10" stores 0.1.
             o.model.e = percent / 100.0f; // as the dialog converts it
             return true;
         }},
        {"--hurst", number(o.model.h)},
        {"--angle", number(o.model.angle)},
        {"--vp", number(o.model.vp)},
        {"--vs", number(o.model.vs)},
        {"--density", number(o.model.density)},
        {"--seed",
         [&](const std::string& t) {
             long long v = 0;
             // Seeds take the full uint32 range. Giving one turns the clock off, so the later of
             // --seed and --clock wins: "--clock --seed 5" uses 5, and "--seed 5 --clock" uses the
             // clock.
             if (!ToInt(t, 0, 4294967295LL, v))
                 return false;
             o.seed = static_cast<std::uint32_t>(v);
             o.clock = false;
             return true;
         }},
        {"--nonpositive",
         [&](const std::string& t) {
             if (t != "refuse" && t != "clip")
                 return false;
             o.model.nonPositive = t == "clip" ? NonPositiveCells::Clip : NonPositiveCells::Refuse;
             return true;
         }},
        {"--output",
         [&](const std::string& t) {
             // An empty name is stored but refused, which gives the "not a valid value" message.
             o.output = t;
             return !t.empty();
         }},
        {"--dump-noise",
         [&](const std::string& t) {
             o.noiseDump = t;
             return !t.empty();
         }},
    };
}

// The options of the padded synthesis and the perturbed model.
std::map<std::string, Setter> PaddedOptions(RandomMpiOptions& o, std::string& zoneError)
{
    // Any factor option marks factorsGiven, which rules out the periodic cube in UsesPeriodicCube
    // even when the value equals the default.
    auto factor = [&o](float& field) {
        return Setter([&o, &field](const std::string& t) {
            o.factorsGiven = true;
            return ToFloat(t, field);
        });
    };
    auto bound = [](float& field) {
        // NaN cannot arrive here because ToFloat refuses it, so only negative bounds fail.
        return Setter([&field](const std::string& t) { return ToFloat(t, field) && field >= 0; });
    };
    return {
        {"--noise",
         [&](const std::string& t) {
             // The text is stored before it is checked; an unknown generator still fails the
             // parse.
             o.noise = t;
             return t == "auto" || t == "congruential" || t == "counter";
         }},
        {"--zone",
         [&](const std::string& t) {
             // ParseDepthZone's message goes to the shared zoneError, which ParseRandomMpiOptions
             // prints instead of the generic one. A successful zone resets it to empty.
             DepthZone zone;
             zoneError = ParseDepthZone(t, zone);
             o.zones.push_back(zone);
             return zoneError.empty();
         }},
        {"--taper",
         [&](const std::string& t) {
             float w = 0;
             if (!ToFloat(t, w) || w < 0)
                 return false;
             o.taper = w;
             return true;
         }},
        {"--background-table",
         [&](const std::string& t) {
             o.backgroundTable = t;
             return !t.empty();
         }},
        {"--table-depth-unit",
         [&](const std::string& t) {
             // The scale is set before the unit is checked: "km" gives 1000, and "m" or any other
             // text gives 1, with other text then refused.
             o.tableDepthScale = t == "km" ? 1000.0 : 1.0;
             return t == "m" || t == "km";
         }},
        {"--margin",
         [&](const std::string& t) {
             // one distance, or X,Y,Z
             o.margin.clear();
             // When no comma remains, the length passed is npos, which takes the rest of the text.
             // "5" gives one margin, and "5,10,20" gives three. "5,10" fails the count test, while
             // "5,,6" and "-1" fail ToFloat or the sign test.
             std::size_t start = 0;
             for (;;) {
                 const std::size_t comma = t.find(',', start);
                 float m = 0;
                 if (!ToFloat(t.substr(start, comma == std::string::npos ? comma : comma - start),
                              m) ||
                     m < 0)
                     return false;
                 o.margin.push_back(m);
                 if (comma == std::string::npos)
                     break;
                 start = comma + 1;
             }
             return o.margin.size() == 1 || o.margin.size() == 3;
         }},
        {"--origin",
         [&](const std::string& t) {
             o.origin.clear();
             std::size_t start = 0;
             for (int k = 0; k < 3; ++k) {
                 const std::size_t comma = t.find(',', start);
                 // Exactly two commas are required. A comma must follow the first two values and
                 // none may follow the third, so "1,2" and "1,2,3,4" are both refused.
                 if ((k < 2) != (comma != std::string::npos))
                     return false;
                 float v = 0;
                 if (!ToFloat(t.substr(start, comma == std::string::npos ? comma : comma - start),
                              v))
                     return false;
                 o.origin.push_back(v);
                 // After the last value, comma is npos and start wraps round, but the loop ends
                 // there.
                 start = comma + 1;
             }
             return true;
         }},
        {"--background",
         [&](const std::string& t) {
             o.background = t;
             return !t.empty();
         }},
        {"--background-holds",
         [&](const std::string& t) {
             o.backgroundHolds = t;
             return t == "vs" || t == "vp";
         }},
        {"--xi-netcdf",
         [&](const std::string& t) {
             o.xiNetcdf = t;
             return !t.empty();
         }},
        {"--vp-min", bound(o.bounds.vpMin)},
        {"--vp-max", bound(o.bounds.vpMax)},
        {"--vs-min", bound(o.bounds.vsMin)},
        {"--vs-max", bound(o.bounds.vsMax)},
        {"--vp-factor", factor(o.vpFactor)},
        {"--vs-factor", factor(o.vsFactor)},
        {"--density-factor", factor(o.densityFactor)},
    };
}

} // namespace

// Parsing stops at the first bad argument and returns its message; an empty return means o is
// filled.
std::string ParseRandomMpiOptions(const std::vector<std::string>& args, RandomMpiOptions& o)
{
    std::map<std::string, Setter> valued = ValuedOptions(o);
    std::string zoneError;
    const std::map<std::string, Setter> padded = PaddedOptions(o, zoneError);
    valued.insert(padded.begin(), padded.end());
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // The bare flags take no value and are handled before any "=" split, so "--quiet=1" ends
        // up as an unknown option.
        if (name == "-h" || name == "--help") {
            o.help = true;
            continue;
        }
        if (name == "--version") {
            o.version = true;
            continue;
        }
        if (name == "--clock") {
            o.clock = true;
            continue;
        }
        if (name == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (name == "--dry-run") {
            o.dryRun = true;
            continue;
        }
        // Only an exact "-o" is turned into --output; the text that follows it is the value.
        if (name == "-o")
            name = "--output";
        std::string value;
        bool inlineValue = false;
        // The split is made only for names starting with "--" and happens at the first "=", so the
        // value may itself contain "=". "--seed=5" gives the name --seed and the value 5.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // An unknown option is reported with the argument as typed, including any "=value".
        const auto it = valued.find(name);
        if (it == valued.end())
            return "unknown option \"" + args[i] + "\" (see --help)";
        if (!inlineValue) {
            // The next argument is taken as the value even when it starts with "--".
            if (i + 1 >= args.size())
                return name + " needs a value";
            value = args[++i];
        }
        // zoneError is non-empty only when the failing setter was --zone, since any other failure
        // returns before another zone could reset it.
        if (!it->second(value))
            return zoneError.empty() ? name + ": \"" + value + "\" is not a valid value"
                                     : name + ": " + zoneError;
    }
    // the model is seeded from the clock exactly when the dialog's check box would be set
    o.model.randomNoise = o.clock ? 1 : 0;
    return {};
}

// True only for a cube of 128, 256 or 512 cells with none of the padded-only options. The defaults
// give a 256 cube and therefore true. "--noise congruential" keeps the cube, while "--noise
// counter", a margin, a zone, a factor or explicit --nx/--ny/--nz each rule it out.
bool UsesPeriodicCube(const RandomMpiOptions& o)
{
    const bool dialogCube =
        (o.nx == 128 || o.nx == 256 || o.nx == 512) && o.ny == o.nx && o.nz == o.nx;
    return dialogCube && !o.extentsGiven && o.margin.empty() && o.zones.empty() &&
           o.backgroundTable.empty() && o.noise != "counter" && !o.factorsGiven &&
           o.origin.empty() && o.xiNetcdf.empty() && !o.bounds.Any() && o.background.empty();
}

// Returns the first rule broken, in this order, or an empty string; ranks is the number of MPI
// ranks.
std::string CheckRandomMpiOptions(const RandomMpiOptions& o, int ranks)
{
    const struct {
        const char* name;
        int value;
    } extents[] = {{"--nx", o.nx}, {"--ny", o.ny}, {"--nz", o.nz}};
    for (const auto& e : extents)
        if (e.value < 2)
            return std::string(e.name) + " must be at least 2 cells (got " +
                   std::to_string(e.value) + ")";
    const struct {
        const char* name;
        float value;
        const char* what;
    } positive[] = {{"--stepx", o.stepX, "a cell size"},
                    {"--stepy", o.stepY, "a cell size"},
                    {"--stepz", o.stepZ, "a cell size"}};
    // Written as !(value > 0), so a NaN would fail as well as 0 and negatives.
    for (const auto& p : positive)
        if (!(p.value > 0.0f))
            return std::string(p.name) + " must be positive: it is " + p.what + " (got " +
                   std::to_string(p.value) + ")";
    // the model's own values, checked as kalder-cli random and the window's dialog check them
    static const RandomModelNames names = {"--ax",    "--ay", "--az", "--e",      "--hurst",
                                           "--angle", "--vp", "--vs", "--density"};
    // The names are passed so that the refusal names the command-line option, not a dialog field.
    if (std::string refusal = RandomModelRefusal(o.model, names); !refusal.empty())
        return refusal;
    if (std::string refusal = ZoneRefusal(o.zones, o.taper); !refusal.empty())
        return "--zone: " + refusal;
    const struct {
        const char* name;
        float value;
    } factors[] = {{"--vp-factor", o.vpFactor},
                   {"--vs-factor", o.vsFactor},
                   {"--density-factor", o.densityFactor}};
    for (const auto& f : factors)
        if (!(f.value >= 0.0f))
            return platform::Format("%s must be 0 or above (got %g)", f.name, f.value);
    // Equal bounds are refused along with reversed ones.
    if (!(o.bounds.vpMin < o.bounds.vpMax) || !(o.bounds.vsMin < o.bounds.vsMax))
        return "--vp-min/--vp-max, --vs-min/--vs-max: the minimum must lie below the maximum";
    if (!o.background.empty() && !o.backgroundTable.empty())
        return "--background and --background-table: give one of them";
    if (o.output.empty())
        return "no output file: give -o FILE";
    // the padded synthesis gives each zone's FFT the ranks its grid has planes for
    if (UsesPeriodicCube(o) && ranks > o.nz)
        return std::to_string(ranks) + " ranks but only " + std::to_string(o.nz) +
               " Z planes: each rank needs at least one plane, run with at most " +
               std::to_string(o.nz) + " ranks";
    // five blocks of 4-byte cells must stay addressable with 64-bit file offsets
    const double cells = static_cast<double>(o.nx) * o.ny * o.nz;
    if (cells > 281474976710656.0) // 2^48
        return "the grid of " + std::to_string(o.nx) + " x " + std::to_string(o.ny) + " x " +
               std::to_string(o.nz) + " cells is too large";
    return {};
}

std::string SlurmTasksRefusal(const char* slurmTasks, int ranks)
{
    long long tasks = 0;
    // No refusal is given when the variable is absent, is not a positive int, or matches. For
    // example, SLURM_NTASKS=4 with 1 rank is refused, and SLURM_NTASKS=4 with 4 ranks is not.
    if (!slurmTasks || !ToInt(slurmTasks, 1, 2147483647LL, tasks) || tasks == ranks)
        return {};
    const std::string n = std::to_string(tasks);
    return "SLURM_NTASKS is " + n + " but MPI started " + std::to_string(ranks) +
           (ranks == 1 ? " rank" : " ranks") +
           ": srun without PMI starts each task as a run of its own, all writing the same file. "
           "Start the ranks with srun --mpi=pmix (srun --mpi=list shows the choices) or mpirun "
           "-np " +
           n;
}

// The text states defaults and exit statuses; changing an option's behaviour or default needs the
// matching change here.
std::string RandomMpiUsage()
{
    return "Usage: mpirun -np P kalder-random-mpi [options] -o MODEL\n"
           "Writes a random heterogeneous finite-difference 3D model (P-wave velocity, S-wave\n"
           "velocity, density, Qp, Qs) and its report \"MODEL.report.txt\" beside it; the grid\n"
           "is split in Z slabs over the P ranks.\n"
           "\n"
           "  -o, --output FILE  the model file, a regular file (written under a hidden\n"
           "                     temporary name beside it, then renamed; a link is followed)\n"
           "  --type T           auto-correlation function: 0 homogeneous, 1 read, 2 noise,\n"
           "                     3 vonkarman, 4 exponential, 5 gaussian\n"
           "                     (default 3, as kalder-cli random; types 0-2 have no\n"
           "                     correlation function: background model)\n"
           "  --size N           N cells along X, Y and Z (default 256)\n"
           "  --nx N, --ny N, --nz N   cells along one axis (default 256)\n"
           "  --step S           cell size along X, Y and Z, metres (default 1)\n"
           "  --stepx S, --stepy S, --stepz S   cell size along one axis, metres (default 1)\n"
           "  --ax A, --ay A, --az A   correlation distances, metres, > 0 (default 5)\n"
           "  --e PERCENT        standard deviation, percent, 0 < e < 100 (default 10)\n"
           "  --hurst H          Hurst constant of the Von Karman function, 0 < H <= 1\n"
           "                     (default 0.5)\n"
           "  --angle DEGREES    angle between X and Z (default 0)\n"
           "  --vp V             background P-wave velocity, m/s, above --vs (default 1730)\n"
           "  --vs V             background S-wave velocity, m/s, > 0 (default 440)\n"
           "  --density D        background density, kg/m3, > 0 (default 1900)\n"
           "  --nonpositive refuse|clip   cells whose velocity or density the perturbation\n"
           "                     drives to 0 or below: refuse the model and write nothing\n"
           "                     (default, exit status 1), or clip them to 1 % of the\n"
           "                     background value\n"
           "  --seed N           seed of the noise generator, 0..4294967295 (default 10, the\n"
           "                     single-machine program's fixed seed)\n"
           "  --clock            seed from the clock instead (the seed used is printed)\n"
           "\n"
           "Cubes of 128, 256 or 512 cells (--size) keep the window's periodic synthesis and\n"
           "model: periodic by design, opposite faces are neighbours across the wrap. Any other\n"
           "grid (--nx, --ny, --nz, at least 2 cells per axis), or zones, a table, counter noise,\n"
           "a margin or a factor, synthesise on power-of-two FFT grids padded by a margin, crop\n"
           "the model from them and write background x (1 + factor xi), xi = sum of weight e u;\n"
           "a plane on a zone boundary belongs to the zone below it:\n"
           "  --noise auto|congruential|counter   noise generator (default auto: counter on\n"
           "                     these grids, the congruential one on the cubes)\n"
           "  --zone TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]]   a depth zone (repeatable, from the\n"
           "                     top): depths and distances in metres, TYPE vonkarman,\n"
           "                     exponential, gaussian or none, E percent, H Hurst number, ANGLE\n"
           "                     degrees; TOP or BOTTOM empty for the model's top or bottom.\n"
           "                     Without --zone: one zone of all depths from --type, --ax ...\n"
           "  --taper W          width of the blend between neighbouring zones, metres (default "
           "0)\n"
           "  --margin M | MX,MY,MZ   synthesis margin beyond the model, metres (default: from\n"
           "                     the correlation function, so that opposite faces correlate\n"
           "                     below 0.01 across the periodic grid's wrap; the dry run and\n"
           "                     the report state the margin, the wrap and the memory)\n"
           "  --background-table FILE   1D table of depth, Vp, Vs, density, Qp, Qs per line\n"
           "                     (default: --vp, --vs, --density, Q 1000000)\n"
           "  --table-depth-unit m|km   unit of the table's depths (default m)\n"
           "  --background FILE  background volume: NetCDF (.nc), VTK (.vti), NumPy (.npy) or\n"
           "                     an FD 3D model (all five components), axes in m or km,\n"
           "                     resampled onto the grid (every rank reads the whole file)\n"
           "  --background-holds vs|vp   what a one-quantity volume holds (default vs)\n"
           "  --vp-factor F, --vs-factor F, --density-factor F   f of each quantity (default 1,\n"
           "                     1, 0.8)\n"
           "  --vp-min V, --vp-max V, --vs-min V, --vs-max V   bounds of the perturbed\n"
           "                     velocities, m/s: cells beyond are set to them, counted in the\n"
           "                     report (default none)\n"
           "  --xi-netcdf FILE   also write xi as NetCDF for OpenSWPC (as kalder-cli random;\n"
           "                     rank 0 gathers the whole field, 4 bytes a cell)\n"
           "  --origin X,Y,Z     the first cell's X, Y and depth Z in metres (default 0,0,0,\n"
           "                     or the background volume's first cell): plane z lies at\n"
           "                     depth Z + z * stepz\n"
           "\n"
           "  --dry-run          print each rank's memory and the disk space the model needs,\n"
           "                     allocate and write nothing; exit status 1 when the model does\n"
           "                     not fit in memory or on the disk\n"
           "  --quiet            no progress lines\n"
           "  -h, --help         this text\n"
           "  --version          the program's version\n"
           "\n"
           "Under Slurm, start the ranks with srun --mpi=pmix (or mpirun): a run whose rank count\n"
           "differs from SLURM_NTASKS is refused.\n"
           "Exit status: 0 done, 1 the model could not be made or written, 2 bad options.\n";
}
