#pragma once

#include <cstdint>

// Window and control style bits, with the values of the dialog templates the programs' control
// tables are written from, and the command ids and notifications the dialogs report.

// Any window.
constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
constexpr std::uint32_t WS_GROUP = 0x00020000u;
constexpr std::uint32_t WS_HSCROLL = 0x00100000u;
constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
constexpr std::uint32_t WS_DISABLED = 0x08000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
// Edits are framed as the templates' EDITTEXT is; this is the templates' "NOT WS_BORDER".
constexpr std::uint32_t NOT_WS_BORDER = 0x80000000u;

// Statics (alignment is the low bits).
constexpr std::uint32_t SS_LEFT = 0x0000u;
constexpr std::uint32_t SS_CENTER = 0x0001u;
constexpr std::uint32_t SS_RIGHT = 0x0002u;
constexpr std::uint32_t SS_NOPREFIX = 0x0080u;
constexpr std::uint32_t SS_NOTIFY = 0x0100u;
constexpr std::uint32_t SS_CENTERIMAGE = 0x0200u;
constexpr std::uint32_t SS_SUNKEN = 0x1000u;

// Edits.
constexpr std::uint32_t ES_MULTILINE = 0x0004u;
constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040u;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080u;
constexpr std::uint32_t ES_READONLY = 0x0800u;
constexpr std::uint32_t ES_WANTRETURN = 0x1000u;

// Buttons.
constexpr std::uint32_t BS_PUSHLIKE = 0x1000u;

// List boxes and combo boxes.
constexpr std::uint32_t LBS_NOTIFY = 0x0001u;
constexpr std::uint32_t LBS_SORT = 0x0002u;
constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100u;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003u;
constexpr std::uint32_t CBS_SORT = 0x0100u;

// Up-down controls.
constexpr std::uint32_t UDS_WRAP = 0x0001u;
constexpr std::uint32_t UDS_SETBUDDYINT = 0x0002u;
constexpr std::uint32_t UDS_ALIGNRIGHT = 0x0004u;
constexpr std::uint32_t UDS_ALIGNLEFT = 0x0008u;
constexpr std::uint32_t UDS_AUTOBUDDY = 0x0010u;
constexpr std::uint32_t UDS_ARROWKEYS = 0x0020u;
constexpr std::uint32_t UDS_NOTHOUSANDS = 0x0080u;

// Command ids of the standard buttons, and the answers of message boxes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// The id of controls no code refers to.
constexpr int IDC_STATIC = -1;

// Notifications that come with a command.
constexpr int BN_CLICKED = 0;
constexpr int STN_CLICKED = 0;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;
constexpr int CBN_SELCHANGE = 1;
constexpr int EN_KILLFOCUS = 0x0200;
constexpr int EN_CHANGE = 0x0300;
