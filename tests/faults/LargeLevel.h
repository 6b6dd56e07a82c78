#pragma once

// The large level both sides of the killed-writer tests make: the writer that is killed and the
// test that says what a whole file of each version holds. Version 1 and version 2 differ in their
// name, tile map and objects, so that a file of one is never mistaken for the other.

#include "core/TredlokEditorDoc.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace faults {

inline constexpr std::uint32_t kExportTime = 0x5eed0001;

// The pictures the level uses, written into `folder`/pics.
bool WritePictures(const QString& folder);

// Makes `doc` the level of `version` (1 or 2) with its pictures in `folder`/pics.
void BuildLevel(CTredlokEditorDoc& doc, int version, const QString& folder);

// The editor's own File/Save and Export Level of `doc` to `path`, the same bytes every time.
bool SaveDocument(CTredlokEditorDoc& doc, const QString& path);
bool ExportLevel(const CTredlokEditorDoc& doc, const QString& path);

} // namespace faults
