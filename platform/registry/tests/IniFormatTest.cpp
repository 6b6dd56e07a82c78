/*
 * Holds the INI reader and writer against Qt's own INI format. One set of awkward texts is written
 * by both and compared byte for byte, then read back from both sources. Hand-written lines go
 * through both readers against the same expected value, so a wrong expectation fails on Qt's side
 * too. The remaining tests cover values that are no text and lines that are no key.
 */
#include "registry/IniFormat.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every key of either map whose value differs, for a readable failure.
std::vector<std::string> Differences(const QSettings::SettingsMap& a, const QSettings::SettingsMap& b)
{
    std::vector<std::string> keys;
    // Joins the keys of both maps, so one that is missing from either side is found; a key in both
    // would otherwise be reported twice.
    QStringList all = a.keys() + b.keys();
    all.removeDuplicates();
    for (const QString& key : all) {
        // value() gives an invalid QVariant for a missing key, so contains() is compared as well
        // to tell a missing key from one with an invalid value.
        if (a.value(key) != b.value(key) || a.contains(key) != b.contains(key))
            keys.push_back(key.toStdString() + ": " + a.value(key).toString().toStdString() + " | " +
                           b.value(key).toString().toStdString());
    }
    return keys;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file Qt's own INI format writes for `map`, set in one go.
QByteArray WrittenByQt(const QSettings::SettingsMap& map)
{
    QTemporaryDir temp;
    const QString path = temp.filePath("qt.ini");
    {
        // The inner scope destroys the QSettings, which writes the file, before ReadAll opens it.
        QSettings qt(path, QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            qt.setValue(it.key(), it.value());
    }
    return ReadAll(path);
}

// Texts as the registry keeps them, and the ones that test every rule of the layout.
const QSettings::SettingsMap& Texts()
{
    // Built once and shared by the tests. Among the entries, "General/Value" needs the
    // "[%General]" section, "Zero" the "@String(...)" form, and "Low Controls" has hex digits
    // right after its control characters.
    static const QSettings::SettingsMap map = [] {
        QSettings::SettingsMap m;
        const std::pair<const char*, QString> values[] = {
            {"Player Name", QStringLiteral("sz:Tredlok Player")},
            {"Hits to Kill", QStringLiteral("dword:00000003")},
            {"Tank Delay", QStringLiteral("sz:0.025000")},
            {"Empty", QString()},
            {"Punctuation", QStringLiteral("sz:a,b;c=d")},
            {"Blanks", QStringLiteral(" sz:padded ")},
            {"Quotes", QStringLiteral("sz:say \"hi\" \\ back")},
            {"Controls", QStringLiteral("sz:tab\there\nline\r\a\b\f\v")},
            {"Low Controls", QString(QChar(0x01)) + QStringLiteral("a") + QChar(0x1F) + QStringLiteral("9z")},
            {"Zero", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
            {"At", QStringLiteral("@ByteArray(not bytes)")},
            {"Latin", QStringLiteral("sz:Café Ærø")},
            {"Cyrillic", QStringLiteral("sz:Танк")},
            {"Han", QStringLiteral("sz:瓦片")},
            {"Emoji", QStringLiteral("sz:\U0001F600!")},
            {"Key%With;Odd=Chars", QStringLiteral("sz:x")},
            {"ключ", QStringLiteral("sz:y")},
            {"Sub/Value", QStringLiteral("dword:00000005")},
            {"Sub/Deeper/Value", QStringLiteral("sz:deep")},
            {"General/Value", QStringLiteral("sz:not the root")},
            {"Пapка/Value", QStringLiteral("sz:z")},
        };
        for (const auto& [key, value] : values)
            m.insert(QString::fromUtf8(key), value);
        return m;
    }();
    return map;
}

TEST(IniFormat, WritesTheBytesQtsIniFormatWrites)
{
    const QByteArray written = WrittenByQt(Texts());
    // ReadAll returns no bytes when the file cannot be opened, so this tells a failed setup apart
    // from a difference in layout.
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(EncodeIniSettings(Texts()).toStdString(), written.toStdString());
}

TEST(IniFormat, ReadsWhatQtsIniFormatWritesAndWhatItWrites)
{
    // Two maps, because a mistake made alike in our writer and our reader would cancel out in
    // fromOurs but show in fromQt.
    QSettings::SettingsMap fromQt, fromOurs;
    EXPECT_TRUE(DecodeIniSettings(WrittenByQt(Texts()), fromQt));
    EXPECT_EQ(Differences(fromQt, Texts()), std::vector<std::string>());
    EXPECT_TRUE(DecodeIniSettings(EncodeIniSettings(Texts()), fromOurs));
    EXPECT_EQ(Differences(fromOurs, Texts()), std::vector<std::string>());
}

TEST(IniFormat, ReadsHandWrittenLinesAsQtDoes)
{
    struct Case
    {
        const char* line;
        QString expected;
    };
    // In "\x41\102\q!" the hex code gives 'A' and the octal code 'B', while "\q" is dropped whole.
    // The backslash at a line end joins "one" and "two", whereas a line end inside quotes stays
    // part of the text.
    const Case cases[] = {
        {"k=plain", "plain"},
        {"k =  spaced out  ", "spaced out"},
        {"k=value ; a comment", "value"},
        {"k=\"  kept  \"", "  kept  "},
        {"k=\"a;b\" tail", "a;btail"},
        {"k=\\x41\\102\\q!", "AB!"},
        {"k=one\\\ntwo", "onetwo"},
        {"k=\"multi\nline\"", "multi\nline"},
        {"k=@@at", "@at"},
        {"k=@String(in)", "in"},
        {"k=@plain", "@plain"},
        {"k=", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QSettings::SettingsMap ours;
        // Our reader gets the bytes directly; Qt's gets the same bytes through a file below.
        EXPECT_TRUE(DecodeIniSettings(QByteArray("[General]\n") + c.line + "\n", ours));
        EXPECT_EQ(ours.value("k"), QVariant(c.expected));

        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        QFile file(temp.filePath("hand.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\n") + c.line + "\n");
        // Closed first, so that the bytes are in the file when QSettings opens it.
        file.close();
        EXPECT_EQ(QSettings(file.fileName(), QSettings::IniFormat).value("k"), QVariant(c.expected));
    }
}

TEST(IniFormat, ValuesThatAreNoTextSurviveARewriteAndReadAsNoText)
{
    const QByteArray file = "[General]\n"
                            "list=a, b\n"
                            "point=@Point(1 2)\n"
                            "none=@Invalid()\n"
                            "text=sz:kept\n";
    QSettings::SettingsMap map;
    ASSERT_TRUE(DecodeIniSettings(file, map));
    EXPECT_EQ(map.value("text"), QVariant(QStringLiteral("sz:kept")));
    for (const char* key : {"list", "point", "none"}) {
        SCOPED_TRACE(key);
        // The registry takes a value only when its type is QString, so any other type makes it
        // read as missing.
        EXPECT_NE(map.value(key).typeId(), QMetaType::QString);
    }
    // The lines come back in the key order of the map, not in the order of the input, so "none"
    // now stands before "point".
    EXPECT_EQ(EncodeIniSettings(map), "[General]\n"
                                      "list=a, b\n"
                                      "none=@Invalid()\n"
                                      "point=@Point(1 2)\n"
                                      "text=sz:kept\n");
}

TEST(IniFormat, ALineThatIsNoKeyIsAFormatError)
{
    QSettings::SettingsMap map;
    // The bad line stands before a good one, to show that reading goes on after the error.
    EXPECT_FALSE(DecodeIniSettings("[General]\nnot a key\nk=v\n", map));
    EXPECT_EQ(map.value("k"), QVariant(QStringLiteral("v")));
    // Comments, blank lines and a section without keys are no errors.
    EXPECT_TRUE(DecodeIniSettings("; only a comment\n\n[General]\n", map));
}

} // namespace
