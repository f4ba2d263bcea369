// SEG-Y: round trips, segyio on Kalder's files, Kalder on the files of every case the field
// writes (segyio's, and hand-made rev 2 layouts segyio cannot write: segy_cases.py), and
// hostile files.
#include "ExchangeTestSupport.h"

#include "exchange/SegyFile.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace exchange_test;

namespace {

class SegyTest : public ::testing::Test {
protected:
    void TearDown() override { SetVolumeMemoryLimit(0); }

    TempDir dir;
    testing_support::HeadlessServices services;
};

} // namespace

TEST_F(SegyTest, WriteThenRead_KeepsExtentsStepsStartsAndEveryValue)
{
    CData3DEx v, back;
    MakeSample(v, 7, 5, 11);
    v.StartX = 0.1f; // no exact decimal: the finest scalar brings the same float back
    const std::string path = dir.File("k.sgy");
    ExchangeResult w = WriteSegyFile(v, path);
    ASSERT_TRUE(w.Ok()) << w.Message;
    EXPECT_TRUE(w.Notes.empty());
    EXPECT_EQ(ReadBytes(path).size(), 3600u + 35u * (240u + 11u * 4u));
    ExchangeResult r = ReadSegyFile(path, back);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_TRUE(r.Notes.empty());
    EXPECT_TRUE(SameValues(v, back));
    ExpectGeometry(v, back);
}

// Lines longer than one gathered row piece, sample counts off the plane blocks, and a reload
// into a volume that already holds the same extents.
TEST_F(SegyTest, WriteThenRead_KeepsEveryValueOfLongLinesAndOddTraceLengths)
{
    const int shapes[][3] = {{2500, 3, 19}, {17, 4, 1}, {1, 6, 33}, {4099, 1, 2}};
    CData3DEx back;
    for (const auto& s : shapes) {
        CData3DEx v;
        MakeSample(v, s[0], s[1], s[2]);
        const std::string path = dir.File("long.sgy");
        ASSERT_TRUE(WriteSegyFile(v, path).Ok());
        for (int pass = 0; pass < 2; ++pass) {
            ExchangeResult r = ReadSegyFile(path, back);
            ASSERT_TRUE(r.Ok()) << r.Message;
            EXPECT_TRUE(SameValues(v, back)) << s[0] << "x" << s[1] << "x" << s[2];
        }
    }
}

TEST_F(SegyTest, Segyio_ReadsKaldersCubeWithNumbersCoordinatesAndValues)
{
    CData3DEx v;
    MakeSample(v, 6, 4, 9);
    v.TitleZ = "Time", v.UnitZ = "ms";
    v.StepZ = 2.5f; // 2500 microseconds
    SegyWriteOptions o;
    o.FirstInline = 100, o.FirstCrossline = 20;
    ASSERT_TRUE(WriteSegyFile(v, dir.File("k.sgy"), o).Ok());
    PythonRun run = RunPython(dir, R"(
import struct, numpy as np, segyio
with segyio.open('k.sgy') as f:
    print('sorting', f.sorting == segyio.TraceSortingFormat.INLINE_SORTING, int(f.format))
    print('ilines', *f.ilines)
    print('xlines', *f.xlines)
    print('samples', len(f.samples), segyio.tools.dt(f), f.samples[1] - f.samples[0], f.samples[0])
    h = f.header[7]                      # inline 101, crossline 21
    s = h[segyio.TraceField.SourceGroupScalar]
    scale = (1.0 / -s) if s < 0 else (s if s > 0 else 1)
    print('trace7', h[segyio.TraceField.INLINE_3D], h[segyio.TraceField.CROSSLINE_3D],
          h[segyio.TraceField.CDP_X] * scale, h[segyio.TraceField.CDP_Y] * scale)
    print('rev', f.bin[segyio.BinField.SEGYRevision], f.bin[segyio.BinField.Format],
          h[segyio.TraceField.TraceIdentificationCode])
    print('text', f.text[0].decode('ascii', 'replace')[:40].rstrip())
    raw = open('k.sgy', 'rb').read(3600)
    print('order', struct.unpack('>I', raw[3296:3300])[0], raw[3500], raw[3501])
    cube = segyio.tools.cube(f)          # (inline, crossline, sample)
    np.ascontiguousarray(cube.transpose(2, 0, 1)).astype('<f4').tofile('cube.f32')
)");
    EXPECT_PYTHON_OK(run);
    EXPECT_EQ(Field(run.Output, "sorting"), "True 5");
    EXPECT_EQ(Field(run.Output, "ilines"), "100 101 102 103");
    EXPECT_EQ(Field(run.Output, "xlines"), "20 21 22 23 24 25");
    EXPECT_EQ(Field(run.Output, "samples"), "9 2500.0 2.5 5.0");
    EXPECT_EQ(Field(run.Output, "trace7"), "101 21 1025.0 -237.5");
    EXPECT_EQ(Field(run.Output, "rev"), "512 5 1"); // rev 2.0, IEEE floats, time data
    EXPECT_EQ(Field(run.Output, "order"), "16909060 2 0");
    EXPECT_EQ(Field(run.Output, "text"), "C 1 SEG-Y REV 2.0 WRITTEN BY KALDER");
    EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File("cube.f32"))));
}

TEST_F(SegyTest, ReadSegyFile_ReadsCubesSegyioWroteInIbmAndIeeeAndBothSortings)
{
    PythonRun run = RunPython(dir, R"(
import types
import numpy as np, segyio

def cube_layout(**fields):
    # What segyio.create reads of a new file's layout, with segyio's own defaults.
    return types.SimpleNamespace(iline=189, xline=193, offsets=[1], ext_headers=0, endian='big',
                                 **fields)

ils, xls, ns = [10, 12, 14], [5, 6, 7, 8], 6
z, y, x = np.meshgrid(np.arange(ns), np.arange(len(ils)), np.arange(len(xls)), indexing='ij')
# Values IBM floats hold exactly (integers and halves), so both formats give them back as they are.
cube = (100 * z + 10 * y + x + 0.5 - 300).astype(np.float32)
cube.tofile('expected.f32')
for fmt in (1, 5):
    for sorting in ('il', 'xl'):
        layout = cube_layout(ilines=ils, xlines=xls, samples=list(range(ns)), format=fmt,
                             sorting=2 if sorting == 'il' else 1)
        name = 'f%d_%s.sgy' % (fmt, sorting)
        with segyio.create(name, layout) as f:
            order = [(i, j) for i in range(len(ils)) for j in range(len(xls))]
            if sorting == 'xl':
                order = [(i, j) for j in range(len(xls)) for i in range(len(ils))]
            for t, (i, j) in enumerate(order):
                f.header[t] = {segyio.TraceField.INLINE_3D: ils[i],
                               segyio.TraceField.CROSSLINE_3D: xls[j],
                               segyio.TraceField.SourceGroupScalar: -100,
                               segyio.TraceField.CDP_X: int(round((500.0 + 12.5 * j) * 100)),
                               segyio.TraceField.CDP_Y: int(round((-20.0 + 30.0 * i) * 100)),
                               segyio.TraceField.DelayRecordingTime: 8,
                               segyio.TraceField.TRACE_SAMPLE_INTERVAL: 4000}
                f.trace[t] = cube[:, i, j]
            f.bin.update(hdt=4000, hns=ns, format=fmt)
# A 2D line: one inline, no coordinates.
layout = cube_layout(ilines=[1], xlines=[1, 2, 3, 4, 5], samples=range(3), format=5, sorting=2)
with segyio.create("line.sgy", layout) as f:
    for t in range(5):
        f.header[t] = {segyio.TraceField.INLINE_3D: 1, segyio.TraceField.CROSSLINE_3D: t + 1}
        f.trace[t] = np.arange(3, dtype=np.float32) + 10 * t
    f.bin.update(hdt=1000, hns=3)
print('ok')
)");
    ASSERT_EQ(run.Status, 0) << run.Output;
    const std::vector<float> expected = ReadFloats(dir.File("expected.f32"));
    for (std::string name : {"f1_il", "f1_xl", "f5_il", "f5_xl"}) {
        SCOPED_TRACE(name);
        CData3DEx v;
        ExchangeResult r = ReadSegyFile(dir.File(name + ".sgy"), v);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(v.NX, 4);
        EXPECT_EQ(v.NY, 3);
        EXPECT_EQ(v.NZ, 6);
        EXPECT_EQ(v.StepX, 12.5f);
        EXPECT_EQ(v.StepY, 30.0f);
        EXPECT_EQ(v.StepZ, 4.0f);
        EXPECT_EQ(v.StartX, 500.0f);
        EXPECT_EQ(v.StartY, -20.0f);
        EXPECT_EQ(v.StartZ, 8.0f);
        EXPECT_TRUE(SameAsDump(v, expected));
    }
    CData3DEx line;
    SegyReadOptions o;
    o.StepX = 6.25f;
    ExchangeResult r = ReadSegyFile(dir.File("line.sgy"), line, o);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(line.NX, 5);
    EXPECT_EQ(line.NY, 1);
    EXPECT_EQ(line.NZ, 3);
    EXPECT_EQ(line.StepX, 6.25f); // no coordinates in the headers: from the options
    EXPECT_EQ(line.StepZ, 1.0f);
    EXPECT_EQ(line.Values[2][0][4], 42.0f);
}

TEST_F(SegyTest, ReadSegyFile_RefusesHostileFilesAndLeavesTheVolumeUntouched)
{
    CData3DEx sample;
    MakeSample(sample, 4, 3, 5);
    ASSERT_TRUE(WriteSegyFile(sample, dir.File("good.sgy")).Ok());
    const std::vector<unsigned char> good = ReadBytes(dir.File("good.sgy"));
    const std::size_t trace = 240 + 5 * 4;
    auto put = [&](const std::string& name, std::vector<unsigned char> b) {
        WriteBytes(dir.File(name), b.data(), b.size());
    };
    auto setInt = [](std::vector<unsigned char>& b, std::size_t at, std::int32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * (n - 1 - i)));
    };
    // Half a trace more: not a whole number of traces.
    std::vector<unsigned char> b = good;
    b.resize(b.size() + trace / 2);
    put("partial.sgy", b);
    // Trace 6 claims inline 3: it lies where trace 10 does.
    b = good;
    setInt(b, 3600 + 5 * trace + 188, 3, 4);
    put("order.sgy", b);
    // Line numbers at both ends of 32 bits: a grid of 2^32 by 2^32 cells is not made.
    b = good;
    setInt(b, 3600 + 188, INT32_MIN, 4);
    setInt(b, 3600 + trace + 188, INT32_MAX, 4);
    setInt(b, 3600 + 2 * trace + 192, INT32_MIN, 4);
    setInt(b, 3600 + 3 * trace + 192, INT32_MAX, 4);
    put("hugenumbers.sgy", b);
    // Two inlines 2^32 - 1 apart: a step no 32-bit line number can take.
    b = good;
    for (int t = 0; t < 12; ++t)
        setInt(b, 3600 + static_cast<std::size_t>(t) * trace + 188, t < 4 ? INT32_MIN : INT32_MAX,
               4);
    put("hugestep.sgy", b);
    // Format code 4 (fixed point with gain), and a code that is no format either way round.
    b = good;
    setInt(b, 3224, 4, 2);
    put("format4.sgy", b);
    b = good;
    b[3224] = 0x13, b[3225] = 0x13;
    put("format4883.sgy", b);
    // No samples anywhere.
    b = good;
    setInt(b, 3220, 0, 2);
    for (int t = 0; t < 12; ++t)
        setInt(b, 3600 + static_cast<std::size_t>(t) * trace + 114, 0, 2);
    put("nosamples.sgy", b);
    // Shorter than the headers.
    put("short.sgy", std::vector<unsigned char>(good.begin(), good.begin() + 2000));
    // Extended headers beyond the file (and no rev 2 first-trace offset to override them).
    b = good;
    setInt(b, 3504, 30000, 2);
    for (std::size_t i = 3520; i < 3528; ++i)
        b[i] = 0;
    put("extended.sgy", b);

    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"partial.sgy", "not a whole number of traces"},
        {"order.sgy", "traces 6 and 10 both lie at inline 3, crossline 2"},
        {"hugenumbers.sgy", "spread 12 traces over a grid of 4294967296 inlines"},
        {"hugestep.sgy", "step by 4294967295 and 1"},
        {"format4.sgy", "format code 4"},
        {"format4883.sgy", "format code 4883"},
        {"nosamples.sgy", "0 samples"},
        {"short.sgy", "shorter than the SEG-Y headers"},
        {"extended.sgy", "no whole trace"},
        {"absent.sgy", "absent.sgy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CData3DEx v, reference;
        MakeSample(v, 4, 3, 2);
        MakeSample(reference, 4, 3, 2);
        ExchangeResult r = ReadSegyFile(dir.File(c.file), v);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Message.find(c.file), std::string::npos) << r.Message;
        EXPECT_NE(r.Message.find(c.expected), std::string::npos) << r.Message;
        EXPECT_TRUE(SameValues(v, reference));
        ExpectGeometry(v, reference);
    }
}

TEST_F(SegyTest, ReadSegyFile_RefusesACubeLargerThanMemory)
{
    CData3DEx sample, v;
    MakeSample(sample, 64, 64, 64, false);
    ASSERT_TRUE(WriteSegyFile(sample, dir.File("big.sgy")).Ok());
    SetVolumeMemoryLimit(256 * 1024);
    MakeSample(v, 4, 3, 2);
    ExchangeResult r = ReadSegyFile(dir.File("big.sgy"), v);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Message.find("does not fit in the memory"), std::string::npos) << r.Message;
    EXPECT_EQ(v.NX, 4);
}

// What the 16-bit fields cannot hold for every reader goes to the rev 2 fields, said so; an
// interval of 0 is refused and leaves the old file.
TEST_F(SegyTest, WriteSegyFile_RefusesOrMovesToRev2WhatThe16BitFieldsCannotHold)
{
    CData3DEx big, back;
    MakeSample(big, 2, 1, 40000);
    big.UnitZ = "ms", big.StepZ = 40.0f; // 40000 microseconds
    ExchangeResult w = WriteSegyFile(big, dir.File("big.sgy"));
    ASSERT_TRUE(w.Ok()) << w.Message;
    ASSERT_EQ(w.Notes.size(), 2u);
    EXPECT_NE(w.Notes[0].find("interval 40000 was written in the rev 2 extended sample interval"),
              std::string::npos)
        << w.Notes[0];
    EXPECT_NE(w.Notes[1].find("NZ = 40000 is more than the 32767 samples"), std::string::npos)
        << w.Notes[1];
    PythonRun run = RunPython(dir, R"(
import struct
b = open('big.sgy', 'rb').read(3600 + 240)
print('fields', *struct.unpack('>HH', b[3216:3218] + b[3220:3222]),
      struct.unpack('>i', b[3268:3272])[0], struct.unpack('>d', b[3272:3280])[0],
      *struct.unpack('>HH', b[3600 + 114:3600 + 118]))
)");
    EXPECT_PYTHON_OK(run);
    EXPECT_EQ(Field(run.Output, "fields"), "0 0 40000 40000.0 0 0");
    ExchangeResult r = ReadSegyFile(dir.File("big.sgy"), back);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_TRUE(SameValues(big, back));
    EXPECT_EQ(back.StepZ, 40.0f);

    CData3DEx v;
    MakeSample(v, 3, 2, 2);
    v.StepZ = 0.0f; // no interval at all
    const std::string path = dir.File("keep.sgy");
    WriteText(path, "old");
    r = WriteSegyFile(v, path);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.Message.find("sample interval StepZ = 0"), std::string::npos) << r.Message;
    EXPECT_EQ(testing_support::ReadWholeFile(path), "old");
}

namespace {

enum class Expected { Exact, Note, Refused };

// One file of segy_cases.py read one way: what Kalder must make of it.
struct ReadCase {
    const char* file;
    Expected outcome;
    const char* text = ""; // in the note or the refusal (after the file's name)
    int inlineByte = 189, crosslineByte = 193;
    std::optional<int> offset = std::nullopt;
    SampleDomain domain = SampleDomain::FromFile;
    const char* zTitle = "Time";
    const char* zUnit = "ms";
};

// "NX NY NZ StepX StepY StepZ StartX StartY StartZ" as the script printed them.
void ExpectGrid(const CData3D& v, const std::string& line)
{
    std::istringstream in(line);
    int n[3] = {};
    double g[6] = {};
    in >> n[0] >> n[1] >> n[2] >> g[0] >> g[1] >> g[2] >> g[3] >> g[4] >> g[5];
    ASSERT_FALSE(in.fail()) << line;
    EXPECT_EQ(v.NX, n[0]);
    EXPECT_EQ(v.NY, n[1]);
    EXPECT_EQ(v.NZ, n[2]);
    const float got[6] = {v.StepX, v.StepY, v.StepZ, v.StartX, v.StartY, v.StartZ};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(got[i], static_cast<float>(g[i])) << "steps and starts " << line;
}

} // namespace

// Every case of the table is written by segyio where it can write it, else byte by byte to the
// documented rev 2 layout (segy_cases.py), and read back by segyio or numpy as the reference:
// the values must match cell by cell, the grid the reference's, and notes and refusals must say
// what they say.
TEST_F(SegyTest, ReadSegyFile_ReadsEveryFieldCaseAsTheReferenceReadersDo)
{
    PythonRun run = RunPython(
        dir, testing_support::ReadWholeFile(KALDER_TEST_SOURCE_DIR "/exchange/segy_cases.py"));
    ASSERT_EQ(run.Status, 0) << run.Output;
    const SampleDomain time = SampleDomain::Time, depth = SampleDomain::Depth;
    const ReadCase cases[] = {
        // Little-endian, the 4-byte formats segyio writes; a delay of 10000 with scalar -10.
        {"le_fmt5", Expected::Exact},
        {"le_fmt1", Expected::Exact},
        {"le_fmt2", Expected::Exact},
        // Rev 2 formats, big- and little-endian.
        {"fmt6", Expected::Exact},
        {"fmt6_le", Expected::Exact},
        {"fmt7", Expected::Exact},
        {"fmt7_le", Expected::Exact},
        {"fmt9", Expected::Exact},
        {"fmt9_le", Expected::Exact},
        {"fmt10", Expected::Exact},
        {"fmt10_le", Expected::Exact},
        {"fmt11", Expected::Exact},
        {"fmt11_le", Expected::Exact},
        {"fmt12", Expected::Exact},
        {"fmt12_le", Expected::Exact},
        {"fmt15", Expected::Exact},
        {"fmt15_le", Expected::Exact},
        {"fmt16", Expected::Exact},
        {"fmt16_le", Expected::Exact},
        // Counts beyond 32767, rev 2 extended count and interval, headers of every shape.
        {"s60000", Expected::Exact},
        {"rev2_extended", Expected::Exact},
        {"extra_headers", Expected::Exact},
        {"trailer", Expected::Exact},
        {"first_trace", Expected::Exact},
        {"endtext", Expected::Exact},
        // Numbers running down, numbers at other bytes, one offset of a pre-stack file.
        {"descending", Expected::Exact},
        {"bytes9_21", Expected::Exact, "", 9, 21},
        {"prestack", Expected::Exact, "", 189, 193, 200},
        {"rotated", Expected::Exact},
        {"arbitrary", Expected::Exact},
        // The domain: declared by the file, or told.
        {"depth", Expected::Exact, "", 189, 193, std::nullopt, SampleDomain::FromFile, "Depth",
         "m"},
        {"le_fmt5", Expected::Exact, "", 189, 193, std::nullopt, depth, "Depth", "m"},
        {"depth", Expected::Exact, "", 189, 193, std::nullopt, time},
        // Read, and said so.
        {"missing", Expected::Note,
         "3 of the grid's 12 traces (3 inlines by 4 crosslines) are "
         "missing; their cells were set to NaN"},
        {"oddscalar", Expected::Note, "the time scalar (bytes 215-216) is 7"},
        {"unnumbered", Expected::Note,
         "every trace has inline 0 and crossline 0 at bytes 189 and "
         "193; the 4 traces were read as one line in file order"},
        // Without numbers at the chosen bytes: a line in file order, whatever other bytes hold.
        {"bytes9_21_line", Expected::Note,
         "every trace has inline 0 and crossline 0 at bytes 189 and 193; the 12 traces were read "
         "as one line in file order; bytes 9 and 21 number a grid of 3 inlines by 4 crosslines: "
         "choose those bytes to read that grid."},
        {"shots", Expected::Note,
         "the 12 traces were read as one line in file order; bytes 9 and 13 number a grid of 3 "
         "inlines by 4 crosslines"},
        {"channels", Expected::Note, "the 12 traces were read as one line in file order; bytes 13"},
        // Written by other programs: the EndText stanza in any case and spacing, a count of
        // additional headers in bytes 3507-3508 alone.
        {"endtext_spaced", Expected::Exact},
        {"endtext_ascii", Expected::Exact},
        {"extra_65536", Expected::Note,
         "the number of additional trace headers (bytes 3507-3510) is 65536, which the file's "
         "length does not fit; it was read as 1 additional trace header, which it fits."},
        {"extra_131072", Expected::Note,
         "is 131072, which the file's length does not fit; it was read as 2 additional trace "
         "headers, which"},
        {"textual_65536", Expected::Note,
         "is 65536, which the file's length does not fit; it was read as 1 extended textual "
         "header, counted in bytes 3505-3508, and no additional trace headers, which it fits."},
        // Refused, saying why.
        {"format4_le", Expected::Refused,
         "the sample format code 4 is not read: 4-byte fixed point with gain, obsolete since rev "
         "1; the file is little-endian"},
        {"seismic_unix", Expected::Refused,
         "it is a Seismic Unix file: 12 traces of 5 samples, each a 240-byte trace header and "
         "its samples, with none of SEG-Y's 3600 bytes of file headers"},
        {"prestack", Expected::Refused,
         "traces 1 and 2 both lie at inline 10, crossline 5, with "
         "the offsets 100 and 200 (bytes 37-40): a pre-stack file; "
         "choose one offset of 100, 200"},
        {"prestack", Expected::Refused, "no trace has the offset 300 (bytes 37-40)", 189, 193, 300},
        {"sparse", Expected::Refused,
         "spread 12 traces over a grid of 12 inlines (0 to 11) by 12 "
         "crosslines (0 to 11)"},
        {"delays", Expected::Refused,
         "traces start at different times (delay 0, scalar 0 in "
         "trace 1; 8, 0 in trace 9)"},
        {"no_endtext", Expected::Refused, "end without a \"((SEG: EndText))\" stanza"},
        {"format4", Expected::Refused, "the sample format code 4 is not read"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.file);
        CData3DEx v, untouched;
        MakeSample(v, 3, 2, 2);
        MakeSample(untouched, 3, 2, 2);
        SegyReadOptions o;
        o.InlineByte = c.inlineByte, o.CrosslineByte = c.crosslineByte;
        o.Offset = c.offset, o.Domain = c.domain;
        const std::string path = dir.File(std::string(c.file) + ".sgy");
        ExchangeResult r = ReadSegyFile(path, v, o);
        if (c.outcome == Expected::Refused) {
            EXPECT_FALSE(r.Ok());
            EXPECT_NE(r.Message.find("\"" + path + "\""), std::string::npos) << r.Message;
            EXPECT_NE(r.Message.find(c.text), std::string::npos) << r.Message;
            EXPECT_TRUE(SameValues(v, untouched));
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.Message;
        if (c.outcome == Expected::Exact) {
            EXPECT_TRUE(r.Notes.empty()) << r.Notes[0];
        } else {
            ASSERT_EQ(r.Notes.size(), 1u);
            EXPECT_NE(r.Notes[0].find(c.text), std::string::npos) << r.Notes[0];
        }
        EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File(std::string(c.file) + ".f32"))));
        ExpectGrid(v, Field(run.Output, std::string("geom ") + c.file));
        EXPECT_EQ(v.TitleZ, c.zTitle);
        EXPECT_EQ(v.UnitZ, c.zUnit);
    }
    // Named .su, a Seismic Unix file goes to the SEG-Y reader, which names it; the reader's
    // refusal is the one above.
    EXPECT_EQ(FormatFromContent(dir.File("seismic_unix.su")), ExchangeFormat::Segy);
    EXPECT_EQ(FormatFromContent(dir.File("seismic_unix.sgy")), ExchangeFormat::Unknown);
}

// The survey a file describes is kept with the volume: the first line numbers and their steps,
// and for a rotated survey its origin and azimuth, shown against what the reference measured.
TEST_F(SegyTest, ReadSegyFile_KeepsTheSurveysNumbersAndPlaceOnTheMap)
{
    PythonRun run = RunPython(
        dir, testing_support::ReadWholeFile(KALDER_TEST_SOURCE_DIR "/exchange/segy_cases.py"));
    ASSERT_EQ(run.Status, 0) << run.Output;
    CData3DEx v;
    ASSERT_TRUE(ReadSegyFile(dir.File("descending.sgy"), v).Ok());
    EXPECT_EQ(v.Source.FirstInline, 14);
    EXPECT_EQ(v.Source.InlineStep, -2);
    EXPECT_EQ(v.Source.FirstCrossline, 8);
    EXPECT_EQ(v.Source.CrosslineStep, -1);
    EXPECT_EQ(v.Source.Georeferenced, 0); // no coordinates

    ASSERT_TRUE(ReadSegyFile(dir.File("rotated.sgy"), v).Ok());
    std::istringstream place(Field(run.Output, "place rotated"));
    double x0 = 0, y0 = 0, azimuth = 0, bx = 0, by = 0;
    place >> x0 >> y0 >> azimuth >> bx >> by;
    EXPECT_EQ(v.Source.Georeferenced, 1);
    EXPECT_DOUBLE_EQ(v.Source.OriginX, x0);
    EXPECT_DOUBLE_EQ(v.Source.OriginY, y0);
    EXPECT_NEAR(v.Source.Azimuth, azimuth, 1e-6);
    EXPECT_EQ(v.Source.Mirrored, 0);
    EXPECT_EQ(v.Source.FirstInline, 10);
    EXPECT_EQ(v.Source.InlineStep, 2);
    EXPECT_EQ(v.StartX, 0.0f); // rotated: local distances from the origin
    EXPECT_EQ(v.StartY, 0.0f);
}

// Kalder's exports as segyio reads them: the domain in the trace identification code and the
// interval's units, the delay with its time scalar, an interval of no whole microseconds in the
// rev 2 extended interval, and a rotated survey's coordinates and numbers written back.
TEST_F(SegyTest, WriteSegyFile_StatesItsDomainAndWritesTheSurveyBack)
{
    PythonRun cases = RunPython(
        dir, testing_support::ReadWholeFile(KALDER_TEST_SOURCE_DIR "/exchange/segy_cases.py"));
    ASSERT_EQ(cases.Status, 0) << cases.Output;
    struct WriteCase {
        const char* name;
        const char* unitZ;
        float stepZ, startZ;
        const char* fields; // trace id, 16-bit interval, delay, time scalar, extended interval
        const char* note;   // "" when none
    };
    const WriteCase table[] = {
        {"time", "ms", 4.0f, 5.0f, "1 4000 5 1 0.0", ""},
        {"seconds", "s", 0.004f, 0.5f, "1 4000 500 1 0.0", ""},
        {"fine", "ms", 0.0025f, 2.5f, "1 0 25 -10 2.5", "rev 2 extended sample interval"},
        {"depth", "m", 10.0f, 2.5f, "25 10 25 -10 0.0", ""},
        {"depthkm", "km", 0.0125f, 0.1f, "25 0 100 1 12.5", "Z in km was written in metres"},
    };
    for (const WriteCase& c : table) {
        SCOPED_TRACE(c.name);
        CData3DEx v, back;
        MakeSample(v, 4, 3, 6);
        v.UnitZ = c.unitZ, v.StepZ = c.stepZ, v.StartZ = c.startZ;
        const std::string path = dir.File(std::string(c.name) + ".sgy");
        ExchangeResult w = WriteSegyFile(v, path);
        ASSERT_TRUE(w.Ok()) << w.Message;
        if (*c.note) {
            ASSERT_FALSE(w.Notes.empty());
            EXPECT_NE(w.Notes[0].find(c.note), std::string::npos) << w.Notes[0];
        } else {
            EXPECT_TRUE(w.Notes.empty()) << w.Notes[0];
        }
        PythonRun run = RunPython(dir, R"(
import struct, sys, numpy as np, segyio
TF = segyio.TraceField
with segyio.open(sys.argv[1]) as f:
    h = f.header[5]
    ext = struct.unpack('>d', open(sys.argv[1], 'rb').read(3600)[3272:3280])[0]
    print('fields', h[TF.TraceIdentificationCode], f.bin[segyio.BinField.Interval],
          h[TF.DelayRecordingTime], h[TF.ScalarTraceHeader], ext)
    np.ascontiguousarray(segyio.tools.cube(f).transpose(2, 0, 1)).astype('<f4').tofile('w.f32')
)",
                                  path);
        EXPECT_PYTHON_OK(run);
        EXPECT_EQ(Field(run.Output, "fields"), c.fields);
        EXPECT_TRUE(SameAsDump(v, ReadFloats(dir.File("w.f32"))));
        // Kalder reads its own file back in the same domain, steps and starts exact.
        ExchangeResult r = ReadSegyFile(path, back);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(back.TitleZ,
                  std::string(c.unitZ) == "ms" || std::string(c.unitZ) == "s" ? "Time" : "Depth");
        const float scale = std::string(c.unitZ) == "s" || std::string(c.unitZ) == "km" ? 1000 : 1;
        EXPECT_EQ(back.StepZ, static_cast<float>(static_cast<double>(c.stepZ) * scale));
        EXPECT_EQ(back.StartZ, static_cast<float>(static_cast<double>(c.startZ) * scale));
        EXPECT_TRUE(SameValues(v, back));
    }

    // A rotated survey goes out where it came from: every trace's coordinates and numbers.
    CData3DEx rotated;
    ASSERT_TRUE(ReadSegyFile(dir.File("rotated.sgy"), rotated).Ok());
    ASSERT_TRUE(WriteSegyFile(rotated, dir.File("rotated_out.sgy")).Ok());
    PythonRun run = RunPython(dir, R"(
import numpy as np, segyio
TF = segyio.TraceField
def survey(name):
    with segyio.open(name, ignore_geometry=True) as f:
        return np.array([[h[TF.INLINE_3D], h[TF.CROSSLINE_3D],
                          h[TF.CDP_X] / -h[TF.SourceGroupScalar],
                          h[TF.CDP_Y] / -h[TF.SourceGroupScalar]] for h in f.header])
a, b = survey('rotated.sgy'), survey('rotated_out.sgy')
print('numbers', np.array_equal(a[:, :2], b[:, :2]))
print('offset %.3f' % np.abs(a[:, 2:] - b[:, 2:]).max())
)");
    EXPECT_PYTHON_OK(run);
    EXPECT_EQ(Field(run.Output, "numbers"), "True");
    // Within the input's centimetres: the grid is the mean over whole lines.
    EXPECT_LE(std::stod(Field(run.Output, "offset")), 0.02);
}
