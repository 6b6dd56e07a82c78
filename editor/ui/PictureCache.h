#pragma once

#include <QImage>
#include <QSize>
#include <unordered_map>

class COlePicture;
class CPictureRecord;

// Picture records drawn once at the size the view shows them, so a repaint copies pixels instead
// of stretching and clipping every picture anew. An entry is drawn again when its record holds
// another picture or is asked for at another size; the view clears the cache whenever the
// document changes.
class CPictureCache
{
  public:
    // The record as CPictureRecord::Draw paints it into a rectangle of `size`.
    const QImage& Get(const CPictureRecord& record, QSize size);
    void Clear() { m_entries.clear(); }

  private:
    struct Entry
    {
        const COlePicture* picture = nullptr;
        QSize size;
        QImage image;
    };
    std::unordered_map<const CPictureRecord*, Entry> m_entries;
};
