/*
 * Keeps the level being edited and moves it between memory and document files. Opening reads the
 * file into a separate level and moves that over the document once reading has succeeded; saving
 * builds the complete byte image before a file is touched. The path and the modified flag lie
 * outside the level data, so the open, save and new commands set them themselves after the data is
 * in place. The rectangle functions work in 64 bits and narrow at the end, and the editing
 * commands finish by redrawing through an optional hook and marking the document modified.
 */
#include "core/TredlokEditorDoc.h"

#include "core/DocumentFile.h"
#include "core/EditorMessages.h"
#include "core/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>

int ClampToInt(std::int64_t value)
{
    // The limits are compared in 64 bits before the cast, so 3000000000 becomes 2147483647 instead
    // of a negative number.
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

namespace {

// A rectangle of the given size whose corner is given in 64 bits, clamped so it never wraps.
QRect ClampedRect(std::int64_t left, std::int64_t top, int width, int height)
{
    return QRect(QPoint(ClampToInt(left), ClampToInt(top)), QSize(width, height));
}

QString FolderOf(const QString& path)
{
    // Works on the path's text, so the file itself need not exist yet, as on a first save.
    return QFileInfo(path).absolutePath();
}

void ReportBadFormat()
{
    editor::ShowMessage(QStringLiteral("Unexpected file format."), editor::kEditorCaption,
                        editor::MessageIcon::Exclamation);
}

} // namespace

// The map is allocated with its cells uninitialised, so the fill in the body must run before a
// cell is read.
CLevelData::CLevelData() : CLevelData(std::make_unique_for_overwrite<TileMap>())
{
    FillTileMap(kEmptyCell);
}

// Takes ownership of the map and starts a fresh id counter. A null map must not be passed, since
// the cell accessors dereference it unchecked.
CLevelData::CLevelData(std::unique_ptr<TileMap> cells)
    : m_tileMap(std::move(cells)), m_pIdCounter(std::make_unique<CIdCounter>())
{
}

CLevelData::~CLevelData() = default;
CLevelData::CLevelData(CLevelData&&) noexcept = default;
CLevelData& CLevelData::operator=(CLevelData&&) noexcept = default;

void CLevelData::FillTileMap(int value)
{
    for (auto& column : *m_tileMap)
        column.fill(value);
}

QSize CLevelData::GetLevelSize() const
{
    // Widening one factor first makes the product 64-bit. The defaults give 25 * 50 = 1250 pixels
    // each way.
    return {ClampToInt(std::int64_t{m_nTilesWide} * m_nTileWidth),
            ClampToInt(std::int64_t{m_nTilesHigh} * m_nTileHeight)};
}

QSize CLevelData::GetObjectPictureSize(int index) const
{
    // The count is a plain field that could exceed the array, so the index is held against the
    // array's capacity as well.
    if (index < 0 || index >= m_nObjectPictureCount || index >= kMaxPictures)
        return {1, 1};
    const CObjectPicture& object = m_objectPictures[static_cast<std::size_t>(index)];
    if (!object.m_pOlePicture)
        return {1, 1};
    return {object.m_pOlePicture->m_nWidth, object.m_pOlePicture->m_nHeight};
}

QRect CLevelData::GetTileRect(int column, int row, QPoint scroll) const
{
    // The scroll offset is subtracted to get view coordinates: column 3 of 50-pixel tiles with the
    // view scrolled by 20 starts at 3 * 50 - 20 = 130.
    return ClampedRect(std::int64_t{column} * m_nTileWidth - scroll.x(),
                       std::int64_t{row} * m_nTileHeight - scroll.y(), m_nTileWidth, m_nTileHeight);
}

QRect CLevelData::GetObjectRect(int x, int y, int index, QPoint scroll) const
{
    const QSize size = GetObjectPictureSize(index);
    return ClampedRect(std::int64_t{x} - scroll.x(), std::int64_t{y} - scroll.y(), size.width(),
                       size.height());
}

QRect CLevelData::GetDropZoneRect(int x, int y, int area, QPoint scroll) const
{
    std::int64_t left = std::int64_t{x} - scroll.x();
    std::int64_t top = std::int64_t{y} - scroll.y();
    int size = CDropZone::kSize;
    // The area grows on both sides, so the corner moves by one margin and the size by two: a zone
    // at (100, 80) gives (74, 54) and 52 + 2 * 26 = 104.
    if (area == 1) {
        left -= CDropZone::kMargin;
        top -= CDropZone::kMargin;
        size += 2 * CDropZone::kMargin;
    }
    return ClampedRect(left, top, size, size);
}

CTredlokEditorDoc::CTredlokEditorDoc() = default;

// Copies option fields one by one from a default level, so pictures, placed objects, cells, drop
// zones, the selection and the tool stay. A new option has to be added here too, or a reset will
// miss it.
void CTredlokEditorDoc::ResetOptions()
{
    const CLevelData defaults;
    m_strAuthor = defaults.m_strAuthor;
    m_strLevelName = defaults.m_strLevelName;
    m_strOtherInfo = defaults.m_strOtherInfo;
    m_nMaxPlayers = defaults.m_nMaxPlayers;
    m_nTilesWide = defaults.m_nTilesWide;
    m_nTilesHigh = defaults.m_nTilesHigh;
    m_nTileWidth = defaults.m_nTileWidth;
    m_nTileHeight = defaults.m_nTileHeight;
    m_bTileSideBySide = defaults.m_bTileSideBySide;
    m_bBackgroundUseFrame = defaults.m_bBackgroundUseFrame;
    m_bBackgroundFrameFollow = defaults.m_bBackgroundFrameFollow;
    m_bBackgroundRasterDots = defaults.m_bBackgroundRasterDots;
    m_nBackgroundRasterColor = defaults.m_nBackgroundRasterColor;
    m_bSnapToRaster = defaults.m_bSnapToRaster;
    m_bObjectsUseFrame = defaults.m_bObjectsUseFrame;
    m_bObjectsFrameFollow = defaults.m_bObjectsFrameFollow;
    m_bObjectsRasterDots = defaults.m_bObjectsRasterDots;
    m_nObjectsRasterColor = defaults.m_nObjectsRasterColor;
    m_nRasterWidth = defaults.m_nRasterWidth;
    m_nRasterHeight = defaults.m_nRasterHeight;
    m_dwReserved = defaults.m_dwReserved;
    m_bShowBackground = defaults.m_bShowBackground;
    m_bShowObjects = defaults.m_bShowObjects;
    m_bShowDropZones = defaults.m_bShowDropZones;
}

bool CTredlokEditorDoc::OnNewDocument()
{
    const int tool = m_nTool;
    // The cast limits the assignment to the level part, leaving the hooks and the spare storage
    // alone. It also replaces the id counter, so ids start again from 1.
    static_cast<CLevelData&>(*this) = CLevelData();
    m_nTool = tool;
    m_strPathName.clear();
    m_bModified = false;
    // Runs last because the assignment has emptied the picture lists and the selection that the
    // item list depends on.
    if (m_updateItemCombo)
        m_updateItemCombo();
    return true;
}

void CTredlokEditorDoc::UpdateAllViewsAndModify()
{
    // The hook may be unset, for example when no frame is attached; calling an empty std::function
    // would throw.
    if (m_updateAllViews)
        m_updateAllViews();
    SetModifiedFlag(true);
}

void CTredlokEditorDoc::OnResetAllToDefault()
{
    ResetOptions();
    UpdateAllViewsAndModify();
}

// Empties the level but keeps the loaded pictures and the options, so drawing can start again with
// the same set.
void CTredlokEditorDoc::OnClearAll()
{
    FillTileMap(kEmptyCell);
    m_placedObjects.clear();
    for (CDropZone& zone : m_dropZones)
        zone.Reset();
    UpdateAllViewsAndModify();
}

std::vector<std::uint8_t> CTredlokEditorDoc::SaveToBytes(const QString& folder)
{
    editor::ByteWriter out;
    editor::StoreDocument(*this, out, folder);
    return out.Take();
}

void CTredlokEditorDoc::LoadFromBytes(const std::uint8_t* data, std::size_t size, const QString& folder)
{
    editor::ArchiveReader in(data, size);
    LoadFrom(in, folder);
}

void CTredlokEditorDoc::LoadFrom(editor::ArchiveReader& in, const QString& folder)
{
    // The file is read into a level of its own, so a file that turns out bad half-way leaves
    // nothing of itself behind: neither its options nor the pictures it loaded.
    // It reads its objects into the nodes and its cells into the map an earlier document left,
    // and what this document held is kept for the next open instead of being given back.
    auto fresh = m_spareTileMap ? std::make_unique<CLevelData>(std::move(m_spareTileMap))
                                : std::make_unique<CLevelData>();
    fresh->m_placedObjects = std::move(m_spareObjects);
    editor::LoadDocument(*fresh, in, folder);
    // Both are taken out before the assignment, which would otherwise free them. A load that
    // throws never gets this far, so the document keeps its content and only the spare storage is
    // lost.
    PlacedObjectList previousObjects = std::move(m_placedObjects);
    std::unique_ptr<TileMap> previousMap = std::move(m_tileMap);
    static_cast<CLevelData&>(*this) = std::move(*fresh);
    // A longer list is freed on return. The map has one fixed size, so it is kept without such a
    // test.
    if (previousObjects.size() <= kSpareObjects)
        m_spareObjects = std::move(previousObjects);
    m_spareTileMap = std::move(previousMap);
}

bool CTredlokEditorDoc::OnOpenDocument(const QString& path)
{
    FileRefusal refusal = FileRefusal::None;
    std::uint64_t size = 0;
    const int fd =
        ::OpenRegularFile(QFile::encodeName(path).constData(), editor::kDocumentMaxBytes, &refusal, &size);
    // Closes the descriptor on every way out, exceptions included. It is built before the refusal
    // is examined, hence the test for a negative descriptor.
    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    // An oversized file is handled like a malformed one and replaces the current document, whereas
    // the other refusals below leave it as it was.
    if (refusal == FileRefusal::TooLarge) {
        ReportBadFormat();
        OnNewDocument();
        return false;
    }
    if (refusal != FileRefusal::None) {
        editor::ShowMessage(QStringLiteral("Failed to open document %1.").arg(path), editor::kEditorCaption,
                            editor::MessageIcon::Exclamation);
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (size == 0) {
        // This clears the path, so the name has to be set afterwards.
        OnNewDocument();
        SetPathName(absolute);
        return true;
    }
    try {
        // Read only as far as the document goes: what follows its last text is never read.
        editor::ArchiveReader in(
            [fd](std::uint8_t* to, std::size_t count) {
                // A read may deliver fewer bytes than asked for, and one interrupted by a signal
                // is repeated. End of file and a read error both come back as 0.
                ssize_t got = 0;
                do
                    got = ::read(fd, to, count);
                while (got < 0 && errno == EINTR);
                return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
            },
            static_cast<std::size_t>(size));
        LoadFrom(in, FolderOf(absolute));
    } catch (const editor::BadFormat&) {
        ReportBadFormat();
        OnNewDocument();
        return false;
    }
    SetPathName(absolute);
    m_bModified = false;
    if (m_updateItemCombo)
        m_updateItemCombo();
    return true;
}

bool CTredlokEditorDoc::OnSaveDocument(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The folder comes from the destination, so Save As to another folder stores picture paths
    // relative to the new place.
    const std::vector<std::uint8_t> bytes = SaveToBytes(FolderOf(absolute));
    if (!editor::ReplaceFile(absolute, bytes)) {
        editor::ShowMessage(QStringLiteral("Failed to save document %1.").arg(absolute),
                            editor::kEditorCaption, editor::MessageIcon::Exclamation);
        // Path and modified flag are still the old ones here, so the changes continue to count as
        // unsaved.
        return false;
    }
    SetPathName(absolute);
    m_bModified = false;
    return true;
}
