/*
 * Chains the steps a job's start shares: the job started, its options checked, the named files
 * checked distinct, and then, for a volume job, the input loaded. FinishJob prints the notes only
 * once Take has reported the run done.
 */
#include "JobStart.h"

#include "VolumeIO.h"

namespace cli {

int StartJob(Job& job, const JobStart& start)
{
    // Started has already printed the error line, so only the status is returned.
    if (!job.Started())
        return ExitFailed;
    if (start.checkOptions)
        if (std::string problem = start.checkOptions(); !problem.empty())
            return job.Usage(problem);
    return CheckDistinctFiles(job, start.files);
}

int StartJob(Job& job, const JobStart& start, CKalderDoc& doc, const InputOptions& input)
{
    if (int rc = StartJob(job, start); rc != ExitDone)
        return rc;
    return LoadInput(job, doc, input);
}

int FinishJob(Job& job, const Outcome& outcome, const std::string& file,
              const std::string& nothingToDo)
{
    if (int rc = job.Take(outcome, file, nothingToDo); rc != ExitDone)
        return rc;
    return job.Succeed();
}

} // namespace cli
