#include "core/OlePicture.h"

#include "core/EditorMessages.h"
#include "core/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <climits>
#include <new>
#include <vector>

namespace {

const QString kNoMemory = QStringLiteral("Can not allocate enough memory\t");

void ShowPictureMessage(const QString& text)
{
    editor::ShowMessage(text, editor::kEditorCaption, editor::MessageIcon::Stop);
}

// The text the file layer gives for a file that cannot be opened, naming the path.
QString OpenErrorText(const QFile& file, const QString& path)
{
    switch (file.error()) {
    case QFileDevice::OpenError:
        if (!QFile::exists(path))
            return QStringLiteral("%1 was not found.\t").arg(path);
        return QStringLiteral("%1 could not be opened.\t").arg(path);
    case QFileDevice::PermissionsError:
        return QStringLiteral("Access to %1 was denied.\t").arg(path);
    default:
        return QStringLiteral("An unexpected error occurred while opening %1.\t").arg(path);
    }
}

} // namespace

void COlePicture::FreePicture()
{
    m_picture = {};
    m_fileBytes = {};
    m_nHeight = 0;
    m_nDataSize = 0;
    m_nWidth = 0;
}

bool COlePicture::LoadFromFile(const QString& path, bool keepFileBytes)
{
    FreePicture();
    bool result = false;
    // Only a regular file is opened, and one the picture loader cannot take is not read at all.
    editor::FileBytes file;
    try {
        file = editor::ReadRegularFile(path, kPictureMaxBytes);
    } catch (const std::bad_alloc&) {
        m_nDataSize = static_cast<std::uint32_t>(QFileInfo(path).size());
        ShowPictureMessage(kNoMemory);
        return false;
    }
    if (file.refusal == FileRefusal::TooLarge) {
        const qint64 length = QFileInfo(path).size();
        m_nDataSize =
            length > static_cast<qint64>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(length);
        ShowPictureMessage(kNoMemory);
        return false;
    }
    if (file.refusal != FileRefusal::None) {
        // The file layer's own words for a file it could not open; anything else could not be opened.
        QFile named(path);
        const bool plain = file.refusal == FileRefusal::NotRegular || named.open(QIODevice::ReadOnly);
        ShowPictureMessage(plain ? QStringLiteral("%1 could not be opened.\t").arg(path)
                                 : OpenErrorText(named, path));
        return false;
    }
    m_nDataSize = static_cast<std::uint32_t>(file.length);
    // A picture is decoded from the whole file or not at all.
    if (file.length > 0 && file.bytes) {
        try {
            result = LoadFromBuffer(file.bytes->data(), static_cast<int>(file.bytes->size()));
        } catch (const std::bad_alloc&) {
            ShowPictureMessage(kNoMemory);
        }
    }
    if (IsLoaded()) {
        m_nWidth = m_picture.Width();
        m_nHeight = m_picture.Height();
        if (keepFileBytes)
            m_fileBytes = std::move(*file.bytes);
    } else {
        m_nWidth = 0;
        m_nHeight = 0;
        result = false;
    }
    return result;
}

bool COlePicture::LoadFromBuffer(const std::uint8_t* bytes, int size)
{
    m_fileBytes = {};
    if (bytes == nullptr || size <= 0) {
        m_picture = {};
        return false;
    }
    m_picture = picture::Picture::Decode(bytes, static_cast<std::size_t>(size));
    return IsLoaded();
}

bool COlePicture::Render(QPainter* painter, const QRect& rect) const
{
    if (painter == nullptr || !IsLoaded())
        return false;
    if (!painter->isActive()) {
        ShowPictureMessage(kNoMemory);
        return false;
    }
    m_picture.Render(*painter, rect);
    return true;
}
