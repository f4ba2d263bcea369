#pragma once
// What a command's Run tells its caller: one status, a message, notes, and what changed (the
// CommandResult it extends). The window shows the message and notes and applies the changes in
// one place, kalder-cli maps the status to its exit code and prints the notes, a script gets an
// exception for a failure. A command never reports through a global Ui.

#include "volume/CommandResult.h"

#include <string>
#include <utility>
#include <vector>

enum class OutcomeStatus {
    Done,        // did what it was asked
    NothingToDo, // ran, but there was nothing to do (an empty volume, a question answered No)
    Failed,      // Message says why; nothing of the volume was changed that Changed does not say
    Cancelled,   // stopped at the caller's request; the caller puts back what it kept
};

struct Outcome : CommandResult {
    OutcomeStatus Status = OutcomeStatus::Done;
    // Failed: the reason, one sentence naming the file or value. Done: what the user is told
    // at the end (the window's message box), or "" for nothing.
    std::string Message;
    // Said along the way, in order: warnings and reports that do not stop the run.
    std::vector<std::string> Notes;

    Outcome() { Done = 1; }
    Outcome(const CommandResult& result) : CommandResult(result)
    {
        Status = result.Done ? OutcomeStatus::Done : OutcomeStatus::NothingToDo;
    }

    static Outcome Fail(std::string reason)
    {
        Outcome o;
        o.Done = 0;
        o.Status = OutcomeStatus::Failed;
        o.Message = std::move(reason);
        return o;
    }
    static Outcome Nothing(std::string why = {})
    {
        Outcome o;
        o.Done = 0;
        o.Status = OutcomeStatus::NothingToDo;
        o.Message = std::move(why);
        return o;
    }
    static Outcome Stopped()
    {
        Outcome o;
        o.Done = 0;
        o.Status = OutcomeStatus::Cancelled;
        return o;
    }

    // Fails with reason unless it is empty: for the checks that return "" when all is well.
    void FailIf(std::string reason)
    {
        if (reason.empty())
            return;
        Done = 0;
        Status = OutcomeStatus::Failed;
        Message = std::move(reason);
    }
    bool Ok() const { return Status == OutcomeStatus::Done; }
    bool Cancelled() const { return Status == OutcomeStatus::Cancelled; }
    void Note(std::string text) { Notes.push_back(std::move(text)); }
};
