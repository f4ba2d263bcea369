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

struct CDataSize;
struct CDlgAppend;
struct CDlgComponent;

// What a read asks and tells its user while it runs on this thread. The window answers through
// its dialogs and message boxes (the shell installs one around every command it runs); every
// other caller keeps the reports for its Outcome (ReportInto) and takes the proposed answers.
class LoadDialogue {
public:
    virtual ~LoadDialogue() = default;
    // A refusal, an adjustment or a figure worth saying, in order.
    virtual void Tell(const std::string& text) = 0;
    // Each question's record arrives holding the proposal and leaves holding the answer; false
    // is Cancel.
    virtual bool Ask(CDataSize& size) = 0;
    virtual bool Ask(CDlgAppend& append) = 0;
    virtual bool Ask(CDlgComponent& component) = 0;
    // Around work that takes seconds (allocating and reading a large volume).
    virtual void BeginBusy() {}
    virtual void EndBusy() {}
};

// While it lives, the reads on this thread meet their user through dialogue.
class TalkThrough {
public:
    explicit TalkThrough(LoadDialogue& dialogue);
    ~TalkThrough();
    TalkThrough(const TalkThrough&) = delete;
    TalkThrough& operator=(const TalkThrough&) = delete;

private:
    LoadDialogue* previous;
};

// The current dialogue of this thread; with none installed, the proposals are taken and the
// reports go nowhere (every caller that reports installs one).
void ReportToUser(const std::string& text);
bool AskUser(CDataSize& size);
bool AskUser(CDlgAppend& append);
bool AskUser(CDlgComponent& component);

// A busy sign on the current dialogue for one scope.
class BusyWhileReading {
public:
    BusyWhileReading();
    ~BusyWhileReading();
    BusyWhileReading(const BusyWhileReading&) = delete;
    BusyWhileReading& operator=(const BusyWhileReading&) = delete;

private:
    LoadDialogue* dialogue;
};

// While it lives, the reports of readers on this thread are appended to reports, in order, and
// nothing is shown: a command's Run turns them into its Outcome (Reported). Questions and the
// busy sign still go to the dialogue it was installed over.
class ReportInto : public LoadDialogue {
public:
    explicit ReportInto(std::vector<std::string>& reports);
    ~ReportInto() override;
    ReportInto(const ReportInto&) = delete;
    ReportInto& operator=(const ReportInto&) = delete;

    void Tell(const std::string& text) override { reports.push_back(text); }
    bool Ask(CDataSize& size) override;
    bool Ask(CDlgAppend& append) override;
    bool Ask(CDlgComponent& component) override;
    void BeginBusy() override;
    void EndBusy() override;

private:
    std::vector<std::string>& reports;
    LoadDialogue* outer;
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
