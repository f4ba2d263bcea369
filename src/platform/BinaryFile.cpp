/*
 * Puts binary files on POSIX descriptors and in memory: PosixFile reads and writes one descriptor,
 * FileView gives a file that reads at any position a reading position of its own, AtomicFile
 * writes to a temporary file beside its target (or straight into a stream) until Commit, and
 * MemoryFile keeps the bytes in memory. ReadInParts splits a long read between two FileViews on
 * two threads and then moves the file past what they read. Every AtomicFile::Write consults the
 * one process-wide hook that SetAtomicWriteHook replaces. An AtomicFile that is closed or
 * destroyed before Commit discards its temporary file.
 */
#include "platform/BinaryFile.h"

#include "platform/OutputTarget.h"
#include "platform/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Reads until count bytes arrived, the file ended or a read failed: at offset, or from the
// descriptor's position when offset is negative. Returns the bytes read.
std::size_t ReadAll(int fd, std::int64_t offset, void* buffer, std::size_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Computed on every pass, but only pread uses it; with a negative offset, read takes the
        // descriptor's own position instead.
        const auto at = static_cast<off_t>(offset + static_cast<std::int64_t>(done));
        ssize_t n = offset < 0 ? ::read(fd, p + done, count - done)
                               : ::pread(fd, p + done, count - done, at);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative count is any other error; both end the loop,
        // so the caller only sees fewer bytes than it asked for.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool WriteAll(int fd, const void* buffer, std::size_t count)
{
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure, so the loop cannot spin forever on a
        // descriptor that accepts no bytes.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

AtomicWriteHook& WriteHook()
{
    // Built on first use and shared by every AtomicFile.
    static AtomicWriteHook hook;
    return hook;
}

int Whence(SeekFrom from)
{
    // Any value other than Begin or Current is taken as SEEK_END.
    return from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
}

class PosixFile : public BinaryFile {
public:
    // Owns fd, which it closes when destroyed; regular is true only when fstat succeeded and found
    // a regular file.
    PosixFile(int fd, std::string path, bool regular)
        : fd(fd), regular(regular), path(std::move(path))
    {
    }
    ~PosixFile() override { Close(); }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        return fd < 0 ? 0 : ReadAll(fd, -1, buffer, count);
    }
    // A pipe or a device has no positions to read at.
    bool ReadsAtAnyPosition() const override { return fd >= 0 && regular; }
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override
    {
        // A negative offset gives 0 rather than reaching ReadAll, where it would mean the current
        // position.
        return ReadsAtAnyPosition() && offset >= 0 ? ReadAll(fd, offset, buffer, count) : 0;
    }
    // Volumes are read front to back, in blocks with work between them: a wide read-ahead, and
    // the disk asked for the first part at once, keep the disk busy while the reader works.
    // Advice only: a file that takes none reads the same.
    void ExpectSequentialReading()
    {
        if (fd < 0)
            return;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        ::posix_fadvise(fd, 0, kAheadBytes, POSIX_FADV_WILLNEED);
    }
    // The first GiB is asked for at once with POSIX_FADV_WILLNEED.
    static constexpr off_t kAheadBytes = off_t{1} << 30;
    bool Write(const void* buffer, std::size_t count) override
    {
        return fd >= 0 && WriteAll(fd, buffer, count);
    }
    bool Seek(std::int64_t offset, SeekFrom from) override
    {
        return fd >= 0 && ::lseek(fd, static_cast<off_t>(offset), Whence(from)) >= 0;
    }
    std::int64_t Tell() override { return fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR); }
    std::int64_t Length() override
    {
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            return -1;
        return static_cast<std::int64_t>(st.st_size);
    }
    bool Close() override
    {
        if (fd < 0)
            return true;
        int rc = ::close(fd);
        // Cleared even when close fails, so the destructor never closes the number a second time.
        fd = -1;
        return rc == 0;
    }
    const std::string& Path() const override { return path; }

private:
    int fd;
    bool regular;
    std::string path;
};

// A reading position of its own in a file that reads at any position; several views of one file
// read on several threads at once.
class FileView : public BinaryFile {
public:
    // Holds a reference and does not own the file, which must outlive the view; a view never moves
    // the file's own position.
    FileView(BinaryFile& file, std::int64_t pos) : file(file), pos(pos) {}
    std::size_t Read(void* buffer, std::size_t count) override
    {
        // On a file whose ReadAt gives 0 (the base class default), the view reads nothing.
        const std::size_t got = file.ReadAt(pos, buffer, count);
        pos += static_cast<std::int64_t>(got);
        return got;
    }
    bool Write(const void*, std::size_t) override { return false; }
    bool Seek(std::int64_t offset, SeekFrom from) override
    {
        const std::int64_t base = from == SeekFrom::Begin     ? 0
                                  : from == SeekFrom::Current ? pos
                                                              : file.Length();
        std::int64_t target = 0;
        // A Length of -1 behind SeekFrom::End, an overflowing sum or a negative target is refused,
        // and the position stays as it was.
        if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0)
            return false;
        pos = target;
        return true;
    }
    std::int64_t Tell() override { return pos; }
    std::int64_t Length() override { return file.Length(); }
    bool Close() override { return true; }
    const std::string& Path() const override { return file.Path(); }

private:
    BinaryFile& file;
    std::int64_t pos;
};

std::unique_ptr<BinaryFile> OpenWith(const std::string& path, int flags, std::string* error)
{
    // O_CLOEXEC keeps the descriptor out of child processes; the mode 0666 is narrowed by the
    // umask.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    // When fstat fails the file is still returned, but as not regular, so it offers no reads at a
    // position.
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = std::strerror(EISDIR);
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd, path, known && S_ISREG(st.st_mode));
}

} // namespace

// Default for files with no positioned reads: nothing is read at any offset.
std::size_t BinaryFile::ReadAt(std::int64_t, void*, std::size_t)
{
    return 0;
}

namespace {

// Where a reading that ends at end leaves the file: at its end when it is shorter.
std::int64_t After(BinaryFile& file, std::int64_t end)
{
    const std::int64_t length = file.Length();
    // Example: start 100 and total 1000 give end 1100; with a file of length 600 the result is
    // 600.
    return length >= 0 && length < end ? length : end;
}

} // namespace

void ReadInParts(BinaryFile& file, std::int64_t count, std::int64_t partBytes,
                 const PartReader& read)
{
    const std::int64_t start = file.Tell();
    std::int64_t total = 0, end = 0;
    // Split only for at least two parts, a known start position, positioned reads, a product and
    // an end that do not overflow, and at least ParallelReadBytes in all.
    const bool split = count >= 2 && partBytes > 0 && start >= 0 && file.ReadsAtAnyPosition() &&
                       !__builtin_mul_overflow(count, partBytes, &total) &&
                       total >= ParallelReadBytes && !__builtin_add_overflow(start, total, &end);
    if (!split) {
        // Unsplit, the reader reads through the file itself, so the file's position follows its
        // reads.
        read(file, 0, count, 0);
        return;
    }
    const std::int64_t half = count / 2;
    // Example: count 5, partBytes 100, start 0: half is 2, so front reads parts 0 to 2 from byte 0
    // and back reads parts 2 to 5 from byte 200, on worker 1.
    FileView front(file, start), back(file, start + half * partBytes);
    std::thread second;
    try {
        // If no thread can be started, the front view reads every part, on worker 0.
        second = std::thread([&] { read(back, half, count, 1); });
    } catch (const std::system_error&) { // no thread to be had: one reader does it all
        read(front, 0, count, 0);
        file.Seek(After(file, end));
        return;
    }
    struct Join {
        std::thread& thread;
        // The destructor joins even when the front read throws, so the thread never outlives the
        // views and the reader it uses.
        ~Join() { thread.join(); }
    } join{second};
    read(front, 0, half, 0);
    // The views did not move the file, so it is set after the parts, or at its end when it is
    // shorter.
    file.Seek(After(file, end));
}

void SetAtomicWriteHook(AtomicWriteHook hook)
{
    WriteHook() = std::move(hook);
}

std::unique_ptr<BinaryFile> OpenBinaryRead(const std::string& path, std::string* error)
{
    auto file = OpenWith(path, O_RDONLY, error);
    // Only a PosixFile takes the read-ahead advice; a null result casts to null and is returned as
    // it is.
    if (auto* f = dynamic_cast<PosixFile*>(file.get()))
        f->ExpectSequentialReading();
    return file;
}

std::unique_ptr<BinaryFile> CreateBinaryWrite(const std::string& path, std::string* error)
{
    return OpenWith(path, O_WRONLY | O_CREAT | O_TRUNC, error);
}

AtomicFile::AtomicFile(int f, std::string t, std::unique_ptr<TemporaryBeside> tmp)
    : fd(f), target(std::move(t)), temp(std::move(tmp))
{
}

std::unique_ptr<AtomicFile> AtomicFile::Create(const std::string& target, std::string* error)
{
    // A target that ResolveOutput refuses fails with its message; a stream is written directly;
    // anything else goes through a temporary file beside out.Path.
    const OutputTarget out = ResolveOutput(target);
    if (out.Way == OutputWay::Refused) {
        if (error)
            *error = out.Error;
        return nullptr;
    }
    if (out.IsStream()) {
        const int fd = OpenOutputStream(out, error);
        if (fd < 0)
            return nullptr;
        return std::unique_ptr<AtomicFile>(new AtomicFile(fd, target, nullptr));
    }
    auto temp = TemporaryBeside::Create(out.Path, error);
    if (!temp)
        return nullptr;
    const int fd = temp->Descriptor();
    return std::unique_ptr<AtomicFile>(new AtomicFile(fd, target, std::move(temp)));
}

AtomicFile::~AtomicFile()
{
    Close();
}

std::size_t AtomicFile::Read(void* buffer, std::size_t count)
{
    // A stream is write-only, so only the temporary file can be read back.
    return fd < 0 || !temp ? 0 : ReadAll(fd, -1, buffer, count);
}

bool AtomicFile::Write(const void* buffer, std::size_t count)
{
    if (fd < 0)
        return false;
    const AtomicWriteHook& hook = WriteHook();
    // Cleared so a write that stops without setting errno is reported as "a write failed".
    errno = 0;
    bool ok = true;
    // The hook gets the target, the bytes written so far and the size of this write; a refusal is
    // reported as a full disk.
    if (hook && !hook(target, written, count)) {
        errno = ENOSPC;
        ok = false;
    }
    ok = ok && WriteAll(fd, buffer, count);
    if (!ok) {
        // Only the first failure's message is kept for Commit.
        if (!failed)
            failure = errno != 0 ? std::strerror(errno) : "a write failed";
        failed = true;
        return false;
    }
    written += static_cast<std::int64_t>(count);
    if (behind) {
        const std::int64_t end = ::lseek(fd, 0, SEEK_CUR), size = static_cast<std::int64_t>(count);
        // On a descriptor that cannot seek, lseek gives -1, and the range is not tracked.
        if (end >= size) {
            ::sync_file_range(fd, end - size, size, SYNC_FILE_RANGE_WRITE);
            unsettled.emplace_back(end - size, size);
            unsettledBytes += size;
        }
        // Keeps at most 64 MiB of written data in flight to the disk.
        return Settle(std::int64_t{64} << 20);
    }
    return true;
}

// Waits until no more than keep bytes of the written ranges are still on their way to the disk,
// and drops the pages of those that arrived. A failure the disk reports here is a failed write:
// once reported here the final flush would not report it again.
bool AtomicFile::Settle(std::int64_t keep)
{
    // Ranges are waited for oldest first.
    while (unsettledBytes > keep && !unsettled.empty()) {
        const auto [offset, size] = unsettled.front();
        unsettled.pop_front();
        unsettledBytes -= size;
        // An interrupted wait is not counted as a failure; the range is treated as settled all the
        // same.
        if (::sync_file_range(fd, offset, size,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
            errno != EINTR) {
            failure = std::strerror(errno);
            failed = true;
            return false;
        }
        ::posix_fadvise(fd, offset, size, POSIX_FADV_DONTNEED);
    }
    return true;
}

bool AtomicFile::Seek(std::int64_t offset, SeekFrom from)
{
    // A stream goes in order: even where the descriptor could seek (a device, a redirected
    // standard output) going back would break what the reader is given.
    return fd >= 0 && temp && ::lseek(fd, static_cast<off_t>(offset), Whence(from)) >= 0;
}

std::int64_t AtomicFile::Tell()
{
    if (fd < 0)
        return -1;
    // A stream's position is the byte count written so far, since its descriptor may not seek.
    return temp ? ::lseek(fd, 0, SEEK_CUR) : written;
}

std::int64_t AtomicFile::Length()
{
    struct stat st;
    if (fd >= 0 && !temp)
        return written;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool AtomicFile::Close()
{
    if (fd < 0)
        return true;
    // Closing without Commit throws away everything written to the temporary file.
    if (temp)
        temp->Discard();
    else
        ::close(fd);
    fd = -1;
    return false;
}

bool AtomicFile::Commit(std::string* error)
{
    if (fd < 0) {
        if (error)
            *error = "the file was already closed";
        return false;
    }
    // After any failed write, Commit reports the first failure and discards the output instead of
    // committing it.
    if (failed) {
        if (error)
            *error = failure;
        Close();
        return false;
    }
    const int stream = fd;
    // Cleared first, so the destructor does not discard or close the output a second time after
    // Commit.
    fd = -1;
    if (temp)
        return temp->Commit(error);
    // A FIFO's reader sees the end here; standard output, a duplicate, stays open.
    if (::close(stream) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

std::size_t MemoryFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count)
{
    const auto size = static_cast<std::int64_t>(data.size());
    if (offset < 0 || offset >= size)
        return 0;
    const std::size_t n = std::min(count, static_cast<std::size_t>(size - offset));
    std::memcpy(buffer, data.data() + offset, n);
    return n;
}

std::size_t MemoryFile::Read(void* buffer, std::size_t count)
{
    if (pos < 0 || pos >= static_cast<std::int64_t>(data.size()))
        return 0;
    std::size_t avail = data.size() - static_cast<std::size_t>(pos);
    std::size_t n = count < avail ? count : avail;
    if (n == 0)
        return 0;
    std::memcpy(buffer, data.data() + pos, n);
    pos += static_cast<std::int64_t>(n);
    return n;
}

bool MemoryFile::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return true;
    // A position past the end grows the data up to end before the copy.
    std::size_t end = static_cast<std::size_t>(pos) + count;
    if (end > data.size())
        data.resize(end);
    std::memcpy(data.data() + pos, buffer, count);
    pos = static_cast<std::int64_t>(end);
    return true;
}

bool MemoryFile::Seek(std::int64_t offset, SeekFrom from)
{
    std::int64_t base = from == SeekFrom::Begin     ? 0
                        : from == SeekFrom::Current ? pos
                                                    : static_cast<std::int64_t>(data.size());
    // Only a negative position is refused; positions past the end are allowed, and a later Write
    // fills the gap.
    if (base + offset < 0)
        return false;
    pos = base + offset;
    return true;
}

} // namespace platform
