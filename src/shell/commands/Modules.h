/*
 * Declares the entry point of each command module: one function per subsystem that takes the
 * shared list of command records by reference. Those shown elsewhere in these files only push_back
 * onto that list and never clear it, so a single vector can gather the records of every module
 * when the functions are called one after another.
 */
#pragma once
// The command modules: each adds the records of its subsystem's commands.

#include "shell/commands/Command.h"

#include <vector>

void AddEditCommands(std::vector<CommandRecord>& records);
void AddFileCommands(std::vector<CommandRecord>& records);
void AddHistoryCommands(std::vector<CommandRecord>& records);
void AddViewCommands(std::vector<CommandRecord>& records);
void AddNavigationCommands(std::vector<CommandRecord>& records);
void AddPickCommands(std::vector<CommandRecord>& records);
void AddDataCommands(std::vector<CommandRecord>& records);
void AddHelpCommands(std::vector<CommandRecord>& records);
void AddRandomCommands(std::vector<CommandRecord>& records);
void AddSpectralCommands(std::vector<CommandRecord>& records);
void AddSeriesCommands(std::vector<CommandRecord>& records);
void AddRegionalCommands(std::vector<CommandRecord>& records);
void AddFileFormatCommands(std::vector<CommandRecord>& records);
void AddWholeModelCommands(std::vector<CommandRecord>& records);
void AddOverviewCommands(std::vector<CommandRecord>& records);
void AddPictureCommands(std::vector<CommandRecord>& records);
