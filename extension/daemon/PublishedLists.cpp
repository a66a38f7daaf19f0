#include "PublishedLists.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qvfilter {

namespace {

    constexpr size_t kMarks = 256;
    PublishedLists::ReaderMark g_marks[kMarks];

    // Set once membarrier is registered (before any list is published, so
    // before any read): a plain flag, so a read checks no guard of a
    // function's static.
    std::atomic<bool> g_writerBarrierCoversReaders { false };

    // A reader's mark must be visible before it reads the pointer, and a
    // writer's new pointer before it looks at the marks. A fence on every
    // read costs as much as the lock-prefixed count it replaces, so the
    // writer's side pays instead: membarrier has every running thread of the
    // process pass a full barrier, and the reader needs only keep the
    // compiler from reordering. Without membarrier both sides fence.
    bool registerWriterBarrier()
    {
        static const bool registered = [] {
            const bool ok = ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
            g_writerBarrierCoversReaders.store(ok, std::memory_order_relaxed);
            return ok;
        }();
        return registered;
    }

    void readerBarrier()
    {
        if (g_writerBarrierCoversReaders.load(std::memory_order_relaxed))
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }

    // False when readers that skipped their fence may not be covered: the
    // expedited barrier failed after registration succeeded.
    bool writerBarrier()
    {
        if (!registerWriterBarrier()) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            return true;
        }
        return ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
    }

    // What a read needs of its thread, with nothing to construct, so a read
    // only tests `claimed`: the thread's mark (none when all are taken) and
    // how many of its reads are open.
    struct ThreadReads {
        bool claimed = false;
        uint32_t depth = 0;
        PublishedLists::ReaderMark* mark = nullptr;
    };
    constinit thread_local ThreadReads t_reads;

    // Gives the thread's mark back when the thread ends; made on the
    // thread's first read only.
    struct MarkReturn {
        ~MarkReturn()
        {
            if (t_reads.mark)
                t_reads.mark->taken.store(false);
        }
    };

    ThreadReads& claimMark()
    {
        thread_local MarkReturn giveBack;
        (void)giveBack;
        ThreadReads& own = t_reads;
        own.claimed = true;
        for (auto& candidate : g_marks) {
            if (!candidate.taken.exchange(true)) {
                own.mark = &candidate;
                break;
            }
        }
        return own;
    }

} // namespace

PublishedLists::Reader::Reader(const PublishedLists& owner)
    : m_owner(owner)
{
    ThreadReads& own = t_reads.claimed ? t_reads : claimMark();
    m_mark = own.mark;
    if (m_mark) {
        // Only this thread writes its mark; nested reads are covered by the
        // outermost one.
        if (own.depth++ == 0) {
            m_mark->sequence.store(m_mark->sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            readerBarrier();
        }
    } else {
        // Sequentially consistent on purpose: the writer must see this reader
        // busy whenever the reader could have loaded the pointer it replaces.
        m_owner.m_readers.fetch_add(1);
        m_lists = m_owner.m_current.load();
        return;
    }
    m_lists = m_owner.m_current.load(std::memory_order_acquire);
}

PublishedLists::Reader::~Reader()
{
    if (m_mark) {
        if (--t_reads.depth == 0)
            m_mark->sequence.store(m_mark->sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    } else {
        m_owner.m_readers.fetch_sub(1, std::memory_order_release);
    }
}

PublishedLists::PublishedLists()
    : m_owned(std::make_shared<const DomainLists>())
{
    registerWriterBarrier(); // before the first read
    m_current.store(m_owned.get());
}

std::shared_ptr<const DomainLists> PublishedLists::current() const
{
    std::lock_guard lock(m_writeMutex);
    return m_owned;
}

bool PublishedLists::waitForOpenReads() const
{
    // A lookup takes well under a microsecond, so this rarely waits long;
    // a reader stopped mid-read (preempted on a busy machine) is given the
    // processor a while and otherwise outwaited by a later publication.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    auto waitUntil = [&](auto done) {
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::yield();
        }
        return true;
    };
    for (const auto& mark : g_marks) {
        const uint64_t seen = mark.sequence.load(std::memory_order_acquire);
        if (seen % 2 == 1 && !waitUntil([&] { return mark.sequence.load(std::memory_order_acquire) != seen; }))
            return false;
    }
    return waitUntil([&] { return m_readers.load() == 0; });
}

void PublishedLists::publish(std::shared_ptr<const DomainLists> next)
{
    if (!next)
        next = std::make_shared<const DomainLists>();
    std::vector<std::shared_ptr<const DomainLists>> freed;
    {
        std::lock_guard lock(m_writeMutex);
        m_retired.push_back(std::move(m_owned));
        m_owned = std::move(next);
        m_current.store(m_owned.get());
        m_generation.fetch_add(1);
        // A reader that could still be on a replaced list opened its read
        // before it read the pointer, and the barrier makes that mark
        // visible here: once each read open now has closed, no reader holds
        // a replaced list. Without the barrier a mark may not be visible
        // yet: keep the replaced lists until a later publish gets one.
        if (!writerBarrier())
            return;
        if (waitForOpenReads())
            freed.swap(m_retired);
    }
    // A big set takes a while to free: not under the lock.
    freed.clear();
}

size_t PublishedLists::retiredCount() const
{
    std::lock_guard lock(m_writeMutex);
    return m_retired.size();
}

} // namespace qvfilter
