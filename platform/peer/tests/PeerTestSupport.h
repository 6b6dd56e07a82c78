#pragma once

// A peer whose handler writes down every event, and the few steps every session test takes.
// Waits are bounded so that a broken layer fails a test instead of hanging it; nothing here
// measures time.

#include "peer/DirectPlay8.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peertest {

struct Seen
{
    DWORD type = 0;
    DPNID player = 0; // created, destroyed, sender, new host
    DWORD flags = 0;  // player flags from GetPeerInfo at creation
    std::string name; // player name at creation
    void* context = nullptr;
    DWORD reason = 0;
    HRESULT result = S_OK;
    DPNHANDLE handle = 0;
    std::string data; // received bytes
    DPN_APPLICATION_DESC desc;
    std::string hostName; // responding host
    std::uint16_t port = 0;
    DWORD roundTripMs = 0;
    std::thread::id thread;
};

GUID RandomGuid();
std::unique_ptr<IDirectPlay8Address> Loopback(std::uint16_t port = 0);
const char* Name(DWORD messageId);
// The players a log has created and not destroyed, id -> name.
std::map<DPNID, std::string> RosterOf(const std::vector<Seen>& log);

class RecordingPeer
{
  public:
    explicit RecordingPeer(std::string name = "player");
    ~RecordingPeer();

    std::string name;

    HRESULT Init();

    // Runs inside the handler before the event is written down.
    std::function<void(DWORD type, void* message)> onEvent;

    bool WaitFor(const std::function<bool(const std::vector<Seen>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(15));
    bool WaitForCount(DWORD type, std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(15));
    std::vector<Seen> Log();
    std::vector<Seen> Of(DWORD type);
    void ClearLog();

    // Players the handler currently knows, id -> name.
    std::map<DPNID, std::string> Roster();
    DPNID LocalId();
    DPNID HostId(); // from creation flags and migrations

    HRESULT Host(const GUID& app, const std::string& session, DWORD maxPlayers, bool migrate);
    HRESULT Join(const Seen& found); // waits for the connect to complete; returns its result
    // Searches 127.0.0.1 until every one of the given session names is found, then cancels.
    std::vector<Seen> Find(const GUID& app, const std::vector<std::string>& sessions);
    HRESULT Send(DPNID to, const std::string& bytes, DWORD flags);

    int handlerCalls = 0; // guarded by the log lock

  private:
    HRESULT OnMessage(DWORD type, void* message);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Seen> m_log;
    std::map<DPNID, std::unique_ptr<DPNID>> m_contexts;

  public:
    // Last, so that it goes first: its end waits for any handler call still using the rest.
    IDirectPlay8Peer peer;
};

} // namespace peertest
