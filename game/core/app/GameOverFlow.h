#pragma once

#include "core/players/Player.h"

class CGameApp;
class IGameOverDialog;
class IShowInfoDialog;
struct GmNewGame;

// The end of a game and the start of the next, as one peer lives them: the game-over screen that
// GM_GAME_OVER opens, its countdown to the Game Over dialog, the host's choice of the next game
// sent to every player as GM_NEW_GAME, each peer's start of it, and the host's resume once nobody
// waits; with them the two modeless dialogs that show a game's figures. It is a part of the
// application object, which owns it: it works on the application's players, world, rules and
// session as the application's own members do. Main thread only.
class CGameOverFlow
{
  public:
    explicit CGameOverFlow(CGameApp& app) : m_app(app) {}
    CGameOverFlow(const CGameOverFlow&) = delete;
    CGameOverFlow& operator=(const CGameOverFlow&) = delete;

    // The two dialogs, given by the window's side once the game has started; null takes them back
    // (before they go).
    void SetGameDialogs(IGameOverDialog* gameOver, IShowInfoDialog* showInfo);
    IGameOverDialog* GameOverDialog() const { return m_gameOverDialog; }
    IShowInfoDialog* ShowInfoDialog() const { return m_showInfoDialog; }

    // The main window's GM_GAME_OVER, GM_NEXT_GAME (the host's own, from its Game Over dialog) and
    // GM_NEW_GAME.
    void OnGameOverMessage();
    void OnNextGame(const GmNewGame& message);
    void OnNewGame(const GmNewGame& message);

    // From GM_GAME_OVER to the dialog: kTimerStopped while none runs.
    float GameOverCountdown() const { return m_gameOverCountdown; }
    // At its end the dialog gets the level, the rules and the statistics, and opens.
    void UpdateGameOverCountdown(float dt);
    // The idle pass's next due time in the game-over screen, never later than `due`.
    float GameOverDue(float due) const;
    void OpenGameOverDialog();

    // The host's test on every idle pass of the game-over screen: GM_RESUME once nobody waits.
    void ResumeWhenNobodyWaits();
    // The host in the game-over screen, and nobody waits any more: the resume goes out.
    bool NobodyWaitsForTheHost();

    // The Game menu's Show Information: the loaded level and the rules in force, or the preferred
    // rules away from a game.
    void OnShowInfo();
    // The session ends: both dialogs close, without starting a next game.
    void CloseGameDialogs();

  private:
    void CollectStatistics();

    CGameApp& m_app;
    IGameOverDialog* m_gameOverDialog = nullptr;
    IShowInfoDialog* m_showInfoDialog = nullptr;
    // Set with the game-over state, under the players lock.
    float m_gameOverCountdown = kTimerStopped;
};
