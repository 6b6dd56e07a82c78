/*
 * Runs real game programs as child processes and drives them from a test over two pipes: command
 * lines go to the game's standard input, answers and events come back on its standard output.
 * GameFolder must be ready first, as Start launches the program linked or copied there. From then
 * on a reader thread sorts the incoming lines into answers, message boxes and flags, which it
 * shares with the test's thread under m_lock and announces through m_changed. Command sends one
 * line and takes one answer; Poll repeats a command until its answer is accepted, and most waits
 * and dialog steps are built on these two.
 */
#include "GameProcess.h"

#include "Protocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollInterval = 20ms;

// Looks for the wanted text anywhere inside a field, so part of a box's message or the start of a
// list line is enough to match.
bool Contains(const std::vector<std::string>& fields, const std::string& wanted)
{
    return std::any_of(fields.begin(), fields.end(),
                       [&](const std::string& field) { return field.find(wanted) != std::string::npos; });
}

// A failed reply carries an error text in its fields; dropping it here keeps that text from being
// parsed as a row or taken for a dialog id.
std::vector<std::string> ReplyFields(const Reply& reply)
{
    return reply.ok ? reply.fields : std::vector<std::string>{};
}

// Games of this test process carry its id in their session name: a search on a machine where other
// test runs host games at the same time finds only its own.
std::string SessionName(const std::string& gameName)
{
    return gameName + " #" + std::to_string(::getpid());
}

// The start of the games list's line for a session: its name and the opening of the player count
// after it. The bare name would also be found inside another run's "<name> #<pid><digit>" (process
// ids wrap at a few tens of thousands, so a short id is often the start of a longer one), and that
// game would be joined instead.
std::string ListedSession(const std::string& gameName)
{
    // In process 4242, "Over Game" becomes "Over Game #4242 (", which does not occur in the line
    // of a run with id 42421, "Over Game #42421 (".
    return SessionName(gameName) + " (";
}

// Who a game shows, for failure messages: its roster's names with their active flags and the last
// chat lines, so that a joiner welcomed into some other game can be told from a lost announcement.
std::string Shows(GameProcess& game)
{
    // Builds, for instance, "bob shows [Ann+(host) Bob- ] chat [...; ]", where + marks an active
    // player and - an inactive one. Both lists are asked from the game at this moment, so they
    // show its present state and not the one at the failed wait.
    std::string text = game.Label() + " shows [";
    for (const RosterRow& row : game.Roster())
        text += row.name + (row.active ? "+" : "-") + (row.host ? "(host)" : "") + " ";
    text += "] chat [";
    for (const ChatRow& row : game.Chat())
        text += row.text + "; ";
    return text + "]";
}

} // namespace

std::string Reply::Text() const
{
    std::string text = ok ? "ok" : "err";
    for (const std::string& field : fields)
        text += " | " + field;
    return text;
}

std::optional<RosterRow> ParseRosterRow(const std::string& field)
{
    // "<slot> <colour> <active> <local> <host> <name>"; the name may hold blanks.
    std::istringstream in(field);
    RosterRow row;
    // Read as numbers and not as bool, so that any value other than 0 counts as set instead of
    // failing the extraction.
    int active = 0, local = 0, host = 0;
    if (!(in >> row.slot >> row.colour >> active >> local >> host))
        return std::nullopt;
    // Extraction stops right before the blank that follows the host flag. Taking that one
    // character off lets getline return the name without it, with its inner blanks kept.
    in.get();
    std::getline(in, row.name);
    row.active = active != 0;
    row.local = local != 0;
    row.host = host != 0;
    return row;
}

std::optional<ChatRow> ParseChatRow(const std::string& field)
{
    // Only the first blank separates: "7 Bob has left" gives "7" and the text "Bob has left". A
    // field without a blank is no chat row.
    const std::size_t blank = field.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    return ChatRow{field.substr(0, blank), field.substr(blank + 1)};
}

// ---- GameFolder ----

GameFolder::GameFolder()
{
    // Sets up the folder step by step and assigns m_ready only at the very end, so every early
    // return leaves the folder without that final mark. An error from this first call is not
    // looked at, because mkdtemp fails anyway when the parent folder is missing.
    std::error_code error;
    fs::create_directories(E2E_WORK_DIR, error);
    std::string pattern = (fs::path(E2E_WORK_DIR) / "game-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    // mkdtemp has replaced the six X's inside the string itself, so the path is taken only after
    // the call. Once it is set, the destructor also removes a folder whose setup stopped halfway.
    m_root = pattern;
    // The game finds Data/ and Levels/ beside its real program file, so the program is linked (or
    // copied) in; the Data folder can be a link.
    fs::create_hard_link(E2E_PROGRAM, Program(), error);
    // A hard link cannot cross file systems; the copy covers that case, and its own result then
    // decides.
    if (error) {
        error.clear();
        fs::copy_file(E2E_PROGRAM, Program(), error);
    }
    if (error)
        return;
    fs::create_directory_symlink(E2E_DATA_DIR, m_root / "Data", error);
    if (error)
        return;
    fs::create_directories(Levels(), error);
    if (error)
        return;
    fs::create_directories(Config(), error);
    m_ready = !error;
}

GameFolder::~GameFolder()
{
    // Removal deletes the Data link but not the folder it points to. Setting TREDLOK_E2E_KEEP to
    // any value leaves the folder for inspection, and errors are swallowed because a destructor
    // has nobody to report them to.
    std::error_code ignored;
    if (!m_root.empty() && !std::getenv("TREDLOK_E2E_KEEP"))
        fs::remove_all(m_root, ignored);
}

bool GameFolder::AddSampleLevel(const std::string& sample, const std::string& as)
{
    // Both names come without the extension: sample "Arena" with an empty second name is stored as
    // "Arena.tredloklevel". A level already stored under that name is replaced.
    std::error_code error;
    const std::string name = (as.empty() ? sample : as) + ".tredloklevel";
    fs::copy_file(fs::path(E2E_LEVELS_DIR) / (sample + ".tredloklevel"), Levels() / name,
                  fs::copy_options::overwrite_existing, error);
    return !error;
}

bool GameFolder::AddLevel(const std::string& fileName, const std::vector<std::uint8_t>& bytes)
{
    // Here the name is used as given, extension included, unlike in AddSampleLevel. Binary mode
    // keeps the bytes unchanged.
    std::ofstream out(Levels() / fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// ---- GameProcess ----

GameProcess::GameProcess(std::string label) : m_label(std::move(label)) {}

GameProcess::~GameProcess()
{
    // A process whose exit code is known has been reaped, and its id may by now belong to another
    // process, so only one not yet reaped is signalled. The game has to end before the join below,
    // since the reader leaves its loop only when the answer pipe reaches its end. The join itself
    // must come before the members go, because the thread uses them.
    if (m_pid > 0 && !m_exitCode) {
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGKILL);
        WaitForExit(10s);
    }
    if (m_toGame >= 0)
        ::close(m_toGame);
    if (m_reader.joinable())
        m_reader.join();
}

bool GameProcess::Start(Duration timeout)
{
    // A process is started once per object: a second call is refused as long as m_pid holds an id.
    // After a failed spawn m_pid is -1, so another attempt is possible.
    if (!m_folder.Ready() || m_pid > 0)
        return false;
    int toGame[2], fromGame[2];
    // Close-on-exec keeps these descriptors out of every program started later. Otherwise a second
    // game would inherit the first one's pipe ends and hold them open, and the end of the first
    // game would not show as end of file.
    if (::pipe2(toGame, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(fromGame, O_CLOEXEC) != 0) {
        ::close(toGame[0]);
        ::close(toGame[1]);
        return false;
    }

    // The test's own environment (sanitizer options among it), with the game's private folders.
    std::vector<std::string> env;
    // The three variables set below are left out of the copy, so that each occurs exactly once;
    // with duplicates it would depend on the reader which value wins.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_CONFIG_HOME=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            text.rfind("ALSOFT_DRIVERS=", 0) != 0)
            env.push_back(text);
    }
    env.push_back("XDG_CONFIG_HOME=" + m_folder.Config().string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ALSOFT_DRIVERS=null");
    // The pointers refer to the strings' own buffers, so env must not grow or change from here
    // until the spawn. The same holds for command and argv, and both arrays need the closing null
    // pointer.
    std::vector<char*> envp;
    for (std::string& text : env)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = m_folder.Program().string();
    // Any launcher words come first and the game's program becomes their last argument; without a
    // launcher the program itself is argv[0].
    std::vector<std::string> command = m_launcher;
    command.push_back(program);
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // A game that ended closes the pipe the test writes its commands to: the test is told so by the
    // write, instead of being ended by SIGPIPE in the middle of its checks. The game keeps the default.
    std::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so the child needs SIGPIPE put back explicitly;
    // the set takes effect only together with the POSIX_SPAWN_SETSIGDEF flag.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made here do not carry the close-on-exec flag, so standard input and output
    // survive the exec while the original pipe ends close. Standard error is left alone and stays
    // that of the test.
    posix_spawn_file_actions_adddup2(&actions, toGame[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromGame[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, m_folder.Root().c_str());
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    // The child has its own copies by now, so the spawn data and this process's copies of the
    // child's ends can go. If the write end of the answer pipe stayed open here, ReadLoop would
    // never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toGame[0]);
    ::close(fromGame[1]);
    if (spawned != 0) {
        // The id is unspecified after a failed spawn; resetting it keeps the destructor and Signal
        // from signalling some other process.
        m_pid = -1;
        ::close(toGame[1]);
        ::close(fromGame[0]);
        return false;
    }
    m_toGame = toGame[1];
    // The thread takes over the read end and closes it when its loop ends.
    m_reader = std::thread([this, fd = fromGame[0]] { ReadLoop(fd); });

    std::unique_lock lock(m_lock);
    // End of file also ends the wait, so a game that dies while starting fails at once instead of
    // using up the timeout. After a timeout the process is left running for the destructor to end.
    return m_changed.wait_for(lock, timeout, [this] { return m_started || m_eof; }) && m_started;
}

void GameProcess::ReadLoop(int fd)
{
    // Holds the bytes of a line not yet complete. If one read brings "ok\neve", "ok" is handled
    // and "eve" waits here for the rest of its line.
    std::string pending;
    char chunk[4096];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            // The line is split before it is erased, because the view points into pending. Other
            // output and unknown events match no branch below and are dropped.
            std::vector<std::string> fields = SplitFields(std::string_view(pending).substr(0, end));
            pending.erase(0, end + 1);
            std::lock_guard lock(m_lock);
            if (fields[0] == "event" && fields.size() >= 2) {
                if (fields[1] == "started")
                    m_started = true;
                else if (fields[1] == "box" && fields.size() == 3)
                    m_boxes.push_back(fields[2]);
            } else if (fields[0] == "ok" || fields[0] == "err") {
                Reply reply{fields[0] == "ok", {fields.begin() + 1, fields.end()}};
                m_replies.push_back(std::move(reply));
            }
            // One condition variable serves the waits for the start, for answers and for boxes, so
            // all waiters are woken and each checks its own condition.
            m_changed.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard lock(m_lock);
    // Set under the lock like the other shared state, so that a waiter cannot miss it between
    // testing its condition and going to sleep.
    m_eof = true;
    m_changed.notify_all();
}

// Besides answering, this collects the ended child and keeps its exit code. A child can be
// collected only once, which is why a known code is checked first.
bool GameProcess::Running()
{
    if (m_pid <= 0 || m_exitCode)
        return false;
    int status = 0;
    pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        // Death by a signal is reported the way shells do it: SIGKILL, number 9, gives 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

// Answers carry no number and are matched to commands by order alone, so a command has to finish
// before the next one is sent.
Reply GameProcess::Command(const std::vector<std::string>& fields, Duration timeout)
{
    if (m_toGame < 0)
        return {false, {"not started"}};
    {
        std::lock_guard lock(m_lock);
        m_replies.clear(); // a late answer to a command that timed out belongs to nobody
    }
    const std::string line = JoinFields(fields) + "\n";
    // A pipe may take only part of a line, so the loop continues from the first byte not yet
    // written.
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t n = ::write(m_toGame, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {false, {"the game does not read"}};
        written += static_cast<std::size_t>(n);
    }
    std::unique_lock lock(m_lock);
    // The second test looks at the queue alone: an answer that arrived just before the game ended
    // is still returned.
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_replies.empty() || m_eof; }) ||
        m_replies.empty())
        return {false, {m_eof ? "the game ended" : "no answer in time"}};
    Reply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

// Asks at least once, even with a timeout of zero. The accept function also gets failed replies
// and has to check ok itself; it may send commands of its own, since the polled answer has already
// been taken from the queue.
bool GameProcess::Poll(const std::vector<std::string>& fields,
                       const std::function<bool(const Reply&)>& accept, Duration timeout, Reply* last)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Reply reply;
    bool accepted = false;
    do {
        // Each question gets the time that remains, but no less than Duration(100), so the last
        // one can run somewhat past the deadline.
        reply = Command(fields,
                        std::max<Duration>(Duration(100), std::chrono::duration_cast<Duration>(
                                                              deadline - std::chrono::steady_clock::now())));
        accepted = accept(reply);
        // An ended game will not answer again, so waiting on is pointless. The text compared is
        // the one Command returns and must stay the same in both places.
        if (accepted || (!reply.ok && !reply.fields.empty() && reply.fields[0] == "the game ended"))
            break;
        std::this_thread::sleep_for(kPollInterval);
    } while (std::chrono::steady_clock::now() < deadline);
    if (last)
        *last = reply;
    return accepted;
}

std::vector<RosterRow> GameProcess::Roster()
{
    // Rows that do not parse are skipped, and a failed command gives an empty list, which looks
    // the same as an empty roster.
    std::vector<RosterRow> rows;
    for (const std::string& field : ReplyFields(Command({"roster"})))
        if (auto row = ParseRosterRow(field))
            rows.push_back(*row);
    return rows;
}

std::vector<ChatRow> GameProcess::Chat()
{
    std::vector<ChatRow> rows;
    for (const std::string& field : ReplyFields(Command({"chat"})))
        if (auto row = ParseChatRow(field))
            rows.push_back(*row);
    return rows;
}

std::vector<std::string> GameProcess::ScorePanel()
{
    return ReplyFields(Command({"score"}));
}

std::vector<std::string> GameProcess::Dialogs()
{
    return ReplyFields(Command({"dialogs"}));
}

bool GameProcess::MenuEnabled(int id)
{
    return Contains(ReplyFields(Command({"menus"})), std::to_string(id) + "=1");
}

bool GameProcess::Connected()
{
    Reply reply = Command({"connected"});
    return reply.ok && reply.fields.size() == 1 && reply.fields[0] == "1";
}

std::vector<std::string> GameProcess::Boxes()
{
    // Returns a copy made under the lock, because the reader thread may append a box at any time.
    std::lock_guard lock(m_lock);
    return m_boxes;
}

bool GameProcess::WaitForDialog(int dialogId, Duration timeout)
{
    // The id is compared as a whole field, and other dialogs may be open beside it.
    const std::string id = std::to_string(dialogId);
    return Poll(
        {"dialogs"},
        [&](const Reply& r) { return r.ok && std::count(r.fields.begin(), r.fields.end(), id) > 0; },
        timeout);
}

bool GameProcess::WaitForNoDialog(Duration timeout)
{
    // An empty list counts only in a successful reply, so a game that has ended is not mistaken
    // for one without dialogs.
    return Poll(
        {"dialogs"}, [](const Reply& r) { return r.ok && r.fields.empty(); }, timeout);
}

bool GameProcess::HasChat(const std::string& text)
{
    return CountChat(text) > 0;
}

std::size_t GameProcess::CountChat(const std::string& text)
{
    // The whole text has to be equal, and each equal row adds one.
    std::size_t count = 0;
    for (const ChatRow& row : Chat())
        count += row.text == text;
    return count;
}

bool GameProcess::WaitForChat(const std::string& text, Duration timeout)
{
    // A line that is already in the chat satisfies this at once. To wait for a repeated line,
    // compare CountChat before and after.
    return Poll(
        {"chat"},
        [&](const Reply& r) {
            return r.ok && std::any_of(r.fields.begin(), r.fields.end(), [&](const std::string& field) {
                       auto row = ParseChatRow(field);
                       return row && row->text == text;
                   });
        },
        timeout);
}

bool GameProcess::WaitForBox(const std::string& text, Duration timeout)
{
    // Boxes arrive as events without being asked for, so this sleeps on the condition variable
    // instead of polling. Boxes reported before the call count too.
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return Contains(m_boxes, text); });
}

bool GameProcess::WaitForActivePlayers(std::size_t count, Duration timeout)
{
    return Poll(
        {"roster"},
        [&](const Reply& r) {
            // The count has to match exactly, so a departure can be awaited as well as an arrival:
            // of three rows with one inactive, two are counted.
            std::size_t active = 0;
            for (const std::string& field : ReplyFields(r))
                if (auto row = ParseRosterRow(field); row && row->active)
                    ++active;
            return active == count;
        },
        timeout);
}

bool GameProcess::OpenGamesDialog(const std::string& playerName)
{
    using namespace ids;
    auto step = [](const Reply& reply) { return reply.ok; };
    // Each step relies on the dialog opened by the one before, and the chain stops at the first
    // that fails.
    return step(Command({"menu", std::to_string(kMenuConnect)})) && WaitForDialog(kConnectDialog) &&
           step(Command({"type", std::to_string(kConnectDialog), std::to_string(kPlayerName), playerName})) &&
           step(Command({"pick", std::to_string(kConnectDialog), std::to_string(kProviderList), "TCP/IP"})) &&
           step(Command({"click", std::to_string(kConnectDialog), std::to_string(kOk)})) &&
           WaitForDialog(kGamesDialog);
}

bool GameProcess::CreateGame(const std::string& playerName, const std::string& level,
                             const std::string& gameName)
{
    using namespace ids;
    const std::string create = std::to_string(kCreateGameDialog);
    // The game is created under the name with this process's id, the same one JoinListed later
    // looks for. Closed dialogs alone do not prove that the session exists, so the connection is
    // polled last.
    return OpenGamesDialog(playerName) &&
           Command({"click", std::to_string(kGamesDialog), std::to_string(kCreate)}).ok &&
           WaitForDialog(kCreateGameDialog) &&
           Command({"type", create, std::to_string(kLevelName), level}).ok &&
           Command({"type", create, std::to_string(kGameName), SessionName(gameName)}).ok &&
           Command({"click", create, std::to_string(kOk)}).ok && WaitForNoDialog() &&
           Poll({"connected"},
                [](const Reply& r) { return r.ok && r.fields.size() == 1 && r.fields[0] == "1"; });
}

bool GameProcess::SearchAndJoin(const std::string& playerName, const std::string& gameName,
                                const std::string& host)
{
    using namespace ids;
    const std::string games = std::to_string(kGamesDialog);
    const std::string prompt = std::to_string(kAddressPrompt);
    if (!OpenGamesDialog(playerName) || !Command({"click", games, std::to_string(kSearch)}).ok)
        return false;
    // The peer asks where to look.
    if (!WaitForDialog(kAddressPrompt) || !Command({"type", prompt, std::to_string(kAddressHost), host}).ok ||
        !Command({"click", prompt, std::to_string(kOk)}).ok)
        return false;
    return JoinListed(gameName, host);
}

bool GameProcess::JoinListed(const std::string& gameName, const std::string& host)
{
    using namespace ids;
    // Expects the Games dialog to be open with a search under way; found sessions may show up
    // late, hence the polling of the list.
    const std::string games = std::to_string(kGamesDialog);
    const std::string session = ListedSession(gameName);
    if (!Poll({"items", games, std::to_string(kGamesList)},
              [&](const Reply& r) { return r.ok && Contains(r.fields, session); }))
        return false;
    if (!Command({"pick", games, std::to_string(kGamesList), session}).ok)
        return false;
    // Taken before the click, so that a measured join time includes the click command itself.
    m_joinClickedAt = std::chrono::steady_clock::now();
    if (!Command({"click", games, std::to_string(kJoin)}).ok)
        return false;
    // The Games dialog closes once the peer joined; a refused join leaves it open with a box. Should
    // the peer ask where the host is, the answer is the searched one again.
    const std::size_t boxesBefore = Boxes().size();
    const std::string prompt = std::to_string(kAddressPrompt);
    // True means that the attempt is over, by success or by a refusal with a new box.
    // GatherSession therefore goes on to wait for the welcome in the chat.
    return Poll({"dialogs"}, [&](const Reply& r) {
        if (!r.ok)
            return false;
        // After answering the prompt the list in hand is out of date, so the decision is left to
        // the next round.
        if (std::count(r.fields.begin(), r.fields.end(), prompt) > 0) {
            Command({"type", prompt, std::to_string(kAddressHost), host});
            Command({"click", prompt, std::to_string(kOk)});
            return false;
        }
        return r.fields.empty() || Boxes().size() > boxesBefore;
    });
}

bool GameProcess::SendChat(const std::string& text)
{
    using namespace ids;
    const std::string dialog = std::to_string(kSendMessageDialog);
    // Success means that the text was entered and confirmed; it does not wait for the line to
    // appear in any chat.
    return Command({"menu", std::to_string(kMenuSendMessage)}).ok && WaitForDialog(kSendMessageDialog) &&
           Command({"type", dialog, std::to_string(kSendText), text}).ok &&
           Command({"click", dialog, std::to_string(kOk)}).ok;
}

void GameProcess::Signal(int signal)
{
    // Once the exit code has been collected the id may be reused, so nothing is sent any more.
    if (m_pid > 0 && !m_exitCode)
        ::kill(m_pid, signal);
}

std::string GatherSession(const std::vector<GameProcess*>& games, const std::vector<std::string>& names,
                          const std::string& level, const std::string& gameName, const std::string& host,
                          std::vector<double>* joinSeconds)
{
    // The first game hosts and the others join in order. An empty result means success, anything
    // else is the failure message for the test to print.
    if (games.empty() || games.size() != names.size())
        return "one name for each game";
    for (GameProcess* game : games)
        if (!game->Start())
            return game->Label() + " did not start";
    if (!games[0]->CreateGame(names[0], level, gameName) || !games[0]->WaitForActivePlayers(1))
        return names[0] + " could not create " + gameName;
    for (std::size_t i = 1; i < games.size(); ++i) {
        if (!games[i]->SearchAndJoin(names[i], gameName, host))
            return names[i] + " could not join " + gameName;
        if (!games[i]->WaitForChat("You've joined the game."))
            return names[i] + " was not told it joined; " + Shows(*games[i]);
        // Recorded before the rosters are compared, so the time runs from the Join click to the
        // welcome seen by polling, with one entry for each joiner.
        if (joinSeconds)
            joinSeconds->push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - games[i]->JoinClickedAt())
                    .count());
        // Every game gathered so far has to show the newcomer before the next one joins: at i = 2,
        // games 0 to 2 must each show three active players.
        for (std::size_t k = 0; k <= i; ++k)
            if (!games[k]->WaitForActivePlayers(i + 1))
                return names[k] + " does not show " + std::to_string(i + 1) + " players; " +
                       Shows(*games[k]) + "; " + Shows(*games[i]);
    }
    return {};
}

std::optional<int> GameProcess::WaitForExit(Duration timeout)
{
    // Running does the collecting, so the loop ends with m_exitCode filled in. Without a value,
    // either the time ran out and the game is still running, or it was never started.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
    return m_exitCode;
}

} // namespace e2e
