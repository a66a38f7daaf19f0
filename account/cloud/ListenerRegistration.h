#pragma once

#include <QPointer>

namespace cloud {

class DocumentStore;

// The handle of one snapshot listener. remove() stops it; it is safe to call
// more than once and after the store has gone. Dropping the handle does not
// stop the listener.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(DocumentStore* store, int id);

    void remove();
    bool isActive() const;

private:
    QPointer<DocumentStore> m_store;
    int m_id = 0;
};

} // namespace cloud
