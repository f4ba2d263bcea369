/*
 * Checks the files a command line names before a job touches them. CheckDistinctFiles turns each
 * name into an identity: device and inode for a file that exists, or the canonical path for one
 * that does not. It then compares every output with every other named file. KeepExisting refuses
 * to replace an existing output under --no-clobber. Relative names are resolved through Job::Path,
 * so they are taken from the folder the job started in.
 */
#include "FileChecks.h"

#include "platform/OutputTarget.h"

#include <filesystem>
#include <sys/stat.h>

namespace cli {

namespace {

// What a name stands for: an existing file by device and inode, a name not taken yet by its
// absolute path with the folders' links resolved.
struct FileIdentity {
    bool exists = false;
    bool device = false; // a character device
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;
};

// The standard-stream name is identified by descriptor: descriptor 1 when the name is an output, 0
// when it is an input.
FileIdentity IdentityOf(const Job& job, const NamedFile& f)
{
    FileIdentity id;
    struct stat st;
    bool found = false;
    if (f.name == platform::StandardStreamName)
        found = ::fstat(f.output ? 1 : 0, &st) == 0;
    else
        found = ::stat(job.Path(f.name).c_str(), &st) == 0;
    if (found) {
        id.exists = true;
        id.device = S_ISCHR(st.st_mode);
        id.dev = st.st_dev, id.ino = st.st_ino;
        return id;
    }
    // A name that does not exist yet is compared by its canonical path; if canonicalising fails,
    // the joined path is used as it stands.
    std::error_code ec;
    id.path = std::filesystem::weakly_canonical(job.Path(f.name), ec).string();
    if (ec)
        id.path = job.Path(f.name);
    return id;
}

bool Same(const FileIdentity& a, const FileIdentity& b)
{
    if (a.exists != b.exists)
        return false;
    // A character device never matches, so two outputs to /dev/null pass.
    if (a.exists)
        return a.dev == b.dev && a.ino == b.ino && !a.device;
    return a.path == b.path;
}

std::string Named(const NamedFile& f)
{
    return f.option + " " + f.name;
}

} // namespace

int CheckDistinctFiles(Job& job, const std::vector<NamedFile>& files)
{
    std::vector<FileIdentity> ids;
    for (const NamedFile& f : files)
        ids.push_back(IdentityOf(job, f));
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].name.empty() || !files[i].output)
            continue;
        for (std::size_t k = 0; k < files.size(); ++k) {
            // A later output is skipped here and met again when it is the outer index. Each pair
            // of outputs is therefore reported once, with the earlier one named first.
            if (k == i || files[k].name.empty() || (files[k].output && k > i) ||
                !Same(ids[i], ids[k]))
                continue;
            const NamedFile& first = k < i ? files[k] : files[i];
            const NamedFile& second = k < i ? files[i] : files[k];
            return job.Usage(Named(second) + ": the same file as " + Named(first) + " (" +
                             (files[k].output ? "two outputs" : "an output and an input") +
                             "); name another");
        }
    }
    return ExitDone;
}

int KeepExisting(Job& job, const std::string& output, bool noClobber)
{
    if (!noClobber || output.empty() || output == platform::StandardStreamName)
        return ExitDone;
    const platform::OutputTarget target = platform::ResolveOutput(job.Path(output));
    struct stat st;
    // Only an output that ResolveOutput would replace is refused, and only while something exists
    // at that path.
    if (target.Way == platform::OutputWay::Replace && ::stat(target.Path.c_str(), &st) == 0)
        return job.Fail(output, "exists, and --no-clobber keeps it: nothing was written");
    return ExitDone;
}

} // namespace cli
