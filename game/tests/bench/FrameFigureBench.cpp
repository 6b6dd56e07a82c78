// The frame figure: the world's frame of the densest view drawn whole (8-pixel tiles, 300 objects
// in view, 8 tanks, 100 missiles, 20 animation frames, the view onto the back buffer) beside a plain
// keyed-blit loop over the same blits on bare pixel arrays, written here; the same frame when the
// level holds 65535 objects, the same 300 of them in view; and the frame as the game draws it when
// nothing moved, beside the whole one. Prints each figure, its baseline and the ratio on one line.
// Goals: at most 1.3x the plain loop, and at most 1.1x with 65535 objects.
//
// The machine is shared: each figure is the median of many rounds, in which every subject runs a
// few frames in turn on the thread's own CPU time, the thread held on one CPU.
#include "BenchFigures.h"
#include "GameBenchSupport.h"
#include "core/app/Render.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 30;
constexpr int kInView = 300;
constexpr int kTanks = 8;
constexpr int kMissiles = 100;
constexpr int kAnimations = 20;

int PictureWidth(int p)
{
    return 24 + p;
}
int PictureHeight(int p)
{
    return 16 + p;
}
bool PictureKeyed(int p)
{
    return p % 2 != 0;
}
int ObjectX(int i)
{
    return (i * 37) % 480;
}
int ObjectY(int i)
{
    return (i * 91) % 480;
}

// The densest view at the origin, and `objects - 300` more objects far from it.
test::TestLevel Level(int objects)
{
    test::TestLevel level = bench::SmallTileLevel(255, 0x010203u);
    for (int p = 0; p < kPictures; ++p)
        level.objectPictures.push_back({3, static_cast<std::uint8_t>(PictureKeyed(p)),
                                        test::BmpPicture(PictureWidth(p), PictureHeight(p), 0xFF0000)});
    for (int i = 0; i < objects; ++i) {
        const auto picture = static_cast<std::uint16_t>(i % kPictures);
        if (i < kInView)
            level.objects.push_back({picture, ObjectX(i), ObjectY(i)});
        else // spread over the level from 1024 on: never in the view at the origin
            level.objects.push_back({picture, 1024 + (i * 7919) % 1000, 1024 + (i * 104729) % 1000});
    }
    level.version = 0x102;
    return level;
}

struct Tank
{
    int x, y;
};
Tank TankAt(int t)
{
    return {40 + t * 55, 60 + t * 50};
}
int MissileX(int m)
{
    return (m * 53) % 508;
}
int MissileY(int m)
{
    return (m * 29) % 508;
}
int AnimationX(int a)
{
    return (a * 97) % 470;
}
int AnimationY(int a)
{
    return (a * 41) % 470;
}

// A frame of the world as the game draws it; `whole`: drawn afresh from the tiles up.
void DrawFrame(CWorld& world, bool whole, HRESULT& hr)
{
    if (whole)
        world.InvalidateView();
    hr |= world.DrawLevel();
    for (int t = 0; t < kTanks; ++t) {
        TankData tank;
        tank.slot = t;
        tank.direction = static_cast<std::uint32_t>(t * 4);
        tank.x = TankAt(t).x;
        tank.y = TankAt(t).y;
        tank.stateFlags = 0;
        hr |= world.DrawTank(tank);
    }
    for (int m = 0; m < kMissiles; ++m)
        hr |= world.DrawMissile(m % 8, MissileX(m), MissileY(m));
    for (int a = 0; a < kAnimations; ++a)
        hr |= world.DrawAnimation(AnimationX(a), AnimationY(a), a % kAnimationFrameCount);
    hr |= world.PresentView();
}

// ---- The plain loop: the same blits, clipped to the view, between bare arrays ----

struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> p;
};

Pixels Filled(int w, int h, std::uint32_t inside, bool border)
{
    Pixels s{w, h, std::vector<std::uint32_t>(std::size_t(w) * h, inside)};
    if (border) // a black edge, as the sprites have, for the key to skip
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                    s.p[std::size_t(y) * w + x] = 0;
    return s;
}

struct PlainBlit
{
    const Pixels* src;
    int x, y; // in the target; the source is cut where the target ends
    bool keyed;
};

void Blit(Pixels& dst, const PlainBlit& b)
{
    const int w = std::min(b.src->width, dst.width - b.x), h = std::min(b.src->height, dst.height - b.y);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* in = &b.src->p[std::size_t(y) * b.src->width];
        std::uint32_t* out = &dst.p[std::size_t(b.y + y) * dst.width + b.x];
        for (int x = 0; x < w; ++x)
            if (!b.keyed || (in[x] & 0xFFFFFFu) != 0)
                out[x] = in[x];
    }
}

struct PlainFrame
{
    Pixels view = Filled(kViewSize, kViewSize, 0, false), back = Filled(800, 600, 0, false);
    std::vector<Pixels> tiles, pictures;
    Pixels tank = Filled(52, 52, 0x00FF00, true), missile = Filled(4, 4, 0x00FF00, true),
           animation = Filled(40, 40, 0x00FF00, true);
    std::vector<PlainBlit> blits;

    PlainFrame()
    {
        for (int i = 0; i < 255; ++i)
            tiles.push_back(Filled(8, 8, 0x010203u * static_cast<std::uint32_t>(i), false));
        for (int p = 0; p < kPictures; ++p)
            pictures.push_back(Filled(PictureWidth(p), PictureHeight(p), 0xFF0000, PictureKeyed(p)));
        for (int r = 0; r < kViewSize / 8; ++r)
            for (int c = 0; c < kViewSize / 8; ++c)
                blits.push_back({&tiles[std::size_t(r * 255 + c) % 255], c * 8, r * 8, false});
        for (int i = 0; i < kInView; ++i)
            blits.push_back(
                {&pictures[std::size_t(i % kPictures)], ObjectX(i), ObjectY(i), PictureKeyed(i % kPictures)});
        for (int t = 0; t < kTanks; ++t)
            blits.push_back({&tank, TankAt(t).x, TankAt(t).y, true});
        for (int m = 0; m < kMissiles; ++m)
            blits.push_back({&missile, MissileX(m), MissileY(m), true});
        for (int a = 0; a < kAnimations; ++a)
            blits.push_back({&animation, AnimationX(a), AnimationY(a), true});
    }

    void Draw()
    {
        for (const PlainBlit& b : blits)
            Blit(view, b);
        Blit(back, {&view, 8, 8, false});
        benchmark::DoNotOptimize(back.p.data());
        benchmark::ClobberMemory();
    }
};

// Milliseconds of CPU time per run of `once`, `count` runs in a row.
double TimeOf(const std::function<void()>& once, int count)
{
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < count; ++i)
        once();
    return (ThreadCpuSeconds() - start) * 1000.0 / count;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 61;
    constexpr int kFramesPerRound = 10;
    // One CPU for the whole run: a thread moved between CPUs starts again with cold caches.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);

    bench::DrawnWorld dense, crowded;
    if (!dense.Load(Level(kInView)) || !crowded.Load(Level(65535))) {
        std::fprintf(stderr, "game_frame_figure: set-up failed\n");
        return 1;
    }
    PlainFrame plain;
    HRESULT hr = S_OK;
    struct Subject
    {
        const char* what;
        std::function<void()> once;
        std::vector<double> ms;
    };
    Subject subjects[] = {
        {"whole", [&] { DrawFrame(dense.world, true, hr); }, {}},
        {"plain", [&] { plain.Draw(); }, {}},
        {"crowded", [&] { DrawFrame(crowded.world, true, hr); }, {}},
        {"still", [&] { DrawFrame(dense.world, false, hr); }, {}},
    };
    for (Subject& subject : subjects)
        TimeOf(subject.once, kFramesPerRound); // warm the caches and the surfaces
    // Interleaved: each round runs every subject, starting with another one each time, so that a
    // spell of load on the machine falls on all of them alike.
    constexpr int kSubjects = sizeof subjects / sizeof subjects[0];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < kSubjects; ++i) {
            Subject& subject = subjects[(round + i) % kSubjects];
            subject.ms.push_back(TimeOf(subject.once, kFramesPerRound));
        }
    if (FAILED(hr)) {
        std::fprintf(stderr, "game_frame_figure: drawing failed\n");
        return 1;
    }
    const double whole = Median(subjects[0].ms), baseline = Median(subjects[1].ms);
    std::printf("%d rounds of %d frames each, CPU time, medians\n", rounds, kFramesPerRound);
    bench::PrintFigure("frame of the densest view, drawn whole", whole,
                       "a plain keyed-blit loop over the same blits", baseline, 1.3);
    bench::PrintFigure("the same frame, 65535 objects in the level", Median(subjects[2].ms), "300 objects",
                       whole, 1.1);
    bench::PrintFigure("the densest view when nothing moved, as the game draws it", Median(subjects[3].ms),
                       "the frame drawn whole", whole, 1.0);
    return 0;
}
