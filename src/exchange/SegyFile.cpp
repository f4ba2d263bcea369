#include "exchange/SegyFile.h"

#include "exchange/SegySamples.h"
#include "exchange/SegySurvey.h"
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
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#ifdef _OPENMP
#include <omp.h>
#endif

using platform::Format;

namespace {

// Traces converted per block while reading: 4 MiB of samples.
constexpr std::size_t BlockBytes = 4u << 20;
// Samples per tile of the scatter of traces into planes: rows of one tile stay in the cache.
constexpr int Tile = 16;
// Planes per block of an inline-sorted line's transpose, and the longest row piece gathered.
constexpr int RowBlock = 16;
constexpr int MaxRowChunk = 2048;
// The rev 2 byte-order word, 16909060, as it reads from a file of the machine's opposite order.
constexpr std::uint32_t OrderWord = 0x01020304u;
// Trace identification code of depth-domain seismic data (rev 2).
constexpr int DepthTraceId = 25;

struct SegyHandle {
    segy_file* fp = nullptr;
    ~SegyHandle()
    {
        if (fp)
            segy_close(fp);
    }
};

std::string Problem(const std::string& path, const std::string& what)
{
    return Format("Cannot read \"%s\" as SEG-Y: %s.", path.c_str(), what.c_str());
}

const char* SegyError(int rc)
{
    switch (rc) {
    case SEGY_FSEEK_ERROR:
    case SEGY_FREAD_ERROR:
        return "the file ends early";
    case SEGY_INVALID_FIELD:
        return "a header byte position is not the start of a field";
    case SEGY_TRACE_SIZE_MISMATCH:
        return "the file is not a whole number of traces";
    case SEGY_INVALID_ARGS:
        return "the headers describe no traces";
    default:
        return "segyio reports an error";
    }
}

// The rev 1 formats segyio reads itself; the others are converted by SegySamples.
bool SegyioFormat(int format)
{
    return format == SEGY_IBM_FLOAT_4_BYTE || format == SEGY_SIGNED_INTEGER_4_BYTE ||
           format == SEGY_SIGNED_SHORT_2_BYTE || format == SEGY_IEEE_FLOAT_4_BYTE ||
           format == SEGY_SIGNED_CHAR_1_BYTE;
}

// An unsigned field of n bytes at byte (1-based) of the raw 3600-byte file header.
std::uint64_t RawField(const unsigned char* raw, int byte, int n, bool little)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int k = little ? n - 1 - i : i;
        v = v << 8 | raw[byte - 1 + k];
    }
    return v;
}

// What the file's headers say about its traces.
struct SegyLayout {
    bool Little = false;
    int Revision = 0; // major revision (byte 3501)
    int Format = 0;
    int SampleBytes = 0;
    std::int64_t Samples = 0;
    double Interval = 0; // binary header: microseconds, or metres/feet for depth data
    int Measurement = 0; // 1 metres, 2 feet
    std::int64_t Trace0 = 0;
    int ExtraHeaders = 0;    // additional 240-byte headers per trace (rev 2)
    std::int64_t Stride = 0; // bytes per trace: headers and samples
    int Traces = 0;

    int HeaderBytes() const { return SEGY_TRACE_HEADER_SIZE * (1 + ExtraHeaders); }
    std::int64_t SampleBlock() const { return Samples * SampleBytes; }
    // segyio's size of a trace after its first header: extra headers and samples.
    int SegyioTraceBytes() const { return static_cast<int>(Stride - SEGY_TRACE_HEADER_SIZE); }
};

// Why a sample format code is not read, naming what the code is when it is one of SEG-Y's.
std::string UnreadFormat(int code, bool little)
{
    return Format("the sample format code %d is not read%s%s (1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, "
                  "15 and 16 are)",
                  code, code == 4 ? ": 4-byte fixed point with gain, obsolete since rev 1" : "",
                  little ? "; the file is little-endian" : "");
}

// The byte order: the rev 2 order word when there is one, else the format code that makes
// sense one way and not the other. A code no reader takes is named the way round that gives one
// of SEG-Y's codes (1 to 16): a little-endian 4 is 4, not 1024.
std::string DetectByteOrder(const unsigned char* raw, SegyLayout& L)
{
    const std::uint64_t word = RawField(raw, 3297, 4, false);
    if (word == OrderWord || word == __builtin_bswap32(OrderWord)) {
        L.Little = word != OrderWord;
        return {};
    }
    const int big = static_cast<int>(RawField(raw, 3225, 2, false));
    const int little = static_cast<int>(RawField(raw, 3225, 2, true));
    if (SegySampleBytes(big) == 0 && SegySampleBytes(little) != 0)
        L.Little = true;
    else if (SegySampleBytes(big) == 0) {
        const bool named = (big < 1 || big > 16) && little >= 1 && little <= 16;
        return UnreadFormat(named ? little : big, named);
    }
    return {};
}

// The shape of a Seismic Unix file: traces of a 240-byte SEG-Y trace header and float samples in
// the writing machine's byte order, with no textual or binary file header. Whole traces of the
// sample count at bytes 115-116, which the second and last trace repeat.
struct SeismicUnixShape {
    std::int64_t Traces = 0;
    int Samples = 0;
};

bool SeismicUnixCount(platform::BinaryFile& file, std::int64_t at, bool little, int& count)
{
    unsigned char b[2];
    if (!file.Seek(at + 114, platform::SeekFrom::Begin) || file.Read(b, 2) != 2)
        return false;
    count = little ? b[1] << 8 | b[0] : b[0] << 8 | b[1];
    return true;
}

bool LooksLikeSeismicUnix(platform::BinaryFile& file, SeismicUnixShape& shape)
{
    const std::int64_t length = file.Length();
    for (bool little : {true, false}) {
        int ns = 0, again = 0;
        if (!SeismicUnixCount(file, 0, little, ns) || ns == 0)
            continue;
        const std::int64_t stride = SEGY_TRACE_HEADER_SIZE + std::int64_t{4} * ns;
        if (length < stride || length % stride != 0)
            continue;
        const std::int64_t traces = length / stride;
        if (traces > 1 &&
            (!SeismicUnixCount(file, stride, little, again) || again != ns ||
             !SeismicUnixCount(file, (traces - 1) * stride, little, again) || again != ns))
            continue;
        shape.Traces = traces, shape.Samples = ns;
        return true;
    }
    return false;
}

// A file that SEG-Y's headers do not describe is named as a Seismic Unix file when it is one.
std::string SeismicUnixText(platform::BinaryFile& file, const std::string& error)
{
    SeismicUnixShape su;
    if (!LooksLikeSeismicUnix(file, su))
        return error;
    return Format("it is a Seismic Unix file: %lld traces of %d samples, each a 240-byte "
                  "trace header and its samples, with none of SEG-Y's 3600 bytes of file headers; "
                  "convert it to SEG-Y to read it",
                  static_cast<long long>(su.Traces), su.Samples);
}

// Where the first trace starts: after the counted extended textual headers, or after the one
// holding the "((SEG: EndText))" stanza when the count is -1.
std::string FindFirstTrace(platform::BinaryFile& file, int extended, SegyLayout& L)
{
    if (extended >= 0) {
        L.Trace0 = 3600 + std::int64_t{3200} * extended;
        return {};
    }
    if (extended != -1)
        return Format("the number of extended textual headers is %d", extended);
    std::vector<unsigned char> record(3200);
    for (std::int64_t at = 3600;; at += 3200) {
        if (!file.Seek(at, platform::SeekFrom::Begin) ||
            file.Read(record.data(), record.size()) != record.size())
            return "its extended textual headers (count -1) end without a \"((SEG: EndText))\" "
                   "stanza";
        if (HoldsEndText(record.data(), record.size())) {
            L.Trace0 = at + 3200;
            return {};
        }
    }
}

// The number of traces from the file's length, once the sample count is known (from the first
// trace header when the binary header leaves it 0).
std::string CountTraces(segy_file* fp, platform::BinaryFile& file, std::uint64_t trailers,
                        SegyLayout& L)
{
    if (L.Samples == 0) {
        char h[SEGY_TRACE_HEADER_SIZE];
        std::int32_t n = 0;
        if (segy_traceheader(fp, 0, h, static_cast<long>(L.Trace0), 0) == SEGY_OK &&
            segy_get_field(h, SEGY_TR_SAMPLE_COUNT, &n) == SEGY_OK)
            L.Samples = n & 0xFFFF;
    }
    if (L.Samples <= 0)
        return "the traces have 0 samples (binary header bytes 3221-3222 and the first trace "
               "header)";
    L.Stride = L.HeaderBytes() + L.SampleBlock();
    if (L.Stride > INT32_MAX)
        return Format("traces of %lld samples are too long", static_cast<long long>(L.Samples));
    const std::int64_t end = file.Length() - static_cast<std::int64_t>(trailers) * 3200;
    const std::int64_t bytes = end - L.Trace0;
    const std::string shape =
        Format("traces of %lld samples of %d bytes%s after byte %lld",
               static_cast<long long>(L.Samples), L.SampleBytes,
               L.ExtraHeaders ? Format(" and %d additional headers", L.ExtraHeaders).c_str() : "",
               static_cast<long long>(L.Trace0));
    if (bytes < L.Stride)
        return "the file holds no whole trace (" + shape + ")";
    if (bytes % L.Stride != 0)
        return "the file is not a whole number of traces (" + shape + ")";
    if (bytes / L.Stride > INT32_MAX)
        return "the file holds more traces than Kalder reads (2^31)";
    L.Traces = static_cast<int>(bytes / L.Stride);
    return {};
}

// Counts the traces with the rev 2 number of additional trace headers (bytes 3507-3510). Writers
// of big-endian files have put a 2-byte count there, so that 1 reads as 65536, or the number of
// extended textual headers as 4 bytes from 3505 on, so that one such header reads as 65536 at
// 3507 and 0 at 3505. A count the file's length does not fit gives way to the first of these
// readings that it fits (then its lower half, then none), with a note. textualHigh: the textual
// headers were counted 0 at 3505 and no first-trace offset overrides that count.
std::string CountWithExtraHeaders(segy_file* fp, platform::BinaryFile& file, std::uint64_t trailers,
                                  std::uint32_t extra, bool textualHigh, SegyLayout& L,
                                  std::vector<std::string>& notes, const std::string& path)
{
    constexpr std::uint32_t MostExtra = 65535;
    std::string error;
    if (extra <= MostExtra) {
        L.ExtraHeaders = static_cast<int>(extra);
        error = CountTraces(fp, file, trailers, L);
        if (error.empty())
            return {};
    } else {
        error = Format("the number of additional trace headers (bytes 3507-3510) is %u", extra);
    }
    struct Reading {
        std::uint32_t Extra, Textual;
    };
    const std::uint32_t high = extra >> 16;
    const Reading readings[] = {
        {high, 0}, {0, textualHigh ? high : 0}, {extra & 0xFFFFu, 0}, {0, 0}};
    for (const Reading& r : readings) {
        if ((r.Extra == extra && r.Textual == 0) || (r.Textual > 0 && r.Extra != 0))
            continue;
        SegyLayout trial = L;
        trial.ExtraHeaders = static_cast<int>(r.Extra);
        trial.Trace0 = L.Trace0 + std::int64_t{3200} * r.Textual;
        if (!CountTraces(fp, file, trailers, trial).empty())
            continue;
        L = trial;
        const std::string reading =
            r.Textual > 0
                ? Format("%u extended textual header%s, counted in bytes 3505-3508, "
                         "and no additional trace headers",
                         r.Textual, r.Textual == 1 ? "" : "s")
                : Format("%u additional trace header%s", r.Extra, r.Extra == 1 ? "" : "s");
        notes.push_back(Format("\"%s\": the number of additional trace headers (bytes 3507-3510) "
                               "is %u, which the file's length does not fit; it was read as %s, "
                               "which it fits.",
                               path.c_str(), extra, reading.c_str()));
        return {};
    }
    return error;
}

// The binary header: byte order and revision from the raw bytes, the rev 1 fields through
// segyio (which also learns the byte order here), the rev 2 fields from the raw bytes.
std::string ReadBinaryHeader(segy_file* fp, platform::BinaryFile& file, SegyLayout& L,
                             std::vector<std::string>& notes, const std::string& path)
{
    unsigned char raw[3600];
    if (!file.Seek(0, platform::SeekFrom::Begin) || file.Read(raw, sizeof raw) != sizeof raw)
        return "the file is shorter than the SEG-Y headers";
    if (std::string error = DetectByteOrder(raw, L); !error.empty())
        return error;
    L.Format = static_cast<int>(RawField(raw, 3225, 2, L.Little));
    L.SampleBytes = SegySampleBytes(L.Format);
    if (L.SampleBytes == 0)
        return UnreadFormat(L.Format, L.Little);
    // Formats segyio does not know: a 4-byte stand-in tells it the byte order for the headers.
    segy_set_format(fp, (SegyioFormat(L.Format) ? L.Format : SEGY_IEEE_FLOAT_4_BYTE) |
                            (L.Little ? SEGY_LSB : SEGY_MSB));
    char bin[SEGY_BINARY_HEADER_SIZE] = {};
    if (segy_binheader(fp, bin) != SEGY_OK)
        return "the file is shorter than the SEG-Y headers";
    std::int32_t samples = 0, interval = 0, extended = 0, units = 0;
    segy_get_bfield(bin, SEGY_BIN_SAMPLES, &samples);
    segy_get_bfield(bin, SEGY_BIN_INTERVAL, &interval);
    segy_get_bfield(bin, SEGY_BIN_EXT_HEADERS, &extended);
    segy_get_bfield(bin, SEGY_BIN_MEASUREMENT_SYSTEM, &units);
    L.Measurement = units;
    // Both 16-bit counts are unsigned: 60000 samples are not -5536.
    L.Samples = samples & 0xFFFF;
    L.Interval = interval & 0xFFFF;
    L.Revision = raw[3500];
    std::uint64_t firstTrace = 0, trailers = 0;
    std::uint32_t extra = 0;
    if (L.Revision >= 2) {
        const auto extSamples = static_cast<std::int32_t>(RawField(raw, 3269, 4, L.Little));
        if (extSamples < 0)
            return Format("the extended number of samples is %d", extSamples);
        if (extSamples > 0)
            L.Samples = extSamples;
        const double extInterval = std::bit_cast<double>(RawField(raw, 3273, 8, L.Little));
        if (extInterval != 0) {
            if (!(extInterval > 0) || !std::isfinite(extInterval))
                return Format("the extended sample interval is %g", extInterval);
            L.Interval = extInterval;
        }
        extra = static_cast<std::uint32_t>(RawField(raw, 3507, 4, L.Little));
        firstTrace = RawField(raw, 3521, 8, L.Little);
        trailers = RawField(raw, 3529, 4, L.Little);
    }
    if (firstTrace != 0) {
        if (firstTrace < 3600 || firstTrace > static_cast<std::uint64_t>(file.Length()))
            return Format("the first trace is said to start at byte %llu",
                          static_cast<unsigned long long>(firstTrace));
        L.Trace0 = static_cast<std::int64_t>(firstTrace);
    } else if (std::string error = FindFirstTrace(file, static_cast<std::int16_t>(extended), L);
               !error.empty()) {
        return error;
    }
    return CountWithExtraHeaders(fp, file, trailers, extra, firstTrace == 0 && extended == 0, L,
                                 notes, path);
}

// One header field of every trace. segyio 1.8's segy_field_forall reads the 2-byte fields of a
// little-endian file as 4-byte ones; its header of one trace swaps them right.
int FieldOfAll(segy_file* fp, const SegyLayout& L, int byte, std::vector<int>& out)
{
    out.assign(static_cast<std::size_t>(L.Traces), 0);
    if (!L.Little)
        return segy_field_forall(fp, byte, 0, L.Traces, 1, out.data(), static_cast<long>(L.Trace0),
                                 L.SegyioTraceBytes());
    char h[SEGY_TRACE_HEADER_SIZE];
    for (int t = 0; t < L.Traces; ++t) {
        std::int32_t v = 0;
        int rc = segy_traceheader(fp, t, h, static_cast<long>(L.Trace0), L.SegyioTraceBytes());
        if (rc == SEGY_OK)
            rc = segy_get_field(h, byte, &v);
        if (rc != SEGY_OK)
            return rc;
        out[static_cast<std::size_t>(t)] = v;
    }
    return SEGY_OK;
}

// Header bytes where writers commonly put inline and crossline numbers, tried when the chosen
// ones number no grid.
const int NumberBytes[] = {189, 193, 9, 13, 17, 21, 25, 5, 1, 197};

// Another pair of byte positions whose numbers form a grid of more than one line each way, as
// advice for a message: "; bytes 9 and 21 number a grid of 5 inlines by 7 crosslines".
std::string OtherNumbering(segy_file* fp, const SegyLayout& L, const SegyReadOptions& o,
                           const std::vector<int>& offsets)
{
    std::vector<std::vector<int>> fields(std::size(NumberBytes));
    for (std::size_t i = 0; i < std::size(NumberBytes); ++i)
        if (FieldOfAll(fp, L, NumberBytes[i], fields[i]) != SEGY_OK)
            fields[i].clear();
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < fields.size(); ++j) {
            if (i == j || fields[i].empty() || fields[j].empty() ||
                (NumberBytes[i] == o.InlineByte && NumberBytes[j] == o.CrosslineByte))
                continue;
            SurveyLattice trial;
            const LatticeResult r = FindLattice(fields[i], fields[j], offsets, o.Offset,
                                                NumberBytes[i], NumberBytes[j], trial);
            if (r.Problem == LatticeProblem::None && trial.Numbered && trial.NX > 1 && trial.NY > 1)
                return Format("; bytes %d and %d number a grid of %d inlines by %d crosslines",
                              NumberBytes[i], NumberBytes[j], trial.NY, trial.NX);
        }
    return {};
}

// Reads every trace's inline, crossline and offset numbers and places the traces on a grid.
// A file whose traces carry no numbers at the chosen bytes is read as a line in file order, with
// a note that names other bytes that number a grid (a shot's record and channel numbers do too,
// so the line is read rather than guessed).
std::string ReadLattice(segy_file* fp, const SegyLayout& L, const SegyReadOptions& o,
                        SurveyLattice& lattice, std::vector<std::string>& notes,
                        const std::string& path)
{
    std::vector<int> il, xl, offsets;
    int rc = FieldOfAll(fp, L, o.InlineByte, il);
    if (rc == SEGY_OK)
        rc = FieldOfAll(fp, L, o.CrosslineByte, xl);
    if (rc == SEGY_OK)
        rc = FieldOfAll(fp, L, SEGY_TR_OFFSET, offsets);
    if (rc != SEGY_OK)
        return Format("the inline and crossline numbers (bytes %d and %d) cannot be read: %s",
                      o.InlineByte, o.CrosslineByte, SegyError(rc));
    const LatticeResult r =
        FindLattice(il, xl, offsets, o.Offset, o.InlineByte, o.CrosslineByte, lattice);
    if (r.Problem == LatticeProblem::NoOffset)
        return r.Text;
    if (r.Problem != LatticeProblem::None)
        return r.Text + OtherNumbering(fp, L, o, offsets);
    if (!lattice.Numbered) {
        const std::string other = OtherNumbering(fp, L, o, offsets);
        const std::string same =
            Format("every trace has inline %d and crossline %d at bytes %d and %d", il[0], xl[0],
                   o.InlineByte, o.CrosslineByte);
        const std::string advice =
            other.empty() ? "" : other + ": choose those bytes to read that grid";
        notes.push_back(Format("\"%s\": %s; the %lld traces were read as one line in file order%s.",
                               path.c_str(), same.c_str(), static_cast<long long>(lattice.Placed),
                               advice.c_str()));
    }
    return {};
}

// Map coordinates of every trace read: CDP X/Y (bytes 181, 185), or the source's (73, 77) when
// those are all 0, each with the coordinate scalar of byte 71. Empty when the traces carry none.
std::vector<TraceOnMap> ReadCoordinates(segy_file* fp, const SegyLayout& L,
                                        const SurveyLattice& lattice)
{
    std::vector<int> scalars, xs, ys;
    if (FieldOfAll(fp, L, SEGY_TR_SOURCE_GROUP_SCALAR, scalars) != SEGY_OK)
        return {};
    const int fields[2][2] = {{SEGY_TR_CDP_X, SEGY_TR_CDP_Y}, {SEGY_TR_SOURCE_X, SEGY_TR_SOURCE_Y}};
    for (const auto& f : fields) {
        if (FieldOfAll(fp, L, f[0], xs) != SEGY_OK || FieldOfAll(fp, L, f[1], ys) != SEGY_OK)
            return {};
        bool any = false;
        std::vector<TraceOnMap> traces;
        traces.reserve(static_cast<std::size_t>(lattice.Placed));
        for (std::size_t t = 0; t < xs.size(); ++t) {
            const std::int64_t c = lattice.Cell[t];
            if (c < 0)
                continue;
            const int s = scalars[t];
            const double factor = s > 0 ? s : s < 0 ? 1.0 / -static_cast<double>(s) : 1.0;
            any = any || xs[t] != 0 || ys[t] != 0;
            traces.push_back({static_cast<int>(c % lattice.NX), static_cast<int>(c / lattice.NX),
                              xs[t] * factor, ys[t] * factor});
        }
        if (any)
            return traces;
    }
    return {};
}

// Cell sizes along X and Y, starts, and the survey's place on the map.
void PlaceGrid(segy_file* fp, const SegyLayout& L, const SurveyLattice& lattice,
               const SegyReadOptions& o, ExchangeGrid& g, SurveyPlacement& p,
               std::vector<std::string>& notes, const std::string& path)
{
    g.Step[0] = o.StepX, g.Step[1] = o.StepY;
    p = PlaceSurvey(ReadCoordinates(fp, L, lattice), lattice.NX, lattice.NY);
    if (!p.Known)
        return;
    if (p.StepX > 0)
        g.Step[0] = static_cast<float>(p.StepX);
    if (p.StepY > 0)
        g.Step[1] = static_cast<float>(p.StepY);
    if (p.Aligned) {
        g.Start[0] = static_cast<float>(p.OriginX);
        g.Start[1] = static_cast<float>(p.OriginY);
    }
    const double bin = std::min(p.StepX > 0 ? p.StepX : HUGE_VAL, p.StepY > 0 ? p.StepY : HUGE_VAL);
    if (std::isfinite(bin) && p.Misfit > 0.5 * bin)
        notes.push_back(Format("\"%s\": the trace coordinates depart from a regular grid by up "
                               "to %g (bins of %g by %g): the grid is their mean over whole lines.",
                               path.c_str(), p.Misfit, p.StepX, p.StepY));
    if (std::fabs(p.AxisAngle - 90.0) > 1.0)
        notes.push_back(Format("\"%s\": the inlines and crosslines meet at %.1f degrees, not 90; "
                               "an export writes a grid of right angles.",
                               path.c_str(), p.AxisAngle));
}

// Scales a time field by the scalar of bytes 215-216 (rev 1: +-1, 10, 100, 1000, 10000; a
// positive scalar multiplies, a negative one divides, 0 means 1).
bool TimeScalar(int scalar, double& factor)
{
    const int a = std::abs(scalar);
    factor = scalar == 0 ? 1.0 : scalar > 0 ? scalar : 1.0 / a;
    return a == 0 || a == 1 || a == 10 || a == 100 || a == 1000 || a == 10000;
}

// The sample axis: cell size, start, title and unit, and whether the file declares depth.
std::string ReadSampleAxis(segy_file* fp, const SegyLayout& L, const SurveyLattice& lattice,
                           const SegyReadOptions& o, ExchangeGrid& g,
                           std::vector<std::string>& notes, const std::string& path)
{
    std::vector<int> ids, delays, scalars, intervals;
    if (FieldOfAll(fp, L, SEGY_TR_TRACE_ID, ids) != SEGY_OK ||
        FieldOfAll(fp, L, SEGY_TR_DELAY_REC_TIME, delays) != SEGY_OK ||
        FieldOfAll(fp, L, SEGY_TR_SCALAR_TRACE_HEADER, scalars) != SEGY_OK ||
        FieldOfAll(fp, L, SEGY_TR_SAMPLE_INTER, intervals) != SEGY_OK)
        return "its trace headers cannot be read";
    std::size_t first = 0;
    while (lattice.Cell[first] < 0)
        ++first;
    for (std::size_t t = first + 1; t < delays.size(); ++t)
        if (lattice.Cell[t] >= 0 && (delays[t] != delays[first] || scalars[t] != scalars[first]))
            return Format("its traces start at different times (delay %d, scalar %d in trace %zu; "
                          "%d, %d in trace %zu); Kalder reads traces of one start",
                          delays[first], scalars[first], first + 1, delays[t], scalars[t], t + 1);
    const bool fileDepth = ids[first] == DepthTraceId;
    const bool depth =
        o.Domain == SampleDomain::FromFile ? fileDepth : o.Domain == SampleDomain::Depth;
    double interval = L.Interval > 0 ? L.Interval : intervals[first] & 0xFFFF;
    // Time data and depth stored in the time fields count thousandths; rev 2 depth whole units.
    g.Step[2] =
        interval > 0 ? static_cast<float>(fileDepth ? interval : interval / 1000.0) : o.StepZ;
    double factor = 1;
    if (!TimeScalar(scalars[first], factor)) {
        notes.push_back(Format("\"%s\": the time scalar (bytes 215-216) is %d, not a power of "
                               "ten up to 10000: the delay %d was taken as it is.",
                               path.c_str(), scalars[first], delays[first]));
        factor = 1;
    }
    g.Start[2] = static_cast<float>(delays[first] * factor);
    g.Title[2] = depth ? "Depth" : "Time";
    g.Unit[2] = !depth ? "ms" : L.Measurement == 2 ? "ft" : "m";
    return {};
}

// Copies n floats to dst with non-temporal stores: the volume is far larger than the caches,
// and plain stores would first fetch every destination line from memory. The caller fences.
void StreamRow(float* dst, const float* src, int n)
{
#if defined(__SSE2__)
    int i = 0;
    for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i)
        _mm_stream_si32(reinterpret_cast<int*>(dst + i), std::bit_cast<int>(src[i]));
    for (; i + 4 <= n; i += 4)
        _mm_stream_ps(dst + i, _mm_loadu_ps(src + i));
    for (; i < n; ++i)
        _mm_stream_si32(reinterpret_cast<int*>(dst + i), std::bit_cast<int>(src[i]));
#else
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
#endif
}

void FenceStreamedRows()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

inline float SampleAt(const unsigned char* p, bool swap)
{
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return std::bit_cast<float>(swap ? __builtin_bswap32(u) : u);
}

// Writes one line of nx traces of ns float samples (the first sample at raw, traces stride bytes
// apart) into row y of every plane; Swap when the samples are still big-endian IEEE floats.
// Blocks of RowBlock planes are gathered into whole rows first, so every plane row is written
// once, in order, with streaming stores.
template <bool Swap>
void TransposeLine(const unsigned char* raw, std::size_t stride, int nx, int ns, int y, CData3D& v,
                   std::vector<float>& rows)
{
    const int chunk = std::min(nx, MaxRowChunk); // rows holds RowBlock rows of chunk values
    for (int x0 = 0; x0 < nx; x0 += chunk) {
        const int cols = std::min(chunk, nx - x0);
        for (int z0 = 0; z0 < ns; z0 += RowBlock) {
            const int depth = std::min(RowBlock, ns - z0);
            for (int j = 0; j < cols; ++j) {
                const unsigned char* s = raw + static_cast<std::size_t>(x0 + j) * stride + z0 * 4;
                for (int i = 0; i < depth; ++i)
                    rows[static_cast<std::size_t>(i) * chunk + j] = SampleAt(s + 4 * i, Swap);
            }
            for (int i = 0; i < depth; ++i)
                StreamRow(&v.Values[z0 + i][y][x0], &rows[static_cast<std::size_t>(i) * chunk],
                          cols);
        }
    }
}

// What one thread reads traces into: the traces as they lie (headers and samples), their
// samples as floats when the format needs converting, and RowBlock gathered plane rows.
struct LineWorkspace {
    std::unique_ptr<platform::BinaryFile> file;
    std::vector<unsigned char> line;
    std::vector<float> converted, rows;
};

// Whole lines are read at once, in parallel, when trace t fills cell t (a complete grid sorted
// by inline with numbers running one way, the common post-stack file) and a line fits a block;
// other files by runs of traces, each placed by its own cell.
bool ReadsWholeLines(const SegyLayout& L, const SurveyLattice& lattice)
{
    if (static_cast<std::size_t>(lattice.NX) * static_cast<std::size_t>(L.Stride) > BlockBytes ||
        lattice.Missing > 0 || lattice.Placed != L.Traces)
        return false;
    for (std::size_t t = 0; t < lattice.Cell.size(); ++t)
        if (lattice.Cell[t] != static_cast<std::int64_t>(t))
            return false;
    return true;
}

int TracesPerRun(const SegyLayout& L)
{
    return std::clamp<int>(static_cast<int>(BlockBytes / static_cast<std::size_t>(L.Stride)), 1,
                           L.Traces);
}

// IEEE floats are transposed as they lie; every other format is converted to floats first.
bool ConvertsFirst(const SegyLayout& L)
{
    return L.Format != SEGY_IEEE_FLOAT_4_BYTE;
}

// The workspaces of the threads that read, each with its own handle on the file, made before
// anything is written to the volume: running out of memory here leaves it as it was. A handle
// that cannot be opened (the file gone meanwhile) leaves its traces missing.
std::vector<LineWorkspace> MakeWorkspaces(const SegyLayout& L, const SurveyLattice& lattice,
                                          const std::string& path)
{
    const bool lines = ReadsWholeLines(L, lattice);
    int threads = 1;
#ifdef _OPENMP
    if (lines)
        threads = std::max(1, omp_get_max_threads());
#endif
    const std::size_t traces =
        lines ? static_cast<std::size_t>(lattice.NX) : static_cast<std::size_t>(TracesPerRun(L));
    std::vector<LineWorkspace> all(static_cast<std::size_t>(threads));
    for (LineWorkspace& w : all) {
        w.file = platform::OpenBinaryRead(path);
        w.line.resize(traces * static_cast<std::size_t>(L.Stride));
        if (ConvertsFirst(L) || !lines)
            w.converted.resize(traces * static_cast<std::size_t>(L.Samples));
        if (lines)
            w.rows.resize(static_cast<std::size_t>(RowBlock) * std::min(lattice.NX, MaxRowChunk));
    }
    return all;
}

// Reads count traces from trace t0 on, headers and samples as they lie, into buf (sized for
// them); traces the file no longer holds in full are zeroed. Returns the samples missing.
std::int64_t ReadTraceRun(platform::BinaryFile* file, const SegyLayout& L, int t0, int count,
                          std::vector<unsigned char>& buf, std::int64_t& bytes)
{
    const std::size_t stride = static_cast<std::size_t>(L.Stride);
    const std::size_t want = stride * static_cast<std::size_t>(count);
    std::size_t got = 0;
    if (file && file->Seek(L.Trace0 + static_cast<std::int64_t>(t0) * L.Stride))
        got = file->Read(buf.data(), want);
    const std::size_t whole = got / stride;
    bytes += static_cast<std::int64_t>(whole) * L.SampleBlock();
    if (whole == static_cast<std::size_t>(count))
        return 0;
    for (std::size_t k = whole; k < static_cast<std::size_t>(count); ++k)
        std::memset(buf.data() + k * stride + L.HeaderBytes(), 0,
                    static_cast<std::size_t>(L.SampleBlock()));
    return static_cast<std::int64_t>(count - whole) * L.Samples;
}

// The samples of count traces in buf as floats: traces ns floats apart at the result.
const float* TraceSamples(const SegyLayout& L, int count, std::vector<unsigned char>& buf,
                          std::vector<float>& converted)
{
    const std::size_t ns = static_cast<std::size_t>(L.Samples);
    for (int k = 0; k < count; ++k)
        DecodeSegySamples(L.Format, L.Little,
                          buf.data() + static_cast<std::size_t>(k) * L.Stride + L.HeaderBytes(), ns,
                          converted.data() + static_cast<std::size_t>(k) * ns);
    return converted.data();
}

// Reads every line into place. The lines are independent and are shared between the cores, one
// workspace each; the result does not depend on how they are shared.
std::int64_t ReadLines(const SegyLayout& L, const SurveyLattice& lattice,
                       std::vector<LineWorkspace>& workspaces, CData3D& v, std::int64_t& bytes)
{
    const int ns = static_cast<int>(L.Samples), nx = lattice.NX;
    const std::size_t stride = static_cast<std::size_t>(L.Stride);
    std::int64_t read = 0, lost = 0;
#pragma omp parallel num_threads(static_cast <int>(workspaces.size())) reduction(+ : read, lost)
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        LineWorkspace& w = workspaces[static_cast<std::size_t>(thread)];
#pragma omp for schedule(static)
        for (int y = 0; y < lattice.NY; ++y) {
            lost += ReadTraceRun(w.file.get(), L, y * nx, nx, w.line, read);
            if (!ConvertsFirst(L)) {
                const unsigned char* first = w.line.data() + L.HeaderBytes();
                if (L.Little)
                    TransposeLine<false>(first, stride, nx, ns, y, v, w.rows);
                else
                    TransposeLine<true>(first, stride, nx, ns, y, v, w.rows);
            } else {
                const float* f = TraceSamples(L, nx, w.line, w.converted);
                TransposeLine<false>(reinterpret_cast<const unsigned char*>(f),
                                     static_cast<std::size_t>(ns) * sizeof(float), nx, ns, y, v,
                                     w.rows);
            }
        }
        FenceStreamedRows();
    }
    bytes += read;
    return lost;
}

// Which cells of the grid a trace fills, y NX + x; made before the volume is touched.
std::vector<char> FilledCells(const SurveyLattice& lattice)
{
    std::vector<char> filled;
    if (lattice.Missing == 0)
        return filled;
    filled.assign(static_cast<std::size_t>(lattice.NX) * lattice.NY, 0);
    for (std::int64_t c : lattice.Cell)
        if (c >= 0)
            filled[static_cast<std::size_t>(c)] = 1;
    return filled;
}

// Cells without a trace hold NaN: nothing was recorded there.
void FillMissingCells(const SurveyLattice& lattice, const std::vector<char>& filled, CData3D& v)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y) {
            const char* f = filled.data() + static_cast<std::size_t>(y) * lattice.NX;
            for (int x = 0; x < v.NX; ++x)
                if (!f[x])
                    v.Values[z][y][x] = nan;
        }
}

// Reads all traces and places sample z of the trace of cell (y, x) into Values[z][y][x].
std::int64_t ReadTraces(const SegyLayout& L, const SurveyLattice& lattice,
                        const std::vector<char>& filled, std::vector<LineWorkspace>& workspaces,
                        CData3D& v, std::int64_t& missing)
{
    std::int64_t bytes = 0;
    if (ReadsWholeLines(L, lattice)) {
        missing += ReadLines(L, lattice, workspaces, v, bytes);
        return bytes;
    }
    if (lattice.Missing > 0)
        FillMissingCells(lattice, filled, v);
    // Runs of traces in file order, each placed by its own cell, in tiles of samples and traces.
    const int ns = static_cast<int>(L.Samples), perRun = TracesPerRun(L);
    LineWorkspace& w = workspaces[0];
    for (int t0 = 0; t0 < L.Traces; t0 += perRun) {
        const int count = std::min(perRun, L.Traces - t0);
        missing += ReadTraceRun(w.file.get(), L, t0, count, w.line, bytes);
        const float* f = TraceSamples(L, count, w.line, w.converted);
        for (int z0 = 0; z0 < ns; z0 += Tile)
            for (int k0 = 0; k0 < count; k0 += Tile) {
                const int k1 = std::min(count, k0 + Tile), z1 = std::min(ns, z0 + Tile);
                for (int k = k0; k < k1; ++k) {
                    const std::int64_t c = lattice.Cell[static_cast<std::size_t>(t0 + k)];
                    if (c < 0)
                        continue;
                    const int y = static_cast<int>(c / lattice.NX),
                              x = static_cast<int>(c % lattice.NX);
                    const float* trace = f + static_cast<std::size_t>(k) * ns;
                    for (int z = z0; z < z1; ++z)
                        v.Values[z][y][x] = trace[z];
                }
            }
    }
    return bytes;
}

// The survey's place and numbering, kept with the volume for the export.
void KeepSurvey(const SurveyLattice& lattice, const SurveyPlacement& p, CData3D& v)
{
    GridSource& s = v.Source;
    s.Georeferenced = p.Known ? 1 : 0;
    s.OriginX = p.OriginX, s.OriginY = p.OriginY;
    s.Azimuth = p.Azimuth;
    s.Mirrored = p.Mirrored ? 1 : 0;
    s.FirstInline = lattice.FirstInline, s.InlineStep = lattice.InlineStep;
    s.FirstCrossline = lattice.FirstCrossline, s.CrosslineStep = lattice.CrosslineStep;
}

std::string MissingTracesText(const std::string& path, const SurveyLattice& lattice)
{
    return Format("\"%s\": %lld of the grid's %lld traces (%d inlines by %d crosslines) are "
                  "missing; their cells were set to NaN.",
                  path.c_str(), static_cast<long long>(lattice.Missing),
                  static_cast<long long>(lattice.NX) * lattice.NY, lattice.NY, lattice.NX);
}

// Reads the file as ReadSegyFile says, throwing nothing but the allocators' exceptions.
ExchangeResult ReadSegy(const std::string& path, CData3D& volume, const SegyReadOptions& options)
{
    ExchangeResult result;
    SegyHandle h;
    h.fp = segy_open(path.c_str(), "rb");
    std::string openError;
    std::unique_ptr<platform::BinaryFile> file = platform::OpenBinaryRead(path, &openError);
    if (!h.fp || !file) {
        result.FailIf(Format("Cannot open \"%s\".", path.c_str()));
        return result;
    }
    // The headers of every trace are read through a memory map when one can be made (a seek and
    // a read per trace otherwise); the samples by plain reads.
    segy_mmap(h.fp);
    SegyLayout L;
    SurveyLattice lattice;
    std::string error = ReadBinaryHeader(h.fp, *file, L, result.Notes, path);
    if (!error.empty())
        error = SeismicUnixText(*file, error);
    if (error.empty())
        error = ReadLattice(h.fp, L, options, lattice, result.Notes, path);
    if (!error.empty()) {
        result.FailIf(Problem(path, error));
        return result;
    }
    ExchangeGrid grid;
    grid.N[0] = lattice.NX;
    grid.N[1] = lattice.NY;
    grid.N[2] = L.Samples;
    result.FailIf(CheckGrid(path, grid));
    if (!result.Ok())
        return result;
    SurveyPlacement placement;
    PlaceGrid(h.fp, L, lattice, options, grid, placement, result.Notes, path);
    error = ReadSampleAxis(h.fp, L, lattice, options, grid, result.Notes, path);
    if (!error.empty()) {
        result.FailIf(Problem(path, error));
        return result;
    }
    result.FailIf(CheckGeometry(path, grid));
    if (!result.Ok())
        return result;

    std::vector<LineWorkspace> workspaces = MakeWorkspaces(L, lattice, path);
    const std::vector<char> filled = FilledCells(lattice);
    PrepareVolume(volume, grid);
    std::int64_t missing = 0;
    result.Bytes = ReadTraces(L, lattice, filled, workspaces, volume, missing);
    ApplyGrid(volume, grid);
    KeepSurvey(lattice, placement, volume);
    if (lattice.Missing > 0)
        result.Notes.push_back(MissingTracesText(path, lattice));
    if (missing > 0)
        result.Notes.push_back(MissingValuesText(path, missing, grid.Cells()));
    return result;
}

} // namespace

SampleDomain SegyDomainOf(const CData3D& volume)
{
    std::string unit;
    for (char c : volume.UnitZ)
        unit += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return unit == "ms" || unit == "s" ? SampleDomain::Time : SampleDomain::Depth;
}

bool IsSeismicUnixFile(const std::string& path)
{
    std::unique_ptr<platform::BinaryFile> file = platform::OpenBinaryRead(path);
    SeismicUnixShape shape;
    return file && LooksLikeSeismicUnix(*file, shape);
}

ExchangeResult ReadSegyFile(const std::string& path, CData3D& volume,
                            const SegyReadOptions& options)
{
    try {
        return ReadSegy(path, volume, options);
    } catch (const std::length_error&) {
        // A size taken from the file beyond what any block can hold: as good as no memory.
    } catch (const std::bad_alloc&) {
    }
    ExchangeResult result;
    result.FailIf(Problem(path, "there is not enough memory to read its headers"));
    return result;
}
