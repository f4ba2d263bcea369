#include "volume/ReaderKit.h"

#include "platform/BinaryFile.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <cstring>

using platform::Format;

namespace {

thread_local std::vector<std::string>* reportSink = nullptr;

} // namespace

void ReportToUser(const std::string& text)
{
    if (reportSink)
        reportSink->push_back(text);
    else
        platform::GetUi().MessageBox(text);
}

ReportInto::ReportInto(std::vector<std::string>& reports) : previous(reportSink)
{
    reportSink = &reports;
}

ReportInto::~ReportInto()
{
    reportSink = previous;
}

Outcome Reported(std::vector<std::string> reports, bool ok, const CommandResult& result,
                 const std::string& fallback)
{
    Outcome o = ok ? Outcome(result) : Outcome::Fail(fallback);
    if (!ok && !reports.empty()) {
        o.Message = reports.back();
        reports.pop_back();
    }
    o.Notes = std::move(reports);
    return o;
}

std::unique_ptr<platform::BinaryFile> OpenForReading(const std::string& path, std::string& refusal)
{
    std::string error;
    auto file = platform::OpenBinaryRead(path, &error);
    if (!file)
        refusal = Format("Cannot open \"%s\": %s.", path.c_str(), error.c_str());
    return file;
}

std::unique_ptr<platform::BinaryFile> OpenOrReport(const std::string& path)
{
    std::string refusal;
    auto file = OpenForReading(path, refusal);
    if (!file)
        ReportToUser(refusal);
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
