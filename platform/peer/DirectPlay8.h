#pragma once

// The peer-to-peer session the game plays over: a full mesh of UDP connections (ENet), one host that
// answers searches and admits joiners, and host migration when the host goes. The interface has the
// shape the game's code uses (peer and address objects, a message handler called with one event
// structure per message id, asynchronous operations with handles), in C++ types.
//
// Texts (player and session names) are single-byte text, as the game keeps them; they travel as bytes.

#include "win/HResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using DPNID = std::uint32_t;
using DPNHANDLE = std::uint32_t;

struct GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};
    friend bool operator==(const GUID&, const GUID&) = default;
};
constexpr GUID GUID_NULL{};

// The one service provider.
constexpr GUID CLSID_DP8SP_TCPIP{
    0x6A1E3F20, 0x7C44, 0x4B2D, {0x9E, 0x51, 0x2F, 0x08, 0xC3, 0x7D, 0x14, 0xA6}};
constexpr const char* kTcpIpProviderName = "DirectPlay8 TCP/IP Service Provider";

// Hosts bind the first free UDP port from here up; searches ask the ports of kEnumPortCount from here.
constexpr std::uint16_t kDefaultSessionPort = 2302;
constexpr std::uint16_t kEnumPortCount = 32;
// Longest player or session name kept; longer names are cut on the way in.
constexpr std::size_t kMaxNameBytes = 259;
// Largest message SendTo accepts and the largest a receiver takes.
constexpr std::size_t kMaxMessageBytes = 16384;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DPNID DPNID_ALL_PLAYERS_GROUP = 0;

// Result codes.
constexpr HRESULT DPN_OK = S_OK;
constexpr HRESULT DPNSUCCESS_PENDING = E_PENDING;
constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPNERR_GENERIC = E_FAIL;
constexpr HRESULT DPNERR_ALREADYCONNECTED = MakeHResult(0x80158010u);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = MakeHResult(0x80158020u);
constexpr HRESULT DPNERR_CANTCREATEPLAYER = MakeHResult(0x80158030u);
constexpr HRESULT DPNERR_DOESNOTEXIST = MakeHResult(0x80158040u);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = MakeHResult(0x80158050u);
constexpr HRESULT DPNERR_INVALIDADDRESSFORMAT = MakeHResult(0x80158060u);
constexpr HRESULT DPNERR_INVALIDHANDLE = MakeHResult(0x80158070u);
constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = MakeHResult(0x80158080u);
constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = MakeHResult(0x80158088u);
constexpr HRESULT DPNERR_INVALIDPLAYER = MakeHResult(0x80158090u);
constexpr HRESULT DPNERR_NOCONNECTION = MakeHResult(0x801580A0u);
constexpr HRESULT DPNERR_NOTHOST = MakeHResult(0x801580B0u);
constexpr HRESULT DPNERR_SENDTOOLARGE = MakeHResult(0x801580C0u);
constexpr HRESULT DPNERR_SESSIONFULL = MakeHResult(0x801580D0u);
constexpr HRESULT DPNERR_TIMEDOUT = MakeHResult(0x801580E0u);
constexpr HRESULT DPNERR_UNINITIALIZED = MakeHResult(0x801580F0u);
constexpr HRESULT DPNERR_USERCANCEL = MakeHResult(0x80158110u);
constexpr HRESULT DPNERR_INVALIDFLAGS = MakeHResult(0x80158120u);
// DPNERR_BUFFERTOOSMALL and DPNERR_CONNECTIONLOST come from win/HResult.h.

// Send flags.
constexpr DWORD DPNSEND_SYNC = 0x0001;       // accepted and ignored: every send is queued
constexpr DWORD DPNSEND_NOCOPY = 0x0002;     // accepted and ignored: the buffer is always copied
constexpr DWORD DPNSEND_NOCOMPLETE = 0x0004; // no send completions are reported in any case
constexpr DWORD DPNSEND_GUARANTEED = 0x0008;
constexpr DWORD DPNSEND_NOLOOPBACK = 0x0020;
constexpr DWORD DPNSEND_PRIORITY_HIGH = 0x0080; // accepted and ignored

// Player flags in DPN_PLAYER_INFO.
constexpr DWORD DPNPLAYER_LOCAL = 0x0002;
constexpr DWORD DPNPLAYER_HOST = 0x0004;
constexpr DWORD DPNINFO_NAME = 0x0001;
constexpr DWORD DPNSETPEERINFO_SYNC = 0x0001;

// Session flags in DPN_APPLICATION_DESC.
constexpr DWORD DPNSESSION_MIGRATE_HOST = 0x0004;

// Operation flags.
constexpr DWORD DPNENUMHOSTS_OKTOQUERYFORADDRESSING = 0x0001;
constexpr DWORD DPNCONNECT_OKTOQUERYFORADDRESSING = 0x0001;
constexpr DWORD DPNHOST_OKTOQUERYFORADDRESSING = 0x0001;
constexpr DWORD DPNCANCEL_CONNECT = 0x0001;
constexpr DWORD DPNCANCEL_ENUM = 0x0002;
constexpr DWORD DPNCANCEL_ALL_OPERATIONS = 0x8000;

// Message ids the handler receives.
constexpr DWORD DPN_MSGID_ASYNC_OP_COMPLETE = 0xFFFF0001;
constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0002;
constexpr DWORD DPN_MSGID_CREATE_PLAYER = 0xFFFF0003;
constexpr DWORD DPN_MSGID_DESTROY_PLAYER = 0xFFFF0004;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF0005;
constexpr DWORD DPN_MSGID_HOST_MIGRATE = 0xFFFF0006;
constexpr DWORD DPN_MSGID_RECEIVE = 0xFFFF0007;
constexpr DWORD DPN_MSGID_TERMINATE_SESSION = 0xFFFF0008;

// Why a player was destroyed.
constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 1;         // it left, or this peer closed
constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2; // it stopped answering
constexpr DWORD DPNDESTROYPLAYERREASON_SESSIONTERMINATED = 3;

class IDirectPlay8Address;

struct DPN_APPLICATION_DESC
{
    DWORD dwFlags = 0;
    GUID guidInstance;      // the session; filled in by Host
    GUID guidApplication;   // the program; searches find only sessions of their program
    DWORD dwMaxPlayers = 0; // 0: no limit
    DWORD dwCurrentPlayers = 0;
    std::string sessionName;
};

struct DPN_PLAYER_INFO
{
    DWORD dwSize = sizeof(DPN_PLAYER_INFO); // not checked
    DWORD dwInfoFlags = 0;
    const char* pszName = nullptr; // GetPeerInfo: points into the caller's buffer, after this record
    DWORD dwPlayerFlags = 0;
};

struct DPN_SERVICE_PROVIDER_INFO
{
    DWORD dwFlags = 0;
    GUID guid;
    const char* pszName = nullptr; // points into the caller's buffer, after the records
};

struct DPN_SP_CAPS
{
    DWORD dwSize = sizeof(DPN_SP_CAPS);
    DWORD dwFlags = 0;
    DWORD dwNumThreads = 0;
    DWORD dwDefaultEnumCount = 0;
    DWORD dwDefaultEnumRetryInterval = 0; // milliseconds
    DWORD dwDefaultEnumTimeout = 0;       // milliseconds
    DWORD dwMaxEnumPayloadSize = 0;
    DWORD dwBuffersPerThread = 0;
    DWORD dwSystemBufferSize = 0;
};
static_assert(sizeof(DPN_SP_CAPS) == 36);

struct DPN_BUFFER_DESC
{
    DWORD dwBufferSize = 0;
    const BYTE* pBufferData = nullptr;
};

// Events. Pointers in them are valid only during the handler call.
struct DPNMSG_CREATE_PLAYER
{
    DPNID dpnidPlayer = 0;
    void* pvPlayerContext = nullptr; // the handler may set it; later events about the player carry it
};
struct DPNMSG_DESTROY_PLAYER
{
    DPNID dpnidPlayer = 0;
    void* pvPlayerContext = nullptr;
    DWORD dwReason = DPNDESTROYPLAYERREASON_NORMAL;
};
struct DPNMSG_HOST_MIGRATE
{
    DPNID dpnidNewHost = 0;
    void* pvPlayerContext = nullptr; // the new host's
};
struct DPNMSG_TERMINATE_SESSION
{
    HRESULT hResultCode = DPNERR_CONNECTIONLOST;
};
struct DPNMSG_RECEIVE
{
    DPNID dpnidSender = 0; // always the connection the message came on
    void* pvPlayerContext = nullptr;
    const BYTE* pReceiveData = nullptr;
    DWORD dwReceiveDataSize = 0;
};
struct DPNMSG_CONNECT_COMPLETE
{
    DPNHANDLE hAsyncOp = 0;
    void* pvUserContext = nullptr;
    HRESULT hResultCode = S_OK;
};
struct DPNMSG_ENUM_HOSTS_RESPONSE
{
    const DPN_APPLICATION_DESC* pApplicationDescription = nullptr;
    IDirectPlay8Address* pAddressSender = nullptr; // the host; duplicate it to keep it
    IDirectPlay8Address* pAddressDevice = nullptr; // the local device the search went out on
    DWORD dwRoundTripLatencyMS = 0;
    void* pvUserContext = nullptr;
};
struct DPNMSG_ASYNC_OP_COMPLETE
{
    DPNHANDLE hAsyncOp = 0;
    void* pvUserContext = nullptr;
    HRESULT hResultCode = S_OK;
};

// (user context given to Initialize, message id, pointer to the event structure of that id).
using PFNDPNMESSAGEHANDLER = std::function<HRESULT(void* userContext, DWORD messageId, void* message)>;

// Asks the user for the host to search or join when an address has no host name and the caller
// allowed it. Returns false when the user cancelled; an empty host name means the local network;
// port 0 means the default ports.
using DPNAddressingPrompt = std::function<bool(std::string& hostName, std::uint16_t& port)>;

// An address: service provider, host name (a name or a dotted IPv4 address) and UDP port.
class IDirectPlay8Address
{
  public:
    HRESULT SetSP(const GUID& provider);
    HRESULT GetSP(GUID* provider) const;
    HRESULT SetHostName(const std::string& hostName);
    const std::string& GetHostName() const { return m_hostName; }
    HRESULT SetPort(std::uint16_t port);
    std::uint16_t GetPort() const { return m_port; } // 0: not set
    std::unique_ptr<IDirectPlay8Address> Duplicate() const;

  private:
    GUID m_provider;
    bool m_hasProvider = false;
    std::string m_hostName;
    std::uint16_t m_port = 0;
};

class PeerSession;

// One peer of a session. The handler runs on the peer's own worker thread, one event at a time, never
// inside a call of this object's methods except Close (below). Every method may be called from any
// thread, the handler included, while the caller holds locks of its own.
class IDirectPlay8Peer
{
  public:
    IDirectPlay8Peer();
    ~IDirectPlay8Peer(); // closes, and waits for a handler call Close left running
    IDirectPlay8Peer(const IDirectPlay8Peer&) = delete;
    IDirectPlay8Peer& operator=(const IDirectPlay8Peer&) = delete;

    HRESULT Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags);

    // Leaves the session at once (the others see an orderly leave) and ends every operation.
    // Reports DESTROY_PLAYER for every player the handler was told of, the local one included,
    // from the calling thread, before it returns; no handler call starts after that. A handler call
    // that was already running is not waited for: it may be waiting on a lock the caller holds.
    HRESULT Close(DWORD flags);

    HRESULT EnumServiceProviders(const GUID* provider, const GUID* application,
                                 DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize, DWORD* count,
                                 DWORD flags);
    HRESULT GetSPCaps(const GUID& provider, DPN_SP_CAPS* caps, DWORD flags);

    // Searches until cancelled, or until `count` queries `retryIntervalMs` apart have gone out and
    // `timeoutMs` has passed after the last (INFINITE: never; 0: the provider's defaults). Each
    // answer is an ENUM_HOSTS_RESPONSE; the end is an ASYNC_OP_COMPLETE with the handle.
    HRESULT EnumHosts(const DPN_APPLICATION_DESC& filter, const IDirectPlay8Address* host,
                      const IDirectPlay8Address* device, DWORD count, DWORD retryIntervalMs, DWORD timeoutMs,
                      void* userContext, DPNHANDLE* handle, DWORD flags);

    HRESULT SetPeerInfo(const DPN_PLAYER_INFO& info, void* asyncContext, DPNHANDLE* handle, DWORD flags);
    // Fails with DPNERR_BUFFERTOOSMALL, setting *bufferSize, when buffer is null or too small.
    HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* buffer, DWORD* bufferSize, DWORD flags);

    // Starts a session; CREATE_PLAYER for the local player follows on the worker thread.
    HRESULT Host(const DPN_APPLICATION_DESC& desc, IDirectPlay8Address* const* devices, DWORD deviceCount,
                 void* playerContext, DWORD flags);

    // Joins an enumerated session; returns DPNSUCCESS_PENDING and reports CONNECT_COMPLETE.
    HRESULT Connect(const DPN_APPLICATION_DESC& desc, const IDirectPlay8Address* host,
                    const IDirectPlay8Address* device, void* playerContext, void* asyncContext,
                    DPNHANDLE* handle, DWORD flags);

    // Copies the buffers and queues them; target DPNID_ALL_PLAYERS_GROUP is every player.
    HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeoutMs,
                   void* asyncContext, DPNHANDLE* handle, DWORD flags);

    HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags);

    // The program's dialog for a missing host name; without one a search goes to the local network.
    void SetAddressingPrompt(DPNAddressingPrompt prompt);

  private:
    std::shared_ptr<PeerSession> Current() const;

    struct State;
    std::unique_ptr<State> m_state;
};
