/*
 * Defines signed 32-bit result codes in which the sign alone tells success from failure, so
 * callers test with SUCCEEDED or FAILED and not by comparing with S_OK.
 */
#pragma once

#include <cstdint>

// Result codes as the programs' operations return them: negative means failure.
using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// The failure codes have the top bit set, so the cast makes them negative: 0x80004005 becomes
// -2147467259, which FAILED reports as a failure.
constexpr HRESULT MakeHResult(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}

constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it; only a direct comparison tells it from S_OK.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_PENDING = MakeHResult(0x8000000Au);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);

// Display surfaces.
constexpr HRESULT DDERR_SURFACELOST = MakeHResult(0x887601C2u);
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeHResult(0x8876021Cu);
// The same value as E_INVALIDARG and DSERR_INVALIDPARAM, so one switch cannot have separate cases
// for them.
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDRECT = MakeHResult(0x88760096u);
constexpr HRESULT DDERR_NOCOLORKEY = MakeHResult(0x887600D7u);
constexpr HRESULT DDERR_SURFACEBUSY = MakeHResult(0x887601AEu);
constexpr HRESULT DDERR_NOTLOCKED = MakeHResult(0x88760248u);

// Sound buffers.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_BADFORMAT = MakeHResult(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = MakeHResult(0x88780078u);

// Peer session.
constexpr HRESULT DPNERR_CONNECTIONLOST = MakeHResult(0x80158160u);
constexpr HRESULT DPNERR_BUFFERTOOSMALL = MakeHResult(0x80158100u);
