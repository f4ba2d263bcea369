/*
 * Tests the command-line layer of the distributed random-model program. ParseRandomMpiOptions
 * fills a RandomMpiOptions from an argument list and returns an error string, which is empty on
 * success. CheckRandomMpiOptions then judges the parsed values against a rank count. The Parsed
 * helper wraps the parse step, so a test either demands no error or captures the message to
 * compare it. Further tests cover UsesPeriodicCube, which picks the periodic cube or the padded
 * synthesis from the parsed options; SlurmTasksRefusal, which compares the environment's task
 * count with the rank count; and MakePaddedModel's placement of the grid by --origin.
 */
#include "distributed/PaddedModel.h"
#include "distributed/RandomMpiOptions.h"
#include "random_media/Correlation.h"

#include <gtest/gtest.h>

namespace {

// Parses args into a default-constructed options object. When error is null, any parse error fails
// the current test through EXPECT_EQ, so tests that expect success can call Parsed directly. When
// error is given, the message is stored there and nothing is checked, leaving the comparison to
// the caller. The options are returned in both cases, including when parsing stopped on an error.
RandomMpiOptions Parsed(const std::vector<std::string>& args, std::string* error = nullptr)
{
    RandomMpiOptions o;
    const std::string e = ParseRandomMpiOptions(args, o);
    if (error)
        *error = e;
    else
        EXPECT_EQ(e, "");
    return o;
}

} // namespace

// The type follows kalder-cli random, not the dialog: a run without --type must not write the
// background model alone.
TEST(RandomMpiOptions, DefaultsAreThoseOfTheModelDialogWithVonKarmanAsKalderCliRandom)
{
    // Only -o is given, so every other field keeps its default and these expectations pin the
    // defaults as a whole. The usage text is searched as well, so the help and the parser must
    // state the same default type.
    const RandomMpiOptions o = Parsed({"-o", "m.fd3d"});
    EXPECT_EQ(o.model.correlationType, CorrelationVonKarman);
    EXPECT_NE(RandomMpiUsage().find("(default 3, as kalder-cli random"), std::string::npos);
    EXPECT_EQ(o.nx, 256);
    EXPECT_EQ(o.ny, 256);
    EXPECT_EQ(o.nz, 256);
    EXPECT_EQ(o.stepX, 1.0f);
    EXPECT_EQ(o.model.ax, 5.0f);
    EXPECT_EQ(o.model.az, 5.0f);
    EXPECT_EQ(o.model.e, 0.1f);
    EXPECT_EQ(o.model.h, 0.5f);
    EXPECT_EQ(o.model.angle, 0.0f);
    EXPECT_EQ(o.model.vp, 1730.0f);
    EXPECT_EQ(o.model.vs, 440.0f);
    EXPECT_EQ(o.model.density, 1900.0f);
    // The fixed seed 10 is used while --clock is absent, which keeps randomNoise at 0; the clock
    // test below shows both changing.
    EXPECT_EQ(o.seed, 10u);
    EXPECT_FALSE(o.clock);
    EXPECT_EQ(o.model.randomNoise, 0);
    EXPECT_EQ(o.output, "m.fd3d");
}

TEST(RandomMpiOptions, EveryFieldHasItsOption)
{
    // Mixes the two spellings "--opt value" and "--opt=value" (--ny=64, --stepz=1.5) and ends with
    // --quiet, which takes no value. The seed 4294967295 is the largest unsigned 32-bit value; the
    // malformed-argument test below refuses 4294967296.
    const RandomMpiOptions o = Parsed(
        {"--type",    "exponential", "--nx",    "32",         "--ny=64",     "--nz",   "128",
         "--stepx",   "2",           "--stepy", "0.5",        "--stepz=1.5", "--ax",   "6",
         "--ay",      "4",           "--az",    "8",          "--e",         "5",      "--hurst",
         "0.3",       "--angle",     "30",      "--vp",       "3000",        "--vs",   "1700",
         "--density", "2400",        "--seed",  "4294967295", "--output",    "x.fd3d", "--quiet"});
    EXPECT_EQ(o.model.correlationType, CorrelationExponential);
    EXPECT_EQ(o.nx, 32);
    EXPECT_EQ(o.ny, 64);
    EXPECT_EQ(o.nz, 128);
    EXPECT_EQ(o.stepX, 2.0f);
    EXPECT_EQ(o.stepY, 0.5f);
    EXPECT_EQ(o.stepZ, 1.5f);
    EXPECT_EQ(o.model.ax, 6.0f);
    EXPECT_EQ(o.model.ay, 4.0f);
    EXPECT_EQ(o.model.az, 8.0f);
    EXPECT_EQ(o.model.e, 5.0f / 100.0f); // percent, divided as the dialog divides it
    EXPECT_EQ(o.model.h, 0.3f);
    EXPECT_EQ(o.model.angle, 30.0f);
    EXPECT_EQ(o.model.vp, 3000.0f);
    EXPECT_EQ(o.model.vs, 1700.0f);
    EXPECT_EQ(o.model.density, 2400.0f);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.output, "x.fd3d");
    EXPECT_TRUE(o.quiet);
}

TEST(RandomMpiOptions, SizeAndStepSetAllThreeAxes)
{
    // --size and --step set all three axes. The later --nz then changes only the z extent and
    // leaves x and y at 64.
    const RandomMpiOptions o = Parsed({"--size", "64", "--step", "2.5", "--nz", "32"});
    EXPECT_EQ(o.nx, 64);
    EXPECT_EQ(o.ny, 64);
    EXPECT_EQ(o.nz, 32); // later options win
    EXPECT_EQ(o.stepX, 2.5f);
    EXPECT_EQ(o.stepY, 2.5f);
    EXPECT_EQ(o.stepZ, 2.5f);
}

TEST(RandomMpiOptions, TypesByNumberOrName)
{
    // Each correlation type is accepted by its number or by one or more names: both von Karman
    // spellings give 3, and noise and random-noise both give 2. Numbers run from 0 to 5, so 6 is
    // refused. Names must match whole, so gauss is not taken as a prefix of gaussian.
    const std::pair<const char*, int> types[] = {
        {"0", 0},         {"1", 1},           {"2", 2},           {"3", 3},
        {"4", 4},         {"homogeneous", 0}, {"read", 1},        {"noise", 2},
        {"vonkarman", 3}, {"von-karman", 3},  {"exponential", 4}, {"random-noise", 2},
        {"5", 5},         {"gaussian", 5}};
    for (const auto& [text, type] : types)
        EXPECT_EQ(Parsed({"--type", text}).model.correlationType, type) << text;
    std::string error;
    Parsed({"--type", "6"}, &error);
    EXPECT_EQ(error, "--type: \"6\" is not a valid value");
    Parsed({"--type", "gauss"}, &error);
    EXPECT_EQ(error, "--type: \"gauss\" is not a valid value");
}

TEST(RandomMpiOptions, ClockSetsTheRandomSeedFlagAndSeedClearsIt)
{
    // --clock sets both the clock flag and the model's randomNoise. A --seed given after it clears
    // both, so the explicit seed wins.
    EXPECT_EQ(Parsed({"--clock"}).model.randomNoise, 1);
    EXPECT_TRUE(Parsed({"--clock"}).clock);
    EXPECT_FALSE(Parsed({"--clock", "--seed", "3"}).clock);
    EXPECT_EQ(Parsed({"--clock", "--seed", "3"}).model.randomNoise, 0);
}

TEST(RandomMpiOptions, MalformedArgumentsAreNamed)
{
    // Every failure names the option and quotes the text as given. A number must be the whole
    // token (12cells fails), must be finite (nan, inf), must be within range (99999999999 for an
    // extent; 1e39 is beyond the float range for --vs) and must not be empty. The seed is unsigned
    // 32-bit, so -1 and 4294967296 both fail. A bare word such as model.fd3d is reported as an
    // unknown option, not taken as the output file.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--nx"}, "--nx needs a value"},
        {{"--nx", "12cells"}, "--nx: \"12cells\" is not a valid value"},
        {{"--nx", "99999999999"}, "--nx: \"99999999999\" is not a valid value"},
        {{"--ax", "nan"}, "--ax: \"nan\" is not a valid value"},
        {{"--vp", "inf"}, "--vp: \"inf\" is not a valid value"},
        {{"--vs", "1e39"}, "--vs: \"1e39\" is not a valid value"},
        {{"--e", ""}, "--e: \"\" is not a valid value"},
        {{"--seed", "-1"}, "--seed: \"-1\" is not a valid value"},
        {{"--seed", "4294967296"}, "--seed: \"4294967296\" is not a valid value"},
        {{"--nonpositive", "zero"}, "--nonpositive: \"zero\" is not a valid value"},
        {{"--bogus", "1"}, "unknown option \"--bogus\" (see --help)"},
        {{"model.fd3d"}, "unknown option \"model.fd3d\" (see --help)"},
    };
    for (const auto& [args, message] : cases) {
        std::string error;
        Parsed(args, &error);
        EXPECT_EQ(error, message);
    }
}

TEST(RandomMpiOptions, CheckRefusesWhatNoModelCanBeMadeOf)
{
    // Demands a clean parse first and then runs CheckRandomMpiOptions against the given rank
    // count. Every argument list here must therefore be well formed, so that any refusal comes
    // from the check alone.
    auto check = [](const std::vector<std::string>& args, int ranks) {
        RandomMpiOptions o;
        EXPECT_EQ(ParseRandomMpiOptions(args, o), "");
        return CheckRandomMpiOptions(o, ranks);
    };
    EXPECT_EQ(check({"-o", "m"}, 4), "");
    // Extents below 2 pass the parser and are refused by the check, which quotes the value as
    // given, negative ones included.
    EXPECT_EQ(check({"-o", "m", "--nx", "1"}, 1), "--nx must be at least 2 cells (got 1)");
    EXPECT_EQ(check({"-o", "m", "--ny", "-3"}, 1), "--ny must be at least 2 cells (got -3)");
    EXPECT_NE(check({"-o", "m", "--stepy", "0"}, 1).find("--stepy must be positive"),
              std::string::npos);
    // the model's values, refused as kalder-cli random and the window's dialog refuse them
    const std::pair<std::vector<std::string>, std::string> model[] = {
        {{"--az", "0"}, "--az must be a finite number greater than 0 (metres) (got 0)."},
        {{"--e", "100"}, "--e must lie in 0 < e < 100 (percent) (got 100)."},
        {{"--hurst", "0"}, "--hurst must lie in 0 < h <= 1 (got 0)."},
        {{"--vp", "400"}, "--vp must be a finite number greater than --vs = 440 (m/s) (got 400)."},
        {{"--density", "-1"}, "--density must be a finite number greater than 0 (kg/m3) (got -1)."},
    };
    // Each model value is appended to the valid base "-o m", so the refusal under test is the only
    // one possible. The vp case fails because 400 is not above the default vs of 440.
    for (const auto& [values, message] : model) {
        std::vector<std::string> args = {"-o", "m"};
        args.insert(args.end(), values.begin(), values.end());
        EXPECT_EQ(check(args, 1), message);
    }
    // The accepted edges: e of 99 lies below 100, h may equal 1, and vp 441 is just above the
    // default vs of 440.
    EXPECT_EQ(check({"-o", "m", "--e", "99", "--hurst", "1", "--vp", "441"}, 1), "");
    // Nothing else is wrong here, so the missing -o is the refusal.
    EXPECT_EQ(check({"--size", "8"}, 1), "no output file: give -o FILE");
    // the window's cubes split their own planes; padded runs give each zone the ranks it can use
    EXPECT_EQ(check({"-o", "m", "--size", "128"}, 128), "");
    EXPECT_EQ(check({"-o", "m", "--size", "128"}, 129),
              "129 ranks but only 128 Z planes: each rank needs at least one plane, run with at "
              "most 128 ranks");
    // A padded grid of only 8 planes still accepts 9 ranks, since, per the comment above, each
    // zone takes only the ranks it can use.
    EXPECT_EQ(check({"-o", "m", "--nz", "8"}, 9), "");
    // Depths grow downward, so a zone's top value must be smaller than its bottom value; 10 over 5
    // is refused.
    EXPECT_EQ(check({"-o", "m", "--zone", "10:5:vonkarman:3:3:3:5"}, 1),
              "--zone: zone 1: its top (10) must lie above its bottom (5)");
    // An empty top or bottom leaves that side open. The first zone runs from the surface to 20 and
    // the second from 10 down, so they share 10 to 20. Only the first 29 characters, the text up
    // to "overlap", are compared.
    EXPECT_EQ(
        check({"-o", "m", "--zone", ":20:none", "--zone", "10::gaussian:3:3:3:5"}, 1).substr(0, 29),
        "--zone: zones 1 and 2 overlap");
    EXPECT_EQ(check({"-o", "m", "--vs-factor", "-1"}, 1),
              "--vs-factor must be 0 or above (got -1)");
    // Checked by search rather than equality: 2000000 cells per axis must be refused with a
    // message containing "too large".
    EXPECT_NE(check({"-o", "m", "--size", "2000000"}, 1).find("too large"), std::string::npos);
}

TEST(RandomMpiOptions, PaddedSynthesisOptionsAsKalderCliRandomNamesThem)
{
    // --zone may be repeated and its values appear in o.zones in the order given. The trailing H
    // and ANGLE fields are optional: the first zone gives h, the second gives h and angle 15. A
    // zone's e is given in percent, so 5 becomes 0.05. --table-depth-unit km makes tableDepthScale
    // 1000, as opposed to 1 for metres.
    const RandomMpiOptions o =
        Parsed({"--noise", "counter", "--zone", ":100:vonkarman:30:30:10:5:0.3", "--zone",
                "100::exponential:50:50:20:3:0.5:15", "--taper", "20", "--background-table",
                "t.txt", "--table-depth-unit", "km", "--vp-factor", "0.9", "--vs-factor", "1.1",
                "--density-factor", "0.5", "--dry-run"});
    EXPECT_EQ(o.noise, "counter");
    ASSERT_EQ(o.zones.size(), 2u);
    EXPECT_EQ(o.zones[0].bottom, 100.0);
    EXPECT_EQ(o.zones[0].statistics.type, CorrelationVonKarman);
    EXPECT_EQ(o.zones[0].statistics.e, 0.05f);
    EXPECT_EQ(o.zones[1].top, 100.0);
    EXPECT_EQ(o.zones[1].statistics.angle, 15.0f);
    EXPECT_EQ(o.taper, 20.0);
    EXPECT_EQ(o.backgroundTable, "t.txt");
    EXPECT_EQ(o.tableDepthScale, 1000.0);
    EXPECT_EQ(o.vpFactor, 0.9f);
    EXPECT_EQ(o.vsFactor, 1.1f);
    EXPECT_EQ(o.densityFactor, 0.5f);
    EXPECT_TRUE(o.dryRun);
    // defaults: kalder-cli random's factors, the automatic generator, depths in metres
    const RandomMpiOptions d = Parsed({});
    EXPECT_EQ(d.noise, "auto");
    EXPECT_EQ(d.tableDepthScale, 1.0);
    EXPECT_EQ(d.vpFactor, 1.0f);
    EXPECT_EQ(d.vsFactor, 1.0f);
    EXPECT_EQ(d.densityFactor, 0.8f);

    std::string error;
    Parsed({"--noise", "philox"}, &error);
    EXPECT_EQ(error, "--noise: \"philox\" is not a valid value");
    Parsed({"--table-depth-unit", "ft"}, &error);
    EXPECT_EQ(error, "--table-depth-unit: \"ft\" is not a valid value");
    // A zone needs at least the seven fields TOP to E. With five fields, the error repeats the
    // format and quotes the text back.
    Parsed({"--zone", "0:10:vonkarman:3:3"}, &error);
    EXPECT_EQ(error, "--zone: a zone is TOP:BOTTOM:TYPE:AX:AY:AZ:E[:H[:ANGLE]] "
                     "(\"0:10:vonkarman:3:3\")");
}

// The rule of kalder-cli random: the dialog's cubes, unless zones, a table, counter noise or a
// factor ask for the perturbed model.
TEST(RandomMpiOptions, OnlyTheDialogsCubesWithoutPerturbationOptionsKeepThePeriodicSynthesis)
{
    // The periodic cube is kept only for a --size of 128, 256 or 512. A different --stepz does not
    // change that choice, but a size of 64 or 1024, or a cube whose nz is changed, falls to the
    // padded synthesis.
    for (const char* size : {"128", "256", "512"})
        EXPECT_TRUE(UsesPeriodicCube(Parsed({"--size", size, "--stepz", "2"}))) << size;
    EXPECT_FALSE(UsesPeriodicCube(Parsed({"--size", "64"})));
    EXPECT_FALSE(UsesPeriodicCube(Parsed({"--size", "256", "--nz", "128"})));
    EXPECT_FALSE(UsesPeriodicCube(Parsed({"--size", "1024"})));
    // Each of these options switches to the padded synthesis even at a neutral or default value:
    // factors of 1, the default density factor of 0.8, an --nx equal to the size, or an origin of
    // zero. Here the choice follows from the option being present, not from its value.
    for (const std::vector<std::string>& perturbed :
         {std::vector<std::string>{"--noise", "counter"},
          {"--zone", "::none"},
          {"--background-table", "t.txt"},
          {"--vp-factor", "1"},
          {"--vs-factor", "1"},
          {"--density-factor", "0.8"},
          {"--margin", "40"},
          {"--nx", "256"},
          {"--origin", "0,0,0"}}) {
        std::vector<std::string> args = {"--size", "256"};
        args.insert(args.end(), perturbed.begin(), perturbed.end());
        EXPECT_FALSE(UsesPeriodicCube(Parsed(args))) << perturbed[0];
    }
    // Congruential noise, a taper, --dry-run and --quiet leave the periodic cube in place.
    EXPECT_TRUE(UsesPeriodicCube(Parsed(
        {"--size", "256", "--noise", "congruential", "--taper", "10", "--dry-run", "--quiet"})));
    // extents given one by one are kalder-cli random's --grid: padded, whatever they are
    EXPECT_FALSE(UsesPeriodicCube(Parsed({"--nx", "128", "--ny", "128", "--nz", "128"})));
    // a margin for every axis, or one per axis; anything else is refused
    EXPECT_EQ(Parsed({"--margin", "500"}).margin, std::vector<double>({500}));
    EXPECT_EQ(Parsed({"--margin", "10,20,30"}).margin, std::vector<double>({10, 20, 30}));
    std::string error;
    Parsed({"--margin", "10,20"}, &error);
    EXPECT_EQ(error, "--margin: \"10,20\" is not a valid value");
    Parsed({"--margin", "-1"}, &error);
    EXPECT_EQ(error, "--margin: \"-1\" is not a valid value");
}

TEST(RandomMpiOptions, RankCountOtherThanSlurmNtasksIsRefusedWithTheSrunOption)
{
    // An empty refusal lets the run go on. That happens when SLURM_NTASKS is unset, empty, not a
    // number, or equal to the rank count. Otherwise the message opens with the mismatch, names the
    // srun option, and writes "rank" or "ranks" by the count started.
    EXPECT_EQ(SlurmTasksRefusal(nullptr, 1), "");
    EXPECT_EQ(SlurmTasksRefusal("4", 4), "");
    EXPECT_EQ(SlurmTasksRefusal("", 4), "");
    EXPECT_EQ(SlurmTasksRefusal("many", 4), "");
    const std::string refusal = SlurmTasksRefusal("4", 1);
    EXPECT_EQ(refusal.rfind("SLURM_NTASKS is 4 but MPI started 1 rank: ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("srun --mpi=pmix"), std::string::npos) << refusal;
    EXPECT_NE(SlurmTasksRefusal("2", 8).find("started 8 ranks"), std::string::npos);
}

// --origin places the grid in the background's coordinates: plane z at depth Z + z * stepz; the
// version is asked for like --help.
TEST(RandomMpiOptions, OriginPlacesTheGridAndVersionIsAFlag)
{
    // --origin takes three comma-separated numbers. MakePaddedModel copies them to the placement's
    // start, and the z value becomes the depth of plane 0, 2500 here.
    RandomMpiOptions o = Parsed({"--origin", "1000,-500,2500", "--version", "--nz", "40"});
    EXPECT_EQ(o.origin, (std::vector<double>{1000, -500, 2500}));
    EXPECT_TRUE(o.version);
    PaddedModel m;
    ASSERT_EQ(MakePaddedModel(o, 10, m), "");
    EXPECT_EQ(m.depthStart, 2500);
    EXPECT_EQ(m.placement.startX, 1000);
    EXPECT_EQ(m.placement.startY, -500);
    EXPECT_EQ(m.placement.startZ, 2500);
    std::string error;
    // Exactly three numbers are accepted, none of them empty; too few, too many, a gap or text is
    // refused with the whole value quoted.
    for (const char* bad : {"1,2", "1,2,3,4", "1,,3", "a,b,c"}) {
        Parsed({"--origin", bad}, &error);
        EXPECT_EQ(error, std::string("--origin: \"") + bad + "\" is not a valid value");
    }
    EXPECT_NE(RandomMpiUsage().find("--origin X,Y,Z"), std::string::npos);
    EXPECT_NE(RandomMpiUsage().find("5 gaussian"), std::string::npos);
}
