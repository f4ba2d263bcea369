#include "volume/ReaderKit.h"

#include "platform/BinaryFile.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <cstring>

using platform::Format;

void ReportToUser(const std::string& text)
{
    platform::GetUi().MessageBox(text);
}

std::unique_ptr<platform::BinaryFile> OpenForReading(const std::string& path, std::string& message)
{
    std::string error;
    auto file = platform::OpenBinaryRead(path, &error);
    if (!file)
        message = Format("Cannot open \"%s\": %s.", path.c_str(), error.c_str());
    return file;
}

std::unique_ptr<platform::BinaryFile> OpenOrReport(const std::string& path)
{
    std::string message;
    auto file = OpenForReading(path, message);
    if (!file)
        ReportToUser(message);
    return file;
}

bool ReadFDModelHeader(platform::BinaryFile& file, FDModelHeader& header)
{
    FDModelHeader read;
    if (const std::string why = ReadFDModelExtents(file, read); !why.empty()) {
        ReportToUser(why);
        return false;
    }
    header.NX = read.NX, header.NY = read.NY, header.NZ = read.NZ;
    header.StepX = read.StepX, header.StepY = read.StepY, header.StepZ = read.StepZ;
    return true;
}

void AllocateFor(CData3D& volume, int nx, int ny, int nz)
{
    if (!(volume.IsAllocated(1) && volume.AllocatedNX() == nx && volume.AllocatedNY() == ny &&
          volume.AllocatedNZ() == nz))
        volume.Allocate(nx, ny, nz);
    else
        volume.ForgetSource(); // the block is reused, the grid is new
}

std::int64_t ReadBlockZeroFilled(platform::BinaryFile& file, float* dest, std::int64_t count,
                                 bool& ended)
{
    if (count <= 0)
        return 0;
    const std::size_t want = static_cast<std::size_t>(count) * 4;
    std::size_t got = 0;
    if (!ended) {
        got = file.Read(dest, want);
        ended = got < want;
    }
    const std::size_t full = got / 4; // a partial float counts as missing
    if (full < static_cast<std::size_t>(count))
        std::memset(dest + full, 0, (static_cast<std::size_t>(count) - full) * 4);
    return static_cast<std::int64_t>(got);
}
