/*
 * Runs ReplaceFileContents and OpenRegularFile against real files in a temporary folder made anew
 * for every test. The replacement tests write under a file-size limit, then compare the target's
 * bytes and the folder's listing, so a damaged target and a stray file beside it both show. The
 * opening tests send plain files, links, a FIFO, a folder and a device through one helper, which
 * closes what was opened and hands back the reason for refusal.
 */
#include "win/Files.h"

#include "ChildLimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tredlok::test::RunUnderFileSizeLimit;

// The callback passes its outcome on as an int; a result that is neither of these fails both kinds
// of expectation.
constexpr int kWritten = 0, kRefused = 1;

// A file that cannot be opened reads as empty. The comparisons still catch it, because the
// contents they expect are never empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file closes, and so flushes, when this returns. A failed ASSERT leaves this helper but not
// the test that called it.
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
    // Differs from the runs of 'n' and 'x' written over it, so one comparison tells old contents
    // from new.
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
        // For 1000 bytes the limits are 0, 500 and 999: nothing fits, half fits, all but the last
        // byte fits. As each write must fail, every round starts from the same old file.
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
        // A distinct last byte shows that the tail arrived. With the limit of size - 1 above, this
        // pins the boundary: 1000 bytes fail at 999 and pass at 1000.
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

class RegularFiles : public testing::Test
{
  protected:
    QTemporaryDir temp;
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    std::string Path(const char* name) const { return temp.filePath(name).toStdString(); }
    // Also checks that the two results agree: a descriptor comes back exactly when the reason is
    // None.
    FileRefusal Open(const std::string& path, std::uint64_t maxSize)
    {
        FileRefusal why = FileRefusal::None;
        const int fd = OpenRegularFile(path.c_str(), maxSize, &why);
        EXPECT_EQ(fd >= 0, why == FileRefusal::None);
        if (fd >= 0)
            ::close(fd);
        return why;
    }
};

TEST_F(RegularFiles, OnlyRegularFilesWithinTheBoundOpen)
{
    WriteFile(temp.filePath("ten"), QByteArray(10, 'a'));
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(QDir(temp.path()).mkdir("folder"));
    ASSERT_EQ(symlink(Path("fifo").c_str(), Path("link-to-fifo").c_str()), 0);
    ASSERT_EQ(symlink(Path("ten").c_str(), Path("link-to-ten").c_str()), 0);

    struct Case
    {
        std::string path;
        std::uint64_t maxSize;
        FileRefusal expected;
    };
    // The bound is inclusive: ten bytes open at 10 and are too large at 9. Links are judged by
    // what they lead to.
    const Case cases[] = {
        {Path("ten"), 10, FileRefusal::None},
        {Path("link-to-ten"), 10, FileRefusal::None},
        {Path("ten"), 9, FileRefusal::TooLarge},
        {Path("fifo"), 100, FileRefusal::NotRegular},
        {Path("link-to-fifo"), 100, FileRefusal::NotRegular},
        {Path("folder"), 100, FileRefusal::NotRegular},
        {"/dev/null", 100, FileRefusal::NotRegular},
        {Path("missing"), 100, FileRefusal::CannotOpen},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Open(c.path, c.maxSize), c.expected);
    }
    // A FIFO without a writer would have held a blocking open for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Starts at a value that is not expected, so the check proves that a null path sets the
    // reason.
    FileRefusal why = FileRefusal::TooLarge;
    EXPECT_EQ(OpenRegularFile(nullptr, 1, &why), -1);
    EXPECT_EQ(why, FileRefusal::CannotOpen);
}

TEST_F(RegularFiles, SparseGiantIsRefusedBeforeAnythingIsRead)
{
    QFile giant(temp.filePath("giant"));
    ASSERT_TRUE(giant.open(QIODevice::WriteOnly));
    // Widened before the shift, since 3 << 30 (3221225472) does not fit a 32-bit int. The bound
    // below is 1 << 30, a third of it.
    ASSERT_TRUE(giant.resize(qint64{3} << 30));
    giant.close();
    EXPECT_EQ(Open(Path("giant"), std::uint64_t{1} << 30), FileRefusal::TooLarge);
}

} // namespace
