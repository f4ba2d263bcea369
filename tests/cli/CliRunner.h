#pragma once
// Runs the real kalder-cli binary on temporary files and collects what it printed.

#include "platform/BinaryFile.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

struct CliRun {
    int status = -1; // exit status; 128 + the signal when a signal ended it, as a shell shows it
    std::string out; // standard output
    std::string err; // standard error

    // Lines of standard error (without the empty last one).
    std::vector<std::string> ErrLines() const
    {
        std::vector<std::string> lines;
        std::string::size_type start = 0;
        while (start < err.size()) {
            std::string::size_type end = err.find('\n', start);
            if (end == std::string::npos)
                end = err.size();
            lines.push_back(err.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
};

// How a run is started besides its arguments.
struct CliStart {
    int input = -1;              // descriptor for standard input (a pipe's end); -1: the test's own
    long long fileSizeLimit = 0; // > 0: RLIMIT_FSIZE of the run, with SIGXFSZ ignored
    std::string output = {};     // a file standard output goes to (/dev/full), not kept
};

// A kalder-cli started in the folder dir and not yet waited for.
struct CliProcess {
    pid_t pid = -1;
    std::string outPath, errPath;
};

// Starts kalder-cli with args in the folder dir (its current directory); its output is kept in
// files of that folder while it runs.
inline CliProcess StartCli(const std::string& dir, const std::vector<std::string>& args,
                           const CliStart& how = {})
{
    CliProcess p{-1, dir + "/.cli-stdout", dir + "/.cli-stderr"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (how.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, how.input, 0);
    if (!how.output.empty())
        p.outPath.clear();
    const std::string out = how.output.empty() ? p.outPath : how.output;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, p.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    std::string program = KALDER_CLI_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The limit and the ignored signal pass to the child; this process has them only meanwhile.
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    void (*xfsz)(int) = SIG_DFL;
    if (how.fileSizeLimit > 0) {
        struct rlimit limited = before;
        limited.rlim_cur = static_cast<rlim_t>(how.fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        xfsz = std::signal(SIGXFSZ, SIG_IGN);
    }
    if (posix_spawn(&p.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        p.pid = -1;
    if (how.fileSizeLimit > 0) {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, xfsz);
    }
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

// Waits for a started run and collects what it printed.
inline CliRun FinishCli(const CliProcess& p)
{
    CliRun run;
    int wstatus = 0;
    if (p.pid > 0 && ::waitpid(p.pid, &wstatus, 0) == p.pid)
        run.status = WIFEXITED(wstatus)     ? WEXITSTATUS(wstatus)
                     : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus)
                                            : -1;
    if (!p.outPath.empty()) {
        run.out = ReadWholeFile(p.outPath);
        ::unlink(p.outPath.c_str());
    }
    run.err = ReadWholeFile(p.errPath);
    ::unlink(p.errPath.c_str());
    return run;
}

// Runs kalder-cli with args in the folder dir and collects what it printed.
// Reads a volume file the CLI wrote, with its trailer; false when missing or refused.
inline bool LoadVolumeFile(const std::string& path, CData3D& v)
{
    auto file = platform::OpenBinaryRead(path);
    bool refused = true;
    if (file)
        v.ReadVolume(*file, 1, nullptr, &refused);
    return file && !refused;
}

inline CliRun RunCli(const std::string& dir, const std::vector<std::string>& args,
                     const CliStart& how = {})
{
    return FinishCli(StartCli(dir, args, how));
}

} // namespace testing_support
