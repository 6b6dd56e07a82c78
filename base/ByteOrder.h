#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// Little-endian, packed numbers: how every file, message and datagram of the game and the editor
// stores them, whatever the machine's own order.
namespace tredlok {

// A number at a place the caller has already checked holds it.
inline std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int16_t ReadI16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(ReadU16(p));
}
inline std::int32_t ReadI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(ReadU32(p));
}

inline void WriteU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteU32(std::uint8_t* p, std::uint32_t v)
{
    WriteU16(p, static_cast<std::uint16_t>(v));
    WriteU16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Reads bytes that come from outside the program, so it never reads past its span: a read that does
// not fit fails, leaves the output at zero and makes the reader stay failed, so that a chain of
// reads is checked once at its end.
class ByteReader
{
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_ok ? m_bytes.size() - m_pos : 0; }

    bool U8(std::uint8_t& out) { return Number<ReadU8>(out); }
    bool U16(std::uint16_t& out) { return Number<ReadU16>(out); }
    bool U32(std::uint32_t& out) { return Number<ReadU32>(out); }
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
    static std::uint8_t ReadU8(const std::uint8_t* p) { return *p; }
    template <auto Read, class T> bool Number(T& out)
    {
        out = 0;
        if (!Take(sizeof(T)))
            return false;
        out = Read(m_bytes.data() + m_pos - sizeof(T));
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

// Appends numbers and bytes to a buffer it owns.
class ByteWriter
{
  public:
    void U8(std::uint8_t v) { m_bytes.push_back(v); }
    void U16(std::uint16_t v) { Number<WriteU16>(v); }
    void U32(std::uint32_t v) { Number<WriteU32>(v); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Bytes(std::span<const std::uint8_t> bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void Bytes(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    // The text's bytes, without a terminator.
    void Text(std::string_view text) { Bytes(text.data(), text.size()); }

    void Reserve(std::size_t size) { m_bytes.reserve(size); }
    std::vector<std::uint8_t>& Data() { return m_bytes; }
    const std::vector<std::uint8_t>& Data() const { return m_bytes; }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

  private:
    template <auto Write, class T> void Number(T v)
    {
        std::uint8_t bytes[sizeof(T)];
        Write(bytes, v);
        Bytes(bytes, sizeof bytes);
    }

    std::vector<std::uint8_t> m_bytes;
};

} // namespace tredlok
