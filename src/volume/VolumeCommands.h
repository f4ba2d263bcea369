#pragma once
// The volume loads that read headerless values and FD 3D models, without asking: the window's
// commands (shell/commands/FileFormatCommands.h) and kalder-cli give the answers.

#include "volume/Outcome.h"
#include "volume/VolumeDialogs.h"

#include <cstdint>
#include <string>

class CData3D;

// What the view remembers between loads.
struct ViewLoadMemory {
    int RememberedNX = 0; // extents proposed by "Open binary file(no header)", cells
    int RememberedNY = 0;
    int RememberedNZ = 0;
    int Component = 0; // last "Component selection": 0 P-velocity .. 4 Qs
};

// Reads size.NX x NY x NZ float32 values of a headerless file into volume: Done with "%lld bytes
// have been read" (or "Data size was not correct ! ..." for a pipe that held more), Failed with
// the refusal of bad extents, an unopenable file or one that holds fewer values (the volume then
// as it was).
Outcome ReadHeaderlessFile(CData3D& volume, const std::string& path, const CDataSize& size);

// The model loading step of the series commands: "Append data?" (preset "Append", shown when
// interactive is 1 and the volume holds columns), "Component selection" when interactive is 1,
// then ReadFDModel. Returns the bytes read (0 when cancelled or refused). It still asks on the
// installed Ui: the series commands call it until they ask on their own side.
std::int64_t LoadFDModelStep(CData3D& volume, const std::string& path, int interactive,
                             int fileCount, ViewLoadMemory& memory);

// Which component of an FD 3D model file to read, and where its columns go.
struct FDModelRequest {
    int Component = 0; // 0 P-velocity .. 4 Qs
    int XOffset = 0;   // columns already held that the file's are appended after (cells)
    int FileCount = 1; // files of a series read side by side: the allocation is made for all
};

// Reads one component of an FD 3D model file (ReadFDModel): Done with the bytes read and the
// reader's notes (missing values, the value range), or Failed with its refusal.
Outcome ReadFDModelInto(CData3D& volume, const std::string& path, const FDModelRequest& request);
