#include "platform/BinaryFile.h"

#include "platform/OutputTarget.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::size_t ReadAll(int fd, void* buffer, std::size_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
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
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

AtomicWriteHook& WriteHook()
{
    static AtomicWriteHook hook;
    return hook;
}

int Whence(SeekFrom from)
{
    return from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
}

class PosixFile : public BinaryFile {
public:
    PosixFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
    ~PosixFile() override { Close(); }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        return fd < 0 ? 0 : ReadAll(fd, buffer, count);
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
        fd = -1;
        return rc == 0;
    }
    const std::string& Path() const override { return path; }

private:
    int fd;
    std::string path;
};

std::unique_ptr<BinaryFile> OpenWith(const std::string& path, int flags, std::string* error)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = std::strerror(EISDIR);
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd, path);
}

} // namespace

void SetAtomicWriteHook(AtomicWriteHook hook)
{
    WriteHook() = std::move(hook);
}

std::unique_ptr<BinaryFile> OpenBinaryRead(const std::string& path, std::string* error)
{
    auto file = OpenWith(path, O_RDONLY, error);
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
    return fd < 0 || !temp ? 0 : ReadAll(fd, buffer, count);
}

bool AtomicFile::Write(const void* buffer, std::size_t count)
{
    if (fd < 0)
        return false;
    const AtomicWriteHook& hook = WriteHook();
    errno = 0;
    bool ok = true;
    if (hook && !hook(target, written, count)) {
        errno = ENOSPC;
        ok = false;
    }
    ok = ok && WriteAll(fd, buffer, count);
    if (!ok) {
        if (!failed)
            failure = errno != 0 ? std::strerror(errno) : "a write failed";
        failed = true;
        return false;
    }
    written += static_cast<std::int64_t>(count);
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
    if (failed) {
        if (error)
            *error = failure;
        Close();
        return false;
    }
    const int stream = fd;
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
    if (base + offset < 0)
        return false;
    pos = base + offset;
    return true;
}

} // namespace platform
