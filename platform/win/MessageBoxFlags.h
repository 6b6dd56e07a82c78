#pragma once

#include <cstdint>

// Buttons (low 4 bits) and icons (next 4 bits) of a message box. Plain numbers, so that code without
// widgets can choose a box that the window shows.
constexpr std::uint32_t MB_OK = 0x00u;
constexpr std::uint32_t MB_OKCANCEL = 0x01u;
constexpr std::uint32_t MB_YESNOCANCEL = 0x03u;
constexpr std::uint32_t MB_YESNO = 0x04u;
constexpr std::uint32_t MB_ICONERROR = 0x10u;
constexpr std::uint32_t MB_ICONQUESTION = 0x20u;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30u;
constexpr std::uint32_t MB_ICONINFORMATION = 0x40u;
constexpr std::uint32_t MB_TYPEMASK = 0x0Fu;
constexpr std::uint32_t MB_ICONMASK = 0xF0u;
constexpr std::uint32_t MB_DEFBUTTON2 = 0x100u; // the second button is the default
