#pragma once

// Small helpers the parts of the peer session share.

#include "peer/DirectPlay8.h"

#include <cstdint>
#include <enet/enet.h>
#include <random>
#include <string>

class PeerSession;

namespace peerdetail {

// ENet's hook for datagrams outside its protocol, passed to the session being serviced.
int InterceptThunk(ENetHost* host, ENetEvent* event);
void SetServicing(PeerSession* session);

std::uint32_t NowMs();
std::mt19937_64& Random();
GUID NewGuid();
// The session's own patience on every link, instead of ENet's.
void Tune(ENetPeer* peer);
bool SameAddress(const ENetAddress& a, std::uint32_t ip, std::uint16_t port);
std::string IpText(const ENetAddress& a);

} // namespace peerdetail
