#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// Where a search looks for games unless a scenario names another host.
inline const std::string kLoopback = "127.0.0.1";

// The game's dialog and control ids the scenarios play with.
namespace ids {
inline constexpr int kOk = 1;
inline constexpr int kConnectDialog = 10001;
inline constexpr int kGamesDialog = 10002;
inline constexpr int kCreateGameDialog = 10003;
inline constexpr int kSendMessageDialog = 10008;
inline constexpr int kAddressPrompt = 10011;
inline constexpr int kPlayerName = 11002;
inline constexpr int kGamesList = 11003;
inline constexpr int kJoin = 11004;
inline constexpr int kCreate = 11005;
inline constexpr int kProviderList = 11006;
inline constexpr int kGameName = 11009;
inline constexpr int kLevelName = 11010;
inline constexpr int kSearch = 11015;
inline constexpr int kSendText = 11050;
inline constexpr int kAddressHost = 11070;
inline constexpr int kMenuExit = 40000;
inline constexpr int kMenuDisconnect = 40003;
inline constexpr int kMenuConnect = 40004;
inline constexpr int kMenuSendMessage = 40005;
inline constexpr int kMenuEndCurrentGame = 40007;
} // namespace ids

struct Reply
{
    bool ok = false;
    std::vector<std::string> fields; // after "ok"; the reason after "err"
    std::string Text() const;        // the fields joined by " | ", for failure messages
};

// One roster record as the driver reports it.
struct RosterRow
{
    int slot = -1;
    std::string colour; // six hex digits
    bool active = false;
    bool local = false;
    bool host = false;
    std::string name;
};
std::optional<RosterRow> ParseRosterRow(const std::string& field);

// One line of the chat log: its colour (six hex digits) and text.
struct ChatRow
{
    std::string colour;
    std::string text;
};
std::optional<ChatRow> ParseChatRow(const std::string& field);

// A private program folder for one game: the driven game's program linked in, the built Data
// folder beside it, an empty Levels folder the test fills, and a settings folder of its own.
class GameFolder
{
  public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    bool Ready() const { return m_ready; }
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Program() const { return m_root / "TredlokDriven"; }
    std::filesystem::path Levels() const { return m_root / "Levels"; }
    std::filesystem::path Config() const { return m_root / "config"; }

    // Copies a level the build made (bin/Levels/<sample>.tredloklevel) in, under `as` when given.
    bool AddSampleLevel(const std::string& sample, const std::string& as = {});
    bool AddLevel(const std::string& fileName, const std::vector<std::uint8_t>& bytes);

  private:
    std::filesystem::path m_root;
    bool m_ready = false;
};

// One running game of the test build, played through its driver. Every wait is bounded.
class GameProcess
{
  public:
    explicit GameProcess(std::string label);
    ~GameProcess(); // kills the game if it still runs
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    GameFolder& Folder() { return m_folder; }
    const std::string& Label() const { return m_label; }

    // A command the game is started through, such as "ip netns exec <name>" (its stdin and stdout
    // still reach the driver); set before Start.
    void SetLauncher(std::vector<std::string> prefix) { m_launcher = std::move(prefix); }
    // Starts the game in its folder and waits for its driver to answer.
    bool Start(Duration timeout = 20s);
    bool Running();
    pid_t Pid() const { return m_pid; }

    // Sends one command and waits for its answer; a failed answer when none comes in time.
    Reply Command(const std::vector<std::string>& fields, Duration timeout = 10s);
    // Sends the command again and again (bounded by `timeout`) until `accept` takes its answer.
    bool Poll(const std::vector<std::string>& fields, const std::function<bool(const Reply&)>& accept,
              Duration timeout = 15s, Reply* last = nullptr);

    // What the game shows.
    std::vector<RosterRow> Roster();
    std::vector<ChatRow> Chat();
    std::vector<std::string> ScorePanel();
    std::vector<std::string> Dialogs();
    bool MenuEnabled(int id);
    bool Connected();
    // Message boxes as the game showed them ("caption|text"), also after the game ended.
    std::vector<std::string> Boxes();

    bool WaitForDialog(int dialogId, Duration timeout = 15s);
    bool WaitForNoDialog(Duration timeout = 15s);
    bool WaitForChat(const std::string& text, Duration timeout = 15s);
    bool WaitForBox(const std::string& text, Duration timeout = 15s);
    // Waits until the roster has `count` active records.
    bool WaitForActivePlayers(std::size_t count, Duration timeout = 15s);
    bool HasChat(const std::string& text);
    std::size_t CountChat(const std::string& text);

    // The game's steps through the connect wizard, as a player takes them.
    bool OpenGamesDialog(const std::string& playerName);
    // Create Game on `level` (without its extension) named `gameName` with this test process's id
    // added, so that other test runs on the machine never find it; true once the game runs.
    bool CreateGame(const std::string& playerName, const std::string& level, const std::string& gameName);
    // Searches on `host` (blank: the local network), waits for this process's `gameName` in the list
    // and joins it; true once the wizard closed by itself (joined or refused: see the chat and the boxes).
    bool SearchAndJoin(const std::string& playerName, const std::string& gameName,
                       const std::string& host = kLoopback);
    // When the last join was asked for (Join clicked).
    std::chrono::steady_clock::time_point JoinClickedAt() const { return m_joinClickedAt; }
    bool SendChat(const std::string& text);

    // Ends the process with a signal (SIGKILL, SIGSTOP, SIGCONT...).
    void Signal(int signal);
    // Waits for the process to end; its exit code, or nothing after the time-out.
    std::optional<int> WaitForExit(Duration timeout = 15s);

  private:
    void ReadLoop(int fd);
    bool JoinListed(const std::string& gameName, const std::string& host);

    std::string m_label;
    std::vector<std::string> m_launcher;
    std::chrono::steady_clock::time_point m_joinClickedAt;
    GameFolder m_folder;
    pid_t m_pid = -1;
    int m_toGame = -1;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_boxes;
    bool m_started = false;
    bool m_eof = false;
    std::optional<int> m_exitCode;
};

// The first game creates `gameName` on `level`, the others search for it on `host` and join it in
// order, each waiting until every game so far shows all of them. Empty when it worked, otherwise what
// failed. `joinSeconds`, when given, gets each joiner's time from Join to being told it joined.
std::string GatherSession(const std::vector<GameProcess*>& games, const std::vector<std::string>& names,
                          const std::string& level, const std::string& gameName,
                          const std::string& host = kLoopback, std::vector<double>* joinSeconds = nullptr);

} // namespace e2e
