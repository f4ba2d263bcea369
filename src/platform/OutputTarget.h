#pragma once
// Where a file named for output really goes, and how it is written. Every writer asks here (the
// atomic files of the window and of the batch programs, the NetCDF scratch file, kalder-cli's
// outputs, kalder-random-mpi's model), so they all agree:
//   - a regular file, or a name not taken yet, is replaced whole: written to a temporary file
//     beside it and renamed over it (TemporaryFile.h);
//   - a symbolic link is followed to its last target, which is replaced that way; the link stays;
//   - "-" (standard output), a name of a descriptor of the process (/dev/stdout, /dev/stderr,
//     /dev/fd/N, /proc/self/fd/N), a FIFO and a character device are written straight through,
//     in one stream: no temporary file, nothing created beside them, no extension added;
//   - a folder, a socket, a block device, and any regular or new file directly in /dev, are
//     refused.

#include <string>

namespace platform {

enum class OutputWay {
    Replace, // a regular file, or a new one, at Path
    Stream,  // written in order into Descriptor, or into Path opened for writing
    Refused, // Error says why
};

struct OutputTarget {
    OutputWay Way = OutputWay::Replace;
    std::string Path;    // Replace: the file to replace, links followed; Stream: what to open
    int Descriptor = -1; // Stream onto a descriptor the process has open ("-": 1); else -1
    std::string Error;   // Refused: the system's text or what the name is

    bool IsStream() const { return Way == OutputWay::Stream; }
};

// "-" names standard output as an output (and standard input as an input).
inline const std::string StandardStreamName = "-";

OutputTarget ResolveOutput(const std::string& name);

// Opens a Stream target for writing: a duplicate of its descriptor, or its path opened without
// truncation (a FIFO waits here until a reader opens it). -1, with the system's text in error,
// when it cannot.
int OpenOutputStream(const OutputTarget& target, std::string* error = nullptr);

// The folder part of path ("" for a bare name, "/" for a name in the root).
std::string FolderOf(const std::string& path);
// The last component of path.
std::string NameOf(const std::string& path);
// The characters of path's last component after its last dot, without the dot; "" when that
// component has no dot ("model", "/data.d/model").
std::string ExtensionOf(const std::string& path);

} // namespace platform
