#include "platform/TemporaryFile.h"

#include "platform/OutputTarget.h"
#include "platform/SignalCleanup.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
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

int CreateRegisteredFile(const std::string& prefix, mode_t mode, std::string& path, int& slot,
                         int lockFd, const std::string& lockPath)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[pick(device)];
        // Taken names are passed over before the slot is armed: the handler must never remove
        // another's file. (One made under this very name between here and open below would need
        // both a collision of 36 random bits and that instant.)
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0)
            continue;
        const int s = RegisterCleanup(name, CleanupKind::File, lockFd, lockPath);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            path = name;
            slot = s;
            return fd;
        }
        const int failure = errno;
        UnregisterCleanup(s);
        if (failure != EEXIST) {
            errno = failure;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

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
    std::string path;
    int slot = -1;
    const int fd = CreateRegisteredFile(beside + "." + name + TemporaryMark, 0600, path, slot,
                                        lockFd, lockFd >= 0 ? lockPath : "");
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
        new TemporaryBeside(fd, path, target, lockFd, lockFd >= 0 ? lockPath : "", slot));
}

TemporaryBeside::TemporaryBeside(int f, std::string p, std::string t, int l, std::string lp, int s)
    : fd(f), path(std::move(p)), target(std::move(t)), lockFd(l), lockPath(std::move(lp)), slot(s)
{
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
