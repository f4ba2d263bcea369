/*
 * Keeps the recent-file list in the profile, one key per slot. RecentFiles reads the slots in key
 * order and skips empty ones. AddRecentFile rebuilds the list with the new path first and rewrites
 * every slot.
 */
#include "shell/RecentFiles.h"

#include "platform/Services.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* Section = "Recent File List";

std::string Key(int i)
{
    return "File" + std::to_string(i);
}

} // namespace

std::vector<std::string> RecentFiles()
{
    platform::Profile& profile = platform::GetProfile();
    std::vector<std::string> files;
    for (int i = 1; i <= MaxRecentFiles; ++i) {
        std::string f = profile.GetString(Section, Key(i), "");
        if (!f.empty())
            files.push_back(std::move(f));
    }
    return files;
}

void AddRecentFile(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If making the path absolute fails, it is stored as given. Otherwise it is normalised, so
    // that the string comparison below finds an earlier entry of the same file.
    const std::string first = error ? path : absolute.lexically_normal().string();
    std::vector<std::string> files{first};
    // For example, with [A,B,C,D], adding C gives [C,A,B,D], and adding E gives [E,A,B,C].
    for (const std::string& f : RecentFiles())
        if (f != first && files.size() < static_cast<std::size_t>(MaxRecentFiles))
            files.push_back(f);
    platform::Profile& profile = platform::GetProfile();
    // Every slot is written, with unused ones blanked, so a shorter list leaves no stale entry
    // behind.
    for (int i = 1; i <= MaxRecentFiles; ++i)
        profile.WriteString(Section, Key(i),
                            i <= static_cast<int>(files.size()) ? files[i - 1] : std::string());
}
