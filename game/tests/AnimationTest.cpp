#include "core/play/Animation.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Seen
{
    int frame, x, y;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The frames one animation shows, in order, each once. Ticks of one delay, the first of half a
// delay, so that every later tick changes one frame. Stops when the animation is gone.
std::vector<int> Frames(CAnimationList& list, float delay, int maxTicks)
{
    std::vector<int> frames;
    auto record = [&] {
        list.ForEach([&](const Animation& a) {
            frames.push_back(a.frame);
            return S_OK;
        });
    };
    record();
    float dt = delay / 2;
    for (int tick = 0; tick < maxTicks && list.Count() > 0; ++tick) {
        if (list.UpdateAnimations(dt))
            record();
        dt = delay;
    }
    return frames;
}

TEST(Animations, EqualFirstAndLastFramesStartNothing)
{
    CAnimationList list;
    list.AddAnimation(0, 0, 0, 0, 3, 3, 0, 0.075f);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.UpdateAnimations(1.0f));
}

TEST(Animations, FrameSequences)
{
    struct Case
    {
        const char* what;
        int first, last, loops;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"small explosion", 0, 1, 0, {0, 1}},
        {"big explosion", 2, 6, 0, {2, 3, 4, 5, 6}},
        {"twice more from the start", 0, 1, 2, {0, 1, 0, 1, 0, 1}},
        // After its last reversal it plays on to the end it is heading for.
        {"back and forth, three reversals", 7, 10, -3, {7, 8, 9, 10, 9, 8, 7, 8, 9, 10, 9, 8, 7}},
        {"back and forth on two frames", 7, 8, -2, {7, 8, 7, 8}},
    };
    for (const Case& c : cases) {
        CAnimationList list;
        list.AddAnimation(0, 0, 0, 0, c.first, c.last, c.loops, 0.25f);
        EXPECT_EQ(Frames(list, 0.25f, 100), c.frames) << c.what;
        EXPECT_EQ(list.Count(), 0) << c.what;
    }
}

TEST(Animations, SmallExplosionTimesAndRemoval)
{
    CAnimationList list;
    list.AddAnimation(5, 6, 0, 0, 0, 1, 0, 0.075f);
    auto frame = [&] {
        int f = -1;
        list.ForEach([&](const Animation& a) {
            f = a.frame;
            return S_OK;
        });
        return f;
    };
    EXPECT_FALSE(list.UpdateAnimations(0.074f));
    EXPECT_EQ(frame(), 0);
    EXPECT_TRUE(list.UpdateAnimations(0.002f)); // 0.076 s: the second frame
    EXPECT_EQ(frame(), 1);
    EXPECT_FALSE(list.UpdateAnimations(0.072f)); // 0.148 s
    EXPECT_EQ(frame(), 1);
    EXPECT_TRUE(list.UpdateAnimations(0.003f)); // 0.151 s: the third change ends it
    EXPECT_EQ(list.Count(), 0);
}

TEST(Animations, ALongTickAdvancesSeveralFramesAndMoves)
{
    CAnimationList list;
    list.AddAnimation(100, 50, 4, -1, 7, 10, -34, 0.075f);
    ASSERT_TRUE(list.UpdateAnimations(0.075f * 3.5f));
    list.ForEach([](const Animation& a) {
        EXPECT_EQ((Seen{a.frame, a.x, a.y}), (Seen{10, 112, 47}));
        return S_OK;
    });
}

TEST(Animations, SplashAnimationReversesThirtyFourTimesThenEnds)
{
    CAnimationList list;
    list.AddAnimation(193, 468, 4, 0, 7, 10, -34, 0.075f);
    std::vector<int> frames = Frames(list, 0.075f, 1000);
    ASSERT_EQ(list.Count(), 0);
    int reversals = 0;
    for (std::size_t i = 2; i < frames.size(); ++i)
        reversals += (frames[i] - frames[i - 1]) != (frames[i - 1] - frames[i - 2]);
    EXPECT_EQ(reversals, 34);
    EXPECT_EQ(frames.size(), 4u + 34u * 3u);
    EXPECT_EQ(frames.back(), 10); // after an even number of reversals it ends going forward
}

TEST(Animations, NewestFirstAndRemoval)
{
    CAnimationList list;
    for (int i = 0; i < 4; ++i)
        list.AddAnimation(i, 0, 0, 0, 0, 1, 0, 1.0f);
    std::vector<int> order;
    Animation* second = nullptr;
    list.ForEach([&](const Animation& a) {
        order.push_back(a.x);
        if (a.x == 2)
            second = const_cast<Animation*>(&a);
        return S_OK;
    });
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
    list.RemoveAnimation(second);
    EXPECT_EQ(list.Count(), 3);

    // A walk stops at its first failure.
    int visited = 0;
    EXPECT_EQ(list.ForEach([&](const Animation&) { return ++visited == 2 ? E_FAIL : S_OK; }), E_FAIL);
    EXPECT_EQ(visited, 2);

    list.RemoveAllAnimations();
    EXPECT_EQ(list.Count(), 0);
    list.RemoveAnimation(nullptr);
    list.AddAnimation(0, 0, 0, 0, 0, 1, 0, 1.0f); // the emptied ring still takes new ones
    EXPECT_EQ(list.Count(), 1);
}

TEST(Animations, ADelayThatWouldNeverCatchUpStillEnds)
{
    CAnimationList list;
    list.AddAnimation(0, 0, 0, 0, 0, 3, 0, -2.0f);
    list.UpdateAnimations(0.01f);
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
