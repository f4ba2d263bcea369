/*
 * Routes a reader's messages, questions and busy state to a per-thread chain of LoadDialogue
 * objects. TalkThrough and ReportInto each put a dialogue at the head of the chain and restore the
 * previous head when destroyed, so they must end in reverse order of creation. ReportInto is given
 * a vector for the reports and passes questions and busy calls to the dialogue beneath it.
 * Reported turns those reports into an Outcome. The remaining helpers open files, read FD extents
 * and allocate or zero-fill blocks for readers.
 */
#include "volume/ReaderKit.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <cstring>

using platform::Format;

namespace {

// Each thread has its own chain, so a reader on a thread with no dialogue installed reports to no
// one.
thread_local LoadDialogue* current = nullptr;

template <typename Question> bool AskOuter(LoadDialogue* dialogue, Question& question)
{
    return dialogue ? dialogue->Ask(question) : true; // no one to ask: the proposal stands
}

} // namespace

TalkThrough::TalkThrough(LoadDialogue& dialogue) : previous(current)
{
    current = &dialogue;
}

TalkThrough::~TalkThrough()
{
    current = previous;
}

void ReportToUser(const std::string& text)
{
    // With no dialogue the text is dropped.
    if (current)
        current->Tell(text);
}

bool AskUser(CDataSize& size)
{
    return AskOuter(current, size);
}

bool AskUser(CDlgAppend& append)
{
    return AskOuter(current, append);
}

bool AskUser(CDlgComponent& component)
{
    return AskOuter(current, component);
}

BusyWhileReading::BusyWhileReading() : dialogue(current)
{
    if (dialogue)
        dialogue->BeginBusy();
}

BusyWhileReading::~BusyWhileReading()
{
    if (dialogue)
        dialogue->EndBusy();
}

ReportInto::ReportInto(std::vector<std::string>& reports) : reports(reports), outer(current)
{
    current = this;
}

ReportInto::~ReportInto()
{
    current = outer;
}

bool ReportInto::Ask(CDataSize& size)
{
    return AskOuter(outer, size);
}

bool ReportInto::Ask(CDlgAppend& append)
{
    return AskOuter(outer, append);
}

bool ReportInto::Ask(CDlgComponent& component)
{
    return AskOuter(outer, component);
}

void ReportInto::BeginBusy()
{
    if (outer)
        outer->BeginBusy();
}

void ReportInto::EndBusy()
{
    if (outer)
        outer->EndBusy();
}

Outcome Reported(std::vector<std::string> reports, bool ok, const CommandResult& result,
                 const std::string& fallback)
{
    Outcome o = ok ? Outcome(result) : Outcome::Fail(fallback);
    // On failure the last report becomes the message. Reports {"a", "b"} give Message "b" and
    // Notes {"a"}; with no reports the fallback stays.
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
    // A local header is read into, so on failure the caller's header is untouched. On success only
    // the extents and steps are copied, and the file is left before the flag word.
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
    // The block is reused only when it was allocated with exactly these extents. Either path
    // forgets the source, as a new grid needs.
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
    // Once a read has ended short, later blocks are not read at all and are zeroed whole.
    if (!ended) {
        got = file.Read(dest, want);
        ended = got < want;
    }
    // For count 10 and 22 bytes read, there are 5 full floats: cells 5 to 9 are zeroed and 22 is
    // returned.
    const std::size_t full = got / 4; // a partial float counts as missing
    if (full < static_cast<std::size_t>(count))
        std::memset(dest + full, 0, (static_cast<std::size_t>(count) - full) * 4);
    return static_cast<std::int64_t>(got);
}
