/*
 * Keeps one rendered image per record address and redraws it in place when the picture pointer or
 * size differs, so a returned reference shows the latest size asked for and ends with Clear.
 */
#include "ui/PictureCache.h"

#include "core/Records.h"

#include <QPainter>

const QImage& CPictureCache::Get(const CPictureRecord& record, QSize size)
{
    Entry& entry = m_entries[&record];
    const COlePicture* picture = record.m_pOlePicture.get();
    if (entry.image.isNull() || entry.picture != picture || entry.size != size) {
        entry.picture = picture;
        entry.size = size;
        entry.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        entry.image.fill(Qt::transparent);
        QPainter painter(&entry.image);
        record.Draw(painter, QRect(QPoint(0, 0), size));
    }
    return entry.image;
}
