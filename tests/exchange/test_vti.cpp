// VTK XML ImageData: round trips, VTK's own reader on Kalder's files, Kalder on the files VTK
// writes in every data mode, and hostile files.
#include "ExchangeTestSupport.h"

#include "exchange/Base64.h"
#include "exchange/VtiFile.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace exchange_test;

namespace {

class VtiTest : public ::testing::Test {
protected:
    // Undoes the 64 MiB memory limit the hostile-file test sets, so later tests run without it.
    void TearDown() override { SetVolumeMemoryLimit(0); }

    TempDir dir;
    testing_support::HeadlessServices services;
};

// Every refusal message must name the file, so each hostile text gets the path "hostile.vti".
platform::MemoryFile Text(const std::string& s)
{
    platform::MemoryFile f(std::vector<std::uint8_t>(s.begin(), s.end()));
    f.path = "hostile.vti";
    return f;
}

// An image document around the given array element and appended section.
std::string Image(const std::string& extent, const std::string& array,
                  const std::string& appended = "", const std::string& rootExtra = "")
{
    // The document is LittleEndian with UInt32 headers, origin 0 and spacing 1, and the piece
    // extent equals WholeExtent; rootExtra lands inside the VTKFile tag, where the cases put
    // compressor attributes.
    std::string s = "<?xml version=\"1.0\"?>\n<VTKFile type=\"ImageData\" version=\"1.0\" "
                    "byte_order=\"LittleEndian\" header_type=\"UInt32\"" +
                    rootExtra + ">\n<ImageData WholeExtent=\"" + extent +
                    "\" Origin=\"0 0 0\" Spacing=\"1 1 1\">\n<Piece Extent=\"" + extent +
                    "\">\n<CellData Scalars=\"v\">\n" + array +
                    "\n</CellData>\n</Piece>\n</ImageData>\n";
    // Appended raw data starts after the '_' marker, and an offset of 0 points at the byte right
    // after it.
    if (!appended.empty())
        s += "<AppendedData encoding=\"raw\">\n_" + appended + "\n</AppendedData>\n";
    return s + "</VTKFile>\n";
}

// The document cut right after its appended values.
std::string Truncated(const std::string& s)
{
    // Cutting before the closing tag leaves the raw bytes as the end of the file; if the tag is
    // absent, npos keeps the whole text.
    return s.substr(0, s.find("\n</AppendedData>"));
}

// The four bytes of v in memory order, used as a UInt32 header word.
std::string U32(std::uint32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Floats(6) gives 0..5 as 24 bytes, the full array for extent "0 2 0 3 0 1" (2 x 3 x 1 cells).
std::string Floats(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        float f = static_cast<float>(i);
        s.append(reinterpret_cast<const char*>(&f), 4);
    }
    return s;
}

} // namespace

// The header and data are encoded as separate runs, so the first ends in padding characters before
// whitespace; the reader must decode past that padding and stop at '<' without counting the stop
// as a failure.
TEST_F(VtiTest, Base64Reader_DecodesSeparatelyPaddedRunsLikeVtkWritesThem)
{
    const unsigned char header[4] = {8, 0, 0, 0}, data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string text = Base64Encode(header, 4) + "\n  " + Base64Encode(data, 8) + "<";
    Base64Reader r(text.data(), text.data() + text.size());
    unsigned char out[12] = {};
    EXPECT_EQ(r.Read(out, 12), 12u);
    EXPECT_EQ(std::memcmp(out, header, 4), 0);
    EXPECT_EQ(std::memcmp(out + 4, data, 8), 0);
    // After all 12 bytes, a further read returns 0, and reaching the end of the run is not a
    // failure.
    EXPECT_EQ(r.Read(out, 1), 0u);
    EXPECT_FALSE(r.Failed());
}

TEST_F(VtiTest, WriteThenRead_RawAndCompressed_KeepExtentsGeometryAndEveryValue)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        CData3DEx v, back;
        // 40 * 30 * 20 floats are 96000 bytes.
        MakeSample(v, 40, 30, 20); // 96000 bytes: two zlib blocks
        VtiWriteOptions o;
        o.Compress = compress;
        platform::MemoryFile f;
        ASSERT_TRUE(WriteVti(v, f, o).Ok());
        // Writing leaves the memory file's position at its end, so it is rewound before reading.
        f.pos = 0;
        ExchangeResult r = ReadVti(f, back);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_TRUE(SameValues(v, back));
        ExpectGeometry(v, back);
        // A value-for-value round trip must produce no notes.
        EXPECT_TRUE(r.Notes.empty());
    }
}

// VTK reads Kalder's files, point data by default and cell data for values that came as cells,
// raw and compressed, and finds every value where Kalder puts it: at Start + i Step, the point
// itself or the centre of the cell.
TEST_F(VtiTest, VtkReader_ReadsKaldersFilesWithEveryValueAtItsPlace)
{
    struct Case {
        const char* name;
        int cellData;
        bool compress;
        const char* extent;
        const char* origin;
    };
    // For points, 7 x 5 x 3 values span extents 0..6, 0..4, 0..2, and the origin is Start itself.
    // For cells, the extent has one more point per axis, and the origin is Start minus half a
    // step: 0.1 - 12.5 = -12.4, -250 - 6.25 = -256.25, 5 - 5 = 0.
    const Case cases[] = {
        {"points", 0, false, "0 6 0 4 0 2", "0.100000001 -250 5"},
        {"points_zlib", 0, true, "0 6 0 4 0 2", "0.100000001 -250 5"},
        {"cells", 1, false, "0 7 0 5 0 3", "-12.4 -256.25 0"},
        {"cells_zlib", 1, true, "0 7 0 5 0 3", "-12.4 -256.25 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CData3DEx v;
        MakeSample(v, 7, 5, 3);
        // 0.1f printed with %.9g is 0.100000001, the text the points cases expect.
        v.StartX = 0.1f; // origin given as the shortest float text
        v.Source.CellData = c.cellData;
        v.ValueName = "vs";
        VtiWriteOptions o;
        o.Compress = c.compress;
        ASSERT_TRUE(WriteVtiFile(v, dir.File("k.vti"), o).Ok());
        PythonRun run = RunPython(dir, R"(
import numpy as np, vtk
from vtk.util.numpy_support import vtk_to_numpy
r = vtk.vtkXMLImageDataReader()
r.SetFileName('k.vti')
r.Update()
img = r.GetOutput()
assert r.GetErrorCode() == 0
print('extent', *img.GetExtent())
print('spacing', *img.GetSpacing())
print('origin', *('%.9g' % o for o in img.GetOrigin()))
points = img.GetPointData().GetScalars()
data = points if points is not None else img.GetCellData().GetScalars()
print('scalars', 'points' if points is not None else 'cells', data.GetName(),
      data.GetNumberOfTuples())
a = vtk_to_numpy(data)
assert a.dtype == np.float32
a.tofile('k.f32')
# Where VTK puts value (x, y, z) = (3, 2, 1): the point, or the centre of the cell.
i = 3 + 7 * (2 + 5 * 1)
if points is not None:
    at = img.GetPoint(i)
else:
    b = [0.0] * 6
    img.GetCellBounds(i, b)
    at = [(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2]
print('at', *('%.9g' % p for p in at))
)");
        EXPECT_PYTHON_OK(run);
        EXPECT_EQ(Field(run.Output, "extent"), c.extent);
        EXPECT_EQ(Field(run.Output, "spacing"), "25.0 12.5 10.0");
        EXPECT_EQ(Field(run.Output, "origin"), c.origin);
        // 7 * 5 * 3 = 105 tuples, one per value whether stored as points or cells.
        EXPECT_EQ(Field(run.Output, "scalars"),
                  std::string(c.cellData ? "cells" : "points") + " vs 105");
        EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File("k.f32"))));
        // VTK computes in double from the origin and spacing.
        const auto at = [](float start, float step, int i) {
            return static_cast<double>(start) + i * static_cast<double>(step);
        };
        EXPECT_EQ(Field(run.Output, "at"),
                  platform::Format("%.9g %.9g %.9g", at(v.StartX, v.StepX, 3),
                                   at(v.StartY, v.StepY, 2), at(v.StartZ, v.StepZ, 1)));
    }
}

TEST_F(VtiTest, ReadVtiFile_ReadsWhatVtkWroteInEveryDataModeCompressedAndNot)
{
    // Seven files result, since ascii has no zlib form. With 200-byte blocks, the 60 float32 cells
    // (240 bytes) and the 120 float64 points (960 bytes) each span several compressed blocks.
    PythonRun run = RunPython(dir, R"(
import numpy as np, vtk
from vtk.util.numpy_support import numpy_to_vtk
z, y, x = np.meshgrid(np.arange(3), np.arange(4), np.arange(5), indexing='ij')
cells = (100 * z + 10 * y + x + 0.5).astype(np.float32)
cells[1, 2, 3] = np.nan
img = vtk.vtkImageData()
img.SetExtent(2, 7, 0, 4, 1, 4)          # 5 x 4 x 3 cells, 6 x 5 x 4 points
img.SetOrigin(10.0, 20.0, -5.0)
img.SetSpacing(2.0, 3.0, 0.5)
c = numpy_to_vtk(cells.ravel(), deep=1); c.SetName('vp')
img.GetCellData().SetScalars(c)
other = numpy_to_vtk(np.zeros(60, np.float32), deep=1); other.SetName('other')
img.GetCellData().AddArray(other)
pz, py, px = np.meshgrid(np.arange(4), np.arange(5), np.arange(6), indexing='ij')
points = (px * 1.25 - py + 1000.0 * pz).astype(np.float64)
p = numpy_to_vtk(points.ravel(), deep=1); p.SetName('pts')
img.GetPointData().SetScalars(p)
cells.tofile('cells.f32')
points.astype(np.float32).tofile('points.f32')
modes = {
    'ascii': lambda w: w.SetDataModeToAscii(),
    'binary': lambda w: w.SetDataModeToBinary(),
    'appended': lambda w: (w.SetDataModeToAppended(), w.EncodeAppendedDataOff()),
    'appended64': lambda w: (w.SetDataModeToAppended(), w.EncodeAppendedDataOn()),
}
for mode, setup in modes.items():
    for comp in ('none', 'zlib'):
        if mode == 'ascii' and comp == 'zlib':
            continue
        w = vtk.vtkXMLImageDataWriter()
        w.SetFileName('%s_%s.vti' % (mode, comp))
        w.SetInputData(img)
        setup(w)
        if comp == 'zlib':
            w.SetCompressorTypeToZLib()
            w.SetBlockSize(200)  # several blocks
        else:
            w.SetCompressorTypeToNone()
        assert w.Write() == 1
print('ok')
)");
    // The script must have run before any file can be read, hence an assertion rather than an
    // expectation.
    ASSERT_EQ(run.Status, 0) << run.Output;
    const std::vector<float> cells = ReadFloats(dir.File("cells.f32"));
    const std::vector<float> points = ReadFloats(dir.File("points.f32"));
    for (std::string name : {"ascii_none", "binary_none", "binary_zlib", "appended_none",
                             "appended_zlib", "appended64_none", "appended64_zlib"}) {
        SCOPED_TRACE(name);
        CData3DEx v;
        ExchangeResult r = ReadVtiFile(dir.File(name + ".vti"), v);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(v.NX, 5);
        EXPECT_EQ(v.NY, 4);
        EXPECT_EQ(v.NZ, 3);
        EXPECT_EQ(v.StepX, 2.0f);
        EXPECT_EQ(v.StepY, 3.0f);
        EXPECT_EQ(v.StepZ, 0.5f);
        // X cells start at extent 2: 10 + 2.5 * 2 = 15; Y: 20 + 0.5 * 3 = 21.5; Z from extent 1:
        // -5 + 1.5 * 0.5 = -4.25.
        EXPECT_EQ(v.StartX, 15.0f); // the centre of the first cell: origin + (x0 + 1/2) spacing
        EXPECT_EQ(v.StartY, 21.5f);
        EXPECT_EQ(v.StartZ, -4.25f);
        EXPECT_EQ(v.Source.CellData, 1);
        // With no array named, the active cell scalars vp are read, not the point scalars or
        // "other".
        EXPECT_EQ(v.ValueName, "vp");
        EXPECT_TRUE(SameAsDump(v, cells));

        // The point data, chosen by name: one value per point.
        CData3DEx p;
        // "pts" lies in the point data and is float64 in the file; it comes back as 6 x 5 x 4
        // values compared with the float32 dump.
        VtiReadOptions o;
        o.ArrayName = "pts";
        r = ReadVtiFile(dir.File(name + ".vti"), p, o);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(p.NX, 6);
        EXPECT_EQ(p.NY, 5);
        EXPECT_EQ(p.NZ, 4);
        // The first point is 10 + 2 * 2 = 14, half a step before the first cell centre of 15.
        EXPECT_EQ(p.StartX, 14.0f); // the first point: origin + x0 spacing
        EXPECT_EQ(p.Source.CellData, 0);
        EXPECT_TRUE(SameAsDump(p, points));
    }
}

// Every case must fail with a message naming the file and the expected words, and must leave the
// volume's values and geometry as they were before the read.
TEST_F(VtiTest, ReadVti_RefusesHostileFilesAndLeavesTheVolumeUntouched)
{
    const std::string raw =
        "<DataArray type=\"Float32\" Name=\"v\" format=\"appended\" offset=\"0\"/>";
    // A compressed array header: block count, uncompressed block size, last-block size, one
    // compressed size per block, then the compressed bytes, each field a UInt32 here.
    auto compressed = [](std::uint32_t blocks, std::uint32_t size, std::uint32_t last,
                         std::vector<std::uint32_t> sizes, const std::string& data) {
        std::string s = U32(blocks) + U32(size) + U32(last);
        for (std::uint32_t c : sizes)
            s += U32(c);
        return s + data;
    };
    // A valid zlib block of 24 bytes whose middle is then spoiled.
    std::string good(compressBound(24), '\0');
    uLongf goodSize = static_cast<uLongf>(good.size());
    const std::string plain = Floats(6);
    compress(reinterpret_cast<Bytef*>(good.data()), &goodSize,
             reinterpret_cast<const Bytef*>(plain.data()), 24);
    good.resize(goodSize);
    std::string spoiled = good;
    // Flipping bits in the middle of the stream keeps its sizes plausible, so only decompression
    // can find the damage.
    spoiled[spoiled.size() / 2] ^= 0x55;
    const std::string zlib = " compressor=\"vtkZLibDataCompressor\"";

    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    // Cases in brief: a Y extent of 3..1 is reversed. A 100000-cube extent exceeds the memory
    // limit. A header of 20 bytes cannot hold the 6 floats (24 bytes) the cells need. A header
    // promising 24 bytes before only 12 ends the file. 0x10000000 block entries would need 1 GiB
    // of table. One block claims 5000 bytes the file lacks. Three ascii values are too few for 6
    // cells.
    std::vector<Case> cases = {
        {"not VTK", "<html></html>", "root element"},
        {"poly data", "<VTKFile type=\"PolyData\"></VTKFile>", "PolyData"},
        {"unclosed", "<VTKFile type=\"ImageData\"><ImageData>", "not closed"},
        {"two pieces",
         "<VTKFile type=\"ImageData\"><ImageData WholeExtent=\"0 1 0 1 0 1\"><Piece/><Piece/>"
         "</ImageData></VTKFile>",
         "2 pieces"},
        {"reversed extent", Image("0 2 3 1 0 1", raw, U32(8) + Floats(2)), "ends before"},
        {"huge extent", Image("0 100000 0 100000 0 100000", raw, U32(0)), "does not fit"},
        {"three components",
         Image("0 2 0 3 0 1",
               "<DataArray type=\"Float32\" Name=\"v\" NumberOfComponents=\"3\" format=\"ascii\">"
               "</DataArray>"),
         "3 components"},
        {"count mismatch", Image("0 2 0 3 0 1", raw, U32(20) + Floats(6)), "holds 20 bytes"},
        {"truncated raw", Truncated(Image("0 2 0 3 0 1", raw, U32(24) + Floats(3))), "ends inside"},
        {"offset beyond file",
         Image("0 2 0 3 0 1",
               "<DataArray type=\"Float32\" Name=\"v\" format=\"appended\" offset=\"99999\"/>",
               U32(24) + Floats(6)),
         "beyond the file"},
        {"block table beyond file",
         Image("0 2 0 3 0 1", raw, compressed(0x10000000, 24, 0, {}, ""), zlib), "do not hold"},
        {"blocks exceed file", Image("0 2 0 3 0 1", raw, compressed(1, 24, 0, {5000}, good), zlib),
         "exceed the file"},
        {"corrupt zlib block",
         Image("0 2 0 3 0 1", raw,
               compressed(1, 24, 0, {static_cast<std::uint32_t>(spoiled.size())}, spoiled), zlib),
         "does not decompress"},
        {"ascii not a number",
         Image("0 2 0 3 0 1",
               "<DataArray type=\"Float32\" Name=\"v\" format=\"ascii\">1 2 3 x 5 6</DataArray>"),
         "not a number"},
        {"ascii too few",
         Image("0 2 0 3 0 1",
               "<DataArray type=\"Float32\" Name=\"v\" format=\"ascii\">1 2 3</DataArray>"),
         "holds 3 values"},
        {"bad base64",
         Image("0 2 0 3 0 1",
               "<DataArray type=\"Float32\" Name=\"v\" format=\"binary\">GAAAAA*AAAA</DataArray>"),
         "ends inside the array header"},
        {"lz4",
         Image("0 2 0 3 0 1", raw, U32(24) + Floats(6), " compressor=\"vtkLZ4DataCompressor\""),
         "LZ4"},
        {"string array",
         Image("0 2 0 3 0 1",
               "<DataArray type=\"String\" Name=\"v\" format=\"ascii\">a</DataArray>"),
         "String"},
        {"no underscore",
         "<VTKFile type=\"ImageData\"><AppendedData encoding=\"raw\"> x</AppendedData></VTKFile>",
         "'_'"},
        {"deep nesting", std::string(200, '<') + "a>", "malformed"},
    };
    // 64-bit block sizes whose sum wraps around to 0.
    std::string wrapped = U32(2) + U32(0) + U32(12) + U32(0) + U32(12) + U32(0);
    // Each block size is 2^63 (low word 0, high word 0x80000000), and the two sum to 2^64, which
    // wraps to 0 in 64 bits; the reader must still find that they exceed the file.
    for (int i = 0; i < 2; ++i)
        wrapped += U32(0) + U32(0x80000000u);
    std::string wrapping = Image("0 2 0 3 0 1", raw, wrapped + good, zlib);
    // UInt64 headers make the reader take each header field as 8 bytes, which the wrapped table is
    // laid out for.
    wrapping.replace(wrapping.find("UInt32"), 6, "UInt64");
    cases.push_back({"block sizes wrap around", wrapping, "exceed the file"});
    // A proper root with 100 nested elements must meet the nesting limit, unlike the 200 bare '<'
    // that fail as malformed.
    std::string deep = "<VTKFile type=\"ImageData\">";
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    cases.push_back({"too deep", deep, "nested too deeply"});

    // Under 64 MiB, the huge extent is refused as not fitting instead of being allocated.
    SetVolumeMemoryLimit(64u << 20);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        CData3DEx v, reference;
        MakeSample(v, 4, 3, 2);
        MakeSample(reference, 4, 3, 2);
        platform::MemoryFile f = Text(c.text);
        ExchangeResult r = ReadVti(f, v);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Message.find("hostile.vti"), std::string::npos) << r.Message;
        EXPECT_NE(r.Message.find(c.expected), std::string::npos) << r.Message;
        EXPECT_TRUE(SameValues(v, reference));
        ExpectGeometry(v, reference);
    }
}

TEST_F(VtiTest, ReadVti_ReadsBigEndianUInt64HeadersAndAFlatImageOfCells)
{
    // 3 x 2 cells in one flat layer (extent z 0..0): int16 values, big-endian.
    std::string data;
    const std::uint64_t count = 12;
    // The UInt64 block header 12 (6 int16 values) is written most significant byte first, as
    // BigEndian requires.
    for (int i = 7; i >= 0; --i)
        data += static_cast<char>(count >> (8 * i));
    // The values 0, -100, ..., -500 are written high byte first.
    for (int i = 0; i < 6; ++i) {
        std::int16_t v = static_cast<std::int16_t>(-100 * i);
        data += static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
        data += static_cast<char>(v & 0xFF);
    }
    // A Z extent of 0..0 holds no cells along Z, yet the volume gets NZ 1, and with no Origin the
    // reader falls back to its default.
    std::string s = "<VTKFile type=\"ImageData\" byte_order=\"BigEndian\" header_type=\"UInt64\">"
                    "<ImageData WholeExtent=\"0 3 0 2 0 0\" Spacing=\"0.5 0.25 1\">"
                    "<Piece Extent=\"0 3 0 2 0 0\"><CellData><DataArray type=\"Int16\" Name=\"q\" "
                    "format=\"appended\" offset=\"0\"/></CellData></Piece></ImageData>"
                    "<AppendedData encoding=\"raw\">_" +
                    data + "</AppendedData></VTKFile>";
    platform::MemoryFile f = Text(s);
    CData3DEx v;
    ExchangeResult r = ReadVti(f, v);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(v.NX, 3);
    EXPECT_EQ(v.NY, 2);
    EXPECT_EQ(v.NZ, 1);
    EXPECT_EQ(v.StepX, 0.5f);
    // Cell i = 5 (x = 2, y = 1, since i = x + 3 y) holds -100 * 5; the volume is indexed
    // [z][y][x].
    EXPECT_EQ(v.Values[0][1][2], -500.0f);
}

// Which array a file's values come from, as VTK's own reader sees the file: the active scalars,
// else the first array of one component (not a vector before it), else the one named, or one
// component of a vector; and a Kalder export of any of them comes back as the same kind of data,
// point or cell, at the same places.
TEST_F(VtiTest, ReadVtiFile_ChoosesTheArrayAndKeepsPointOrCellDataThroughAnExport)
{
    // The extent is 1..5, 0..3, 2..4. In first_scalar, no array is active and the 3-component vel
    // comes before vp; in active_points, pts is made the active point scalars.
    PythonRun run = RunPython(dir, R"(
import numpy as np, vtk
from vtk.util.numpy_support import numpy_to_vtk, vtk_to_numpy
def image(cells, points, active=None, group='cells'):
    img = vtk.vtkImageData()
    img.SetExtent(1, 5, 0, 3, 2, 4)          # 4 x 3 x 2 cells, 5 x 4 x 3 points
    img.SetOrigin(100.0, -20.0, 3.0)
    img.SetSpacing(10.0, 2.5, 0.5)
    for data, arrays in ((img.GetCellData(), cells), (img.GetPointData(), points)):
        for name, a in arrays:
            v = numpy_to_vtk(a, deep=1); v.SetName(name); data.AddArray(v)
    if active:
        (img.GetCellData() if group == 'cells' else img.GetPointData()).SetActiveScalars(active)
    return img
rng = np.random.default_rng(7)
vel = rng.normal(size=(24, 3)).astype(np.float32)
vp = rng.normal(size=24).astype(np.float64)
pts = rng.normal(size=60).astype(np.float32)
files = {
    'first_scalar': image([('vel', vel), ('vp', vp)], [('pts', pts)]),
    'active_points': image([('vp', vp)], [('pts', pts)], active='pts', group='points'),
}
for name, img in files.items():
    w = vtk.vtkXMLImageDataWriter(); w.SetFileName(name + '.vti'); w.SetInputData(img)
    assert w.Write() == 1
vp.astype(np.float32).tofile('vp.f32')
pts.tofile('pts.f32')
np.ascontiguousarray(vel[:, 2]).tofile('vel2.f32')
)");
    ASSERT_EQ(run.Status, 0) << run.Output;
    struct Case {
        const char* file;
        const char* array;
        int component;
        const char* expectedName; // as kept, "" when refused
        const char* dump;         // or the refusal's words
        bool cells;
    };
    // X cells start at 100 + 1.5 * 10 = 115, points at 100 + 1 * 10 = 110; Z cells start at 3 +
    // 2.5 * 0.5 = 4.25, points at 3 + 2 * 0.5 = 4. Component 2 of vel is kept under the name
    // vel_2.
    const Case cases[] = {
        {"first_scalar", "", -1, "vp", "vp.f32", true},
        {"active_points", "", -1, "pts", "pts.f32", false},
        {"first_scalar", "pts", -1, "pts", "pts.f32", false},
        {"first_scalar", "vel", 2, "vel_2", "vel2.f32", true},
        {"first_scalar", "vel", -1, "", "the array \"vel\" has 3 components: choose one (0 to 2)"},
        {"first_scalar", "vel", 3, "", "the array \"vel\" has 3 components, not a component 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.array + " " + std::to_string(c.component));
        CData3DEx v;
        VtiReadOptions o;
        o.ArrayName = c.array, o.Component = c.component;
        ExchangeResult r = ReadVtiFile(dir.File(std::string(c.file) + ".vti"), v, o);
        // An empty expected name marks a refusal, and the dump field then holds the words its
        // message must contain.
        if (!*c.expectedName) {
            EXPECT_FALSE(r.Ok());
            EXPECT_NE(r.Message.find(c.dump), std::string::npos) << r.Message;
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(v.ValueName, c.expectedName);
        EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File(c.dump))));
        EXPECT_EQ(v.NX, c.cells ? 4 : 5);
        EXPECT_EQ(v.StartX, c.cells ? 115.0f : 110.0f);
        EXPECT_EQ(v.StartZ, c.cells ? 4.25f : 4.0f);

        // Exported and read by VTK: the same kind of data over the same extent, origin and name.
        ASSERT_TRUE(WriteVtiFile(v, dir.File("out.vti")).Ok());
        // The script prints the kind of data, its name, the extent shifted to begin at 0, and the
        // first point's position (origin + extent start * spacing).
        PythonRun back = RunPython(dir, R"(
import vtk
for name in ('out',):
    r = vtk.vtkXMLImageDataReader(); r.SetFileName(name + '.vti'); r.Update()
    img = r.GetOutput()
    cells = img.GetCellData().GetScalars()
    data = cells if cells is not None else img.GetPointData().GetScalars()
    print(name, 'cells' if cells is not None else 'points', data.GetName(),
          *[e - img.GetExtent()[2 * (k // 2)] for k, e in enumerate(img.GetExtent())],
          *('%.9g' % (o + img.GetExtent()[2 * k] * s)
            for k, (o, s) in enumerate(zip(img.GetOrigin(), img.GetSpacing()))))
)");
        EXPECT_PYTHON_OK(back);
        // Both kinds give the same extent: 5 x 4 x 3 points, or 4 x 3 x 2 cells with 5 x 4 x 3
        // corner points. The first point is 110 in both too, since a cell export puts it half a
        // step (5) before the centre at 115.
        const std::string extent = c.cells ? "0 4 0 3 0 2" : "0 4 0 3 0 2";
        EXPECT_EQ(Field(back.Output, "out"), std::string(c.cells ? "cells " : "points ") +
                                                 c.expectedName + " " + extent + " 110 -20 4");
    }
}
