#pragma once

#include "core/OlePicture.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class QPainter;

// The collision types an object picture carries into the level file.
enum ObjectType : std::uint8_t {
    kObjectNone = 0,       // stops nothing
    kObjectStopsTanks = 1, // stops tanks only, pixel-exact
    kObjectStopsAll = 3,   // stops tanks and missiles, as its rectangle
};

// Radio index of the Objects Properties dialog <-> type code: 0 -> 3, 1 -> 1, 2 -> 0.
int TypeIndexFromCode(std::uint8_t code);  // -1 for a code outside the table
std::uint8_t TypeCodeFromIndex(int index); // 0 for an index outside the table

// A picture record as it travels to the properties dialogs and back.
struct PictureEntry
{
    QString strTitle;
    QString strPath;
    int nWidth = 0; // 0 together with nHeight 0: the picture cannot be loaded
    int nHeight = 0;
    int nTypeIndex = 0;
    int nId = 0;
    int bBlackTransparent = 0;
};

// What both picture records share: a file, an id and the decoded picture when the file loads.
class CPictureRecord
{
  public:
    CPictureRecord() = default;
    virtual ~CPictureRecord() = default;
    CPictureRecord(CPictureRecord&&) noexcept = default;
    CPictureRecord& operator=(CPictureRecord&&) noexcept = default;

    QString m_strTitle; // file name as the lists show it
    QString m_strPath;  // full path of the picture file, '/'-separated
    std::uint32_t m_nId = 0;
    std::unique_ptr<COlePicture> m_pOlePicture; // null when the file cannot be loaded

    bool IsLoaded() const { return m_pOlePicture != nullptr; }

    // Draws the picture stretched to rect, or a crossed box in the window colours without one.
    void Draw(QPainter& painter, const QRect& rect) const;

    // Drops the old picture and loads m_strPath anew; without success the record has no picture.
    // `allocationMessage` reports a picture object that could not be made (the document load does).
    void ReloadPicture(bool allocationMessage);

  protected:
    // Whether the picture keeps the bytes of its file, for an export to see they are unchanged.
    virtual bool KeepsFileBytes() const { return true; }
    void ClearPicture();
    void ToEntryBase(PictureEntry& entry) const;
    void FromEntryBase(const PictureEntry& entry);
};

// One background picture.
class CTile : public CPictureRecord
{
  public:
    void Clear();
    void ToEntry(PictureEntry& entry) const { ToEntryBase(entry); }
    void FromEntry(PictureEntry entry);

  protected:
    // An export takes a background picture's file as it is, without asking what it decodes to.
    bool KeepsFileBytes() const override { return false; }
};

// One object picture with its collision type.
class CObjectPicture : public CPictureRecord
{
  public:
    int m_bBlackTransparent = 0;
    std::uint8_t m_nType = kObjectNone;

    void Clear();
    void ToEntry(PictureEntry& entry) const;
    void FromEntry(PictureEntry entry);
};

// One of the eight places where tanks start: the top-left corner of a 52 x 52 square.
class CDropZone
{
  public:
    static constexpr int kSize = 52;   // the square a tank stands on
    static constexpr int kMargin = 26; // the area around it is the square grown by this on each side

    CDropZone() = default;
    virtual ~CDropZone() = default;
    CDropZone(const CDropZone&) = default;
    CDropZone& operator=(const CDropZone&) = default;

    void Reset() { *this = CDropZone(); }
    void ClearSet() { m_bSet = 0; }
    void Set(int x, int y, int direction);
    void SetDirection(int direction);

    bool IsSet() const { return m_bSet != 0; }
    QPoint GetPosition() const { return {m_nX, m_nY}; }
    int GetDirection() const { return m_nDirection; }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }

    int m_bSet = 0;
    int m_nDirection = 0;
    int m_nX = 0;
    int m_nY = 0;
};

// An object put on the level: the top-left corner of its picture and the picture's index.
struct PlacedObject
{
    QPoint ptTopLeft;
    int nPicture = 0;

    bool operator==(const PlacedObject&) const = default;
};

// Nodes of one size, carved from blocks of many at a time; a node given back is taken again
// first. The blocks go with the pool.
class CNodePool
{
  public:
    CNodePool() = default;
    CNodePool(const CNodePool&) = delete;
    CNodePool& operator=(const CNodePool&) = delete;

    // The pool serves the size it is first asked for; other sizes come from the heap.
    void* Take(std::size_t size)
    {
        if (NodeSize(size) == m_nodeSize && (m_free || m_next != m_end)) {
            if (FreeNode* node = m_free) {
                m_free = node->next;
                node->~FreeNode();
                return node;
            }
            return std::exchange(m_next, m_next + m_nodeSize);
        }
        return TakeMore(size);
    }
    void Give(void* node, std::size_t size) noexcept
    {
        if (NodeSize(size) != m_nodeSize) {
            ::operator delete(node);
            return;
        }
        m_free = new (node) FreeNode{m_free};
    }

  private:
    struct FreeNode
    {
        FreeNode* next;
    };

    // Every node starts where anything may be stored, as the blocks themselves do.
    static constexpr std::size_t NodeSize(std::size_t size)
    {
        constexpr std::size_t align = alignof(std::max_align_t);
        return ((size > sizeof(FreeNode) ? size : sizeof(FreeNode)) + align - 1) / align * align;
    }
    // The first node of all, a node of another size, or a new block.
    void* TakeMore(std::size_t size);

    static constexpr std::size_t kFirstBlockNodes = 64;
    static constexpr std::size_t kLargestBlockNodes = 4096;

    std::size_t m_nodeSize = 0; // the size served, rounded up to keep every node aligned
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = nullptr; // the untouched part of the newest block
    std::byte* m_end = nullptr;
    std::size_t m_blockNodes = kFirstBlockNodes;
    FreeNode* m_free = nullptr;
};

// The allocator of a list whose nodes come from a pool of its own: a list of 65535 placed
// objects is read, moved and dropped without an allocation and a release per object. Moving or
// swapping a list takes its pool along; a copy of a list gets a new pool.
template <class T> class CNodePoolAllocator
{
  public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    CNodePoolAllocator() : m_pool(std::make_shared<CNodePool>()) {}
    // Copies, moves included, share the pool: a list moved from keeps a working allocator.
    CNodePoolAllocator(const CNodePoolAllocator& other) noexcept : m_pool(other.m_pool) {}
    template <class U> CNodePoolAllocator(const CNodePoolAllocator<U>& other) noexcept : m_pool(other.m_pool)
    {
    }
    CNodePoolAllocator& operator=(const CNodePoolAllocator& other) noexcept
    {
        m_pool = other.m_pool;
        return *this;
    }

    CNodePoolAllocator select_on_container_copy_construction() const { return {}; }

    T* allocate(std::size_t n)
    {
        if (n == 1)
            return static_cast<T*>(m_pool->Take(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            m_pool->Give(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U> bool operator==(const CNodePoolAllocator<U>& other) const noexcept
    {
        return m_pool == other.m_pool;
    }

  private:
    template <class U> friend class CNodePoolAllocator;
    std::shared_ptr<CNodePool> m_pool;
};

// The document's placed objects, newest first.
using PlacedObjectList = std::list<PlacedObject, CNodePoolAllocator<PlacedObject>>;

// The source of unique picture ids.
class CIdCounter
{
  public:
    virtual ~CIdCounter() = default;

    std::uint32_t Next() { return ++m_nLastId; }
    void Set(std::uint32_t value) { m_nLastId = value; }
    void Reset() { m_nLastId = 0; }

    std::uint32_t m_nLastId = 0;
};
