// The data jobs of kalder-cli (crop, slice, profile, stats, math, merge, diff, ratio), each
// compared with NumPy, SciPy or xarray computing the same result from the same input file.

#include "CliRunner.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// An 7 x 6 x 5 model (NX, NY, NZ) of seeded values with a NaN, +inf and -inf, X from 1000 by
// 100, Y from 0 by 200, Z from -100 by 50 (metres), made by NumPy; the checks follow in Python.
const char* Prelude = R"(
import sys, json, subprocess, numpy as np
cli = sys.argv[1]
rng = np.random.default_rng(7)
a = (3000 + 500 * rng.standard_normal((5, 6, 7))).astype('f4')
a[1, 2, 3] = np.nan; a[4, 5, 6] = np.inf; a[0, 0, 0] = -np.inf
np.save('a.npy', a)
grid = ['--steps', '100,200,50', '--starts', '1000,0,-100']
x = 1000 + 100 * np.arange(7); y = 200 * np.arange(6); z = -100 + 50 * np.arange(5)
def run(*args, expect=0, stdin=None):
    r = subprocess.run([cli, *args], capture_output=True, input=stdin)
    assert r.returncode == expect, (args, r.returncode, r.stderr)
    return r
def same(p, q):
    assert p.shape == q.shape, (p.shape, q.shape)
    assert np.array_equal(p, q, equal_nan=True), (p, q)
)";

// Writes the prelude and body as check.py in dir, runs it with Debian's Python; "" when it
// passed, else what it printed.
std::string RunCheck(const testing_support::TempDir& dir, const std::string& body)
{
    {
        std::ofstream out(dir.File("check.py"));
        out << Prelude << body << "\nprint('passed')\n";
    }
    const std::string command = "cd '" + dir.path + "' && " KALDER_SYSTEM_PYTHON " check.py '" +
                                KALDER_CLI_BINARY "' > check.out 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(dir.File("check.out"));
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    return status == 0 && said.find("passed") != std::string::npos ? "" : said;
}

class DataJobs : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScopedEnv home{"KALDER_HOME", dir.path + "/home"};
};

// Bounds exactly on cell coordinates are inside; --every keeps every n-th cell from the first;
// the NetCDF output's coordinates are the kept cells'. A pipe into stats reads the same cells.
TEST_F(DataJobs, CropIsNumPySlicingWithCoordinates)
{
    EXPECT_EQ(RunCheck(dir, R"(
import xarray as xr
run('crop', 'a.npy', *grid, '--x', '1100:1500', '--z', '-50:', '--every', '2,1,1', '-o', 'c.nc')
d = xr.open_dataset('c.nc')
v = [k for k in d.data_vars][0]
same(d[v].transpose('z', 'y', 'x').values, a[1:, :, 1:6:2])
assert list(d['x'].values) == [1100, 1300, 1500] and list(d['z'].values) == [-50, 0, 50, 100]
run('crop', 'a.npy', *grid, '--cells-y', '2:4', '--cells-z', '1', '-o', 'c.npy')
same(np.load('c.npy'), a[1:2, 2:5, :])
piped = run('crop', '-', *grid, '--y', ':400', '-o', '-', '--to', 'npy', stdin=open('a.npy', 'rb').read())
same(np.load(__import__('io').BytesIO(piped.stdout)), a[:, 0:3, :])
err = run('crop', 'a.npy', *grid, '--x', '5000:6000', '-o', 'no.npy', expect=1).stderr.decode()
assert 'holds no cell' in err and err.count('\n') == 1, err
run('crop', 'a.npy', *grid, '--x', '1:2:3', '-o', 'no.npy', expect=2)
)"),
              "");
}

// A plane as .npy, as NetCDF read by xarray with CF coordinates, and as x y value text.
TEST_F(DataJobs, SliceAndProfileAreThePlaneAndLineOfTheArray)
{
    EXPECT_EQ(RunCheck(dir, R"(
import xarray as xr, io
run('slice', 'a.npy', *grid, '--plane', 'y', '--at', '610', '-o', 's.nc')
d = xr.open_dataset('s.nc')
same(d['value'].values, a[:, 3, :])
assert d['value'].dims == ('z', 'x') and list(d['x'].values) == list(x) and d['z'].attrs['axis'] == 'Z'
run('slice', 'a.npy', *grid, '--plane', 'z', '--index', '4', '-o', 's.npy')
same(np.load('s.npy'), a[4])
t = np.loadtxt(io.StringIO(run('slice', 'a.npy', *grid, '--plane', 'x', '--index', '6', '-o', '-').stdout.decode()))
yy, zz = np.meshgrid(y, z)
same(t[:, :2], np.column_stack([yy.ravel(), zz.ravel()]).astype('f8')); same(t[:, 2].astype('f4'), a[:, :, 6].ravel())
c = np.genfromtxt(io.StringIO(run('profile', 'a.npy', *grid, '--at', '1300,1000', '--format', 'csv').stdout.decode()), delimiter=',', names=True)
same(c['value'].astype('f4'), a[:, 5, 3]); same(c['z'], z.astype('f8')); assert (c['x'] == 1300).all()
j = json.loads(run('profile', 'a.npy', *grid, '--along', 'x', '--cell', '2,1', '--format', 'json').stdout)
assert j['x'] == list(x) and j['y'] == 400 and j['z'] == -50
same(np.array([np.nan if v is None else v for v in j['values']], 'f4'), a[1, 2, :])
run('slice', 'a.npy', *grid, '--index', '5', '-o', 'no.npy', expect=1)
run('profile', 'a.npy', *grid, '--at', '99999,0', expect=1)
)"),
              "");
}

// count, finite range, mean, std and numpy.percentile of the finite values, whole and per plane.
TEST_F(DataJobs, StatsAreNumPysOnTheFiniteValues)
{
    EXPECT_EQ(RunCheck(dir, R"(
p = [0, 12.5, 50, 99, 100]
def expect(v):
    f = v[np.isfinite(v)].astype('f8')
    return dict(cells=v.size, finite=f.size, nan=int(np.isnan(v).sum()), posinf=int((v == np.inf).sum()),
                neginf=int((v == -np.inf).sum()), min=f.min(), max=f.max(), mean=f.mean(), std=f.std(),
                pct=np.percentile(f, p))
def check(got, v):
    e = expect(v)
    for k in ('cells', 'finite', 'nan', 'posinf', 'neginf'):
        assert got[k] == e[k], (k, got[k], e[k])
    for k in ('min', 'max', 'mean', 'std'):
        assert abs(got[k] - e[k]) <= 1e-12 * abs(e[k]) + 1e-9, (k, got[k], e[k])
    assert np.allclose([got['percentiles'][('%g' % q)] for q in p], e['pct'], rtol=1e-12, atol=0)
check(json.loads(run('stats', 'a.npy', '--percentiles', '0,12.5,50,99,100', '--json').stdout), a)
planes = json.loads(run('stats', 'a.npy', *grid, '--per-plane', 'y', '--percentiles', '0,12.5,50,99,100', '--json').stdout)
assert [q['y'] for q in planes['planes']] == list(y)
for j, q in enumerate(planes['planes']):
    check(q, a[:, j, :])
table = run('stats', 'a.npy').stdout.decode().split('\n')
assert table[0].split()[:3] == ['cells', 'finite', 'nan'] and table[1].split()[:3] == ['210', '207', '1']
)"),
              "");
}

// The streamed statistics (no percentiles: the planes summed in vector lanes, two halves side by
// side) against NumPy on seeded volumes whose rows end between lanes and whose planes span many
// chunks: gaps and infinities in random lanes, runs of them, a large offset for the deviations,
// one plane and an odd number of planes, a volume without a number, and through a pipe.
TEST_F(DataJobs, StreamedStatsAreNumPysAtEveryLaneAndChunkEdge)
{
    EXPECT_EQ(RunCheck(dir, R"(
def check(v, name, via_pipe=False):
    np.save(name, v)
    if via_pipe:
        got = json.loads(run('stats', '-', '--json', stdin=open(name, 'rb').read()).stdout)
    else:
        got = json.loads(run('stats', name, '--json').stdout)
    f = v[np.isfinite(v)].astype('f8')
    assert got['cells'] == v.size and got['finite'] == f.size, (name, got)
    assert got['nan'] == int(np.isnan(v).sum()), (name, got)
    assert got['posinf'] == int((v == np.inf).sum()) and got['neginf'] == int((v == -np.inf).sum()), (name, got)
    if f.size == 0:
        assert got['min'] is None and got['mean'] is None and got['std'] is None, (name, got)
        return
    assert got['min'] == f.min() and got['max'] == f.max(), (name, got, f.min(), f.max())
    assert abs(got['mean'] - f.mean()) <= 1e-13 * abs(f.mean()) + 1e-12, (name, got['mean'], f.mean())
    assert abs(got['std'] - f.std()) <= 1e-11 * f.std(), (name, got['std'], f.std())
rng = np.random.default_rng(11)
for k, (nz, ny, nx) in enumerate([(1, 67, 101), (7, 45, 93), (4, 64, 64), (9, 3, 5)]):
    v = (2.5e4 + rng.standard_normal((nz, ny, nx))).astype('f4')
    holes = rng.random(v.shape)
    v[holes < 0.01] = np.nan
    v[(holes >= 0.01) & (holes < 0.015)] = np.inf
    v[(holes >= 0.015) & (holes < 0.02)] = -np.inf
    v.reshape(-1)[100:140] = np.nan            # a run across lanes
    v.reshape(-1)[-3:] = [np.inf, 1e6, -1e6]   # the last lanes, and the range at the tail
    check(v, 'v%d.npy' % k, via_pipe=(k == 1))
    clean = (3 + rng.standard_normal((nz, ny, nx))).astype('f4')
    check(clean, 'c%d.npy' % k)
check(np.full((3, 4, 9), np.nan, 'f4'), 'empty.npy')
)"),
              "");
}

// Units, scale, offset and the perturbation, then merge, diff and ratio, against NumPy; a file
// that exists is kept with --no-clobber.
TEST_F(DataJobs, MathMergeDiffRatioMatchNumPy)
{
    EXPECT_EQ(RunCheck(dir, R"(
f = a.astype('f8')
run('math', 'a.npy', *grid, '--value-units', 'km/s', '--scale', '2', '--offset', '1', '-o', 'm.npy')
assert np.allclose(np.load('m.npy'), f / 1000 * 2 + 1, rtol=1e-6, equal_nan=True)
run('math', 'a.npy', *grid, '--perturbation', '-o', 'p.npy')
fin = np.where(np.isfinite(f), f, np.nan)
mean = np.nanmean(fin, axis=(1, 2))[:, None, None]
want = 100 * (f - mean) / mean
got = np.load('p.npy')
assert np.allclose(got[np.isfinite(want)], want[np.isfinite(want)], rtol=1e-5, atol=1e-4)
run('math', 'a.npy', *grid, '--axis-units', 'km', '-o', 'k.nc')
import xarray as xr
assert np.allclose(xr.open_dataset('k.nc')['x'].values, x / 1000)
run('crop', 'a.npy', *grid, '--cells-x', '0:2', '-o', 'left.npy')
run('crop', 'a.npy', *grid, '--cells-x', '3:6', '-o', 'right.npy')
run('merge', 'left.npy', 'right.npy', '--axis', 'x', '-o', 'whole.npy')
same(np.load('whole.npy'), a)
err = run('merge', 'left.npy', 'right.npy', '--axis', 'y', '-o', 'bad.npy', expect=1).stderr.decode()
assert 'right.npy' in err and 'along x' in err and err.count('\n') == 1, err
run('crop', 'a.npy', *grid, '--cells-x', '4:6', '-o', 'gap.npy')  # one cell left out
err = run('merge', 'left.npy', 'gap.npy', '--axis', 'x', '-o', 'bad.npy', expect=1).stderr.decode()
assert 'gap.npy: starts at x = 1400' in err and 'left.npy ends at 1200' in err and err.count('\n') == 1, err
b = (a * 1.5 + 7).astype('f4'); np.save('b.npy', b)
run('diff', 'b.npy', 'a.npy', '-o', 'd.npy'); same(np.load('d.npy'), b - a)
run('ratio', 'b.npy', 'a.npy', '-o', 'r.npy'); same(np.load('r.npy'), b / a)
before = open('r.npy', 'rb').read()
err = run('ratio', 'a.npy', 'b.npy', '-o', 'r.npy', '--no-clobber', expect=1).stderr.decode()
assert 'no-clobber' in err and open('r.npy', 'rb').read() == before
run('stats', 'a.npy', '-o', 'r.npy', '--no-clobber', expect=1)
run('convert', 'a.npy', 'r.npy', '--no-clobber', expect=1)
run('median', 'a.npy', '-o', 'r.npy', '--no-clobber', expect=1)
assert open('r.npy', 'rb').read() == before
)"),
              "");
}

// Linear is scipy.ndimage.map_coordinates of order 1 at the new cells' index positions, NaN
// neighbours left out with their weights renormalised (the same map of the finite mask divides);
// nearest is order 0. New steps (X, ratio 0.6: no cell halfway) and new counts (Z) mix.
TEST_F(DataJobs, ResampleIsMapCoordinatesAndNaNAware)
{
    EXPECT_EQ(RunCheck(dir, R"(
from scipy.ndimage import map_coordinates
px = np.arange(0, 6.000001, 0.6); py = np.arange(6.0); pz = np.linspace(0, 4, 9)
zz, yy, xx = np.meshgrid(pz, py, px, indexing='ij')
where = [zz, yy, xx]
g = a.astype('f8'); g[~np.isfinite(g)] = np.nan
np.save('an.npy', g.astype('f4'))
ok = np.isfinite(g)
want = map_coordinates(np.where(ok, g, 0), where, order=1) / map_coordinates(ok * 1.0, where, order=1)
run('resample', 'an.npy', *grid, '--step-x', '60', '--cells-z', '9', '-o', 'r.nc')
import xarray as xr
d = xr.open_dataset('r.nc'); v = [k for k in d.data_vars][0]
got = d[v].transpose('z', 'y', 'x').values.astype('f8')
assert got.shape == want.shape, (got.shape, want.shape)
assert np.allclose(d['x'].values, 1000 + 60 * np.arange(11)) and np.allclose(d['z'].values, -100 + 25 * np.arange(9))
m = np.isfinite(want)
assert np.allclose(got[m], want[m], rtol=1e-6), np.abs(got[m] - want[m]).max()
run('resample', 'an.npy', *grid, '--step-x', '60', '--method', 'nearest', '-o', 'n.npy')
near = map_coordinates(np.nan_to_num(g, nan=-1), np.meshgrid(np.arange(5.0), py, px, indexing='ij'), order=0, mode='nearest')
got = np.nan_to_num(np.load('n.npy').astype('f8'), nan=-1)
assert np.allclose(got, near, rtol=0, atol=0)
run('resample', 'an.npy', *grid, '--step-x', '60', '--cells-x', '3', '-o', 'no.npy', expect=2)
)"),
              "");
}

// An irregular NetCDF depth axis is resampled once, from its nodes, by the job's own
// interpolation: numpy.interp along depth, across the nodes' kinks too (read resampled first, the
// values between two kinks would be blended from the reader's regular nodes).
TEST_F(DataJobs, ResampleOfAnIrregularNetcdfAxisInterpolatesFromItsNodes)
{
    EXPECT_EQ(RunCheck(dir, R"(
import netCDF4
zn = np.array([0., 10, 25, 45, 70, 100])
v = a[:, :3, :4].astype('f8').repeat(2, axis=0)[:6]; v[~np.isfinite(v)] = 3000
d = netCDF4.Dataset('irr.nc', 'w', format='NETCDF3_CLASSIC')
for n, l in (('depth', 6), ('y', 3), ('x', 4)):
    d.createDimension(n, l)
c = d.createVariable('depth', 'f8', ('depth',)); c[:] = zn; c.positive = 'down'; c.units = 'km'
d.createVariable('y', 'f8', ('y',))[:] = [0, 1, 2]; d.createVariable('x', 'f8', ('x',))[:] = [0, 1, 2, 3]
d.createVariable('vs', 'f4', ('depth', 'y', 'x'))[:] = v; d.close()
v = v.astype('f4').astype('f8')
for step, cells in (('2.5', None), (None, '7')):
    args = ['--step-z', step] if step else ['--cells-z', cells]
    run('resample', 'irr.nc', *args, '-o', 'r.nc')
    r = __import__('xarray').open_dataset('r.nc')
    zz = np.arange(0, 100.0001, 2.5) if step else np.linspace(0, 100, 7)
    assert np.allclose(r['z'].values, zz), r['z'].values
    want = np.stack([np.interp(zz, zn, v[:, j, i]) for j in range(3) for i in range(4)], axis=1)
    got = r['vs'].transpose('z', 'y', 'x').values.reshape(len(zz), 12)
    assert np.allclose(got, want, rtol=1e-6, atol=0), np.abs(got - want).max()
)"),
              "");
}

// Files of 8 GiB of every kind read in place (sparse: three planes written) - headerless, NumPy,
// a volume file, an FD model's second component, classic NetCDF - are described, measured,
// sliced, profiled, cropped and drawn one plane at a time under a 1.5 GiB address-space limit:
// the jobs read the boxes they need, not the volume. A small file of each kind gives the same
// cells, statistics and picture as the same values loaded whole (NumPy with a sidecar).
TEST_F(DataJobs, JobsReadOnlyWhatTheyNeedOfLargeFilesOfEveryKind)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of shadow memory, which the address-space limit that
    // proves the bounded footprint forbids.
    GTEST_SKIP() << "an address-space limit cannot hold AddressSanitizer's shadow memory";
#endif
    EXPECT_EQ(RunCheck(dir, R"(
import resource, os, netCDF4, struct
def limited(*args, expect=0, mib=1536):
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))
    r = subprocess.run([cli, *args], capture_output=True, preexec_fn=cap)
    assert r.returncode == expect, (args, r.returncode, r.stderr)
    return r
def volume_header(nx, ny, nz):  # version 3
    return struct.pack('<8i3f', -1, 3, 3, 20, 44, nx, ny, nz, 100, 200, 50)
def volume_trailer():  # no stretch areas, reserved words, starts, data type
    return struct.pack('<4i3fi', 0, 0, 0, 0, 1000, 0, -100, 0)
def fd_header(nx, ny, nz):
    return struct.pack('<3i3fi', nx, ny, nz, 100, 200, 50, 0)
def write(name, nx, ny, nz, planes, kind):
    """kind's file of nx * ny * nz float32 cells, zero but for the planes given (z -> [y][x])."""
    cells = nx * ny * nz * 4
    if kind == 'nc':  # without fill, the planes not written stay holes
        d = netCDF4.Dataset(name, 'w', format='NETCDF3_64BIT_OFFSET'); d.set_fill_off()
        for n, l, st, s0 in (('z', nz, 50, -100), ('y', ny, 200, 0), ('x', nx, 100, 1000)):
            d.createDimension(n, l); c = d.createVariable(n, 'f8', (n,)); c[:] = s0 + st * np.arange(l)
        v = d.createVariable('vp', 'f4', ('z', 'y', 'x'))
        for k in sorted(planes):
            v[k] = planes[k]
        d.close()
        return
    head = {'vol': volume_header(nx, ny, nz), 'fd': fd_header(nx, ny, nz)}.get(kind, b'')
    if kind == 'npy':
        with open(name, 'wb') as f:
            np.lib.format.write_array_header_1_0(f, {'descr': '<f4', 'fortran_order': False, 'shape': (nz, ny, nx)})
        head = open(name, 'rb').read()
    offset = len(head) + (cells if kind == 'fd' else 0)  # FD: the S-wave component
    with open(name, 'wb') as f:
        if head:
            f.write(head)
        end = offset + cells
        if kind == 'fd':
            end = len(head) + 5 * cells
        if kind == 'vol':
            f.seek(end); f.write(volume_trailer()); end += len(volume_trailer())
        f.truncate(end)
        for k, p in planes.items():
            f.seek(offset + k * nx * ny * 4); f.write(p.astype('<f4').tobytes())
kinds = {'raw': ('big.raw', ['--dims']), 'npy': ('big.npy', []), 'vol': ('big.vol', []),
         'fd': ('big.fd', ['--component', '1']), 'nc': ('big.nc', [])}
def flags(kind, nx, ny, nz):
    f = kinds[kind][1]
    return ['--dims', '%d,%d,%d' % (nx, ny, nz)] if f == ['--dims'] else f
# small: every kind against the same values loaded whole from a NumPy file with a sidecar
rng = np.random.default_rng(5)
small = (3000 + 400 * rng.standard_normal((4, 5, 6))).astype('f4')
small[2, 1, 1] = np.nan; small[2, 1, 0] = np.nanmin(small) - 1; small[3, 1, 5] = np.nanmax(small) + 1
np.save('whole.npy', small)
grid = ['--steps', '100,200,50', '--starts', '1000,0,-100']
run('convert', 'whole.npy', *grid, 'whole.nc')  # the NetCDF export writes a sidecar-free grid
run('convert', 'whole.nc', 'loaded.npy')  # writes the sidecar: read whole
for kind, (name, _) in kinds.items():
    n = 'small.' + name.split('.')[1]
    write(n, 6, 5, 4, {k: small[k] for k in range(4)}, kind)
    f = flags(kind, 6, 5, 4)
    st = json.loads(run('stats', n, *f, '--json').stdout)
    assert st == json.loads(run('stats', 'loaded.npy', '--json').stdout), (kind, st)
    run('slice', n, *f, '--plane', 'x', '--index', '4', '-o', 's.npy'); same(np.load('s.npy'), small[:, :, 4])
    run('crop', n, *f, '--cells-y', '1:3', '--every', '2,1,1', '-o', 'c.npy'); same(np.load('c.npy'), small[:, 1:4, ::2])
    info = run('info', n, *f).stdout.decode()
    assert 'NaN cells:      1\n' in info and ('min:            %.9g' % np.nanmin(small)) in info, info
# A volume of 1 GiB is drawn from its one plane under a limit it does not fit (the colours span
# the plane's range, which here holds the volume's extremes: 0 of the planes not written and 9 in
# the cell all three planes drawn share), and loaded whole without the limit: the same picture.
mid = {k: np.abs(rng.standard_normal((1024, 1024))).astype('f4') for k in (0, 100)}
mid[100][7, 3], mid[100][7, 5] = 9, 0
write('mid.npy', 1024, 1024, 256, mid, 'npy')
for p in ('x', 'y', 'z'):
    at = {'x': '3', 'y': '7', 'z': '100'}[p]
    r = limited('render', 'mid.npy', '--plane', p, '--index', at, '-o', 'in.png', mib=900)
    assert b'only the plane drawn was read' in r.stderr, r.stderr
    r = run('render', 'mid.npy', '--plane', p, '--index', at, '-o', 'whole.png')
    assert b'only the plane' not in r.stderr and open('in.png', 'rb').read() == open('whole.png', 'rb').read(), p
os.remove('mid.npy')
# large: 8 GiB of each kind under the limit
nx, ny, nz = 2048, 2048, 512
planes = {k: rng.standard_normal((ny, nx)).astype('f4') for k in (0, 300, 511)}
for kind, (name, _) in kinds.items():
    write(name, nx, ny, nz, planes, kind)
    f = flags(kind, nx, ny, nz)
    limited('slice', name, *f, '--plane', 'z', '--index', '300', '-o', 'p.npy')
    same(np.load('p.npy'), planes[300])
    limited('slice', name, *f, '--plane', 'y', '--index', '7', '-o', 'xz.npy')
    xz = np.load('xz.npy'); same(xz[511], planes[511][7]); assert (xz[1:300] == 0).all()
    j = json.loads(limited('profile', name, *f, '--cell', '5,9', '--format', 'json').stdout)
    v = np.array(j['values'], 'f4'); assert v[0] == planes[0][9, 5] and v[300] == planes[300][9, 5]
    limited('crop', name, *f, '--cells-z', '300', '--cells-y', '10:20', '--every', '4,1,1', '-o', 'c.npy')
    same(np.load('c.npy')[0], planes[300][10:21, ::4])
    limited('render', name, *f, '--plane', 'x', '--index', '3', '-o', 'r.png')
    assert open('r.png', 'rb').read(4) == b'\x89PNG'
    if kind == 'nc':  # a whole scan within the limit too
        st = json.loads(limited('stats', name, *f, '--json').stdout)
        assert st['cells'] == nx * ny * nz and st['max'] == max(float(p.max()) for p in planes.values())
    if kind == 'raw':  # a job that holds the volume says so before allocating
        err = limited('median', name, *f, '-o', 'm.npy', expect=1).stderr.decode()
        assert 'median holds the whole volume in memory: it needs 17180 MB' in err and err.count('\n') == 1, err
    if kind == 'vol':
        info = limited('info', name, *f).stdout.decode()
        assert 'extents:        2048 x 2048 x 512 cells' in info and 'starts:         1000 0 -100' in info, info
    os.remove(name)
)"),
              "");
}

} // namespace
