#pragma once
// The window's side of a read: reports become message boxes, questions the load's dialogs and
// long reads show the busy cursor, all on the Ui the window runs on.

#include "platform/Ui.h"
#include "volume/ReaderKit.h"

class UiLoadDialogue : public LoadDialogue {
public:
    explicit UiLoadDialogue(platform::Ui& ui) : ui(ui) {}

    void Tell(const std::string& text) override;
    bool Ask(CDataSize& size) override;
    bool Ask(CDlgAppend& append) override;
    bool Ask(CDlgComponent& component) override;
    void BeginBusy() override { ui.BeginBusy(); }
    void EndBusy() override { ui.EndBusy(); }

private:
    platform::Ui& ui;
};

// For one scope, the reads on this thread talk to the user on ui.
class TalkOn {
public:
    explicit TalkOn(platform::Ui& ui) : dialogue(ui), talk(dialogue) {}

private:
    UiLoadDialogue dialogue;
    TalkThrough talk;
};
