/*
 * Builds a small IPv4 network from Linux network namespaces around one bridge, and delays, drops
 * or cuts its traffic on request. The constructor clears leftovers of dead runs, checks the tools
 * and calls Build, which makes the switch namespace, then a namespace per player, with a router
 * namespace in front of each home player. Commands run through Shell; Step also keeps the first
 * failure in m_error and refuses to run anything after it. Player::port names the player's
 * interface on br0, and the loss and cut rules match on it, so ports must be final before such
 * rules are written.
 */
#include "Lab.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace netlab {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBridge = "br0";
constexpr const char* kNet = "10.77.0.";
constexpr int kFirstLanHost = 10;
constexpr int kFirstRouter = 100;

std::atomic<int> g_labs{0};

// Names of this lab's namespaces and folders: tl<pid>n<k>-...; the pid tells a dead run's.
const std::regex kOwnName(R"(^tl([0-9]+)n[0-9]+-)");

std::string Mac(int host)
{
    // The leading 02 marks a locally administered unicast address. Host 100 gives
    // 02:77:00:00:00:64; the mask keeps the last part at two digits.
    char text[32];
    std::snprintf(text, sizeof text, "02:77:00:00:00:%02x", host & 0xff);
    return text;
}

bool ProcessGone(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the pid. Failure with EPERM means that the process
    // exists, so ESRCH alone counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

fs::path LabRoot()
{
    return fs::temp_directory_path();
}

// Ends every process inside the namespace (each by its id: they are all this lab's), then the
// namespace, which takes its links and bridges with it.
void RemoveNamespace(const std::string& ns)
{
    std::istringstream pids(Lab::Shell("ip netns pids " + ns + " 2>/dev/null"));
    for (long pid; pids >> pid;)
        if (pid > 1 && pid != ::getpid())
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Killed processes take a moment to disappear. Fifty waits of 20 ms give them about a second,
    // after which the namespace is deleted regardless. Error output is discarded because Shell
    // would return it too, and the answer would then not be empty.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Lab::Shell("ip netns pids " + ns + " 2>/dev/null").empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Lab::Shell("ip netns del " + ns + " 2>/dev/null");
}

std::vector<std::string> NamespacesNow()
{
    std::vector<std::string> names;
    std::istringstream lines(Lab::Shell("ip netns list 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // A line can read "name (id: 3)"; only the first word is the name.
        std::istringstream words(line);
        std::string name;
        if (words >> name)
            names.push_back(name);
    }
    return names;
}

} // namespace

// Runs the command with /bin/sh and returns its standard output and error mixed together. The
// status is the exit code, or -1 when the pipe or the spawn failed or the shell was ended by a
// signal.
std::string Lab::Shell(const std::string& command, int* status)
{
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copies made by adddup2
    // below, which do not inherit the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        if (status)
            *status = -1;
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    if (spawned == 0) {
        char chunk[4096];
        // End of file comes only when every copy of the write end is closed. That is why the
        // parent closed its own first, and why the daemons started by AddDelay send their output
        // to log files: otherwise this loop would wait as long as they live.
        for (;;) {
            const ssize_t got = ::read(out[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            output.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(out[0]);
    // Waiting comes after the output is drained; the other way round, a child that fills the pipe
    // would block while this process waits for it.
    int waited = -1;
    if (spawned == 0)
        while (::waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
        }
    if (status)
        *status = spawned == 0 && WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return output;
}

std::string Lab::Unavailable()
{
    if (::geteuid() != 0)
        return "network namespaces need root";
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter", "ping"}) {
        int status = 0;
        Shell(std::string("command -v ") + tool, &status);
        if (status != 0)
            return std::string("no ") + tool + " (scripts/install-deps installs it)";
    }
    // Root alone may not be enough, as in a restricted container, so a namespace is really made.
    // Labs count from 1, so n0 never collides with one, and the name matches kOwnName, so a probe
    // left behind is cleared by a later run.
    const std::string probe = "tl" + std::to_string(::getpid()) + "n0-probe";
    int status = 0;
    const std::string said = Shell("ip netns add " + probe, &status);
    if (status != 0)
        return "cannot make a network namespace: " + said.substr(0, said.find('\n'));
    Shell("ip netns del " + probe);
    return {};
}

void Lab::RemoveStale()
{
    std::smatch match;
    // For "tl4711n2-sw" the first group is 4711. Labs of running processes, this one included, are
    // kept because their pid still exists.
    for (const std::string& ns : NamespacesNow())
        if (std::regex_search(ns, match, kOwnName) && ProcessGone(static_cast<pid_t>(std::stol(match[1]))))
            RemoveNamespace(ns);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(LabRoot(), error)) {
        // The match keeps iterators into the string, so the name needs a variable that outlives
        // the search.
        const std::string name = entry.path().filename().string();
        if (std::regex_search(name, match, kOwnName) && ProcessGone(static_cast<pid_t>(std::stol(match[1]))))
            fs::remove_all(entry.path(), error);
    }
}

Lab::Lab(const Layout& layout)
    : m_prefix("tl" + std::to_string(::getpid()) + "n" + std::to_string(++g_labs) + "-")
{
    RemoveStale();
    // The object still exists after a failure, with the reason in m_error and nothing recorded for
    // the destructor to remove.
    if (m_error = Unavailable(); !m_error.empty())
        return;
    m_dir = (LabRoot() / (m_prefix + "lab")).string();
    std::error_code error;
    fs::create_directories(m_dir, error);
    if (error) {
        m_error = "cannot make " + m_dir;
        return;
    }
    Build(layout);
}

Lab::~Lab()
{
    // The switch was recorded first and so goes last. Removing a namespace also kills its
    // vde_switch and wirefilter processes, so they are stopped before their sockets and logs are
    // deleted with the folder.
    for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it)
        RemoveNamespace(*it);
    std::error_code ignored;
    if (!m_dir.empty())
        fs::remove_all(m_dir, ignored);
}

bool Lab::Step(const std::string& command)
{
    if (!m_error.empty())
        return false;
    int status = 0;
    const std::string said = Shell(command, &status);
    // Keeps only the first line of the message; without a newline, find returns npos and substr
    // takes the whole text.
    if (status != 0)
        m_error = command + ": " + said.substr(0, said.find('\n'));
    return status == 0;
}

std::string Lab::InSwitch(const std::string& command) const
{
    // The prefix covers one command: in "a | b" only a would run in the switch's namespace, which
    // is why AddDelay wraps its pipeline in sh -c.
    return "ip netns exec " + Ns("sw") + " " + command;
}

std::vector<std::string> Lab::Launcher(int player) const
{
    return {"ip", "netns", "exec", Namespace(player)};
}

void Lab::Build(const Layout& layout)
{
    // Every namespace is recorded before anything goes into it, so that a half-built lab is removed too.
    auto addNamespace = [this](const std::string& ns) {
        m_namespaces.push_back(ns);
        // A new namespace starts with its loopback down. IPv6 is turned off before other links are
        // added, so they bring no IPv6 traffic of their own.
        return Step("ip netns add " + ns) && Step("ip -n " + ns + " link set lo up") &&
               Step("ip netns exec " + ns + " sysctl -qw net.ipv6.conf.all.disable_ipv6=1");
    };
    const std::string sw = Ns("sw");
    // Cuts name ports of the network's bridge; the loss names them all (a frame on its way through a
    // delay crosses that port's own bridge too, and is dropped only once).
    const std::string rules = "table bridge netlab {\n"
                              "  chain cuts { }\n"
                              "  chain loss { }\n"
                              "  chain forward { type filter hook forward priority 0; policy accept;\n"
                              "    jump cuts\n"
                              "    jump loss\n"
                              "  }\n"
                              "}\n";
    // The here-document becomes nft's standard input. Its closing EOF must start a line, which the
    // newline at the end of the rules ensures.
    if (!addNamespace(sw) || !Step("ip -n " + sw + " link add " + kBridge + " type bridge") ||
        !Step("ip -n " + sw + " link set " + kBridge + " up") ||
        !Step(InSwitch("nft -f - <<'EOF'\n" + rules + "EOF")))
        return;

    const int players = layout.lanPlayers + layout.homePlayers;
    // LAN players come first: with two of them and one home player, player 2 lives in p2 behind
    // router r0.
    for (int i = 0; i < players; ++i) {
        Player& player = m_players.emplace_back();
        player.ns = Ns("p" + std::to_string(i));
        if (!addNamespace(player.ns))
            return;
        const bool home = i >= layout.lanPlayers;
        if (home && !addNamespace(Ns("r" + std::to_string(i - layout.lanPlayers))))
            return;
        if (!(home ? AddHomePlayer(i, i - layout.lanPlayers) : AddLanPlayer(i)))
            return;
        // Without a delay the veth end joins br0 directly; with one, AddDelay puts a tap there in
        // its place and changes player.port.
        if (layout.delayMs > 0
                ? !AddDelay(player, i, layout.delayMs, layout.jitterMs)
                : !Step("ip -n " + sw + " link set " + player.port + " master " + kBridge + " up"))
            return;
    }
    if (!AddStaticNeighbours())
        return;
    // The network stands once every player reaches the first (through the delays, which start late).
    for (int i = 1; i < players; ++i) {
        bool reached = false;
        for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
            int status = 0;
            // A home player's wanAddress belongs to its router, so when player 0 is a home player
            // its router answers. Each try waits up to a second for the reply, and ten are made.
            Shell("ip netns exec " + Namespace(i) + " ping -c 1 -W 1 " + m_players[0].wanAddress, &status);
            reached = status == 0;
        }
        if (!reached) {
            m_error = "player " + std::to_string(i) + " does not reach player 0";
            return;
        }
    }
    // Set last, so that random loss cannot eat the pings above and the rule sees the final port
    // names.
    SetLoss(layout.lossPercent);
}

bool Lab::AddLanPlayer(int index)
{
    Player& player = m_players[static_cast<std::size_t>(index)];
    const int host = kFirstLanHost + index;
    player.address = player.wanAddress = kNet + std::to_string(host);
    player.mac = Mac(host);
    player.wanNs = player.ns;
    player.wanDev = "eth0";
    player.port = "v" + std::to_string(index);
    const std::string in = "ip -n " + player.ns + " ";
    return Step(in + "link add eth0 address " + player.mac + " type veth peer name " + player.port +
                " netns " + Ns("sw")) &&
           Step(in + "addr add " + player.address + "/24 brd + dev eth0") && Step(in + "link set eth0 up");
}

bool Lab::AddHomePlayer(int index, int home)
{
    Player& player = m_players[static_cast<std::size_t>(index)];
    const std::string router = Ns("r" + std::to_string(home));
    const int host = kFirstRouter + home;
    const std::string lan = "10.78." + std::to_string(home) + ".";
    player.address = lan + "2";
    player.wanAddress = kNet + std::to_string(host);
    player.mac = Mac(host);
    player.wanNs = router;
    player.wanDev = "wan";
    player.port = "v" + std::to_string(index);
    // An ordinary home router: masquerade out of its WAN leg, and nothing in that it did not ask for.
    const std::string nat =
        "table ip nat {\n"
        "  chain post { type nat hook postrouting priority srcnat; oifname \"wan\" masquerade; }\n"
        "}\n"
        "table inet filter {\n"
        "  chain inbound { type filter hook forward priority 0; policy accept;\n"
        "    iifname \"wan\" ct state established,related accept\n"
        "    iifname \"wan\" drop\n"
        "  }\n"
        "}\n";
    const std::string r = "ip -n " + router + " ", p = "ip -n " + player.ns + " ";
    // The default route has to follow the address and the link coming up, because the kernel
    // refuses a gateway it cannot reach.
    return Step("ip netns exec " + router + " sysctl -qw net.ipv4.ip_forward=1") &&
           Step(r + "link add wan address " + player.mac + " type veth peer name " + player.port + " netns " +
                Ns("sw")) &&
           Step(r + "addr add " + player.wanAddress + "/24 brd + dev wan") && Step(r + "link set wan up") &&
           Step(r + "link add lan type veth peer name eth0 netns " + player.ns) &&
           Step(r + "addr add " + lan + "1/24 brd + dev lan") && Step(r + "link set lan up") &&
           Step(p + "addr add " + player.address + "/24 brd + dev eth0") && Step(p + "link set eth0 up") &&
           Step(p + "route add default via " + lan + "1") &&
           Step("ip netns exec " + router + " nft -f - <<'EOF'\n" + nat + "EOF");
}

// The player's port leaves the network's bridge for a bridge of its own with tap A; a hub on A and a
// wirefilter from the hub to tap B, which is on the network's bridge, delay both directions.
bool Lab::AddDelay(Player& player, int index, int delayMs, int jitterMs)
{
    const std::string n = std::to_string(index), sw = "ip -n " + Ns("sw") + " ";
    const std::string own = "bd" + n, a = "ta" + n, b = "tb" + n;
    const std::string sock = m_dir + "/hub" + n;
    const std::string log = m_dir + "/";
    // Traffic passes the filter once each way, so each direction gets half: 80 ms with 10 ms
    // jitter gives "40+5". Integer division drops an odd millisecond, so 81 also gives 40.
    const std::string delay =
        std::to_string(delayMs / 2) + (jitterMs > 0 ? "+" + std::to_string(jitterMs / 2) : "");
    if (!Step(sw + "link add " + own + " type bridge") || !Step(sw + "link set " + own + " up") ||
        !Step(sw + "link set " + player.port + " master " + own + " up") ||
        !Step(sw + "tuntap add " + a + " mode tap") || !Step(sw + "tuntap add " + b + " mode tap") ||
        !Step(sw + "link set " + a + " master " + own + " up") ||
        !Step(sw + "link set " + b + " master " + kBridge + " up") ||
        !Step(InSwitch("vde_switch --daemon --hub --tap " + a + " --sock " + sock + " </dev/null >" + log +
                       "hub" + n + ".log 2>&1")))
        return false;
    // wirefilter needs the hub's control socket, so up to two seconds are allowed for it to
    // appear. If it does not, the code goes on, and a dead link shows up in Build's ping check.
    for (int attempt = 0; attempt < 100 && !fs::exists(sock + "/ctl"); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // From here on the player's interface on br0 is tap B. The veth name was still needed above,
    // to attach it to the player's own bridge.
    player.port = b;
    // The endless sleep holds wirefilter's standard input open, and setsid -f detaches the pair so
    // that Step can return.
    return Step(InSwitch("setsid -f sh -c 'sleep infinity | wirefilter -v " + sock + ":tap://" + b + " -d " +
                         delay + "' </dev/null >" + log + "wire" + n + ".log 2>&1"));
}

// Many hosts on one bridge: no address is ever looked up, so no lost or delayed lookup skews a row.
bool Lab::AddStaticNeighbours()
{
    // A home player's entries go into its router's namespace, where its traffic enters the shared
    // network. Eight players take 8 * 7 = 56 entries.
    for (const Player& from : m_players)
        for (const Player& to : m_players)
            if (&from != &to && !Step("ip -n " + from.wanNs + " neigh replace " + to.wanAddress + " lladdr " +
                                      to.mac + " dev " + from.wanDev + " nud permanent"))
                return false;
    return true;
}

bool Lab::SetLoss(int percent)
{
    const std::string nft = InSwitch("nft ");
    std::string ports;
    for (const Player& player : m_players)
        ports += (ports.empty() ? "" : ", ") + player.port;
    // Emptying the chain first makes a new percentage replace the old one instead of adding to it;
    // zero or less then leaves no loss rule.
    if (!Step(nft + "flush chain bridge netlab loss"))
        return false;
    // The random number runs from 0 to 99, so 5 drops about five frames in a hundred and 100 drops
    // all of them. Only the leaving port is matched, so a frame is judged once per crossing: at 10
    // percent, about 81 of 100 round trips survive. Frames other than IPv4, such as ARP, pass.
    return percent <= 0 ||
           Step(nft + "'add rule bridge netlab loss oifname { " + ports +
                " } ether type ip numgen random mod 100 < " + std::to_string(percent) + " drop'");
}

bool Lab::CutOff(int player)
{
    const std::string nft = InSwitch("nft add rule bridge netlab cuts ");
    // at() throws std::out_of_range for an unknown player, and so for a negative one, which
    // converts to a huge index.
    const std::string& port = m_players.at(player).port;
    // One rule stops what the player sends, the other what is sent to it. Its interfaces stay up,
    // so programs there see silence rather than a lost link.
    return Step(nft + "iifname " + port + " drop") && Step(nft + "oifname " + port + " drop");
}

bool Lab::Block(int a, int b)
{
    const std::string nft = InSwitch("nft add rule bridge netlab cuts ");
    const std::string &pa = m_players.at(a).port, &pb = m_players.at(b).port;
    // Each rule needs both ports to match, so the two players still reach everyone else.
    return Step(nft + "iifname " + pa + " oifname " + pb + " drop") &&
           Step(nft + "iifname " + pb + " oifname " + pa + " drop");
}

bool Lab::Heal()
{
    // Lifts every CutOff and Block at once. The loss rule sits in a chain of its own and stays.
    return Step(InSwitch("nft flush chain bridge netlab cuts"));
}

std::optional<double> Lab::RoundTripMs(int from, int to, int count)
{
    // Uses Shell rather than Step, so a failed ping leaves m_error alone. The exit status is not
    // consulted: with some replies lost, the average covers those that came.
    const std::string said = Shell("ip netns exec " + Namespace(from) + " ping -q -n -i 0.2 -W 2 -c " +
                                   std::to_string(count) + " " + m_players.at(to).wanAddress);
    // "rtt min/avg/max/mdev = 80.1/82.5/89.0/5.7 ms"
    std::smatch match;
    static const std::regex kRtt(R"(= [0-9.]+/([0-9.]+)/)");
    // The group takes the second number, the average: 82.5 in the sample above. When no reply
    // arrives, ping prints no such line and the result is empty.
    if (!std::regex_search(said, match, kRtt))
        return std::nullopt;
    return std::stod(match[1]);
}

} // namespace netlab
