/*
 * Checks that the game's settings survive a save and a load, and that bad stored values cannot
 * reach the rules. The Load helper fills in defaults and then lets LoadSettings replace what is
 * stored; RegistryKey opens the same key so a test can read or plant single values. SaveSettings
 * and the registry calls work on one ini file, which the full-disk test also reads and rewrites
 * directly. State in that file is shared by the tests of one process, so a test that needs certain
 * values saves or writes them first.
 */
#include "core/shell/SettingsStore.h"

#include "ChildLimits.h"
#include "registry/Registry.h"

#include <QFile>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Every test process has its own settings folder (the test main), so the key starts missing.
struct RegistryKey
{
    HKEY key = nullptr;
    // EXPECT and not ASSERT, since a fatal assertion returns from its function in a way a
    // constructor does not allow.
    RegistryKey() { EXPECT_EQ(RegCreateKey(kSettingsKey, &key), S_OK); }
    ~RegistryKey() { RegCloseKey(key); }
};

// Starts from the defaults because a value missing from the store keeps what was passed in. The
// results go out through references, as ASSERT needs a function returning void.
void Load(SettingsTexts& texts, GameSettings& rules)
{
    texts = DefaultSettingsTexts();
    rules = DefaultGameSettings();
    ASSERT_EQ(LoadSettings(texts, rules), S_OK);
}

QString SettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillmoor/Tredlok.ini";
}

// A file that cannot be opened reads as empty, so callers that need content check for that.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saving on a full disk (a file size limit here) reports the failure and keeps the settings that
// were there; with exactly the room the new file needs, it is written whole.
TEST(SettingsStore, ASaveTheDiskRefusesFailsAndKeepsTheOldSettings)
{
    SettingsTexts texts;
    GameSettings rules;
    Load(texts, rules);
    ASSERT_EQ(SaveSettings(texts, rules), S_OK);
    const QByteArray old = ReadAll(SettingsFile());
    ASSERT_FALSE(old.isEmpty());
    // Gives 0 for a save that worked and 1 for one that failed, which RunUnderFileSizeLimit hands
    // back. The longer player name makes the new file larger than the old one.
    const auto save = [&] {
        SettingsTexts changed = texts;
        std::strcpy(changed.playerName, "A player who chose a much longer name");
        GameSettings other = rules;
        other.hitsToKill += 1;
        return SUCCEEDED(SaveSettings(changed, other)) ? 0 : 1;
    };
    // A first save with 1 MiB of room shows how large the new file gets; the limits below are
    // taken from that size.
    ASSERT_EQ(tredlok::test::RunUnderFileSizeLimit(1 << 20, save), 0);
    const QByteArray fresh = ReadAll(SettingsFile());
    ASSERT_GT(fresh.size(), old.size());
    // Puts the old bytes back, so the next limited save starts from the old settings and not from
    // an earlier result.
    const auto restore = [&] {
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(old), old.size());
    };

    restore();
    // One byte too few for the new file. The old file would still fit, so what is tested is the
    // new content failing to fit.
    EXPECT_EQ(tredlok::test::RunUnderFileSizeLimit(std::uint64_t(fresh.size() - 1), save), 1);
    EXPECT_EQ(ReadAll(SettingsFile()), old);
    restore();
    EXPECT_EQ(tredlok::test::RunUnderFileSizeLimit(std::uint64_t(fresh.size()), save), 0);
    EXPECT_EQ(ReadAll(SettingsFile()), fresh);
    // Otherwise a later test in this process would load the long name and the changed hits.
    QFile::remove(SettingsFile());
}

TEST(SettingsStore, MissingKeyGivesDefaultsAndSaveWritesAllTwentyValues)
{
    SettingsTexts texts;
    GameSettings rules;
    Load(texts, rules);
    EXPECT_STREQ(texts.playerName, "Tredlok Player");
    EXPECT_STREQ(texts.sessionName, "Tredlok Game");
    EXPECT_STREQ(texts.levelName, "Tredlok Level");
    EXPECT_STREQ(texts.preferredProvider, "DirectPlay8 TCP/IP Service Provider");
    EXPECT_EQ(rules, DefaultGameSettings());

    ASSERT_EQ(SaveSettings(texts, rules), S_OK);
    RegistryKey reg;
    char text[260];
    // Floats as "%f" text, integers and flags as 4-byte values: a sentinel default shows a miss.
    ReadRegString(reg.key, "Tank Delay", text, sizeof text, "missing");
    EXPECT_STREQ(text, "0.025000");
    ReadRegString(reg.key, "Time Limit", text, sizeof text, "missing");
    EXPECT_STREQ(text, "900.000000");
    // No setting is stored as -99, so reading it back means that the name was not found.
    std::int32_t value = -99;
    for (const char* name : {"Hits to Kill", "Kills for Victory"}) {
        ReadRegInt(reg.key, name, &value, -99);
        EXPECT_NE(value, -99) << name;
    }
    for (const char* name : {"Missile Bounce", "Missile Friendly Fire", "Auto Respawn", "Time Limit Flag",
                             "Kills for Victory Flag", "Minus for Deaths"}) {
        ReadRegBool(reg.key, name, &value, -99);
        EXPECT_NE(value, -99) << name;
    }
    for (const char* name :
         {"Tank Rotate Delay", "Missile Air Time", "Missile Delay", "Missile Reload Time", "Dead Time",
          "Indestructible Time", "Player Name", "Session Name", "Level Name", "Preferred Provider"}) {
        ReadRegString(reg.key, name, text, sizeof text, "missing");
        EXPECT_STRNE(text, "missing") << name;
    }
}

TEST(SettingsStore, EditedSettingsComeBackAndFloatsKeepSixDecimals)
{
    SettingsTexts texts = DefaultSettingsTexts();
    std::snprintf(texts.playerName, sizeof texts.playerName, "%s", "Anna");
    std::snprintf(texts.levelName, sizeof texts.levelName, "%s", "Arena.tredloklevel");
    GameSettings rules = DefaultGameSettings();
    // 1 / 124 is 0.00806451..., stored as the text "0.008065", which is what comes back.
    rules.missileDelay = 1.0f / 124.0f;
    // The edited values differ from the defaults (3 hits, 900 seconds), because Load starts from
    // the defaults and an unread value would otherwise pass.
    rules.hitsToKill = 7;
    rules.minusForDeaths = 1;
    rules.timeLimit = 90.0f;
    ASSERT_EQ(SaveSettings(texts, rules), S_OK);

    SettingsTexts back;
    GameSettings backRules;
    Load(back, backRules);
    EXPECT_STREQ(back.playerName, "Anna");
    EXPECT_STREQ(back.levelName, "Arena.tredloklevel");
    EXPECT_FLOAT_EQ(backRules.missileDelay, 0.008065f);
    EXPECT_EQ(backRules.hitsToKill, 7);
    EXPECT_EQ(backRules.minusForDeaths, 1);
    EXPECT_FLOAT_EQ(backRules.timeLimit, 90.0f);
}

TEST(SettingsStore, ValuesFromTheRegistryAreBroughtIntoRange)
{
    {
        // Lives in a block of its own, so the key is closed again before Load reads it.
        RegistryKey reg;
        WriteRegString(reg.key, "Dead Time", "0.5");
        WriteRegString(reg.key, "Tank Delay", "abc");   // reads 0, which would stop the tank
        WriteRegString(reg.key, "Missile Delay", "-1"); // would move missiles backwards
        WriteRegInt(reg.key, "Hits to Kill", 0);        // would make tanks unkillable
        // Above the range: the load brings it down to 255.
        WriteRegInt(reg.key, "Kills for Victory", 100000);
        WriteRegBool(reg.key, "Auto Respawn", 7);
        WriteRegInt(reg.key, "Missile Bounce", 0); // an int is also a 4-byte value
        WriteRegString(reg.key, "Player Name", std::string(300, 'x').c_str()); // too long: default
    }
    SettingsTexts texts;
    GameSettings rules;
    Load(texts, rules);
    EXPECT_FLOAT_EQ(rules.deadTime, 0.5f);
    // Values out of range move to the nearest limit and not to the default: the 0 read from "abc"
    // becomes 0.01, and -1 for the missile delay becomes 0.001.
    EXPECT_FLOAT_EQ(rules.tankDelay, 0.01f);
    EXPECT_FLOAT_EQ(rules.missileDelay, 0.001f);
    EXPECT_EQ(rules.hitsToKill, 1);
    EXPECT_EQ(rules.killsForVictory, 255);
    // A flag is brought to 0 or 1, so the stored 7 counts as set.
    EXPECT_EQ(rules.autoRespawn, 1);
    EXPECT_EQ(rules.missileBounce, 0);
    EXPECT_STREQ(texts.playerName, "Tredlok Player");
}

TEST(SettingsStore, AnUnterminatedTextIsWrittenWithoutOverrun)
{
    SettingsTexts texts = DefaultSettingsTexts();
    std::memset(texts.sessionName, 'y', sizeof texts.sessionName); // no terminator at all
    ASSERT_EQ(SaveSettings(texts, DefaultGameSettings()), S_OK);
    RegistryKey reg;
    char text[260];
    ReadRegString(reg.key, "Session Name", text, sizeof text, "missing");
    // 259 characters and the terminator fill the 260 bytes of text exactly.
    EXPECT_EQ(std::string(text), std::string(259, 'y'));
}

} // namespace
