#pragma once

#include "ui/WizardDialogs.h"

inline constexpr int IDD_CREATE_GAME = 10003;
inline constexpr int IDC_GAME_NAME = 11009;
inline constexpr int IDC_LEVEL_NAME = 11010;
inline constexpr int IDC_BROWSE_LEVEL = 11011;
inline constexpr int IDC_GAME_OPTIONS = 11012;
inline constexpr int IDC_SHOW_LEVEL_INFO = 11013;

inline constexpr const char* kLevelErrorText = "Couldn't load the level!\nCheck the path and try again.";

// Create Game (10003): the host's level, game name and rules. Ends with IDOK once the game name is
// set and the level's header reads, leaving them in the wizard; IDCANCEL otherwise.
class CCreateGameDlg : public Dialog
{
    Q_OBJECT
  public:
    CCreateGameDlg(CConnectWizard& wizard, const CreateGameNeighbours& neighbours, QWidget* parent);

  private:
    bool OnCommand(int id);
    void OnOK();
    void OnBrowse();
    void OnShowLevelInfo();
    void OnOptions();
    bool ReadTypedLevel();

    CConnectWizard& m_wizard;
    const CreateGameNeighbours& m_neighbours;
};
