#pragma once

// What the tests that join real sessions on 127.0.0.1 share: the arena they play and the search
// for a session by its name. Nothing here uses gtest, so a fuzz target can use it too.

#include "TestLevelWriter.h"
#include "core/session/ConnectWizard.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A small arena: two tile pictures and one object picture, the rest as TestLevel makes it.
inline TestLevel ArenaLevel(std::uint32_t stamp)
{
    TestLevel level;
    level.stamp = stamp;
    level.tilePictures = {BmpPicture(64, 64, 0x336699), BmpPicture(64, 64, 0x224466)};
    level.objectPictures = {{3, 1, BmpPicture(40, 30, 0xFF0000)}};
    return level;
}

// Waits, through `pumpUntil(done)`, for the running search of `wizard` to list `session`; true with
// its instance. A game line is the session's name followed by " (".
template <class PumpUntil>
bool FindSessionByName(CConnectWizard& wizard, const std::string& session, GUID& instance, PumpUntil pumpUntil)
{
    std::vector<WizardGameLine> lines;
    return pumpUntil([&] {
        if (wizard.TakeGameList(lines))
            for (const WizardGameLine& line : lines)
                if (line.text.starts_with(session + " (")) {
                    instance = line.instance;
                    return true;
                }
        return false;
    });
}

} // namespace test
