#pragma once
// Helpers of the random-media tests: a scratch current directory (the commands write their
// reports and scratch files there), text-file reading, and the reference Python.

#include "platform/Services.h"
#include "random_media/RandomField.h"
#include "support/RecordingProgress.h"
#include "support/TestServices.h"
#include "support/TextNumbers.h"
#include "volume/Outcome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rm_test {

using ScratchCwd = testing_support::ScratchWorkingDir;

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using testing_support::Numbers;

inline bool HavePython()
{
    return std::filesystem::exists(KALDER_SYSTEM_PYTHON);
}

// Runs a Python script with arguments and returns the numbers it prints, one per token.
inline std::vector<double> RunPython(const std::string& script, const std::string& args)
{
    const std::string scriptPath = "reference.py";
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    const std::string command =
        std::string(KALDER_SYSTEM_PYTHON) + " " + scriptPath + " " + args + " > reference.out";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in("reference.out");
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

// An outcome as the window shows it: its notes, then its message, in message boxes of the
// installed Ui (a cancelled one shows nothing). Returns it.
inline const Outcome& Shown(const Outcome& outcome)
{
    if (outcome.Cancelled())
        return outcome;
    for (const std::string& note : outcome.Notes)
        platform::GetUi().MessageBox(note);
    if (!outcome.Message.empty())
        platform::GetUi().MessageBox(outcome.Message);
    return outcome;
}

// VonKarmanNoise3D with what it has to say shown as the window shows it.
inline int NoiseShown(int type, int nx, int ny, int nz, float*** values, float stepX, float stepY,
                      float stepZ, float ax, float ay, float az, float e, float h, float angle,
                      int clock, platform::Progress& progress)
{
    Outcome said;
    const int made = VonKarmanNoise3D(type, nx, ny, nz, values, stepX, stepY, stepZ, ax, ay, az, e,
                                      h, angle, clock, progress, FixedNoiseSeed, &said);
    Shown(said);
    return made;
}

} // namespace rm_test
