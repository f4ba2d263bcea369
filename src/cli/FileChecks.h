#pragma once
// Checks of the files a command line names, before a job reads or writes any of them.

#include "Job.h"

#include <string>
#include <vector>

namespace cli {

// A file named on the command line: the option that named it (as the user would type it, "FILE"
// for a positional name), the name as given, and whether the job writes it.
struct NamedFile {
    std::string option;
    std::string name;
    bool output = false;
};

// A usage error naming both when an output is also another output or an input: one result would
// be lost, or the input overwritten while it is read. Names are compared as files: the same file
// reached through different spellings or links is one, an existing file by its device and inode.
// Character devices (/dev/null) take any number of outputs. Empty names are skipped. Returns
// ExitDone when every output is a file of its own.
int CheckDistinctFiles(Job& job, const std::vector<NamedFile>& files);

// With noClobber, an output that exists as a file (or a link to one) fails the job, naming it;
// standard output and other streams are never refused. ExitDone otherwise.
int KeepExisting(Job& job, const std::string& output, bool noClobber);

} // namespace cli
