#pragma once

#include "account/cloud/AuthCredential.h"
#include "account/cloud/AuthUser.h"
#include "account/cloud/CloudResult.h"

#include <QHash>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace cloud {

// The authentication service as the account code uses it: anonymous users,
// sign-in and linking with provider identity tokens, e-mail and password for
// re-authentication, deletion, the display name and the ID token that
// authorizes document requests.
class AuthClient : public QObject {
    Q_OBJECT
public:
    using StateListener = std::function<void(const std::optional<AuthUser>&)>;

    std::optional<AuthUser> currentUser() const { return m_currentUser; }

    // The listener is called once soon after registration with the current
    // user, and again whenever the signed-in user changes (sign-in, sign-out,
    // deletion, a revoked sign-in). Calls come from the event loop.
    int addStateDidChangeListener(StateListener listener);
    void removeStateDidChangeListener(int handle);

    virtual QCoro::Task<CloudResult<AuthUser>> signInAnonymously() = 0;
    virtual QCoro::Task<CloudResult<AuthUser>> signIn(AuthCredential credential) = 0;
    // Attaches the credential to the current user (same uid).
    virtual QCoro::Task<CloudResult<AuthUser>> link(AuthCredential credential) = 0;
    // Confirms the current user's identity again; fails with UserMismatch
    // when the credential belongs to someone else.
    virtual QCoro::Task<CloudResult<void>> reauthenticate(AuthCredential credential) = 0;
    virtual QCoro::Task<CloudResult<void>> deleteCurrentUser() = 0;
    virtual QCoro::Task<CloudResult<void>> updateDisplayName(QString displayName) = 0;
    // Mails a link to `newEmail`; the service changes the current user's
    // address only once that link is followed.
    virtual QCoro::Task<CloudResult<void>> sendEmailVerificationBeforeUpdatingEmail(QString newEmail) = 0;
    virtual CloudResult<void> signOut() = 0;
    // A valid ID token of the current user, refreshed when it is about to
    // expire or when asked to.
    virtual QCoro::Task<CloudResult<QString>> idToken(bool forceRefresh = false) = 0;

signals:
    void currentUserChanged();

protected:
    explicit AuthClient(QObject* parent = nullptr);
    // Changes the user; listeners hear of it only when the uid changes (a
    // refreshed profile of the same user is not a sign-in).
    void setCurrentUser(const std::optional<AuthUser>& user);

private:
    void notify(int handle, const std::optional<AuthUser>& user);

    std::optional<AuthUser> m_currentUser;
    QHash<int, StateListener> m_listeners;
    int m_nextHandle = 1;
};

} // namespace cloud
