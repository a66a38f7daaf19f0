/*
 * Keeps the current user and tells registered listeners of it through the event loop. Concrete
 * clients report a change through setCurrentUser, which queues one call per listener; a new
 * listener gets the current user the same way.
 */
#include "AuthClient.h"

namespace cloud {

AuthClient::AuthClient(QObject* parent)
    : QObject(parent)
{
}

int AuthClient::addStateDidChangeListener(StateListener listener)
{
    const int handle = m_nextHandle++;
    m_listeners.insert(handle, std::move(listener));
    notify(handle, m_currentUser);
    return handle;
}

void AuthClient::removeStateDidChangeListener(int handle) { m_listeners.remove(handle); }

void AuthClient::notify(int handle, const std::optional<AuthUser>& user)
{
    QMetaObject::invokeMethod(
        this,
        [this, handle, user] {
            // Looked up again: the listener may have been removed meanwhile.
            auto it = m_listeners.constFind(handle);
            if (it != m_listeners.constEnd()) {
                // Copied so that the listener may remove itself while it runs.
                const StateListener listener = *it;
                listener(user);
            }
        },
        Qt::QueuedConnection);
}

void AuthClient::setCurrentUser(const std::optional<AuthUser>& user)
{
    // Both flags compare with the old user, so they come before the assignment. The same uid with
    // a new display name emits currentUserChanged but calls no listener.
    const bool changedUser
        = (m_currentUser.has_value() != user.has_value()) || (m_currentUser && user && m_currentUser->uid != user->uid);
    const bool changed = m_currentUser != user;
    m_currentUser = user;
    if (changedUser) {
        for (auto it = m_listeners.constBegin(); it != m_listeners.constEnd(); ++it)
            notify(it.key(), user);
    }
    if (changed)
        emit currentUserChanged();
}

} // namespace cloud
