/*
 * Writes files so that a failure reaches the caller, and opens files for reading only after
 * checking what they are. ReplaceFileContents sends its bytes through WriteAndFlush before it
 * commits, so the rename happens only after a clean flush. OpenRegularFile checks the open
 * descriptor.
 */
#include "win/Files.h"

#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteAndFlush(QFileDevice& file, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, static_cast<qint64>(size - done));
        // A write may accept only part of the data, so the loop resumes at `done`; zero counts as
        // failure, or the loop could spin forever.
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

int OpenRegularFile(const char* path, std::uint64_t maxSize, FileRefusal* refusal, std::uint64_t* size)
{
    FileRefusal why = FileRefusal::None;
    // Non-blocking for the open alone: opening a FIFO for reading would otherwise wait for a writer.
    int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    struct stat info
    {
    };
    if (fd < 0)
        why = FileRefusal::CannotOpen;
    else if (::fstat(fd, &info) != 0)
        why = FileRefusal::CannotOpen;
    else if (!S_ISREG(info.st_mode))
        why = FileRefusal::NotRegular;
    else if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxSize)
        why = FileRefusal::TooLarge;
    else {
        // Reads the flags first so that only O_NONBLOCK is cleared; the caller then gets ordinary
        // blocking reads.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            why = FileRefusal::CannotOpen;
    }
    if (refusal)
        *refusal = why;
    // `size` is written only on success, while `refusal` is set either way.
    if (why == FileRefusal::None) {
        if (size)
            *size = static_cast<std::uint64_t>(info.st_size);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}
