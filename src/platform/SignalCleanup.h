#pragma once
// Files a process removes when it is interrupted (SIGINT, SIGTERM, SIGHUP, SIGPIPE): the
// temporary files of saves in progress and the scratch folders of batch jobs. The handler only
// calls unlink, rmdir, fcntl and raise, which are async-signal-safe, on a fixed table of slots
// that is filled before a slot is marked in use; then the signal ends the process as it would
// have without the handler (exit status 128 + signal number in the shell: 130, 143, 129).
//
// A process that installs no handlers (the window) still registers its files; nothing happens.

#include <string>

namespace platform {

enum class CleanupKind {
    File,   // unlinked
    Folder, // removed with rmdir, after every file (so a registered file inside goes first)
};

// Registers path for removal on those signals. lockFd, when not -1, is a descriptor holding a
// shared lock on lockPath (TemporaryFile.h): the handler removes lockPath as well when it can take
// the lock exclusively, that is when no other process still writes the same target. Returns the
// slot, or -1 when the table is full or the path too long (the file is then not removed on a
// signal, only by the next run that writes the same target).
int RegisterCleanup(const std::string& path, CleanupKind kind = CleanupKind::File, int lockFd = -1,
                    const std::string& lockPath = {});
// Forgets a slot (after the file was renamed into place or removed); -1 is ignored.
void UnregisterCleanup(int slot);
// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE. Called by main() of the batch
// programs, after any library that installs handlers of its own (MPI).
void InstallCleanupOnSignals();

} // namespace platform
