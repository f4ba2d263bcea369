// NetCDF: round trips, netCDF4 and xarray on Kalder's CF files, Kalder on files they wrote
// (NetCDF-3 and NetCDF-4), coordinates that are reversed or irregular, and hostile files.
#include "ExchangeTestSupport.h"

#include "exchange/NetcdfFile.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

using namespace exchange_test;

namespace {

class NetcdfTest : public ::testing::Test {
protected:
    // Puts the volume memory limit back to 0 after every test, so a limit set in one test, such as
    // the 256 MiB one in the huge-file test, is not left in place for the tests that run after it.
    void TearDown() override { SetVolumeMemoryLimit(0); }

    // Checks that a refused read left its target as it was. Callers fill the target with
    // MakeSample(v, 4, 3, 2) before reading, and this builds the same sample again to compare
    // against. Any change to the values, the geometry, TitleX or UnitZ shows up as a failure.
    void ExpectUntouched(const CData3D& v)
    {
        CData3DEx reference;
        // The sizes here must stay the same as the MakeSample calls in the refusal tests;
        // otherwise every comparison fails even when the read left the volume alone.
        MakeSample(reference, 4, 3, 2);
        EXPECT_TRUE(SameValues(v, reference));
        ExpectGeometry(v, reference);
        // Only TitleX and UnitZ are checked among the labels. A read that changed only another
        // title or unit would still pass.
        EXPECT_EQ(v.TitleX, reference.TitleX);
        EXPECT_EQ(v.UnitZ, reference.UnitZ);
    }

    // Each test gets its own temporary directory. Every test that needs the reference files
    // therefore runs ReferenceFiles again instead of sharing one run.
    TempDir dir;
    // Held as a member, so the headless services stay alive for the whole test, including
    // TearDown.
    testing_support::HeadlessServices services;
};

} // namespace

// A round trip through WriteNetcdfFile and ReadNetcdfFile must give back the same values, geometry
// and axis labels, both uncompressed and deflated.
TEST_F(NetcdfTest, WriteThenRead_PlainAndDeflated_KeepEverything)
{
    // Level 0 writes without compression and level 4 deflates, so both storage paths of the writer
    // and the reader are covered.
    for (int level : {0, 4}) {
        SCOPED_TRACE(level);
        CData3DEx v, back;
        MakeSample(v, 9, 7, 5);
        // Starts and steps such as 0.1 and 0.3 have no exact binary value. ExpectGeometry below
        // still requires the float that was written to come back unchanged.
        v.StartX = 0.1f, v.StepY = 0.3f;
        NetcdfWriteOptions o;
        o.DeflateLevel = level;
        const std::string path = dir.File("v" + std::to_string(level) + ".nc");
        ExchangeResult w = WriteNetcdfFile(v, path, o);
        ASSERT_TRUE(w.Ok()) << w.Message;
        ExchangeResult r = ReadNetcdfFile(path, back);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_TRUE(SameValues(v, back));
        ExpectGeometry(v, back);
        // The reader gives the X axis the title Easting and the Z axis the title Depth for a file
        // Kalder wrote itself. Y keeps the unit m.
        EXPECT_EQ(back.TitleX, "Easting");
        EXPECT_EQ(back.TitleZ, "Depth");
        EXPECT_EQ(back.UnitY, "m");
    }
}

// Checks the file from the reading side of netCDF4 and xarray: the data model, CF attributes,
// coordinate values and the raw array each of them sees.
TEST_F(NetcdfTest, Netcdf4AndXarray_ReadKaldersFileWithCfAttributesAndValues)
{
    CData3DEx v;
    MakeSample(v, 6, 4, 3);
    NetcdfWriteOptions o;
    o.VariableName = "vp";
    o.LongName = "P-wave velocity";
    o.Units = "m/s";
    ASSERT_TRUE(WriteNetcdfFile(v, dir.File("k.nc"), o).Ok());
    // Each line the script prints starts with a key word. Field picks the rest of the line by that
    // word, so the EXPECT lines below do not depend on the order in which the script prints.
    PythonRun run = RunPython(dir, R"(
import numpy as np, netCDF4, xarray as xr
d = netCDF4.Dataset('k.nc')
print('format', d.data_model, d.Conventions)
var = d['vp']
print('dims', *var.dimensions)
print('var', var.units, '|', var.long_name, '|', np.isnan(var._FillValue), var.dtype)
for name in ('x', 'y', 'z'):
    c = d[name]
    print(name, c.units, c.long_name, getattr(c, 'axis', '-'), *c[:].tolist())
print('positive', d['z'].positive)
var.set_auto_mask(False)
np.asarray(var[:], dtype='<f4').tofile('nc4.f32')
ds = xr.open_dataset('k.nc')
da = ds['vp']
print('xr', da.attrs['units'], '|', da.attrs['long_name'], '|', *da.dims)
print('xr_x', *ds['x'].values.tolist())
da.values.astype('<f4').tofile('xr.f32')
)");
    EXPECT_PYTHON_OK(run);
    // The file must open as the NETCDF4 data model and carry Conventions CF-1.8.
    EXPECT_EQ(Field(run.Output, "format"), "NETCDF4 CF-1.8");
    // Kalder's [z][y][x] layout becomes the variable's dimension order, z y x, with x varying
    // fastest.
    EXPECT_EQ(Field(run.Output, "dims"), "z y x");
    // The fill value must be NaN, the variable float32, and the units and long_name the ones given
    // in the options.
    EXPECT_EQ(Field(run.Output, "var"), "m/s | P-wave velocity | True float32");
    // Nothing says which way a plain volume's x and y point: no CF axis for them.
    EXPECT_EQ(Field(run.Output, "x"), "m Easting - 1000.0 1025.0 1050.0 1075.0 1100.0 1125.0");
    // MakeSample(v, 6, 4, 3) gives y from -250 in steps of 12.5, so 4 values end at -212.5. X runs
    // from 1000 in steps of 25 to 1125.
    EXPECT_EQ(Field(run.Output, "y"), "m Northing - -250.0 -237.5 -225.0 -212.5");
    // Only z carries a CF axis attribute (Z), with the values 5, 15 and 25. The "-" for x and y is
    // the script's getattr default.
    EXPECT_EQ(Field(run.Output, "z"), "m Depth Z 5.0 15.0 25.0");
    // z is written with positive "down", so readers take larger values as deeper.
    EXPECT_EQ(Field(run.Output, "positive"), "down");
    EXPECT_EQ(Field(run.Output, "xr"), "m/s | P-wave velocity | z y x");
    EXPECT_EQ(Field(run.Output, "xr_x"), "1000.0 1025.0 1050.0 1075.0 1100.0 1125.0");
    // Both arrays were cast to little-endian float32 in the file's z y x order. SameAsDump
    // compares them cell by cell with Kalder's volume.
    EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File("nc4.f32"))));
    EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File("xr.f32"))));
}

// Files written by xarray and netCDF4 (and by hand where they cannot write the case), each with
// what netCDF4/xarray read from it rearranged into Kalder's order [z][y][x], north X, east Y,
// depth Z: the reference Kalder's reading is compared with cell by cell.
const char* const ReferenceFiles = R"(
import bisect, numpy as np, netCDF4, xarray as xr
rng = np.random.RandomState(7)
def f32(a): return np.asarray(a, dtype=np.float32)
def dump(name, a): np.ascontiguousarray(a, dtype='<f4').tofile(name + '.f32')
def coords(d, axes):
    for n, vals, attrs in axes:
        d.createDimension(n, len(vals)); c = d.createVariable(n, 'f8', (n,)); c[:] = vals
        for k, v in attrs.items(): c.setncattr(k, v)

# A model as xarray writes it: latitude decreasing, longitude with its seam column repeated.
vs = f32(rng.rand(3, 5, 7) + 3); vs[1, 2, 3] = np.nan; vs[:, :, 6] = vs[:, :, 0]
ds = xr.Dataset({'vs': (('depth', 'latitude', 'longitude'), vs,
                        {'units': 'km.s-1', 'long_name': 'S-wave velocity'})},
    coords={'depth': ('depth', [10., 20., 30.], {'units': 'km', 'positive': 'down'}),
            'latitude': ('latitude', [60., 30., 0., -30., -60.],
                         {'units': 'degrees_north', 'standard_name': 'latitude'}),
            'longitude': ('longitude', np.arange(-180., 181., 60.),
                          {'units': 'degrees_east', 'long_name': 'longitude'})})
ds.to_netcdf('geo.nc'); ds.to_netcdf('geo3.nc', format='NETCDF3_CLASSIC')
r = xr.open_dataset('geo.nc')['vs'].sortby('latitude').isel(longitude=slice(0, 6))
dump('geo', r.transpose('depth', 'longitude', 'latitude').values)

# Coordinates named latitude, longitude and depth, without any attribute.
ds = xr.Dataset({'vp': (('depth', 'latitude', 'longitude'), f32(rng.rand(2, 3, 4)))},
                coords={'depth': [5., 15.], 'latitude': [-10., 0., 10.],
                        'longitude': [100., 110., 120., 130.]})
ds.to_netcdf('names.nc')
dump('names', xr.open_dataset('names.nc')['vp'].transpose('depth', 'longitude', 'latitude').values)

# Elevation pointing up over projected northing and easting.
d = netCDF4.Dataset('elevation.nc', 'w')
coords(d, (('elevation', [-60., -40., -20., 0.], {'units': 'km', 'positive': 'up', 'axis': 'Z'}),
           ('y', [0., 10., 20.], {'units': 'km', 'standard_name': 'projection_y_coordinate'}),
           ('x', [100., 110., 120., 130., 140.],
            {'units': 'km', 'standard_name': 'projection_x_coordinate'})))
d.createVariable('vp', 'f4', ('elevation', 'y', 'x'))[:] = f32(rng.rand(4, 3, 5))
d.close()
a = netCDF4.Dataset('elevation.nc')['vp'][:].filled(np.nan)
dump('elevation', np.transpose(a[::-1], (0, 2, 1)))

# No coordinate variables, no hints: dimension order.
d = netCDF4.Dataset('plain.nc', 'w', format='NETCDF3_64BIT_OFFSET')
for n, k in (('a', 3), ('b', 4), ('c', 5)): d.createDimension(n, k)
d.createVariable('rho', 'f8', ('a', 'b', 'c'))[:] = rng.rand(3, 4, 5) * 1000
d.close()
dump('plain', netCDF4.Dataset('plain.nc')['rho'][:].filled(np.nan))

# Packed int16, the file's only data variable.
d = netCDF4.Dataset('packed.nc', 'w')
coords(d, (('depth', [0., 50.], {'units': 'km'}), ('lat', [30., 31., 32.], {'units': 'degrees_north'}),
           ('lon', [130., 131., 132., 133.], {'units': 'degrees_east'})))
v = d.createVariable('dvs', 'i2', ('depth', 'lat', 'lon'), fill_value=-32767)
v.scale_factor = 0.01; v.add_offset = 3.5; v.units = 'km/s'; v.set_auto_maskandscale(False)
raw = rng.randint(-2000, 2000, size=(2, 3, 4)).astype('i2'); raw[1, 1, 1] = -32767; v[:] = raw
d.close()
dump('packed', np.transpose(netCDF4.Dataset('packed.nc')['dvs'][:].filled(np.nan), (0, 2, 1)))

# A plane of unsigned bytes with a fill value and a scale.
d = netCDF4.Dataset('mask.nc', 'w')
coords(d, (('lat', [-1., 0., 1., 2.], {'units': 'degrees_north'}),
           ('lon', np.arange(6.) * 2, {'units': 'degrees_east'})))
v = d.createVariable('q', 'i1', ('lat', 'lon'), fill_value=-1)
v._Unsigned = 'true'; v.scale_factor = 0.5; v.set_auto_maskandscale(False)
raw = rng.randint(-128, 127, size=(4, 6)).astype('i1'); raw[2, 3] = -1; raw[0, 0] = -128; v[:] = raw
d.close()
dump('mask', netCDF4.Dataset('mask.nc')['q'][:].filled(np.nan).T[np.newaxis])

# scale_factor, add_offset and valid_range stored as text: neither library applies them, so the
# reference is worked here.
d = netCDF4.Dataset('text.nc', 'w')
for n, k in (('z', 2), ('y', 3), ('x', 4)): d.createDimension(n, k)
v = d.createVariable('t', 'i2', ('z', 'y', 'x')); v.set_auto_maskandscale(False)
raw = rng.randint(-20, 130, size=(2, 3, 4)).astype('i2'); v[:] = raw
v.setncattr_string('scale_factor', '0.5'); v.setncattr('add_offset', '-1')
v.setncattr('valid_range', '0, 100')
d.close()
dump('text', np.where((raw < 0) | (raw > 100), np.nan, raw * 0.5 - 1))

# missing_value 99999 and a valid range on floats; latitude and longitude without coordinates.
d = netCDF4.Dataset('missing.nc', 'w')
coords(d, (('depth', [0., 1.], {'units': 'km', 'positive': 'down'}),))
d.createDimension('lat', 2); d.createDimension('lon', 3)
v = d.createVariable('m', 'f4', ('depth', 'lat', 'lon')); v.set_auto_maskandscale(False)
v.missing_value = np.float32(99999); v.valid_min = np.float32(-10); v.valid_max = np.float32(10)
raw = f32(rng.rand(2, 2, 3) * 30 - 15); raw[0, 1, 2] = 99999; v[:] = raw
d.close()
dump('missing', np.transpose(netCDF4.Dataset('missing.nc')['m'][:].filled(np.nan), (0, 2, 1)))

# Four dimensions: time held at one index.
ds = xr.Dataset({'vs': (('time', 'depth', 'latitude', 'longitude'), f32(rng.rand(4, 2, 3, 5)))},
                coords={'time': [0., 1., 2., 3.], 'depth': [10., 20.], 'latitude': [0., 1., 2.],
                        'longitude': np.arange(5.)})
ds.to_netcdf('time.nc')
r = xr.open_dataset('time.nc')['vs']
for i in (0, 2): dump('time%d' % i, r.isel(time=i).transpose('depth', 'longitude', 'latitude').values)

# Groups: /model/vs and /model/extra/moho, their coordinates in the root group.
d = netCDF4.Dataset('groups.nc', 'w')
coords(d, (('depth', [0., 10., 20.], {'units': 'km'}),
           ('latitude', [10., 20.], {'units': 'degrees_north'}),
           ('longitude', [0., 5., 10., 15.], {'units': 'degrees_east'})))
g = d.createGroup('model')
v = g.createVariable('vs', 'f4', ('depth', 'latitude', 'longitude')); v.units = 'km/s'
v[:] = f32(rng.rand(3, 2, 4))
m = g.createGroup('extra').createVariable('moho', 'f4', ('latitude', 'longitude'))
m.units = 'km'; m[:] = f32(rng.rand(2, 4) * 10 + 30)
d.close()
dump('groups', np.transpose(xr.open_dataset('groups.nc', group='model')['vs'].values, (0, 2, 1)))
dump('moho', netCDF4.Dataset('groups.nc')['model/extra/moho'][:].filled(np.nan).T[np.newaxis])

# An irregular depth axis with a repeated depth at a jump, and NaN; resampled here as Kalder's
# rule says: a node within a ten-thousandth of a step is taken as it is (the lower of a repeated
# pair, the value below the jump), anything else is linear between the nodes around it.
depth = [25., 40., 60., 60., 100.]
vals = f32(rng.rand(5, 2, 3) + 4); vals[2, 0, 1] = np.nan; vals[4, 1, 2] = np.nan
ds = xr.Dataset({'vs': (('depth', 'latitude', 'longitude'), vals)},
    coords={'depth': ('depth', depth, {'units': 'km', 'positive': 'down'}),
            'latitude': ('latitude', [0., 1.], {'units': 'degrees_north'}),
            'longitude': ('longitude', [0., 1., 2.], {'units': 'degrees_east'})})
ds.to_netcdf('irregular.nc')
src = xr.open_dataset('irregular.nc')['vs'].transpose('depth', 'longitude', 'latitude').values
def resample(nodes, a, ts, tol):
    out = []
    for t in ts:
        k = bisect.bisect_right(nodes, t + tol)
        if k > 0 and nodes[k - 1] >= t - tol: out.append(a[k - 1]); continue
        w = (t - nodes[k - 1]) / (nodes[k] - nodes[k - 1])
        out.append(((1 - w) * a[k - 1].astype(np.float64) + w * a[k].astype(np.float64)).astype(np.float32))
    return np.array(out)
dump('irregular', resample(depth, src, 25 + 15 * np.arange(6.), 15e-4))
dump('irregular10', resample(depth, src, 25 + 10 * np.arange(8.), 10e-4))

# Two dimensions that both point north: dimension order.
d = netCDF4.Dataset('clash.nc', 'w')
coords(d, (('lat1', [0., 1.], {'units': 'degrees_north'}), ('lat2', [0., 1.], {'units': 'degrees_north'})))
d.createDimension('x', 2)
d.createVariable('v', 'f4', ('lat1', 'lat2', 'x'))[:] = f32(np.arange(8).reshape(2, 2, 2))
d.close()
dump('clash', np.arange(8))

# As Kalder wrote before it followed CF's axes: x, y, z with axis X, Y, Z, source Kalder.
d = netCDF4.Dataset('oldkalder.nc', 'w'); d.source = 'Kalder'
coords(d, (('z', [0., 10.], {'units': 'm', 'long_name': 'Z', 'axis': 'Z', 'positive': 'down'}),
           ('y', [0., 10., 20.], {'units': 'm', 'long_name': 'Y', 'axis': 'Y'}),
           ('x', [0., 10., 20., 30.], {'units': 'm', 'long_name': 'X', 'axis': 'X'})))
d.createVariable('values', 'f4', ('z', 'y', 'x'))[:] = f32(rng.rand(2, 3, 4))
d.close()
dump('oldkalder', netCDF4.Dataset('oldkalder.nc')['values'][:])
)";

// Reads every reference file and checks the geometry, labels, notes, the inspection plan and the
// values against what netCDF4 or xarray read. It then writes each volume out again and has xarray
// read those exports back.
TEST_F(NetcdfTest, FilesXarrayAndNetcdf4Wrote_ReadAsTheyReadThemNorthEastDown_AndExportedReadAlike)
{
    // The script writes each .nc file and its .f32 reference into the test's directory. A non-zero
    // status stops the test, because no case can be checked without them.
    PythonRun run = RunPython(dir, ReferenceFiles);
    ASSERT_EQ(run.Status, 0) << run.Output;
    // Text shared by the cases whose coordinates are named latitude, longitude and depth. It must
    // match, word for word, what the reader puts after "; axes: " in its first note.
    const std::string geoAxes = "latitude -> X (north), longitude -> Y (east), depth -> Z (down)";
    struct Case {
        const char* file;
        const char* variable;
        // Dimension name mapped to the index to hold it at. For example, {"time", 2} reads the
        // volume at the third time value.
        std::map<std::string, std::int64_t> index;
        // Axis or dimension name mapped to a resample step. For example, {"Z", 10} resamples the
        // irregular depth axis every 10 km instead of the default 15.
        std::map<std::string, double> steps;
        const char* reference;
        // The expected NX, NY and NZ, in that order. The start, step, titles and units arrays
        // below follow the same order.
        int n[3];
        float start[3], step[3];
        const char* titles[3];
        const char* units[3];
        // Expected both in the first note and in the inspection plan's Axes, so it is kept as a
        // std::string.
        std::string axes;
        const char* value[2]; // name and units the volume keeps
        const char* note;     // a further note, or ""
    };
    // Worked examples: geo.nc has latitudes 60 to -60, which read increasing from -60 in steps of
    // 30, and 7 longitudes whose repeated 180 column is dropped, leaving 6. In elevation.nc,
    // elevations -60 to 0 pointing up become depths 0 to 60 in steps of 20. In plain.nc, with no
    // hints, the last dimension c becomes X.
    const Case cases[] = {
        {"geo.nc",
         "",
         {},
         {},
         "geo",
         {5, 6, 3},
         {-60, -180, 10},
         {30, 60, 10},
         {"Latitude", "longitude", "Depth"},
         {"degrees_north", "degrees_east", "km"},
         geoAxes,
         {"vs", "km.s-1"},
         "the column at longitude 180 repeats the one at -180 and was left out"},
        {"geo3.nc",
         "vs",
         {},
         {},
         "geo",
         {5, 6, 3},
         {-60, -180, 10},
         {30, 60, 10},
         {"Latitude", "longitude", "Depth"},
         {"degrees_north", "degrees_east", "km"},
         geoAxes,
         {"vs", "km.s-1"},
         "was left out"},
        {"names.nc",
         "",
         {},
         {},
         "names",
         {3, 4, 2},
         {-10, 100, 5},
         {10, 10, 10},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", ""},
         geoAxes,
         {"vp", ""},
         ""},
        {"elevation.nc",
         "",
         {},
         {},
         "elevation",
         {3, 5, 4},
         {0, 100, 0},
         {10, 10, 20},
         {"Northing", "Easting", "Depth"},
         {"km", "km", "km"},
         "y -> X (north), x -> Y (east), elevation -> Z (down, from positive up)",
         {"vp", ""},
         ""},
        {"plain.nc",
         "",
         {},
         {},
         "plain",
         {5, 4, 3},
         {0, 0, 0},
         {1, 1, 1},
         {"c", "b", "a"},
         {"", "", ""},
         "c -> X, b -> Y, a -> Z (by dimension order: no latitude, longitude or depth hints)",
         {"rho", ""},
         ""},
        {"packed.nc",
         "",
         {},
         {},
         "packed",
         {3, 4, 2},
         {30, 130, 0},
         {1, 1, 50},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", "km"},
         "lat -> X (north), lon -> Y (east), depth -> Z (down)",
         {"dvs", "km/s"},
         ""},
        {"mask.nc",
         "",
         {},
         {},
         "mask",
         {4, 6, 1},
         {-1, 0, 0},
         {1, 2, 1},
         {"Latitude", "Longitude", "Z"},
         {"degrees_north", "degrees_east", "m"},
         "lat -> X (north), lon -> Y (east), one plane along Z",
         {"q", ""},
         ""},
        {"text.nc",
         "",
         {},
         {},
         "text",
         {4, 3, 2},
         {0, 0, 0},
         {1, 1, 1},
         {"x", "y", "z"},
         {"", "", ""},
         "x -> X, y -> Y, z -> Z (by dimension order: no latitude, longitude or depth hints)",
         {"t", ""},
         ""},
        {"missing.nc",
         "",
         {},
         {},
         "missing",
         {2, 3, 2},
         {0, 0, 0},
         {1, 1, 1},
         {"Latitude", "Longitude", "Depth"},
         {"", "", "km"},
         "lat -> X (north), lon -> Y (east), depth -> Z (down)",
         {"m", ""},
         ""},
        {"time.nc",
         "",
         {},
         {},
         "time0",
         {3, 5, 2},
         {0, 0, 10},
         {1, 1, 10},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", ""},
         geoAxes,
         {"vs", ""},
         "\"vs\" has 4 dimensions; read at index 0 of time (4 values, 0 to 3)"},
        {"time.nc",
         "",
         {{"time", 2}},
         {},
         "time2",
         {3, 5, 2},
         {0, 0, 10},
         {1, 1, 10},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", ""},
         geoAxes,
         {"vs", ""},
         "read at index 2 of time"},
        {"groups.nc",
         "",
         {},
         {},
         "groups",
         {2, 4, 3},
         {10, 0, 0},
         {10, 5, 10},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", "km"},
         geoAxes,
         {"/model/vs", "km/s"},
         ""},
        {"groups.nc",
         "/model/extra/moho",
         {},
         {},
         "moho",
         {2, 4, 1},
         {10, 0, 0},
         {10, 5, 1},
         {"Latitude", "Longitude", "Z"},
         {"degrees_north", "degrees_east", "m"},
         "latitude -> X (north), longitude -> Y (east), one plane along Z",
         {"/model/extra/moho", "km"},
         ""},
        {"irregular.nc",
         "",
         {},
         {},
         "irregular",
         {2, 3, 6},
         {0, 0, 25},
         {1, 1, 15},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", "km"},
         geoAxes,
         {"vs", ""},
         "depth (Z) is irregular: 5 nodes from 25 to 100 km, spacing 15 to 40; resampled "
         "linearly onto 6 nodes from 25 to 100 km, step 15."},
        {"irregular.nc",
         "",
         {},
         {{"Z", 10}},
         "irregular10",
         {2, 3, 8},
         {0, 0, 25},
         {1, 1, 10},
         {"Latitude", "Longitude", "Depth"},
         {"degrees_north", "degrees_east", "km"},
         geoAxes,
         {"vs", ""},
         "onto 8 nodes from 25 to 95 km, step 10 (the step does not divide the span: the 5 km "
         "beyond 95 are left out)."},
        {"clash.nc",
         "",
         {},
         {},
         "clash",
         {2, 2, 2},
         {0, 0, 0},
         {1, 1, 1},
         {"x", "lat2", "lat1"},
         {"", "degrees_north", "degrees_north"},
         "x -> X, lat2 -> Y, lat1 -> Z (by dimension order: lat1 and lat2 both point north)",
         {"v", ""},
         ""},
        {"oldkalder.nc",
         "",
         {},
         {},
         "oldkalder",
         {4, 3, 2},
         {0, 0, 0},
         {10, 10, 10},
         {"X", "Y", "Z"},
         {"m", "m", "m"},
         "x -> X, y -> Y, z -> Z (down)",
         {"values", ""},
         ""},
    };
    // The reference names, each preceded by a space, are passed to the second script as its
    // arguments, in the same order as cases.
    std::string back;                 // the references, as arguments of the script below
    // Holds one "name units" text per case, in case order. Each line the second script prints must
    // match it.
    std::vector<std::string> written; // the variable's name and units in each export
    // The volumes are held through unique_ptr so the reference v stays valid while the vector
    // grows. They must outlive the loop for the comparison after the second script.
    std::vector<std::unique_ptr<CData3DEx>> volumes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.reference);
        volumes.push_back(std::make_unique<CData3DEx>());
        CData3DEx& v = *volumes.back();
        NetcdfReadOptions o;
        // An empty VariableName lets the reader choose the data variable. The expected name in
        // value[0] shows which one it chose.
        o.VariableName = c.variable;
        o.Index = c.index;
        o.ResampleStep = c.steps;
        const ExchangeResult r = ReadNetcdfFile(dir.File(c.file), v, o);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(v.NX, c.n[0]);
        EXPECT_EQ(v.NY, c.n[1]);
        EXPECT_EQ(v.NZ, c.n[2]);
        const float starts[3] = {v.StartX, v.StartY, v.StartZ};
        const float steps[3] = {v.StepX, v.StepY, v.StepZ};
        const std::string titles[3] = {v.TitleX, v.TitleY, v.TitleZ};
        const std::string units[3] = {v.UnitX, v.UnitY, v.UnitZ};
        for (int a = 0; a < 3; ++a) {
            // Starts and steps are compared exactly, not within a tolerance. A start of -60 or a
            // step of 30 must come out as exactly that float.
            EXPECT_EQ(starts[a], c.start[a]) << a;
            EXPECT_EQ(steps[a], c.step[a]) << a;
            EXPECT_EQ(titles[a], c.titles[a]) << a;
            EXPECT_EQ(units[a], c.units[a]) << a;
        }
        EXPECT_EQ(v.ValueName, c.value[0]);
        EXPECT_EQ(v.ValueUnit, c.value[1]);
        // Every successful read here gives at least one note, and the first note is the one that
        // describes the axes.
        ASSERT_FALSE(r.Notes.empty());
        // The leading "; axes: " and the trailing full stop make this match the whole axes text,
        // not a prefix of it.
        EXPECT_NE(r.Notes[0].find("; axes: " + c.axes + "."), std::string::npos) << r.Notes[0];
        std::string notes;
        for (const std::string& n : r.Notes)
            notes += n + "\n";
        // The notes are joined with newlines so a case can look for text in any note. An empty
        // note in a case is always found.
        EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        const std::vector<float> expected = ReadFloats(dir.File(std::string(c.reference) + ".f32"));
        EXPECT_TRUE(SameAsDump(v, expected));
        // What a read would do is known before it reads.
        const NetcdfInspection plan = InspectNetcdfFile(dir.File(c.file), o);
        EXPECT_EQ(plan.Error, "");
        EXPECT_EQ(plan.Axes, c.axes);
        EXPECT_EQ(plan.Variable, c.value[0]);
        // Written again as Export writes it, for xarray below.
        NetcdfWriteOptions w;
        // Keeps only the part after the last '/'. For example, "/model/extra/moho" gives "moho".
        // With no slash, find_last_of returns npos, npos + 1 wraps to 0, and the whole name is
        // kept.
        const std::string name = v.ValueName.substr(v.ValueName.find_last_of('/') + 1);
        // Export passes the volume's own name, units and long name, so the second script can check
        // that they come back.
        w.VariableName = name, w.Units = v.ValueUnit, w.LongName = v.ValueLongName;
        ASSERT_TRUE(WriteNetcdfFile(v, dir.File(std::string(c.reference) + ".out.nc"), w).Ok());
        back += std::string(" ") + c.reference;
        // A missing unit is written as "-", matching the default the script prints when an export
        // has no units attribute.
        written.push_back(name + " " + (v.ValueUnit.empty() ? "-" : v.ValueUnit));
    }
    // xarray reads each export as the model it was: a geographic one as (depth, latitude,
    // longitude), any other in Kalder's order (z, y, x); the values are Kalder's, cell by cell.
    run = RunPython(dir, R"(
import sys, xarray as xr
for name in sys.argv[1:]:
    ds = xr.open_dataset(name + '.out.nc')
    var = list(ds.data_vars)[0]
    da = ds[var]
    geographic = da.dims[1:] == ('latitude', 'longitude')
    order = (da.dims[0], 'longitude', 'latitude') if geographic else da.dims
    da.transpose(*order).values.astype('<f4').tofile(name + '.back.f32')
    print('back', var, da.attrs.get('units', '-'))
)",
                    back);
    // The second script must succeed before its output is read line by line.
    ASSERT_EQ(run.Status, 0) << run.Output;
    std::istringstream lines(run.Output);
    std::string line;
    // The script prints one "back" line per argument, in the order the cases were run, so line i
    // belongs to case i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].reference);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "back " + written[i]);
        // The export must hold Kalder's values cell by cell, after xarray reorders a geographic
        // export into Kalder's [z][y][x] order.
        EXPECT_TRUE(SameAsDump(
            *volumes[i], ReadFloats(dir.File(std::string(cases[i].reference) + ".back.f32"))));
    }
}

// InspectNetcdfFile must list every variable with its group path, mark the data variables, name
// the one a read would choose, and describe any resampled or held axis.
TEST_F(NetcdfTest, InspectNetcdfFile_ListsEveryVariableWithItsGroupAndWhatWouldBeRead)
{
    // The reference files are written again in this test's own directory.
    PythonRun run = RunPython(dir, ReferenceFiles);
    ASSERT_EQ(run.Status, 0) << run.Output;
    NetcdfInspection plan = InspectNetcdfFile(dir.File("groups.nc"));
    std::vector<std::string> names, data;
    // Variables lists coordinates and data alike. Only entries with Data set go into data.
    for (const NetcdfVariableInfo& v : plan.Variables) {
        names.push_back(v.Name);
        if (v.Data)
            data.push_back(v.Name + " " + v.Type + " " + v.Units + " " +
                           std::to_string(v.Dimensions.size()));
    }
    // The root group's coordinates come first as bare names, then the group variables with their
    // full paths starting at "/".
    EXPECT_EQ(names, (std::vector<std::string>{"depth", "latitude", "longitude", "/model/vs",
                                               "/model/extra/moho"}));
    // Each data entry is given as its name, type, units and number of dimensions. The moho
    // variable has only 2 dimensions and is still data.
    EXPECT_EQ(data,
              (std::vector<std::string>{"/model/vs float km/s 3", "/model/extra/moho float km 2"}));
    // With no variable named, the plan picks /model/vs from the two data variables.
    EXPECT_EQ(plan.Variable, "/model/vs");
    // ListNetcdfVariables returns only the data variables, leaving out the coordinates.
    EXPECT_EQ(ListNetcdfVariables(dir.File("groups.nc")),
              (std::vector<std::string>{"/model/vs", "/model/extra/moho"}));
    plan = InspectNetcdfFile(dir.File("irregular.nc"));
    // Only depth is irregular in that file, so exactly one axis is reported as resampled.
    ASSERT_EQ(plan.Resampled.size(), 1u);
    const NetcdfResampledAxis& z = plan.Resampled[0];
    // Axis 2 is Kalder's Z, the axis the depth dimension maps to.
    EXPECT_EQ(z.Axis, 2);
    EXPECT_EQ(z.Dimension, "depth");
    EXPECT_EQ(z.Count, 5);
    // The default step is the smallest spacing, 40 - 25 = 15. (100 - 25) / 15 = 5 steps gives
    // NewCount 6.
    EXPECT_EQ(z.DefaultStep, 15);
    EXPECT_EQ(z.NewCount, 6);
    plan = InspectNetcdfFile(dir.File("time.nc"));
    // time is the one dimension beyond three. It is held at one index, and its full length of 4 is
    // reported.
    ASSERT_EQ(plan.Held.size(), 1u);
    EXPECT_EQ(plan.Held[0].Name, "time");
    EXPECT_EQ(plan.Held[0].Length, 4);
}

// A volume read from xarray's file and written back must look to xarray like the original model. A
// hand-made geographic grid must be written with decimal coordinates and CF attributes, and read
// back into Kalder unchanged.
TEST_F(NetcdfTest, WriteNetcdfFile_GeographicVolume_XarraySeesTheModelAsItWasWithDecimalCoordinates)
{
    PythonRun run = RunPython(dir, ReferenceFiles);
    ASSERT_EQ(run.Status, 0) << run.Output;
    // A model read from xarray's file and written again: same dimensions, coordinates, values,
    // name, units and long_name (latitude now increasing, the seam column gone).
    CData3DEx model;
    // Read with no options, latitude comes back increasing and the repeated longitude column is
    // dropped. This is why the script compares against the sorted and sliced original.
    ASSERT_TRUE(ReadNetcdfFile(dir.File("geo.nc"), model).Ok());
    NetcdfWriteOptions o;
    // Passing the read name, units and long name back in lets the script check that the attributes
    // survive the round trip.
    o.VariableName = model.ValueName, o.Units = model.ValueUnit;
    o.LongName = model.ValueLongName;
    ASSERT_TRUE(WriteNetcdfFile(model, dir.File("again.nc"), o).Ok());
    // A 0.1 degree grid from -117.1, depth every 2.5 km.
    CData3DEx grid;
    // Gives NX 4, NY 11 and NZ 3, matching the 4 latitudes, 11 longitudes and 3 depths checked
    // below.
    testing_support::FillCoded(grid, 4, 11, 3, 0.5f);
    grid.StartX = 32.5f, grid.StepX = 0.05f, grid.TitleX = "Latitude", grid.UnitX = "degrees_north";
    // 0.1 has no exact float value, so summing float steps drifts away from decimals. The writer
    // must still give -117.1 + 3 × 0.1 as exactly -116.8.
    grid.StartY = -117.1f, grid.StepY = 0.1f, grid.TitleY = "Longitude",
    grid.UnitY = "degrees_east";
    grid.StartZ = 0, grid.StepZ = 2.5f, grid.TitleZ = "Depth", grid.UnitZ = "km";
    // Written with default options, so the variable keeps the name "values" that the script reads.
    ASSERT_TRUE(WriteNetcdfFile(grid, dir.File("grid.nc")).Ok());
    run = RunPython(dir, R"(
import numpy as np, xarray as xr
a = xr.open_dataset('geo.nc')['vs'].sortby('latitude').isel(longitude=slice(0, 6))
b = xr.open_dataset('again.nc')['vs']
print('dims', *b.dims)
print('same', all(np.array_equal(a[c].values, b[c].values) for c in a.dims),
      np.array_equal(a.values, b.values, equal_nan=True))
print('attrs', b.name, b.attrs['units'], '|', b.attrs['long_name'])
g = xr.open_dataset('grid.nc')
print('gdims', *g['values'].dims)
lon, lat = g['longitude'].values, g['latitude'].values
print('lon', *lon.tolist())
print('decimal', all(float('%.1f' % x) == x for x in lon), all(float('%.2f' % x) == x for x in lat))
print('lat', *[g['latitude'].attrs[k] for k in ('standard_name', 'units', 'axis')])
print('lonattrs', *[g['longitude'].attrs[k] for k in ('standard_name', 'units', 'axis')])
print('depth', *[g['depth'].attrs[k] for k in ('standard_name', 'units', 'axis', 'positive')], *g['depth'].values.tolist())
g['values'].transpose('depth', 'longitude', 'latitude').values.astype('<f4').tofile('grid.f32')
)");
    EXPECT_PYTHON_OK(run);
    // A geographic volume is written as (depth, latitude, longitude), not as Kalder's z y x.
    EXPECT_EQ(Field(run.Output, "dims"), "depth latitude longitude");
    EXPECT_EQ(Field(run.Output, "same"), "True True");
    EXPECT_EQ(Field(run.Output, "attrs"), "vs km.s-1 | S-wave velocity");
    EXPECT_EQ(Field(run.Output, "gdims"), "depth latitude longitude");
    EXPECT_EQ(Field(run.Output, "lon"),
              "-117.1 -117.0 -116.9 -116.8 -116.7 -116.6 -116.5 -116.4 -116.3 -116.2 -116.1");
    // Every longitude must equal its own value rounded to one decimal, and every latitude its
    // value rounded to two. This means the writer stored the decimal numbers, not float sums.
    EXPECT_EQ(Field(run.Output, "decimal"), "True True");
    // Kalder's X points north, but latitude is given CF's axis Y, and longitude, on Kalder's Y, is
    // given CF's X.
    EXPECT_EQ(Field(run.Output, "lat"), "latitude degrees_north Y");
    EXPECT_EQ(Field(run.Output, "lonattrs"), "longitude degrees_east X");
    // Depth carries axis Z and positive down, with values 0, 2.5 and 5 from a start of 0 and a
    // step of 2.5.
    EXPECT_EQ(Field(run.Output, "depth"), "depth km Z down 0.0 2.5 5.0");
    // Transposed to (depth, longitude, latitude), the array is in Kalder's [z][y][x] order with Y
    // east, the order SameAsDump compares in.
    EXPECT_TRUE(SameAsDump(grid, ReadFloats(dir.File("grid.f32"))));
    // And back into Kalder as it was.
    CData3DEx back;
    // Reading the grid back must give the same values and geometry. The degree units must return
    // on X and Y.
    ASSERT_TRUE(ReadNetcdfFile(dir.File("grid.nc"), back).Ok());
    EXPECT_TRUE(SameValues(grid, back));
    ExpectGeometry(grid, back);
    EXPECT_EQ(back.UnitX, "degrees_north");
    EXPECT_EQ(back.UnitY, "degrees_east");
}

// Each file or option that cannot be read must be refused with a message that names the file and
// the cause. No notes may be given, the target volume must stay as it was, and inspection must
// report the same message.
TEST_F(NetcdfTest, ReadNetcdfFile_RefusesWhatItCannotReadNamingTheVariableAndTheNumbers)
{
    // bad.nc holds one variable for each kind of refusal. none.nc has only a one-dimensional
    // variable. four.nc has four dimensions, for the tests of held indices and steps.
    PythonRun run = RunPython(dir, R"(
import numpy as np, netCDF4
d = netCDF4.Dataset('bad.nc', 'w', format='NETCDF4')
for n, k in (('t', 2), ('z', 3), ('y', 4), ('x', 5)):
    d.createDimension(n, k)
z = d.createVariable('z', 'f8', ('z',)); z[:] = [0, 10, 5]    # goes back
y = d.createVariable('y', 'f8', ('y',)); y[:] = [0, 0, 0, 0]  # no spacing
d.createVariable('zigzag', 'f4', ('z', 'x'))[:] = 1
d.createVariable('flat', 'f4', ('t', 'y', 'x'))[:] = 1
d.createVariable('four', 'f4', ('t', 't', 'x', 'x'))
d.createVariable('label', 'S1', ('t', 'x'))
d.createVariable('line', 'f4', ('x',))[:] = 1
v = d.createVariable('text', 'i2', ('t', 'x')); v.setncattr('scale_factor', 'abc')
w = d.createVariable('range', 'f4', ('t', 'x')); w.setncattr('valid_range', '5')
d.close()
d = netCDF4.Dataset('none.nc', 'w', format='NETCDF3_CLASSIC')
d.createDimension('x', 3)
d.createVariable('a', 'f4', ('x',))[:] = 1
d.close()
d = netCDF4.Dataset('four.nc', 'w')
for n, k in (('time', 2), ('depth', 2), ('lat', 2), ('lon', 3)):
    d.createDimension(n, k)
d.createVariable('v', 'f4', ('time', 'depth', 'lat', 'lon'))[:] = 1
d.close()
)");
    ASSERT_EQ(run.Status, 0) << run.Output;
    // steps uses the same keys as in the reading test: an axis name such as "Y" or a dimension
    // name such as "lon".
    struct Case {
        const char* file;
        const char* variable;
        std::map<std::string, std::int64_t> index;
        std::map<std::string, double> steps;
        const char* expected;
    };
    // Worked numbers: z is 0, 10, 5, and value 2 counting from 0 is the 5 after 10. time has 2
    // values, so index 2 is one past the last. A step of 1e-09 along lon would make far more cells
    // than its 3 values span. The listed data variables leave out label, line and the coordinates.
    const Case cases[] = {
        {"bad.nc",
         "zigzag",
         {},
         {},
         "the coordinate \"z\" neither increases nor decreases throughout (value 2 is 5, after "
         "10)"},
        {"bad.nc", "flat", {}, {}, "the coordinate \"y\" does not change (every value is 0)"},
        {"bad.nc", "label", {}, {}, "\"label\" does not hold numbers (it is char)"},
        {"bad.nc", "line", {}, {}, "\"line\" has 1 dimension; Kalder reads variables of 2 or more"},
        {"bad.nc",
         "text",
         {},
         {},
         "the attribute scale_factor of \"text\" is \"abc\", which is not a number"},
        {"bad.nc", "range", {}, {}, "valid_range of \"range\" is not two numbers"},
        {"bad.nc",
         "missing",
         {},
         {},
         "there is no variable named \"missing\" (data variables: zigzag, flat, four, text, "
         "range)"},
        {"none.nc", "", {}, {}, "it has no variable of two or more dimensions that holds numbers"},
        {"four.nc",
         "",
         {{"time", 2}},
         {},
         "the index 2 along \"time\" is beyond its 2 values (0 to 1)"},
        {"four.nc",
         "",
         {{"tme", 0}},
         {},
         "\"v\" has no dimension \"tme\" (its dimensions: time, depth, lat, lon)"},
        {"four.nc", "", {}, {{"w", 1}}, "\"v\" has no axis \"w\" to resample"},
        {"four.nc", "", {}, {{"Y", 1e-9}}, "a step of 1e-09 along \"lon\" makes more cells than"},
        {"four.nc", "", {}, {{"lon", -1}}, "the step along \"lon\" (-1) is not a positive number"},
        {"absent.nc", "", {}, {}, "absent.nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CData3DEx v;
        // Fills the target so ExpectUntouched can see any change a refused read makes.
        MakeSample(v, 4, 3, 2);
        NetcdfReadOptions o;
        o.VariableName = c.variable;
        o.Index = c.index;
        o.ResampleStep = c.steps;
        ExchangeResult r = ReadNetcdfFile(dir.File(c.file), v, o);
        EXPECT_FALSE(r.Ok());
        // A refusal gives its reason in Message alone and leaves Notes empty.
        EXPECT_TRUE(r.Notes.empty());
        EXPECT_NE(r.Message.find(c.file), std::string::npos) << r.Message;
        EXPECT_NE(r.Message.find(c.expected), std::string::npos) << r.Message;
        ExpectUntouched(v);
        // Inspection with the same options must fail with the very same message, so a refusal can
        // be known before reading.
        EXPECT_EQ(InspectNetcdfFile(dir.File(c.file), o).Error, r.Message);
    }
}

// Truncated files, a file that only starts like a classic NetCDF header, and files whose
// dimensions need far more memory than the limit must all be refused, leaving the volume
// untouched.
TEST_F(NetcdfTest, ReadNetcdfFile_RefusesTruncatedGarbageAndHugeFiles)
{
    CData3DEx sample;
    MakeSample(sample, 20, 10, 8);
    ASSERT_TRUE(WriteNetcdfFile(sample, dir.File("whole.nc")).Ok());
    std::vector<unsigned char> bytes = ReadBytes(dir.File("whole.nc"));
    // Keeps only the first half of a NETCDF4 file Kalder wrote.
    WriteBytes(dir.File("cut.nc"), bytes.data(), bytes.size() / 2);
    WriteText(dir.File("garbage.nc"), "CDF\x01 this is not a netcdf file at all");

    // The script makes the huge files without writing their values. It also makes a 50 × 40 × 30
    // classic file of 2.0 to be cut below.
    PythonRun run = RunPython(dir, R"(
import netCDF4
# Huge dimensions without writing any value: HDF5 allocates nothing, and the classic file is
# made small and its dimension lengths patched in the header afterwards.
d = netCDF4.Dataset('huge_NETCDF4.nc', 'w', format='NETCDF4')
d.createDimension('z', 100000); d.createDimension('y', 100000); d.createDimension('x', 100000)
d.createVariable('v', 'f4', ('z', 'y', 'x'))
d.close()
d = netCDF4.Dataset('small.nc', 'w', format='NETCDF3_CLASSIC')
d.createDimension('zzzz', 3); d.createDimension('yyyy', 4); d.createDimension('xxxx', 5)
d.createVariable('v', 'f4', ('zzzz', 'yyyy', 'xxxx'))[:] = 1.0
d.close()
b = open('small.nc', 'rb').read()
for name, n in ((b'zzzz', 3), (b'yyyy', 4), (b'xxxx', 5)):
    old = name + n.to_bytes(4, 'big')
    assert b.count(old) == 1
    b = b.replace(old, name + (60000).to_bytes(4, 'big'))
open('huge_classic.nc', 'wb').write(b)
d = netCDF4.Dataset('classic.nc', 'w', format='NETCDF3_CLASSIC')
d.createDimension('z', 50); d.createDimension('y', 40); d.createDimension('x', 30)
d.createVariable('v', 'f4', ('z', 'y', 'x'))[:] = 2.0
d.close()
)");
    ASSERT_EQ(run.Status, 0) << run.Output;
    // Only a third of the classic file is kept, so its header promises 60000 floats that are not
    // all there.
    bytes = ReadBytes(dir.File("classic.nc"));
    WriteBytes(dir.File("cut3.nc"), bytes.data(), bytes.size() / 3);

    // 256u << 20 is 268435456 bytes. A 100000³ float volume needs 4e15 bytes and a 60000³ one
    // 8.64e14, both far beyond the limit.
    SetVolumeMemoryLimit(256u << 20);
    for (std::string name :
         {"cut.nc", "cut3.nc", "garbage.nc", "huge_classic.nc", "huge_NETCDF4.nc"}) {
        SCOPED_TRACE(name);
        CData3DEx v;
        MakeSample(v, 4, 3, 2);
        ExchangeResult r = ReadNetcdfFile(dir.File(name), v);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Message.find(name), std::string::npos) << r.Message;
        ExpectUntouched(v);
    }
}

// Naming the data variable after one of the coordinates must fail, and must leave the file already
// at the path as it was.
TEST_F(NetcdfTest, WriteNetcdfFile_RefusesACoordinateNameForTheVariableAndKeepsTheOldFile)
{
    CData3DEx v;
    MakeSample(v, 3, 3, 3);
    const std::string path = dir.File("keep.nc");
    WriteText(path, "old");
    NetcdfWriteOptions o;
    // "x" is one of the names the writer gives a coordinate, so it clashes with the variable name.
    o.VariableName = "x";
    ExchangeResult r = WriteNetcdfFile(v, path, o);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Message.find("keep.nc"), std::string::npos);
    // The file still holds "old", so the refused write did not replace it.
    EXPECT_EQ(testing_support::ReadWholeFile(path), "old");
}

// Kinds of files other programs write, each variable read as netCDF4 masks it: values equal to
// the type's default fill value where no _FillValue is given (NetCDF-4 and NetCDF-3, filling on
// and off), _Unsigned integers with their valid_range, valid_min and valid_max unsigned too;
// and a valid_range stored as text with C suffixes, which netCDF4 does not apply, worked here.
TEST_F(NetcdfTest, ReadNetcdfFile_MasksAsNetcdf4DoesTheDefaultFillsAndUnsignedRanges)
{
    // Builds variables for each integer and float type, with filling on and off, in NetCDF-4 and
    // classic files. It also builds _Unsigned ranges, packed shorts, text ranges and a file of CF
    // bounds. Each is dumped as netCDF4 masks it, or as worked in the script where netCDF4 does
    // not apply the attribute.
    PythonRun run = RunPython(dir, R"(
import numpy as np, netCDF4
fills = netCDF4.default_fillvals
def dump(name, a): np.ascontiguousarray(a, dtype='<f4').tofile(name + '.f32')
def masked(d, name): return np.ma.filled(d[name][:].astype(np.float64), np.nan)
made = []
def make(path, fmt, types):
    d = netCDF4.Dataset(path, 'w', format=fmt)
    d.createDimension('a', 2); d.createDimension('b', 4)
    for t in types:
        for fill in (None, False):
            name = ('on_' if fill is None else 'off_') + t
            v = d.createVariable(name, t, ('a', 'b'), fill_value=fill)
            v.set_auto_maskandscale(False)
            v[:] = np.array([[1, fills[t], 2, 3], [fills[t], 4, 5, 6]], dtype=t)
            made.append((path, name))
    return d
d = make('nc4.nc', 'NETCDF4', ('i1', 'u1', 'i2', 'u2', 'i4', 'u4', 'i8', 'u8', 'f4', 'f8'))
def var(name, t, values, **atts):
    v = d.createVariable(name, t, ('a', 'b')); v.set_auto_maskandscale(False)
    for k, a in atts.items(): v.setncattr(k, a)
    v[:] = np.array(values, dtype=t).reshape(2, 4); made.append(('nc4.nc', name))
# _Unsigned: the stored type's default fill is a number (netCDF4 keeps it); ranges unsigned.
var('u_fill', 'i2', [1, -32767, 2, -1, 3, 4, 5, 6], _Unsigned='true')
var('u_range', 'i1', [1, -127, -5, -6, -3, 3, 0, 100], _Unsigned='true',
    valid_range=np.array([0, -6], 'i1'))
var('u_min', 'i1', [1, -127, -50, -60, -3, 3, -56, -57], _Unsigned='true',
    valid_min=np.int8(-56))
var('u_max', 'i2', [1, -127, -50, -60, -3, 3, -100, -99], _Unsigned='true',
    valid_max=np.int32(-100))
# Packed shorts holding the default fill.
var('packed', 'i2', [1, -32767, 200, -200, 3, 4, 5, 6], scale_factor=0.5, add_offset=10.0)
d.close()
d = make('nc3.nc', 'NETCDF3_CLASSIC', ('i1', 'i2', 'i4', 'f4', 'f8'))
d.close()
for path, name in made:
    with netCDF4.Dataset(path) as d:
        dump(path[:-3] + '_' + name, masked(d, name))
    print('var', path, name)
# A valid_range as text with C suffixes: netCDF4 ignores it, the reference is worked here.
d = netCDF4.Dataset('text.nc', 'w')
d.createDimension('a', 2); d.createDimension('b', 4)
v = d.createVariable('t', 'f4', ('a', 'b'), fill_value=np.float32(-9999))
v.set_auto_maskandscale(False); v.setncattr('valid_range', '-1000.f, 1000.f')
raw = np.array([[1, 2000, -2000, 1000], [-1000, -9999, 999.5, -1000.5]], 'f4'); v[:] = raw
w = d.createVariable('u', 'i2', ('a', 'b')); w.set_auto_maskandscale(False)
w.setncattr('valid_min', '-5s'); w.setncattr('valid_max', '+7S'); w.setncattr('scale_factor', '2.D')
w[:] = np.arange(-8, 8, 2, dtype='i2').reshape(2, 4)
d.close()
dump('text_t', np.where((raw < -1000) | (raw > 1000) | (raw == -9999), np.nan, raw))
i = np.arange(-8, 8, 2).reshape(2, 4)
dump('text_u', np.where((i < -5) | (i > 7), np.nan, 2.0 * i))
# CF bounds are the file's only variables of two dimensions.
d = netCDF4.Dataset('bounds.nc', 'w')
for n, k in (('lat', 3), ('lon', 4), ('nv', 2)): d.createDimension(n, k)
for n, k in (('lat', 3), ('lon', 4)):
    c = d.createVariable(n, 'f8', (n,)); c[:] = np.arange(k); c.bounds = n + '_bnds'
    d.createVariable(n + '_bnds', 'f8', (n, 'nv'))[:] = np.arange(2 * k).reshape(k, 2)
d.createVariable('moho', 'f4', ('lat',))[:] = 30
d.close()
)");
    ASSERT_EQ(run.Status, 0) << run.Output;
    // The two text.nc variables are listed first, because their references are worked in the
    // script and are not printed as "var" lines.
    std::vector<std::pair<std::string, std::string>> reads = {{"text.nc", "t"}, {"text.nc", "u"}};
    std::istringstream lines(run.Output);
    // Reads the output three words at a time and keeps only the lines that start with "var". Each
    // gives a file and a variable name.
    for (std::string word, file, name; lines >> word >> file >> name;)
        if (word == "var")
            reads.emplace_back(file, name);
    // Checks that the script made what was expected: 2 text variables, 10 NetCDF-4 types times 2
    // fill settings, 5 more NetCDF-4 variables, and 5 classic types times 2 = 37 in all.
    ASSERT_EQ(reads.size(), 2u + 20u + 5u + 10u);
    for (const auto& [file, name] : reads) {
        SCOPED_TRACE(file + " " + name);
        CData3DEx v;
        NetcdfReadOptions o;
        o.VariableName = name;
        ExchangeResult r = ReadNetcdfFile(dir.File(file), v, o);
        ASSERT_TRUE(r.Ok()) << r.Message;
        // The variables are (a, b), that is 2 × 4. The last dimension b becomes X with 4 cells and
        // a becomes Y with 2.
        EXPECT_EQ(v.NX, 4);
        EXPECT_EQ(v.NY, 2);
        // Drops the ".nc" to build the reference name. For example, nc4.nc with on_i1 gives
        // nc4_on_i1.f32.
        const std::string stem = file.substr(0, file.size() - 3);
        EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File(stem + "_" + name + ".f32"))));
    }
    CData3DEx v;
    MakeSample(v, 4, 3, 2);
    // bounds.nc has only lat_bnds and lon_bnds with two dimensions, plus a one-dimensional moho.
    // With no variable named, the read must be refused.
    ExchangeResult r = ReadNetcdfFile(dir.File("bounds.nc"), v);
    EXPECT_FALSE(r.Ok());
    // The message must name the bounds variables and say that naming one reads it.
    EXPECT_NE(
        r.Message.find("its only variables of two or more dimensions (lat_bnds, lon_bnds) are "
                       "the bounds or coordinates of other variables, not data; name one to "
                       "read it"),
        std::string::npos)
        << r.Message;
    // The refused read must leave the sample as it was.
    ExpectUntouched(v);
}
