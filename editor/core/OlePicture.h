#pragma once

#include "picture/Picture.h"

#include <QString>
#include <cstdint>
#include <vector>

class QPainter;
class QRect;

// The largest picture file the picture loader takes: its size is an int. A larger one is refused
// before it is read.
inline constexpr std::uint64_t kPictureMaxBytes = 0x7FFFFFFF;

// One picture of the level document, decoded from a complete image file, with its size in pixels
// at 96 per inch. Reports its own failures in the editor's message boxes.
class COlePicture
{
  public:
    COlePicture() = default;
    virtual ~COlePicture() = default;

    COlePicture(const COlePicture&) = delete;
    COlePicture& operator=(const COlePicture&) = delete;

    // Drops the picture; sizes and the data size become 0.
    void FreePicture();

    // Replaces the content with the picture in the file. True only when a picture is held
    // afterwards: a file that cannot be read whole, or whose bytes do not decode, leaves it empty.
    // Without `keepFileBytes` the file's bytes go once decoded, and IsDecodedFrom is false.
    bool LoadFromFile(const QString& path, bool keepFileBytes = true);

    // Decodes the bytes of a complete image file; false when they are no picture.
    bool LoadFromBuffer(const std::uint8_t* bytes, int size);

    // Draws the picture stretched to rect. False without drawing when painter is null or no
    // picture is held.
    bool Render(QPainter* painter, const QRect& rect) const;

    bool IsLoaded() const { return !m_picture.IsEmpty(); }
    // True when `bytes` are those of the file LoadFromFile decoded this picture from, which then
    // decode to it again without being decoded.
    bool IsDecodedFrom(const std::vector<std::uint8_t>& bytes) const
    {
        return IsLoaded() && !m_fileBytes.empty() && bytes == m_fileBytes;
    }
    const picture::Picture& GetPicture() const { return m_picture; }

    // Read directly by the document and the dialogs.
    int m_nHeight = 0;
    std::uint32_t m_nDataSize = 0; // length of the file LoadFromFile last read
    int m_nWidth = 0;

  private:
    picture::Picture m_picture;
    // The file's bytes, kept once decoded: an export reads the file again and, when it still
    // holds them, knows the level will take the picture without decoding it once more.
    std::vector<std::uint8_t> m_fileBytes;
};
