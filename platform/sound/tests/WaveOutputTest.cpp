#include "WavFixture.h"
#include "sound/SoundDevice.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// OpenAL reads its configuration once per process, when it is first used, so the whole process writes
// its output to one file, in a folder of its own.
class WaveOutputFile
{
  public:
    WaveOutputFile()
    {
        std::string pattern = "/tmp/tredlok-sound-wave-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_dir = pattern;
        m_file = m_dir + "/output.wav";
        std::string config = m_dir + "/alsoft.conf";
        std::ofstream(config) << "drivers = wave\n[wave]\nfile = " << m_file << "\n";
        setenv("ALSOFT_CONF", config.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~WaveOutputFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    const std::string& Path() const { return m_file; }

  private:
    std::string m_dir, m_file;
};

const std::string& OutputPath()
{
    static WaveOutputFile file;
    return file.Path();
}

struct Recording
{
    float peak = 0;     // while the sound played
    float tailPeak = 1; // the last 0.2 s, well after it was stopped
};

// Plays a looping tone at the volume for a third of a second, stops it, lets the output run on in
// silence, and reads back what the device wrote.
Recording Record(std::int32_t volume)
{
    const std::string& path = OutputPath();
    {
        CSoundDevice device;
        EXPECT_EQ(device.InitSoundDevice(DSSCL_PRIORITY, 2, 22050, 16), S_OK);
        soundtest::WavSpec spec;
        spec.frames = spec.rate * 20;
        std::vector<std::uint8_t> image = soundtest::MakeWav(spec);
        std::unique_ptr<CSoundEffect> sound;
        EXPECT_EQ(device.CreateSoundFromMemory(&sound, image.data(), image.size(), DSBCAPS_CTRLVOLUME, 1),
                  S_OK);
        if (!sound)
            return {};
        EXPECT_EQ(sound->PlayOnBuffer(0, volume, DSBPLAY_LOOPING, 0), S_OK);
        const std::uint32_t third = spec.rate / 3 * 2;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        std::uint32_t position = 0;
        while (std::chrono::steady_clock::now() < deadline &&
               SUCCEEDED(sound->GetPlayPosition(0, &position)) && position < third)
            std::this_thread::sleep_for(5ms);
        EXPECT_GE(position, third);
        EXPECT_EQ(sound->StopBuffer(0), S_OK);
        std::this_thread::sleep_for(500ms);
    } // closing the device finishes the file

    Recording result;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file)
        return result;
    EXPECT_EQ(info.samplerate, 22050);
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);

    const std::size_t tail = static_cast<std::size_t>(info.samplerate / 5 * info.channels);
    EXPECT_GT(samples.size(), tail);
    if (samples.size() <= tail)
        return result;
    result.tailPeak = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float& peak = i < samples.size() - tail ? result.peak : result.tailPeak;
        peak = std::max(peak, std::fabs(samples[i]));
    }
    return result;
}

TEST(WaveOutput, APlayedSoundReachesTheOutputAndAStoppedOneDoesNot)
{
    Recording r = Record(0);
    EXPECT_GT(r.peak, 0.1f);
    EXPECT_EQ(r.tailPeak, 0.0f);
}

TEST(WaveOutput, VolumeIsInHundredthsOfADecibel)
{
    Recording full = Record(0);
    Recording quiet = Record(-1200);
    ASSERT_GT(full.peak, 0.1f);
    // -12 dB is a quarter of the amplitude.
    EXPECT_NEAR(quiet.peak / full.peak, std::pow(10.0, -1200 / 2000.0), 0.01);
}

} // namespace
