#pragma once

#include "win/Dialog.h"

#include <string>

class CLevelInfo;

inline constexpr int IDD_LEVEL_INFO = 10007;
inline constexpr int IDC_INFO_LEVEL_NAME = 11042;
inline constexpr int IDC_INFO_AUTHOR = 11043;
inline constexpr int IDC_INFO_OTHER_INFO = 11044;
inline constexpr int IDC_INFO_MAX_PLAYERS = 11045;
inline constexpr int IDC_INFO_SIZE = 11047;
inline constexpr int IDC_INFO_VERSION = 11048;

// Level Info (10007): the header of one level file as the level info object read it last.
class CLevelInfoDlg : public Dialog
{
    Q_OBJECT
  public:
    CLevelInfoDlg(const CLevelInfo& info, QWidget* parent = nullptr);

    // Runs the dialog modally: IDOK, or IDCANCEL when closed with Escape.
    int DoModal();
};

// The value texts: "%i x %i pixels." of the level's size and "%i.%i" of the file version.
std::string LevelSizeText(const CLevelInfo& info);
std::string LevelVersionText(const CLevelInfo& info);
