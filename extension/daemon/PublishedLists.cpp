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

    // A reader's mark must be visible before it reads the pointer, and a
    // writer's new pointer before it looks at the marks. A fence on every
    // read costs as much as the lock-prefixed count it replaces, so the
    // writer's side pays instead: membarrier has every running thread of the
    // process pass a full barrier, and the reader needs only keep the
    // compiler from reordering. Without membarrier both sides fence.
    bool writerBarrierCoversReaders()
    {
        static const bool registered = ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        return registered;
    }

    void readerBarrier()
    {
        if (writerBarrierCoversReaders())
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }

    // False when readers that skipped their fence may not be covered: the
    // expedited barrier failed after registration succeeded.
    bool writerBarrier()
    {
        if (!writerBarrierCoversReaders()) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            return true;
        }
        return ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
    }

    // Each thread takes a mark on its first read and gives it back when it
    // ends.
    struct ThreadMark {
        PublishedLists::ReaderMark* mark = nullptr;
        ThreadMark()
        {
            for (auto& candidate : g_marks) {
                if (!candidate.taken.exchange(true)) {
                    mark = &candidate;
                    return;
                }
            }
        }
        ~ThreadMark()
        {
            if (mark)
                mark->taken.store(false);
        }
    };

    PublishedLists::ReaderMark* threadMark()
    {
        thread_local ThreadMark own;
        return own.mark;
    }

} // namespace

PublishedLists::Reader::Reader(const PublishedLists& owner)
    : m_owner(owner)
    , m_mark(threadMark())
{
    if (m_mark) {
        // Only this thread writes its mark.
        m_mark->depth.store(m_mark->depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        readerBarrier();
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
    if (m_mark)
        m_mark->depth.store(m_mark->depth.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    else
        m_owner.m_readers.fetch_sub(1, std::memory_order_release);
}

PublishedLists::PublishedLists()
    : m_owned(std::make_shared<const DomainLists>())
{
    writerBarrierCoversReaders(); // registers before the first read
    m_current.store(m_owned.get());
}

std::shared_ptr<const DomainLists> PublishedLists::current() const
{
    std::lock_guard lock(m_writeMutex);
    return m_owned;
}

bool PublishedLists::anyReaderBusy() const
{
    if (m_readers.load() != 0)
        return true;
    for (const auto& mark : g_marks) {
        if (mark.depth.load(std::memory_order_acquire) != 0)
            return true;
    }
    return false;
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
        // A reader that could still be on a replaced list marked itself
        // before it read the pointer, and the barrier makes that mark
        // visible here: a mark seen at zero belongs to no such reader. A
        // lookup takes well under a microsecond, so this rarely waits.
        // Without the barrier a mark may not be visible yet: keep the
        // replaced lists until a later publish gets one.
        if (!writerBarrier())
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (anyReaderBusy() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (!anyReaderBusy())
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
