/*
 * Checks the keyboard at three levels: the translation of single events to scan codes, the state
 * and change count of a Keyboard fed by hand, and a real window whose events reach it through
 * WatchWindow. The first two build their events directly and need no window. The last depends on
 * the platform granting activation, so it waits for that before reading.
 */
#include "keyboard/Keyboard.h"

#include "keyboard/KeyboardWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// With nativeScanCode left at 0 the event takes the Qt key path of ScanCodeOf.
QKeyEvent Key(QEvent::Type type, int key, std::uint32_t nativeScanCode = 0, bool autoRepeat = false,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QKeyEvent(type, key, modifiers, nativeScanCode, 0, 0, QString(), autoRepeat);
}

// Also checks that the keyboard is acquired. After a failed read the result is 0, as GetState
// clears the buffer.
std::uint8_t StateOf(Keyboard& keyboard, std::uint8_t code)
{
    std::uint8_t state[256];
    EXPECT_EQ(keyboard.GetState(state), S_OK);
    return state[code];
}

TEST(KeyboardScanCodes, QtKeysMapToTheirPlaceOnTheKeyboard)
{
    struct Case
    {
        int key;
        bool keypad;
        std::uint8_t code;
    };
    // The digits and function keys include both ends of their computed ranges, and 0, which is
    // handled apart from 1 to 9. Exclam has no place of its own in the Qt table and gives 0.
    const Case cases[] = {
        {Qt::Key_Up, false, DIK_UP},         {Qt::Key_Down, false, DIK_DOWN},
        {Qt::Key_Left, false, DIK_LEFT},     {Qt::Key_Right, false, DIK_RIGHT},
        {Qt::Key_Space, false, DIK_SPACE},   {Qt::Key_P, false, DIK_P},
        {Qt::Key_Pause, false, DIK_PAUSE},   {Qt::Key_M, false, DIK_M},
        {Qt::Key_I, false, DIK_I},           {Qt::Key_Escape, false, DIK_ESCAPE},
        {Qt::Key_A, false, DIK_A},           {Qt::Key_Z, false, DIK_Z},
        {Qt::Key_1, false, DIK_1},           {Qt::Key_9, false, DIK_9},
        {Qt::Key_0, false, DIK_0},           {Qt::Key_8, true, DIK_NUMPAD8},
        {Qt::Key_Return, false, DIK_RETURN}, {Qt::Key_Enter, true, DIK_NUMPADENTER},
        {Qt::Key_F1, false, DIK_F1},         {Qt::Key_F10, false, DIK_F10},
        {Qt::Key_F12, false, DIK_F12},       {Qt::Key_Minus, true, DIK_SUBTRACT},
        {Qt::Key_Delete, false, DIK_DELETE}, {Qt::Key_Exclam, false, 0},
    };
    for (const Case& c : cases) {
        QKeyEvent event =
            Key(QEvent::KeyPress, c.key, 0, false, c.keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(Keyboard::ScanCodeOf(event), c.code) << std::hex << c.key;
    }
}

TEST(KeyboardScanCodes, NativeKeyCodesWinOverTheLayoutsKey)
{
    struct Case
    {
        std::uint32_t native;
        int key;
        std::uint8_t code;
    };
    // Native codes are 8 above the evdev ones: 111 becomes 103, which is DIK_UP. In most rows both
    // paths agree; the Z, Exclam and keypad 8 rows show which one wins.
    const Case cases[] = {
        {9, Qt::Key_Escape, DIK_ESCAPE},
        {111, Qt::Key_Up, DIK_UP},
        {113, Qt::Key_Left, DIK_LEFT},
        {65, Qt::Key_Space, DIK_SPACE},
        {29, Qt::Key_Z, DIK_Y},        // the key in Y's place, whatever the layout calls it
        {10, Qt::Key_Exclam, DIK_1},   // shifted digit
        {80, Qt::Key_Up, DIK_NUMPAD8}, // keypad 8 without NumLock
        {104, Qt::Key_Enter, DIK_NUMPADENTER},
        {127, Qt::Key_Pause, DIK_PAUSE},
        {133, Qt::Key_Meta, DIK_LWIN},
        {8 + 200, Qt::Key_M, DIK_M}, // a code the table lacks: the Qt key decides
        {5, Qt::Key_I, DIK_I},       // not an XKB key code
    };
    for (const Case& c : cases) {
        QKeyEvent event = Key(QEvent::KeyPress, c.key, c.native);
        EXPECT_EQ(Keyboard::ScanCodeOf(event), c.code) << c.native;
    }
}

// Starts each test active, and so acquired: presses would be ignored and StateOf would fail
// otherwise.
class ActiveKeyboard : public testing::Test
{
  protected:
    Keyboard keyboard;
    void SetUp() override { keyboard.SetActive(true); }
    void Send(QEvent::Type type, int key, bool autoRepeat = false)
    {
        keyboard.HandleKeyEvent(Key(type, key, 0, autoRepeat));
    }
};

TEST_F(ActiveKeyboard, KeysAreDownFromPressToReleaseAndRepeatsChangeNothing)
{
    Send(QEvent::KeyPress, Qt::Key_Up);
    Send(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(StateOf(keyboard, DIK_UP), 0x80);
    EXPECT_EQ(StateOf(keyboard, DIK_SPACE), 0x80);
    EXPECT_EQ(StateOf(keyboard, DIK_DOWN), 0);

    // Auto-repeat comes as release and press pairs while the key stays held.
    Send(QEvent::KeyRelease, Qt::Key_Up, true);
    // Had the repeat's release been taken, this byte would be 0 although the key is still held.
    EXPECT_EQ(StateOf(keyboard, DIK_UP), 0x80);
    Send(QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_EQ(StateOf(keyboard, DIK_UP), 0);
    // A repeat cannot press a key either, even one that is up.
    Send(QEvent::KeyPress, Qt::Key_Up, true);
    EXPECT_EQ(StateOf(keyboard, DIK_UP), 0);
    EXPECT_EQ(StateOf(keyboard, DIK_SPACE), 0x80);

    // The press a shortcut takes arrives as ShortcutOverride only.
    Send(QEvent::ShortcutOverride, Qt::Key_P);
    EXPECT_EQ(StateOf(keyboard, DIK_P), 0x80);
}

TEST_F(ActiveKeyboard, ReadsFailWhileTheWindowIsInactiveAndStartClearAfterwards)
{
    Send(QEvent::KeyPress, Qt::Key_Left);
    keyboard.SetActive(false);

    std::uint8_t state[256];
    // Filled with a value other than 0, so that counting 256 zeros proves the failed read cleared
    // the whole buffer.
    std::fill(std::begin(state), std::end(state), 0xEE);
    EXPECT_EQ(keyboard.GetState(state), DIERR_INPUTLOST);
    EXPECT_EQ(std::count(std::begin(state), std::end(state), 0), 256);
    // The loss is reported by one read only; the next gets the lasting error.
    EXPECT_EQ(keyboard.GetState(state), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard.Acquire(), DIERR_OTHERAPPHASPRIO);

    Send(QEvent::KeyPress, Qt::Key_Right); // not seen while inactive
    keyboard.SetActive(true);
    // SetActive(true) has acquired the keyboard already, and acquiring again still succeeds.
    EXPECT_EQ(keyboard.Acquire(), S_OK);
    // Left was down when the window was lost and was never released, so only the clearing in
    // SetActive explains a 0 here.
    EXPECT_EQ(StateOf(keyboard, DIK_LEFT), 0);
    EXPECT_EQ(StateOf(keyboard, DIK_RIGHT), 0);
}

TEST_F(ActiveKeyboard, CountsTheChangesAReadWouldShowAndNothingElse)
{
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool changes;
    };
    // The steps run in order on one keyboard and each relies on what the earlier ones left. The
    // second press changes nothing because Up is still down, and the release changes something for
    // the same reason.
    const Step steps[] = {
        {"press", [&] { Send(QEvent::KeyPress, Qt::Key_Up); }, true},
        {"the same press again", [&] { Send(QEvent::KeyPress, Qt::Key_Up); }, false},
        {"auto-repeat", [&] { Send(QEvent::KeyRelease, Qt::Key_Up, true); }, false},
        {"release", [&] { Send(QEvent::KeyRelease, Qt::Key_Up); }, true},
        {"release of a key not down", [&] { Send(QEvent::KeyRelease, Qt::Key_Down); }, false},
        {"losing the window", [&] { keyboard.SetActive(false); }, true},
        {"press while inactive", [&] { Send(QEvent::KeyPress, Qt::Key_Left); }, false},
        {"acquire while inactive", [&] { keyboard.Acquire(); }, false},
        {"the window back", [&] { keyboard.SetActive(true); }, true},
        {"acquire when acquired", [&] { keyboard.Acquire(); }, false},
    };
    // The hook sees the state before the change.
    int hooked = 0;
    std::uint8_t upBefore = 0;
    // Reading inside the hook is fine, as GetState never calls the hook itself. The read does use
    // up a pending loss: when the window comes back, it is the hook that gets DIERR_INPUTLOST.
    keyboard.SetBeforeChange([&] {
        ++hooked;
        std::uint8_t state[256] = {};
        keyboard.GetState(state);
        upBefore = state[DIK_UP];
    });
    for (const Step& step : steps) {
        const std::uint32_t before = keyboard.Changes();
        const int hookedBefore = hooked;
        step.act();
        // Both the counter and the hook are checked, since a change must move the two together.
        EXPECT_EQ(keyboard.Changes() != before, step.changes) << step.what;
        EXPECT_EQ(hooked != hookedBefore, step.changes) << step.what;
        // Made a std::string so that the text is compared and not the pointers. At this step the
        // hook must have read 0x80, because the byte is cleared only after it returns.
        if (step.what == std::string("release")) {
            EXPECT_EQ(upBefore, 0x80) << "the hook runs before the release";
        }
    }
}

TEST(Keyboard, ANewKeyboardReadsNothingUntilItsWindowIsActive)
{
    Keyboard keyboard;
    std::uint8_t state[256];
    // Not DIERR_INPUTLOST, since nothing was acquired that could be lost.
    EXPECT_EQ(keyboard.GetState(state), DIERR_NOTACQUIRED);
    keyboard.SetActive(true);
    EXPECT_EQ(keyboard.GetState(state), S_OK);
}

TEST(KeyboardWindow, FollowsTheWindowsKeysAndActivation)
{
    QWidget window;
    auto* child = new QWidget(&window); // the game's view
    // Lets the child take the focus, so that keys go to it and not straight to the window.
    child->setFocusPolicy(Qt::StrongFocus);
    auto* pause = new QAction(&window);
    pause->setShortcut(Qt::Key_P);
    window.addAction(pause);
    int paused = 0;
    QObject::connect(pause, &QAction::triggered, [&] { ++paused; });
    QWidget other;

    // Declared after the windows, so it is destroyed before them and takes its event filter along.
    Keyboard keyboard;
    // Watching starts before the window is shown, so the activation below has to arrive as an
    // event.
    WatchWindow(keyboard, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(keyboard.IsActive());
    child->setFocus();

    QTest::keyPress(child, Qt::Key_Space);
    EXPECT_EQ(StateOf(keyboard, DIK_SPACE), 0x80);
    QTest::keyRelease(child, Qt::Key_Space);
    EXPECT_EQ(StateOf(keyboard, DIK_SPACE), 0);

    // The menu's accelerator works, and the game still sees the key down.
    QTest::keyPress(child, Qt::Key_P);
    // The filter lets the event through, so the shortcut still fires.
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(StateOf(keyboard, DIK_P), 0x80);
    QTest::keyRelease(child, Qt::Key_P);

    // Keys typed into another window are not the game's.
    other.show();
    QTest::keyPress(&other, Qt::Key_M);
    EXPECT_EQ(StateOf(keyboard, DIK_M), 0);

    // Up is left held while the activation moves to the other window.
    QTest::keyPress(child, Qt::Key_Up);
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(keyboard.IsActive());
    std::uint8_t state[256];
    // This is the first read since the loss, so it gets the error that is reported once.
    EXPECT_EQ(keyboard.GetState(state), DIERR_INPUTLOST);
}

} // namespace
