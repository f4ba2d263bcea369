#pragma once
// The command modules: each adds the records of its subsystem's commands.

#include "shell/commands/Command.h"

#include <vector>

void AddEditCommands(std::vector<CommandRecord>& records);
void AddSeriesCommands(std::vector<CommandRecord>& records);
void AddRegionalCommands(std::vector<CommandRecord>& records);
