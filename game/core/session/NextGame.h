#pragma once

#include "core/session/ConnectWizard.h"
#include "core/shell/GameSettings.h"

#include <string_view>

class CLevelInfo;
class CMessageCenter;
class CPlayer;

// What the host's choice of the next game comes to. The Game Over dialog shows a box for each
// refusal and stays open for every result but Posted.
enum class NextGameResult {
    Posted,         // GM_NEXT_GAME is on its way to every player
    NoLevel,        // the typed level does not read, or its message cannot be built
    TooManyPlayers, // the session holds more players than the level has room for
    NotPosted,      // the message center did not take the message
};

// The level typed for the next game: its header is read into `levelInfo`, and `levelName` takes
// the name with the level files' extension only when it reads.
bool ReadNextLevel(CLevelInfo& levelInfo, std::string_view typedLevel, char (&levelName)[kWizardTextSize]);

// The host's Continue: reads the typed level as ReadNextLevel does, checks the session's `players`
// against the level, and posts GM_NEXT_GAME with the level and `rules` from `host`.
NextGameResult PostNextGame(CMessageCenter& messageCenter, CLevelInfo& levelInfo, CPlayer* host,
                            std::string_view typedLevel, char (&levelName)[kWizardTextSize],
                            const GameSettings& rules, int players);
