#pragma once
// Shows a run's outcome on a Ui as the window does (its notes, then its message; nothing for a
// cancelled run), so tests of a command's words read them from the Ui's message log.

#include "platform/Ui.h"
#include "volume/Outcome.h"

#include <functional>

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

// Runs step with an Outcome for what it says, shows that on ui, and returns what step returned.
template <typename Step> auto Told(platform::Ui& ui, Step&& step)
{
    Outcome said;
    auto result = step(said);
    Shown(ui, said);
    return result;
}

} // namespace testing_support
