#pragma once

#include <QString>

class QKeyEvent;

// The frame's window messages with which the view moves the item combo's selection from the
// keyboard. The result is the index selected, or -1 when the combo is empty.
constexpr unsigned WM_APP = 0x8000;
constexpr unsigned WM_SELECTNEXTITEM = WM_APP + 2;
constexpr unsigned WM_SELECTPREVITEM = WM_APP + 3;
constexpr unsigned WM_SELECTITEM = WM_APP + 4; // wParam: the item number counted from 1

// What the editing view asks of the main window it lives in.
class CViewHost
{
  public:
    virtual ~CViewHost() = default;

    // Handles one of the messages above at once and returns its result.
    virtual int SendMessage(unsigned message, int wParam, int lParam) = 0;

    // The tool bar's coordinates field.
    virtual void SetCoordinatesText(const QString& text) = 0;

    // True for a key the window's accelerators take, enabled or not: such a key never reaches the
    // view's own key handling.
    virtual bool IsAccelerator(const QKeyEvent& event) const = 0;
};
