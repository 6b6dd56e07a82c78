#pragma once

#include "core/ByteArchive.h"

#include <QString>
#include <cstdint>
#include <string>

struct CLevelData;

namespace editor {

// The editor document file: "TRKE", version, options, pictures, tile map, placed objects, drop
// zones and texts, each value little-endian and packed.
inline constexpr char kDocumentMagic[4] = {'T', 'R', 'K', 'E'};

// Writes the whole level. Advances the id counter by one: the file holds the advanced value.
void StoreDocument(CLevelData& level, ByteWriter& out, const QString& folder);

// The largest document file the format can describe: 255 picture records of each kind and the
// 255 x 255 map, 2^32 - 1 placed objects, and every text at the most its prefix can state, in the
// UTF-16 form (marker, seven-byte prefix, two bytes a unit). A larger file is no document and is
// refused before anything of it is read.
inline constexpr std::uint64_t kMaxArchiveStringBytes = 3 + 7 + 2 * std::uint64_t{0xFFFFFFFF};
inline constexpr std::uint64_t kDocumentMaxBytes =
    12 + 24 * 4 + 4 + 255 * (4 + 2 * kMaxArchiveStringBytes) + 255 * 255 * 4 + 4 +
    255 * (4 + 1 + 4 + 2 * kMaxArchiveStringBytes) + 4 + std::uint64_t{0xFFFFFFFF} * 12 + 4 + 8 * 16 +
    3 * kMaxArchiveStringBytes;

// Reads a document file of any version 0x100 to 0x103 into `level`, which holds the defaults
// but for its placed objects and its tile map: their nodes are taken for the file's objects and
// every cell is written, and what they held is lost. Throws BadFormat at the first value outside what the
// file may hold. Pictures are loaded again from their files.
void LoadDocument(CLevelData& level, ArchiveReader& in, const QString& folder);

// A picture's path as the file stores it: relative to `folder` where it can be made so ("." or
// ".." first), backslash-separated.
QString PathForFile(const QString& path, const QString& folder);

// A stored path back to a full '/'-separated path: relative paths of version 0x102 and above are
// taken against `folder`.
QString PathFromFile(const QString& stored, std::uint32_t version, const QString& folder);

} // namespace editor
