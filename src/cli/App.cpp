/*
 * Builds the top-level command line, which needs exactly one subcommand. It binds the global
 * --quiet and --workdir flags into the shared CommonOptions. Each subcommand is registered through
 * one Registry of the app, those options and the status its callback sets. A final pass over every
 * number option runs after all subcommands exist.
 */
#include "OptionChecks.h"
#include "Subcommands.h"

#include <CLI/CLI.hpp>

namespace cli {

void BuildApp(CLI::App& app, CommonOptions& common, int& status)
{
    app.require_subcommand(1);
    app.fallthrough(); // --quiet and --workdir may follow the subcommand
    app.set_version_flag("--version", KALDER_VERSION);
    app.add_flag("-q,--quiet", common.quiet,
                 "No progress and no notes on standard error (errors are still shown)");
    app.add_option("--workdir", common.workdir,
                   "Folder for the scratch and diagnostic files the commands write (default: the "
                   "current directory)")
        ->check(CLI::ExistingDirectory);
    const Registry registry{app, common, status};
    AddInfo(registry);
    AddRender(registry);
    AddConvert(registry);
    AddRandom(registry);
    AddSpectral(registry);
    AddRegional(registry);
    AddSeries(registry);
    AddExportSim(registry);
    AddLineSection(registry);
    AddDataTool(registry);
    CheckEveryNumber(app);
}

} // namespace cli
