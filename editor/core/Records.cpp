/*
 * Implements the document's picture and drop-zone records, and the slower path of the pool that
 * hands out equal-sized nodes. A picture record exchanges title, path and number with a
 * PictureEntry, but the image itself is loaded again from the path. ReloadPicture stores an image
 * only once it has decoded, so a null m_pOlePicture means there is none to draw or measure.
 */
#include "core/Records.h"

#include "core/EditorMessages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <array>
#include <new>

namespace {

// The position in this table is the type index that entries carry, so reordering it changes what
// an index means in both conversions.
constexpr std::array<std::uint8_t, 3> kTypeByIndex = {kObjectStopsAll, kObjectStopsTanks, kObjectNone};

} // namespace

int TypeIndexFromCode(std::uint8_t code)
{
    for (std::size_t i = 0; i < kTypeByIndex.size(); ++i) {
        if (kTypeByIndex[i] == code)
            return static_cast<int>(i);
    }
    // An unknown code gives -1, which TypeCodeFromIndex turns into kObjectNone on the way back.
    return -1;
}

std::uint8_t TypeCodeFromIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(kTypeByIndex.size()))
        return kObjectNone;
    return kTypeByIndex[static_cast<std::size_t>(index)];
}

void CPictureRecord::Draw(QPainter& painter, const QRect& rect) const
{
    if (m_pOlePicture) {
        m_pOlePicture->Render(&painter, rect);
        return;
    }
    const QPalette palette = QGuiApplication::palette();
    painter.fillRect(rect, palette.color(QPalette::Base));
    // Saved and restored so that the caller's pen and brush survive the placeholder. The pen's
    // width of 0 makes it one pixel wide at any scale.
    painter.save();
    painter.setPen(QPen(palette.color(QPalette::Text), 0));
    painter.setBrush(Qt::NoBrush);
    // The diagonals end one pixel short of the far corners, as the line ends are exclusive.
    const QPoint topLeft = rect.topLeft();
    const QPoint bottomRight = rect.bottomRight();
    const QPoint topRight(rect.right(), rect.top());
    const QPoint bottomLeft(rect.left(), rect.bottom());
    painter.drawLine(topLeft, bottomRight);
    painter.drawLine(topRight, bottomLeft);
    painter.restore();
}

void CPictureRecord::ReloadPicture(bool allocationMessage)
{
    // The old image goes first, so two are never held at once and a failed load leaves the record
    // without one.
    m_pOlePicture.reset();
    std::unique_ptr<COlePicture> fresh;
    try {
        fresh = std::make_unique<COlePicture>();
    } catch (const std::bad_alloc&) {
        // The flag covers only this allocation; LoadFromFile shows its own messages either way.
        if (allocationMessage)
            editor::ShowMessage(
                QStringLiteral("Couldn't allocate enough memory for picture\n\"%1\"").arg(m_strPath),
                QStringLiteral("Loading Error!"), editor::MessageIcon::Stop);
        return;
    }
    if (fresh->LoadFromFile(m_strPath, KeepsFileBytes()))
        m_pOlePicture = std::move(fresh);
}

void CPictureRecord::ClearPicture()
{
    m_strTitle.clear();
    m_strPath.clear();
    m_pOlePicture.reset();
}

void CPictureRecord::ToEntryBase(PictureEntry& entry) const
{
    entry.strTitle = m_strTitle;
    entry.strPath = m_strPath;
    entry.nId = static_cast<int>(m_nId);
    entry.nWidth = m_pOlePicture ? m_pOlePicture->m_nWidth : 0;
    entry.nHeight = m_pOlePicture ? m_pOlePicture->m_nHeight : 0;
}

// The entry's width and height are not taken over, as the reload finds them anew.
void CPictureRecord::FromEntryBase(const PictureEntry& entry)
{
    m_strTitle = entry.strTitle;
    m_strPath = entry.strPath;
    m_nId = static_cast<std::uint32_t>(entry.nId);
    ReloadPicture(false);
}

void CTile::Clear()
{
    ClearPicture();
}

void CTile::FromEntry(PictureEntry entry)
{
    FromEntryBase(entry);
}

void CObjectPicture::Clear()
{
    ClearPicture();
    m_bBlackTransparent = 0;
    m_nType = kObjectNone;
}

void CObjectPicture::ToEntry(PictureEntry& entry) const
{
    ToEntryBase(entry);
    entry.nTypeIndex = TypeIndexFromCode(m_nType);
    entry.bBlackTransparent = m_bBlackTransparent;
}

void CObjectPicture::FromEntry(PictureEntry entry)
{
    m_bBlackTransparent = entry.bBlackTransparent;
    m_nType = TypeCodeFromIndex(entry.nTypeIndex);
    FromEntryBase(entry);
}

void CDropZone::Set(int x, int y, int direction)
{
    m_nX = x;
    m_nY = y;
    m_nDirection = direction;
    m_bSet = 1;
}

// Also marks the zone as set, so it takes part in the placement checks at the position it already
// holds.
void CDropZone::SetDirection(int direction)
{
    m_nDirection = direction;
    m_bSet = 1;
}

void* CNodePool::TakeMore(std::size_t size)
{
    const std::size_t rounded = NodeSize(size);
    // The first request fixes the node size for the whole pool; one that rounds to another size
    // goes to the general heap below.
    if (m_nodeSize == 0)
        m_nodeSize = rounded;
    if (rounded != m_nodeSize)
        return ::operator new(size);
    if (m_next == m_end) {
        // Added before m_next and m_end change, so a failed allocation leaves the pool as it was.
        // Each block holds twice the nodes of the one before, up to kLargestBlockNodes, and
        // earlier nodes stay where they are.
        m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(m_blockNodes * m_nodeSize));
        m_next = m_blocks.back().get();
        m_end = m_next + m_blockNodes * m_nodeSize;
        m_blockNodes = std::min(m_blockNodes * 2, kLargestBlockNodes);
    }
    return Take(size);
}
