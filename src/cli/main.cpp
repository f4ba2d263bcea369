// kalder-cli: Kalder's model-building, analysis, conversion and rendering jobs without a window,
// through the same commands the window runs. One subcommand per job; "kalder-cli SUBCOMMAND
// --help" names every option with its unit and default.

#include "OptionChecks.h"
#include "Subcommands.h"

#include "platform/SignalCleanup.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    // Interrupted, a job removes its temporary files; past a file-size limit (ulimit -f) a write
    // fails with EFBIG and the job ends with its error line, instead of the signal killing it.
    platform::InstallCleanupOnSignals();
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app("kalder-cli: build, transform, convert and draw 3D earth models without a "
                 "window",
                 "kalder-cli");
    cli::CommonOptions common;
    int status = cli::ExitDone;
    cli::BuildApp(app, common, status);
    cli::DataOutput(); // standard output as it is now, before a job diverts stray lines
    if (const std::string word = cli::UnknownSubcommand(app, argc, argv); !word.empty()) {
        std::fprintf(stderr, "kalder-cli: unknown subcommand '%s'\n", word.c_str());
        return cli::ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        status = app.exit(e) == 0 ? cli::ExitDone : cli::ExitUsage;
    } catch (const CLI::CallForAllHelp& e) {
        status = app.exit(e) == 0 ? cli::ExitDone : cli::ExitUsage;
    } catch (const CLI::CallForVersion& e) {
        status = app.exit(e) == 0 ? cli::ExitDone : cli::ExitUsage;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kalder-cli: %s\n", cli::UsageLine(app, e).c_str());
        return cli::ExitUsage;
    }
    // A report or data that did not reach standard output (a full disk, a closed pipe) is a
    // failed job, whatever the job itself thought.
    std::string error;
    const bool written = cli::FinishDataOutput(error);
    std::cout.flush();
    if (!written || !std::cout) {
        std::fprintf(stderr, "kalder-cli: standard output: cannot write: %s\n",
                     error.empty() ? "a write failed" : error.c_str());
        return status == cli::ExitDone ? cli::ExitFailed : status;
    }
    return status;
}
