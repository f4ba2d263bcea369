#include "platform/TemporaryFile.h"

#include "platform/OutputTarget.h"
#include "platform/SignalCleanup.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char* const TemporaryMark = ".kalder-";
const char* const LockSuffix = ".kalder-lock";

// Locks cover the whole file; the lock file holds no data.
bool Lock(int fd, short type, bool wait)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool SameFile(int fd, const std::string& path)
{
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Opens the target's lock file and takes a shared lock on it; -1 when the file system offers no
// lock (the save then goes on without, and removes no leftover).
int TakeSharedLock(const std::string& lockPath)
{
    // A few rounds at most: each round lost means another save removed the file meanwhile.
    for (int round = 0; round < 8; ++round) {
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) // another user's lock file: a shared lock needs reading only
            fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return -1;
        if (!Lock(fd, F_RDLCK, true)) {
            ::close(fd);
            return -1;
        }
        if (SameFile(fd, lockPath))
            return fd;
        ::close(fd);
    }
    return -1;
}

// ".<name>.kalder-" followed by mkstemp's six letters or digits.
bool IsTemporaryOf(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// With the lock held exclusively no other process writes the target: every temporary of it in
// the folder is a leftover.
void RemoveLeftovers(const std::string& folder, const std::string& name)
{
    const std::string dirPath = folder.empty() ? "." : folder;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir)
        return;
    const std::string prefix = "." + name + TemporaryMark;
    while (const dirent* e = ::readdir(dir)) {
        if (!IsTemporaryOf(e->d_name, prefix))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

mode_t NewFileMode(const std::string& target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::unique_ptr<TemporaryBeside> TemporaryBeside::Create(const std::string& target,
                                                         std::string* error)
{
    const std::string folder = FolderOf(target), name = NameOf(target);
    const std::string beside = folder.empty() ? "" : folder == "/" ? "/" : folder + "/";
    const std::string lockPath = beside + "." + name + LockSuffix;
    const int lockFd = TakeSharedLock(lockPath);
    if (lockFd >= 0 && Lock(lockFd, F_WRLCK, false)) {
        RemoveLeftovers(folder, name);
        Lock(lockFd, F_RDLCK, false);
    }
    std::string pattern = beside + "." + name + TemporaryMark + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        if (lockFd >= 0)
            ::close(lockFd);
        return nullptr;
    }
    // mkstemp makes the file private; the target keeps its permissions, a new one gets a new
    // file's.
    ::fchmod(fd, NewFileMode(target));
    return std::unique_ptr<TemporaryBeside>(
        new TemporaryBeside(fd, pattern, target, lockFd, lockFd >= 0 ? lockPath : ""));
}

TemporaryBeside::TemporaryBeside(int f, std::string p, std::string t, int l, std::string lp)
    : fd(f), path(std::move(p)), target(std::move(t)), lockFd(l), lockPath(std::move(lp))
{
    slot = RegisterCleanup(path, CleanupKind::File, lockFd, lockPath);
}

TemporaryBeside::~TemporaryBeside()
{
    Discard();
}

void TemporaryBeside::CloseDescriptor()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool TemporaryBeside::Commit(std::string* error)
{
    if (path.empty()) {
        if (error)
            *error = "the temporary file is gone";
        return false;
    }
    // Written by a library through its own descriptor: any descriptor flushes the file.
    const int sync = fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = sync >= 0 && ::fsync(sync) == 0;
    int failure = ok ? 0 : errno;
    if (sync >= 0 && ::close(sync) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    fd = -1;
    if (ok && ::rename(path.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        if (error)
            *error = std::strerror(failure);
        Discard();
        return false;
    }
    path.clear();
    Release();
    return true;
}

void TemporaryBeside::Discard()
{
    CloseDescriptor();
    if (!path.empty())
        ::unlink(path.c_str());
    path.clear();
    Release();
}

void TemporaryBeside::Release()
{
    UnregisterCleanup(slot);
    slot = -1;
    if (lockFd < 0)
        return;
    // The last save of this target takes the lock file with it.
    if (Lock(lockFd, F_WRLCK, false))
        ::unlink(lockPath.c_str());
    ::close(lockFd);
    lockFd = -1;
}

} // namespace platform
