#pragma once

// A small network made of Linux network namespaces on this machine, for games that must hold
// together over delay, jitter, loss, cuts and home routers.
//
// One "switch" namespace holds the network's bridge; every player has a namespace of its own with a
// veth into that bridge (a LAN player), or a veth to a router namespace of its own whose WAN leg is
// on the bridge (a player at home, masqueraded). Nothing is added to the root namespace, and no
// namespace has a default route out of the lab. Faults are put on the bridge (nftables in the switch
// namespace), so a sender never sees an error from its own socket: its packets just vanish, as on a
// real wire. Delay and jitter come from a wirefilter between each player's port and the bridge.
//
// Every name starts with "tl<pid>-", so runs never collide, and a run that died is cleaned up by the
// next one. Everything is removed when the Lab goes, the processes inside the namespaces included.

#include <optional>
#include <string>
#include <vector>

namespace netlab {

struct Layout
{
    int lanPlayers = 4;
    int homePlayers = 0;
    // Between two players, one way: each player's port adds half of it in each direction.
    int delayMs = 0;
    int jitterMs = 0;
    // Of the packets that cross the network, each one once.
    int lossPercent = 0;
};

class Lab
{
  public:
    // Empty where namespaces, nftables and the vde tools can be used; else why not, in one line.
    static std::string Unavailable();
    // Removes namespaces and folders left by runs whose process is gone.
    static void RemoveStale();

    explicit Lab(const Layout& layout);
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    // Empty when the network stands; else the first step that failed.
    const std::string& Error() const { return m_error; }
    const std::string& Prefix() const { return m_prefix; }

    int Players() const { return static_cast<int>(m_players.size()); }
    const std::string& Namespace(int player) const { return m_players.at(player).ns; }
    // The address the player's game binds (behind a router: its LAN address).
    const std::string& Address(int player) const { return m_players.at(player).address; }
    // The command prefix that starts a program inside the player's namespace.
    std::vector<std::string> Launcher(int player) const;

    // Drops `percent` of the packets that cross the network (each one once); 0 ends the loss.
    bool SetLoss(int percent);
    // Nothing reaches the player, nothing leaves it.
    bool CutOff(int player);
    // Players `a` and `b` no longer reach each other; both still reach everybody else.
    bool Block(int a, int b);
    // Ends every cut and block.
    bool Heal();

    // The mean round trip between two players measured with `count` pings; nothing when none came back.
    std::optional<double> RoundTripMs(int from, int to, int count = 10);

    // Runs a shell command; its output, with its exit status in `status`.
    static std::string Shell(const std::string& command, int* status = nullptr);

  private:
    struct Player
    {
        std::string ns;
        std::string address;
        std::string port;       // its port on the network's bridge (its own or its router's)
        std::string wanAddress; // the address on the bridge (the router's for a player at home)
        std::string mac;        // of that address
        std::string wanNs;      // the namespace that holds that address
        std::string wanDev;
    };

    bool Step(const std::string& command);
    void Build(const Layout& layout);
    bool AddLanPlayer(int index);
    bool AddHomePlayer(int index, int home);
    bool AddDelay(Player& player, int index, int delayMs, int jitterMs);
    bool AddStaticNeighbours();
    std::string Ns(const std::string& name) const { return m_prefix + name; }
    std::string InSwitch(const std::string& command) const;

    std::string m_prefix;
    std::string m_dir;
    std::string m_error;
    std::vector<std::string> m_namespaces;
    std::vector<Player> m_players;
};

} // namespace netlab
