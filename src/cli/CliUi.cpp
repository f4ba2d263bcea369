/*
 * Implements the command-line progress display and the Ui that never waits for a user. Progress
 * counts stages against the total Plan sets. On a terminal it redraws one bar line in place;
 * otherwise it prints one line per stage with the elapsed seconds. CliUi turns Ok-only message
 * boxes into notes and gives every question or file dialog a negative answer. It keeps only the
 * first unanswered question and the first form refusal, so the caller can end the job with that
 * text.
 */
#include "CliUi.h"

#include "platform/Form.h"

#include <cstdio>

namespace cli {

namespace {

// Bar and time texts stay within an 80-column terminal.
constexpr int BarWidth = 24;
// Stage texts are cut to this width and padded to it by %-*s, so a shorter text fully overwrites a
// longer one on the redrawn line.
constexpr std::size_t StageTextWidth = 32;

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

Progress::Progress(bool quiet, bool terminal)
    : quiet(quiet), terminal(terminal), start(std::chrono::steady_clock::now())
{
}

Progress::~Progress()
{
    Finish();
}

void Progress::Plan(int stages)
{
    // what is done stays done; the stage writing the result follows the run's own
    planned = done + stages + 1;
}

void Progress::Stage(const std::string& given)
{
    if (quiet)
        return;
    std::string text = given;
    // Trailing spaces are stripped so the line form ends right before the elapsed time and the bar
    // pads the text itself.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
    if (!terminal) {
        std::fprintf(stderr, "kalder-cli: %s (%.1f s)\n", text.c_str(), elapsed);
        ++done;
        return;
    }
    // A bar only for work that runs long enough to be watched.
    if (elapsed >= 1.0 || barShown)
        DrawBar(text);
    ++done;
}

void Progress::DrawBar(const std::string& text)
{
    const double elapsed = Seconds(std::chrono::steady_clock::now() - start);
    // Before any Plan, or once more stages ran than were planned, the total becomes done + 1 so
    // the fraction stays below 1; e.g. done 3 with planned 0 draws 3/4, 75%.
    const int total = planned > done ? planned : done + 1;
    const double fraction = static_cast<double>(done) / total;
    const int filled = static_cast<int>(fraction * BarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BarWidth, '.');
    char left[32] = "?";
    // Time left scales elapsed by the ratio of remaining to done stages: 10 s after 2 of 5 stages
    // gives 15 s; with nothing done the text stays "?".
    if (done > 0)
        std::snprintf(left, sizeof left, "%.0f s", elapsed * (total - done) / done);
    std::string shown = text.substr(0, StageTextWidth);
    std::fprintf(stderr, "\r[%s] %3.0f%%  %.0f s elapsed, %s left  %-*s", bar.c_str(),
                 fraction * 100.0, elapsed, left, static_cast<int>(StageTextWidth), shown.c_str());
    std::fflush(stderr);
    barShown = true;
}

void Progress::Finish()
{
    if (barShown) {
        // A carriage return and the ANSI erase-to-end-of-line sequence remove the bar, so later
        // output starts on an empty line.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        barShown = false;
    }
}

void CliUi::NoAnswer(const std::string& question)
{
    if (unanswered.empty())
        unanswered = question;
}

platform::Answer CliUi::MessageBox(const std::string& text, platform::Buttons buttons)
{
    if (buttons == platform::Buttons::Ok) {
        notes.push_back(text);
        return platform::Answer::Ok;
    }
    NoAnswer("the question \"" + text + "\"");
    // A YesNo box is answered No; any other button set except Ok is answered Cancel.
    return buttons == platform::Buttons::YesNo ? platform::Answer::No : platform::Answer::Cancel;
}

std::vector<std::string> CliUi::OpenFiles(const std::string& filterDescription, bool)
{
    NoAnswer("the file-open dialog \"" + filterDescription + "\"");
    return {};
}

std::optional<std::string> CliUi::SaveFile(const std::string&, const std::string& filterDescription,
                                           const std::string&)
{
    NoAnswer("the file-save dialog \"" + filterDescription + "\"");
    return std::nullopt;
}

bool CliUi::RefuseForm(const std::string& message)
{
    // Like NoAnswer, only the first refusal is kept; false tells the caller the form was not
    // accepted.
    if (refused.empty())
        refused = message;
    return false;
}

} // namespace cli
