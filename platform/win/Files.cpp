#include "win/Files.h"

#include <QSaveFile>

bool WriteAndFlush(QFileDevice& file, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, static_cast<qint64>(size - done));
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    // The device keeps small writes in its buffer; only the flush hands them to the file system.
    return file.flush() && file.error() == QFileDevice::NoError;
}

bool ReplaceFileContents(const QString& path, const char* data, std::size_t size)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && WriteAndFlush(file, data, size) && file.commit())
        return true;
    file.cancelWriting();
    return false;
}
