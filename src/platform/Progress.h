#pragma once
// How a long run tells whoever watches it how far it has got, and learns that it is to stop.
// The caller passes one in (the window's progress window, the command line's bar, a test's
// recorder, a script's callback); numerics never reach a global for it.
//
// A run declares its stages once with Plan, then announces each with Stage. Cancel is polled
// only where stopping is safe; a run that stops returns a cancelled outcome and its caller puts
// back what it changed.

#include <string>

namespace platform {

class Progress {
public:
    virtual ~Progress() = default;
    // The number of stages the run will announce (0: not known).
    virtual void Plan(int stages) { (void)stages; }
    // A stage begins; text says what it does ("Forward FFT", "Median filter").
    virtual void Stage(const std::string& text) { (void)text; }
    // Whether the watcher asked the run to stop. Once true it stays true for the run.
    virtual bool CancelRequested() { return false; }
};

// A run nobody watches: nothing shown, never cancelled. Stateless, so one serves every caller.
Progress& Unwatched();

} // namespace platform
