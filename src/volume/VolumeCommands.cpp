#include "volume/VolumeCommands.h"

#include "platform/BinaryFile.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"
#include "volume/ReaderKit.h"
#include "volume/VolumeDialogs.h"
#include "volume/VolumeFile.h"

#include <string>

namespace {

// A headerless file holding fewer values than the extents ask for is refused whole: a grid
// padded with zeros would pass for data. One line, as the batch tools print it.
std::string ShortRawFileText(const std::string& path, std::int64_t expected, std::int64_t real)
{
    return "Data size was not correct ! Ideal=" + std::to_string(expected) +
           " Real=" + std::to_string(real) + ": \"" + path +
           "\" holds fewer values than NX x NY x NZ, so nothing was read.";
}

} // namespace

Outcome ReadHeaderlessFile(CData3D& volume, const std::string& path, const CDataSize& size)
{
    // Extents are checked and the file opened before the volume is touched, so a refusal or an
    // unreadable file leaves it as it was.
    std::string refusal = CheckVolumeExtents(path, size.NX, size.NY, size.NZ);
    if (!refusal.empty())
        return Outcome::Fail(refusal);
    auto file = OpenForReading(path, refusal);
    if (!file)
        return Outcome::Fail(refusal);

    const std::int64_t expected = static_cast<std::int64_t>(size.NZ) * size.NY * size.NX * 4;
    // The length of a regular file; a pipe's is known only once it ended (-1).
    const std::int64_t length = file->ReadsAtAnyPosition() ? file->Length() : -1;
    if (length >= 0 && length < expected)
        return Outcome::Fail(ShortRawFileText(path, expected, length));
    std::int64_t bytes = 0;
    if (length >= 0 || expected == 0) {
        volume.NX = size.NX;
        volume.NY = size.NY;
        volume.NZ = size.NZ;
        AllocateFor(volume, size.NX, size.NY, size.NZ);
        bytes = ReadRawValuesFrom(volume, *file);
    } else {
        // A pipe tells its length only by ending: the values go to a grid of their own, which
        // replaces the volume's only when complete.
        CData3D scratch;
        scratch.NX = size.NX;
        scratch.NY = size.NY;
        scratch.NZ = size.NZ;
        scratch.Allocate(size.NX, size.NY, size.NZ);
        bytes = ReadRawValuesFrom(scratch, *file);
        if (bytes < expected)
            return Outcome::Fail(ShortRawFileText(path, expected, bytes));
        volume.SwapValues(scratch);
        volume.ForgetSource();
    }
    file->Close();

    Outcome done({.Done = 1, .Changed = true, .Repaint = true, .Bytes = bytes});
    done.Message =
        bytes == expected
            ? platform::Format("%lld bytes have been read", static_cast<long long>(bytes))
            : "Data size was not correct ! Ideal=" + std::to_string(expected) +
                  " Real=" + std::to_string(bytes);
    return done;
}

std::int64_t LoadFDModelStep(CData3D& volume, const std::string& path, int interactive,
                             int fileCount, ViewLoadMemory& memory)
{
    int xOffset = 0;
    if (volume.NX >= 1) {
        CDlgAppend append;
        append.Append = 1;
        if (interactive == 1) {
            AskUser(append); // Cancel keeps the preset choice
            xOffset = append.Append == 1 ? volume.NX : 0;
        } else {
            xOffset = volume.NX;
        }
    }
    if (interactive == 1) {
        CDlgComponent choice{memory.Component};
        if (!AskUser(choice))
            return 0;
        memory.Component = choice.Component;
    }
    return volume.ReadFDModel(path, memory.Component, xOffset, fileCount);
}

Outcome ReadFDModelInto(CData3D& volume, const std::string& path, const FDModelRequest& request)
{
    std::vector<std::string> reports;
    std::int64_t bytes = 0;
    {
        ReportInto into(reports);
        bytes = volume.ReadFDModel(path, request.Component, request.XOffset, request.FileCount);
    }
    return Reported(std::move(reports), bytes > 0,
                    {.Done = 1, .Changed = true, .Repaint = true, .Bytes = bytes},
                    "the file was not read");
}
