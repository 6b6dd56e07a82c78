#pragma once

#include "keyboard/Dik.h"
#include "win/HResult.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>

class QKeyEvent;

// Reads that fail: the window lost the foreground (the state was cleared), or it has not got it.
constexpr HRESULT DIERR_INPUTLOST = MakeHResult(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = MakeHResult(0x8007000Cu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = MakeHResult(0x80070005u);

// The keyboard state the game reads: 256 bytes indexed by DIK scan code, 0x80 while the key is
// down. It is fed from the game window's key events and works only while that window is active, as
// a foreground, non-exclusive keyboard device did. It knows no widget: keyboard/KeyboardWindow.h
// feeds it from a window, and what it adds to the keyboard lives as long as the keyboard.
class Keyboard : public QObject
{
    Q_OBJECT
  public:
    Keyboard() = default;

    // A press (KeyPress, or the ShortcutOverride that precedes a key a shortcut takes) or a
    // release. Repeats of a held key change nothing; keys without a scan code are ignored.
    void HandleKeyEvent(const QKeyEvent& event);

    // Losing the foreground clears the state; reads fail until the window is active again and the
    // keyboard has been acquired.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }

    // Takes the keyboard again after the window became active: S_OK, or DIERR_OTHERAPPHASPRIO
    // while it is not. Becoming active acquires it too.
    HRESULT Acquire();

    // Copies the state: S_OK; or clears `state` and returns DIERR_INPUTLOST once after the
    // foreground was lost, DIERR_NOTACQUIRED after that until the keyboard is acquired.
    HRESULT GetState(std::uint8_t (&state)[256]);

    // Counts every change a read would show (a key's byte, activation, acquiring), so that a reader
    // that sleeps between reads knows when one is worth making.
    std::uint32_t Changes() const { return m_changes; }
    // Called just before such a change, while reads still show the state before it; empty: none.
    void SetBeforeChange(std::function<void()> hook) { m_beforeChange = std::move(hook); }

    // The scan code of a key event: from the native scan code when it is an XKB / evdev key code,
    // else from the Qt key. 0 when the key has none.
    static std::uint8_t ScanCodeOf(const QKeyEvent& event);

  private:
    void Changing()
    {
        if (m_beforeChange)
            m_beforeChange();
        ++m_changes;
    }

    std::array<std::uint8_t, 256> m_state{};
    bool m_active = false;
    bool m_acquired = false;
    bool m_lost = false;
    std::uint32_t m_changes = 0;
    std::function<void()> m_beforeChange;
};
