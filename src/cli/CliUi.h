#pragma once
// The Ui of kalder-cli. Commands run with Options built from the flags and report in their
// Outcome; this Ui only catches what shell code still shows on its own (notes) and makes sure
// nothing waits for a user. Progress texts go to the progress display.

#include "platform/Progress.h"
#include "platform/Ui.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// Progress on standard error: a bar with percent, elapsed and estimated time left when standard
// error is a terminal and the work has run for about a second, one line per stage otherwise.
class Progress : public platform::Progress {
public:
    Progress(bool quiet, bool terminal);
    ~Progress() override;
    // The number of stages a command's run declares; the job's own stages (reading, writing)
    // come on top.
    void Plan(int stages) override;
    // One stage begins.
    void Stage(const std::string& text) override;
    // Clears the bar line, if one is drawn.
    void Finish();

private:
    void DrawBar(const std::string& text);
    bool quiet;
    bool terminal;
    bool barShown = false;
    int planned = 0;
    int done = 0;
    std::chrono::steady_clock::time_point start;
};

// What shell code shows while a job runs reaches the job as notes (the sink below); nothing is
// read back from them. A question no option can answer (a file dialog, a Yes/No box) is
// answered No / Cancel and remembered, so that the job ends with a usage error instead of
// waiting for a user; a form keeps the values it was filled with.
class CliUi : public platform::Ui {
public:
    CliUi(Progress& progress, std::vector<std::string>& notes) : progress(progress), notes(notes) {}

    platform::Answer MessageBox(const std::string& text, platform::Buttons buttons) override;
    std::vector<std::string> OpenFiles(const std::string& filterDescription,
                                       bool multiple) override;
    std::optional<std::string> SaveFile(const std::string& initialName,
                                        const std::string& filterDescription,
                                        const std::string& pattern) override;
    bool RunForm(platform::Form& form) override { return true; }
    // A refused dialog cannot be asked again: the refusal (it names the field and its range)
    // is kept, and the job ends with it as a usage error.
    bool RefuseForm(const std::string& message) override;
    void ShowProgress(const std::string& text) override { progress.Stage(text); }

    // The first question that had no answer (a file dialog, a Yes/No box); empty when there was
    // none.
    const std::string& Unanswered() const { return unanswered; }
    // The first refusal of values entered into a dialog; empty when there was none.
    const std::string& Refused() const { return refused; }

private:
    void NoAnswer(const std::string& question);
    Progress& progress;
    std::vector<std::string>& notes;
    std::string unanswered;
    std::string refused;
};

} // namespace cli
