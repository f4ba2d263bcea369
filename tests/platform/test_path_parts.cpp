// A path's folder, name and extension, the one split every command uses: dots in folders, names
// without a dot, hidden names and the root folder.

#include "platform/OutputTarget.h"

#include <gtest/gtest.h>

#include <string>

TEST(PathParts, FolderNameAndExtensionAtTheEdges)
{
    struct Case {
        std::string path, folder, name, extension;
    };
    const Case cases[] = {
        {"model", "", "model", ""},
        {"model.dat", "", "model.dat", "dat"},
        {"/model.dat", "/", "model.dat", "dat"},
        {"/data.d/model", "/data.d", "model", ""},
        {"a/b.c/img.pvis.txt", "a/b.c", "img.pvis.txt", "txt"},
        {"run/.hidden", "run", ".hidden", "hidden"},
        {"run/ends.", "run", "ends.", ""},
        {"run/", "run", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::FolderOf(c.path), c.folder);
        EXPECT_EQ(platform::NameOf(c.path), c.name);
        EXPECT_EQ(platform::ExtensionOf(c.path), c.extension);
        // folder and name give the path back
        const std::string joined = c.folder.empty()  ? c.name
                                   : c.folder == "/" ? "/" + c.name
                                                     : c.folder + "/" + c.name;
        EXPECT_EQ(joined, c.path);
    }
}
