#pragma once
// The recent-file list of the File menu, kept in the profile section "Recent File List" as
// "File1" (the newest) to "File4".

#include <string>
#include <vector>

inline constexpr int MaxRecentFiles = 4;

// The files in the list, newest first, without empty entries.
std::vector<std::string> RecentFiles();
// Puts the absolute form of path first; an earlier entry of it goes, the oldest drops off.
void AddRecentFile(const std::string& path);
