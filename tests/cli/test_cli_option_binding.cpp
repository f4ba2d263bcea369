// Every flag of a subcommand sets a field of the Options its command runs with, and every field of
// a command's dialog has a flag: both follow from declaring flags only through the Options.

#include "OptionBinding.h"
#include "Subcommands.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>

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
    int subcommands = 0;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        ++subcommands;
        for (const CLI::Option* option : sub->get_options()) {
            if (option == sub->get_help_ptr() || option == sub->get_help_all_ptr())
                continue;
            EXPECT_TRUE(bound.count(option))
                << sub->get_name() << " " << option->get_name() << " sets no Options field";
        }
    }
    EXPECT_GE(subcommands, 13);
}
