/*
 * Holds one application state at a time and swaps the user-change connection whenever a different
 * state is set.
 */
#include "AppStateLink.h"

#include "StreakRules.h"

#include "account/MacAppState.h"

bool AppStateLink::set(MacAppState* state, QObject* receiver, std::function<void()> onUserChanged)
{
    if (m_state == state)
        return false;
    // The old connection goes first, so a replaced state can no longer call the receiver. With a
    // null state no new one is made.
    QObject::disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = QObject::connect(state, &MacAppState::currentUserChanged, receiver, std::move(onUserChanged));
    return true;
}

std::optional<User> AppStateLink::currentUser() const { return streakrules::currentUser(m_state); }

MacAppState* AppStateLink::get() const { return m_state.data(); }
