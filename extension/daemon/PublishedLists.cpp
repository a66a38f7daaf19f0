#include "PublishedLists.h"

#include <chrono>
#include <thread>

namespace qvfilter {

PublishedLists::Reader::Reader(const PublishedLists& owner)
    : m_owner(owner)
{
    // Sequentially consistent on purpose: the writer must see this reader
    // busy whenever the reader could have loaded the pointer it replaces.
    m_owner.m_readers.fetch_add(1);
    m_lists = m_owner.m_current.load();
}

PublishedLists::Reader::~Reader() { m_owner.m_readers.fetch_sub(1, std::memory_order_release); }

PublishedLists::PublishedLists()
    : m_owned(std::make_shared<const DomainLists>())
{
    m_current.store(m_owned.get());
}

std::shared_ptr<const DomainLists> PublishedLists::current() const
{
    std::lock_guard lock(m_writeMutex);
    return m_owned;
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
        // A reader that could still be on a replaced list counted itself
        // before it read the pointer: once the count is seen at zero, none
        // is. A lookup takes well under a microsecond, so this rarely waits.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (m_readers.load() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (m_readers.load() == 0)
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
