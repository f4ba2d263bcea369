/*
 * Runs the shared frame of a subcommand. A Job points stdout at stderr, or at nothing with -q, so
 * library prints stay off the data, while DataOutput keeps the real standard output for results.
 * It installs its profile and ui services for its lifetime, and its destructor restores both.
 * Relative paths resolve against the folder the job started in, even after --workdir changes it.
 * Failures and usage errors print one line each to stderr, with registered paths shown by their
 * display names; gathered notes are printed only by Succeed.
 */
#include "Job.h"

#include "platform/OutputTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace cli {

namespace {

// Where the lines that library code prints to stdout go with -q.
std::FILE* Discard()
{
    // Opened once and kept open; if /dev/null cannot be opened, -q output falls back to stderr.
    static std::FILE* null = std::fopen("/dev/null", "w");
    return null ? null : stderr;
}

} // namespace

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::FILE* DataOutput()
{
    // The first call fixes the real standard output. The Job constructor calls this before
    // reassigning stdout, so later calls still return the original stream.
    static std::FILE* const data = stdout;
    return data;
}

bool FinishDataOutput(std::string& error)
{
    std::FILE* data = DataOutput();
    // errno is cleared first so that a failure which sets none reports "a write failed" rather
    // than a stale error.
    errno = 0;
    if (std::fflush(data) == 0 && !std::ferror(data))
        return true;
    error = errno != 0 ? std::strerror(errno) : "a write failed";
    return false;
}

Job::Job(const CommonOptions& options)
    : quiet(options.quiet), startDir(std::filesystem::current_path().string()),
      progress(options.quiet, ::isatty(2) == 1), ui(progress, notes)
{
    std::fflush(DataOutput());
    stdout = quiet ? Discard() : stderr; // glibc's stdout is a variable for this use
    previous = platform::InstallServices({.profile = &profile, .ui = &ui});
    // startDir was taken before this chdir, so Path keeps resolving names against the folder the
    // command was started in. On failure, Started() reports false.
    if (!options.workdir.empty() && ::chdir(options.workdir.c_str()) != 0) {
        Fail(options.workdir, std::string("cannot work in this folder: ") + std::strerror(errno));
        started = false;
    }
}

Job::~Job()
{
    std::fflush(stdout);
    stdout = DataOutput();
    progress.Finish();
    platform::InstallServices(previous);
}

std::string Job::Path(const std::string& path) const
{
    // For example, "a.vol" started in /work becomes "/work/a.vol"; no normalisation is done.
    if (path.empty() || path.front() == '/' || path == platform::StandardStreamName)
        return path;
    return startDir + "/" + path;
}

void Job::ShowAs(const std::string& path, const std::string& shown)
{
    shownAs.emplace_back(path, shown);
}

std::string Job::Line(const std::string& text) const
{
    std::string line = OneLine(text);
    for (const auto& [path, shown] : shownAs)
        for (std::size_t at = line.find(path); at != std::string::npos;
             at = line.find(path, at + shown.size()))
            line.replace(at, path.size(), shown);
    return line;
}

int Job::Fail(const std::string& file, const std::string& problem)
{
    progress.Finish();
    const std::string line = Line(problem), name = Line(file);
    // The file name is left out when the message already contains it, so it is not printed twice.
    if (name.empty() || line.find(name) != std::string::npos)
        std::fprintf(stderr, "kalder-cli: %s\n", line.c_str());
    else
        std::fprintf(stderr, "kalder-cli: %s: %s\n", name.c_str(), line.c_str());
    return ExitFailed;
}

int Job::Take(const Outcome& outcome, const std::string& file, const std::string& nothingToDo)
{
    // Notes are kept even when the run fails, though only Succeed prints them.
    notes.insert(notes.end(), outcome.Notes.begin(), outcome.Notes.end());
    // a run that stopped at a question no option answers, or at values a dialog refused, was
    // given a command line it cannot use
    if (!outcome.Ok() && !outcome.Cancelled()) {
        if (!ui.Refused().empty())
            return Usage(ui.Refused());
        if (!ui.Unanswered().empty())
            return Usage(ui.Unanswered() + " has no answer on the command line");
    }
    switch (outcome.Status) {
    case OutcomeStatus::Done:
        if (!outcome.Message.empty())
            notes.push_back(outcome.Message);
        return ExitDone;
    case OutcomeStatus::Failed:
        return Fail(file, outcome.Message);
    case OutcomeStatus::Cancelled:
        return Fail(file, "stopped before the end; nothing was written");
    case OutcomeStatus::NothingToDo:
        break;
    }
    // NothingToDo reports the outcome's own message if it has one, and the caller's nothingToDo
    // text otherwise.
    return Fail(file, outcome.Message.empty() ? nothingToDo : outcome.Message);
}

int Job::Usage(const std::string& problem)
{
    progress.Finish();
    std::fprintf(stderr, "kalder-cli: %s\n", Line(problem).c_str());
    return ExitUsage;
}

int Job::Succeed()
{
    progress.Finish();
    // A question left unanswered turns even a finished run into a usage error.
    if (!ui.Unanswered().empty())
        return Usage(ui.Unanswered() + " has no answer on the command line");
    std::vector<std::string> all;
    // Swapping empties notes, so a second Succeed prints nothing again; with -q the notes are
    // dropped unprinted.
    all.swap(notes);
    for (const std::string& text : all) {
        if (quiet)
            continue;
        // A message of several notes, a line each in the window, is a note line each here.
        std::string::size_type start = 0;
        // A trailing newline adds no empty line, but an empty note prints the prefix alone.
        do {
            const std::string::size_type end = std::min(text.find('\n', start), text.size());
            std::fprintf(stderr, "kalder-cli: %s\n", Line(text.substr(start, end - start)).c_str());
            start = end + 1;
        } while (start < text.size());
    }
    return ExitDone;
}

} // namespace cli
