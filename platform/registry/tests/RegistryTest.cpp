/*
 * Exercises the registry calls against a real INI file in the user's config folder. The fixture
 * deletes that file and opens a key on it before each of its tests, and closes the key afterwards
 * if the test has not done so. The tests cover round trips, defaults, buffer limits, number text,
 * subkeys, refused writes and bad arguments. They share one file and one of them removes its whole
 * folder, so they must not run at the same time.
 */
#include "registry/Registry.h"

#include "ChildLimits.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <array>
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Has to name the same file as KeyFile below, which spells out the path on disk.
constexpr const char* kKeyPath = "Software\\Quillmoor\\RegistryTest";

QString ConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT here leaves only this helper; the calling test is marked as failed but runs on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString KeyFile()
{
    return ConfigDir() + "/Quillmoor/RegistryTest.ini";
}

// Gives each test an open key on a file that did not exist before. A test that closes `key` itself
// sets it to null, which keeps TearDown from closing it again.
class RegistryKey : public testing::Test
{
  protected:
    HKEY key = nullptr;

    void SetUp() override
    {
        QFile::remove(KeyFile());
        ASSERT_EQ(RegCreateKey(kKeyPath, &key), S_OK);
        ASSERT_NE(key, nullptr);
    }
    void TearDown() override
    {
        if (key)
            RegCloseKey(key);
    }
    // Closing and opening again makes the following reads go through a new key rather than the one
    // that did the writing.
    void Reopen()
    {
        ASSERT_EQ(RegCloseKey(key), S_OK);
        key = nullptr;
        ASSERT_EQ(RegCreateKey(kKeyPath, &key), S_OK);
    }
    std::string ReadString(const char* name, std::size_t size = kRegTextBufferSize)
    {
        // Filled with '#', so a text that was not terminated shows up as trailing '#' characters.
        std::string buffer(size, '#');
        EXPECT_EQ(ReadRegString(key, name, buffer.data(), size, "default"), S_OK);
        return buffer.c_str();
    }
    float ReadFloat(const char* name)
    {
        // Neither -1 nor the default 42 is a value the tests store, so an untouched output and a
        // default can both be recognised.
        float value = -1.0f;
        EXPECT_EQ(ReadRegFloat(key, name, &value, 42.0f), S_OK);
        return value;
    }
};

TEST_F(RegistryKey, EveryTypeSurvivesClosingAndReopening)
{
    // The literal is split because 'd' is a hex digit and would be taken into "\xe9". The high
    // bytes check the conversion from the ANSI text to QString and back.
    const std::string highText = "Tr\xe9"
                                 "dlok \x80\x9f\xff";
    ASSERT_EQ(WriteRegString(key, "Player Name", highText.c_str()), S_OK);
    ASSERT_EQ(WriteRegString(key, "Empty", ""), S_OK);
    ASSERT_EQ(WriteRegInt(key, "Hits to Kill", -7), S_OK);
    // The smallest integer has only its top bit set and is stored as "dword:80000000", which
    // checks that the sign survives the unsigned form.
    ASSERT_EQ(WriteRegInt(key, "Big", INT32_MIN), S_OK);
    ASSERT_EQ(WriteRegBool(key, "Auto Respawn", 1), S_OK);
    ASSERT_EQ(WriteRegFloat(key, "Tank Delay", 0.025f), S_OK);
    Reopen();

    EXPECT_EQ(ReadString("Player Name"), highText);
    EXPECT_EQ(ReadString("Empty"), "");
    std::int32_t hits = 0, big = 0, respawn = 0;
    ReadRegInt(key, "Hits to Kill", &hits, 3);
    ReadRegInt(key, "Big", &big, 3);
    ReadRegBool(key, "Auto Respawn", &respawn, 0);
    EXPECT_EQ(hits, -7);
    EXPECT_EQ(big, INT32_MIN);
    EXPECT_EQ(respawn, 1);
    EXPECT_FLOAT_EQ(ReadFloat("Tank Delay"), 0.025f);
    // A float is stored as a text, so the string reader sees its six decimals.
    EXPECT_EQ(ReadString("Tank Delay"), "0.025000");
}

TEST_F(RegistryKey, MissingAndMistypedValuesYieldTheDefault)
{
    // The text "3" is stored as "sz:3" and the integer as "dword:00000003"; reading either one as
    // the other type must not convert it.
    ASSERT_EQ(WriteRegString(key, "Text", "3"), S_OK);
    ASSERT_EQ(WriteRegInt(key, "Number", 3), S_OK);

    struct Case
    {
        const char* name;
        bool readAsText;
    };
    for (Case c :
         {Case{"Missing", true}, Case{"Missing", false}, Case{"Number", true}, Case{"Text", false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.readAsText ? " as text" : " as number"));
        if (c.readAsText) {
            EXPECT_EQ(ReadString(c.name), "default");
        } else {
            // Both start at 0, which differs from the two defaults, so a reader that stored
            // nothing would be noticed.
            std::int32_t asInt = 0, asBool = 0;
            ReadRegInt(key, c.name, &asInt, 11);
            ReadRegBool(key, c.name, &asBool, 1);
            EXPECT_EQ(asInt, 11);
            EXPECT_EQ(asBool, 1);
        }
    }
    EXPECT_EQ(ReadFloat("Missing"), 42.0f);
}

TEST_F(RegistryKey, TextMustFitTheBufferWithItsTerminator)
{
    // With its terminator this text takes exactly 260 bytes, and the next one takes 261.
    const std::string fits(kRegTextBufferSize - 1, 'a');
    const std::string tooLong(kRegTextBufferSize, 'b');
    ASSERT_EQ(WriteRegString(key, "Fits", fits.c_str()), S_OK);
    ASSERT_EQ(WriteRegString(key, "Too Long", tooLong.c_str()), S_OK);
    EXPECT_EQ(ReadString("Fits"), fits);
    EXPECT_EQ(ReadString("Too Long"), "default");

    // Nothing is written past the buffer, and a default longer than it is cut and terminated.
    std::array<char, 8> guarded;
    guarded.fill('#');
    // The stored text does not fit in 4 bytes, so the default is used and cut to 3 characters, "a
    // l", plus the terminator.
    EXPECT_EQ(ReadRegString(key, "Fits", guarded.data(), 4, "a longer default"), S_OK);
    EXPECT_STREQ(guarded.data(), "a l");
    EXPECT_EQ(guarded[4], '#');
    EXPECT_EQ(ReadRegString(key, "Missing", guarded.data(), 1, "x"), S_OK);
    EXPECT_EQ(guarded[0], '\0');
    // With a size of 1 only the terminator is written; the blank is left over from the "a l" of
    // the call before.
    EXPECT_EQ(guarded[1], ' ');
}

TEST_F(RegistryKey, FloatTextIsReadAsTheCLibraryConvertsIt)
{
    struct Case
    {
        const char* stored;
        float expected;
    };
    // The conversion skips leading blanks and stops at the first character that does not belong to
    // a number, so "  -2.25xyz" gives -2.25. With no number at all it gives 0, not the default.
    const Case cases[] = {
        {"0.5", 0.5f}, {"abc", 0.0f}, {"  -2.25xyz", -2.25f}, {"", 0.0f}, {"900.000000", 900.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(WriteRegString(key, "Rule", c.stored), S_OK);
        EXPECT_EQ(ReadFloat("Rule"), c.expected);
    }

    // The buffer is 260 bytes: a number text of 259 characters is read, one of 260 is not.
    std::string longest = "0.5" + std::string(kRegTextBufferSize - 4, '0');
    // "0.5" and 256 zeros make 259 characters, which fill the buffer together with the terminator.
    ASSERT_EQ(WriteRegString(key, "Rule", longest.c_str()), S_OK);
    EXPECT_EQ(ReadFloat("Rule"), 0.5f);
    // One more zero makes 261 bytes, so the default comes back.
    ASSERT_EQ(WriteRegString(key, "Rule", (longest + "0").c_str()), S_OK);
    EXPECT_EQ(ReadFloat("Rule"), 42.0f);

    // Read whatever the type: an integer's bytes 03 00 00 00 are no number.
    ASSERT_EQ(WriteRegInt(key, "Rule", 3), S_OK);
    EXPECT_EQ(ReadFloat("Rule"), 0.0f);
}

TEST_F(RegistryKey, FloatIsWrittenWithSixDecimals)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // 1/124 is 0.00806451..., which rounds up to 0.008065 in the sixth decimal.
    const Case cases[] = {
        {0.025f, "0.025000"},
        {1.0f / 124.0f, "0.008065"},
        {900.0f, "900.000000"},
        {-0.15f, "-0.150000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(WriteRegFloat(key, "Rule", c.value), S_OK);
        EXPECT_EQ(ReadString("Rule"), c.text);
    }
    ASSERT_EQ(WriteRegFloat(key, "Rule", 1.0f / 124.0f), S_OK);
    // The rounding is lasting: what comes back is the float nearest to 0.008065, not 1/124.
    EXPECT_EQ(ReadFloat("Rule"), 0.008065f);
}

TEST_F(RegistryKey, NumberTextIgnoresTheProcessLocale)
{
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"};
    // Copied into a string, since a later setlocale call may overwrite the text it returned.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        // A locale has to be installed and really use a decimal comma, or the test would prove
        // nothing.
        if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        // A candidate may have been set and then passed over for its decimal point, so the old
        // locale is put back before skipping too.
        std::setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Writing and reading both happen under the comma locale; the results are kept and compared
    // after the old one is back.
    ASSERT_EQ(WriteRegFloat(key, "Rule", 0.025f), S_OK);
    std::string written = ReadString("Rule");
    ASSERT_EQ(WriteRegString(key, "Half", "0.5"), S_OK);
    float half = ReadFloat("Half");
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(written, "0.025000");
    EXPECT_EQ(half, 0.5f);
}

TEST_F(RegistryKey, IsTheApplicationsSettingsFile)
{
    ASSERT_EQ(WriteRegString(key, "Level Name", "Arena"), S_OK);
    ASSERT_EQ(RegCloseKey(key), S_OK);
    key = nullptr;
    // Opened by organisation and application name with Qt's own INI format, to show that other
    // code using QSettings finds the same file and can read its keys.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Quillmoor", "RegistryTest");
    EXPECT_EQ(settings.fileName(), KeyFile());
    EXPECT_TRUE(settings.contains("Level Name"));
}

TEST_F(RegistryKey, SubkeysKeepTheirOwnValues)
{
    // Both keys are open on the same file at once, each with its own QSettings. The values are
    // stored as "Sub/Value" and "Value", so the same name does not clash.
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKey("Software\\Quillmoor\\RegistryTest\\Sub", &sub), S_OK);
    ASSERT_EQ(WriteRegInt(sub, "Value", 5), S_OK);
    ASSERT_EQ(WriteRegInt(key, "Value", 6), S_OK);
    std::int32_t inSub = 0, inKey = 0;
    ReadRegInt(sub, "Value", &inSub, 0);
    ReadRegInt(key, "Value", &inKey, 0);
    EXPECT_EQ(inSub, 5);
    EXPECT_EQ(inKey, 6);
    EXPECT_EQ(RegCloseKey(sub), S_OK);
}

TEST_F(RegistryKey, WritesAreRefusedWhenTheFileCannotBeWritten)
{
    // The folder of the key's file becomes a plain file: nothing can be created there.
    QString folder = ConfigDir() + "/Quillmoor";
    // Deletes the folder with all it holds, so nothing that has to last may be kept there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // StoreValue asks isWritable() before it sets anything, which is why the default is read
    // further down and not the refused text.
    EXPECT_EQ(WriteRegString(key, "Player Name", "x"), E_FAIL);
    EXPECT_EQ(WriteRegInt(key, "Hits to Kill", 3), E_FAIL);
    EXPECT_EQ(WriteRegBool(key, "Auto Respawn", 1), E_FAIL);
    EXPECT_EQ(WriteRegFloat(key, "Tank Delay", 0.5f), E_FAIL);
    // A refused value is not read back either.
    EXPECT_EQ(ReadString("Player Name"), "default");

    HKEY other = nullptr;
    // The folder's name is taken by a plain file, so no folder can be made and the handle stays
    // null.
    EXPECT_EQ(RegCreateKey(kKeyPath, &other), E_FAIL);
    EXPECT_EQ(other, nullptr);
    // Removes the blocking file again, or the next test could not create the folder.
    QFile::remove(folder);
}

// On a full disk (here: a file size limit) a write fails as a write and leaves the file it would
// have replaced as it was; a file of exactly the room left is written whole.
TEST_F(RegistryKey, AWriteTheDiskRefusesFailsAndKeepsTheOldFile)
{
    // Larger than the lock file the writer makes beside it, which the limit holds to as well.
    ASSERT_EQ(WriteRegString(key, "Other Info", std::string(300, 'i').c_str()), S_OK);
    ASSERT_EQ(WriteRegString(key, "Player Name", "Old Name"), S_OK);
    ASSERT_EQ(WriteRegInt(key, "Hits to Kill", 3), S_OK);
    ASSERT_EQ(RegCloseKey(key), S_OK);
    key = nullptr;
    const QByteArray old = ReadAll(KeyFile());
    // The outcome as one number. Written and refused both need the write and the close to agree; a
    // failed opening or a disagreement between the two counts as mixed.
    constexpr int kWritten = 0, kRefused = 1, kMixed = 2;
    const auto write = [] {
        HKEY k = nullptr;
        if (RegCreateKey(kKeyPath, &k) != S_OK)
            return kMixed;
        const HRESULT wrote = WriteRegString(k, "Player Name", "A much longer name than before");
        const HRESULT closed = RegCloseKey(k);
        if (wrote == S_OK && closed == S_OK)
            return kWritten;
        return wrote == E_FAIL && closed == E_FAIL ? kRefused : kMixed;
    };
    // First run with ample room, 1048576 bytes, to learn the exact bytes of the new file, from
    // which the limits below are taken.
    ASSERT_EQ(tredlok::test::RunUnderFileSizeLimit(1 << 20, write), kWritten);
    const QByteArray fresh = ReadAll(KeyFile());
    // The new name has 30 characters and the old one 8, so the new file is longer; otherwise a
    // limit of the old size would not refuse it.
    ASSERT_GT(fresh.size(), old.size());

    // No room at all, room for the old file only, and one byte too few for the new one.
    for (qsizetype limit : {qsizetype{0}, old.size(), fresh.size() - 1}) {
        SCOPED_TRACE(limit);
        // Puts the old bytes back before each round, so the rounds do not depend on each other.
        WriteAll(KeyFile(), old);
        EXPECT_EQ(tredlok::test::RunUnderFileSizeLimit(std::uint64_t(limit), write), kRefused);
        EXPECT_EQ(ReadAll(KeyFile()), old);
        // The folder holds just the INI file, so a failed write leaves no temporary or lock file
        // behind.
        EXPECT_EQ(QDir(ConfigDir() + "/Quillmoor").entryList(QDir::Files), QStringList{"RegistryTest.ini"});
    }
    WriteAll(KeyFile(), old);
    EXPECT_EQ(tredlok::test::RunUnderFileSizeLimit(std::uint64_t(fresh.size()), write), kWritten);
    EXPECT_EQ(ReadAll(KeyFile()), fresh);
}

TEST(RegistryArguments, BadPathsAndNamesAreRefused)
{
    // Each path breaks a rule: no "Software" at the front, fewer than three parts, a ".." part, a
    // '/' inside a part, an empty part from the doubled backslash, and no text at all.
    for (const char* path : {"Quillmoor\\Tredlok", "Software\\Quillmoor", "Software\\..\\Tredlok",
                             "Software\\Quillmoor\\a/b", "Software\\\\Tredlok", ""}) {
        SCOPED_TRACE(path);
        // Starts as a non-null handle that is never used, so the check below shows that a refused
        // path sets it to null.
        HKEY key = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegCreateKey(path, &key), E_INVALIDARG);
        EXPECT_EQ(key, nullptr);
    }
    EXPECT_EQ(RegCreateKey(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(RegCloseKey(nullptr), E_INVALIDARG);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(kKeyPath, &key), S_OK);
    // Either slash in a value name is refused, because QSettings would take it as the border of a
    // group.
    EXPECT_EQ(WriteRegInt(key, "a/b", 1), E_INVALIDARG);
    EXPECT_EQ(WriteRegInt(key, "a\\b", 1), E_INVALIDARG);
    EXPECT_EQ(WriteRegString(key, "name", nullptr), E_INVALIDARG);
    EXPECT_EQ(WriteRegInt(nullptr, "name", 1), E_INVALIDARG);

    char buffer[8];
    // Even without a key the default reaches the buffer, so a caller that ignores the result still
    // has a valid text.
    EXPECT_EQ(ReadRegString(nullptr, "name", buffer, sizeof buffer, "dflt"), E_INVALIDARG);
    EXPECT_STREQ(buffer, "dflt");
    std::int32_t value = 0;
    EXPECT_EQ(ReadRegInt(nullptr, "name", &value, 9), E_INVALIDARG);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(RegCloseKey(key), S_OK);
}

} // namespace
