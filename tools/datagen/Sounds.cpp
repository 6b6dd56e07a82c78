#include "Sounds.h"

#include "DetMath.h"
#include "Encode.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

constexpr double kRate = kSampleRate;

int Samples(double seconds)
{
    return int(seconds * kRate + 0.5);
}

// Scales the sound so its loudest sample is peak.
void Normalise(std::vector<double>& s, double peak)
{
    double loudest = 0;
    for (double v : s)
        loudest = std::max(loudest, std::fabs(v));
    if (loudest > 0)
        for (double& v : s)
            v *= peak / loudest;
}

// A short linear fade at both ends, so a sound neither starts nor stops with a click.
void SoftenEnds(std::vector<double>& s, double seconds)
{
    const int n = std::min<int>(Samples(seconds), int(s.size()) / 2);
    for (int i = 0; i < n; ++i) {
        const double k = double(i) / n;
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
}

// Low-passed noise under a falling envelope, with a low rumble: explosions.
std::vector<double> Blast(double seconds, double decay, double rumbleHz, double rumble, std::uint32_t seed)
{
    std::vector<double> s(Samples(seconds));
    Lcg noise(seed);
    const double step = Exp(-decay / kRate);
    double env = 1, filtered = 0, phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / kRate;
        // The blast darkens as it dies away.
        const double cutoff = 0.08 + 0.4 * env;
        filtered += cutoff * (noise.Next() - filtered);
        phase += 2 * kPi * rumbleHz * (1 - 0.3 * t / seconds) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        s[i] = attack * env * (filtered + rumble * Sin(phase));
        env *= step;
    }
    SoftenEnds(s, 0.004);
    return s;
}

// A tone of a few harmonics under an attack and an exponential decay.
std::vector<double> Tone(double seconds, double hz, double endHz, double decay,
                         const std::vector<double>& harmonics)
{
    std::vector<double> s(Samples(seconds));
    const double step = Exp(-decay / kRate);
    double env = 1, phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / kRate;
        phase += 2 * kPi * (hz + (endHz - hz) * t / seconds) / kRate;
        double v = 0;
        for (std::size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * Sin(phase * double(h + 1));
        s[i] = std::min(1.0, t / 0.003) * env * v;
        env *= step;
    }
    SoftenEnds(s, 0.004);
    return s;
}

std::vector<double> Fire()
{
    std::vector<double> s(Samples(0.28));
    Lcg noise(3);
    const double step = Exp(-10.0 / kRate);
    double env = 1, phase = 0, filtered = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / kRate;
        // A sweep down from about 900 Hz to 180 Hz.
        phase += 2 * kPi * (180 + 720 * Exp(-t * 16)) / kRate;
        filtered += 0.3 * (noise.Next() - filtered);
        const double crack = t < 0.05 ? (1 - t / 0.05) : 0;
        s[i] = std::min(1.0, t / 0.002) * env * (Sin(phase) + 0.3 * Sin(2 * phase) + 0.8 * crack * filtered);
        env *= step;
    }
    SoftenEnds(s, 0.004);
    return s;
}

// Half a second that loops without a seam: every part repeats a whole number of times in it, and the
// throb falls to silence at the loop point, so the join is quiet however the player loops it.
std::vector<double> Engine()
{
    const int n = Samples(0.5);
    constexpr int cycles = 22; // 44 Hz
    constexpr int throbs = 6;  // 12 Hz
    std::vector<double> noise(n);
    Lcg g(4);
    for (double& v : noise)
        v = g.Next();
    // Low-pass the noise around the loop twice, so the filter's state at the end equals its start.
    std::vector<double> rumble(n);
    double state = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) {
            state += 0.12 * (noise[i] - state);
            rumble[i] = state;
        }
    std::vector<double> s(n);
    const double harmonics[4] = {1.0, 0.6, 0.35, 0.2};
    for (int i = 0; i < n; ++i) {
        const double base = 2 * kPi * cycles * double(i) / n;
        double v = 0;
        for (int h = 0; h < 4; ++h)
            v += harmonics[h] * Sin(base * (h + 1));
        const double throb = 0.5 - 0.5 * Cos(2 * kPi * throbs * double(i) / n);
        s[i] = throb * (v + 1.5 * rumble[i]);
    }
    return s;
}

// Four rising notes of a major chord, the last one held.
std::vector<double> Fanfare()
{
    const double notes[4] = {392.0, 493.88, 587.33, 783.99};
    std::vector<double> s;
    for (int k = 0; k < 4; ++k) {
        const std::vector<double> note =
            Tone(k < 3 ? 0.1 : 0.3, notes[k], notes[k], k < 3 ? 8 : 6, {1.0, 0.3, 0.1});
        s.insert(s.end(), note.begin(), note.end());
    }
    return s;
}

} // namespace

std::vector<std::vector<double>> SynthesiseSounds()
{
    std::vector<std::vector<double>> sounds(kSoundCount);
    sounds[0] = Blast(1.1, 3.8, 45, 0.35, 1);
    sounds[1] = Tone(0.12, 740, 740, 14, {1.0, 0.25});
    sounds[2] = Blast(0.4, 10, 70, 0.3, 2);
    sounds[3] = Fire();
    sounds[4] = Engine();
    sounds[5] = Tone(0.22, 640, 560, 16, {1.0, 0.0, 0.15});
    sounds[6] = Fanfare();
    const double peaks[kSoundCount] = {0.8, 0.45, 0.7, 0.6, 0.45, 0.5, 0.5};
    for (int i = 0; i < kSoundCount; ++i)
        Normalise(sounds[i], peaks[i]);
    return sounds;
}

} // namespace datagen
