#pragma once
// Helpers of the volume file formats (volume file, headerless values, FD 3D model) that work on
// an open file, so that a caller can refuse a file before the volume is touched, and the limits
// every reader checks a file's extents against before allocating.
//
// All formats are little-endian int32 / float32, values stored row by row: for z, for y, NX
// floats (x fastest), matching Values[z][y][x].

#include <cstdint>
#include <string>

namespace platform {
class BinaryFile;
}
class CData3D;

// Bytes the allocation of Values for extents (nx, ny, nz) takes: the float block with its spare
// element per dimension plus the row and plane pointer arrays. 0 when an extent is negative or
// the size does not fit in 64 bits.
std::uint64_t VolumeAllocationBytes(std::int64_t nx, std::int64_t ny, std::int64_t nz);

// Largest allocation in bytes a reader accepts: the machine's physical memory unless set.
std::uint64_t VolumeMemoryLimit();
// Sets the limit (tests, fuzzing); 0 restores the physical memory.
void SetVolumeMemoryLimit(std::uint64_t bytes);

// Refuses extents that are negative or whose allocation exceeds the limit; returns the message
// text naming path, or an empty string when the extents may be allocated.
std::string CheckVolumeExtents(const std::string& path, std::int64_t nx, std::int64_t ny,
                               std::int64_t nz);

// Reads NX x NY x NZ floats (extents and allocation already set by the caller) from the current
// position. Values the file does not supply are set to 0. Returns the bytes read; the caller
// compares them with the expected count.
std::int64_t ReadRawValuesFrom(CData3D& volume, platform::BinaryFile& file);

// ReadFDModel on an open file; the member opens the path and calls this.
std::int64_t ReadFDModelFrom(CData3D& volume, platform::BinaryFile& file, int component,
                             int xOffset, int fileCount);

// The grid of a volume file without its values, as ReadVolume with the trailer leaves it when the
// "Data size" question keeps the file's extents: header words, extents, steps, the stretch block,
// reserved words, starts and data type; Values are not touched. valuesOffset: the byte of the
// first value. False when the header or the trailer cannot be read whole or the file ends inside
// the values (the caller then reads it the ordinary way, which says why; the header reader's own
// messages go to the Ui).
bool ReadVolumeGrid(platform::BinaryFile& file, CData3D& grid, std::int64_t& valuesOffset);

// The grid of one component of an FD 3D model without its values, as ReadFDModel leaves it:
// extents, steps, and the thickness block as stretch areas when the grid's bReadStretchInfo is
// 1. valuesOffset: the byte of the component's first value. False when the header cannot be
// read, the component is not 0 to 4, the file ends inside the component, or bReadStretchInfo is
// not 1 (the window's reader then takes the flag word for a value).
bool ReadFDModelGrid(platform::BinaryFile& file, CData3D& grid, int component,
                     std::int64_t& valuesOffset);

// Why the volume cannot be written as a volume file, or empty when it can: a volume without cells
// (an empty or cleared one) would make a file that no reader accepts.
std::string VolumeSaveRefusal(const CData3D& volume);

// File Save of the document: writes the volume file to a temporary file beside path and renames
// it over path only when every write succeeded. On failure shows a message naming the file and
// leaves an existing file untouched; a volume VolumeSaveRefusal refuses is not written at all.
// Returns true when saved.
bool SaveVolumeFile(const CData3D& volume, const std::string& path);

// What ReadVolumeDocument returns instead of a byte count when nothing was read.
constexpr std::int64_t DocumentLoadCancelled = -1; // Cancel at "Append data?"
constexpr std::int64_t DocumentLoadRefused = -2;   // the file was refused (a message said why)

// File Open of the document after the name rule: asks "Append data?" when the volume holds
// anything (Cancel reads nothing), then ReadVolume with the trailer and, for "Append", a copy
// of the volume as append source; a data type of 2 then selects the phase-velocity-vs-datetime
// axes. Returns the bytes read by ReadVolume, or one of the two values above, in which case the
// volume is as it was.
// appended, when given, tells whether the file's columns were appended to the volume before.
std::int64_t ReadVolumeDocument(CData3D& volume, platform::BinaryFile& file,
                                bool* appended = nullptr);
