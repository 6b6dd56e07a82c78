#pragma once

#include "win/HResult.h"

#include <cstddef>
#include <cstdint>

// The registry value operations the programs use, kept in an INI file under the user's config
// folder. A key "Software\<Organisation>\<Application>[\<Subkey>...]" lives in
// <config>/<Organisation>/<Application>.ini, the same file QSettings(organisation, application)
// uses; deeper subkeys are groups inside it. Values keep their type, text or 4-byte integer, so a
// value read as the other type is "cannot be read" and yields the default. In the file a text is
// "sz:<text>" and an integer "dword:<8 hex digits>", as in .reg files; anything else reads as
// missing.

struct RegKey;
using HKEY = RegKey*;

// Opens the key, creating it when missing. E_INVALIDARG for a path that is not of the form above,
// E_FAIL when the key's file cannot be read or created.
HRESULT RegCreateKey(const char* path, HKEY* key);

// Writes what is pending and releases the key; E_FAIL when the writes were refused. A null key is
// E_INVALIDARG.
HRESULT RegCloseKey(HKEY key);

// The readers store the default when the value cannot be read into the output and return S_OK (or
// E_INVALIDARG for a null key, name or output, having stored the default where it could).
// A text is read when it is of text type and fits the buffer with its terminator; the buffer is
// always terminated and never written past `size`. A default longer than the buffer is cut.
HRESULT ReadRegString(HKEY key, const char* name, char* buffer, std::size_t size, const char* defaultText);
HRESULT ReadRegInt(HKEY key, const char* name, std::int32_t* value, std::int32_t defaultValue);
HRESULT ReadRegBool(HKEY key, const char* name, std::int32_t* value, std::int32_t defaultValue);

// Numbers kept as text in the C locale, whatever the process locale: written as "%f" (0.025 becomes
// 0.025000), read into a 260-byte buffer whatever the value's type and converted as atof does, so a
// text that is not a number reads 0. Always S_OK.
HRESULT ReadRegFloat(HKEY key, const char* name, float* value, float defaultValue);

// The writers return E_FAIL when the value is refused (the file cannot be written).
HRESULT WriteRegString(HKEY key, const char* name, const char* text);
HRESULT WriteRegInt(HKEY key, const char* name, std::int32_t value);
HRESULT WriteRegBool(HKEY key, const char* name, std::int32_t value);
HRESULT WriteRegFloat(HKEY key, const char* name, float value);

// The buffer size the programs use for registry texts and for reading numbers as text.
constexpr std::size_t kRegTextBufferSize = 260;
