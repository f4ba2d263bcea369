#pragma once
// Reading the volume a subcommand works on and writing the volume it made, through the
// window's own load and save paths: File Open for volume files, "Open binary file(no header)",
// the FD model loading step, File > Import... and Export..., with every question they ask
// answered from the options. Everything is read into theVolume().

#include "Job.h"

#include "datajobs/CellSource.h"
#include "exchange/ExchangeFormats.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class OptionFlags;
}
namespace CLI {
class App;
class Validator;
} // namespace CLI
class CKalderDoc;
class CData3D;

namespace cli {

// How an input file is read.
// The five components of an FD 3D model as exchange files name them: name, units, long name.
struct FDComponentName {
    const char* name;
    const char* units;
    const char* longName;
};
inline constexpr FDComponentName FDComponentNames[5] = {{"vp", "m/s", "P-wave velocity"},
                                                        {"vs", "m/s", "S-wave velocity"},
                                                        {"rho", "kg/m3", "density"},
                                                        {"qp", "1", "P-wave quality factor"},
                                                        {"qs", "1", "S-wave quality factor"}};

struct InputOptions {
    std::string path;
    std::string from = "auto"; // auto, volume, raw, fd, npy, vti, nc, segy
    std::vector<int> dims;     // raw: NX, NY, NZ (cells)
    std::vector<float> steps;  // raw, npy, segy: cell sizes (axis units)
    std::vector<float> starts; // raw, npy: coordinates of the first cell (axis units)
    int component = -1;        // fd: 0 P-velocity .. 4 Qs; vti: component of the array
    std::string variable;      // vti: data array, nc: variable
    std::string array;         // vti: data array
    int inlineByte = 189, crosslineByte = 193; // segy: header bytes of the line numbers
    int offset = 0;                            // segy: the offset of a pre-stack file to read
    std::string zDomain;                       // segy: "", "time" or "depth"
    std::vector<std::string> index;    // nc: DIM=N, the index along a dimension beyond three
    std::vector<std::string> resample; // nc: AXIS=STEP, the step for an irregular axis
    // render's --index is its plane: there the dimension index goes by --dim-index only.
    bool planeIndex = false;
    // math's --offset is a number added to the values: there the SEG-Y offset is --trace-offset.
    bool traceOffset = false;
    // nc: an irregular axis is read on its nodes (CellSource::IrregularNodes) for a job that
    // resamples it itself, when the variable can be read in place.
    bool keepIrregular = false;
    // Flags given whose value cannot tell (--offset 0 is an offset).
    std::set<std::string> given;

    void Flags(platform::OptionFlags& flags);
    bool OffsetGiven() const { return given.count("--offset") + given.count("--trace-offset") > 0; }
    // The flags given that only some input formats take, named as on the command line.
    std::vector<std::string> GivenFlags() const;
};

// What was read: the format's name, the file's size and the path it was read through.
struct InputInfo {
    std::string format;
    std::int64_t fileBytes = 0;
    std::string path;
};

// The check of an option that must be a finite number greater than 0 (a cell size): CLI11's
// PositiveNumber lets "inf" through.
const CLI::Validator& FinitePositiveNumber();

// Adds --from, --dims, --steps, --starts, --component, --variable, --index, --resample-step,
// --array, --inline-byte, --crossline-byte, --offset and --z-domain to a subcommand.
void AddInputOptions(CLI::App& app, InputOptions& in);

// True when path is a five-component FD 3D model file (recognised by its exact length).
bool IsFDModelFile(const std::string& path);

// Reads the input into theVolume(). Returns ExitDone, or the exit status after the error line
// (a refused, missing or truncated file is ExitFailed, a combination of options that cannot be
// used is ExitUsage).
int LoadInput(Job& job, CKalderDoc& doc, const InputOptions& in, InputInfo* info = nullptr);

// The cells of an input as a job reads them: box by box where they lie for a file of float32
// values at an offset (headerless, volume file, FD model component, NumPy without sidecar) and an
// uncompressed NetCDF variable in Kalder's order, so that a file larger than the memory works;
// any other input loaded into theVolume() and read from there.
struct InputCells {
    std::unique_ptr<CellSource> source; // the grid is theVolume()
    bool InPlace() const { return source && source->InPlace(); }
};

// Opens the input for a job that reads boxes of cells: its grid (extents, steps, starts, titles,
// units, stretch record, header words) in theVolume(), without values when read in place.
// Returns ExitDone, or the exit status after the error line, as LoadInput.
int OpenInputCells(Job& job, CKalderDoc& doc, const InputOptions& in, InputCells& cells,
                   InputInfo* info = nullptr);

// LoadInput for a job that holds the whole volume (name, copies of its cells at once): a file
// whose grid can be read first is refused, saying what it needs and what the memory has,
// before anything is allocated.
int LoadToHold(Job& job, CKalderDoc& doc, const InputOptions& in, int copies,
               const std::string& name);

// How an output file is written: the format, and the export questions the flags answer (the
// others keep the volume's own answers, exchange/ExchangeFormats.h ExportDefaults).
struct OutputOptions {
    std::string path;
    std::string to = "auto"; // auto, volume, raw, npy, vti, nc, segy
    ExportOptions asked;
    std::set<std::string> given; // the export flags given
    bool noClobber = false;      // an output file that exists is refused, not replaced

    void Flags(platform::OptionFlags& flags);
};

// Adds --to and the flags of every format's export questions (--compress, --variable-name,
// --units, --long-name, --deflate, --first-inline, --first-crossline, --sample-domain).
void AddOutputOptions(CLI::App& app, OutputOptions& out);

// A usage error when options of one output format are given for another; ExitDone otherwise.
// Commands call it before reading, so that a long read is not wasted.
int CheckOutputOptions(Job& job, const OutputOptions& out);

// Writes theVolume() in the output's format; the target is replaced only by a complete file, a
// stream ("-", a FIFO, a character device) is written straight through. NetCDF into a stream is a
// usage error: libnetcdf seeks in its file.
int SaveOutput(Job& job, CKalderDoc& doc, const OutputOptions& out);

// Moves the cells of from into to (from is left without cells) with the grid's steps, starts,
// titles, units, value names and orientation.
void TakeVolume(CData3D& from, CData3D& to);

// Writes volume (any volume, not only theVolume()) as a volume file.
int SaveVolumeAs(Job& job, const CData3D& volume, const std::string& path);

// The file an input name stands for. "-" is standard input: the file itself when a regular file
// is redirected into it, else a copy kept in an unnamed temporary file (every reader checks sizes
// against the file's length, which a pipe does not have), so every input format reads it. Other
// names as Job::Path gives them. Returns ExitDone, or the exit status after the error line (a
// terminal on standard input is a usage error).
int InputPath(Job& job, const std::string& name, std::string& path);

// A name for an output that a command names itself ("Calculating AVS" writes "avs.dat" into a
// folder; Export adds the format's extension to a name without it): a symbolic link of that name,
// in a private folder under $TMPDIR, to the output ("-": /dev/stdout). Every writer follows links
// (platform/OutputTarget.h), so the output is written as if it had been named directly: a file
// replaced whole, a stream written straight through. The link and its folder go with the object,
// or with the signal handler.
class OutputLink {
public:
    OutputLink(const std::string& output, const std::string& name);
    ~OutputLink();
    OutputLink(const OutputLink&) = delete;
    OutputLink& operator=(const OutputLink&) = delete;
    // False (Error() says why) when the link could not be made.
    bool Made() const { return !path.empty(); }
    const std::string& Folder() const { return folder; }
    const std::string& Path() const { return path; }
    const std::string& Error() const { return error; }

private:
    std::string folder, path, error;
    int folderSlot = -1, linkSlot = -1;
};

} // namespace cli
