/*
 * Runs a whole CGameApp against a fake window and a temporary copy of the game data, and checks
 * start-up, drawing, menu, settings and sounds. The fixture replaces the timer's source with its
 * own number, so game time moves only when Idle adds to it before making one idle pass. Tests that
 * need damaged data either change a file before the start or call a loader again on the running
 * app.
 */
#include "core/app/GameApp.h"

#include "FakeGameWindow.h"
#include "GameDataCopy.h"
#include "TempGameDir.h"
#include "WavFixture.h"
#include "clock/Timer.h"
#include "core/base/ByteIO.h"
#include "core/shell/Screen.h"
#include "display/DeviceContext.h"
#include "sound/SoundEffect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

class GameAppTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        test::CopyGameData(dir.Root() + "/Data");
        SetTimerSource([this] { return now; });
    }
    // The source given in SetUp captures this fixture, so it has to be taken out before the
    // fixture is destroyed.
    void TearDown() override { SetTimerSource({}); }

    // Starts the game as the program does once its window exists.
    void Start(CGameApp& app)
    {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(app.CreateMainWindow(window), S_OK) << InitStepName(app.FailedInitStep());
    }

    // One idle pass `seconds` after the previous one.
    void Idle(CGameApp& app, double seconds)
    {
        // The clock is moved first, so this pass already sees the added time.
        now += seconds;
        app.OnIdle();
    }

    // count is written as given and not compared with blocks, so the two have to agree for a valid
    // file.
    void WriteSounds(const std::vector<std::vector<std::uint8_t>>& blocks, std::uint32_t count)
    {
        CByteWriter out;
        out.U32(count);
        for (const auto& block : blocks) {
            out.U32(static_cast<std::uint32_t>(block.size()));
            out.Bytes(block);
        }
        dir.Write("Data/Sounds.dat", out.Take());
    }

    test::CTempGameDir dir;
    test::CFakeGameWindow window;
    double now = 100.0;
};

std::uint32_t Rgb(const QImage& image, int x, int y)
{
    // The top byte, alpha, is dropped so that pixels that differ only there compare as equal.
    return image.pixel(x, y) & 0xFFFFFFu;
}

TEST_F(GameAppTest, StartUpMakesEveryDeviceAndShowsTheLoadingTextFirst)
{
    CGameApp app;
    EXPECT_TRUE(app.IsInitializing());
    Start(app);
    EXPECT_FALSE(app.IsInitializing());
    EXPECT_EQ(app.FailedInitStep(), InitStep::None);
    EXPECT_GE(window.paints, 1);
    EXPECT_EQ(window.title, "Tredlok");
    ASSERT_NE(app.Screen(), nullptr);
    ASSERT_NE(app.ScorePanelSurface(), nullptr);
    EXPECT_EQ(app.ScorePanelSurface()->Width(), 264);
    EXPECT_EQ(app.ScorePanelSurface()->Height(), 448);
    EXPECT_TRUE(app.ScorePanelRedraw());
    for (int logo : {kSplashLogo, kCornerLogo}) {
        ASSERT_TRUE(app.Logo(logo).surface) << logo;
        EXPECT_EQ(app.Logo(logo).surface->Width(), LogoRect(logo).Width());
        EXPECT_EQ(app.Logo(logo).surface->Height(), LogoRect(logo).Height());
    }
    for (int i = 0; i < kSoundCount; ++i) {
        ASSERT_NE(app.GetSound(i), nullptr) << i;
        EXPECT_EQ(app.GetSound(i)->GetNumBuffers(), 8);
    }
    // The valid indices run from 0 to kSoundCount - 1; one step outside at either end gives null.
    EXPECT_EQ(app.GetSound(-1), nullptr);
    EXPECT_EQ(app.GetSound(kSoundCount), nullptr);
    EXPECT_NE(app.Peer(), nullptr);
    ASSERT_NE(app.GetKeyboard(), nullptr);
    EXPECT_EQ(window.keyboard, app.GetKeyboard());
}

TEST_F(GameAppTest, TheFirstIdlePassDrawsTheSplashIntoTheBackBuffer)
{
    CGameApp app;
    Start(app);
    Idle(app, 0.001);
    ASSERT_EQ(window.presents, 1);
    EXPECT_FALSE(app.LogoRedraw());

    const QImage& back = app.Screen()->BackBuffer()->Image();
    const QImage& logo = app.Logo(kSplashLogo).surface->Image();
    const display::RECT& at = LogoRect(kSplashLogo);
    int differing = 0, lit = 0;
    for (int y = 0; y < logo.height(); y += 3)
        for (int x = 0; x < logo.width(); x += 3) {
            differing += Rgb(back, at.left + x, at.top + y) != Rgb(logo, x, y);
            lit += Rgb(logo, x, y) != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 1000); // the picture and its texts were painted, not a black surface
    // These points lie around the logo and in the screen's corners, and the splash must leave them
    // black.
    for (auto [x, y] : {std::pair{0, 0}, {139, 300}, {660, 300}, {400, 99}, {400, 500}, {799, 599}})
        EXPECT_EQ(Rgb(back, x, y), 0u) << x << ", " << y;
    EXPECT_EQ(window.presented, back);

    // Frames follow every 0.033 s, and the logo is not drawn again until asked.
    Idle(app, 0.01);
    // 0.01 s is too short for a new frame; with the next 0.03 s the time since the first frame is
    // 0.04 s, past the 0.033 s step.
    EXPECT_EQ(window.presents, 1);
    Idle(app, 0.03);
    EXPECT_EQ(window.presents, 2);
}

TEST_F(GameAppTest, ADoubleClickOnTheSplashSpotStartsItsAnimation)
{
    CGameApp app;
    Start(app);
    Idle(app, 0.001);
    ASSERT_FALSE(app.LogoRedraw());
    // x = 193 is one pixel outside the spot and must do nothing; 194 is the first column inside
    // it.
    app.OnLButtonDblClk(193, 469);
    EXPECT_FALSE(app.LogoRedraw());
    EXPECT_EQ(app.Animations().Count(), 0);
    app.OnLButtonDblClk(194, 469);
    EXPECT_TRUE(app.LogoRedraw());
    EXPECT_EQ(app.Animations().Count(), 1);

    // Each frame change draws the logo again with the animation's frame on it.
    Idle(app, 0.04);
    // The logo's surface is kept for comparison: pixels of the back buffer that differ from it can
    // only come from the animation.
    const QImage bare = app.Logo(kSplashLogo).surface->Image();
    Idle(app, 0.04);
    EXPECT_FALSE(app.LogoRedraw());
    const QImage& back = app.Screen()->BackBuffer()->Image();
    const display::RECT& at = LogoRect(kSplashLogo);
    // Back buffer and logo have different origins, so the logo is read at x - at.left, y - at.top.
    int drawn = 0;
    for (int y = 468; y < 500 && y < at.bottom; ++y)
        for (int x = 193; x < 260; ++x)
            drawn += Rgb(back, x, y) != Rgb(bare, x - at.left, y - at.top);
    EXPECT_GT(drawn, 0);

    app.OnCommand(ID_GAME_DISCONNECT);
    EXPECT_EQ(app.Animations().Count(), 0);
}

TEST_F(GameAppTest, AnAnimationPastTheScreensEdgeIsCutNotAFailedFrame)
{
    CGameApp app;
    Start(app);
    // The positions cross the right and bottom edges, the left edge and the top edge; the last
    // lies wholly off the screen.
    for (auto [x, y] : {std::pair{790, 590}, {-20, 300}, {400, -30}, {5000, 5000}})
        app.Animations().AddAnimation(x, y, 0, 0, 7, 10, 0, 0.075f);
    app.SetLogoRedraw();
    EXPECT_EQ(app.RenderFrame(), S_OK);
}

TEST_F(GameAppTest, TheMenuIsGreyedWhileNotConnected)
{
    CGameApp app;
    Start(app);
    // The maps are compared whole, so a command that is missing or added fails the test as well as
    // a wrong state.
    const std::map<int, bool> expected = {
        {ID_GAME_CONNECT, true},      {ID_GAME_DISCONNECT, false}, {ID_GAME_PAUSE, false},
        {ID_GAME_SENDMESSAGE, false}, {ID_GAME_SHOWINFO, false},   {ID_GAME_ENDCURRENTGAME, false},
    };
    EXPECT_EQ(window.menu, expected); // Exit is never touched

    // A connect attempt that does not connect leaves it so, and can be tried again.
    app.OnCommand(ID_GAME_CONNECT);
    app.OnCommand(ID_GAME_CONNECT);
    EXPECT_FALSE(app.IsConnected());
    EXPECT_EQ(window.menu, expected);
    EXPECT_TRUE(app.LogoRedraw());
}

TEST_F(GameAppTest, ExitPostsTheQuitAndShutdownWritesTheSettings)
{
    {
        // The inner scope destroys the first app before the second is built. The constructor alone
        // reads the settings, as the second app is never started.
        CGameApp app;
        EXPECT_STREQ(app.Texts().playerName, "Tredlok Player");
        EXPECT_EQ(app.PreferredSettings(), DefaultGameSettings());
        Start(app);
        std::strcpy(app.Texts().playerName, "Zed");
        std::strcpy(app.Texts().levelName, "Canyon.tredloklevel");
        app.PreferredSettings().hitsToKill = 7;
        app.PreferredSettings().missileDelay = 1.0f / 124.0f;
        app.OnCommand(ID_GAME_EXIT);
        EXPECT_EQ(window.quits, std::vector<int>{0});
        ASSERT_EQ(app.Shutdown(), S_OK);
        EXPECT_EQ(app.Peer(), nullptr);
        EXPECT_EQ(app.GetSound(0), nullptr);
        EXPECT_TRUE(window.boxes.empty()); // an ordinary exit shows no box
    }
    CGameApp again;
    EXPECT_STREQ(again.Texts().playerName, "Zed");
    EXPECT_STREQ(again.Texts().levelName, "Canyon.tredloklevel");
    EXPECT_STREQ(again.Texts().sessionName, "Tredlok Game");
    EXPECT_EQ(again.PreferredSettings().hitsToKill, 7);
    // 1/124 is about 0.0080645, less than 0.000001 from the expected 0.008065, which leaves room
    // for rounding at the sixth decimal.
    EXPECT_NEAR(again.PreferredSettings().missileDelay, 0.008065f, 1e-6f);
}

TEST_F(GameAppTest, AMissingDataFileStopsTheStartUpAtItsStep)
{
    const struct
    {
        const char* file;
        InitStep step;
    } cases[] = {
        {"Sounds.dat", InitStep::LoadSounds},  {"Logos.dat", InitStep::LoadLogos},
        {"Tank5.dat", InitStep::TankPictures}, {"Missiles.dat", InitStep::Missiles},
        {"Masks.dat", InitStep::Masks},        {"Animations.dat", InitStep::Animations},
    };
    for (const auto& c : cases) {
        test::CTempGameDir other;
        // The second argument names the files left out of the copy, so each case lacks just one.
        test::CopyGameData(other.Root() + "/Data", {c.file});
        test::CFakeGameWindow otherWindow;
        CGameApp app;
        EXPECT_TRUE(FAILED(app.CreateMainWindow(otherWindow))) << c.file;
        EXPECT_EQ(app.FailedInitStep(), c.step) << c.file;
        // The step's name holds the file's name, except for the tanks, where one step loads
        // several files and only Tank is looked for. Comparing with a std::string compares text;
        // two char pointers would compare addresses.
        EXPECT_NE(
            std::string(InitStepName(c.step)).find(c.file == std::string("Tank5.dat") ? "Tank" : c.file),
            std::string::npos);
        EXPECT_TRUE(app.IsInitializing());
    }
}

// A damaged or missing tank file is named as every other data file is: the one that failed.
TEST_F(GameAppTest, AFailedTankFileIsNamed)
{
    for (const char* file : {"Tank1.dat", "Tank3.dat", "Tank7.dat"}) {
        SCOPED_TRACE(file);
        test::CTempGameDir other;
        test::CopyGameData(other.Root() + "/Data");
        // Five bytes hold the count and one byte more, too few for even the size of a first block.
        other.Write(std::string("Data/") + file, {0x05, 0x00, 0x00, 0x00, 0xFF});
        test::CFakeGameWindow otherWindow;
        CGameApp app;
        EXPECT_TRUE(FAILED(app.CreateMainWindow(otherWindow)));
        EXPECT_EQ(app.FailedInitStep(), InitStep::TankPictures);
        EXPECT_EQ(app.FailedInitText(), std::string("the tank pictures (Data/") + file + ")");
    }
}

// Settings that cannot be written are lost without a word to the player, but not without a line on
// standard error.
TEST_F(GameAppTest, SettingsThatCannotBeSavedAreReportedOnStandardError)
{
    CGameApp app;
    // std::string cannot be built from a null pointer, so XDG_CONFIG_HOME has to be set when this
    // runs.
    Start(app);
    // The settings' folder becomes a plain file: nothing can be created there.
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillmoor";
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";
    // Capturing starts after the start-up and ends before the checks, so only what Shutdown prints
    // is counted.
    testing::internal::CaptureStderr();
    app.Shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    // The plain file would keep a later app from creating its settings folder here.
    std::filesystem::remove(folder);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Tredlok: the settings could not be saved"), std::string::npos) << err;
    EXPECT_TRUE(window.boxes.empty());
}

// The colours found in a band of rows of the back buffer.
std::set<std::uint32_t> ColoursIn(const QImage& image, const display::RECT& band)
{
    std::set<std::uint32_t> colours;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = band.left; x < band.right; ++x)
            colours.insert(Rgb(image, x, y));
    return colours;
}

TEST_F(GameAppTest, TheScorePanelHasARowForEachActivePlayerInItsColour)
{
    CGameApp app;
    Start(app);
    const COLORREF red = CPlayerColors::GetColor(1), green = CPlayerColors::GetColor(2);
    // The roster's lock is held from just before Insert to the end of the lambda, so it is free
    // again when the panel is drawn.
    const auto add = [&](DPNID id, const char* name, bool active, COLORREF colour) {
        CPlayer* p = CPlayer::Create(id, name, false, false, colour);
        p->active = active;
        p->tank.colour = colour;
        std::lock_guard players(app.Roster().Lock());
        app.Roster().Insert(p);
    };
    add(1, "Old", true, red);
    add(2, "Gone", false, CPlayerColors::GetColor(3));
    add(3, "New", true, green);
    app.SetScorePanelRedraw();
    ASSERT_EQ(app.DrawScorePanel(), S_OK);
    EXPECT_FALSE(app.ScorePanelRedraw());

    const QImage& back = app.Screen()->BackBuffer()->Image();
    // Rows are 42 pixels high and start every 56 pixels: row 1 covers y from 200 up to 242.
    const auto row = [](int k) { return display::RECT{528, 144 + 56 * k, 792, 144 + 56 * k + 42}; };
    // Newest first: the green player's row, then the red one's; the inactive one has none.
    EXPECT_EQ(ColoursIn(back, row(0)).count(display::ToPixel(green)), 1u);
    EXPECT_EQ(ColoursIn(back, row(0)).count(display::ToPixel(red)), 0u);
    EXPECT_EQ(ColoursIn(back, row(1)).count(display::ToPixel(red)), 1u);
    // With two active players the third band must hold nothing but black.
    EXPECT_EQ(ColoursIn(back, row(2)), (std::set<std::uint32_t>{0u}));
}

// ---- Sounds ----

std::vector<std::uint8_t> LongTone()
{
    soundtest::WavSpec spec;
    // Five seconds of sound, so that it is still playing when the test looks.
    spec.frames = spec.rate * 5;
    return soundtest::MakeWav(spec);
}

TEST_F(GameAppTest, SoundsDatMustHoldSevenWholeEntries)
{
    CGameApp app;
    Start(app);
    CSoundEffect* before = app.GetSound(0);
    const std::vector<std::uint8_t> tone = soundtest::MakeWav({});
    const std::vector<std::vector<std::uint8_t>> seven(7, tone);

    WriteSounds(std::vector(6, tone), 6);
    EXPECT_EQ(app.LoadSounds(), E_FAIL);
    WriteSounds(std::vector(8, tone), 8);
    EXPECT_EQ(app.LoadSounds(), E_FAIL);
    WriteSounds(seven, 7);
    {
        // The last entry claims more bytes than the file holds.
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(dir.Root() + "/Data/Sounds.dat", bytes));
        bytes.resize(bytes.size() - 1);
        dir.Write("Data/Sounds.dat", bytes);
    }
    EXPECT_EQ(app.LoadSounds(), E_FAIL);
    // A refused file leaves the sounds as they were.
    EXPECT_EQ(app.GetSound(0), before);
}

TEST_F(GameAppTest, ABadWaveLeavesOnlyItsIndexSilent)
{
    CGameApp app;
    Start(app);
    std::vector<std::vector<std::uint8_t>> blocks(7, soundtest::MakeWav({}));
    // Both bad blocks are whole entries, so the file itself is accepted: one has the RIFF tag but
    // ends after seven bytes, the other is empty.
    blocks[2] = {'R', 'I', 'F', 'F', 1, 2, 3};
    blocks[5].clear();
    WriteSounds(blocks, 7);
    ASSERT_EQ(app.LoadSounds(), S_OK);
    for (int i = 0; i < kSoundCount; ++i)
        EXPECT_EQ(app.GetSound(i) != nullptr, i != 2 && i != 5) << i;
    app.StopAllSounds(); // empty indices are skipped
}

TEST_F(GameAppTest, NineExplosionsShareEightBuffersAndStoppingKeepsThePlace)
{
    // The file has to be written before the start-up, which loads the sounds.
    WriteSounds(std::vector(7, LongTone()), 7);
    CGameApp app;
    Start(app);
    CSoundEffect* explosion = app.GetSound(kSoundBigExplosion);
    ASSERT_NE(explosion, nullptr);
    // Eight buffers are busy after eight calls, so the ninth has to take one that is already
    // playing, and must still succeed.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(explosion->PlayWithVolume(kVolumeOthers, 0, 0), S_OK);
    for (int b = 0; b < 8; ++b)
        EXPECT_TRUE(explosion->IsPlaying(b)) << b;
    EXPECT_EQ(explosion->PlayOnBuffer(8, kVolumeOwn, 0, 0), E_FAIL);
    EXPECT_EQ(explosion->StopBuffer(-1), E_FAIL);

    CSoundEffect* engine = app.GetSound(kSoundEngine);
    // Looping keeps the engine from ending by itself, so that only StopAllSounds can silence it.
    ASSERT_EQ(engine->PlayOnBuffer(3, kVolumeOwn, DSBPLAY_LOOPING, 0), S_OK);
    std::uint32_t position = 0;
    // Playback runs in real time and not on the test's clock, so this waits until the position
    // moves and gives up after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (position == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        engine->GetPlayPosition(3, &position);
    }
    ASSERT_GT(position, 0u);

    app.StopAllSounds();
    for (int s = 0; s < kSoundCount; ++s)
        for (int b = 0; b < 8; ++b)
            EXPECT_FALSE(app.GetSound(s)->IsPlaying(b)) << s << "/" << b;
    std::uint32_t stoppedAt = 0;
    engine->GetPlayPosition(3, &stoppedAt);
    // A stop that rewound would give 0 here; the position may only have moved on between the two
    // readings.
    EXPECT_GE(stoppedAt, position);
}

} // namespace
