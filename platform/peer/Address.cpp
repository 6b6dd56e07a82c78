/*
 * Stores the parts of an address, checking the host name on the way in and handing out a provider
 * only once one has been set.
 */
#include "peer/DirectPlay8.h"

HRESULT IDirectPlay8Address::SetSP(const GUID& provider)
{
    m_provider = provider;
    m_hasProvider = true;
    return S_OK;
}

HRESULT IDirectPlay8Address::GetSP(GUID* provider) const
{
    if (!provider)
        return DPNERR_INVALIDPARAM;
    // On this failure the caller's GUID is left untouched.
    if (!m_hasProvider)
        return DPNERR_DOESNOTEXIST;
    *provider = m_provider;
    return S_OK;
}

HRESULT IDirectPlay8Address::SetHostName(const std::string& hostName)
{
    // A host name is at most 253 characters; anything longer cannot name a host.
    if (hostName.size() > 253 || hostName.find('\0') != std::string::npos)
        return DPNERR_INVALIDADDRESSFORMAT;
    m_hostName = hostName;
    return S_OK;
}

HRESULT IDirectPlay8Address::SetPort(std::uint16_t port)
{
    m_port = port;
    return S_OK;
}

std::unique_ptr<IDirectPlay8Address> IDirectPlay8Address::Duplicate() const
{
    // Copies every member, so a duplicate made before SetSP has no provider either.
    return std::make_unique<IDirectPlay8Address>(*this);
}
