#include "platform/SignalCleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Saves in progress at once: a job writes a handful of files, the window one at a time.
constexpr int Slots = 32;

enum SlotState : int { Free = 0, Filling = 1, Armed = 2 };

struct Slot {
    std::atomic<int> state{Free};
    CleanupKind kind = CleanupKind::File;
    int lockFd = -1;
    char path[PATH_MAX] = {};
    char lockPath[PATH_MAX] = {};
};

Slot table[Slots];

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

bool Fits(const std::string& text)
{
    return text.size() < PATH_MAX;
}

// Removes the lock file when no other process holds a lock on it any more.
void RemoveUnusedLock(const Slot& s)
{
    if (s.lockFd < 0 || s.lockPath[0] == '\0')
        return;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(s.lockFd, F_OFD_SETLK, &fl) == 0)
        ::unlink(s.lockPath);
}

void OnSignal(int signal)
{
    const int saved = errno;
    for (Slot& s : table)
        if (s.state.load() == Armed && s.kind == CleanupKind::File) {
            ::unlink(s.path);
            RemoveUnusedLock(s);
        }
    for (Slot& s : table)
        if (s.state.load() == Armed && s.kind == CleanupKind::Folder)
            ::rmdir(s.path);
    errno = saved;
    // The handler was reset to the default on entry (SA_RESETHAND); the signal stays blocked
    // until the handler returns, and then ends the process as if never caught.
    ::raise(signal);
}

} // namespace

int RegisterCleanup(const std::string& path, CleanupKind kind, int lockFd,
                    const std::string& lockPath)
{
    if (path.empty() || !Fits(path) || !Fits(lockPath))
        return -1;
    for (int i = 0; i < Slots; ++i) {
        int expected = Free;
        if (!table[i].state.compare_exchange_strong(expected, Filling))
            continue;
        Slot& s = table[i];
        s.kind = kind;
        s.lockFd = lockFd;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        std::memcpy(s.lockPath, lockPath.c_str(), lockPath.size() + 1);
        s.state.store(Armed);
        return i;
    }
    return -1;
}

void UnregisterCleanup(int slot)
{
    if (slot >= 0 && slot < Slots)
        table[slot].state.store(Free);
}

void InstallCleanupOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // One cleanup at a time: a second signal waits until the first has ended the process.
    for (int s : CleanupSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : CleanupSignals) {
        struct sigaction previous = {};
        // A signal the caller's parent ignores (nohup, a shell's background job) stays ignored.
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace platform
