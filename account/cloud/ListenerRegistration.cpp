/*
 * Passes a listener's id on to its store through a QPointer, which turns null when the store is
 * destroyed.
 */
#include "ListenerRegistration.h"

#include "account/cloud/DocumentStore.h"

namespace cloud {

ListenerRegistration::ListenerRegistration(DocumentStore* store, int id)
    : m_store(store)
    , m_id(id)
{
}

void ListenerRegistration::remove()
{
    if (m_store)
        m_store->removeSnapshotListener(m_id);
    // Id 0 makes isActive false from now on.
    m_id = 0;
}

bool ListenerRegistration::isActive() const { return m_store && m_id != 0 && m_store->hasSnapshotListener(m_id); }

} // namespace cloud
