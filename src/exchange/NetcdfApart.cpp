/*
 * Runs a NetCDF write callback in a forked child and carries its byte count and error text back
 * over a pipe. The child writes the count first and then the error; the parent reads to the end of
 * the pipe, reaps the child and decodes that report. When the pipe or the fork cannot be made, the
 * callback runs in this process instead.
 */
#include "exchange/NetcdfApart.h"

#include "platform/TextFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::Format;

std::string WriteNetcdfApart(const std::function<std::string(std::int64_t& bytes)>& write,
                             std::int64_t& bytes)
{
    int channel[2];
    // O_CLOEXEC keeps both ends out of any program started by exec.
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return write(bytes);
    // Flushing stdio before the fork leaves the child no pending output of the parent's to write a
    // second time.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return write(bytes);
    }
    if (child == 0) {
        // The writer ends with its caller: a caller ended by a signal has removed the scratch
        // file, and no one waits for what the writer would still write.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may end before prctl takes effect; comparing getppid with the saved pid
        // catches that gap.
        if (::getppid() != parent)
            ::_exit(1);
        ::close(channel[0]);
        std::int64_t written = 0;
        const std::string error = write(written);
        // The byte count, then the error text.
        const bool told =
            ::write(channel[1], &written, sizeof written) == sizeof written &&
            ::write(channel[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
        ::_exit(told && error.empty() ? 0 : 1);
    }
    ::close(channel[1]);
    std::string report;
    char block[512];
    // Reads until end of file, which comes once the child's write end closes at _exit; EINTR
    // retries the read.
    for (;;) {
        const ssize_t n = ::read(channel[0], block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(block, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return Format("the NetCDF library ended with signal %d", WTERMSIG(status));
    // Fewer bytes than the count means the child exited without writing it.
    if (report.size() < sizeof bytes)
        return "the NetCDF library ended without a word";
    std::memcpy(&bytes, report.data(), sizeof bytes);
    const std::string error = report.substr(sizeof bytes);
    // A nonzero exit with no error text, such as a failed write of the message, still reports a
    // failure.
    if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return "the NetCDF library failed";
    return error;
}
