#pragma once

#include "ui/dialogs/LinkLabel.h"
#include "win/Dialog.h"

// Help/About: the program's icon, name and version, the maker, two notes, the logo and two links.
class CAboutDlg : public Dialog
{
    Q_OBJECT
  public:
    enum : int {
        IDC_VERSION = 1052,
        IDC_MAIL_LINK = 1136,
        IDC_WEB_LINK = 1137,
    };

    // The links' targets and the texts shown for them.
    static const char* const kMailTarget;
    static const char* const kWebTarget;

    explicit CAboutDlg(QWidget* parent = nullptr);

    bool OnInitDialog();
    int DoModal();

    CLinkLabel m_mailLink;
    CLinkLabel m_webLink;
};

// Help/About's handler: shows the box and returns when it closes.
void ShowAboutBox(QWidget* parent);
