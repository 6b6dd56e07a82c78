#pragma once

#include "win/Dialog.h"

#include <functional>

inline constexpr int IDD_SEND_MESSAGE = 10008;
inline constexpr int IDC_SEND_TEXT = 11050;

// Send Message (10008): modeless; one line per opening. Send hands the typed line (single-byte
// text, at most 259 bytes) to the sender; Send, Cancel, Escape and the close box close the dialog,
// which then deletes itself.
class CSendMessageDlg : public Dialog
{
    Q_OBJECT
  public:
    CSendMessageDlg(std::function<void(const char* text)> send, QWidget* parent);

  private:
    bool OnCommand(int id);

    std::function<void(const char* text)> m_send;
};
