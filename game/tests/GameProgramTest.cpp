/*
 * Starts the built game as a child process with one data file left out of its folder, and checks
 * that it ends by itself with a failure code and a single error line naming that file. Each case
 * gets a fresh temporary folder for program, data and settings.
 */
#include "GameDataCopy.h"
#include "TempGameDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The built program, run from a copy of its folder whose Data lacks one file.
TEST(GameProgram, AMissingDataFileEndsTheStartUpWithAnErrorLine)
{
    const struct
    {
        const char* file;
        const char* named;
    } cases[] = {
        {"Logos.dat", "Data/Logos.dat"},
        {"Masks.dat", "Data/Masks.dat"},
        {"Tank3.dat", "Data/Tank3.dat"},
    };
    for (const auto& c : cases) {
        test::CTempGameDir bin;
        test::CopyGameData(bin.Root() + "/Data", {c.file});
        const fs::path program = fs::path(bin.Root()) / "Tredlok";
        fs::copy_file(TREDLOK_GAME, program);

        QProcess game;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These two let the game start on a machine without a display or sound device.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ALSOFT_DRIVERS", "null");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(bin.Root() + "/config"));
        game.setProcessEnvironment(env);
        game.start(QString::fromStdString(program.string()), {});
        ASSERT_TRUE(game.waitForFinished(60000)) << c.file;
        // A crash would end the process too, and its exit code would then mean nothing.
        EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(game.exitCode(), 0) << c.file;
        const QString err = QString::fromLocal8Bit(game.readAllStandardError());
        // Libraries may write to the error output as well, so only lines with the program's own
        // prefix count.
        const QStringList lines = err.split('\n', Qt::SkipEmptyParts).filter("Tredlok:");
        ASSERT_EQ(lines.size(), 1) << err.toStdString();
        EXPECT_TRUE(lines[0].contains(c.named)) << lines[0].toStdString();
        // Nothing was written back: a failed start-up does not save the settings.
        EXPECT_FALSE(fs::exists(bin.Root() + "/config/Quillmoor/Tredlok.ini"));
    }
}

} // namespace
