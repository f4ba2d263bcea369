// kalder-cli export-sim: each simulation format read back by a reader written in Python from the
// format's public documentation (SW4 user's guide, SPECFEM3D Cartesian manual, OpenSWPC user
// guide), against the FD model read independently with NumPy.

#include "CliRunner.h"

#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using testing_support::CliRun;
using testing_support::RunCli;

namespace {

// An FD 3D model of 5 x 4 x 3 points whose every value tells its component and cell, with
// fractions a text format would lose at low precision.
void WriteCodedFDModel(const std::string& path, float stepX, float stepY, float stepZ)
{
    const int nx = 5, ny = 4, nz = 3;
    std::ofstream out(path, std::ios::binary);
    const std::int32_t head[3] = {nx, ny, nz};
    const float steps[3] = {stepX, stepY, stepZ};
    const std::int32_t flag = 0;
    out.write(reinterpret_cast<const char*>(head), 12);
    out.write(reinterpret_cast<const char*>(steps), 12);
    out.write(reinterpret_cast<const char*>(&flag), 4);
    const float base[5] = {3000.25f, 1500.5f, 2200.125f, 200.f, 100.f};
    for (int c = 0; c < 5; ++c)
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    const float v = base[c] + x + 10.0f * y + 100.0f * z + (x + y + z) / 3.0f;
                    out.write(reinterpret_cast<const char*>(&v), 4);
                }
}

struct Python {
    int status = -1;
    std::string output;
};

// Runs script with Debian's Python (numpy) in dir.
Python RunPython(const std::string& dir, const std::string& script)
{
    std::ofstream(dir + "/reader.py") << script;
    const std::string cmd = "cd '" + dir + "' && " KALDER_SYSTEM_PYTHON " reader.py 2>&1";
    Python run;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return run;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        run.output.append(buf, n);
    const int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // a script that did not reach its end has not checked everything
    if (run.status == 0 && run.output.find("ok\n") == std::string::npos)
        run.status = -2;
    return run;
}

// Reads the coded FD model as NumPy arrays fd[c][z][y][x].
const char* ReadFD = R"(
import numpy as np, struct, sys
def read_fd(path):
    raw = open(path, 'rb').read()
    nx, ny, nz = struct.unpack('<3i', raw[:12])
    steps = struct.unpack('<3f', raw[12:24])
    vals = np.frombuffer(raw, '<f4', offset=28).reshape(5, nz, ny, nx)
    return vals, steps
fd, steps = read_fd('model.dat')
)";

class CliSimulationFormats : public ::testing::Test {
protected:
    CliRun Run(const std::vector<std::string>& args) { return RunCli(dir.path, args); }
    // Names in the folder other than the given ones (a temporary file left behind shows here).
    std::vector<std::string> Others(const std::vector<std::string>& known)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            const std::string name = e.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end())
                names.push_back(name);
        }
        return names;
    }

    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
};

} // namespace

// The rfile's header numbers, both blocks' headers, and every value in SW4's order (i slowest,
// the component fastest, rho first), with the topography and z0 from --elevation.
TEST_F(CliSimulationFormats, Sw4Rfile_ReadBackAsTheUserGuideDescribesIt)
{
    WriteCodedFDModel(dir.File("model.dat"), 100, 100, 50);
    CliRun run =
        Run({"export-sim", "model.dat", "--format", "sw4-rfile", "-o", "model.rfile", "--lon0",
             "137.5", "--lat0", "35.25", "--azimuth", "0", "--elevation", "120"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("lon 137.5, lat 35.25"), std::string::npos) << run.err;
    const Python py = RunPython(dir.path, std::string(ReadFD) + R"(
f = open('model.rfile', 'rb'); raw = f.read()
magic, prec, att = struct.unpack('<3i', raw[0:12])
az, lon0, lat0 = struct.unpack('<3d', raw[12:36])
mlen, = struct.unpack('<i', raw[36:40])
proj = raw[40:40 + mlen].decode()
nb, = struct.unpack('<i', raw[40 + mlen:44 + mlen])
assert (magic, prec, att, nb) == (1, 4, 1, 2), (magic, prec, att, nb)
assert (az, lon0, lat0) == (0.0, 137.5, 35.25), (az, lon0, lat0)
assert proj == '+proj=tmerc +datum=WGS84 +units=m +lon_0=137.5 +lat_0=35.25', proj
o0 = 44 + mlen
blocks = [struct.unpack('<3d4i', raw[o0 + 40 * b:o0 + 40 * b + 40]) for b in range(nb)]
(hh1, hv1, z01, nc1, ni1, nj1, nk1), (hh, hv, z0, nc, ni, nj, nk) = blocks
assert (hh1, nc1, ni1, nj1, nk1) == (100, 1, 5, 4, 1), blocks[0]
assert (hh, hv, z0, nc, ni, nj, nk) == (100, 50, -120, 5, 5, 4, 3), blocks[1]
pos = o0 + 40 * nb
topo = np.frombuffer(raw, '<f4', count=ni1 * nj1 * nk1, offset=pos).reshape(ni1, nj1)
assert (topo == 120).all(), topo           # elevation, positive up
pos += 4 * topo.size
a = np.frombuffer(raw, '<f4', count=nc * ni * nj * nk, offset=pos).reshape(ni, nj, nk, nc)
assert pos + 4 * a.size == len(raw), 'trailing bytes'
want = np.stack([fd[2], fd[0], fd[1], fd[3], fd[4]], axis=-1).transpose(2, 1, 0, 3)
assert np.array_equal(a, want)
# corners and faces: (i, j, k) = (0, 0, 0) is the first point, i = ni - 1 the far X face
close = lambda v, w: abs(v - w) < 1e-3
assert a[0, 0, 0, 1] == 3000.25 and close(a[4, 3, 2, 1], 3000.25 + 4 + 30 + 200 + 3)
assert close(a[4, 0, 0, 0], 2200.125 + 4 + 4 / 3) and close(a[0, 3, 0, 2], 1500.5 + 30 + 1)
assert close(a[0, 0, 2, 4], 100 + 200 + 2 / 3)
print('ok')
)");
    EXPECT_EQ(py.status, 0) << py.output;

    // without Q: att 0 and three components
    run = Run({"export-sim", "model.dat", "--format", "sw4-rfile", "-o", "noq.rfile", "--no-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::int64_t header = 44 +
                                std::string("+proj=tmerc +datum=WGS84 +units=m +lon_0=0 "
                                            "+lat_0=0")
                                    .size() +
                                2 * 40;
    EXPECT_EQ(std::filesystem::file_size(dir.File("noq.rfile")), header + 4 * (20 + 3 * 60));
}

// Header lines, counts, spacing, min/max, the x-fastest order with z from the deepest plane up
// and z = elevation - depth, for both axis choices.
TEST_F(CliSimulationFormats, SpecfemXyz_ReadBackAsTheManualDescribesIt)
{
    WriteCodedFDModel(dir.File("model.dat"), 100, 200, 50);
    for (const char* axes : {"en", "xy"}) {
        CliRun run = Run({"export-sim", "model.dat", "--format", "specfem-xyz", "-o",
                          "tomography_model.xyz", "--specfem-axes", axes, "--elevation", "10"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Python py = RunPython(
            dir.path, std::string(ReadFD) + "east = " + (axes[0] == 'e' ? "True" : "False") + R"(
lines = open('tomography_model.xyz').read().split('\n')
h = [list(map(float, l.split())) for l in lines[:4]]
ox, oy, oz, ex, ey, ez = h[0]; sx, sy, sz = h[1]; n = list(map(int, h[2]))
# Kalder: X north (step 100, 5 points), Y east (step 200, 4 points), depth 0..100
if east:
    assert (ox, ex, sx, oy, ey, sy) == (0, 600, 200, 0, 400, 100), h
    assert n == [4, 5, 3], n
else:
    assert (ox, ex, sx, oy, ey, sy) == (0, 400, 100, 0, 600, 200), h
    assert n == [5, 4, 3], n
assert (oz, ez, sz) == (10 - 100, 10, 50), h     # elevation: deepest plane first, spacing up
# values are written in the fewest digits that read back as the same float32
assert list(np.float32(h[3])) == [fd[0].min(), fd[0].max(), fd[1].min(), fd[1].max(), fd[2].min(), fd[2].max()], h[3]
rows = [list(map(float, l.split())) for l in lines[4:] if l.strip()]
assert len(rows) == n[0] * n[1] * n[2]
r = 0
for kz in range(n[2]):
    for ky in range(n[1]):
        for kx in range(n[0]):
            x, y, z, vp, vs, rho, qp, qs = rows[r]; r += 1
            assert (x, y, z) == (ox + kx * sx, oy + ky * sy, oz + kz * sz), rows[r - 1]
            k = round((10 - z) / 50)             # depth = elevation - z
            i, j = (round(y / 100), round(x / 200)) if east else (round(x / 100), round(y / 200))
            assert list(np.float32([vp, vs, rho, qp, qs])) == [fd[c][k, j, i] for c in range(5)], rows[r - 1]
assert rows[0][2] == -90 and rows[-1][2] == 10
print('ok')
)");
        EXPECT_EQ(py.status, 0) << axes << ": " << py.output;
    }
}

// lhm: one line per constant layer in km, g/cm^3 and km/s; lgm: every row; a gradient refused
// for lhm with nothing written; a table starting below 0 starts at 0.
TEST_F(CliSimulationFormats, OpenSwpcLayers_ReadBackAsTheUserGuideDescribesIt)
{
    std::ofstream(dir.File("layers.txt")) << "# depth(km) Vp Vs density Qp Qs\n"
                                             "0.5 5.5 3.2 2.6 600 300\n"
                                             "20  5.5 3.2 2.6 600 300\n"
                                             "20  6.3 3.6 2.8 700 350\n"
                                             "35  6.3 3.6 2.8 700 350\n"
                                             "35  7.9 4.5 3.3 1000 500\n";
    std::ofstream(dir.File("gradient.txt")) << "0 5500 3200 2600 600 300\n"
                                               "20000 6300 3600 2800 700 350\n";
    CliRun run = Run({"export-sim", "--format", "openswpc-1d", "--table", "layers.txt",
                      "--table-depth-unit", "km", "-o", "layers.lhm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("starts at depth 500 m"), std::string::npos) << run.err;
    run = Run({"export-sim", "--format", "openswpc-1d", "--table", "gradient.txt", "--layering",
               "lgm", "-o", "gradient.lgm"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Python py = RunPython(dir.path, R"(
import numpy as np
def read(path):   # OpenSWPC fn_lhm: '#' lines skipped; depth rho vp vs qp qs
    return [list(map(float, l.split())) for l in open(path) if l.strip() and not l.lstrip().startswith('#')]
got = np.array(read('layers.lhm'))
want = np.array([[0, 2.6, 5.5, 3.2, 600, 300], [20, 2.8, 6.3, 3.6, 700, 350],
                 [35, 3.3, 7.9, 4.5, 1000, 500]])
assert got.shape == want.shape and np.allclose(got, want, atol=1e-6), got
got = np.array(read('gradient.lgm'))
want = np.array([[0, 2.6, 5.5, 3.2, 600, 300], [20, 2.8, 6.3, 3.6, 700, 350]])
assert got.shape == want.shape and np.allclose(got, want, atol=1e-6), got
print('ok')
)");
    EXPECT_EQ(py.status, 0) << py.output;

    run = Run(
        {"export-sim", "--format", "openswpc-1d", "--table", "gradient.txt", "-o", "refused.lhm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'lhm' model holds constant layers"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("refused.lhm")));
}

// What cannot be expressed is refused before anything is written, and nothing is left behind;
// a volume of Vs alone says what was derived (Vp and density by Brocher 2005, checked here with
// the published polynomials) and has no Q.
TEST_F(CliSimulationFormats, RefusalsAndDerivedComponents)
{
    WriteCodedFDModel(dir.File("model.dat"), 100, 200, 50);
    std::ofstream(dir.File("model.rfile")) << "previous";
    CliRun run = Run({"export-sim", "model.dat", "--format", "sw4-rfile", "-o", "model.rfile"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("one horizontal spacing hh"), std::string::npos) << run.err;
    EXPECT_EQ(testing_support::ReadWholeFile(dir.File("model.rfile")), "previous");

    run = Run({"export-sim", "model.dat", "--component", "2", "--format", "specfem-xyz", "-o",
               "density.xyz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("component 2 is not a velocity"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("density.xyz")));

    run = Run({"export-sim", "model.dat", "--format", "openswpc-1d", "-o", "x.lhm"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--table"), std::string::npos) << run.err;

    // Vs alone, as headerless values in m/s
    {
        std::ofstream out(dir.File("vs.raw"), std::ios::binary);
        for (int i = 0; i < 5 * 4 * 3; ++i) {
            const float v = 1000.0f + 25.0f * i;
            out.write(reinterpret_cast<const char*>(&v), 4);
        }
    }
    run = Run({"export-sim", "vs.raw", "--from", "raw", "--dims", "5,4,3", "--steps", "100,100,50",
               "--format", "specfem-xyz", "-o", "vs.xyz", "--derive", "none"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("needs Vp, Vs and density"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("vs.xyz")));
    run = Run({"export-sim", "vs.raw", "--from", "raw", "--dims", "5,4,3", "--steps", "100,100,50",
               "--format", "specfem-xyz", "-o", "vs.xyz"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("derived from it by Brocher's (2005) regressions"), std::string::npos)
        << run.err;
    const Python py = RunPython(dir.path, R"(
import numpy as np
rows = np.array([list(map(float, l.split())) for l in open('vs.xyz').read().split('\n')[4:] if l.strip()])
assert rows.shape[1] == 6, rows.shape           # no Q columns
vs = rows[:, 4] / 1000
vp = 0.9409 + 2.0947 * vs - 0.8206 * vs**2 + 0.2683 * vs**3 - 0.0251 * vs**4
rho = 1.6612 * vp - 0.4721 * vp**2 + 0.0671 * vp**3 - 0.0043 * vp**4 + 0.000106 * vp**5
assert np.allclose(rows[:, 3], vp * 1000, rtol=1e-6), rows[:3]
assert np.allclose(rows[:, 5], rho * 1000, rtol=1e-6), rows[:3]
print('ok')
)");
    EXPECT_EQ(py.status, 0) << py.output;
    const std::vector<std::string> known = {"model.dat", "model.rfile", "vs.raw",
                                            "vs.xyz",    "reader.py",   "home"};
    EXPECT_TRUE(Others(known).empty()) << Others(known).front();
}

// The file written is never one the export reads: the model (an FD model or a volume) or the
// background table named as the output too is a usage error, and the file stays as it was.
TEST_F(CliSimulationFormats, AnOutputThatIsAlsoTheInputIsRefusedAndLeftAsItWas)
{
    WriteCodedFDModel(dir.File("model.dat"), 100, 100, 50);
    const std::string model = testing_support::ReadWholeFile(dir.File("model.dat"));
    const std::string table = "0 5000 3000 2500 200 100\n1000 6000 3500 2700 300 150\n";
    std::ofstream(dir.File("layers.txt")) << table;
    for (const char* format : {"sw4-rfile", "specfem-xyz"}) {
        const CliRun run = Run({"export-sim", "model.dat", "--format", format, "-o", "model.dat"});
        EXPECT_EQ(run.status, 2) << format << ": " << run.err;
        EXPECT_NE(run.err.find("model.dat"), std::string::npos) << run.err;
    }
    EXPECT_EQ(testing_support::ReadWholeFile(dir.File("model.dat")), model);
    const CliRun run = Run({"export-sim", "--format", "openswpc-1d", "--table", "layers.txt",
                            "--layering", "lgm", "-o", "layers.txt"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(testing_support::ReadWholeFile(dir.File("layers.txt")), table);
    // written elsewhere, the notes come in order: what the model holds, then what was written
    const CliRun vs = Run(
        {"export-sim", "model.dat", "--component", "1", "--format", "specfem-xyz", "-o", "vs.xyz"});
    ASSERT_EQ(vs.status, 0) << vs.err;
    const std::size_t derived = vs.err.find("derived from it by Brocher");
    EXPECT_NE(derived, std::string::npos) << vs.err;
    EXPECT_LT(derived, vs.err.find("vs.xyz: SPECFEM3D tomography model")) << vs.err;
}
