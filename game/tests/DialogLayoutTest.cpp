// Every dialog table of the game, laid out as the player sees it: no control leaves its dialog,
// crosses a group box's frame or caption, or lies on another.
#include "DialogLayout.h"

#include "ui/GameDialogTables.h"

#include <gtest/gtest.h>
#include <string>

namespace {

DialogSpec (*const kTables[])() = {
    AddressSpec,
    [] { return ConnectSpec("Tredlok - Multiplayer Connect"); },
    CreateGameSpec,
    GameOverSpec,
    [] {
        static const std::string caption = "Tredlok - Multiplayer Games"; // the table borrows it
        return GamesSpec(caption);
    },
    BrowserSpec,
    InfoSpec,
    OptionsSpec,
    SendMessageSpec,
    ShowInfoSpec,
};

TEST(DialogLayout, EveryTableOfTheGameLaysOutClear)
{
    for (auto table : kTables)
        for (const std::string& fault : wintest::TableFaults(table()))
            ADD_FAILURE() << fault;
}

} // namespace
