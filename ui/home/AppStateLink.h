#pragma once

#include "account/User.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class MacAppState;

// The window's application state as a screen model holds it: the fallback
// user, followed while it changes.
class AppStateLink {
public:
    // Follows `state` (none stops following) and calls `onUserChanged` on
    // `receiver` for each new user; false when it was already the one held.
    bool set(MacAppState* state, QObject* receiver, std::function<void()> onUserChanged);
    MacAppState* get() const;
    // The account manager's user, else the state's.
    std::optional<User> currentUser() const;

private:
    QPointer<MacAppState> m_state;
    QMetaObject::Connection m_connection;
};
