/*
 * Checks a WAVE image held in memory, keeps a copy of its format and whole frames, and decodes
 * them to 16-bit samples through libsndfile. OpenFromMemory locates the chunks, validates the
 * format and stores the data. DecodePcm16 then wraps the stored data in a freshly built header and
 * serves both to libsndfile through callbacks, so no file is touched. Decoding needs a successful
 * open but does not alter the reader, so it can be repeated.
 */
#include "sound/WaveReader.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sndfile.h>

namespace {

using tredlok::ReadU32;
using tredlok::WriteU16;
using tredlok::WriteU32;

// Compares exactly four bytes, so the caller must have checked that four are readable at p.
bool HasTag(const std::uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

struct Chunk
{
    std::size_t offset = 0; // of the chunk's body within the image
    std::uint32_t size = 0;
    bool found = false;
};

// Finds the first format and data chunks inside the RIFF chunk. Every chunk header and body is checked
// against the RIFF chunk's end, which is itself checked against the bytes.
HRESULT FindChunks(const std::uint8_t* image, std::size_t size, Chunk& fmt, Chunk& data)
{
    // Twelve bytes hold the RIFF tag, its size and the WAVE tag. The length is tested first, so
    // the tags are not read from a shorter image.
    if (size < 12 || !HasTag(image, "RIFF") || !HasTag(image + 8, "WAVE"))
        return E_FAIL;
    std::uint32_t riffSize = ReadU32(image + 4);
    // The RIFF size leaves out its own 8-byte header but includes the WAVE tag, hence the minimum
    // of 4. In a 144-byte image it may be at most 136, which puts the end at 144; bytes beyond the
    // end are ignored.
    if (riffSize < 4 || riffSize > size - 8)
        return E_FAIL;
    const std::size_t end = std::size_t{8} + riffSize;
    std::size_t pos = 12;
    while (end - pos >= 8 && !(fmt.found && data.found)) {
        const std::uint8_t* header = image + pos;
        std::uint32_t chunkSize = ReadU32(header + 4);
        std::size_t body = pos + 8;
        // Compared with the room left instead of adding to body, so a huge size cannot overflow
        // the sum.
        if (chunkSize > end - body)
            return E_FAIL;
        Chunk* target = HasTag(header, "fmt ") ? &fmt : HasTag(header, "data") ? &data : nullptr;
        if (target && !target->found)
            *target = Chunk{body, chunkSize, true};
        // Chunks are padded to an even length; the pad of the last chunk may be missing.
        std::size_t next = body + chunkSize + (chunkSize & 1u);
        // A 5-byte body at 20 puts the next header at 26. If the pad is missing and the image ends
        // at 25, going on would make the unsigned end - pos wrap to a huge value, so the loop must
        // stop here.
        if (next >= end)
            break;
        pos = next;
    }
    return fmt.found && data.found ? S_OK : E_FAIL;
}

// Later steps rely on these checks: blockAlign can only be 1, 2 or 4, so dividing by it is sound.
// The average byte rate is not checked, because the rebuilt header computes its own.
HRESULT CheckFormat(const WaveFormat& f)
{
    if (f.formatTag != WAVE_FORMAT_PCM)
        return DSERR_BADFORMAT;
    if (f.channels != 1 && f.channels != 2)
        return DSERR_BADFORMAT;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return DSERR_BADFORMAT;
    // 16-bit stereo, for example, must have 2 * 16 / 8 = 4 bytes in a frame.
    if (f.blockAlign != f.channels * f.bitsPerSample / 8)
        return DSERR_BADFORMAT;
    if (f.samplesPerSec < DSBFREQUENCY_MIN || f.samplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    return S_OK;
}

constexpr std::size_t kCanonicalHeaderSize = 44;

// The decoder reads a minimal WAVE image made from the checked format and samples, so that it never
// parses a chunk of the outside image itself.
struct CanonicalImage
{
    std::array<std::uint8_t, kCanonicalHeaderSize> header{};
    const std::vector<std::uint8_t>* data = nullptr;
    sf_count_t position = 0;

    // Only a pointer to the samples is kept, so the vector must outlive this object and stay
    // unchanged while the decoder reads.
    CanonicalImage(const WaveFormat& f, const std::vector<std::uint8_t>& samples) : data(&samples)
    {
        auto dataSize = static_cast<std::uint32_t>(samples.size());
        std::uint8_t* h = header.data();
        std::memcpy(h, "RIFF", 4);
        // The size counts the 36 header bytes after the first 8, plus the data and its pad. Five
        // data bytes give 42, and 8 + 42 matches the 50 that Length() returns.
        WriteU32(h + 4, 36 + dataSize + (dataSize & 1u));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        WriteU32(h + 16, 16);
        WriteU16(h + 20, f.formatTag);
        WriteU16(h + 22, f.channels);
        WriteU32(h + 24, f.samplesPerSec);
        WriteU32(h + 28, f.samplesPerSec * f.blockAlign);
        WriteU16(h + 32, f.blockAlign);
        WriteU16(h + 34, f.bitsPerSample);
        std::memcpy(h + 36, "data", 4);
        WriteU32(h + 40, dataSize);
    }

    // The data chunk's pad byte, when it needs one, reads as zero.
    sf_count_t Length() const
    {
        auto n = static_cast<sf_count_t>(data->size());
        return static_cast<sf_count_t>(kCanonicalHeaderSize) + n + (n & 1);
    }

    // Joins header, data and pad into one stream, copying from one region per pass. With 3 data
    // bytes, a request for 10 at position 40 yields 4 header bytes, 3 data bytes and a zero pad,
    // then returns 8 because the end is reached.
    sf_count_t Read(std::uint8_t* out, sf_count_t count)
    {
        sf_count_t done = 0;
        const auto headerSize = static_cast<sf_count_t>(kCanonicalHeaderSize);
        const auto dataSize = static_cast<sf_count_t>(data->size());
        while (done < count && position < Length()) {
            sf_count_t n;
            if (position < headerSize) {
                n = std::min(count - done, headerSize - position);
                std::memcpy(out + done, header.data() + position, static_cast<std::size_t>(n));
            } else if (position - headerSize < dataSize) {
                n = std::min(count - done, dataSize - (position - headerSize));
                std::memcpy(out + done, data->data() + (position - headerSize), static_cast<std::size_t>(n));
            } else {
                n = 1;
                out[done] = 0;
            }
            done += n;
            position += n;
        }
        return done;
    }
};

CanonicalImage& Self(void* user)
{
    return *static_cast<CanonicalImage*>(user);
}

// The callbacks capture nothing, since libsndfile takes plain function pointers; their state is
// the CanonicalImage passed as user data.
SF_VIRTUAL_IO MakeVirtualIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) { return Self(user).Length(); };
    io.seek = [](sf_count_t offset, int whence, void* user) {
        CanonicalImage& self = Self(user);
        // A whence that is neither current nor end counts from the start. The position may land
        // exactly on the end, but a target outside the image returns -1 and leaves it unmoved.
        sf_count_t base = whence == SEEK_CUR ? self.position : whence == SEEK_END ? self.Length() : 0;
        sf_count_t target = base + offset;
        if (target < 0 || target > self.Length())
            return sf_count_t{-1};
        self.position = target;
        return target;
    };
    io.read = [](void* out, sf_count_t count, void* user) {
        return Self(user).Read(static_cast<std::uint8_t*>(out), count);
    };
    io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
    io.tell = [](void* user) { return Self(user).position; };
    return io;
}

} // namespace

HRESULT CWaveReader::OpenFromMemory(const std::uint8_t* image, std::size_t size, std::uint32_t flags)
{
    // Cleared before any check, so a failed open leaves the reader closed and empty instead of
    // holding the previous sound. m_open is set again only as the last step.
    m_open = false;
    m_format = WaveFormat{};
    m_data.clear();
    if (flags != WAVEFILE_READ)
        return E_NOTIMPL;
    if (!image || size == 0)
        return E_INVALIDARG;

    Chunk fmt, data;
    if (HRESULT hr = FindChunks(image, size, fmt, data); FAILED(hr))
        return hr;
    tredlok::ByteReader f(std::span(image + fmt.offset, fmt.size));
    WaveFormat format;
    f.U16(format.formatTag);
    f.U16(format.channels);
    f.U32(format.samplesPerSec);
    f.U32(format.avgBytesPerSec);
    f.U16(format.blockAlign);
    f.U16(format.bitsPerSample);
    // One test covers all the reads above, and no field is used before it. Bytes of the format
    // chunk after these six fields are ignored.
    if (!f.Ok())
        return E_FAIL;
    if (HRESULT hr = CheckFormat(format); FAILED(hr))
        return hr;

    // Drops an incomplete last frame: 10 bytes of 4-byte frames keep 8. Data shorter than one
    // frame leaves nothing and fails.
    std::uint32_t bytes = data.size - data.size % format.blockAlign;
    if (bytes == 0)
        return E_FAIL;
    m_format = format;
    // Copied, so the caller may release the image once this returns.
    m_data.assign(image + data.offset, image + data.offset + bytes);
    m_open = true;
    return S_OK;
}

std::uint32_t CWaveReader::GetFrameCount() const
{
    // The open test also avoids a division by zero, since blockAlign is 0 in a cleared format.
    return m_open ? GetSize() / m_format.blockAlign : 0;
}

HRESULT CWaveReader::DecodePcm16(std::vector<std::int16_t>& samples) const
{
    samples.clear();
    if (!m_open)
        return CO_E_NOTINITIALIZED;
    // The decoder holds pointers to this local image, so the file must be closed before the
    // function returns.
    CanonicalImage image(m_format, m_data);
    SF_VIRTUAL_IO io = MakeVirtualIo();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &image);
    if (!file)
        return E_FAIL;
    const sf_count_t frames = GetFrameCount();
    HRESULT hr = E_FAIL;
    // The decoder's view of the rebuilt header has to agree with the stored format, because the
    // vector is sized from the latter.
    if (info.channels == m_format.channels && info.samplerate == static_cast<int>(m_format.samplesPerSec) &&
        info.frames == frames) {
        // The vector holds one value per channel of each frame, while sf_readf_short counts
        // frames: 100 stereo frames need 200 values but report 100. A short read empties the
        // vector, so a failure hands back no partial sound.
        samples.resize(static_cast<std::size_t>(frames) * m_format.channels);
        if (sf_readf_short(file, samples.data(), frames) == frames)
            hr = S_OK;
        else
            samples.clear();
    }
    sf_close(file);
    return hr;
}
