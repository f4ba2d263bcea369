#pragma once
// A temporary file beside a target, which replaces the target only by Commit. Its name is hidden
// and derived from the target's, ".<name>.kalder-XXXXXX": the file is created exclusively under a
// random suffix, so two processes never share one, whatever machine or container they run in.
//
// What an interrupted save leaves is removed:
//   - on SIGINT, SIGTERM, SIGHUP and SIGPIPE, by the signal handler (SignalCleanup.h), in
//     programs that install it;
//   - after SIGKILL, a crash or a power cut, by the next save of the same target. Every save
//     holds a shared lock (an open file description lock, which the kernel drops when the
//     process ends, however it ends) on ".<name>.kalder-lock" beside the target while it runs.
//     A save that can take that lock exclusively knows that no other process is writing the
//     target, so every ".<name>.kalder-XXXXXX" there is a leftover, and removes it. Unlike a
//     process id in the name, a lock holds across PID namespaces and, on NFS with working locks,
//     across machines; where the file system has no locks (Lustre mounted without flock), no
//     save can prove the owner gone, and the leftovers stay until removed by hand.
// The lock file is removed by the last save that lets go of it.

#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

// Creates a new file named prefix followed by six random letters or digits, exclusively, with
// mode. The name is registered with the signal cleanup (SignalCleanup.h; lockFd and lockPath as
// there) before the file exists, so that a signal at any moment leaves no file behind. Returns
// the open descriptor (read and write, close-on-exec) and sets path and slot; -1 with errno set
// when no file can be made.
int CreateRegisteredFile(const std::string& prefix, mode_t mode, std::string& path, int& slot,
                         int lockFd = -1, const std::string& lockPath = {});

class TemporaryBeside {
public:
    // Creates the file for target, a regular file or a name not taken yet (ResolveOutput's Path:
    // links already followed). The file gets the target's permissions, or those of a new file.
    // nullptr, with the system's text in error, when it cannot be made.
    static std::unique_ptr<TemporaryBeside> Create(const std::string& target,
                                                   std::string* error = nullptr);
    ~TemporaryBeside(); // removes the file unless it was committed
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    // Open for reading and writing; -1 once closed.
    int Descriptor() const { return fd; }
    const std::string& Path() const { return path; }
    const std::string& Target() const { return target; }
    // Closes the descriptor and keeps the file, for a library that writes it by its path.
    void CloseDescriptor();
    // Flushes the file to disk and renames it over the target; false, with the system's text,
    // when either fails (the file is then removed).
    bool Commit(std::string* error = nullptr);
    // Removes the file.
    void Discard();

private:
    TemporaryBeside(int fd, std::string path, std::string target, int lockFd, std::string lockPath,
                    int slot);
    void Release();
    int fd;
    std::string path;
    std::string target;
    int lockFd;           // shared lock on lockPath; -1 when the file system has none
    std::string lockPath; // ".<name>.kalder-lock"
    int slot;             // the signal cleanup slot
};

} // namespace platform
