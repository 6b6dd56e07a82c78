/*
 * Holds the recent files in memory, newest first, and moves them to and from the settings only
 * when the list is read or written. Changes made in between are lost unless WriteList follows. The
 * preview page count uses the same settings store.
 */
#include "ui/RecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kSection = QStringLiteral("Recent File List");

QString EntryKey(int index)
{
    return QStringLiteral("%1/File%2").arg(kSection).arg(index + 1);
}

} // namespace

void CRecentFileList::ReadList()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    m_files.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = settings.value(EntryKey(i)).toString();
        // Gaps and duplicates are skipped, so later entries move up.
        if (!path.isEmpty() && !m_files.contains(path))
            m_files.append(path);
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    // Clears the whole group first; otherwise a list shrunk from four files to two would leave
    // File3 and File4 behind.
    settings.remove(kSection);
    for (int i = 0; i < m_files.size(); ++i)
        settings.setValue(EntryKey(i), m_files[i]);
}

void CRecentFileList::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known file to the front instead of listing it twice.
    m_files.removeAll(absolute);
    m_files.prepend(absolute);
    while (m_files.size() > m_nSize)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

int ReadPreviewPages()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    const int pages = settings.value(QStringLiteral("Settings/PreviewPages"), 1).toInt();
    // A value that is not a number reads as 0 and so gives 1.
    return pages == 2 ? 2 : 1;
}

void WritePreviewPages(int pages)
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(QStringLiteral("Settings/PreviewPages"), pages == 2 ? 2 : 1);
}
