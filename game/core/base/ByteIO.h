#pragma once

#include "base/ByteOrder.h"

#include <cstddef>
#include <cstring>
#include <string>

// The game's files and messages are read and written with the project's little-endian reader and
// writer: the reader never reads past its span and stays failed after a read that does not fit.
// They are classes of their own name so that a header can declare them without this one.
class CByteReader : public tredlok::ByteReader
{
  public:
    using tredlok::ByteReader::ByteReader;
};

class CByteWriter : public tredlok::ByteWriter
{
};

// Copies a text of outside origin into a fixed field: at most size - 1 bytes, always terminated.
inline void CopyTextField(char* field, std::size_t size, const std::string& text)
{
    if (size == 0)
        return;
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
