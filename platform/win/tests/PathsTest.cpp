/*
 * Checks the program folder, the file lookup that disregards letter case, and the trimming of
 * version text. The lookup tests work on a small tree with two names that differ only in case, so
 * they need a case-sensitive file system.
 */
#include "win/Paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(Paths, ProgramDirectoryIsTheProgramsFolderWithASlash)
{
    std::string base = ProgramDirectory();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/');
    // Canonical paths leave links and the trailing slash out of the comparison; the slash has its
    // own check above.
    EXPECT_EQ(std::filesystem::canonical(base),
              std::filesystem::canonical(QCoreApplication::applicationDirPath().toStdString()));
}

class CaseLookup : public testing::Test
{
  protected:
    QTemporaryDir temp;
    std::filesystem::path root;

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
        std::filesystem::create_directory(root / "Levels");
        for (const char* name : {"Levels/Arena.tredloklevel", "Levels/twin.dat", "Levels/TWIN.DAT"})
            std::ofstream(root / name) << "x";
    }
};

TEST_F(CaseLookup, FindsTheExactNameFirstThenOneWithoutRegardToCase)
{
    struct Case
    {
        const char* asked;
        const char* found;
    };
    // Capitals sort before small letters, so TWIN.DAT comes before twin.dat and answers for
    // Twin.dat, which matches neither exactly.
    const Case cases[] = {
        {"Levels/Arena.tredloklevel", "Levels/Arena.tredloklevel"},
        {"Levels/ARENA.TredlokLevel", "Levels/Arena.tredloklevel"},
        {"Levels/twin.dat", "Levels/twin.dat"},                     // exact, although another matches too
        {"Levels/Twin.dat", "Levels/TWIN.DAT"},                     // of several, the first in name order
        {"Levels/Missing.dat", "Levels/Missing.dat"},               // not found: unchanged
        {"levels/Arena.tredloklevel", "levels/Arena.tredloklevel"}, // folders are not looked up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(FindFileNoCase(root / c.asked), root / c.found);
    }
    // A folder that does not exist gives the path back unchanged instead of an exception.
    EXPECT_EQ(FindFileNoCase(root / "Nowhere" / "x.dat"), root / "Nowhere" / "x.dat");
    EXPECT_EQ(FindFileNoCase({}), std::filesystem::path());
}

TEST(Paths, VersionTextLosesTrailingBlanksButNotItsFirstCharacter)
{
    struct Case
    {
        const char* raw;
        const char* shown;
    };
    // Blanks inside stay, as in "1 0 ", which loses just its last one. Three blanks shrink to one,
    // because the first character is kept whatever it is.
    const Case cases[] = {{"1.0.0", "1.0.0"}, {"1.0  ", "1.0"}, {"1 0 ", "1 0"},
                          {" ", " "},         {"   ", " "},     {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(TrimVersionText(c.raw), c.shown);
    }
    EXPECT_FALSE(FileVersionText().empty());
    EXPECT_NE(FileVersionText().back(), ' ');
}

} // namespace
