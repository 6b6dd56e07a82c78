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

// The fuzz target takes this byte modulo 6, divides by 3 for the receiver and keeps the remainder
// for the sender: 5 gives 5 / 3 = 1, Bob, and 5 % 3 = 2, Cy. The values must stay in step with
// that arithmetic.
enum Pick : std::uint8_t {
    kAnnFromBob = 1,
    kAnnFromCy = 2,
    kBobFromAnn = 3,
    kBobFromBob = 4,
    kBobFromCy = 5,
};

// Shared by the next_game and new_game seeds, which differ only in spawn point. The stamp is the
// one the fuzz target gives its level folder, so the message names the level its games are
// playing.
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

// Returns 2 for wrong usage and 1 at the first seed that fails, leaving the files written before
// it. The folder must already exist, since opening a file does not create it.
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
    // Sent on its own and again as the player part of the state_reply seed.
    GmAnnounce announce;
    announce.slot = 2;
    announce.kills.Set(0, 1);
    // The total is an entry of its own, set by hand to agree with the slot counts.
    announce.kills.Set(kSlotTotal, 1);
    GmScore score;
    score.damage = 1;
    score.deaths.Set(0, 2);
    score.deaths.Set(kSlotTotal, 2);
    // The pick suits the message: welcome, new_game and game_over come from Ann, the host, while
    // next_game is Bob's message to himself. The missile and missile_gone seeds name the same slot
    // and number, 1 and 3.
    const struct
    {
        const char* name;
        Pick pick;
        std::vector<std::uint8_t> message;
    } seeds[] = {
        {"resume", kBobFromAnn, BuildGameMessage<GM_RESUME>({0})},
        {"text", kAnnFromCy, BuildTextMessage("Good luck, everyone!", 0x0000FF, 1)},
        {"hello", kAnnFromBob, BuildGameMessage<GM_HELLO>()},
        {"welcome", kBobFromAnn, BuildGameMessage<GM_WELCOME>(welcome)},
        {"announce", kBobFromCy, BuildGameMessage<GM_ANNOUNCE>(announce)},
        {"state_reply", kBobFromCy,
         BuildGameMessage<GM_STATE_REPLY>({announce, 300, 200, 8, 1, kTankIndestructible, 1, 0})},
        {"position", kAnnFromBob, BuildGameMessage<GM_POSITION>({120, 340, 17, 0})},
        {"state", kAnnFromBob, BuildGameMessage<GM_STATE>({kTankPaused, 1, 1, 1})},
        {"missile", kAnnFromBob, BuildGameMessage<GM_MISSILE>({140, 360, 5, 2, 1, 3})},
        {"missile_gone", kAnnFromBob, BuildGameMessage<GM_MISSILE_GONE>({1, 3})},
        {"hit", kBobFromCy, BuildGameMessage<GM_HIT>({1, 150, 370})},
        {"play_sound", kAnnFromCy, BuildGameMessage<GM_PLAY_SOUND>({3, -1200, 1, 0})},
        {"stop_sound", kAnnFromCy, BuildGameMessage<GM_STOP_SOUND>({3, -1})},
        {"game_over", kBobFromAnn, BuildGameMessage<GM_GAME_OVER>()},
        {"next_game", kBobFromBob, BuildGameMessage<GM_NEXT_GAME>(Arena(0))},
        {"new_game", kBobFromAnn, BuildGameMessage<GM_NEW_GAME>(Arena(3))},
        {"score", kAnnFromBob, BuildGameMessage<GM_SCORE>(score)},
        {"waiting", kBobFromCy, BuildGameMessage<GM_WAITING>({1})},
    };
    for (const auto& seed : seeds) {
        // An empty result means refusal; without this check the seed would be a lone pick byte.
        if (seed.message.empty()) {
            std::fprintf(stderr, "%s: the builder refused it\n", seed.name);
            return 1;
        }
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.pick));
        out.write(reinterpret_cast<const char*>(seed.message.data()),
                  static_cast<std::streamsize>(seed.message.size()));
        // A failed open shows here too, because the stream stays in its failed state through both
        // writes.
        if (!out) {
            std::fprintf(stderr, "%s: not written\n", seed.name);
            return 1;
        }
    }
    return 0;
}
