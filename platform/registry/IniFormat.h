#pragma once

#include <QByteArray>
#include <QSettings>

// The registry's file in Qt's INI layout, read and written by our own code: Qt's writer hands its
// bytes to a buffered device and renames the file into place even when the flush of that buffer
// failed (a full disk), which leaves the settings empty without an error. Ours flushes and checks
// before the file is replaced.
//
// Texts are what the registry keeps; a value that is anything else (a list, "@Variant(...)") is
// kept as it was written, so rewriting a file loses nothing of it, and reads as no text.

// The QSettings format to open the registry's files with.
QSettings::Format RegistryIniFormat();

// The file's bytes for `map` (full keys, "Section/Key"); sections in name order, [General] first.
QByteArray EncodeIniSettings(const QSettings::SettingsMap& map);

// Fills `map` from the file's bytes; false when a line is neither a section, a key nor a comment
// (what it could read is kept).
bool DecodeIniSettings(const QByteArray& bytes, QSettings::SettingsMap& map);
