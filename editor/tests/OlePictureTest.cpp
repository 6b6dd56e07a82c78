/*
 * Checks how COlePicture loads a picture file, reports a failure and draws. The tests write their
 * own files under the fixture's Path, load them, and then read the size fields, IsLoaded and
 * m_messages, where the fixture collects the texts meant for the user. Two kinds of failure are
 * kept apart: a file that is read but holds no picture fails silently, while one that cannot be
 * opened or is too large leaves exactly one message.
 */
#include "core/OlePicture.h"

#include "EditorTestSupport.h"
#include "SpecialFiles.h"

#include <QImage>
#include <QPainter>

namespace {

using editor::test::Bytes;
using editor::test::EditorTest;
using editor::test::WriteBmp;
using editor::test::WriteFile;

using OlePicture = EditorTest;

TEST_F(OlePicture, SizesArePixelsAt96PerInch)
{
    WriteBmp(Path("wide.bmp"), 96, 48);
    COlePicture picture;
    ASSERT_TRUE(picture.LoadFromFile(Path("wide.bmp")));
    // HIMETRIC counts 2540 units to the inch, so 96 pixels at 96 per inch give 2540 and 48 give
    // 1270.
    EXPECT_EQ(picture.GetPicture().WidthHimetric(), 2540);
    EXPECT_EQ(picture.GetPicture().HeightHimetric(), 1270);
    EXPECT_EQ(picture.m_nWidth, 96);
    EXPECT_EQ(picture.m_nHeight, 48);
    // The pixels alone take 13824 bytes; the file's headers push the data size above that.
    EXPECT_GT(picture.m_nDataSize, 96u * 48u * 3u);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(OlePicture, FilesThatAreNoPictureFailWithoutAMessage)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // The third case has the BMP signature but ends after 6 bytes, inside the file header.
    for (const Case& c : {Case{"empty.bmp", {}}, Case{"text.bmp", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
                          Case{"header.bmp", Bytes{'B', 'M', 0x36, 0, 0, 0}}}) {
        WriteFile(Path(c.name), c.bytes);
        COlePicture picture;
        EXPECT_FALSE(picture.LoadFromFile(Path(c.name))) << c.name;
        EXPECT_FALSE(picture.IsLoaded()) << c.name;
        // The data size still tells how many bytes the file held, 6 for the text, although both
        // pixel sizes stay 0.
        EXPECT_EQ(picture.m_nDataSize, c.bytes.size()) << c.name;
        EXPECT_EQ(picture.m_nWidth, 0) << c.name;
        EXPECT_EQ(picture.m_nHeight, 0) << c.name;
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(OlePicture, AMissingFileNamesItsPathInTheMessage)
{
    COlePicture picture;
    EXPECT_FALSE(picture.LoadFromFile(Path("missing.bmp")));
    EXPECT_EQ(picture.m_nDataSize, 0u);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].text.contains(Path("missing.bmp")));
    EXPECT_TRUE(m_messages[0].text.endsWith('\t'));
    EXPECT_EQ(m_messages[0].caption, "Tredlok Level Editor");
    EXPECT_EQ(m_messages[0].icon, editor::MessageIcon::Stop);
}

// A FIFO named like a picture is refused at once with the message of a file that cannot be
// opened; a file larger than the picture loader takes is refused with the memory message, unread.
TEST_F(OlePicture, SpecialAndGiantFilesAreRefusedUnread)
{
    ASSERT_TRUE(tredlok::test::MakeFifo(Path("pipe.bmp").toStdString()));
    COlePicture picture;
    // Starts as true so that the false expected below can only come from a call that returned.
    bool loaded = true;
    EXPECT_TRUE(tredlok::test::FinishesWithoutWaiting(
        Path("pipe.bmp").toStdString(), [&] { loaded = picture.LoadFromFile(Path("pipe.bmp")); }));
    EXPECT_FALSE(loaded);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, QStringLiteral("%1 could not be opened.\t").arg(Path("pipe.bmp")));

    // Without this the pipe's message would be counted again with the giant file's.
    m_messages.clear();
    ASSERT_TRUE(tredlok::test::MakeSparseFile(Path("giant.bmp").toStdString(), kPictureMaxBytes + 1));
    EXPECT_FALSE(picture.LoadFromFile(Path("giant.bmp")));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, QStringLiteral("Can not allocate enough memory\t"));
}

TEST_F(OlePicture, AFailedReloadLeavesItEmptyAndUndrawable)
{
    WriteBmp(Path("good.bmp"), 20, 10);
    WriteFile(Path("bad.bmp"), Bytes{'B', 'M', 0, 0});
    COlePicture picture;
    ASSERT_TRUE(picture.LoadFromFile(Path("good.bmp")));
    // The same object is used again, so the failed load has to drop the 20 x 10 picture it held.
    EXPECT_FALSE(picture.LoadFromFile(Path("bad.bmp")));
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_EQ(picture.m_nWidth, 0);
    EXPECT_EQ(picture.m_nHeight, 0);
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    EXPECT_FALSE(picture.Render(&painter, QRect(0, 0, 30, 30)));
    painter.end();
    // Still black, so the refused Render painted nothing.
    EXPECT_EQ(image.pixel(15, 15), QColor(Qt::black).rgb());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(OlePicture, RendersStretchedAndRefusesANullPainter)
{
    WriteBmp(Path("blue.bmp"), 4, 4, 0x0000FF);
    COlePicture picture;
    ASSERT_TRUE(picture.LoadFromFile(Path("blue.bmp")));
    EXPECT_FALSE(picture.Render(nullptr, QRect(0, 0, 10, 10)));
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    EXPECT_TRUE(picture.Render(&painter, QRect(0, 0, 40, 40)));
    painter.end();
    // Unstretched, the 4 x 4 picture would end at pixel 3 and leave this one black.
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 255));
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
