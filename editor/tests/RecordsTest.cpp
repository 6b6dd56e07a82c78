#include "core/Records.h"

#include "EditorTestSupport.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <list>

namespace {

using editor::test::Bytes;
using editor::test::EditorTest;
using editor::test::WriteBmp;

TEST(ObjectTypes, RadioIndexAndCodeMapBothWays)
{
    struct Case
    {
        std::uint8_t code;
        int index;
    };
    for (Case c : {Case{3, 0}, Case{1, 1}, Case{0, 2}}) {
        EXPECT_EQ(TypeIndexFromCode(c.code), c.index);
        EXPECT_EQ(TypeCodeFromIndex(c.index), c.code);
    }
    EXPECT_EQ(TypeIndexFromCode(2), -1);
    EXPECT_EQ(TypeIndexFromCode(255), -1);
    EXPECT_EQ(TypeCodeFromIndex(3), 0);
    EXPECT_EQ(TypeCodeFromIndex(-1), 0);
}

TEST(DropZone, SetClearSetAndReset)
{
    CDropZone zone;
    EXPECT_FALSE(zone.IsSet());
    zone.Set(10, 20, 5);
    EXPECT_TRUE(zone.IsSet());
    zone.ClearSet();
    EXPECT_FALSE(zone.IsSet());
    EXPECT_EQ(zone.GetPosition(), QPoint(10, 20));
    EXPECT_EQ(zone.GetDirection(), 5);
    zone.SetDirection(9);
    EXPECT_TRUE(zone.IsSet());
    zone.Reset();
    EXPECT_FALSE(zone.IsSet());
    EXPECT_EQ(zone.GetPosition(), QPoint(0, 0));
    EXPECT_EQ(zone.GetDirection(), 0);
}

// The placed objects' list behaves as a plain list through the steps the editor takes on it,
// with nodes given back and taken again, lists moved, swapped and copied, and every list and
// every node outliving the others in turn. Under the sanitizers a node served twice, or freed
// with the wrong pool, shows.
TEST(PlacedObjectList, KeepsEveryObjectAsAPlainListDoesThroughMovesCopiesAndErasures)
{
    const auto object = [](int i) { return PlacedObject{QPoint(i, -i), i % 255}; };
    const auto same = [](const PlacedObjectList& list, const std::list<PlacedObject>& plain) {
        return std::equal(list.begin(), list.end(), plain.begin(), plain.end());
    };
    PlacedObjectList list;
    std::list<PlacedObject> plain;
    for (int i = 0; i < 5000; ++i) {
        list.push_front(object(i));
        plain.push_front(object(i));
    }
    // Every third goes, and as many come back into the nodes they left.
    const auto third = [](const PlacedObject& o) { return o.ptTopLeft.x() % 3 == 0; };
    list.remove_if(third);
    plain.remove_if(third);
    for (int i = 5000; i < 6700; ++i) {
        list.push_front(object(i));
        plain.push_front(object(i));
    }
    ASSERT_TRUE(same(list, plain));

    PlacedObjectList copy = list;
    copy.push_back(object(-1));
    EXPECT_TRUE(same(list, plain)) << "a copy has nodes of its own";

    PlacedObjectList moved = std::move(list);
    EXPECT_TRUE(same(moved, plain));
    list.push_front(object(7)); // a list moved from is empty and usable
    EXPECT_EQ(list.size(), 1u);

    list = std::move(moved); // its own node goes, the other's come along
    EXPECT_TRUE(same(list, plain));
    moved.assign(3, object(9));

    std::swap(list, copy);
    plain.push_back(object(-1));
    EXPECT_TRUE(same(list, plain));
    copy.clear();
    copy = list; // copied into the pool it has
    EXPECT_TRUE(same(copy, plain));
    list.clear();
    EXPECT_TRUE(same(copy, plain));
    EXPECT_EQ(moved, PlacedObjectList(3, object(9)));
}

TEST(IdCounter, CountsFromOneAndFromWhatWasSet)
{
    CIdCounter counter;
    EXPECT_EQ(counter.Next(), 1u);
    EXPECT_EQ(counter.Next(), 2u);
    EXPECT_EQ(counter.Next(), 3u);
    counter.Set(41);
    EXPECT_EQ(counter.Next(), 42u);
    counter.Reset();
    EXPECT_EQ(counter.Next(), 1u);
}

using PictureRecords = EditorTest;

TEST_F(PictureRecords, EntriesCarryTheSizeTypeAndFlag)
{
    WriteBmp(Path("rock.bmp"), 40, 31);
    CObjectPicture object;
    PictureEntry in;
    in.strTitle = "rock.bmp";
    in.strPath = Path("rock.bmp");
    in.nId = 7;
    in.nTypeIndex = 1;
    in.bBlackTransparent = 1;
    object.FromEntry(in);
    ASSERT_TRUE(object.IsLoaded());
    EXPECT_EQ(object.m_nType, kObjectStopsTanks);

    PictureEntry out;
    object.ToEntry(out);
    EXPECT_EQ(out.strTitle, "rock.bmp");
    EXPECT_EQ(out.nId, 7);
    EXPECT_EQ(out.nWidth, 40);
    EXPECT_EQ(out.nHeight, 31);
    EXPECT_EQ(out.nTypeIndex, 1);
    EXPECT_EQ(out.bBlackTransparent, 1);

    object.Clear();
    EXPECT_FALSE(object.IsLoaded());
    EXPECT_EQ(object.m_nId, 7u);
    EXPECT_TRUE(object.m_strPath.isEmpty());
    EXPECT_EQ(object.m_nType, 0);
    EXPECT_EQ(object.m_bBlackTransparent, 0);
}

// An export asks an object picture, never a background picture, whether its file still holds
// the bytes it was decoded from: only the object picture keeps them.
TEST_F(PictureRecords, OnlyAnObjectPictureKeepsTheBytesItWasDecodedFrom)
{
    const Bytes bytes = WriteBmp(Path("rock.bmp"), 12, 9);
    PictureEntry in;
    in.strPath = Path("rock.bmp");
    CObjectPicture object;
    object.FromEntry(in);
    CTile tile;
    tile.FromEntry(in);
    ASSERT_TRUE(object.IsLoaded());
    ASSERT_TRUE(tile.IsLoaded());
    EXPECT_TRUE(object.m_pOlePicture->IsDecodedFrom(bytes));
    EXPECT_FALSE(tile.m_pOlePicture->IsDecodedFrom(bytes));
    EXPECT_EQ(tile.m_pOlePicture->m_nDataSize, bytes.size());
    WriteBmp(Path("rock.bmp"), 12, 9, 0x00FF00);
    object.ReloadPicture(false);
    EXPECT_FALSE(object.m_pOlePicture->IsDecodedFrom(bytes)) << "the file changed";
}

TEST_F(PictureRecords, AFileThatCannotLoadKeepsTitlePathAndId)
{
    CTile tile;
    PictureEntry in;
    in.strTitle = "gone.bmp";
    in.strPath = Path("gone.bmp");
    in.nId = 3;
    tile.FromEntry(in);
    EXPECT_FALSE(tile.IsLoaded());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].text.contains(Path("gone.bmp")));

    PictureEntry out;
    out.nTypeIndex = 2;
    out.bBlackTransparent = 1;
    tile.ToEntry(out);
    EXPECT_EQ(out.strTitle, "gone.bmp");
    EXPECT_EQ(out.strPath, Path("gone.bmp"));
    EXPECT_EQ(out.nId, 3);
    EXPECT_EQ(out.nWidth, 0);
    EXPECT_EQ(out.nHeight, 0);
    // A tile leaves the object-only fields alone.
    EXPECT_EQ(out.nTypeIndex, 2);
    EXPECT_EQ(out.bBlackTransparent, 1);
}

TEST_F(PictureRecords, WithoutPictureDrawsACrossedBoxAndKeepsThePen)
{
    CTile tile;
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    const QPen before(Qt::magenta, 3);
    painter.setPen(before);
    tile.Draw(painter, QRect(5, 5, 50, 50));
    EXPECT_EQ(painter.pen(), before);
    painter.end();

    const QRgb ground = image.pixel(30, 10);
    const QRgb line = image.pixel(5, 5);
    EXPECT_NE(ground, line);
    EXPECT_NE(ground, QColor(Qt::green).rgb());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(image.pixel(5 + i, 5 + i), line) << i;
        EXPECT_EQ(image.pixel(54 - i, 5 + i), line) << i;
    }
    EXPECT_EQ(image.pixel(4, 4), QColor(Qt::green).rgb());
    EXPECT_EQ(image.pixel(55, 55), QColor(Qt::green).rgb());
}

} // namespace
