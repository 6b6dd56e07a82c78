/*
 * Produces the picture files, little-endian byte strings and documents that the editor's tests
 * work on, and collects the messages raised while a test runs. Bitmaps are encoded in memory
 * first, so the bytes returned are the same ones handed to the file writer. Picture records are
 * appended to a document under ids drawn from its own counter. The fixture swaps in its own
 * message sink on set-up and puts the earlier one back on tear-down.
 */
#include "EditorTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace editor::test {

Bytes WriteBmp(const QString& path, int width, int height, unsigned rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // The pen adds one pixel to the right and below, so 47 x 47 needs a rectangle of 46 to touch
    // pixels 0 to 46.
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    Bytes bytes(data.begin(), data.end());
    WriteFile(path, bytes);
    return bytes;
}

void WriteFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this function: WriteBmp would still go on and return its bytes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

Bytes ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

void AppendU16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(Bytes& out, std::uint32_t value)
{
    // The low half goes first: 0x00012345 becomes 45 23 01 00.
    AppendU16(out, static_cast<std::uint16_t>(value));
    AppendU16(out, static_cast<std::uint16_t>(value >> 16));
}

void AppendText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

std::int32_t I32At(const Bytes& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    // Starts at the highest byte, which the later shifts carry to the top; at() throws if the four
    // bytes run past the end.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes.at(offset + static_cast<std::size_t>(i));
    return static_cast<std::int32_t>(value);
}

void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(bits >> (8 * i));
}

void EditorTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The sink captures this, so it must be replaced before the fixture is destroyed.
    m_previous = SetMessageSink([this](const EditorMessage& message) { m_messages.push_back(message); });
}

void EditorTest::TearDown()
{
    SetMessageSink(m_previous);
}

namespace {
PictureEntry EntryFor(CLevelData& doc, const QString& path)
{
    PictureEntry entry;
    entry.strTitle = QFileInfo(path).fileName();
    entry.strPath = path;
    entry.nId = static_cast<int>(doc.m_pIdCounter->Next());
    return entry;
}
} // namespace

void EditorTest::AddBackground(CLevelData& doc, const QString& path)
{
    // The old count is the free slot: with no pictures the entry lands in slot 0 and the count
    // becomes 1.
    doc.m_backgroundPictures[static_cast<std::size_t>(doc.m_nBackgroundPictureCount++)].FromEntry(
        EntryFor(doc, path));
}

void EditorTest::AddObject(CLevelData& doc, const QString& path, std::uint8_t type, int transparent)
{
    PictureEntry entry = EntryFor(doc, path);
    entry.nTypeIndex = TypeIndexFromCode(type);
    entry.bBlackTransparent = transparent;
    doc.m_objectPictures[static_cast<std::size_t>(doc.m_nObjectPictureCount++)].FromEntry(entry);
}

void EditorTest::MakeCleanLevel(CTredlokEditorDoc& doc)
{
    doc.m_nTilesWide = 11;
    doc.m_nTilesHigh = 11;
    doc.m_nTileWidth = 47;
    doc.m_nTileHeight = 47;
    WriteBmp(Path("tile.bmp"), 47, 47);
    AddBackground(doc, Path("tile.bmp"));
    // Index 0 is the tile just added only if the document had no background pictures before.
    doc.m_nSelBackground = 0;
    doc.m_bTileSideBySide = 1;
    for (int i = 0; i < kDropZoneCount; ++i)
        doc.m_dropZones[static_cast<std::size_t>(i)].Set(60 * i, 100, i * 4);
    doc.m_strLevelName = "Arena";
    doc.m_strAuthor = "Someone";
}

} // namespace editor::test
