#pragma once

#include <atomic>

// The count of references held on a shared record (players, missiles, animations). A record starts
// with one reference, its creator's; the release that takes the count to 0 or below deletes it.
class CRefCount
{
  public:
    explicit CRefCount(int initial = 1) : m_count(initial) {}
    CRefCount(const CRefCount&) = delete;
    CRefCount& operator=(const CRefCount&) = delete;

    void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    // True when this release dropped the last reference.
    bool Release() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0; }
    int Count() const { return m_count.load(std::memory_order_relaxed); }
    void Set(int count) { m_count.store(count, std::memory_order_relaxed); }

  private:
    std::atomic<int> m_count;
};

// Takes a reference on a record that has a `refs` member.
template <class Record> Record* AddRecordRef(Record* record)
{
    if (record)
        record->refs.AddRef();
    return record;
}

// Releases a reference and deletes the record when it was the last.
template <class Record> void ReleaseRecord(Record* record)
{
    if (record && record->refs.Release())
        delete record;
}
