/*
 * Turns key events into a table of 256 key bytes and decides whether a read may see it. An event
 * is first translated to a scan code, from its native code if that is known and otherwise from its
 * Qt key, and the byte at that index then becomes 0x80 or 0. Activation, acquisition and a pending
 * loss are kept as flags beside the table. Whatever alters the table or the activation calls
 * Changing() first, so the hook still reads the old state.
 */
#include "keyboard/Keyboard.h"

#include <QKeyEvent>
#include <algorithm>
#include <cstring>

namespace {

// Linux input key codes (XKB key codes less 8) beyond the main block, which the set-1 scan codes
// number the same way (1 to 83).
std::uint8_t ScanCodeOfEvdev(std::uint32_t code)
{
    // Space, for example, is 57 in both numberings, so an XKB code of 65 arrives here as 57 and is
    // returned unchanged.
    if (code >= 1 && code <= 83)
        return static_cast<std::uint8_t>(code);
    switch (code) {
    case 86:
        return DIK_OEM_102;
    case 87:
        return DIK_F11;
    case 88:
        return DIK_F12;
    case 96:
        return DIK_NUMPADENTER;
    case 97:
        return DIK_RCONTROL;
    case 98:
        return DIK_DIVIDE;
    case 99:
        return DIK_SYSRQ;
    case 100:
        return DIK_RMENU;
    case 102:
        return DIK_HOME;
    case 103:
        return DIK_UP;
    case 104:
        return DIK_PRIOR;
    case 105:
        return DIK_LEFT;
    case 106:
        return DIK_RIGHT;
    case 107:
        return DIK_END;
    case 108:
        return DIK_DOWN;
    case 109:
        return DIK_NEXT;
    case 110:
        return DIK_INSERT;
    case 111:
        return DIK_DELETE;
    case 119:
        return DIK_PAUSE;
    case 125:
        return DIK_LWIN;
    case 126:
        return DIK_RWIN;
    case 127:
        return DIK_APPS;
    // 0 means no entry and sends ScanCodeOf on to the Qt key.
    default:
        return 0;
    }
}

// The key must lie between Key_A and Key_Z, as the index is not checked here. A table is needed
// because DIK codes follow the keyboard's rows, not the alphabet.
std::uint8_t ScanCodeOfLetter(int key)
{
    static const std::uint8_t kLetters[26] = {
        DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M,
        DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z,
    };
    return kLetters[key - Qt::Key_A];
}

// From the Qt key, for events without a native scan code (the offscreen platform, synthesized
// events): the key's place on a US keyboard.
std::uint8_t ScanCodeOfQtKey(int key, bool keypad)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return ScanCodeOfLetter(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Keypad codes run by rows with 7, 8, 9 first, so they cannot be computed from the digit.
        static const std::uint8_t kKeypad[10] = {DIK_NUMPAD0, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3,
                                                 DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7,
                                                 DIK_NUMPAD8, DIK_NUMPAD9};
        int digit = key - Qt::Key_0;
        if (keypad)
            return kKeypad[digit];
        // The row runs from 1 to 9 and then 0: digit 9 gives DIK_1 + 8, while 0 put through the
        // same sum would give DIK_ESCAPE.
        return digit == 0 ? DIK_0 : static_cast<std::uint8_t>(DIK_1 + digit - 1);
    }
    // Only F1 to F10 have consecutive codes; F11 and F12 lie elsewhere and have their own cases
    // below.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10)
        return static_cast<std::uint8_t>(DIK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape:
        return DIK_ESCAPE;
    case Qt::Key_Minus:
        return keypad ? DIK_SUBTRACT : DIK_MINUS;
    case Qt::Key_Equal:
        return DIK_EQUALS;
    case Qt::Key_Backspace:
        return DIK_BACK;
    case Qt::Key_Tab:
    // Qt reports Tab with Shift held as Backtab. Both must reach the same byte, or letting go of
    // Shift before Tab would leave Tab down.
    case Qt::Key_Backtab:
        return DIK_TAB;
    case Qt::Key_BracketLeft:
        return DIK_LBRACKET;
    case Qt::Key_BracketRight:
        return DIK_RBRACKET;
    case Qt::Key_Return:
        return DIK_RETURN;
    case Qt::Key_Enter:
        return DIK_NUMPADENTER;
    // The Qt key does not tell left from right, so Control, Shift, Alt and Meta count as the left
    // one.
    case Qt::Key_Control:
        return DIK_LCONTROL;
    case Qt::Key_Semicolon:
        return DIK_SEMICOLON;
    case Qt::Key_Apostrophe:
        return DIK_APOSTROPHE;
    case Qt::Key_QuoteLeft:
        return DIK_GRAVE;
    case Qt::Key_Shift:
        return DIK_LSHIFT;
    case Qt::Key_Backslash:
        return DIK_BACKSLASH;
    case Qt::Key_Comma:
        return DIK_COMMA;
    case Qt::Key_Period:
        return keypad ? DIK_DECIMAL : DIK_PERIOD;
    case Qt::Key_Slash:
        return keypad ? DIK_DIVIDE : DIK_SLASH;
    case Qt::Key_Asterisk:
        return DIK_MULTIPLY;
    case Qt::Key_Plus:
        return DIK_ADD;
    case Qt::Key_Alt:
        return DIK_LMENU;
    case Qt::Key_AltGr:
        return DIK_RMENU;
    case Qt::Key_Space:
        return DIK_SPACE;
    case Qt::Key_CapsLock:
        return DIK_CAPITAL;
    case Qt::Key_NumLock:
        return DIK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return DIK_SCROLL;
    case Qt::Key_F11:
        return DIK_F11;
    case Qt::Key_F12:
        return DIK_F12;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
        return DIK_SYSRQ;
    case Qt::Key_Pause:
        return DIK_PAUSE;
    case Qt::Key_Home:
        return DIK_HOME;
    case Qt::Key_Up:
        return DIK_UP;
    case Qt::Key_PageUp:
        return DIK_PRIOR;
    case Qt::Key_Left:
        return DIK_LEFT;
    case Qt::Key_Right:
        return DIK_RIGHT;
    case Qt::Key_End:
        return DIK_END;
    case Qt::Key_Down:
        return DIK_DOWN;
    case Qt::Key_PageDown:
        return DIK_NEXT;
    case Qt::Key_Insert:
        return DIK_INSERT;
    case Qt::Key_Delete:
        return DIK_DELETE;
    case Qt::Key_Meta:
        return DIK_LWIN;
    case Qt::Key_Menu:
        return DIK_APPS;
    default:
        return 0;
    }
}

// ShortcutOverride counts as a press. When no shortcut takes the key, the KeyPress that follows
// finds the byte already set and changes nothing.
bool IsKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

} // namespace

std::uint8_t Keyboard::ScanCodeOf(const QKeyEvent& event)
{
    // XKB key codes are the Linux input codes plus 8.
    std::uint32_t native = event.nativeScanCode();
    // The lower bound keeps the subtraction from wrapping below zero.
    if (native > 8 && native <= 8 + 255) {
        if (std::uint8_t code = ScanCodeOfEvdev(native - 8))
            return code;
    }
    return ScanCodeOfQtKey(event.key(), event.modifiers() & Qt::KeypadModifier);
}

void Keyboard::HandleKeyEvent(const QKeyEvent& event)
{
    // Repeats must go before anything else, since the release half of a repeat would clear a key
    // that is still held.
    if (event.isAutoRepeat() || !IsKeyEvent(event.type()))
        return;
    std::uint8_t code = ScanCodeOf(event);
    if (code == 0)
        return;
    // A release gives 0 and a press while active gives 0x80. A press while inactive gives the
    // byte's present value, so the comparison below drops it.
    const std::uint8_t after = event.type() == QEvent::KeyRelease ? 0 : m_active ? 0x80 : m_state[code];
    if (after == m_state[code])
        return;
    Changing();
    m_state[code] = after;
}

void Keyboard::SetActive(bool active)
{
    // A second loss in a row must stop here: m_acquired is already false by then, and copying it
    // would wipe the pending m_lost.
    if (active == m_active)
        return;
    Changing();
    m_active = active;
    if (active) {
        m_acquired = true;
        m_lost = false;
    } else {
        // A key held at this moment may be released in another window, so it would otherwise stay
        // down.
        m_state.fill(0);
        // Must be copied before m_acquired is cleared, or the next read could not report the loss.
        m_lost = m_acquired;
        m_acquired = false;
    }
}

HRESULT Keyboard::Acquire()
{
    // Failing here leaves m_lost alone, so a loss not yet read is still reported.
    if (!m_active)
        return DIERR_OTHERAPPHASPRIO;
    if (!m_acquired)
        Changing();
    m_acquired = true;
    m_lost = false;
    return S_OK;
}

HRESULT Keyboard::GetState(std::uint8_t (&state)[256])
{
    if (m_acquired) {
        // The parameter is a reference to an array, so sizeof is the full 256 bytes and not the
        // size of a pointer.
        std::memcpy(state, m_state.data(), sizeof state);
        return S_OK;
    }
    // A caller that ignores the result sees no key down.
    std::memset(state, 0, sizeof state);
    if (m_lost) {
        m_lost = false;
        return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
}
