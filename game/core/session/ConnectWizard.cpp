/*
 * Leads the peer into a session through two dialogs, one for name and provider and one for games.
 * OnConnectOK builds the addresses that StartSearch needs; replies then arrive on the peer's
 * thread through WizardMessageHandler, which fills the game list, while the main thread ages it
 * with ExpireGames and copies it out with TakeGameList. JoinGame starts a connect whose end the
 * handler signals and PollConnect picks up; HostGame creates a session instead. The list and the
 * connect result have a lock each, and the search state is atomic.
 */
#include "core/session/ConnectWizard.h"

#include "core/level/LevelFile.h"
#include "core/level/LevelInfo.h"
#include "core/session/GameMessages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kProviderBufferBytes = 1024;

// Copies a terminated text into a wizard buffer, cut to fit.
void CopyText(char (&to)[kWizardTextSize], const char* from)
{
    std::size_t n = from ? strnlen(from, kWizardTextSize - 1) : 0;
    if (n > 0)
        std::memcpy(to, from, n);
    to[n] = '\0';
}

void CopyText(char (&to)[kWizardTextSize], std::string_view from)
{
    // At most 259 bytes are taken, which leaves room for the zero byte. The view need not be
    // terminated, so the scan for a zero byte is bounded by the same length.
    std::size_t n = std::min(from.size(), kWizardTextSize - 1);
    n = std::min(n, strnlen(from.data(), n)); // a zero byte ends the text
    if (n > 0)
        std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

std::unique_ptr<IDirectPlay8Address> NewAddress(const GUID& provider)
{
    auto address = std::make_unique<IDirectPlay8Address>();
    if (FAILED(address->SetSP(provider)))
        return nullptr;
    return address;
}

} // namespace

// For example "map" becomes "map.tredloklevel", which needs 17 bytes with its zero byte. A name
// that has the extension already is accepted unchanged, so a second call adds nothing.
bool AppendLevelExtensionTo(char* name, std::size_t size)
{
    if (!name || size == 0)
        return false;
    std::size_t length = strnlen(name, size);
    if (length == size)
        return false; // not terminated inside its buffer
    const std::size_t extension = kLevelFileExtensionLength;
    if (length >= extension && std::memcmp(name + length - extension, kLevelFileExtension, extension) == 0)
        return true;
    return WriteLevelFileName(std::string_view(name, length), name, size);
}

CConnectWizard::CConnectWizard(const char* title, const GUID& application) : m_application(application)
{
    CopyText(m_title, title);
    // Until SetProvider or OnConnectOK names another one, this is the provider
    // PreferredProviderIndex looks for.
    CopyText(m_providerName, kTcpIpProviderName);
}

CConnectWizard::~CConnectWizard()
{
    // FreeGameList takes no lock itself; its callers must hold the list lock.
    std::lock_guard guard(m_listLock);
    FreeGameList();
}

// The prompt reads m_dialogs when it is called, not here, so SetDialogs may follow Init. It
// captures this wizard, which is why DoConnectWizard unhooks it at the end of a run.
void CConnectWizard::Init(IDirectPlay8Peer* peer, CLevelInfo* levelInfo)
{
    m_peer = peer;
    m_levelInfo = levelInfo;
    if (peer) {
        peer->SetAddressingPrompt([this](std::string& hostName, std::uint16_t& port) {
            // No dialog to ask with: cancel rather than search the whole network unasked.
            return m_dialogs && m_dialogs->AskForAddress(hostName, port);
        });
    }
}

// The value is cut to 32 bits and wraps after about 49.7 days, so only differences between two
// readings mean anything.
std::uint32_t CConnectWizard::NowMs() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CConnectWizard::SetPlayerName(const char* name)
{
    CopyText(m_playerName, name);
}
void CConnectWizard::SetSessionName(const char* name)
{
    CopyText(m_sessionName, name);
}
void CConnectWizard::SetLevelName(const char* name)
{
    CopyText(m_levelName, name);
}
void CConnectWizard::SetProvider(const char* name)
{
    CopyText(m_providerName, name);
}

HRESULT CConnectWizard::DoConnectWizard(bool startAtGamesDialog)
{
    if (!m_peer)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    if (!m_dialogs) {
        result = E_FAIL;
    } else {
        int step = startAtGamesDialog ? 1 : 0;
        // Step 0 is the Connect dialog and step 1 the Games dialog. Forward from 1 gives 2 and
        // ends the loop; Back from 1 gives 0, even when the run began at the Games dialog. An
        // error or a quit leaves the loop with its own result.
        while (step >= 0 && step < 2) {
            result = step == 0 ? m_dialogs->RunConnectDialog(*this) : m_dialogs->RunGamesDialog(*this);
            if (FAILED(result) || result == kWizardQuit)
                break;
            step += result == kWizardBack ? -1 : 1;
        }
        // Back from the first dialog has nowhere to go: the wizard was cancelled.
        if (step < 0)
            result = kWizardQuit;
    }
    // The prompt reaches this wizard's dialogs; the peer keeps no way back after the run.
    m_peer->SetAddressingPrompt({});
    m_peer = nullptr;
    return result;
}

// After this StartSearch refuses with E_INVALIDARG until OnConnectOK has built new addresses, and
// HostGame passes no device.
void CConnectWizard::ReleaseAddresses()
{
    m_deviceAddress.reset();
    m_hostAddress.reset();
}

HRESULT CConnectWizard::EnumProviders(std::vector<WizardProvider>& out)
{
    out.clear();
    if (!m_peer)
        return E_INVALIDARG;
    DWORD size = kProviderBufferBytes;
    DWORD count = 0;
    // DPN_SERVICE_PROVIDER_INFO records with their names after them, aligned for the records.
    std::vector<DPN_SERVICE_PROVIDER_INFO> buffer(size / sizeof(DPN_SERVICE_PROVIDER_INFO) + 1);
    HRESULT hr = m_peer->EnumServiceProviders(nullptr, nullptr, buffer.data(), &size, &count, 0);
    // The failed call has put the needed byte count into `size`. The buffer grows to that, rounded
    // up to whole records, and `size` is then set to what the buffer really holds.
    if (hr == DPNERR_BUFFERTOOSMALL) {
        buffer.assign(size / sizeof(DPN_SERVICE_PROVIDER_INFO) + 1, DPN_SERVICE_PROVIDER_INFO{});
        size = static_cast<DWORD>(buffer.size() * sizeof(DPN_SERVICE_PROVIDER_INFO));
        hr = m_peer->EnumServiceProviders(nullptr, nullptr, buffer.data(), &size, &count, 0);
    }
    if (FAILED(hr))
        return hr;
    // The count comes from the peer; never read past what the buffer holds.
    std::size_t records = std::min<std::size_t>(count, size / sizeof(DPN_SERVICE_PROVIDER_INFO));
    records = std::min(records, buffer.size());
    // The names are copied into strings here because the records only point at them, and the
    // buffer ends with this method.
    for (std::size_t i = 0; i < records; ++i)
        out.push_back(WizardProvider{buffer[i].pszName ? buffer[i].pszName : "", buffer[i].guid});
    // With nothing to connect through there is nothing to choose: that is an error, not a choice.
    return out.empty() ? DPNERR_DOESNOTEXIST : S_OK;
}

// The comparison is exact. A saved name that matches no provider falls back to the first line.
int CConnectWizard::PreferredProviderIndex(const std::vector<WizardProvider>& providers) const
{
    for (std::size_t i = 0; i < providers.size(); ++i)
        if (providers[i].name == m_providerName)
            return static_cast<int>(i);
    return providers.empty() ? -1 : 0;
}

HRESULT CConnectWizard::OnConnectOK(std::string_view typedName, const WizardProvider* provider)
{
    char name[kWizardTextSize];
    CopyText(name, typedName);
    // Cuts the name to 32 bytes. The index lies inside the buffer whatever was typed, and a
    // shorter name has ended before it.
    name[kMaxPlayerNameChars] = '\0';
    CopyText(m_playerName, name);
    // The name is checked before the provider, so an empty name keeps the dialog open even when no
    // provider was chosen.
    if (m_playerName[0] == '\0')
        return S_FALSE;
    if (!provider)
        return DPNERR_DOESNOTEXIST;
    if (!m_peer)
        return E_INVALIDARG;
    CopyText(m_providerName, provider->name);

    DPN_SP_CAPS caps;
    if (HRESULT hr = m_peer->GetSPCaps(provider->guid, &caps, 0); FAILED(hr))
        return hr;
    // A game may miss about three query rounds before it is dropped: a retry interval of 1500 ms
    // gives an expiry time of 4500 ms.
    m_expiryMs = caps.dwDefaultEnumRetryInterval * 3;

    m_deviceAddress.reset();
    m_deviceAddress = NewAddress(provider->guid);
    m_hostAddress.reset();
    m_hostAddress = NewAddress(provider->guid);
    if (!m_deviceAddress || !m_hostAddress)
        return E_FAIL;
    return kWizardForward;
}

HRESULT CConnectWizard::StartSearch()
{
    if (!m_peer || !m_hostAddress || !m_deviceAddress)
        return E_INVALIDARG;
    m_searching = true;
    {
        std::lock_guard guard(m_listLock);
        // Marks the list as changed so that the next TakeGameList reports it even if no game has
        // answered yet.
        m_listChanged = true;
    }
    DPN_APPLICATION_DESC filter;
    filter.guidApplication = m_application;
    DPNHANDLE handle = 0;
    // The search repeats without end until it is cancelled. A retry interval of 0 takes the
    // provider's default, the same interval that the expiry time is derived from.
    HRESULT hr = m_peer->EnumHosts(filter, m_hostAddress.get(), m_deviceAddress.get(), INFINITE, 0, INFINITE,
                                   nullptr, &handle, DPNENUMHOSTS_OKTOQUERYFORADDRESSING);
    if (FAILED(hr)) {
        // Nothing searches: the button must not go on saying it does.
        m_searching = false;
        return hr;
    }
    m_enumHandle = handle;
    return S_OK;
}

// The flag is cleared before the cancel, so the completion that follows finds it off and posts no
// PostSearchEnded. The handle is kept, because WizardMessageHandler recognises that completion by
// it and then frees the list.
void CConnectWizard::StopSearch()
{
    m_searching = false;
    DPNHANDLE handle = m_enumHandle.load();
    if (handle && m_peer)
        m_peer->CancelAsyncOperation(handle, 0);
}

// With lastSeen 0xFFFFFF00 and a clock that has wrapped to 0x100, the age is 0x200, or 512 ms.
// Expired nodes stay in the list, unlisted, for OnEnumHostsResponse to use again.
void CConnectWizard::ExpireGames()
{
    std::uint32_t now = NowMs();
    std::lock_guard guard(m_listLock);
    for (GameNode& node : m_games) {
        // The age, in unsigned arithmetic, stays right across the clock's wrap and just after start.
        if (node.valid && now - node.lastSeen > m_expiryMs) {
            node.valid = false;
            m_listChanged = true;
        }
    }
}

// `lines` is emptied even when the answer is false, so an empty result means "no games" only
// together with true. The mark is cleared and the games are copied under one lock, so a change by
// the peer's thread can't fall between the two.
bool CConnectWizard::TakeGameList(std::vector<WizardGameLine>& lines)
{
    lines.clear();
    std::lock_guard guard(m_listLock);
    if (!m_listChanged)
        return false;
    m_listChanged = false;
    for (const GameNode& node : m_games)
        if (node.valid && node.hasDesc)
            lines.push_back(WizardGameLine{node.desc.guidInstance, node.text});
    return true;
}

// Callers check m_peer first. It runs ahead of Connect and Host, so that the name is in place when
// this player enters the session.
HRESULT CConnectWizard::SetLocalPlayerInfo()
{
    DPN_PLAYER_INFO info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pszName = m_playerName;
    return m_peer->SetPeerInfo(info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
}

HRESULT CConnectWizard::JoinGame(const GUID& instance)
{
    m_host = false;
    if (!m_peer)
        return E_INVALIDARG;
    // The game is looked up by its session, never by a node a list line remembers: nodes are freed
    // when a search ends and reused for other games after they expire. What the connect needs is
    // copied, so that no lock is held across the peer's calls.
    DPN_APPLICATION_DESC desc;
    std::unique_ptr<IDirectPlay8Address> host;
    std::unique_ptr<IDirectPlay8Address> device;
    {
        std::lock_guard guard(m_listLock);
        auto it = std::find_if(m_games.begin(), m_games.end(), [&](const GameNode& node) {
            return node.valid && node.hasDesc && node.desc.guidInstance == instance;
        });
        // The game may have expired or the list may have been freed between the user's choice and
        // this call.
        if (it == m_games.end())
            return S_FALSE;
        desc = it->desc;
        host = it->hostAddress ? it->hostAddress->Duplicate() : nullptr;
        device = it->deviceAddress ? it->deviceAddress->Duplicate() : nullptr;
    }
    m_connecting = true;
    HRESULT hr = SetLocalPlayerInfo();
    if (SUCCEEDED(hr)) {
        {
            // Clears a completion left over from an earlier connect. This must come before
            // Connect, since the peer's thread may signal the new one before Connect returns.
            std::lock_guard guard(m_connectLock);
            m_connectSignalled = false;
        }
        DPNHANDLE handle = 0;
        hr = m_peer->Connect(desc, host.get(), device.get(), nullptr, nullptr, &handle,
                             DPNCONNECT_OKTOQUERYFORADDRESSING);
        // E_PENDING means that the connect is running, but as an HRESULT it counts as a failure,
        // so it is turned into S_OK before the FAILED test below.
        if (hr == E_PENDING)
            hr = S_OK;
        m_connectHandle = handle;
    }
    if (FAILED(hr)) {
        // Nothing runs: the dialog's Create must not stay locked behind a connect that never ends.
        m_connecting = false;
        return hr;
    }
    return S_OK;
}

// `result` is written only when the answer is true. Taking the signal clears it, so each
// completion is reported once.
bool CConnectWizard::PollConnect(HRESULT& result)
{
    {
        std::lock_guard guard(m_connectLock);
        if (!m_connectSignalled)
            return false;
        m_connectSignalled = false;
        result = m_connectResult;
    }
    // These two fields belong to the main thread alone; the peer's thread only sets the signal and
    // the result, so no lock is needed here.
    m_connecting = false;
    m_connectHandle = 0;
    return true;
}

// Does not wait for the cancelled connect to finish. Connecting is over for the dialog at once.
void CConnectWizard::CancelConnect()
{
    if (m_connecting && m_connectHandle && m_peer)
        m_peer->CancelAsyncOperation(m_connectHandle, 0);
    m_connecting = false;
    m_connectHandle = 0;
}

HRESULT CConnectWizard::HostGame()
{
    if (!m_peer)
        return E_INVALIDARG;
    m_host = true;
    if (HRESULT hr = SetLocalPlayerInfo(); FAILED(hr))
        return hr;
    DPN_APPLICATION_DESC desc;
    desc.guidApplication = m_application;
    desc.sessionName = m_sessionName;
    // The limit and the migration flag come from AcceptLevel, which has to run before this.
    desc.dwMaxPlayers = m_maxPlayers;
    desc.dwFlags = m_migrateHost ? DPNSESSION_MIGRATE_HOST : 0;
    IDirectPlay8Address* devices[] = {m_deviceAddress.get()};
    // Without a device address the count is 0, so the null entry in the array is not offered to
    // the peer.
    return m_peer->Host(desc, devices, m_deviceAddress ? 1 : 0, nullptr, DPNHOST_OKTOQUERYFORADDRESSING);
}

// The work is done in a local buffer so that a refused name leaves `levelName` alone. Once the
// extension fits, `levelName` is replaced, even if the header then fails to read.
bool ReadTypedLevel(CLevelInfo* levelInfo, std::string_view typedLevel, char (&levelName)[kWizardTextSize])
{
    char name[kWizardTextSize];
    CopyText(name, typedLevel);
    if (!AppendLevelExtensionTo(name, sizeof name))
        return false;
    CopyText(levelName, name);
    return levelInfo && levelInfo->ReadLevelHeader(levelName);
}

bool CConnectWizard::ReadTypedLevel(std::string_view typedLevel)
{
    // The leading :: picks the free function; without it the call would look up this member.
    return ::ReadTypedLevel(m_levelInfo, typedLevel, m_levelName);
}

// Uses the header that the last ReadTypedLevel left in the level info, so it must follow one that
// returned true.
void CConnectWizard::AcceptLevel()
{
    m_maxPlayers = m_levelInfo ? m_levelInfo->GetMaxPlayers() : 0;
    m_migrateHost = true;
}

HRESULT CConnectWizard::WizardMessageHandler(void*, DWORD messageType, void* message)
{
    if (!message)
        return S_OK;
    switch (messageType) {
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
        OnEnumHostsResponse(*static_cast<const DPNMSG_ENUM_HOSTS_RESPONSE*>(message));
        break;
    case DPN_MSGID_CONNECT_COMPLETE: {
        // The result and the signal are set under one lock, so PollConnect can't see the signal
        // with an older result.
        std::lock_guard guard(m_connectLock);
        m_connectResult = static_cast<const DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
        m_connectSignalled = true;
        break;
    }
    case DPN_MSGID_ASYNC_OP_COMPLETE: {
        DPNHANDLE handle = static_cast<const DPNMSG_ASYNC_OP_COMPLETE*>(message)->hAsyncOp;
        // m_enumHandle is 0 while no search runs, so a zero handle must not count as a match.
        // Completions of other operations are ignored.
        if (handle == 0 || handle != m_enumHandle.load())
            break;
        {
            std::lock_guard guard(m_listLock);
            FreeGameList();
            m_listChanged = true;
        }
        m_enumHandle = 0;
        // The peer ended a search the button still shows: the dialog must show it stopped.
        if (m_searching.exchange(false) && m_dialogs)
            m_dialogs->PostSearchEnded();
        break;
    }
    default:
        break;
    }
    return S_OK;
}

HRESULT CConnectWizard::OnEnumHostsResponse(const DPNMSG_ENUM_HOSTS_RESPONSE& response)
{
    const DPN_APPLICATION_DESC* desc = response.pApplicationDescription;
    if (!desc)
        return S_OK;
    std::lock_guard guard(m_listLock);
    // Expired nodes are searched too, so a game that answers again gets its old node back.
    // Otherwise an expired node is reused, and a new one is added at the front only when none is
    // free.
    auto node = std::find_if(m_games.begin(), m_games.end(), [&](const GameNode& n) {
        return n.hasDesc && n.desc.guidInstance == desc->guidInstance;
    });
    if (node == m_games.end()) {
        m_listChanged = true;
        node = std::find_if(m_games.begin(), m_games.end(), [](const GameNode& n) { return !n.valid; });
        if (node == m_games.end()) {
            m_games.emplace_front();
            node = m_games.begin();
        }
    }
    bool wasValid = node->valid;

    // The old contents are dropped before the new addresses are known. If either is missing, the
    // node ends up invalid and without a description, so it is neither listed nor joined, and a
    // later reply can reuse it.
    node->hasDesc = false;
    node->hostAddress.reset();
    node->deviceAddress.reset();
    if (response.pAddressSender)
        node->hostAddress = response.pAddressSender->Duplicate();
    if (response.pAddressDevice)
        node->deviceAddress = response.pAddressDevice->Duplicate();
    if (!node->hostAddress || !node->deviceAddress) {
        if (wasValid)
            m_listChanged = true;
        node->valid = false;
        return E_FAIL;
    }
    node->desc = *desc;
    node->hasDesc = true;
    node->lastSeen = NowMs();

    // The counts and latency always show; the session name is cut to leave them room.
    char counts[64];
    if (desc->dwMaxPlayers == 0)
        std::snprintf(counts, sizeof counts, " (%u) (%ums)", desc->dwCurrentPlayers,
                      response.dwRoundTripLatencyMS);
    else
        std::snprintf(counts, sizeof counts, " (%u/%u) (%ums)", desc->dwCurrentPlayers, desc->dwMaxPlayers,
                      response.dwRoundTripLatencyMS);
    std::string_view name(desc->sessionName.c_str()); // a zero byte ends the name
    // Counts of " (3/8) (42ms)" take 13 characters, which leaves 246 of the 259 for the name.
    std::string text(name.substr(0, kWizardTextSize - 1 - std::strlen(counts)));
    text += counts;
    // A reply that changes nothing visible only renews lastSeen and doesn't make the dialog refill
    // its list.
    if (!wasValid || node->text != text)
        m_listChanged = true;
    node->text = text;
    node->valid = true;
    return S_OK;
}

void CConnectWizard::FreeGameList()
{
    m_games.clear();
}

HRESULT SendChatLine(IDirectPlay8Peer& peer, const char* text, std::uint32_t colour)
{
    std::vector<std::uint8_t> message = BuildTextMessage(text ? text : "", colour, 1);
    if (message.empty())
        return E_OUTOFMEMORY;
    // The descriptor only points at the bytes of `message`, which must therefore stay alive
    // through SendTo.
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(message.size()), message.data()};
    DPNHANDLE handle = 0;
    return peer.SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle,
                       GameMessageSendFlags(GM_TEXT));
}
