#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// Little-endian, packed reading and writing of the game's files and messages. Every byte read comes
// from outside the program, so the reader never reads past its span: a read that does not fit fails,
// leaves the output at zero and makes the reader stay failed, so a chain of reads is checked once.
class CByteReader {
public:
    explicit CByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_ok ? m_bytes.size() - m_pos : 0; }

    bool U8(std::uint8_t& out) { return Unsigned(out); }
    bool U16(std::uint16_t& out) { return Unsigned(out); }
    bool U32(std::uint32_t& out) { return Unsigned(out); }
    bool I32(std::int32_t& out)
    {
        std::uint32_t bits = 0;
        bool ok = U32(bits);
        out = static_cast<std::int32_t>(bits);
        return ok;
    }
    bool F32(float& out)
    {
        std::uint32_t bits = 0;
        bool ok = U32(bits);
        std::memcpy(&out, &bits, sizeof out);
        return ok;
    }

    // The next n bytes, without copying; an empty span and failure when fewer remain.
    bool Bytes(std::size_t n, std::span<const std::uint8_t>& out)
    {
        out = {};
        if (!Take(n))
            return false;
        out = m_bytes.subspan(m_pos - n, n);
        return true;
    }
    bool Skip(std::size_t n) { return Take(n); }

private:
    template <class T> bool Unsigned(T& out)
    {
        out = 0;
        if (!Take(sizeof(T)))
            return false;
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(m_bytes[m_pos - sizeof(T) + i]) << (8 * i));
        out = value;
        return true;
    }
    bool Take(std::size_t n)
    {
        if (!m_ok || n > m_bytes.size() - m_pos) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

class CByteWriter {
public:
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    void U16(std::uint16_t v) { Unsigned(v); }
    void U32(std::uint32_t v) { Unsigned(v); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Bytes(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void Text(const std::string& text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }

    std::vector<std::uint8_t>& Data() { return m_bytes; }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    template <class T> void Unsigned(T v)
    {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    std::vector<std::uint8_t> m_bytes;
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
