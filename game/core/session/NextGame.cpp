#include "core/session/NextGame.h"

#include "core/level/LevelInfo.h"
#include "core/session/GameMessages.h"
#include "core/session/MessageCenter.h"

#include <cstring>

bool ReadNextLevel(CLevelInfo& levelInfo, std::string_view typedLevel, char (&levelName)[kWizardTextSize])
{
    // A level that does not read leaves the name of the last one that did.
    char name[kWizardTextSize] = {};
    if (!ReadTypedLevel(&levelInfo, typedLevel, name))
        return false;
    std::memcpy(levelName, name, sizeof name);
    return true;
}

NextGameResult PostNextGame(CMessageCenter& messageCenter, CLevelInfo& levelInfo, CPlayer* host,
                            std::string_view typedLevel, char (&levelName)[kWizardTextSize],
                            const GameSettings& rules, int players)
{
    if (!ReadNextLevel(levelInfo, typedLevel, levelName))
        return NextGameResult::NoLevel;
    if (players > static_cast<int>(levelInfo.GetMaxPlayers()))
        return NextGameResult::TooManyPlayers;
    GmNewGame next;
    next.levelStamp = levelInfo.GetTimeStamp();
    next.settings = rules;
    next.levelName = levelName;
    const std::vector<std::uint8_t> message = BuildGameMessage<GM_NEXT_GAME>(next);
    // The next game starts only from this message: when it cannot be built or posted, the host
    // stays in the dialog rather than wait for a game that never comes.
    if (message.empty())
        return NextGameResult::NoLevel;
    return messageCenter.Post(host, message) ? NextGameResult::Posted : NextGameResult::NotPosted;
}
