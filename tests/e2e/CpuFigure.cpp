// CPU time of each game process in a three-player session on 127.0.0.1, in play with nobody moving,
// for 20 s, the test driver's polling timer stopped: the goal is at most 3 % of one core each. Beside each,
// the share of its frame work (the frames drawn and shown, as the game counts them) is the baseline. Run by
// hand (tests/e2e/cpu-figure); it prints the figures.

#include "GameProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// User plus system time of a process so far, in seconds; negative when it cannot be read.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: the fields are counted from after its closing bracket.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
        }
    }
    return -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    e2e::GameProcess host("host"), a("a"), b("b");
    std::vector<e2e::GameProcess*> games{&host, &a, &b};
    for (e2e::GameProcess* game : games)
        game->Folder().AddSampleLevel("Arena");
    const std::string failed = e2e::GatherSession(games, {"Hilda", "Arvid", "Britt"}, "Arena", "CPU Figure");
    if (!failed.empty()) {
        std::fprintf(stderr, "cpu-figure: %s\n", failed.c_str());
        return 1;
    }
    // The CPU seconds of each game's frames so far; negative when the game does not answer.
    const auto frameSeconds = [](e2e::GameProcess& game) {
        const e2e::Reply reply = game.Command({"frame"});
        return reply.ok && !reply.fields.empty() ? std::atof(reply.fields[0].c_str()) : -1.0;
    };
    // The driver's own polling timer is not the game's: it is stopped while the figure is taken.
    for (e2e::GameProcess* game : games)
        if (!game->Command({"poll", "off"}).ok) {
            std::fprintf(stderr, "cpu-figure: %s does not stop its driver's timer\n", game->Label().c_str());
            return 1;
        }
    std::vector<double> before, framesBefore;
    for (e2e::GameProcess* game : games) {
        framesBefore.push_back(frameSeconds(*game));
        before.push_back(CpuSeconds(game->Pid()));
    }
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = duration<double>(steady_clock::now() - start).count();
    constexpr double kGoal = 3.0;
    int over = 0;
    std::printf("three-player session in play, %.1f s of wall time, goal at most %.0f %% of one core each\n",
                wall, kGoal);
    for (std::size_t i = 0; i < games.size(); ++i) {
        const double used = CpuSeconds(games[i]->Pid()) - before[i];
        const double frames = frameSeconds(*games[i]) - framesBefore[i];
        const double percent = 100.0 * used / wall, framePercent = 100.0 * frames / wall;
        over += percent > kGoal;
        std::printf(
            "  %-5s game %5.2f %% of a core (%.2f s)   baseline (its frame work): %5.2f %% (%.3f s)   "
            "ratio %.1fx   %s\n",
            games[i]->Label().c_str(), percent, used, framePercent, frames,
            framePercent > 0.0 ? percent / framePercent : 0.0, percent <= kGoal ? "ok" : "OVER");
    }
    return over == 0 ? 0 : 2;
}
