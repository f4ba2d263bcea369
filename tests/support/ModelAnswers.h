#pragma once
// Answers to the model dialog that tests of the window give: a small Von Karman medium.

#include "platform/ScriptedUi.h"

namespace testing_support {

// Von Karman, 8 x 8 x 4 m correlation distances, 5 %, Hurst 0.3, on 128^3 cells of 1 m.
inline platform::FormAnswer SmallVonKarmanAnswer()
{
    return {true,
            {{"Auto correlation function", "3"},
             {"ax : correlation distance (m)", "8"},
             {"ay : correlation distance (m)", "8"},
             {"az : correlation distance (m)", "4"},
             {"e : standard deviation (%)", "5"},
             {"h : Hurst constant", "0.3"},
             {"Model size", "0"}}};
}

} // namespace testing_support
