#pragma once
// A Progress for tests: keeps every stage text, and polls a Ui's Cancel when given one (the
// scripted Ui's cancelAtPoll then stops the run, as the window's Cancel button does).

#include "platform/Progress.h"
#include "platform/Ui.h"

#include <string>
#include <vector>

namespace testing_support {

class RecordingProgress : public platform::Progress {
public:
    explicit RecordingProgress(platform::Ui* ui = nullptr) : ui(ui) {}
    void Plan(int stages) override { planned = stages; }
    void Stage(const std::string& text) override { texts.push_back(text); }
    bool CancelRequested() override { return ui && ui->CancelRequested(); }

    const std::vector<std::string>& Texts() const { return texts; }
    // The stage announced with exactly this text, or nullptr.
    const std::string* FindText(const std::string& text) const
    {
        for (const std::string& t : texts)
            if (t == text)
                return &t;
        return nullptr;
    }
    int planned = 0;

private:
    platform::Ui* ui;
    std::vector<std::string> texts;
};

} // namespace testing_support
