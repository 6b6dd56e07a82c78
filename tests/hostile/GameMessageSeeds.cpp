// Writes the seeds of the game-message fuzz target: one valid message of every type, made by the
// game's own builders, each behind the byte that picks its receiver and sender (see
// tests/fuzz/game_message.cpp: 0..2 Ann receives, 3..5 Bob does; from Ann, Bob, Cy in turn).
//   game_message_seeds FOLDER
#include "core/players/Player.h"
#include "core/session/GameMessages.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum Pick : std::uint8_t {
    kAnnFromBob = 1,
    kAnnFromCy = 2,
    kBobFromAnn = 3,
    kBobFromBob = 4,
    kBobFromCy = 5,
};

GmNewGame Arena(std::int32_t spawn)
{
    GmNewGame game;
    game.levelStamp = 0x5eed;
    game.settings = DefaultGameSettings();
    game.spawnPoint = spawn;
    game.levelName = "Arena.tredloklevel";
    return game;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    GmWelcome welcome;
    welcome.slot = 1;
    welcome.levelStamp = 0x5eed;
    welcome.settings = DefaultGameSettings();
    welcome.levelName = "Arena.tredloklevel";
    GmAnnounce announce;
    announce.slot = 2;
    announce.kills.Set(0, 1);
    announce.kills.Set(kSlotTotal, 1);
    GmScore score;
    score.damage = 1;
    score.deaths.Set(0, 2);
    score.deaths.Set(kSlotTotal, 2);
    const struct
    {
        const char* name;
        Pick pick;
        std::vector<std::uint8_t> message;
    } seeds[] = {
        {"resume", kBobFromAnn, BuildResume(0)},
        {"text", kAnnFromCy, BuildTextMessage("Good luck, everyone!", 0x0000FF, 1)},
        {"hello", kAnnFromBob, BuildHello()},
        {"welcome", kBobFromAnn, BuildWelcome(welcome)},
        {"announce", kBobFromCy, BuildAnnounce(announce)},
        {"state_reply", kBobFromCy, BuildStateReply({announce, 300, 200, 8, 1, kTankIndestructible, 1, 0})},
        {"position", kAnnFromBob, BuildPosition({120, 340, 17, 0})},
        {"state", kAnnFromBob, BuildState({kTankPaused, 1, 1, 1})},
        {"missile", kAnnFromBob, BuildMissile({140, 360, 5, 2, 1, 3})},
        {"missile_gone", kAnnFromBob, BuildMissileGone({1, 3})},
        {"hit", kBobFromCy, BuildHit({1, 150, 370})},
        {"play_sound", kAnnFromCy, BuildPlaySound({3, -1200, 1, 0})},
        {"stop_sound", kAnnFromCy, BuildStopSound({3, -1})},
        {"game_over", kBobFromAnn, BuildGameOver()},
        {"next_game", kBobFromBob, BuildNextGame(Arena(0))},
        {"new_game", kBobFromAnn, BuildNewGame(Arena(3))},
        {"score", kAnnFromBob, BuildScore(score)},
        {"waiting", kBobFromCy, BuildWaiting(1)},
    };
    for (const auto& seed : seeds) {
        if (seed.message.empty()) {
            std::fprintf(stderr, "%s: the builder refused it\n", seed.name);
            return 1;
        }
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.pick));
        out.write(reinterpret_cast<const char*>(seed.message.data()), static_cast<std::streamsize>(seed.message.size()));
        if (!out) {
            std::fprintf(stderr, "%s: not written\n", seed.name);
            return 1;
        }
    }
    return 0;
}
