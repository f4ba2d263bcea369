// Every flag of a subcommand sets a field of the Options its command runs with, and every field of
// a command's dialog has a flag: both follow from declaring flags only through the Options.

#include "OptionBinding.h"
#include "Subcommands.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Subcommands whose flags are not yet declared through their Options.
const std::set<std::string> NotYetBound = {
    "render", "random",    "fft",     "ifft",          "autocorrelation", "median",
    "avs",    "station1d", "slice2d", "append-series", "export-sim"};

} // namespace

TEST(CliOptionBinding, EveryFlagIsAnOptionsFieldAndEveryDialogFieldAFlag)
{
    CLI::App app("test", "kalder-cli");
    cli::CommonOptions common;
    int status = 0;
    cli::BuildApp(app, common, status);
    std::set<const CLI::Option*> bound;
    for (const cli::Binding& b : cli::Bindings()) {
        bound.insert(b.options.begin(), b.options.end());
        EXPECT_TRUE(b.unflaggedFields.empty())
            << b.app->get_name() << ": dialog fields without a flag, first \""
            << (b.unflaggedFields.empty() ? "" : b.unflaggedFields.front()) << "\"";
    }
    int checked = 0;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (NotYetBound.count(sub->get_name()))
            continue;
        ++checked;
        for (const CLI::Option* option : sub->get_options()) {
            if (option == sub->get_help_ptr() || option == sub->get_help_all_ptr())
                continue;
            EXPECT_TRUE(bound.count(option))
                << sub->get_name() << " " << option->get_name() << " sets no Options field";
        }
    }
    EXPECT_EQ(checked + NotYetBound.size(),
              app.get_subcommands([](const CLI::App*) { return true; }).size());
}
