#pragma once

#include "core/session/GameOverDialogs.h"
#include "core/shell/GameSettings.h"
#include "win/Dialog.h"

#include <QPointer>
#include <cstdint>

inline constexpr int IDD_SHOW_INFO = 10010;
inline constexpr int IDC_SHOW_LEVEL_NAME = 11042;
inline constexpr int IDC_SHOW_AUTHOR = 11043;
inline constexpr int IDC_SHOW_OTHER_INFO = 11044;
inline constexpr int IDC_SHOW_MAX_PLAYERS = 11045;
inline constexpr int IDC_SHOW_ACTIVE_PLAYERS = 11046;
inline constexpr int IDC_SHOW_SIZE = 11047;
inline constexpr int IDC_SHOW_VERSION = 11048;
inline constexpr int IDC_SHOW_BOUNCE = 11026;
inline constexpr int IDC_SHOW_FRIENDLY_FIRE = 11027;
inline constexpr int IDC_SHOW_AUTO_RESPAWN = 11028;
inline constexpr int IDC_SHOW_TIME_LIMIT_CHECK = 11034;
inline constexpr int IDC_SHOW_KILLS_CHECK = 11037;
inline constexpr int IDC_SHOW_MINUS_FOR_DEATHS = 11040;
inline constexpr int IDC_SHOW_MISSILE_SPEED = 11140;
inline constexpr int IDC_SHOW_AIR_TIME = 11141;
inline constexpr int IDC_SHOW_RELOAD_TIME = 11142;
inline constexpr int IDC_SHOW_HITS_TO_KILL = 11143;
inline constexpr int IDC_SHOW_RESPAWN_TIME = 11144;
inline constexpr int IDC_SHOW_INDESTRUCTIBLE = 11145;
inline constexpr int IDC_SHOW_TIME_LIMIT = 11146;
inline constexpr int IDC_SHOW_KILLS = 11147;
inline constexpr int IDC_SHOW_TANK_SPEED = 11148;
inline constexpr int IDC_SHOW_ROTATION_SPEED = 11149;

// Show Information (10010): the current level's header and the rules of the game, read-only and
// modeless over the main window. One object for the program's run; each Create makes a new window.
class CShowInfoDlg : public IShowInfoDialog
{
  public:
    explicit CShowInfoDlg(QWidget* mainWindow);
    ~CShowInfoDlg() override;
    CShowInfoDlg(const CShowInfoDlg&) = delete;
    CShowInfoDlg& operator=(const CShowInfoDlg&) = delete;

    void SetLevelName(const char* text) override;
    void SetAuthor(const char* text) override;
    void SetOtherInfo(const char* text) override;
    void SetMaxPlayers(int players) override { m_maxPlayers = players; }
    void SetActivePlayers(int players) override { m_activePlayers = players; }
    void SetVersion(std::uint32_t version) override { m_version = version; }
    void SetMapSize(int width, int height) override;
    void SetTileSize(int width, int height) override;
    void SetSettings(const GameSettings& rules) override { m_rules = rules; }

    void Create() override;
    bool IsOpen() const override { return !m_window.isNull(); }
    void Close() override;

    // The open dialog, or null.
    Dialog* Window() const { return m_window; }

  private:
    void OnInitDialog();

    QWidget* m_mainWindow;
    QPointer<Dialog> m_window;
    int m_mapWidth = 0;
    int m_mapHeight = 0;
    int m_tileWidth = 0;
    int m_tileHeight = 0;
    int m_activePlayers = 0;
    int m_maxPlayers = 0;
    std::uint32_t m_version = 0;
    char m_author[255] = {};
    char m_otherInfo[1024] = {};
    char m_levelName[255] = {};
    GameSettings m_rules{};
};

// The game's modeless dialogs over the main window (Show Information, Game Over): a new window of
// `spec`, marked with its dialog id, its labels plain text; and its closing, which may come from one
// of its own signals.
Dialog* OpenModeless(const DialogSpec& spec, int dialogId, QWidget* owner);
void CloseModeless(QPointer<Dialog>& window);

// The size text, "%i x %i pixels.", computed without overflow.
std::string ShowInfoSizeText(int mapWidth, int mapHeight, int tileWidth, int tileHeight);
