#pragma once

#include "core/players/Player.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameOverDialogs.h"
#include "core/shell/GameSettings.h"
#include "ui/ShowInfoDlg.h"
#include "win/Dialog.h"

#include <QPointer>
#include <array>
#include <functional>

class CGameApp;
class CLevelInfo;
class CMessageCenter;

inline constexpr int IDD_GAME_OVER = 10009;
inline constexpr int IDC_OVER_ROW_NAME = 11051;    // + row 0..7
inline constexpr int IDC_OVER_COLUMN_NAME = 11059; // + column 0..7
inline constexpr int IDC_OVER_CELL = 11067;        // + 8 * row + column
inline constexpr int IDC_OVER_TOTAL = 11131;       // + column
inline constexpr int IDC_OVER_LEVEL_LABEL = 11139;
inline constexpr int IDC_OVER_LEVEL_NAME = 11010;
inline constexpr int IDC_OVER_BROWSE = 11011;
inline constexpr int IDC_OVER_OPTIONS = 11012;
inline constexpr int IDC_OVER_LEVEL_INFO = 11013;

inline constexpr const char* kNoLevelText = "Couldn't load the level!\nCheck the path and try again.";
inline constexpr const char* kTooManyPlayersText = "There are too many active players for this level.";

// The id of the cell of row r (0..7, 8 the totals) and column c (0..7).
int GameOverCellId(int row, int column);

// Game Over (10009): kills and deaths between the players of the game that ended, and for the host
// the next level and rules. Modeless over the main window; one object for the program's run, each
// Show makes a new window. The host's Continue posts GM_NEXT_GAME to its own main window.
class CGameOverDlg : public IGameOverDialog
{
  public:
    // `playerCount` answers how many players the session holds now. The message center and level
    // info must outlive the dialog object.
    CGameOverDlg(QWidget* mainWindow, CMessageCenter& messageCenter, CLevelInfo& levelInfo,
                 std::function<int()> playerCount);
    ~CGameOverDlg() override;
    CGameOverDlg(const CGameOverDlg&) = delete;
    CGameOverDlg& operator=(const CGameOverDlg&) = delete;

    void SetLevelName(const char* name) override;
    void SetSettings(const GameSettings& rules) override { m_rules = rules; }
    void SetPlayerName(const char* name, int slot) override;
    void SetKills(const CSlotCounters& kills, int slot) override;
    void SetDeaths(const CSlotCounters& deaths, int slot) override;
    void ClearPlayer(int slot) override;

    void Show(CPlayer* local, bool host) override;
    bool IsOpen() const override { return !m_window.isNull(); }
    bool IsHostVersion() const override { return m_host; }
    void HostChanged(CPlayer* local) override;
    void Close() override;

    // The open dialog, or null.
    Dialog* Window() const { return m_window; }
    const char* GetLevelName() const { return m_levelName; }
    const GameSettings& GetSettings() const { return m_rules; }

  private:
    bool OnCommand(int id);
    void ShowStatistics();
    void UpdateControls();
    // Takes the typed level into the level name, with the level files' extension, and reads its
    // header; shows the refusal and returns false when either fails.
    bool ReadTypedLevel();
    void OnShowLevelInfo();
    void OnBrowse();
    void OnOptions();
    // True when the dialog may close: always for a player who is not the host; for the host once
    // the next game was asked for.
    bool OnContinue();
    void SetLocal(CPlayer* local);
    void Destroy();

    QWidget* m_mainWindow;
    CMessageCenter& m_messageCenter;
    CLevelInfo& m_levelInfo;
    std::function<int()> m_playerCount;
    QPointer<Dialog> m_window;
    CPlayer* m_local = nullptr; // a reference held while set
    bool m_host = false;

    GameSettings m_rules{};
    std::array<CSlotCounters, 8> m_kills{};
    std::array<CSlotCounters, 8> m_deaths{};
    char m_levelName[kWizardTextSize] = {};
    char m_playerNames[8][kPlayerNameSize] = {};
};

// The two modeless dialogs of a running game over its main window, given to the application while
// they live. Made once the application has started (its message center and level info exist) and
// gone after its shutdown.
class CGameDialogs
{
  public:
    CGameDialogs(CGameApp& app, QWidget* mainWindow);
    ~CGameDialogs();
    CGameDialogs(const CGameDialogs&) = delete;
    CGameDialogs& operator=(const CGameDialogs&) = delete;

    CGameOverDlg& GameOver() { return m_gameOver; }

  private:
    CGameApp& m_app;
    CGameOverDlg m_gameOver;
    CShowInfoDlg m_showInfo;
};
