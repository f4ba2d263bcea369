// The SEG-Y writer of SegyFile.h: rev 2.0, big-endian IEEE floats, one trace per cell column.
#include "exchange/SegyFile.h"

#include "exchange/SegyText.h"
#include "exchange/ValueRows.h"
#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <segyio/segy.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using platform::BinaryFile;
using platform::Format;

namespace {

// Samples per tile of the gather of traces from planes.
constexpr int Tile = 16;
// The largest count and interval the 16-bit fields are given: rev 2 reads them unsigned, but rev 1
// readers (segyio among them) take them as signed and would see 40000 as -25536. Larger ones go to
// the rev 2 extended fields, with 0 in the 16-bit ones.
constexpr int Largest16 = 32767;
constexpr int TimeTraceId = 1, DepthTraceId = 25; // rev 2 trace identification codes

std::string Lower(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The decimal a float stands for ("0.0025", not 0.0024999999441206455), as a double.
double Decimal(float value)
{
    return std::strtod(FloatText(value).c_str(), nullptr);
}

// A product of decimals without the binary noise of the multiplication (2.5, not 2.4999...).
double Tidy(double value)
{
    return std::strtod(Format("%.12g", value).c_str(), nullptr);
}

// The unit vector at an azimuth (degrees clockwise from map north), exact at right angles.
void UnitAt(double azimuth, double& x, double& y)
{
    const double a = std::fmod(std::fmod(azimuth, 360.0) + 360.0, 360.0);
    if (a == 0 || a == 90 || a == 180 || a == 270) {
        const int q = static_cast<int>(a) / 90;
        x = q == 1 ? 1 : q == 3 ? -1 : 0;
        y = q == 0 ? 1 : q == 2 ? -1 : 0;
        return;
    }
    x = std::sin(a * M_PI / 180.0);
    y = std::cos(a * M_PI / 180.0);
}

// The header fields a cube is written with, checked against what the fields can hold.
struct CubeFields {
    bool Depth = false;
    double Interval = 0; // microseconds, or metres (feet) for depth
    int Interval16 = 0;  // the 16-bit field: Interval when whole and up to Largest16, else 0
    int Measurement = 0; // 1 metres, 2 feet
    int Delay = 0, DelayScalar = 1;
    int Divisor = 1; // coordinates are stored multiplied by it
    int FirstInline = 1, InlineStep = 1, FirstCrossline = 1, CrosslineStep = 1;
    // Map coordinates of the trace of cell (x, y): Origin + x AlongX + y AlongY.
    double OriginX = 0, OriginY = 0;
    double AlongX[2] = {0, 0}, AlongY[2] = {0, 0};

    double MapX(int x, int y) const { return OriginX + x * AlongX[0] + y * AlongY[0]; }
    double MapY(int x, int y) const { return OriginY + x * AlongX[1] + y * AlongY[1]; }
};

// The sample interval in the header's units: microseconds for time, metres or feet for depth.
std::string PlanInterval(const CData3D& v, SampleDomain domain, const std::string& path,
                         CubeFields& c, std::vector<std::string>& notes)
{
    c.Depth = domain == SampleDomain::Depth;
    const std::string unit = Lower(v.UnitZ);
    double scale = 1;
    const char* named = "metres";
    if (!c.Depth) {
        scale = unit == "s" ? 1.0e6 : 1000.0;
        named = "microseconds";
    } else if (unit == "km") {
        scale = 1000;
        notes.push_back(
            Format("\"%s\": Z in km was written in metres (interval and delay).", path.c_str()));
    } else if (unit == "ft") {
        named = "feet";
    } else if (unit != "m") {
        notes.push_back(Format("\"%s\": the Z unit \"%s\" is not a length SEG-Y knows (m, ft): "
                               "the interval and delay were written as metres.",
                               path.c_str(), v.UnitZ.c_str()));
    }
    c.Measurement = c.Depth                  ? (unit == "ft" ? 2 : 1)
                    : Lower(v.UnitX) == "ft" ? 2
                    : Lower(v.UnitX) == "m"  ? 1
                                             : 0;
    c.Interval = Tidy(Decimal(v.StepZ) * scale);
    if (!(c.Interval > 0) || !std::isfinite(c.Interval))
        return Format("the sample interval StepZ = %g cannot be written",
                      static_cast<double>(v.StepZ));
    if (c.Interval == std::nearbyint(c.Interval) && c.Interval <= Largest16) {
        c.Interval16 = static_cast<int>(c.Interval);
    } else {
        notes.push_back(Format("\"%s\": StepZ = %s is not a whole number of %s up to 32767: the "
                               "interval %.12g was written in the rev 2 extended sample interval "
                               "(bytes 3273-3280), which rev 1 readers do not see; the 16-bit "
                               "interval is 0.",
                               path.c_str(), FloatText(v.StepZ).c_str(), named, c.Interval));
    }
    return {};
}

// StartZ as the 16-bit delay and its power-of-ten time scalar: exact when some scalar holds it,
// else the nearest the finest scalar can hold, and said so.
void PlanDelay(const CData3D& v, const std::string& path, CubeFields& c,
               std::vector<std::string>& notes)
{
    const std::string unit = Lower(v.UnitZ);
    const double wanted = Tidy(Decimal(v.StartZ) * (unit == "s" || unit == "km" ? 1000.0 : 1.0));
    const int powers[5] = {1, 10, 100, 1000, 10000};
    auto exact = [](double d) {
        return std::fabs(d - std::nearbyint(d)) <= 1e-9 * std::max(1.0, std::fabs(d));
    };
    for (int p : powers) // divided: finer steps
        if (const double d = Tidy(wanted * p); exact(d) && std::fabs(d) <= 32767) {
            c.Delay = static_cast<int>(std::nearbyint(d)), c.DelayScalar = p == 1 ? 1 : -p;
            return;
        }
    for (int p : powers) // multiplied: longer delays
        if (const double d = Tidy(wanted / p); exact(d) && std::fabs(d) <= 32767) {
            c.Delay = static_cast<int>(std::nearbyint(d)), c.DelayScalar = p;
            return;
        }
    int p = 10000;
    while (p > 1 && std::fabs(wanted * p) > 32767)
        p /= 10;
    double d = std::nearbyint(wanted * p);
    c.DelayScalar = p == 1 ? 1 : -p;
    if (std::fabs(d) > 32767) { // beyond the field even whole: the coarsest multiplier
        d = std::clamp(std::nearbyint(wanted / 10000), -32767.0, 32767.0);
        c.DelayScalar = 10000;
    }
    c.Delay = static_cast<int>(d);
    const double written = c.DelayScalar > 0 ? d * c.DelayScalar : d / -c.DelayScalar;
    notes.push_back(Format("\"%s\": StartZ = %s was written as the delay %d with the time scalar "
                           "%d (%.12g).",
                           path.c_str(), FloatText(v.StartZ).c_str(), c.Delay, c.DelayScalar,
                           written));
}

// Where every trace lies on the map: the survey's place when the volume came from one, else
// Start + i Step along map x and y.
void PlanCoordinates(const CData3D& v, CubeFields& c)
{
    const GridSource& s = v.Source;
    if (s.Georeferenced) {
        double ax = 1, ay = 0;
        UnitAt(s.Azimuth, ax, ay);
        // +Y 90 degrees anticlockwise of +X on the map, clockwise when mirrored.
        const double bx = s.Mirrored ? ay : -ay, by = s.Mirrored ? -ax : ax;
        c.OriginX = s.OriginX, c.OriginY = s.OriginY;
        c.AlongX[0] = ax * v.StepX, c.AlongX[1] = ay * v.StepX;
        c.AlongY[0] = bx * v.StepY, c.AlongY[1] = by * v.StepY;
        return;
    }
    c.OriginX = v.StartX, c.OriginY = v.StartY;
    c.AlongX[0] = v.StepX, c.AlongY[1] = v.StepY;
}

// The decimal scalar for coordinates: the coarsest divisor (1, 10, ..., 10000) that holds every
// coordinate exactly, else the finest that keeps them inside 32 bits. 0 when even whole units
// overflow.
int CoordinateDivisor(const CData3D& v, const CubeFields& c)
{
    const auto each = [&](const std::function<bool(double)>& f) {
        for (int y = 0; y < v.NY; ++y)
            for (int x = 0; x < v.NX; ++x)
                if (!f(c.MapX(x, y)) || !f(c.MapY(x, y)))
                    return false;
        return true;
    };
    double largest = 0;
    each([&](double m) {
        largest = std::max(largest, std::fabs(m));
        return true;
    });
    int finest = 0;
    for (int d : {1, 10, 100, 1000, 10000}) {
        if (largest * d > 2147483647.0)
            break;
        finest = d;
        if (each([&](double m) { return m * d == std::nearbyint(m * d); }))
            return d;
    }
    return finest;
}

std::string PlanNumbers(const CData3D& v, const SegyWriteOptions& o, CubeFields& c)
{
    c.FirstInline = o.FirstInline.value_or(v.Source.FirstInline);
    c.FirstCrossline = o.FirstCrossline.value_or(v.Source.FirstCrossline);
    c.InlineStep = v.Source.InlineStep, c.CrosslineStep = v.Source.CrosslineStep;
    const std::int64_t lastInline = c.FirstInline + std::int64_t{v.NY - 1} * c.InlineStep;
    const std::int64_t lastCrossline = c.FirstCrossline + std::int64_t{v.NX - 1} * c.CrosslineStep;
    if (lastInline > INT32_MAX || lastInline < INT32_MIN || lastCrossline > INT32_MAX ||
        lastCrossline < INT32_MIN)
        return Format("the line numbers from inline %d and crossline %d do not fit 32 bits",
                      c.FirstInline, c.FirstCrossline);
    return {};
}

std::string PlanCube(const CData3D& v, const SegyWriteOptions& o, const std::string& path,
                     CubeFields& c, std::vector<std::string>& notes)
{
    const SampleDomain domain = o.Domain == SampleDomain::FromFile ? SegyDomainOf(v) : o.Domain;
    if (std::string error = PlanInterval(v, domain, path, c, notes); !error.empty())
        return error;
    if (v.NZ > Largest16)
        notes.push_back(Format("\"%s\": NZ = %d is more than the 32767 samples rev 1 readers take: "
                               "written in the rev 2 extended count (bytes 3269-3272), with 0 in "
                               "the 16-bit counts.",
                               path.c_str(), v.NZ));
    PlanDelay(v, path, c, notes);
    PlanCoordinates(v, c);
    c.Divisor = CoordinateDivisor(v, c);
    if (c.Divisor == 0)
        return "the coordinates do not fit the header's 32-bit fields";
    return PlanNumbers(v, o, c);
}

std::vector<std::string> TextLines(const CData3D& v, const CubeFields& c)
{
    const char* zUnit = !c.Depth ? "MICROSECONDS" : c.Measurement == 2 ? "FEET" : "METRES";
    std::vector<std::string> lines = {
        "SEG-Y REV 2.0 WRITTEN BY KALDER",
        Format("NX %d CROSSLINES, NY %d INLINES, NZ %d SAMPLES PER TRACE", v.NX, v.NY, v.NZ),
        Format("SAMPLE AXIS %s (TRACE ID %d), INTERVAL %.12g %s", c.Depth ? "DEPTH" : "TIME",
               c.Depth ? DepthTraceId : TimeTraceId, c.Interval, zUnit),
        Format("DELAY BYTES 109 %d, TIME SCALAR BYTES 215 %d", c.Delay, c.DelayScalar),
        Format("STEP X %s Y %s Z %s %s", FloatText(v.StepX).c_str(), FloatText(v.StepY).c_str(),
               FloatText(v.StepZ).c_str(), v.UnitZ.c_str()),
        Format("START X %s Y %s Z %s", FloatText(v.StartX).c_str(), FloatText(v.StartY).c_str(),
               FloatText(v.StartZ).c_str()),
        Format("INLINE BYTES 189 AND 9 FROM %d BY %d, CROSSLINE BYTES 193 AND 21 FROM %d BY %d",
               c.FirstInline, c.InlineStep, c.FirstCrossline, c.CrosslineStep),
        Format("CDP X Y BYTES 181 185, SOURCE X Y BYTES 73 77, SCALAR BYTE 71 = %d",
               c.Divisor == 1 ? 1 : -c.Divisor),
        "SAMPLES 4-BYTE IEEE FLOAT BIG-ENDIAN",
    };
    if (v.Source.Georeferenced)
        lines.push_back(Format("ORIGIN X %.12g Y %.12g, X AZIMUTH %.12g DEG, Y %s OF X",
                               v.Source.OriginX, v.Source.OriginY, v.Source.Azimuth,
                               v.Source.Mirrored ? "CLOCKWISE" : "ANTICLOCKWISE"));
    lines.resize(40);
    lines[38] = "SEG-Y_REV2.0";
    lines[39] = "END TEXTUAL HEADER";
    for (std::size_t row = 0; row < lines.size(); ++row)
        lines[row] = Format("C%2zu ", row + 1) + lines[row];
    return lines;
}

// A big-endian field of n bytes at byte (1-based, 3201..3600) of the binary header.
void PutField(char* bin, int byte, int n, std::uint64_t value)
{
    for (int i = 0; i < n; ++i)
        bin[byte - 3201 + i] = static_cast<char>(value >> (8 * (n - 1 - i)) & 0xFF);
}

bool WriteFileHeaders(const CData3D& v, const CubeFields& c, BinaryFile& file)
{
    std::vector<unsigned char> text = EbcdicRecord(TextLines(v, c));
    char bin[SEGY_BINARY_HEADER_SIZE] = {};
    segy_set_bfield(bin, SEGY_BIN_JOB_ID, 1);
    segy_set_bfield(bin, SEGY_BIN_TRACES, std::min(v.NX, 32767));
    segy_set_bfield(bin, SEGY_BIN_FORMAT, SEGY_IEEE_FLOAT_4_BYTE);
    segy_set_bfield(bin, SEGY_BIN_SORTING_CODE, 4); // horizontally stacked
    segy_set_bfield(bin, SEGY_BIN_MEASUREMENT_SYSTEM, c.Measurement);
    segy_set_bfield(bin, SEGY_BIN_SEGY_REVISION, 0x0200); // major 2, minor 0
    segy_set_bfield(bin, SEGY_BIN_TRACE_FLAG, 1);
    segy_set_bfield(bin, SEGY_BIN_EXT_HEADERS, 0);
    // Counts and interval beyond Largest16 go to the rev 2 fields of 32 and 64 bits.
    PutField(bin, 3217, 2, static_cast<std::uint64_t>(c.Interval16));
    PutField(bin, 3221, 2, v.NZ <= Largest16 ? static_cast<std::uint64_t>(v.NZ) : 0);
    if (v.NZ > Largest16)
        PutField(bin, 3269, 4, static_cast<std::uint64_t>(v.NZ));
    if (c.Interval16 == 0)
        PutField(bin, 3273, 8, std::bit_cast<std::uint64_t>(c.Interval));
    PutField(bin, 3297, 4, 0x01020304u); // byte-order word
    PutField(bin, 3513, 8, static_cast<std::uint64_t>(v.NX) * static_cast<std::uint64_t>(v.NY));
    PutField(bin, 3521, 8, 3600); // first trace
    return file.Write(text.data(), text.size()) && file.Write(bin, sizeof bin);
}

// The 240-byte header of the trace at crossline x of inline y.
void SetTraceHeader(char* h, const CData3D& v, const CubeFields& c, int x, int y)
{
    const auto stored = [&](double m) {
        return static_cast<std::int32_t>(std::lround(m * c.Divisor));
    };
    const std::int32_t xCoord = stored(c.MapX(x, y)), yCoord = stored(c.MapY(x, y));
    const int trace = y * v.NX + x + 1;
    const int il = c.FirstInline + y * c.InlineStep, xl = c.FirstCrossline + x * c.CrosslineStep;
    std::memset(h, 0, 240);
    segy_set_field(h, SEGY_TR_SEQ_LINE, trace);
    segy_set_field(h, SEGY_TR_SEQ_FILE, trace);
    segy_set_field(h, SEGY_TR_FIELD_RECORD, il);
    segy_set_field(h, SEGY_TR_ENSEMBLE, xl);
    segy_set_field(h, SEGY_TR_NUM_IN_ENSEMBLE, 1);
    segy_set_field(h, SEGY_TR_TRACE_ID, c.Depth ? DepthTraceId : TimeTraceId);
    segy_set_field(h, SEGY_TR_ELEV_SCALAR, 1);
    segy_set_field(h, SEGY_TR_SOURCE_GROUP_SCALAR, c.Divisor == 1 ? 1 : -c.Divisor);
    segy_set_field(h, SEGY_TR_SOURCE_X, xCoord);
    segy_set_field(h, SEGY_TR_SOURCE_Y, yCoord);
    segy_set_field(h, SEGY_TR_GROUP_X, xCoord);
    segy_set_field(h, SEGY_TR_GROUP_Y, yCoord);
    segy_set_field(h, SEGY_TR_COORD_UNITS, 1);
    segy_set_field(h, SEGY_TR_DELAY_REC_TIME, c.Delay);
    segy_set_field(h, SEGY_TR_SCALAR_TRACE_HEADER, c.DelayScalar);
    segy_set_field(h, SEGY_TR_CDP_X, xCoord);
    segy_set_field(h, SEGY_TR_CDP_Y, yCoord);
    segy_set_field(h, SEGY_TR_INLINE, il);
    segy_set_field(h, SEGY_TR_CROSSLINE, xl);
    // Unsigned 16-bit fields, big-endian.
    const auto put16 = [h](int byte, int value) {
        h[byte - 1] = static_cast<char>(value >> 8 & 0xFF);
        h[byte] = static_cast<char>(value & 0xFF);
    };
    put16(SEGY_TR_SAMPLE_COUNT, v.NZ <= Largest16 ? v.NZ : 0);
    put16(SEGY_TR_SAMPLE_INTER, c.Interval16);
}

std::string WriteCube(const CData3D& v, const SegyWriteOptions& o, BinaryFile& file,
                      std::int64_t& bytes, std::vector<std::string>& notes)
{
    CubeFields c;
    std::string error = PlanCube(v, o, file.Path(), c, notes);
    if (!error.empty())
        return error;
    if (!WriteFileHeaders(v, c, file))
        return "a write failed (disk full?)";

    // One inline at a time: NX traces of header and samples, gathered and written as one block.
    const std::size_t nz = static_cast<std::size_t>(v.NZ), traceBytes = 240 + nz * 4;
    std::vector<unsigned char> line(static_cast<std::size_t>(v.NX) * traceBytes);
    std::vector<float> samples(static_cast<std::size_t>(v.NX) * nz);
    for (int y = 0; y < v.NY; ++y) {
        for (int z0 = 0; z0 < v.NZ; z0 += Tile) {
            const int z1 = std::min(v.NZ, z0 + Tile);
            for (int x = 0; x < v.NX; ++x)
                for (int z = z0; z < z1; ++z)
                    samples[static_cast<std::size_t>(x) * nz + static_cast<std::size_t>(z)] =
                        v.Values[z][y][x];
        }
        segy_from_native(SEGY_IEEE_FLOAT_4_BYTE, static_cast<long long>(samples.size()),
                         samples.data());
        for (int x = 0; x < v.NX; ++x) {
            char* h =
                reinterpret_cast<char*>(line.data() + static_cast<std::size_t>(x) * traceBytes);
            SetTraceHeader(h, v, c, x, y);
            std::memcpy(h + 240, samples.data() + static_cast<std::size_t>(x) * nz, nz * 4);
        }
        if (!file.Write(line.data(), line.size()))
            return "a write failed (disk full?)";
        bytes += static_cast<std::int64_t>(samples.size() * 4);
    }
    return {};
}

} // namespace

ExchangeResult WriteSegyFile(const CData3D& volume, const std::string& path,
                             const SegyWriteOptions& options)
{
    ExchangeResult result;
    result.FailIf(CheckWritable(volume, path));
    if (!result.Ok())
        return result;
    std::vector<std::string> notes;
    result = WriteThroughTemporary(path, [&](BinaryFile& file) {
        ExchangeResult r;
        std::string error = WriteCube(volume, options, file, r.Bytes, notes);
        if (!error.empty())
            r.FailIf(Format("Cannot write \"%s\" as SEG-Y: %s.", path.c_str(), error.c_str()));
        return r;
    });
    if (result.Ok())
        result.Notes = notes;
    return result;
}
