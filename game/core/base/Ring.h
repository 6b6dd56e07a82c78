#pragma once

#include "win/HResult.h"

// A ring of records through their own `next` and `previous` links, closed by a sentinel record of
// the same type: empty when the sentinel points at itself, newest first. Locking is the owner's.

template <class Record> void RingInit(Record& head)
{
    head.next = head.previous = &head;
}

template <class Record> void RingPushFront(Record& head, Record* record)
{
    record->previous = &head;
    record->next = head.next;
    head.next->previous = record;
    head.next = record;
}

// Takes the record out and clears its links, so that a record out of the ring can be told by them.
template <class Record> void RingUnlink(Record* record)
{
    record->previous->next = record->next;
    record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

template <class Record> int RingCount(const Record& head)
{
    int n = 0;
    for (const Record* r = head.next; r != &head; r = r->next)
        ++n;
    return n;
}

// Calls `visit` for each record, newest first, and stops at the first failure, which it returns.
template <class Record, class Visit> HRESULT RingVisit(const Record& head, Visit& visit)
{
    for (const Record* r = head.next; r != &head; r = r->next) {
        HRESULT hr = visit(*r);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Calls `remove` for each record for which `done` is true; `remove` may unlink the record it is
// given, and no other.
template <class Record, class Done, class Remove> void RingRemoveIf(Record& head, Done done, Remove remove)
{
    for (Record* r = head.next; r != &head;) {
        Record* next = r->next;
        if (done(*r))
            remove(r);
        r = next;
    }
}
