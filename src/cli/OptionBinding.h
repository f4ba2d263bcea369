#pragma once
// A subcommand's flags are the fields of the Options its command runs with: each is declared
// from the record's Flags(platform::OptionFlags&), so a flag always sets a field of the Options
// it is given to. A flag that would do nothing for a subcommand does not exist on it.

#include "platform/Form.h"
#include "platform/OptionFlags.h"

#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace cli {

// Declares one CLI11 option per flag on sub; returns them by the name given in the flag, so that
// the caller can add checks (ranges, existing files).
std::map<std::string, CLI::Option*> BindFlags(CLI::App& sub, const platform::OptionFlags& flags);

// Declares one field of an Options record on its own and records it as bound: a positional input
// or an output path whose name and help differ from subcommand to subcommand.
CLI::Option* BindField(CLI::App& sub, const platform::OptionFlags& one);

// What the bindings of one subcommand were: the options they declared, and the fields of the
// records' dialogs that no flag sets (their labels).
struct Binding {
    const CLI::App* app = nullptr;
    std::vector<const CLI::Option*> options;
    std::vector<std::string> unflaggedFields;
};
// Every binding made in this process, in order.
const std::vector<Binding>& Bindings();
void RecordBinding(const CLI::App& sub, const std::map<std::string, CLI::Option*>& options,
                   std::vector<std::string> unflaggedFields);

// Binds a record that outlives the command line's parsing (the subcommand's callback holds it):
// its Flags, and when it is also a dialog, the check that each field of the dialog has a flag.
template <typename Options>
std::map<std::string, CLI::Option*> BindOptions(CLI::App& sub, Options& options)
{
    platform::OptionFlags flags;
    options.Flags(flags);
    std::vector<std::string> unflagged;
    if constexpr (requires(platform::Form & form) { options.Describe(form); }) {
        platform::Form form("");
        options.Describe(form);
        for (const platform::FormField& field : form.fields)
            if (field.target && !field.readOnly && !flags.FindTarget(field.target))
                unflagged.push_back(field.label);
    }
    std::map<std::string, CLI::Option*> declared = BindFlags(sub, flags);
    RecordBinding(sub, declared, std::move(unflagged));
    return declared;
}

} // namespace cli
