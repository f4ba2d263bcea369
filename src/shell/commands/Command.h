#pragma once
// A command of the program as one record: what the menu, toolbar, keys and status bar show of
// it, when it is offered, and what it does. Menus, toolbar and accelerators refer to ids only;
// the window builds its actions from these records and forwards ids; tests run commands by id.
//
// A command's work is split in two, declared beside its record in its module:
//   Options Ask(platform::Ui&, const Options& defaults)   the dialog, nothing else
//   Outcome Run(volume, const Options&, platform::Progress&)   the work, no Ui
// The record's Run (the window's path) calls Ask, then Run, then applies the Outcome through
// ApplyOutcome; kalder-cli builds the Options from its flags and calls the same Run.

#include "platform/Dialog.h"
#include "platform/Progress.h"
#include "platform/Ui.h"
#include "volume/Outcome.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CKalderDoc;
class CKalderView;
class CData3DEx;

// What only the window can do for a command: print, close, show or hide its own bars and side
// windows, show help. The records of these commands call it; without a window (tests, the
// headless view) the context has none and they do nothing.
class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    virtual void Print() = 0;
    virtual void PrintPreview() = 0;
    virtual void PrintSetup() = 0;
    virtual void Exit() = 0;
    virtual void ToggleToolbar() = 0;
    virtual bool ToolbarShown() const = 0;
    virtual void ToggleStatusBar() = 0;
    virtual bool StatusBarShown() const = 0;
    virtual void ShowHelp() = 0;
    virtual void ShowAbout() = 0;
    virtual void FocusView() = 0; // next and previous pane: the one pane takes the keys
    virtual void ShowHistogram() = 0;
    virtual void ExportPicture(platform::Ui& ui) = 0; // asks for the file, then writes it
    // Playing through the planes of the section on screen: starts or stops it.
    virtual void TogglePlaying() {}
    virtual bool Playing() const { return false; }
};

// What a command sees when the window (or a test) runs it.
struct CommandContext {
    CKalderView& View;
    CKalderDoc& Doc;
    CData3DEx& Volume;
    platform::Ui& Ui;
    WindowHooks* Window = nullptr; // null without a window
};

struct CommandRecord {
    int Id = 0;
    std::string Text;              // menu text with its "&" mnemonic and "\t" key hint; "" for none
    std::string Help;              // status-bar help: one sentence saying what it does
    std::string Tip;               // tool tip of a toolbar button; "" when not on the toolbar
    std::string Icon;              // resource name of its toolbar or menu icon; "" for none
    std::vector<std::string> Keys; // "Ctrl+N", "Alt+Backspace", ...
    // Whether the command is offered now; null: always.
    std::function<bool(const CommandContext&)> Enabled;
    // Whether it shows a check mark now; null: it has none.
    std::function<bool(const CommandContext&)> Checked;
    // The window's path: ask, run, apply. Null for the framework commands the window itself
    // handles (print, exit, toolbar visibility, help).
    std::function<void(CommandContext&)> Run;
};

// A record with its texts; the module fills in the rest.
CommandRecord Described(int id, std::string text, std::string help);
// A Run that asks the window to do what only it can; nothing without a window.
std::function<void(CommandContext&)> OnWindow(void (WindowHooks::*hook)());

// The Ask of a command whose Options are its dialog record: the record with the defaults, shown on
// ui; empty on Cancel.
template <typename Options> std::optional<Options> AskDialog(platform::Ui& ui, Options defaults)
{
    if (!platform::RunDialog(ui, defaults))
        return std::nullopt;
    return defaults;
}

// Every command of the program, in no particular order; each module contributes its records.
const std::vector<CommandRecord>& AllCommands();
// The record of id, or nullptr.
const CommandRecord* FindCommandRecord(int id);

// The one place an Outcome reaches the user and the view: the message and notes are shown,
// the changes applied (unsaved changes, rescan, repaint, repick). A cancelled run shows nothing.
void ApplyOutcome(CommandContext& context, const Outcome& outcome);
// Its part that reaches the user: the notes in order, then the message; nothing when cancelled.
// For commands whose changes the window applies on its own path (a replaced volume).
void ShowOutcome(platform::Ui& ui, const Outcome& outcome);

// Runs on the volume with a copy of it kept first (cheap for an empty volume; values and the
// spectral grid in use otherwise), which a cancelled run puts back, so that it leaves every byte
// as it was; the outcome is applied otherwise. Nothing runs when the copy does not fit in
// memory. True when the outcome changed the volume.
bool RunOnSnapshot(CommandContext& context, const std::function<Outcome(platform::Progress&)>& run);

// The window's progress for one run: stages go to the Ui's progress window, Cancel is its
// Cancel button; the window closes when the object goes.
class UiProgress : public platform::Progress {
public:
    explicit UiProgress(platform::Ui& ui) : ui(ui) {}
    ~UiProgress() override { ui.EndProgress(); }
    UiProgress(const UiProgress&) = delete;
    UiProgress& operator=(const UiProgress&) = delete;
    void Stage(const std::string& text) override { ui.ShowProgress(text); }
    bool CancelRequested() override { return ui.CancelRequested(); }

private:
    platform::Ui& ui;
};
