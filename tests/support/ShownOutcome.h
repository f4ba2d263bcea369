#pragma once
// Shows a run's outcome on a Ui as the window does (its notes, then its message; nothing for a
// cancelled run), so tests of a command's words read them from the Ui's message log.

#include "platform/Ui.h"
#include "volume/Outcome.h"

#include <functional>
#include <utility>

namespace testing_support {

inline Outcome Shown(platform::Ui& ui, Outcome outcome)
{
    if (outcome.Cancelled())
        return outcome;
    for (const std::string& note : outcome.Notes)
        ui.MessageBox(note);
    if (!outcome.Message.empty())
        ui.MessageBox(outcome.Message);
    return outcome;
}

// The same as a callback, for runs that show something before their last question.
inline std::function<void(const Outcome&)> ShowOn(platform::Ui& ui)
{
    return [&ui](const Outcome& outcome) { Shown(ui, outcome); };
}

} // namespace testing_support

namespace testing_support {

// Shows on ui what model's operations said so far (taking it), and returns result, the value of
// the operation called in the argument list.
template <typename Model> int ToldBy(platform::Ui& ui, Model& model, int result)
{
    Shown(ui, std::exchange(model.Said, Outcome{}));
    return result;
}

} // namespace testing_support
