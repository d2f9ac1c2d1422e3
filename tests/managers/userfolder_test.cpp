/*
 * Checks which user names may become folders and where those folders may lie. isValidName judges
 * the text alone, folderPath joins a name to the data folder, and isDirectChild judges a finished
 * path. The second test works on real directories under the temp folder.
 */
#include "managers/userfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Norvak::Training;
namespace fs = std::filesystem;

TEST(UserFolder, OnlyPlainNamesBecomeFolders) {
    // Thirty bytes pass and 31 do not. Letters outside ASCII are fine, but the sign in C2 A4 and
    // the byte FF, which no UTF-8 text contains, are refused.
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"Anna", true},
        {"J\xC3\xB6rg M\xC3\xBCller", true},
        {std::string(30, 'a'), true},
        {std::string(31, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {" Anna", false},
        {"Anna ", false},
        {"a/b", false},
        {"a\\b", false},
        {"tab\there", false},
        {"new\nline", false},
        {"a.b", false},
        {"a*b", false},
        {"a?b", false},
        {"a|b", false},
        {"a\xC2\xA4", false},
        {"bad\xFF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserFolder::isValidName(c.name), c.ok) << c.name;
}

TEST(UserFolder, TheFolderIsADirectChildOfTheDataFolder) {
    const fs::path data = fs::temp_directory_path() / ("zolt-userfolder-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    const fs::path outside = data.parent_path() / ("zolt-outside-" + std::to_string(::getpid()));
    fs::create_directories(outside);

    std::string path;
    // Anna has no folder yet, so the path is formed for a name that need not exist. It ends in one
    // slash whether or not the data folder was given with one.
    ASSERT_TRUE(UserFolder::folderPath(data.string(), "Anna", path));
    EXPECT_EQ(path, (data / "Anna").string() + "/");
    ASSERT_TRUE(UserFolder::folderPath(data.string() + "/", "Anna", path));
    EXPECT_EQ(path, (data / "Anna").string() + "/");
    EXPECT_FALSE(UserFolder::folderPath(data.string(), "..", path));
    EXPECT_FALSE(UserFolder::folderPath("", "Anna", path));

    // A link planted under a user's name leads out of the data folder: refused.
    fs::create_directory_symlink(outside, data / "Eve");
    EXPECT_FALSE(UserFolder::folderPath(data.string(), "Eve", path));
    EXPECT_FALSE(UserFolder::isDirectChild(data.string(), (data / "Eve").string()));
    EXPECT_TRUE(UserFolder::isDirectChild(data.string(), (data / "Anna").string() + "/"));
    // Below the data folder but two levels down, so not a direct child.
    EXPECT_FALSE(UserFolder::isDirectChild(data.string(), (data / "Anna" / "deeper").string()));

    fs::remove_all(data);
    fs::remove_all(outside);
}
