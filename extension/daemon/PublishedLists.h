// The lists in use, swapped whole when a new one is ready. Deciding a flow
// takes no lock, copies no shared pointer and writes only to memory of its
// own thread: a reader counts a read open in its thread's own mark (odd
// while open), reads the current pointer and is done; the writer swaps the
// pointer and frees the lists it replaced once every read that was open at
// the swap has closed. A read takes well under a microsecond, so that wait
// is short even while readers never pause; a read held open for long (a
// thread stopped mid-read) only leaves the lists for a later publication.
#pragma once

#include "DomainLists.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qvfilter {

class PublishedLists {
public:
    // A thread's busy mark, on a cache line of its own so readers on
    // different threads never share one: counts up when the thread's
    // outermost read opens and again when it closes, so it is odd while a
    // read is open and any change means that read has closed.
    struct alignas(64) ReaderMark {
        std::atomic<uint64_t> sequence { 0 };
        std::atomic<bool> taken { false };
    };

    class Reader {
    public:
        explicit Reader(const PublishedLists& owner);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const DomainLists* operator->() const { return m_lists; }
        const DomainLists& operator*() const { return *m_lists; }

    private:
        const PublishedLists& m_owner;
        ReaderMark* m_mark; // none: counted in the shared count instead
        const DomainLists* m_lists;
    };

    PublishedLists();

    Reader read() const { return Reader(*this); }
    // The lists in use, kept alive for as long as the caller holds them.
    std::shared_ptr<const DomainLists> current() const;
    // Puts `next` in use; every later read sees it.
    void publish(std::shared_ptr<const DomainLists> next);
    // Lists replaced but not freed yet (readers were busy each time).
    size_t retiredCount() const;
    // Counts publications (a change of either list).
    uint64_t generation() const { return m_generation.load(); }

private:
    // Whether every read open at the call has closed within a short wait.
    bool waitForOpenReads() const;

    // Readers of threads beyond the marks there are.
    mutable std::atomic<int> m_readers { 0 };
    std::atomic<const DomainLists*> m_current { nullptr };
    std::atomic<uint64_t> m_generation { 0 };
    mutable std::mutex m_writeMutex;
    std::shared_ptr<const DomainLists> m_owned; // guarded by m_writeMutex
    std::vector<std::shared_ptr<const DomainLists>> m_retired; // guarded by m_writeMutex
};

} // namespace qvfilter
