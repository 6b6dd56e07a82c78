#pragma once

#include "core/shell/GameSettings.h"
#include "win/HResult.h"

#include <cstddef>

inline constexpr const char* kSettingsKey = "Software\\Quillmoor\\Tredlok";
inline constexpr std::size_t kSettingsTextSize = 260;

// The four texts the game keeps beside its rules, each with its terminator.
struct SettingsTexts
{
    char playerName[kSettingsTextSize];
    char sessionName[kSettingsTextSize];
    char levelName[kSettingsTextSize];
    char preferredProvider[kSettingsTextSize];
};

SettingsTexts DefaultSettingsTexts();

// Reads the texts and the preferred rules from the game's registry key. A key that cannot be opened
// returns its error and leaves every field as it was; a value that cannot be read yields its default.
// The rules are then brought into the Options dialog's ranges, whatever the registry held.
HRESULT LoadSettings(SettingsTexts& texts, GameSettings& preferred);

// Writes them back; a key that cannot be opened writes nothing and returns its error. The results of
// the single writes are not reported.
HRESULT SaveSettings(const SettingsTexts& texts, const GameSettings& preferred);
