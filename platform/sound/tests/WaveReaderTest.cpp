/*
 * Feeds CWaveReader wave images built in memory and compares its answers with the specification
 * each image was made from. A table case supplies a WavSpec, MakeWav turns it into bytes,
 * OpenExact opens them, and the test then checks the format fields, the sizes and the decoded
 * samples. One table lists images that have to open and decode exactly; the other lists images
 * that have to be refused with a given HRESULT and leave the reader closed. The remaining tests
 * cut a good image short at successive lengths and check bad arguments, reopening and independence
 * from the caller's buffer.
 */
#include "sound/WaveReader.h"

#include "WavFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using soundtest::ExtraChunk;
using soundtest::FindChunk;
using soundtest::MakeWav;
using soundtest::PutU16;
using soundtest::PutU32;
using soundtest::WavSpec;

// Opens a copy of the bytes held in an allocation of exactly their size, so that a read past them is
// caught by the address sanitizer.
HRESULT OpenExact(CWaveReader& reader, const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    // The copy is freed when this function returns, so a decode that follows also shows that the
    // reader does not lean on the caller's memory. Size zero still allocates one byte, which keeps
    // the pointer usable.
    auto copy = std::make_unique<std::uint8_t[]>(size ? size : 1);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
    return reader.OpenFromMemory(copy.get(), size, WAVEFILE_READ);
}

struct AcceptedCase
{
    const char* name;
    WavSpec spec;
};

WavSpec Spec(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames)
{
    WavSpec s;
    s.channels = channels;
    s.bits = bits;
    s.frames = frames;
    return s;
}

std::vector<AcceptedCase> AcceptedCases()
{
    // The 301 one-byte frames of Mono8OddLength make a data chunk of odd length, while the 301
    // four-byte frames of Stereo16 make an even 1204 bytes.
    std::vector<AcceptedCase> cases = {
        {"Mono16", Spec(1, 16, 300)},
        {"Stereo16", Spec(2, 16, 301)},
        {"Mono8OddLength", Spec(1, 8, 301)},
        {"Stereo8", Spec(2, 8, 64)},
    };
    AcceptedCase rate{"Rate44100", Spec(1, 16, 100)};
    rate.spec.rate = 44100;
    cases.push_back(rate);
    AcceptedCase longFmt{"FormatChunkWithExtraBytes", Spec(2, 16, 50)};
    // Plain PCM needs 16 bytes of format fields; the two more given here have to be stepped over
    // using the chunk's own length.
    longFmt.spec.fmtSize = 18;
    cases.push_back(longFmt);
    AcceptedCase chunks{"OddSizedChunksBeforeFormat", Spec(1, 16, 50)};
    // The three bytes in LIST make an odd length. RIFF chunks start at even offsets, so a reader
    // that forgets the pad byte looks for "fact" one byte too early and never reaches the format
    // chunk.
    chunks.spec.before = {ExtraChunk{"LIST", {1, 2, 3}}, ExtraChunk{"fact", {0, 0, 0, 0}}};
    cases.push_back(chunks);
    AcceptedCase partial{"TrailingPartialFrameDropped", Spec(2, 16, 40)};
    // A stereo 16-bit frame takes four bytes, so three more bytes add no frame: the test still
    // expects 40 frames and a size of 160, not 163.
    partial.spec.extraDataBytes = 3;
    cases.push_back(partial);
    return cases;
}

TEST(WaveReader, AcceptsPcm8And16MonoAndStereoAndDecodesEverySample)
{
    for (const AcceptedCase& c : AcceptedCases()) {
        SCOPED_TRACE(c.name);
        const WavSpec& s = c.spec;
        std::vector<std::uint8_t> image = MakeWav(s);
        CWaveReader reader;
        ASSERT_EQ(OpenExact(reader, image, image.size()), S_OK);
        EXPECT_EQ(reader.GetFormat().formatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(reader.GetFormat().channels, s.channels);
        EXPECT_EQ(reader.GetFormat().samplesPerSec, s.rate);
        EXPECT_EQ(reader.GetFormat().bitsPerSample, s.bits);
        EXPECT_EQ(reader.GetFrameCount(), s.frames);
        EXPECT_EQ(reader.GetSize(), s.frames * s.channels * s.bits / 8);

        std::vector<std::int16_t> pcm;
        ASSERT_EQ(reader.DecodePcm16(pcm), S_OK);
        ASSERT_EQ(pcm.size(), std::size_t{s.frames} * s.channels);
        for (std::uint32_t i = 0; i < s.frames; ++i) {
            std::int32_t tone = soundtest::ToneSample(s, i);
            // 8-bit wave samples are unsigned around 128 and widen to signed 16-bit ones: 128
            // becomes 0, 0 becomes -32768 and 255 becomes 32512.
            std::int32_t left = s.bits == 8 ? (tone - 128) * 256 : tone;
            ASSERT_EQ(pcm[i * s.channels], left) << "frame " << i;
            if (s.channels == 2) {
                // The right channel is expected to be the left one negated, so swapped or doubled
                // channels fail at the first sample that is not zero.
                ASSERT_EQ(pcm[i * 2 + 1], -left) << "frame " << i;
            }
        }
    }
}

// A case starts from a valid stereo 16-bit image of 100 frames and spoils one aspect of it. The
// spec change runs before MakeWav, so the image stays consistent with it; the byte change runs
// afterwards and can make fields contradict each other.
struct RefusedCase
{
    const char* name;
    HRESULT expected;
    std::function<void(WavSpec&)> spec;                    // changes to the made image's spec
    std::function<void(std::vector<std::uint8_t>&)> bytes; // changes to its bytes
};

void SetFmtU16(std::vector<std::uint8_t>& b, std::size_t field, std::uint16_t v)
{
    // The 8 skips the chunk's id and length, so `field` counts from the start of the format body:
    // 2 is the channel count and 12 the block alignment.
    PutU16(b, FindChunk(b, "fmt ") + 8 + field, v);
}

std::vector<RefusedCase> RefusedCases()
{
    auto none = [](WavSpec&) {};
    auto same = [](std::vector<std::uint8_t>&) {};
    // E_FAIL stands for an image that does not parse or holds no whole frame, DSERR_BADFORMAT for
    // one that parses but has a format the reader does not take. In RiffSizeBeyondTheBytes the
    // RIFF length, which leaves out its own 8-byte header, is set to the whole image size and so
    // claims eight bytes too many.
    return {
        {"TruncatedHeader", E_FAIL, none, [](auto& b) { b.resize(11); }},
        {"RiffSizeBeyondTheBytes", E_FAIL, none,
         [](auto& b) { PutU32(b, 4, static_cast<std::uint32_t>(b.size())); }},
        {"CutInsideTheData", E_FAIL, none, [](auto& b) { b.resize(b.size() - 10); }},
        {"WrongRiffMagic", E_FAIL, none, [](auto& b) { b[3] = 'X'; }},
        {"WrongWaveMagic", E_FAIL, none, [](auto& b) { b[11] = 'X'; }},
        {"DataLengthBeyondTheBytes", E_FAIL, none,
         [](auto& b) { PutU32(b, FindChunk(b, "data") + 4, 100000); }},
        {"DataLengthAtTheLimit", E_FAIL, none,
         [](auto& b) { PutU32(b, FindChunk(b, "data") + 4, 0xFFFFFFFFu); }},
        {"FormatLengthBeyondTheBytes", E_FAIL, none,
         [](auto& b) { PutU32(b, FindChunk(b, "fmt ") + 4, 0xFFFFFFF0u); }},
        {"ChunkBeforeFormatTruncated", E_FAIL,
         [](WavSpec& s) {
             // With this chunk in front, offset 16 is its length field: 12 bytes of RIFF header
             // and then the 4-byte id. The byte change below overwrites that length.
             s.before = {ExtraChunk{"LIST", {1, 2}}};
         },
         [](auto& b) { PutU32(b, 16, 0x7FFFFFFFu); }},
        {"FormatChunkTooShort", E_FAIL, [](WavSpec& s) { s.fmtSize = 14; }, same},
        {"NoDataChunk", E_FAIL, none, [](auto& b) { b[FindChunk(b, "data") + 3] = '_'; }},
        {"NoFormatChunk", E_FAIL, none, [](auto& b) { b[FindChunk(b, "fmt ") + 3] = '_'; }},
        {"NoSamples", E_FAIL, [](WavSpec& s) { s.frames = 0; }, same},
        {"LessThanOneFrame", E_FAIL,
         [](WavSpec& s) {
             s.frames = 0;
             s.channels = 2;
             s.extraDataBytes = 3;
         },
         same},
        {"Pcm24Bit", DSERR_BADFORMAT, [](WavSpec& s) { s.bits = 24; }, same},
        {"Pcm32Bit", DSERR_BADFORMAT, [](WavSpec& s) { s.bits = 32; }, same},
        {"Float32", DSERR_BADFORMAT,
         [](WavSpec& s) {
             s.formatTag = 3;
             s.bits = 32;
         },
         same},
        {"Adpcm", DSERR_BADFORMAT, [](WavSpec& s) { s.formatTag = 2; }, same},
        {"Extensible", DSERR_BADFORMAT,
         [](WavSpec& s) {
             // Channel count and bit depth keep their accepted values, so the refusal has to come
             // from the format tag.
             s.formatTag = 0xFFFE;
             s.fmtSize = 40;
         },
         same},
        {"ThreeChannels", DSERR_BADFORMAT, [](WavSpec& s) { s.channels = 3; }, same},
        {"NoChannels", DSERR_BADFORMAT, none, [](auto& b) { SetFmtU16(b, 2, 0); }},
        {"BlockAlignWrong", DSERR_BADFORMAT, none, [](auto& b) { SetFmtU16(b, 12, 3); }},
        {"RateZero", DSERR_BADFORMAT, [](WavSpec& s) { s.rate = 0; }, same},
        {"RateTooHigh", DSERR_BADFORMAT,
         [](WavSpec& s) {
             s.rate = 400000;
             s.frames = 10;
         },
         same},
    };
}

TEST(WaveReader, RefusesWhatDoesNotParseOrIsNotTheGamesFormat)
{
    for (const RefusedCase& c : RefusedCases()) {
        SCOPED_TRACE(c.name);
        WavSpec spec = Spec(2, 16, 100);
        c.spec(spec);
        std::vector<std::uint8_t> image = MakeWav(spec);
        c.bytes(image);
        CWaveReader reader;
        EXPECT_EQ(OpenExact(reader, image, image.size()), c.expected);
        // A refused open has to look like no open at all: size zero, and a decode that reports
        // CO_E_NOTINITIALIZED instead of succeeding with no samples.
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetSize(), 0u);
        std::vector<std::int16_t> pcm;
        EXPECT_EQ(reader.DecodePcm16(pcm), CO_E_NOTINITIALIZED);
    }
}

TEST(WaveReader, EveryPrefixOfAnImageIsRefusedWithoutReadingPastIt)
{
    std::vector<std::uint8_t> image = MakeWav(Spec(2, 16, 20));
    // Size 0 is left out because it is an argument error, E_INVALIDARG, tested below; the full
    // size is left out because that image is valid.
    for (std::size_t size = 1; size < image.size(); ++size) {
        CWaveReader reader;
        EXPECT_EQ(OpenExact(reader, image, size), E_FAIL) << "size " << size;
    }
}

TEST(WaveReader, ArgumentsAndReopening)
{
    std::vector<std::uint8_t> image = MakeWav(Spec(1, 16, 10));
    CWaveReader reader;
    EXPECT_EQ(reader.OpenFromMemory(nullptr, image.size(), WAVEFILE_READ), E_INVALIDARG);
    EXPECT_EQ(reader.OpenFromMemory(image.data(), 0, WAVEFILE_READ), E_INVALIDARG);
    // Pointer and size are good here, so the mode alone causes the refusal.
    EXPECT_EQ(reader.OpenFromMemory(image.data(), image.size(), 2), E_NOTIMPL);

    ASSERT_EQ(reader.OpenFromMemory(image.data(), image.size(), WAVEFILE_READ), S_OK);
    // The reader holds its own samples: the image may go away.
    image.assign(image.size(), 0);
    std::vector<std::int16_t> pcm;
    ASSERT_EQ(reader.DecodePcm16(pcm), S_OK);
    EXPECT_EQ(pcm.at(3), soundtest::ToneSample(Spec(1, 16, 10), 3));

    // A failed open forgets the sound opened before it.
    EXPECT_EQ(reader.OpenFromMemory(image.data(), image.size(), WAVEFILE_READ), E_FAIL);
    EXPECT_FALSE(reader.IsOpen());
}

} // namespace
