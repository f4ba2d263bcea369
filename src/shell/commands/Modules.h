#pragma once
// The command modules: each adds the records of its subsystem's commands.

#include "shell/commands/Command.h"

#include <vector>

void AddEditCommands(std::vector<CommandRecord>& records);
void AddFileFormatCommands(std::vector<CommandRecord>& records);
