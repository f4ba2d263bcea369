#pragma once
// The start every subcommand's job shares, in one place: the working folder entered, the
// options checked that need the job's paths, the files the command line names checked to be
// distinct, and (for a job that reads a volume) the volume loaded.
//
//     Job job(common);
//     CKalderDoc doc;
//     const JobStart start{.files = {{"FILE", o.input.path, false}, {"-o", o.output, true}},
//                          .checkOptions = [&] { return CheckOptions(o); }};
//     if (int rc = StartJob(job, start, doc, o.input); rc != ExitDone)
//         return rc;

#include "FileChecks.h"
#include "Job.h"

#include <functional>
#include <string>
#include <vector>

class CKalderDoc;

namespace cli {

struct InputOptions;

struct JobStart {
    std::vector<NamedFile> files; // inputs and outputs: no output may be another file of these
    // Checks before any file is read: the problem as a usage error, or empty to go on.
    std::function<std::string()> checkOptions;
};

// ExitDone when the job may go on; otherwise the exit status after the error line.
int StartJob(Job& job, const JobStart& start);
// The same, then input loaded into doc (LoadInput).
int StartJob(Job& job, const JobStart& start, CKalderDoc& doc, const InputOptions& input);

// The end of a job whose last step is a Run: its Outcome taken (Job::Take), and when done the
// notes printed (Job::Succeed). Returns the exit status.
int FinishJob(Job& job, const Outcome& outcome, const std::string& file,
              const std::string& nothingToDo);

} // namespace cli
