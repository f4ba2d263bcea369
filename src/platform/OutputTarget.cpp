/*
 * Works out where an output name really leads, and opens the outputs that are streamed.
 * ResolveOutput turns a name into a Replace, Stream or Refused target. It first catches names of
 * descriptors the process already has open, then follows symbolic links itself with lstat and
 * readlink until it reaches a FIFO, character device, regular file or missing name.
 * OpenOutputStream is meant to be called afterwards on Stream targets, and either duplicates the
 * descriptor or opens the path. FolderOf and NameOf split a path at its last slash and serve both
 * the link joining and the /dev rule.
 */
#include "platform/OutputTarget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int MaxLinks = 40;

// The descriptor a name stands for, or -1: such names must not be opened anew (that would start
// at offset 0 in a file the shell opened for appending) nor followed to what they point at (a
// pipe's link reads "pipe:[1234]").
int DescriptorOfName(const std::string& name)
{
    if (name == "/dev/stdout")
        return 1;
    if (name == "/dev/stderr")
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t n = std::strlen(prefix);
        // A bare prefix, or more than nine characters after it, is not taken as a descriptor name,
        // which keeps fd within an int; "/dev/fd/3" gives 3.
        if (name.compare(0, n, prefix) != 0 || name.size() == n || name.size() > n + 9)
            continue;
        int fd = 0;
        for (std::size_t i = n; i < name.size(); ++i) {
            // A non-digit returns -1 at once without trying the other prefix, so "/dev/fd/3x"
            // falls through to the ordinary path checks.
            if (name[i] < '0' || name[i] > '9')
                return -1;
            fd = fd * 10 + (name[i] - '0');
        }
        return fd;
    }
    return -1;
}

OutputTarget Refused(const std::string& why)
{
    OutputTarget t;
    t.Way = OutputWay::Refused;
    t.Error = why;
    return t;
}

OutputTarget OntoDescriptor(int fd)
{
    // F_GETFD fails when nothing is open at fd, so a name such as "/dev/fd/9" with no descriptor 9
    // is refused with EBADF.
    if (::fcntl(fd, F_GETFD) == -1)
        return Refused(std::strerror(EBADF));
    OutputTarget t;
    t.Way = OutputWay::Stream;
    t.Descriptor = fd;
    return t;
}

} // namespace

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // For example, "/a" gives "/", "a/b/c" gives "a/b" and "c" gives "".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path)
{
    const std::string name = NameOf(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

OutputTarget ResolveOutput(const std::string& name)
{
    if (name == StandardStreamName)
        return OntoDescriptor(1);
    if (name.empty())
        return Refused(std::strerror(ENOENT));
    std::string path = name;
    // Every round checks the current path for a descriptor name again, because a link may point at
    // one such as /dev/stdout.
    for (int links = 0;; ++links) {
        if (const int fd = DescriptorOfName(path); fd >= 0)
            return OntoDescriptor(fd);
        struct stat st;
        const bool exists = ::lstat(path.c_str(), &st) == 0;
        if (!exists && errno != ENOENT)
            return Refused(std::strerror(errno));
        if (exists && S_ISLNK(st.st_mode)) {
            if (links == MaxLinks)
                return Refused(std::strerror(ELOOP));
            char link[PATH_MAX];
            const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
            // An empty link is refused as ENOENT.
            if (n <= 0)
                return Refused(std::strerror(n < 0 ? errno : ENOENT));
            const std::string next(link, static_cast<std::size_t>(n));
            const std::string folder = FolderOf(path);
            // A relative link is resolved against the folder of the link itself; "/" is
            // special-cased so the result does not start with "//".
            path = next.front() == '/' || folder.empty() ? next
                   : folder == "/"                       ? "/" + next
                                                         : folder + "/" + next;
            continue;
        }
        if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
            OutputTarget t;
            t.Way = OutputWay::Stream;
            t.Path = path;
            return t;
        }
        if (exists && S_ISDIR(st.st_mode))
            return Refused(std::strerror(EISDIR));
        if (exists && !S_ISREG(st.st_mode))
            return Refused("it is neither a regular file, a FIFO nor a character device");
        // Only devices live in /dev: a typing error must not leave a file there.
        if (FolderOf(path) == "/dev")
            return Refused(exists ? "it is not a device, and Kalder replaces no file in /dev"
                                  : "there is no such device, and Kalder creates no file in "
                                    "/dev");
        // Way keeps its default, Replace, for a regular file or a missing name outside /dev.
        OutputTarget t;
        t.Path = path;
        return t;
    }
}

int OpenOutputStream(const OutputTarget& target, std::string* error)
{
    // The duplicate is at least 3, so the caller can close it without closing the process's own
    // standard descriptors.
    const int fd = target.Descriptor >= 0
                       ? ::fcntl(target.Descriptor, F_DUPFD_CLOEXEC, 3)
                       : ::open(target.Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && error)
        *error = std::strerror(errno);
    return fd;
}

} // namespace platform
