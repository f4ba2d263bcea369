/*
 * Turns each platform::OptionFlag into a CLI11 option bound to the field its target points at.
 * BindFlags declares the options through Declare, then adds fixed counts and required marks.
 * BindField and the header's BindOptions both end in RecordBinding, which appends to the
 * process-wide list that Bindings returns.
 */
#include "OptionBinding.h"

#include <CLI/CLI.hpp>

#include <cstddef>

namespace cli {

namespace {

std::vector<Binding>& AllBindings()
{
    // A function-local static, created on first use, holds every binding for the rest of the
    // process.
    static std::vector<Binding> bindings;
    return bindings;
}

CLI::Option* Declare(CLI::App& sub, const platform::OptionFlag& f)
{
    using platform::FlagKind;
    switch (f.kind) {
    case FlagKind::Int:
        // The target must point at a field of the type the kind names, because the cast is not
        // checked.
        return sub.add_option(f.name, *static_cast<int*>(f.target), f.help);
    case FlagKind::Float:
        return sub.add_option(f.name, *static_cast<float*>(f.target), f.help);
    case FlagKind::Double:
        return sub.add_option(f.name, *static_cast<double*>(f.target), f.help);
    case FlagKind::Text:
        return sub.add_option(f.name, *static_cast<std::string*>(f.target), f.help);
    case FlagKind::Check: {
        int* target = static_cast<int*>(f.target);
        // A Check flag only ever sets its int to 1, so its absence leaves the field's default.
        return sub.add_flag_callback(
            f.name, [target] { *target = 1; }, f.help);
    }
    case FlagKind::Bool:
        return sub.add_flag(f.name, *static_cast<bool*>(f.target), f.help);
    case FlagKind::Choice: {
        // taken as a word, so the number checks of integer options do not refuse it
        int* target = static_cast<int*>(f.target);
        // The words are copied into the callback because the flag list BindField passes is a
        // temporary that is gone before parsing.
        const std::vector<std::string> words = f.words;
        return sub
            .add_option_function<std::string>(
                f.name,
                [target, words](const std::string& word) {
                    // The index of the matching word is stored: with words {"a", "b"}, "b" sets 1.
                    // IsMember refuses any other word.
                    for (std::size_t i = 0; i < words.size(); ++i)
                        if (words[i] == word)
                            *target = static_cast<int>(i);
                },
                f.help)
            ->check(CLI::IsMember(words));
    }
    case FlagKind::Ints:
        return sub.add_option(f.name, *static_cast<std::vector<int>*>(f.target), f.help);
    case FlagKind::Floats:
        return sub.add_option(f.name, *static_cast<std::vector<float>*>(f.target), f.help);
    case FlagKind::Doubles:
        return sub.add_option(f.name, *static_cast<std::vector<double>*>(f.target), f.help);
    case FlagKind::Texts:
        return sub.add_option(f.name, *static_cast<std::vector<std::string>*>(f.target), f.help);
    }
    return nullptr;
}

} // namespace

std::map<std::string, CLI::Option*> BindFlags(CLI::App& sub, const platform::OptionFlags& flags)
{
    std::map<std::string, CLI::Option*> declared;
    for (const platform::OptionFlag& f : flags.flags) {
        CLI::Option* option = Declare(sub, f);
        // Only number lists take a fixed count: a count of 3 makes CLI11 expect exactly three
        // values.
        if ((f.kind == platform::FlagKind::Ints || f.kind == platform::FlagKind::Floats ||
             f.kind == platform::FlagKind::Doubles) &&
            f.count > 0)
            option->expected(static_cast<int>(f.count));
        if (f.required)
            option->required();
        // The key is the name as the flag spells it, so a later flag with the same name replaces
        // the entry.
        declared[f.name] = option;
    }
    return declared;
}

CLI::Option* BindField(CLI::App& sub, const platform::OptionFlags& one)
{
    std::map<std::string, CLI::Option*> declared = BindFlags(sub, one);
    RecordBinding(sub, declared, {});
    // One is expected to hold a single flag, whose option this is.
    return declared.begin()->second;
}

const std::vector<Binding>& Bindings()
{
    return AllBindings();
}

void RecordBinding(const CLI::App& sub, const std::map<std::string, CLI::Option*>& options,
                   std::vector<std::string> unflaggedFields)
{
    Binding b;
    b.app = &sub;
    // The options are kept in the map's name order, not in declaration order.
    for (const auto& [name, option] : options)
        b.options.push_back(option);
    b.unflaggedFields = std::move(unflaggedFields);
    AllBindings().push_back(std::move(b));
}

} // namespace cli
