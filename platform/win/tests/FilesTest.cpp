#include "win/Files.h"

#include "FileSizeLimit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tredlok::test::RunUnderFileSizeLimit;

constexpr int kWritten = 0, kRefused = 1;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ReplaceUnderLimit : public testing::Test
{
  protected:
    QTemporaryDir temp;
    QString path;
    const QByteArray old = QByteArray("the old contents, which must survive");

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        path = temp.filePath("target.bin");
        WriteFile(path, old);
    }
    int Replace(const QByteArray& bytes, std::uint64_t limit)
    {
        return RunUnderFileSizeLimit(limit, [&] {
            return ReplaceFileContents(path, bytes.constData(), static_cast<std::size_t>(bytes.size()))
                       ? kWritten
                       : kRefused;
        });
    }
    QStringList Entries() const { return QDir(temp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

// Small files sit whole in the device's buffer and reach the file system only at the flush; large
// ones are written straight through. Either way a refused write keeps the old file.
TEST_F(ReplaceUnderLimit, RefusedWriteKeepsTheOldFileAndFails)
{
    for (int size : {1000, 4096, 16384, 40000}) {
        SCOPED_TRACE(size);
        const QByteArray bytes(size, 'n');
        for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t(size) / 2, std::uint64_t(size) - 1}) {
            SCOPED_TRACE(limit);
            EXPECT_EQ(Replace(bytes, limit), kRefused);
            EXPECT_EQ(ReadAll(path), old);
            EXPECT_EQ(Entries(), QStringList{"target.bin"});
        }
    }
}

TEST_F(ReplaceUnderLimit, FileOfExactlyTheLimitIsWrittenWhole)
{
    for (int size : {1000, 40000}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, 'x');
        bytes[size - 1] = 'E';
        EXPECT_EQ(Replace(bytes, static_cast<std::uint64_t>(size)), kWritten);
        EXPECT_EQ(ReadAll(path), bytes);
        EXPECT_EQ(Entries(), QStringList{"target.bin"});
    }
}

TEST_F(ReplaceUnderLimit, NothingIsLeftWhenTheFolderIsMissing)
{
    EXPECT_FALSE(ReplaceFileContents(temp.filePath("no/such/folder/file"), "x", 1));
    EXPECT_EQ(Entries(), QStringList{"target.bin"});
}

} // namespace
