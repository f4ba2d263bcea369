#pragma once
// Binary files with 64-bit positions. Reads return the bytes delivered, so a short file is read
// as far as it goes and the caller sees how far that was.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class SeekFrom { Begin, Current, End };

class BinaryFile {
public:
    virtual ~BinaryFile() = default;
    // Reads up to count bytes; returns the number delivered (0 at end of file or on error).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all count bytes; false on any failure.
    virtual bool Write(const void* buffer, std::size_t count) = 0;
    virtual bool Seek(std::int64_t offset, SeekFrom from = SeekFrom::Begin) = 0;
    virtual std::int64_t Tell() = 0;
    // Length in bytes, or -1 when unknown.
    virtual std::int64_t Length() = 0;
    // Flushes and closes; false when a buffered write failed.
    virtual bool Close() = 0;
    virtual const std::string& Path() const = 0;
    // Reads up to count bytes at offset without moving the position. Only a file that answers
    // ReadsAtAnyPosition() takes such reads, and then from several threads at once.
    virtual bool ReadsAtAnyPosition() const { return false; }
    virtual std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);

    // Typed little-endian helpers (the machine is little-endian, as the formats are).
    bool ReadInt32(std::int32_t& v) { return Read(&v, 4) == 4; }
    bool ReadFloat(float& v) { return Read(&v, 4) == 4; }
    bool WriteInt32(std::int32_t v) { return Write(&v, 4); }
    bool WriteFloat(float v) { return Write(&v, 4); }
};

// Reads count parts of partBytes bytes each, from the file's position on, with
// read(view, first, last, slot): view stands at part first and the call reads parts
// [first, last). A large file that can be read at any position is read in two halves on two
// threads at once (slots 0 and 1), which halves the time of faulting in the destination's fresh
// pages; any other file is read by one call in slot 0. The file then stands after the last
// part, as a reading from front to back would leave it.
inline constexpr std::int64_t ParallelReadBytes = std::int64_t{8} << 20;
using PartReader =
    std::function<void(BinaryFile& view, std::int64_t first, std::int64_t last, int slot)>;
void ReadInParts(BinaryFile& file, std::int64_t count, std::int64_t partBytes,
                 const PartReader& read);

// A file on disk through POSIX calls. Open returns nullptr and sets error (strerror text) when
// the file cannot be opened.
std::unique_ptr<BinaryFile> OpenBinaryRead(const std::string& path, std::string* error = nullptr);
std::unique_ptr<BinaryFile> CreateBinaryWrite(const std::string& path,
                                              std::string* error = nullptr);

// A file that replaces its target only when committed. Where it goes is ResolveOutput's answer
// (OutputTarget.h): for a regular file (or a new name, or a link to either) writes go to a
// temporary file beside the target (TemporaryFile.h), and Commit() flushes it to disk and renames
// it over the target; dropping the object without a successful Commit() removes the temporary
// file and leaves the target as it was. For a stream ("-", a FIFO, a character device) writes go
// straight through: seeking fails, Commit() only closes, and what a reader already received
// cannot be taken back.
class TemporaryBeside;

class AtomicFile : public BinaryFile {
public:
    static std::unique_ptr<AtomicFile> Create(const std::string& target,
                                              std::string* error = nullptr);
    ~AtomicFile() override;
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Write(const void* buffer, std::size_t count) override;
    bool Seek(std::int64_t offset, SeekFrom from) override;
    std::int64_t Tell() override;
    std::int64_t Length() override;
    // Closing without Commit() discards the temporary file.
    bool Close() override;
    const std::string& Path() const override { return target; }
    // True when every write succeeded and the target now holds the new content.
    bool Commit(std::string* error = nullptr);
    // True when the file is written straight into a stream.
    bool IsStream() const { return !temp; }
    // For a file of gigabytes written once from front to back (an FD model): its pages go to the
    // disk while it is written, and leave the page cache once they are there, so the writing
    // neither fills the memory with dirty pages nor ends in a flush of all of them. A stream is
    // written as before.
    void WriteBehind() { behind = temp != nullptr; }

private:
    AtomicFile(int fd, std::string target, std::unique_ptr<TemporaryBeside> temp);
    int fd;
    bool failed = false;
    std::string failure;      // system text of the first failed write
    std::int64_t written = 0; // bytes written so far, for the fault hook and a stream's position
    bool behind = false;
    std::deque<std::pair<std::int64_t, std::int64_t>> unsettled; // ranges on their way to disk
    std::int64_t unsettledBytes = 0;
    bool Settle(std::int64_t keep);
    std::string target;
    std::unique_ptr<TemporaryBeside> temp; // null for a stream
};

// Fault injection for tests of interrupted and failing saves. When set, every AtomicFile write
// first calls the hook with the target, the bytes already written and the size of the request;
// false makes that write fail as on a full device (ENOSPC). A hook may also end the process, as a
// crash or a kill part way through a save would. An empty function removes the hook.
using AtomicWriteHook =
    std::function<bool(const std::string& target, std::int64_t written, std::size_t count)>;
void SetAtomicWriteHook(AtomicWriteHook hook);

// An in-memory file for tests of readers and writers.
class MemoryFile : public BinaryFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    bool Write(const void* buffer, std::size_t count) override;
    bool Seek(std::int64_t offset, SeekFrom from) override;
    std::int64_t Tell() override { return pos; }
    std::int64_t Length() override { return static_cast<std::int64_t>(data.size()); }
    bool Close() override { return true; }
    const std::string& Path() const override { return path; }
    bool ReadsAtAnyPosition() const override { return true; }
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override;

    std::vector<std::uint8_t> data;
    std::int64_t pos = 0;
    std::string path = "<memory>";
};

} // namespace platform
