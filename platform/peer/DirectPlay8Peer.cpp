/*
 * Puts the public peer calls in front of a PeerSession: checks provider and arguments, turns host
 * names and devices into ENet addresses, fills in defaults and passes the result on. The session
 * operations first take a shared reference through Current, so a Close on another thread cannot
 * destroy the session under them. Initialize must come first. Close moves the session to a closing
 * list, and the destructor waits there for workers still inside a handler. The state lock is
 * released before prompts and before the session operations run, since these may take long or call
 * back into the peer.
 */
#include "peer/DirectPlay8.h"
#include "peer/PeerSession.h"

#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// Used by EnumHosts wherever the caller passes 0, and reported unchanged by GetSPCaps. A search on
// defaults sends its last query 4 x 1500 = 6000 ms after the first and ends 1500 ms later.
constexpr DWORD kDefaultEnumCount = 5;
constexpr DWORD kDefaultEnumRetryMs = 1500;
constexpr DWORD kDefaultEnumTimeoutMs = 1500;

void InitializeEnetOnce()
{
    // ENet's start-up is global to the process, so all peers share one call; a second peer built
    // on another thread waits here until the first has finished it.
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

bool IsTcpIp(const GUID* provider)
{
    // A null provider means the caller did not narrow the choice, so it matches.
    return !provider || *provider == CLSID_DP8SP_TCPIP;
}

// An address that names another provider is refused.
bool ProviderOk(const IDirectPlay8Address* address)
{
    GUID provider;
    // An address whose GetSP fails is accepted like a null one; only one that reports a different
    // provider is refused.
    return !address || FAILED(address->GetSP(&provider)) || provider == CLSID_DP8SP_TCPIP;
}

std::optional<ENetAddress> Resolve(const std::string& hostName, std::uint16_t port)
{
    ENetAddress a{};
    a.port = port;
    // The numeric form is tried first because it needs no lookup; the second call may ask the name
    // service and block. Both fill in only the host, so the port set above stays.
    if (enet_address_set_host_ip(&a, hostName.c_str()) == 0 ||
        enet_address_set_host(&a, hostName.c_str()) == 0)
        return a;
    return std::nullopt;
}

// The local address to bind: the device's host name when it has one, else every interface.
// False when the device names a host that cannot be resolved.
bool DeviceBind(const IDirectPlay8Address* device, bool withPort, std::optional<ENetAddress>& bind)
{
    // An empty bind with a true result means the caller named no local address, so the return
    // value, not the optional, tells success from failure.
    bind.reset();
    // Only Host passes withPort; searches and joins ignore the device's port.
    std::uint16_t port = device && withPort ? device->GetPort() : 0;
    if (!device || device->GetHostName().empty()) {
        // A device with port 2400 and no host name binds port 2400 on every interface; with no
        // port either, bind stays empty.
        if (port)
            bind = ENetAddress{ENET_HOST_ANY, port};
        return true;
    }
    bind = Resolve(device->GetHostName(), port);
    return bind.has_value();
}

// Where a search of the local network goes: the limited broadcast, which the system refuses on a
// network without a default route, and the broadcast address of every interface that has one.
std::vector<std::uint32_t> LocalNetworkTargets()
{
    // Put in first, so that a search still has one target when the interface list cannot be read.
    std::vector<std::uint32_t> hosts{ENET_HOST_BROADCAST};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return hosts;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read. Interfaces that are down or cannot broadcast have nothing to offer a
        // search.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr)
            continue;
        // Already in network byte order, which is how ENetAddress keeps its host, so no conversion
        // is made.
        std::uint32_t host = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
        // Two interfaces on one subnet share a broadcast address; listing it twice would send
        // every query twice.
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
            hosts.push_back(host);
    }
    ::freeifaddrs(list);
    return hosts;
}

} // namespace

struct IDirectPlay8Peer::State
{
    // Guards the three members below. It is held across Start in Initialize and WorkerEnded in
    // Close, but not while a prompt or any other session call runs.
    std::mutex lock;
    // Empty before Initialize and again once Close has taken it.
    std::shared_ptr<PeerSession> session;
    // Closed sessions whose worker may still be finishing a handler call.
    std::vector<std::shared_ptr<PeerSession>> closing;
    DPNAddressingPrompt prompt;
};

IDirectPlay8Peer::IDirectPlay8Peer() : m_state(std::make_unique<State>())
{
    InitializeEnetOnce();
}

IDirectPlay8Peer::~IDirectPlay8Peer()
{
    // Fails harmlessly when the peer is already closed; sessions closed earlier may still be on
    // the list below.
    Close(0);
    // The handler's data may go with this object: no handler call outlives it.
    std::vector<std::shared_ptr<PeerSession>> closing;
    {
        std::lock_guard guard(m_state->lock);
        // Taken out under the lock but waited for without it: a handler still running may call
        // this peer and need the lock to finish.
        closing.swap(m_state->closing);
    }
    for (auto& session : closing)
        session->WaitForWorker();
}

std::shared_ptr<PeerSession> IDirectPlay8Peer::Current() const
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->session)
            return m_state->session;
    }
    // Close empties the member before the last events are reported, so a handler that calls back
    // then finds its session here. The owner check keeps a handler of one peer from using its
    // session through another peer.
    PeerSession* running = PeerSession::Dispatching();
    return running && running->Owner() == this ? running->shared_from_this() : nullptr;
}

void IDirectPlay8Peer::SetAddressingPrompt(DPNAddressingPrompt prompt)
{
    std::lock_guard guard(m_state->lock);
    m_state->prompt = std::move(prompt);
}

HRESULT IDirectPlay8Peer::Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD)
{
    if (!handler)
        return DPNERR_INVALIDPARAM;
    // Held until the session is stored, so two simultaneous calls cannot both start one.
    std::lock_guard guard(m_state->lock);
    if (m_state->session)
        return DPNERR_ALREADYINITIALIZED;
    auto session = std::make_shared<PeerSession>(this, userContext, std::move(handler));
    // A session that fails to start is not stored, so Initialize can be tried again.
    if (HRESULT hr = session->Start(); FAILED(hr))
        return hr;
    m_state->session = std::move(session);
    return S_OK;
}

HRESULT IDirectPlay8Peer::Close(DWORD)
{
    std::shared_ptr<PeerSession> session;
    {
        std::lock_guard guard(m_state->lock);
        // The move leaves the member empty, so a second Close gets DPNERR_UNINITIALIZED.
        session = std::move(m_state->session);
        if (!session)
            return DPNERR_UNINITIALIZED;
        // Sessions whose worker has ended are let go here, so repeated Initialize and Close do not
        // make the list grow.
        auto& closing = m_state->closing;
        closing.erase(
            std::remove_if(closing.begin(), closing.end(), [](auto& s) { return s->WorkerEnded(); }),
            closing.end());
        closing.push_back(session);
    }
    // Nothing of this object is touched after this: a handler may close its peer and delete it.
    return session->Close();
}

HRESULT IDirectPlay8Peer::EnumServiceProviders(const GUID* provider, const GUID*,
                                               DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize,
                                               DWORD* count, DWORD)
{
    if (!Current())
        return DPNERR_UNINITIALIZED;
    if (!bufferSize || !count)
        return DPNERR_INVALIDPARAM;
    if (!IsTcpIp(provider))
        return DPNERR_DOESNOTEXIST;
    std::size_t nameBytes = std::strlen(kTcpIpProviderName) + 1;
    // The name lies right behind the record in the caller's buffer. With 8-byte pointers the
    // record takes 32 bytes and the name 35 + 1, so 68 are needed.
    DWORD needed = static_cast<DWORD>(sizeof(DPN_SERVICE_PROVIDER_INFO) + nameBytes);
    *count = 1;
    // A first call with a null buffer learns the size; the count is already set by then.
    if (!buffer || *bufferSize < needed) {
        *bufferSize = needed;
        return DPNERR_BUFFERTOOSMALL;
    }
    char* text = reinterpret_cast<char*>(buffer + 1);
    std::memcpy(text, kTcpIpProviderName, nameBytes);
    *buffer = DPN_SERVICE_PROVIDER_INFO{0, CLSID_DP8SP_TCPIP, text};
    *bufferSize = needed;
    return S_OK;
}

HRESULT IDirectPlay8Peer::GetSPCaps(const GUID& provider, DPN_SP_CAPS* caps, DWORD)
{
    if (!Current())
        return DPNERR_UNINITIALIZED;
    // The caller must set dwSize beforehand, as the structure's default does.
    if (!caps || caps->dwSize != sizeof(DPN_SP_CAPS))
        return DPNERR_INVALIDPARAM;
    if (!IsTcpIp(&provider))
        return DPNERR_DOESNOTEXIST;
    *caps = DPN_SP_CAPS{};
    caps->dwNumThreads = 1;
    caps->dwDefaultEnumCount = kDefaultEnumCount;
    caps->dwDefaultEnumRetryInterval = kDefaultEnumRetryMs;
    caps->dwDefaultEnumTimeout = kDefaultEnumTimeoutMs;
    return S_OK;
}

HRESULT IDirectPlay8Peer::EnumHosts(const DPN_APPLICATION_DESC& filter, const IDirectPlay8Address* host,
                                    const IDirectPlay8Address* device, DWORD count, DWORD retryIntervalMs,
                                    DWORD timeoutMs, void* userContext, DPNHANDLE* handle, DWORD flags)
{
    auto session = Current();
    if (!session)
        return DPNERR_UNINITIALIZED;
    if (!ProviderOk(host) || !ProviderOk(device))
        return DPNERR_DOESNOTEXIST;
    std::string hostName = host ? host->GetHostName() : std::string();
    std::uint16_t port = host ? host->GetPort() : 0;
    if (hostName.empty() && (flags & DPNENUMHOSTS_OKTOQUERYFORADDRESSING)) {
        DPNAddressingPrompt prompt;
        {
            std::lock_guard guard(m_state->lock);
            // Copied so that it can be called without the lock: a dialog may stay open for long
            // while other threads use the peer.
            prompt = m_state->prompt;
        }
        // With no prompt set, or an empty name from it, the search falls through to the local
        // network.
        if (prompt && !prompt(hostName, port))
            return DPNERR_USERCANCEL;
    }
    std::vector<std::uint32_t> hosts;
    if (hostName.empty()) {
        hosts = LocalNetworkTargets();
    } else {
        auto resolved = Resolve(hostName, 0);
        if (!resolved)
            return DPNERR_INVALIDHOSTADDRESS;
        hosts.push_back(resolved->host);
    }
    std::vector<ENetAddress> targets;
    // Without a port each host is asked on 2302 to 2333, so two broadcast addresses give 64
    // targets; with a port each host gives one.
    std::uint16_t first = port ? port : kDefaultSessionPort;
    std::uint16_t ports = port ? 1 : kEnumPortCount;
    for (std::uint32_t host : hosts)
        for (std::uint16_t i = 0; i < ports; ++i)
            targets.push_back(ENetAddress{host, static_cast<enet_uint16>(first + i)});
    std::optional<ENetAddress> bind;
    if (!DeviceBind(device, false, bind))
        return DPNERR_INVALIDDEVICEADDRESS;
    // Only 0 is replaced by a default; INFINITE passes through as given.
    return session->EnumHosts(filter.guidApplication, std::move(targets), bind, device,
                              count ? count : kDefaultEnumCount,
                              retryIntervalMs ? retryIntervalMs : kDefaultEnumRetryMs,
                              timeoutMs ? timeoutMs : kDefaultEnumTimeoutMs, userContext, handle);
}

HRESULT IDirectPlay8Peer::SetPeerInfo(const DPN_PLAYER_INFO& info, void*, DPNHANDLE* handle, DWORD)
{
    auto session = Current();
    if (!session)
        return DPNERR_UNINITIALIZED;
    // The change completes within the call, so there is no operation to wait for or cancel.
    if (handle)
        *handle = 0;
    if (!(info.dwInfoFlags & DPNINFO_NAME))
        return S_OK;
    return session->SetLocalName(info.pszName ? info.pszName : "");
}

HRESULT IDirectPlay8Peer::GetPeerInfo(DPNID player, DPN_PLAYER_INFO* buffer, DWORD* bufferSize, DWORD)
{
    auto session = Current();
    return session ? session->GetPeerInfo(player, buffer, bufferSize) : DPNERR_UNINITIALIZED;
}

HRESULT IDirectPlay8Peer::Host(const DPN_APPLICATION_DESC& desc, IDirectPlay8Address* const* devices,
                               DWORD deviceCount, void* playerContext, DWORD)
{
    auto session = Current();
    if (!session)
        return DPNERR_UNINITIALIZED;
    // Only the first device is used; further ones are ignored.
    const IDirectPlay8Address* device = devices && deviceCount > 0 ? devices[0] : nullptr;
    if (!ProviderOk(device))
        return DPNERR_DOESNOTEXIST;
    std::optional<ENetAddress> bind;
    if (!DeviceBind(device, true, bind))
        return DPNERR_INVALIDDEVICEADDRESS;
    return session->Host(desc, bind, playerContext);
}

HRESULT IDirectPlay8Peer::Connect(const DPN_APPLICATION_DESC& desc, const IDirectPlay8Address* host,
                                  const IDirectPlay8Address* device, void* playerContext, void* asyncContext,
                                  DPNHANDLE* handle, DWORD flags)
{
    auto session = Current();
    if (!session)
        return DPNERR_UNINITIALIZED;
    if (!host)
        return DPNERR_INVALIDPARAM;
    if (!ProviderOk(host) || !ProviderOk(device))
        return DPNERR_DOESNOTEXIST;
    std::string hostName = host->GetHostName();
    std::uint16_t port = host->GetPort();
    if (hostName.empty() && (flags & DPNCONNECT_OKTOQUERYFORADDRESSING)) {
        DPNAddressingPrompt prompt;
        {
            std::lock_guard guard(m_state->lock);
            prompt = m_state->prompt;
        }
        if (prompt && !prompt(hostName, port))
            return DPNERR_USERCANCEL;
    }
    if (hostName.empty())
        return DPNERR_INVALIDHOSTADDRESS; // a join needs one host, not the whole network
    // One port is tried, unlike in a search: a host that had to bind 2303 is reached only when its
    // port is given.
    auto to = Resolve(hostName, port ? port : kDefaultSessionPort);
    if (!to)
        return DPNERR_INVALIDHOSTADDRESS;
    std::optional<ENetAddress> bind;
    if (!DeviceBind(device, false, bind))
        return DPNERR_INVALIDDEVICEADDRESS;
    return session->Connect(desc, *to, bind, playerContext, asyncContext, handle);
}

HRESULT IDirectPlay8Peer::SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD,
                                 void*, DPNHANDLE* handle, DWORD flags)
{
    auto session = Current();
    if (!session)
        return DPNERR_UNINITIALIZED;
    if (handle)
        *handle = 0;
    if (!buffers && bufferCount > 0)
        return DPNERR_INVALIDPARAM;
    // The limit is tested after each buffer and before anything is copied: 10000 + 7000 bytes
    // stops at the second with DPNERR_SENDTOOLARGE.
    std::size_t total = 0;
    for (DWORD i = 0; i < bufferCount; ++i) {
        if (!buffers[i].pBufferData && buffers[i].dwBufferSize > 0)
            return DPNERR_INVALIDPARAM;
        total += buffers[i].dwBufferSize;
        if (total > kMaxMessageBytes)
            return DPNERR_SENDTOOLARGE;
    }
    if (total == 0)
        return DPNERR_INVALIDPARAM;
    // The pieces become one contiguous message of the session's own, so the caller may reuse its
    // buffers on return.
    peerwire::Bytes message;
    message.reserve(total);
    for (DWORD i = 0; i < bufferCount; ++i)
        message.insert(message.end(), buffers[i].pBufferData,
                       buffers[i].pBufferData + buffers[i].dwBufferSize);
    return session->SendTo(target, std::move(message), flags);
}

HRESULT IDirectPlay8Peer::CancelAsyncOperation(DPNHANDLE handle, DWORD flags)
{
    auto session = Current();
    return session ? session->Cancel(handle, flags) : DPNERR_UNINITIALIZED;
}
