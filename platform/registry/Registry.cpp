/*
 * Offers registry-style calls on top of QSettings, with one INI file for each application. Opening
 * a key turns its path into a folder, a file and a group, and the handle then carries that
 * QSettings until it is closed. Writers encode the value as prefixed text and sync at once, so
 * their result tells whether the file took it. Readers share one lookup that decodes the prefix
 * into typed bytes, and each reader decides which types and sizes it accepts before falling back
 * to the default.
 */
#include "registry/Registry.h"

#include "base/ByteOrder.h"
#include "registry/IniFormat.h"
#include "win/AnsiText.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <optional>
#include <string>

// What a handle points to. RegCreateKey allocates it and RegCloseKey frees it, so a handle must
// not be used after closing, even when closing returned E_FAIL.
struct RegKey
{
    std::unique_ptr<QSettings> settings;
};

namespace {

// How a value is kept in the INI file: the type is part of the stored text, as in .reg files, so
// that a text "3" and the integer 3 stay apart.
const QString kTextPrefix = QStringLiteral("sz:");
const QString kDwordPrefix = QStringLiteral("dword:");

enum class ValueType { Text, Dword };

// A value as the registry hands it out: its type and its bytes (a text with its terminator, an
// integer as 4 little-endian bytes).
struct RawValue
{
    ValueType type;
    std::string bytes;
};

// The parts of a path become folder, file and group names, so ".." could climb out of the config
// folder and an empty part, as from a doubled backslash, would name nothing.
bool IsPlainComponent(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/'));
}

// A value name becomes a QSettings key, where both slashes would mean a group.
bool IsValidName(const char* name)
{
    return name && !std::strchr(name, '/') && !std::strchr(name, '\\');
}

// The one way to a stored value. A null key, a refused name, a missing value, a value that is no
// text and an unknown prefix all come back as nullopt, so callers need no checks of their own to
// reach their default.
std::optional<RawValue> QueryValue(HKEY key, const char* name)
{
    if (!key || !IsValidName(name))
        return std::nullopt;
    QVariant stored = key->settings->value(AnsiToQString(name));
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = stored.toString();
    if (text.startsWith(kTextPrefix)) {
        std::string bytes = QStringToAnsi(text.mid(kTextPrefix.size()));
        // The terminator counts in the size that readers compare with their buffers: "sz:3" gives
        // two bytes.
        bytes.push_back('\0');
        return RawValue{ValueType::Text, std::move(bytes)};
    }
    if (text.startsWith(kDwordPrefix)) {
        QString digits = text.mid(kDwordPrefix.size());
        bool ok = false;
        std::uint32_t number = digits.toUInt(&ok, 16);
        // Exactly eight digits are asked for, so "dword:3" reads as missing.
        if (!ok || digits.size() != 8)
            return std::nullopt;
        std::string bytes(4, '\0');
        tredlok::WriteU32(reinterpret_cast<std::uint8_t*>(bytes.data()), number);
        return RawValue{ValueType::Dword, std::move(bytes)};
    }
    return std::nullopt;
}

HRESULT StoreValue(HKEY key, const char* name, const QString& encoded)
{
    if (!key || !IsValidName(name))
        return E_INVALIDARG;
    QSettings& settings = *key->settings;
    // Checked first, so that a refused value is not left in the process's cache of the file either.
    if (!settings.isWritable())
        return E_FAIL;
    settings.setValue(AnsiToQString(name), encoded);
    // Written out now rather than at closing, so that a failure is reported by the call that
    // caused it.
    settings.sync();
    return settings.status() == QSettings::NoError ? S_OK : E_FAIL;
}

QString EncodeDword(std::int32_t value)
{
    // The cast keeps the bit pattern of a negative number: -7 becomes "dword:fffffff9", and
    // ReadI32 turns the same bytes back into -7.
    return kDwordPrefix +
           QStringLiteral("%1").arg(static_cast<std::uint32_t>(value), 8, 16, QLatin1Char('0'));
}

HRESULT ReadDword(HKEY key, const char* name, std::int32_t* value, std::int32_t defaultValue)
{
    if (!value)
        return E_INVALIDARG;
    *value = defaultValue;
    // The default is already stored at this point, so the caller has a usable value even with
    // E_INVALIDARG.
    if (!key || !name)
        return E_INVALIDARG;
    std::optional<RawValue> raw = QueryValue(key, name);
    if (!raw || raw->type != ValueType::Dword)
        return S_OK;
    *value = tredlok::ReadI32(reinterpret_cast<const std::uint8_t*>(raw->bytes.data()));
    return S_OK;
}

// The C locale, for number text that does not follow the process's LC_NUMERIC.
locale_t CLocale()
{
    // Made on first use and kept for the life of the process.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

HRESULT RegCreateKey(const char* path, HKEY* key)
{
    if (!key)
        return E_INVALIDARG;
    *key = nullptr;
    if (!path)
        return E_INVALIDARG;
    // "Software\Org\App\Sub\Deep" gives the folder "Org", the file "App.ini" and the group
    // "Sub/Deep". Only the first part is compared without regard to case.
    QStringList parts = AnsiToQString(path).split(QLatin1Char('\\'));
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0 ||
        !std::all_of(parts.begin(), parts.end(), IsPlainComponent))
        return E_INVALIDARG;

    QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (configDir.isEmpty())
        return E_FAIL;
    QString folder = configDir + QLatin1Char('/') + parts[1];
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return E_FAIL;
    auto settings = std::make_unique<QSettings>(folder + QLatin1Char('/') + parts[2] + QLatin1String(".ini"),
                                                RegistryIniFormat());
    // Only an access error stops the opening; a file with a malformed line still opens with the
    // lines that could be read.
    if (settings->status() == QSettings::AccessError)
        return E_FAIL;
    // The group stays open as long as the key, which makes the names given to the readers and
    // writers relative to the subkey.
    if (parts.size() > 3)
        settings->beginGroup(parts.mid(3).join(QLatin1Char('/')));
    *key = new RegKey{std::move(settings)};
    return S_OK;
}

HRESULT RegCloseKey(HKEY key)
{
    if (!key)
        return E_INVALIDARG;
    // Takes ownership first, so the key is freed on either result.
    std::unique_ptr<RegKey> owned(key);
    owned->settings->sync();
    return owned->settings->status() == QSettings::NoError ? S_OK : E_FAIL;
}

HRESULT ReadRegString(HKEY key, const char* name, char* buffer, std::size_t size, const char* defaultText)
{
    if (!buffer || size == 0)
        return E_INVALIDARG;
    std::optional<RawValue> raw = QueryValue(key, name);
    if (raw && raw->type == ValueType::Text && raw->bytes.size() <= size) {
        std::memcpy(buffer, raw->bytes.data(), raw->bytes.size());
        buffer[raw->bytes.size() - 1] = '\0';
    } else {
        const char* text = defaultText ? defaultText : "";
        // The size is at least 1 here, so the subtraction cannot wrap and there is room for the
        // terminator. memmove allows the default to lie in the buffer itself.
        std::size_t length = std::min(std::strlen(text), size - 1);
        std::memmove(buffer, text, length);
        buffer[length] = '\0';
    }
    return key && name ? S_OK : E_INVALIDARG;
}

HRESULT ReadRegInt(HKEY key, const char* name, std::int32_t* value, std::int32_t defaultValue)
{
    return ReadDword(key, name, value, defaultValue);
}

HRESULT ReadRegBool(HKEY key, const char* name, std::int32_t* value, std::int32_t defaultValue)
{
    return ReadDword(key, name, value, defaultValue);
}

HRESULT ReadRegFloat(HKEY key, const char* name, float* value, float defaultValue)
{
    if (!value)
        return E_INVALIDARG;
    std::optional<RawValue> raw = QueryValue(key, name);
    // The type is not looked at, only the size. A null key or name counts as a missing value here
    // and gives the default with S_OK.
    if (!raw || raw->bytes.size() > kRegTextBufferSize) {
        *value = defaultValue;
        return S_OK;
    }
    // One byte beyond the buffer holds a terminator, so a full buffer ends at its end.
    char text[kRegTextBufferSize + 1] = {};
    std::memcpy(text, raw->bytes.data(), raw->bytes.size());
    *value = strtof_l(text, nullptr, CLocale());
    return S_OK;
}

HRESULT WriteRegString(HKEY key, const char* name, const char* text)
{
    if (!text)
        return E_INVALIDARG;
    return StoreValue(key, name, kTextPrefix + AnsiToQString(text));
}

HRESULT WriteRegInt(HKEY key, const char* name, std::int32_t value)
{
    return StoreValue(key, name, EncodeDword(value));
}

HRESULT WriteRegBool(HKEY key, const char* name, std::int32_t value)
{
    return StoreValue(key, name, EncodeDword(value));
}

HRESULT WriteRegFloat(HKEY key, const char* name, float value)
{
    // "%f" of the value, in the C locale: six decimals.
    char text[512];
    // to_chars ignores the process's locale, where printf would follow its decimal comma. It
    // writes no terminator, so one byte is held back for it.
    auto result =
        std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return E_FAIL;
    *result.ptr = '\0';
    return WriteRegString(key, name, text);
}
