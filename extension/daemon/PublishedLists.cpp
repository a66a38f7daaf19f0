#include "PublishedLists.h"

#include <thread>

namespace qvfilter {

PublishedLists::Reader::Reader(const PublishedLists& owner) : m_owner(owner) {
    // Sequentially consistent on purpose: the writer must see this reader
    // busy whenever the reader could have loaded the pointer it replaces.
    m_owner.m_readers.fetch_add(1);
    m_lists = m_owner.m_current.load();
}

PublishedLists::Reader::~Reader() { m_owner.m_readers.fetch_sub(1, std::memory_order_release); }

PublishedLists::PublishedLists() : m_owned(std::make_shared<const DomainLists>()) {
    m_current.store(m_owned.get());
}

std::shared_ptr<const DomainLists> PublishedLists::current() const {
    std::lock_guard lock(m_writeMutex);
    return m_owned;
}

void PublishedLists::publish(std::shared_ptr<const DomainLists> next) {
    if (!next)
        next = std::make_shared<const DomainLists>();
    std::shared_ptr<const DomainLists> previous;
    {
        std::lock_guard lock(m_writeMutex);
        previous = std::move(m_owned);
        m_owned = std::move(next);
        m_current.store(m_owned.get());
        m_generation.fetch_add(1);
    }
    // A lookup takes well under a microsecond: this wait is short.
    while (m_readers.load() != 0)
        std::this_thread::yield();
}

} // namespace qvfilter
