// CPU time of each game process in a three-player session on 127.0.0.1, idle for 20 s: the goal is
// under 10 % of one core each. Run by hand (tests/e2e/cpu-figure); it prints the figures.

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
    std::vector<double> before;
    for (e2e::GameProcess* game : games)
        before.push_back(CpuSeconds(game->Pid()));
    const auto start = steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = duration<double>(steady_clock::now() - start).count();
    int over = 0;
    std::printf("three-player session, %.1f s of wall time, goal under 10 %% of one core each\n", wall);
    for (std::size_t i = 0; i < games.size(); ++i) {
        const double used = CpuSeconds(games[i]->Pid()) - before[i];
        const double percent = 100.0 * used / wall;
        over += percent >= 10.0;
        std::printf("  %-5s %6.2f s CPU  %5.1f %% of a core  %s\n", games[i]->Label().c_str(), used, percent,
                    percent < 10.0 ? "ok" : "OVER");
    }
    return over == 0 ? 0 : 2;
}
