/*
 * Drives CSoundDevice and CSoundEffect with tones built in memory and checks result codes, playing
 * flags and byte positions. The Sound fixture opens a fresh device before each of its tests; Make
 * then turns a wave image into a sound with several buffers, and Playing and Position read those
 * buffers back. Because mixing runs on its own while a test executes, a test starts or stops a
 * buffer first and then polls through WaitFor until the position or flag has changed. The device
 * tests outside the fixture cover failed initialisation.
 */
#include "WavFixture.h"
#include "sound/SoundDevice.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using soundtest::MakeWav;
using soundtest::WavSpec;

// Default buffer count for Make. The tests that fill a sound, and the index that lies just past
// its end, are built on this value.
constexpr int kBuffers = 8;

// The null output mixes in real time, so positions move by whole mixing periods; waits are bounded
// and generous, and no test depends on how long anything takes.
bool WaitFor(const std::function<bool()>& condition)
{
    // The steady clock keeps the ten second limit unaffected by changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        // The deadline is looked at only after the condition has failed, so a condition that
        // already holds returns true without any sleep.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Play position of one buffer in bytes, not frames. The default tone is mono, 16 bits at 22050 Hz,
// so one second is 44100 bytes and a position of 22050 is half a second in.
std::uint32_t Position(const CSoundEffect& sound, int index)
{
    // Starting from 0 gives the caller a defined value even if the call fails without writing one;
    // the failed expectation is recorded either way.
    std::uint32_t bytes = 0;
    EXPECT_EQ(sound.GetPlayPosition(index, &bytes), S_OK);
    return bytes;
}

// The threads of this process; the output's mixer is one of them while the device is awake.
int Threads()
{
    // On Linux this folder holds one entry per thread of the process. The iterator is single pass,
    // so it is made anew for each count.
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Wave image of the default format lasting the given time. The frame count is cut to a whole
// number: 0.01 s gives 220.5, hence 220 frames.
std::vector<std::uint8_t> Tone(double seconds)
{
    WavSpec spec;
    spec.frames = static_cast<std::uint32_t>(spec.rate * seconds);
    return MakeWav(spec);
}

// Shared setup for tests that need a working device. Sounds are locals of the test body, so they
// are released before the fixture's device is.
class Sound : public testing::Test
{
  protected:
    CSoundDevice device;
    // 441000 frames, or 882000 bytes. It is long compared with the playing times the tests wait
    // for, so a one-shot does not end, and a loop does not wrap its position back, between two
    // readings.
    std::vector<std::uint8_t> longTone = Tone(20.0);

    // A fatal failure here makes the test framework skip the test body, so tests may take the
    // device as initialised.
    void SetUp() override { ASSERT_EQ(device.InitSoundDevice(DSSCL_PRIORITY, 2, 22050, 16), S_OK); }

    std::unique_ptr<CSoundEffect> Make(const std::vector<std::uint8_t>& image,
                                       std::uint32_t buffers = kBuffers)
    {
        std::unique_ptr<CSoundEffect> sound;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and execution goes on to return the pointer as it stands. Tests that may meet a
        // failed creation check it for null.
        EXPECT_EQ(
            device.CreateSoundFromMemory(&sound, image.data(), image.size(), DSBCAPS_CTRLVOLUME, buffers),
            S_OK);
        return sound;
    }

    // One flag per buffer, in index order. Comparing the whole vector checks the buffer count as
    // well as which buffers run, so a side effect on a neighbouring buffer shows up too.
    std::vector<bool> Playing(const CSoundEffect& sound)
    {
        std::vector<bool> playing;
        for (int i = 0; i < sound.GetNumBuffers(); ++i)
            playing.push_back(sound.IsPlaying(i));
        return playing;
    }
};

TEST(SoundDevice, InitRefusesWhatTheGameCannotAskFor)
{
    struct Case
    {
        std::uint32_t level, channels, frequency, bits;
    };
    // Each row changes one argument of a call that otherwise succeeds: priority level, 2 channels,
    // 22050 Hz, 16 bits. The frequencies 99 and 200001 lie one step outside the DirectSound range
    // of 100 to 200000.
    const Case cases[] = {
        {0, 2, 22050, 16},
        {5, 2, 22050, 16},
        {DSSCL_PRIORITY, 0, 22050, 16},
        {DSSCL_PRIORITY, 3, 22050, 16},
        {DSSCL_PRIORITY, 2, 0, 16},
        {DSSCL_PRIORITY, 2, 99, 16},
        {DSSCL_PRIORITY, 2, 200001, 16},
        {DSSCL_PRIORITY, 2, 22050, 24},
        {DSSCL_PRIORITY, 2, 22050, 0},
    };
    for (const Case& c : cases) {
        // A new device for each row, so no state carries over from the row before.
        CSoundDevice device;
        EXPECT_EQ(device.InitSoundDevice(c.level, c.channels, c.frequency, c.bits), DSERR_INVALIDPARAM)
            << c.level << " " << c.channels << " " << c.frequency << " " << c.bits;
        EXPECT_FALSE(device.IsInitialized());
    }
}

TEST(SoundDevice, NoOutputDeviceIsAnErrorAndMakesNoSound)
{
    CSoundDevice device("no such output");
    EXPECT_EQ(device.InitSoundDevice(DSSCL_PRIORITY, 2, 22050, 16), DSERR_NODRIVER);
    EXPECT_FALSE(device.IsInitialized());
    std::vector<std::uint8_t> image = Tone(0.1);
    std::unique_ptr<CSoundEffect> sound;
    // The image is valid, so the error can only come from the device that failed to initialise.
    EXPECT_EQ(device.CreateSoundFromMemory(&sound, image.data(), image.size(), DSBCAPS_CTRLVOLUME, kBuffers),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(Sound, CreateRefusesBadArgumentsAndBadImagesAndKeepsTheResult)
{
    std::vector<std::uint8_t> image = Tone(0.1);
    std::unique_ptr<CSoundEffect> sound = Make(image);
    // Only the address is kept, to compare at the end: a failed creation must leave the caller's
    // existing sound in place.
    CSoundEffect* before = sound.get();
    EXPECT_EQ(device.CreateSoundFromMemory(nullptr, image.data(), image.size(), 0, kBuffers), E_INVALIDARG);
    EXPECT_EQ(device.CreateSoundFromMemory(&sound, nullptr, image.size(), 0, kBuffers), E_INVALIDARG);
    EXPECT_EQ(device.CreateSoundFromMemory(&sound, image.data(), image.size(), 0, 0), E_INVALIDARG);

    // The RIFF header takes 12 bytes and the format chunk 24, so the data chunk header spans bytes
    // 36 to 43. Forty bytes cut it in half.
    std::vector<std::uint8_t> truncated(image.begin(), image.begin() + 40);
    EXPECT_EQ(device.CreateSoundFromMemory(&sound, truncated.data(), truncated.size(), 0, kBuffers), E_FAIL);
    // Format tag 3 is IEEE float in the WAVE format. The chunks are well formed, so this image is
    // refused for its format and not for its structure.
    WavSpec float32;
    float32.formatTag = 3;
    float32.bits = 32;
    std::vector<std::uint8_t> floats = MakeWav(float32);
    EXPECT_EQ(device.CreateSoundFromMemory(&sound, floats.data(), floats.size(), 0, kBuffers),
              DSERR_BADFORMAT);
    EXPECT_EQ(sound.get(), before);
}

TEST_F(Sound, ANewSoundHasItsBuffersStoppedAtTheStart)
{
    auto sound = Make(longTone);
    ASSERT_EQ(sound->GetNumBuffers(), kBuffers);
    for (int i = 0; i < kBuffers; ++i) {
        EXPECT_FALSE(sound->IsPlaying(i));
        EXPECT_EQ(Position(*sound, i), 0u);
    }
}

TEST_F(Sound, IndicesOutsideTheBuffersAreRefused)
{
    auto sound = Make(longTone);
    // The nearest index on each side of 0 to 7, and the two extremes of int, where index
    // arithmetic could overflow.
    for (int index : {-1, kBuffers, INT_MIN, INT_MAX}) {
        EXPECT_EQ(sound->PlayOnBuffer(index, 0, 0, 0), E_FAIL) << index;
        EXPECT_EQ(sound->StopBuffer(index), E_FAIL) << index;
        EXPECT_FALSE(sound->IsPlaying(index)) << index;
        std::uint32_t bytes = 0;
        EXPECT_EQ(sound->GetPlayPosition(index, &bytes), E_FAIL) << index;
    }
    // A refused index must not have been redirected to a buffer that exists.
    EXPECT_EQ(Playing(*sound), std::vector<bool>(kBuffers, false));
}

TEST_F(Sound, VolumesOutsideTheRangeAndNonZeroPrioritiesPlayNothing)
{
    auto sound = Make(longTone);
    // The range runs from DSBVOLUME_MIN to DSBVOLUME_MAX, which is 0, so 1 and DSBVOLUME_MIN - 1
    // are the nearest values outside it.
    for (std::int32_t volume : {1, DSBVOLUME_MIN - 1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(sound->PlayOnBuffer(0, volume, 0, 0), DSERR_INVALIDPARAM) << volume;
        EXPECT_EQ(sound->PlayWithVolume(volume, 0, 0), DSERR_INVALIDPARAM) << volume;
    }
    EXPECT_EQ(sound->PlayOnBuffer(0, 0, 0, 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(Playing(*sound), std::vector<bool>(kBuffers, false));
    for (std::int32_t volume : {DSBVOLUME_MIN, -1200, DSBVOLUME_MAX})
        EXPECT_EQ(sound->PlayOnBuffer(1, volume, 0, 0), S_OK) << volume;
}

TEST_F(Sound, PlayingOneBufferLeavesTheOthersAlone)
{
    auto sound = Make(longTone);
    ASSERT_EQ(sound->PlayOnBuffer(3, 0, DSBPLAY_LOOPING, 0), S_OK);
    std::vector<bool> expected(kBuffers, false);
    expected[3] = true;
    EXPECT_EQ(Playing(*sound), expected);
    ASSERT_TRUE(WaitFor([&] { return Position(*sound, 3) > 0; }));

    // Buffer 5 is not looping, but the 20 second tone is still running when the flags are
    // compared.
    ASSERT_EQ(sound->PlayOnBuffer(5, -1200, 0, 0), S_OK);
    ASSERT_EQ(sound->StopBuffer(3), S_OK);
    expected[3] = false;
    expected[5] = true;
    EXPECT_EQ(Playing(*sound), expected);
    EXPECT_EQ(Position(*sound, 0), 0u);
}

TEST_F(Sound, StopKeepsThePositionAndPlayContinuesFromIt)
{
    auto sound = Make(longTone);
    ASSERT_EQ(sound->PlayOnBuffer(2, 0, DSBPLAY_LOOPING, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Position(*sound, 2) > 0; }));
    ASSERT_EQ(sound->StopBuffer(2), S_OK);
    EXPECT_FALSE(sound->IsPlaying(2));
    std::uint32_t stoppedAt = Position(*sound, 2);
    EXPECT_GT(stoppedAt, 0u);
    // Several mixing periods pass here, so a buffer that was still being mixed would have moved.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Position(*sound, 2), stoppedAt);

    ASSERT_EQ(sound->PlayOnBuffer(2, 0, DSBPLAY_LOOPING, 0), S_OK);
    // The position may already have advanced since the play call, hence at least and not equal. A
    // restart would read near 0.
    EXPECT_GE(Position(*sound, 2), stoppedAt);
    EXPECT_TRUE(WaitFor([&] { return Position(*sound, 2) > stoppedAt; }));
}

TEST_F(Sound, PlayOnAPlayingBufferDoesNotRestartIt)
{
    auto sound = Make(longTone);
    ASSERT_EQ(sound->PlayOnBuffer(0, 0, 0, 0), S_OK);
    // Far enough in that a restart could not catch up within one mixing period.
    ASSERT_TRUE(WaitFor([&] { return Position(*sound, 0) >= 22050u; }));
    std::uint32_t before = Position(*sound, 0);
    ASSERT_EQ(sound->PlayOnBuffer(0, -1200, DSBPLAY_LOOPING, 0), S_OK);
    // Neither a new volume nor a new looping flag may rewind the buffer. It was at 22050 bytes or
    // more, so a rewound one would read far below that.
    EXPECT_GE(Position(*sound, 0), before);
    ASSERT_EQ(sound->PlayWithVolume(0, 0, 0), S_OK); // goes to buffer 1, the first free one
    EXPECT_GE(Position(*sound, 0), before);
    EXPECT_TRUE(sound->IsPlaying(1));
}

TEST_F(Sound, PlayWithVolumeTakesTheFirstFreeBufferAndNeverRestartsABusyOne)
{
    auto sound = Make(longTone);
    for (int i = 0; i < kBuffers; ++i) {
        ASSERT_EQ(sound->PlayWithVolume(0, 0, 0), S_OK);
        std::vector<bool> expected(kBuffers, false);
        // After play i the buffers 0 to i run: for i = 2 the first three flags are true. This
        // holds only while no earlier tone has ended.
        std::fill(expected.begin(), expected.begin() + i + 1, true);
        EXPECT_EQ(Playing(*sound), expected) << "after play " << i + 1;
    }
    // The last buffer was started last, so once it is half a second in, the others have been
    // playing at least as long.
    ASSERT_TRUE(WaitFor([&] { return Position(*sound, kBuffers - 1) >= 22050u; }));
    std::vector<std::uint32_t> before;
    for (int i = 0; i < kBuffers; ++i)
        before.push_back(Position(*sound, i));
    // A ninth sound while all eight play lands on one of them, which plays on undisturbed.
    ASSERT_EQ(sound->PlayWithVolume(-1200, 0, 0), S_OK);
    EXPECT_EQ(Playing(*sound), std::vector<bool>(kBuffers, true));
    for (int i = 0; i < kBuffers; ++i)
        EXPECT_GE(Position(*sound, i), before[static_cast<std::size_t>(i)]) << "buffer " << i;

    // Once one is stopped it is the free one.
    ASSERT_EQ(sound->StopBuffer(4), S_OK);
    ASSERT_EQ(sound->PlayWithVolume(0, 0, 0), S_OK);
    EXPECT_TRUE(sound->IsPlaying(4));
}

TEST_F(Sound, StopSoundStopsEveryBuffer)
{
    auto sound = Make(longTone);
    // Odd buffers loop and even ones play once, so both kinds are running when the sound is
    // stopped.
    for (int i = 0; i < kBuffers; ++i)
        ASSERT_EQ(sound->PlayOnBuffer(i, 0, i % 2 ? DSBPLAY_LOOPING : 0, 0), S_OK);
    EXPECT_EQ(sound->StopSound(), S_OK);
    EXPECT_EQ(Playing(*sound), std::vector<bool>(kBuffers, false));
    // Stopping a sound that is already silent succeeds too.
    EXPECT_EQ(sound->StopSound(), S_OK);
}

TEST_F(Sound, LoopingGoesOnAndAOneShotEndsAndPlaysAgain)
{
    auto sound = Make(Tone(0.5), 2);
    ASSERT_EQ(sound->PlayOnBuffer(0, 0, DSBPLAY_LOOPING, 0), S_OK);
    ASSERT_EQ(sound->PlayOnBuffer(1, 0, 0, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !sound->IsPlaying(1); }));
    // Buffer 0 started first and holds the same half second, so it would have ended by now as well
    // if it did not loop.
    EXPECT_TRUE(sound->IsPlaying(0));

    // A buffer that played to its end starts again (a stopped one would resume at its end and fall
    // silent at once).
    ASSERT_EQ(sound->PlayOnBuffer(1, 0, 0, 0), S_OK);
    EXPECT_TRUE(sound->IsPlaying(1));
    EXPECT_TRUE(WaitFor([&] { return !sound->IsPlaying(1); }));

    // Dropping the looping flag on a playing buffer lets it run out.
    ASSERT_EQ(sound->PlayOnBuffer(0, 0, 0, 0), S_OK);
    EXPECT_TRUE(WaitFor([&] { return !sound->IsPlaying(0); }));
}

TEST_F(Sound, TheDeviceSleepsInSilenceOnlyAndPlaysAgainAfterIt)
{
    auto sound = Make(longTone, 2);
    ASSERT_EQ(sound->PlayOnBuffer(0, 0, DSBPLAY_LOOPING, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Position(*sound, 0) > 0; }));
    // Counted while a sound plays, so the mixer thread is included. Later counts are compared with
    // this one: fewer means asleep, equal means awake.
    const int awake = Threads();
    // Longer than the silence that puts the device to sleep: a playing sound keeps it awake.
    std::this_thread::sleep_for(2s);
    const std::uint32_t later = Position(*sound, 0);
    EXPECT_TRUE(WaitFor([&] { return Position(*sound, 0) > later; }));
    EXPECT_EQ(Threads(), awake);

    ASSERT_EQ(sound->StopBuffer(0), S_OK);
    const std::uint32_t stoppedAt = Position(*sound, 0);
    ASSERT_TRUE(WaitFor([&] { return Threads() < awake; })) << "the mixer runs on in silence";
    // The position has to survive the mixer going away, not only the stop.
    EXPECT_EQ(Position(*sound, 0), stoppedAt);
    EXPECT_EQ(Playing(*sound), std::vector<bool>(2, false));

    // After the silence the stopped buffer continues where it stopped and a fresh one starts at the
    // beginning, and both are heard (their positions move).
    ASSERT_EQ(sound->PlayOnBuffer(0, 0, DSBPLAY_LOOPING, 0), S_OK);
    ASSERT_EQ(sound->PlayWithVolume(0, 0, 0), S_OK);
    EXPECT_EQ(Playing(*sound), std::vector<bool>(2, true));
    EXPECT_GE(Position(*sound, 0), stoppedAt);
    EXPECT_TRUE(WaitFor([&] { return Position(*sound, 0) > stoppedAt && Position(*sound, 1) > 0; }));
    EXPECT_EQ(Threads(), awake);
}

TEST_F(Sound, AOneShotThatEndedInTheSilencePlaysAgainFromTheStart)
{
    auto sound = Make(Tone(0.3), 1);
    ASSERT_EQ(sound->PlayOnBuffer(0, 0, 0, 0), S_OK);
    // Must be read while the 0.3 s tone still plays; once the mixer has gone the count would be
    // too low to detect its end.
    const int awake = Threads();
    ASSERT_TRUE(WaitFor([&] { return !sound->IsPlaying(0); }));
    ASSERT_TRUE(WaitFor([&] { return Threads() < awake; })) << "the mixer runs on in silence";

    ASSERT_EQ(sound->PlayWithVolume(0, 0, 0), S_OK);
    EXPECT_TRUE(sound->IsPlaying(0));
    // The limit is 8820 bytes, 0.2 s of sound, while the tone ends near 13230. A buffer resumed at
    // its end would lie above it.
    EXPECT_LT(Position(*sound, 0), 22050u * 4 / 10); // not resumed at its end
    EXPECT_TRUE(WaitFor([&] { return !sound->IsPlaying(0); }));
}

TEST_F(Sound, TooManyBuffersFailAndReleaseWhatWasMade)
{
    std::vector<std::uint8_t> image = Tone(0.1);
    // OpenAL keeps a fixed number of sources (256 here); a failure must hand back every one it took.
    {
        // The inner scope releases these 200 before the next attempt, since two such sets would
        // not fit in the 256 sources together.
        auto many = Make(image, 200);
        ASSERT_NE(many, nullptr);
    }
    std::unique_ptr<CSoundEffect> sound;
    HRESULT hr = device.CreateSoundFromMemory(&sound, image.data(), image.size(), 0, 100000);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(sound, nullptr);
    // Taking 200 of 256 sources leaves 56 spare, so this fails if the refused call held on to more
    // than that.
    auto again = Make(image, 200);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetNumBuffers(), 200);
}

TEST_F(Sound, ASoundOutlivesItsDevice)
{
    auto owned = std::make_unique<CSoundDevice>();
    ASSERT_EQ(owned->InitSoundDevice(DSSCL_PRIORITY, 2, 22050, 16), S_OK);
    std::unique_ptr<CSoundEffect> sound;
    ASSERT_EQ(owned->CreateSoundFromMemory(&sound, longTone.data(), longTone.size(), 0, 2), S_OK);
    // The device object goes first, so the sound has to hold by itself whatever it needs to keep
    // playing.
    owned.reset();
    ASSERT_EQ(sound->PlayOnBuffer(1, 0, 0, 0), S_OK);
    EXPECT_TRUE(WaitFor([&] { return Position(*sound, 1) > 0; }));
    EXPECT_EQ(sound->StopSound(), S_OK);
}

TEST_F(Sound, ReinitialisingKeepsOlderSoundsWorking)
{
    auto first = Make(longTone, 2);
    ASSERT_EQ(device.InitSoundDevice(DSSCL_PRIORITY, 2, 22050, 16), S_OK);
    // One sound from before the second initialisation and one from after it must both advance.
    auto second = Make(longTone, 2);
    ASSERT_EQ(first->PlayOnBuffer(0, 0, 0, 0), S_OK);
    ASSERT_EQ(second->PlayOnBuffer(0, 0, 0, 0), S_OK);
    EXPECT_TRUE(WaitFor([&] { return Position(*first, 0) > 0 && Position(*second, 0) > 0; }));
}

TEST_F(Sound, ManyThreadsPlayAndStopAtOnce)
{
    auto shared = Make(Tone(0.2));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 300; ++n) {
                // Threads start on different buffers and move along by one each turn, so they keep
                // meeting: with n = 1, thread 0 uses buffer 1 and thread 5 uses buffer 6.
                int buffer = (t + n) % kBuffers;
                bool ok = true;
                switch (n % 5) {
                case 0:
                    ok = SUCCEEDED(shared->PlayWithVolume(-1200, 0, 0));
                    break;
                case 1:
                    ok = SUCCEEDED(shared->PlayOnBuffer(buffer, 0, DSBPLAY_LOOPING, 0));
                    break;
                case 2:
                    ok = SUCCEEDED(shared->StopBuffer(buffer));
                    // Either answer is right here, as another thread may start or stop the buffer
                    // at any moment, so the result is dropped.
                    break;
                case 3:
                    (void)shared->IsPlaying(buffer);
                    break;
                case 4:
                    ok = SUCCEEDED(shared->StopSound());
                    break;
                }
                if (!ok)
                    ++failures;
            }
        });
    }
    // Sounds are made and released meanwhile, as a reload would.
    threads.emplace_back([&] {
        for (int n = 0; n < 20; ++n) {
            // Released at the end of each turn, possibly while its 220 frames are still playing.
            auto other = Make(Tone(0.01), 2);
            if (!other || FAILED(other->PlayWithVolume(0, 0, 0)))
                ++failures;
        }
    });
    // Joining comes before the final checks: only then is the failure count complete and can no
    // thread start a buffer again after StopSound.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared->StopSound(), S_OK);
    EXPECT_EQ(Playing(*shared), std::vector<bool>(kBuffers, false));
}

} // namespace
