#pragma once

#include "win/Dialog.h"

#include <QString>
#include <cstddef>
#include <map>
#include <string>

inline constexpr int IDD_LEVEL_BROWSER = 10005;
inline constexpr int IDC_LEVEL_LIST = 11014;

// The chosen file name's buffer, zero byte included.
inline constexpr std::size_t kLevelFileNameSize = 260;

// Runs one of the game's dialogs modally and returns exec's result. No idle pass of the game runs
// while the dialog's own loop does.
int ExecGameModal(QDialog& dialog);

// Level Browser (10005): lists the level files of the Levels folder beside the program, without
// their extension and sorted without regard to case, and hands back the one chosen. Names are
// shown as the file system spells them (UTF-8); the file name handed back holds the name's own
// bytes. One browser per use.
class CLevelBrowserDlg : public Dialog
{
    Q_OBJECT
  public:
    explicit CLevelBrowserDlg(QWidget* parent = nullptr);

    // Runs the dialog modally: IDOK when a level was chosen, IDCANCEL otherwise.
    int DoModal();
    // The chosen file with its extension, the bytes of its name; empty until OK.
    const char* GetFileName() const { return m_fileName; }

  private:
    bool OnCommand(int id, int notification);
    void FillLevelList();
    void OnOK();

    char m_fileName[kLevelFileNameSize] = {};
    // The bytes of each listed name, by the line that shows it.
    std::map<QString, std::string> m_listedNames;
};
