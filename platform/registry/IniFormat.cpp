/*
 * Translates between a QSettings map and the bytes of an INI file, and plugs both directions into
 * QSettings as a custom format. Reading cuts the bytes into logical lines, tells sections from
 * keys, and undoes the escapes of names and values; writing groups the keys by section and applies
 * those escapes. The two directions mirror each other, so an escape rule changed on one side needs
 * its counterpart on the other. A value that is a list passes through the map as raw bytes. The
 * registered format is the only state kept between calls.
 */
#include "registry/IniFormat.h"

#include "win/Files.h"

#include <QFileDevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// A value that is not a plain text, as it stood after the '=' of its line.
struct ForeignIniValue
{
    QByteArray text;
};

} // namespace

// The macro specialises a template of Qt's own, so it has to stand at global scope, between the
// two unnamed namespaces.
Q_DECLARE_METATYPE(ForeignIniValue)

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The C escapes of a text: the letter after the backslash and the character it stands for. The
// first ones stand for controls.
constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
// EscapeText searches only this many entries from the front of the table, so a control added there
// goes before the '"' entry and raises this count.
constexpr std::size_t kControlEscapes = 7;

bool IsHexDigit(char16_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

bool IsAsciiLetterOrDigit(char16_t ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Keys and section names: '/' becomes '\', anything beyond letters, digits, '_', '-' and '.' a
// percent code ("%20", "%U0416").
void EscapeKey(const QString& key, QByteArray& out)
{
    // The codes keep '=', ';', ']', quotes and line ends out of the written name, so NextLine and
    // the search for ']' cannot be misled by it. A real backslash becomes "%5C" and stays apart
    // from the '\' that stands for '/'.
    for (const QChar qch : key) {
        char16_t ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if (IsAsciiLetterOrDigit(ch) || ch == '_' || ch == '-' || ch == '.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHexDigits[ch / 16];
            out += kHexDigits[ch % 16];
        } else {
            // Works on one UTF-16 unit at a time: U+1F600 becomes "%UD83D%UDE00", and UnescapeKey
            // sets the two halves side by side again.
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(ch >> shift) & 0xF];
        }
    }
}

QString UnescapeKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const char16_t ch = decoded.at(i).unicode();
        if (ch == '\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != '%' || i == size - 1) {
            result += QChar(ch);
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded.at(first) == u'U') {
            ++first;
            digits = 4;
        }
        // Stays false when the code is cut short or has wrong digits; the '%' is then kept as
        // itself and reading goes on right after it. In "%2", first + digits is 3 and the size 2,
        // so the text stays "%2".
        bool ok = false;
        const ushort code =
            first + digits <= size ? QStringView(decoded).mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

// A text value: C escapes for controls, quotes and backslashes, UTF-8 for the rest, and quotes
// around it when it holds ';', ',' or '=' or begins or ends with a blank.
void EscapeText(const QString& text, QByteArray& out)
{
    // `out` already holds the key and its '=', so the quotes decided on at the end have to go in
    // at this offset.
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    // One encoder serves the whole text because it remembers a high surrogate until the next call
    // brings the low one. A new encoder for each character would break every emoji.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qch : text) {
        const char16_t ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // A hex escape runs on over following hex digits, so such a digit is escaped too.
        if (escapeNextIfDigit && IsHexDigit(ch)) {
            // The flag stays set here, so a whole run of digits is escaped: 0x01 followed by "a"
            // gives "\x1\x61", where "\x1a" would read back as the single character 0x1A.
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        const auto* control = std::find_if(kEscapes, kEscapes + kControlEscapes,
                                           [&](const char* escape) { return escape[1] == ch; });
        if (ch == '\0') {
            out += "\\0";
            escapeNextIfDigit = true;
        } else if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (control != kEscapes + kControlEscapes) {
            out += '\\';
            out += (*control)[0];
        } else if (ch <= 0x1F) {
            out += "\\x" + QByteArray::number(ch, 16);
            escapeNextIfDigit = true;
        } else {
            out += toUtf8(QStringView(&qch, 1));
        }
    }
    // UnescapeText trims blanks at the ends of an unquoted value, so they survive only inside
    // quotes. The size test keeps an empty text from looking at bytes that are not its own.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void EncodeValue(const QVariant& value, QByteArray& out)
{
    if (value.metaType() == QMetaType::fromType<ForeignIniValue>()) {
        out += value.value<ForeignIniValue>().text;
        return;
    }
    // A leading '@' marks a special value to DecodeValue, so a text's own '@' is doubled: "@plain"
    // is stored as "@@plain". The zero test comes first, since "@String(...)" also protects an '@'
    // inside it.
    QString text = value.toString();
    if (text.contains(QChar::Null))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');
    EscapeText(text, out);
}

bool IsSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool IsSpecial(char ch)
{
    return ch == '=' || ch == '\n' || ch == '\r' || ch == '\\' || ch == '"' || ch == ';';
}

// One logical line from `pos` on: a quoted part or an escaped line end does not end it, and a ';'
// outside quotes ends it (the rest of that line is a comment). `equals` is the first '=' outside
// quotes, -1 when there is none. False at the end of the data.
bool NextLine(QByteArrayView data, qsizetype& pos, qsizetype& lineStart, qsizetype& lineLength,
              qsizetype& equals)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = pos;
    while (lineStart < size && IsSpace(data.at(lineStart)))
        ++lineStart;
    qsizetype i = lineStart;
    while (i < size) {
        const char ch = data.at(i);
        ++i;
        if (!IsSpecial(ch))
            continue;
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // Steps back onto the line end, which the next call skips as leading space.
                --i;
                break;
            }
        } else if (ch == '\\') {
            // The character after a backslash is taken unseen, so an escaped quote does not switch
            // inQuotes. A line end of two characters counts as one escaped character.
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // ';' beginning a line: a comment
            while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            while (i < size && IsSpace(data.at(i)))
                ++i;
            // The line now starts after the comment, so a run of comment lines is passed within
            // one call and none is returned as a line.
            lineStart = i;
        } else if (!inQuotes) {
            // Steps back onto the ';', so that the next call finds it at the start of its line and
            // skips the comment there: "k=value ; note" yields "k=value " first.
            --i;
            break;
        }
    }
    pos = i;
    lineLength = i - lineStart;
    // Both breaks leave at least one character in the line, so a length of zero arises only when
    // the data is used up.
    return lineLength > 0;
}

int OctalDigit(char ch)
{
    return ch >= '0' && ch <= '7' ? ch - '0' : -1;
}

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

void ChopTrailingBlanks(QString& text, qsizetype limit)
{
    // Text before `limit` came from escapes or quotes and keeps its blanks.
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
}

// The text of a value, undoing EscapeText; nullopt for a list (a ',' outside quotes).
std::optional<QString> UnescapeText(QByteArrayView value)
{
    // Searched by the letter over the full table, so "\?" and "\'" are understood although
    // EscapeText does not write them.
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                       {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                       {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QString text;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool inQuotes = false;
    bool quoted = false;
    const qsizetype size = value.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (value.at(i) == ' ' || value.at(i) == '\t'))
            ++i;
    };
    skipBlanks();
    // Everything before this length is exempt from the final trimming. It moves up after each
    // escape and each closing quote, so a tab written as "\t" at the end of a value stays.
    qsizetype chopLimit = 0;
    while (i < size) {
        const char ch = value.at(i);
        if (ch == '\\') {
            if (++i >= size)
                break;
            const char code = value.at(i++);
            const auto known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                            [&](const char* escape) { return escape[0] == code; });
            // An "\x" that ends the value has no digit to look at; leaving here keeps the test
            // below from reading past the end.
            if (code == 'x' && i >= size)
                break;
            if (known != std::end(kEscapes)) {
                text += QLatin1Char((*known)[1]);
            } else if ((code == 'x' && HexDigit(value.at(i)) >= 0) || OctalDigit(code) >= 0) {
                const int base = code == 'x' ? 16 : 8;
                // Takes as many digits as follow and keeps the low 16 bits. "\102" runs 1, 1*8+0 =
                // 8, 8*8+2 = 66, which is 'B'; "\x41" gives 4*16+1 = 65, 'A'.
                char16_t number = code == 'x' ? 0 : static_cast<char16_t>(OctalDigit(code));
                while (i < size) {
                    const int digit = base == 16 ? HexDigit(value.at(i)) : OctalDigit(value.at(i));
                    if (digit < 0)
                        break;
                    number = static_cast<char16_t>(number * base + digit);
                    ++i;
                }
                text += QChar(number);
            } else if (code == '\n' || code == '\r') {
                // An escaped line end joins the next line on.
                if (i < size && (value.at(i) == '\n' || value.at(i) == '\r') && value.at(i) != code)
                    ++i;
            } // any other escaped character is dropped
            chopLimit = text.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks after a closing quote are dropped even when more text follows: "a;b" in
                // quotes, then " tail", reads as "a;btail".
                skipBlanks();
                chopLimit = text.size();
            }
        } else if (ch == ',' && !inQuotes) {
            return std::nullopt;
        } else {
            // Starts one past `i` because the current character may be a ',' inside quotes, which
            // would otherwise end the run at once and stop the loop from advancing.
            qsizetype j = i + 1;
            while (j < size && value.at(j) != '\\' && value.at(j) != '"' && value.at(j) != ',')
                ++j;
            text += fromUtf8(value.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        ChopTrailingBlanks(text, chopLimit);
    return text;
}

QVariant DecodeValue(QByteArrayView value)
{
    std::optional<QString> text = UnescapeText(value);
    if (text && text->startsWith(u'@')) {
        // Has to be tested before the typed forms, so that "@@String(x)" reads as the text
        // "@String(x)" and is not unwrapped.
        if (text->startsWith(QLatin1String("@@")))
            return QVariant(text->sliced(1));
        if (text->startsWith(QLatin1String("@String(")) && text->endsWith(u')'))
            return QVariant(text->sliced(8).chopped(1));
        for (const char* typed : {"@ByteArray(", "@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
            if (text->startsWith(QLatin1String(typed)) && text->endsWith(u')'))
                text.reset();
        }
        if (text && *text == QLatin1String("@Invalid()"))
            text.reset();
    }
    if (text)
        return QVariant(*text);
    // Keeps the bytes as they came in, not the unescaped text, so EncodeValue can write them back
    // unchanged. They are copied because the view points into a buffer that may be gone after the
    // read.
    return QVariant::fromValue(ForeignIniValue{value.toByteArray()});
}

bool ReadDevice(QIODevice& device, QSettings::SettingsMap& map)
{
    return DecodeIniSettings(device.readAll(), map);
}

bool WriteDevice(QIODevice& device, const QSettings::SettingsMap& map)
{
    // WriteAndFlush takes a file device; any other device can only be checked by the count of
    // bytes it accepted.
    auto* file = qobject_cast<QFileDevice*>(&device);
    const QByteArray bytes = EncodeIniSettings(map);
    if (file)
        return WriteAndFlush(*file, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return device.write(bytes) == bytes.size();
}

} // namespace

QSettings::Format RegistryIniFormat()
{
    // Static, because each call of registerFormat takes up another of the few custom formats
    // QSettings allows.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadDevice, WriteDevice);
    return format;
}

QByteArray EncodeIniSettings(const QSettings::SettingsMap& map)
{
    // The empty name sorts first, which puts the keys without a section at the top. Inside a
    // section the keys keep the order of `map`.
    QMap<QString, QList<std::pair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        // Only the first '/' splits: "Sub/Deeper/Value" goes to section "Sub" as "Deeper/Value",
        // and EscapeKey turns the slash that is left into '\'.
        sections[section].append({slash < 0 ? it.key() : it.key().mid(slash + 1), it.value()});
    }
    QByteArray out;
    bool first = true;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray name;
        EscapeKey(section.key(), name);
        if (!first)
            out += '\n';
        first = false;
        // [General] belongs to keys without a section, so a section really called "General" needs
        // the '%' to stay apart from them.
        if (name.isEmpty())
            out += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + name + ']';
        out += '\n';
        for (const auto& [key, value] : section.value()) {
            EscapeKey(key, out);
            out += '=';
            EncodeValue(value, out);
            out += '\n';
        }
    }
    return out;
}

bool DecodeIniSettings(const QByteArray& bytes, QSettings::SettingsMap& map)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    bool ok = true;
    QString section;
    qsizetype pos = 0, lineStart = 0, lineLength = 0, equals = -1;
    while (NextLine(data, pos, lineStart, lineLength, equals)) {
        const QByteArrayView line = data.sliced(lineStart, lineLength);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            const QByteArrayView name = line.first(close < 0 ? line.size() : close).sliced(1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else {
                // "%General" is handled by hand because "Ge" is no hex code: UnescapeKey would
                // leave the '%' in the name.
                section = name.compare("%general", Qt::CaseInsensitive) == 0
                              ? QString::fromLatin1(name.sliced(1))
                              : UnescapeKey(name);
                section += u'/';
            }
            continue;
        }
        if (equals < 0) {
            // Remembers the error but goes on, so one bad line does not cost the keys after it.
            ok = false;
            continue;
        }
        // NextLine counts from the start of the data. For "k=v" after "[General]" and a line end,
        // '=' is at 11 and the line at 10, which leaves 1.
        equals -= lineStart;
        const QString key = section + UnescapeKey(line.first(equals).trimmed());
        // A key that appears twice keeps its last value, since insert replaces the earlier one.
        map.insert(key, DecodeValue(line.sliced(equals + 1)));
    }
    return ok;
}
