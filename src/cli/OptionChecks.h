#pragma once
// Checks every subcommand's options share, applied once to the whole command line after all
// subcommands are declared, so that no subcommand can forget one: a number option takes only a
// number of its kind (a floating one a finite number: NaN and infinities are refused), and a
// value outside an option's range is named with readable bounds. Usage errors are one line,
// "kalder-cli: <problem>".

#include <string>

namespace CLI {
class App;
class ParseError;
} // namespace CLI

namespace cli {

// Adds the number checks to every option of app and of its subcommands, in front of the checks
// the option already has, and rewords those checks' refusals.
void CheckEveryNumber(CLI::App& app);

// The one line a refused command line prints (without "kalder-cli: "): CLI11's text reworded.
std::string UsageLine(const CLI::App& app, const CLI::ParseError& error);

// The word the user typed where a subcommand belongs, when it names none ("" when the command
// line names one, or names none at all). Options before the subcommand (-q, --workdir DIR) are
// skipped.
std::string UnknownSubcommand(const CLI::App& app, int argc, const char* const* argv);

} // namespace cli
