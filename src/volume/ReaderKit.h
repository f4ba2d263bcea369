#pragma once
// The small set of helpers every reader of a user's file is built from, so that opening a file,
// reporting a failure, parsing the FD model header, allocating for a read and reading a block of
// values are each written once: a refused or unreadable file is reported the same way whatever
// command met it.

#include "volume/FDLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/Outcome.h"

namespace platform {
class BinaryFile;
}
class CData3D;

// Values are moved in blocks of this many floats (256 KiB): one read request per block keeps the
// system calls few and the staging buffer in the L2 cache.
constexpr std::int64_t BlockFloats = 65536;

// How every reader tells what went wrong or what it adjusted: into the reports of the run in
// progress on this thread (ReportInto), else, for the readers not yet run that way, a message
// box on the installed Ui.
void ReportToUser(const std::string& text);

// While it lives, the reports of readers on this thread are appended to reports, in order, and
// nothing is shown: a command's Run turns them into its Outcome (Reported).
class ReportInto {
public:
    explicit ReportInto(std::vector<std::string>& reports);
    ~ReportInto();
    ReportInto(const ReportInto&) = delete;
    ReportInto& operator=(const ReportInto&) = delete;

private:
    std::vector<std::string>* previous;
};

// A reader's result as an Outcome: done (result) with the reports as notes, or failed with the
// last report as the reason (fallback when there is none) and the earlier ones as notes.
Outcome Reported(std::vector<std::string> reports, bool ok, const CommandResult& result,
                 const std::string& fallback);

// Opens path for reading; null with refusal set to "Cannot open "<path>": <reason>." if not.
std::unique_ptr<platform::BinaryFile> OpenForReading(const std::string& path, std::string& refusal);

// Opens path for reading, or shows "Cannot open "<path>": <reason>." and returns null.
std::unique_ptr<platform::BinaryFile> OpenOrReport(const std::string& path);
// The same for a caller that reports itself: null with that message in message.
std::unique_ptr<platform::BinaryFile> OpenForReading(const std::string& path, std::string& message);

// Reads the extents and steps of an FD 3D model (volume/FDLayout.h) at the file's position. A file
// that ends inside it or holds a negative extent is reported, naming the file, and false is
// returned.
bool ReadFDModelHeader(platform::BinaryFile& file, FDModelHeader& header);

// Allocates Values for the extents unless an allocation of exactly these extents exists: a reload
// of the same size then skips the page faults of a fresh block, which cost more than reading the
// file from the page cache. The extents in use are not changed.
void AllocateFor(CData3D& volume, int nx, int ny, int nz);

// Reads count floats into dest with one request. Values the file does not supply (it ended, or
// ended inside a float) are set to 0. Returns the bytes the request delivered; ended is set when
// the file delivered fewer than asked (no further read is then useful).
std::int64_t ReadBlockZeroFilled(platform::BinaryFile& file, float* dest, std::int64_t count,
                                 bool& ended);
