/*
 * Wraps each validator of each option, through all subcommands, so that an option's text is first
 * tested as a finite number of its kind, and each refusal is reworded into Kalder's phrasing. A
 * number option with no validator gets a bare number check instead. UsageLine rewrites CLI11's
 * parse errors as one-line usage texts, and UnknownSubcommand finds a stray word where a
 * subcommand belongs.
 */
#include "OptionChecks.h"

#include "Job.h"

#include "platform/TextFile.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

enum class NumberKind { None, Floating, Whole };

// The kind of number an option takes, from CLI11's name of its type ("FLOAT", "INT", "UINT",
// followed by the checks' names).
NumberKind KindOf(const CLI::Option& option)
{
    // A type size of 0 marks an option that takes no value.
    if (option.get_type_size() == 0) // a flag
        return NumberKind::None;
    const std::string type = option.get_type_name();
    // Only the part before the first colon counts, so "INT:POSITIVE" is Whole.
    const std::string base = type.substr(0, type.find(':'));
    if (base == "FLOAT")
        return NumberKind::Floating;
    if (base == "INT" || base == "UINT")
        return NumberKind::Whole;
    return NumberKind::None;
}

// Why text is no number of the kind; empty when it is one.
std::string NumberRefusal(NumberKind kind, const std::string& text)
{
    if (kind == NumberKind::None)
        return {};
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    // The whole text must be consumed: strtod stops at the 'x' of "3x", so that text is refused,
    // and so is an empty one.
    const bool number = end != begin && *end == '\0';
    if (!number)
        return "is not a number (got " + text + ")";
    if (!std::isfinite(value))
        return "must be a finite number (got " + text + ")";
    if (kind == NumberKind::Whole) {
        errno = 0;
        (void)std::strtoll(begin, &end, 10);
        if (end == begin || *end != '\0')
            return "must be a whole number (got " + text + ")";
        if (errno == ERANGE)
            return "is too large (got " + text + ")";
    }
    return {};
}

// CLI11's range refusal, "Value V not in range MIN to MAX" with MIN and MAX in "%f" (a positive
// or non-negative number's MAX has 310 digits), as Kalder words a refused value: "must lie
// between MIN and MAX (got V)".
std::string Reword(const std::string& text, const std::string& check)
{
    const std::string valuePrefix = "Value ";
    const std::string rangeWords = " not in range ";
    const auto range = text.find(rangeWords);
    if (text.rfind(valuePrefix, 0) == 0 && range != std::string::npos) {
        const std::string value = text.substr(valuePrefix.size(), range - valuePrefix.size());
        double low = 0, high = 0;
        if (std::sscanf(text.c_str() + range + rangeWords.size(), "%lf to %lf", &low, &high) == 2) {
            // A high bound of 1e300 or more is taken as no upper bound: "Value -1 not in range 0
            // to <310 digits>" becomes "must be 0 or more (got -1)".
            if (high >= 1e300)
                return check == "POSITIVE"
                           ? "must be greater than 0 (got " + value + ")"
                           : platform::Format("must be %.10g or more (got %s)", low, value.c_str());
            return platform::Format("must lie between %.10g and %.10g (got %s)", low, high,
                                    value.c_str());
        }
    }
    const std::string converted = " could not be converted";
    // This is an ends-with test: "Value abc could not be converted" becomes "is not a number (got
    // abc)".
    if (text.rfind(valuePrefix, 0) == 0 && text.size() > converted.size() &&
        text.compare(text.size() - converted.size(), converted.size(), converted) == 0)
        return "is not a number (got " +
               text.substr(valuePrefix.size(),
                           text.size() - converted.size() - valuePrefix.size()) +
               ")";
    if (text.rfind(valuePrefix, 0) == 0)
        return text.substr(valuePrefix.size());
    return text;
}

void CheckOptions(CLI::App& app)
{
    for (CLI::Option* option : app.get_options()) {
        const NumberKind kind = KindOf(*option);
        // Every check the option has first sees a number of its kind; its refusal is reworded.
        bool checked = false;
        for (int i = 0;; ++i) {
            CLI::Validator* check = nullptr;
            try {
                // get_validator throws OptionNotFound past the last validator, which ends the
                // loop.
                check = option->get_validator(i);
            } catch (const CLI::OptionNotFound&) {
                break;
            }
            // The check is copied before its operation is replaced, so the new operation calls the
            // old one and not itself.
            const CLI::Validator original = *check;
            check->operation([kind, original](std::string& text) {
                if (std::string why = NumberRefusal(kind, text); !why.empty())
                    return why;
                const std::string why = original(text);
                return why.empty() ? why : Reword(why, original.get_description());
            });
            checked = true;
        }
        // A number option without a check of its own still gets the number test, as a new
        // validator.
        if (!checked && kind != NumberKind::None)
            option->check(CLI::Validator(
                [kind](std::string& text) { return NumberRefusal(kind, text); }, ""));
    }
    // The filter accepts all subcommands, so the recursion reaches each of them.
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        CheckOptions(*sub);
}

std::string SubcommandNames(const CLI::App& app)
{
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    return names;
}

} // namespace

void CheckEveryNumber(CLI::App& app)
{
    CheckOptions(app);
}

std::string UsageLine(const CLI::App& app, const CLI::ParseError& error)
{
    const std::string text = OneLine(error.what());
    // "--index: must be 0 or more (got -1)" reads "--index must be 0 or more (got -1)", as the
    // commands' own refusals do.
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        const auto colon = text.find(": ");
        // Only a reason that starts with "must " or "is " loses the colon; any other keeps CLI11's
        // wording.
        if (colon != std::string::npos &&
            (text.compare(colon + 2, 5, "must ") == 0 || text.compare(colon + 2, 3, "is ") == 0))
            return text.substr(0, colon) + " " + text.substr(colon + 2);
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
        const auto at = text.find(" excludes ");
        // 10 is the length of " excludes ": "--grid excludes --size" reads "--grid and --size:
        // give one of them".
        if (at != std::string::npos)
            return text.substr(0, at) + " and " + text.substr(at + 10) + ": give one of them";
    }
    if (text == "A subcommand is required")
        return "a subcommand is required: " + SubcommandNames(app);
    const std::string extras = "The following arguments were not expected: ";
    if (text.rfind(extras, 0) == 0)
        return "unexpected argument: " + text.substr(extras.size());
    const std::string extrasOne = "The following argument was not expected: ";
    if (text.rfind(extrasOne, 0) == 0)
        return "unexpected argument: " + text.substr(extrasOne.size());
    return text;
}

std::string UnknownSubcommand(const CLI::App& app, int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The value of --workdir is skipped with it, so a folder name is not taken for a
        // subcommand.
        if (arg == "--workdir") {
            ++i;
            continue;
        }
        // Options are skipped, and the first other word decides: a subcommand's name or alias
        // gives "", anything else is returned.
        if (arg.empty() || arg.front() == '-')
            continue;
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->check_name(arg))
                return {};
        return arg;
    }
    return {};
}

} // namespace cli
