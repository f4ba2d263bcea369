#pragma once
// SEG-Y files through segyio: a 3D post-stack cube (or a 2D line, or one offset of a pre-stack
// file) in, SEG-Y rev 2.0 out.
//
// A cube is a set of traces, one per (inline, crossline) position, each NZ samples along Z. The
// volume's X is the crossline, Y the inline, Z the sample: Values[z][y][x] holds sample z of the
// trace at inline index y and crossline index x (SegySurvey.h places the traces: any order, line
// numbers in any regular step, missing traces as NaN). A file whose traces carry no line numbers
// at the chosen bytes is read as one XZ plane (NY = 1) in file order.
//
// Read: big- and little-endian files (the rev 2 byte-order word at bytes 3297-3300, else the
// sample format code tells them apart), every sample format of SegySamples.h, the 16-bit sample
// count and interval as unsigned numbers, the rev 2 extended sample count, extended interval,
// additional trace headers, first-trace offset and data trailer, and extended textual headers
// counted or ended by a "((SEG: EndText))" stanza. A count of additional trace headers that the
// file's length does not fit (1 written in bytes 3507-3508 alone reads as 65536, and so does one
// extended textual header counted in 4 bytes from 3505) gives way to a reading that it fits, with
// a note.
//
// The sample axis is time in milliseconds (StepZ = interval / 1000, the header's microseconds)
// unless the traces say depth (rev 2 trace identification code 25, interval in metres or feet
// by the measurement system) or the reader is told so: a file declared as time but read as depth
// keeps its numbers (the interval's thousandths, the delay) as metres, the common practice of
// writers that store depth in the time fields. StartZ is the delay recording time (bytes 109-110)
// scaled by the time scalar (bytes 215-216).
//
// StepX and StepY are the bin sizes measured over whole lines of CDP coordinates (bytes 181, 185,
// with the scalar at byte 71; source coordinates at 73, 77 when the CDP ones are 0), or the
// options' values when the headers carry none. A grid whose X runs along map x and Y along map y
// starts at its first trace's coordinates; any other starts at 0 along X and Y, and the survey's
// origin, azimuth and line numbers are kept in the volume's Source, which the export writes back.
//
// Written: rev 2.0, big-endian IEEE floats, inline numbers (bytes 189 and 9) and crossline numbers
// (193 and 21) from the first numbers and the volume's number steps, CDP and source coordinates
// from the volume's Source (else Start + i Step) with a decimal scalar chosen to hold them, the
// domain in the trace identification code (1 time, 25 depth) and the textual header, the interval
// in the 16-bit field when it is a whole number of microseconds (metres, feet) up to 32767, else
// in the rev 2 extended interval, and StartZ in the delay with its time scalar.

#include "exchange/ExchangeVolume.h"

#include <optional>
#include <string>

class CData3D;

// What the samples run along.
enum class SampleDomain : int { FromFile = 0, Time = 1, Depth = 2 };

struct SegyReadOptions {
    int InlineByte = 189;      // header byte (1-based) of the inline number
    int CrosslineByte = 193;   // header byte of the crossline number
    std::optional<int> Offset; // pre-stack files: read only the traces of this offset (37-40)
    SampleDomain Domain = SampleDomain::FromFile;
    float StepX = 1.0f; // trace spacing when the headers carry no coordinates
    float StepY = 1.0f;
    float StepZ = 1.0f; // when the sample interval is 0
};

struct SegyWriteOptions {
    // Numbers of inline index 0 and crossline index 0; default the volume's (Source).
    std::optional<int> FirstInline, FirstCrossline;
    // FromFile: the volume's own, time when UnitZ is "ms" or "s", depth otherwise.
    SampleDomain Domain = SampleDomain::FromFile;
};

// The domain a volume is written in by default: time when its Z unit is "ms" or "s".
SampleDomain SegyDomainOf(const CData3D& volume);

// True for a Seismic Unix file: SEG-Y traces without SEG-Y's file headers, which ReadSegyFile
// refuses naming it so.
bool IsSeismicUnixFile(const std::string& path);

ExchangeResult ReadSegyFile(const std::string& path, CData3D& volume,
                            const SegyReadOptions& options = {});

// Writes through a temporary file renamed over path.
ExchangeResult WriteSegyFile(const CData3D& volume, const std::string& path,
                             const SegyWriteOptions& options = {});
