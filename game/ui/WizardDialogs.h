#pragma once

#include "core/session/ConnectWizard.h"
#include "win/Dialog.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

class QWidget;

// Dialog and control ids of the connect wizard. Every control carries its id as objectName, and
// every dialog its dialog id in the "dialogId" property, so that a driver can play the wizard.
inline constexpr int IDD_MULTIPLAYER_CONNECT = 10001;
inline constexpr int IDD_MULTIPLAYER_GAMES = 10002;
inline constexpr int IDC_PLAYER_NAME = 11002;
inline constexpr int IDC_GAMES_LIST = 11003;
inline constexpr int IDC_JOIN = 11004;
inline constexpr int IDC_CREATE = 11005;
inline constexpr int IDC_PROVIDER_LIST = 11006;
inline constexpr int IDC_BACK = 11007;
inline constexpr int IDC_SEARCH_CHECK = 11015;

inline constexpr const char* kSearchHintIdle =
    "Click Start Search to see a list of games.  Click Create to start a new game.";
inline constexpr const char* kSearchHintSearching = "Looking for games...";

// Marks the dialog with its resource id for drivers and tests.
void SetDialogId(QWidget* dialog, int id);

// The other dialogs Create Game opens, given by their owners: the Options dialog, the Level
// Browser and Level Info. Each runs modally over `parent` (which takes no input meanwhile); an
// empty one does nothing.
struct CreateGameNeighbours
{
    // Edits the rules; true when closed with OK.
    std::function<bool(QWidget* parent, GameSettings& settings)> options;
    // Picks a level file; true with its file name (extension included) when closed with OK.
    std::function<bool(QWidget* parent, std::string& fileName)> browseLevels;
    // Shows the header the level info object read last.
    std::function<void(QWidget* parent)> showLevelInfo;
};

class CGameApp;

// The game's own neighbours: the Level Browser and Level Info dialogs over the application's level
// info object (the Options dialog joins them once it exists).
CreateGameNeighbours GameCreateNeighbours(CGameApp& app);

// The connect wizard's dialogs, the addressing prompt and the Send Message dialog over the main
// window. Lives on the main thread.
class CWizardDialogs : public QObject, public IConnectDialogs
{
    Q_OBJECT
  public:
    explicit CWizardDialogs(QWidget* mainWindow, CreateGameNeighbours neighbours = {});
    ~CWizardDialogs() override;

    HRESULT RunConnectDialog(CConnectWizard& wizard) override;
    HRESULT RunGamesDialog(CConnectWizard& wizard) override;
    void PostSearchEnded() override;
    bool AskForAddress(std::string& hostName, std::uint16_t& port) override;
    void OpenSendMessage(std::function<void(const char* text)> send) override;

    // The open Send Message dialog, or null.
    QWidget* SendMessageDialog() const { return m_sendMessage; }

  private:
    QWidget* m_mainWindow;
    CreateGameNeighbours m_neighbours;
    QPointer<class CGamesDlg> m_games;
    QPointer<QWidget> m_sendMessage;
};

// Multiplayer Connect (10001): the player name and the service provider.
class CConnectDlg : public Dialog
{
    Q_OBJECT
  public:
    CConnectDlg(CConnectWizard& wizard, QWidget* parent);
    // Fills the provider list; an error ends the wizard before the dialog shows.
    HRESULT Open();
    HRESULT Result() const { return m_result; }

  private:
    bool OnCommand(int id, int notification);
    void OnOK();

    CConnectWizard& m_wizard;
    std::vector<WizardProvider> m_providers;
    HRESULT m_result = S_OK;
};

// Multiplayer Games (10002): searches, lists the games found, joins one or creates one.
class CGamesDlg : public Dialog
{
    Q_OBJECT
  public:
    CGamesDlg(CConnectWizard& wizard, const CreateGameNeighbours& neighbours, QWidget* parent);
    ~CGamesDlg() override;
    HRESULT Result() const { return m_result; }

    // The peer ended the search: show it stopped.
    void OnSearchEnded();

  private:
    bool OnCommand(int id, int notification);
    void ToggleSearch();
    void ShowSearchStopped();
    void ShowSearchHint();
    void RefreshGameList();
    void OnSearchTimer();
    void OnConnectTimer();
    void JoinGame();
    void CreateGame();
    void End(HRESULT result);
    void done(int r) override;

    CConnectWizard& m_wizard;
    const CreateGameNeighbours& m_neighbours;
    QTimer m_searchTimer;
    QTimer m_connectTimer;
    HRESULT m_result = S_OK;
};
