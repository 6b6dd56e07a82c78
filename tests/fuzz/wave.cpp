// The RIFF WAVE reader behind every sound of Sounds.dat.
#include "sound/SoundTypes.h"
#include "sound/WaveReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CWaveReader reader;
    if (SUCCEEDED(reader.OpenFromMemory(data, size, WAVEFILE_READ))) {
        std::vector<std::int16_t> samples;
        reader.DecodePcm16(samples);
    }
    return 0;
}
