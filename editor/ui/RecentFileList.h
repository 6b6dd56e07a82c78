#pragma once

#include <QString>
#include <QStringList>

// The editor's settings: QSettings("Quillmoor", "Tredlok Level Editor"). Nothing else is kept.
inline const QString kSettingsOrganization = QStringLiteral("Quillmoor");
inline const QString kSettingsApplication = QStringLiteral("Tredlok Level Editor");

// The File menu's list of the documents last opened or saved, newest first, kept in the settings
// under "Recent File List" as "File1" to "File<size>".
class CRecentFileList
{
  public:
    explicit CRecentFileList(int size = 4) : m_nSize(size) {}

    void ReadList();
    void WriteList() const;

    // Puts an absolute path first; a path already in the list moves up, the oldest falls off.
    void Add(const QString& path);
    void Remove(int index);

    int GetSize() const { return m_nSize; }
    const QStringList& Files() const { return m_files; }

  private:
    int m_nSize;
    QStringList m_files;
};

// The print preview's page count ("Settings", "PreviewPages"): 1 or 2.
int ReadPreviewPages();
void WritePreviewPages(int pages);
