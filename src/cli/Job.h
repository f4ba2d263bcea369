#pragma once
// What every subcommand of kalder-cli shares while it runs: the platform services (an in-memory
// profile with the built-in defaults, so a batch job does not depend on the window's settings
// and never changes them, and the command-line Ui), the working folder for scratch and
// diagnostic files, paths named on the command line, and the way a job ends.
//
// Exit status: 0 done, 1 the job failed (one line on standard error naming the file and the
// problem), 2 a usage error (an option missing or wrong, or a question no option answers).

#include "CliUi.h"
#include "shell/UiLoadDialogue.h"

#include "platform/Profile.h"
#include "platform/Services.h"
#include "volume/Outcome.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace cli {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Messages can hold line breaks; an error is one line: breaks become spaces, trailing blanks go.
std::string OneLine(std::string text);

// Standard output as the program started with it: the one way reports and data reach it. While a
// job runs, C's stdout takes the lines library code prints there (the regional model's reader) to
// standard error, or nowhere with -q, so that nothing but data goes where data goes.
std::FILE* DataOutput();
// Flushes DataOutput(); false, with the system's text, when a write to it failed.
bool FinishDataOutput(std::string& error);

struct CommonOptions {
    bool quiet = false;
    std::string workdir; // scratch and diagnostic files; empty: the current directory
};

class Job {
public:
    explicit Job(const CommonOptions& options);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // False (after the error line) when the working folder could not be entered.
    bool Started() const { return started; }
    // A path named on the command line, made absolute against the directory the program was
    // started in (the job runs in the working folder); "-" (standard input or output) stays.
    std::string Path(const std::string& path) const;
    // Messages that name path (a file the job made to stand for another) name shown instead.
    void ShowAs(const std::string& path, const std::string& shown);

    CliUi& Ui() { return ui; }
    Progress& Stages() { return progress; }
    bool Quiet() const { return quiet; }

    // Prints "kalder-cli: <file>: <problem>" (the file left out when the problem names it) and
    // returns ExitFailed.
    int Fail(const std::string& file, const std::string& problem);
    // Takes what a command's Run returned. Its notes, and the message of a run that is done, are
    // printed by Succeed as the job's notes. Returns ExitDone for a done run; otherwise the exit
    // status after the error line: a failure's message, a cancelled run, or for a run with
    // nothing to do its message, else nothingToDo.
    int Take(const Outcome& outcome, const std::string& file, const std::string& nothingToDo);
    // A note of the job's own, printed by Succeed after the notes before it.
    void Note(std::string text) { notes.push_back(std::move(text)); }
    // Prints a usage error line and returns ExitUsage.
    int Usage(const std::string& problem);
    // Prints the messages the commands showed as notes, a line of a message a note line each
    // (unless quiet), and returns ExitDone.
    int Succeed();

private:
    // One line, with the names of ShowAs replaced.
    std::string Line(const std::string& text) const;
    bool quiet;
    bool started = true;
    std::string startDir;
    Progress progress;
    std::vector<std::string> notes; // of the runs taken, the job's own and shown ones, in order
    CliUi ui;
    TalkOn talk{ui}; // reads report as notes and take the proposed extents, as the Ui does
    platform::MemoryProfile profile;
    platform::Services previous;
    std::vector<std::pair<std::string, std::string>> shownAs;
};

} // namespace cli
