#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// The programs keep their texts (names, chat, file and registry texts) as single-byte Windows-1252
// "ANSI" text; Qt speaks Unicode. These convert at that boundary. The five bytes 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte
// string survives a round trip through QString.

QString AnsiToQString(std::string_view ansi);

// Reads up to the terminator, but never more than `size` bytes.
QString AnsiToQString(const char* ansi, std::size_t size);

// Characters that 1252 cannot hold become '?'.
std::string QStringToAnsi(const QString& text);

// Copies into a fixed buffer, cut to fit, always terminated when size > 0. Returns the bytes stored
// without the terminator.
std::size_t QStringToAnsi(const QString& text, char* buffer, std::size_t size);
