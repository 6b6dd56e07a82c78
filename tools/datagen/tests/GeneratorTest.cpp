// The generator program as the build runs it.
#include "DataReader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace datatest;

namespace {

// The first test also takes the length of this list as the exact number of entries in the output
// folder, so a new Data file must be added here.
const char* const kFiles[] = {"Tank0.dat",      "Tank1.dat",  "Tank2.dat", "Tank3.dat",    "Tank4.dat",
                              "Tank5.dat",      "Tank6.dat",  "Tank7.dat", "Missiles.dat", "Masks.dat",
                              "Animations.dat", "Sounds.dat", "Logos.dat"};

// Returns -1 when the program fails to start, crashes or runs past 60 seconds, which keeps those
// cases apart from its own exit codes 0, 1 and 2.
int RunGenerator(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(TREDLOK_DATAGEN), arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

std::filesystem::path Path(const QTemporaryDir& dir, const char* name)
{
    return std::filesystem::path(dir.path().toStdString()) / name;
}

TEST(Generator, WritesTheSameBytesOnEveryRun)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    ASSERT_EQ(RunGenerator({first.filePath("Data")}), 0);
    ASSERT_EQ(RunGenerator({second.filePath("Data")}), 0);
    for (const char* name : kFiles) {
        const Bytes a = ReadFile(Path(first, "Data") / name);
        // A missing file reads as empty, so without this check two missing files would compare as
        // equal.
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, ReadFile(Path(second, "Data") / name)) << name << " differs between two runs";
        EXPECT_EQ(a, ReadFile(std::filesystem::path(TREDLOK_DATA_DIR) / name))
            << name << " differs from the build's Data folder";
    }
    // Nothing but the files themselves is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path(first, "Data")),
                            std::filesystem::directory_iterator()),
              std::ptrdiff_t(std::size(kFiles)));
}

TEST(Generator, WritesAContactSheetOfEveryPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(RunGenerator({"--contact-sheet", dir.filePath("sheet.bmp")}), 0);
    const std::optional<Bitmap> sheet = ReadBmp(ReadFile(Path(dir, "sheet.bmp")));
    ASSERT_TRUE(sheet);
    // 32 pictures a row, 19 rows of sprites and masks above the two logos.
    EXPECT_GE(sheet->width, 32 * 52);
    EXPECT_GE(sheet->height, 19 * 52 + 400);
    // With no OUTDIR given, only the sheet is written.
    EXPECT_FALSE(std::filesystem::exists(Path(dir, "Data")));
}

TEST(Generator, RefusesBadArgumentsAndReportsWhatItCannotWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file used as a parent folder makes the write fail.
    const QString file = dir.filePath("a-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case
    {
        QStringList arguments;
        int exitCode;
    };
    // Code 2 is a refused command line, 1 an exception while generating or writing. A lone
    // --contact-sheet has no value after it, so it falls through to the usage message.
    const Case cases[] = {
        {{}, 2},
        {{"--contact-sheet"}, 2},
        {{"--frobnicate", dir.path()}, 2},
        {{dir.filePath("one"), dir.filePath("two")}, 2},
        {{file + "/Data"}, 1}, // a folder inside a file cannot be made
        {{"--contact-sheet", file + "/sheet.bmp"}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunGenerator(c.arguments), c.exitCode) << c.arguments.join(' ').toStdString();
}

} // namespace
