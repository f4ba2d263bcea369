// A signal at any moment of a save leaves no temporary file: the name is known to the handler
// before the file exists. A child process makes and drops temporaries without pause and is ended
// by SIGTERM at spread times; after each kill the folder must hold no temporary.

#include "platform/SignalCleanup.h"
#include "platform/TemporaryFile.h"

#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".out.nc.kalder-", 0) == 0 && name != ".out.nc.kalder-lock")
            found.push_back(name);
    }
    return found;
}

} // namespace

TEST(SignalCleanup, ATemporaryIsKnownToTheHandlerBeforeItExists)
{
    testing_support::TempDir dir;
    const std::string target = dir.File("out.nc");
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay(0, 3000); // microseconds
    int killed = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::InstallCleanupOnSignals();
            for (;;)
                platform::TemporaryBeside::Create(target).reset();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        const auto left = Temporaries(dir.path);
        ASSERT_TRUE(left.empty()) << "round " << round << ": " << left.front();
    }
    EXPECT_EQ(killed, 300); // each ended by the signal, as without the handler
}
