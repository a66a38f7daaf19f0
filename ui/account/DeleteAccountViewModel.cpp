/*
 * Gates and runs the deletion of the account. The typed word, the password and the deleting flag
 * together decide whether it may start, and the account's sign-in methods decide whether a
 * password is needed at all. A coroutine awaits the account manager, then either shows the failure
 * or closes the sheet and signs out. Handlers run on the way may destroy the view model, so a
 * guard is checked before its members are used again.
 */
#include "DeleteAccountViewModel.h"

#include "account/MacAppState.h"
#include "account/UserManager.h"
#include "account/cloud/AuthCredential.h"

#include <QPointer>

DeleteAccountViewModel::DeleteAccountViewModel(QObject* parent)
    : QObject(parent)
{
    connect(this, &DeleteAccountViewModel::fieldsChanged, this, &DeleteAccountViewModel::canDeleteChanged);
    connect(this, &DeleteAccountViewModel::deletingChanged, this, &DeleteAccountViewModel::canDeleteChanged);
    connect(this, &DeleteAccountViewModel::needsPasswordChanged, this, &DeleteAccountViewModel::canDeleteChanged);
    refresh();
}

bool DeleteAccountViewModel::confirmsWord(const QString& typed)
{
    // QString::toLower maps by Unicode alone, whatever the locale says.
    return typed.toLower() == QLatin1String("delete");
}

// A password with Google gives true and Google alone gives false. An empty list, or one with none
// of the three known ids, gives true, so the password is asked for when in doubt.
bool DeleteAccountViewModel::passwordConfirms(const QStringList& providerIds)
{
    const bool hasPassword = providerIds.contains(QLatin1String(cloud::AuthCredential::kPasswordProviderId));
    const bool hasProvider = providerIds.contains(QLatin1String(cloud::AuthCredential::kGoogleProviderId))
        || providerIds.contains(QLatin1String(cloud::AuthCredential::kAppleProviderId));
    return hasPassword || !hasProvider;
}

QObject* DeleteAccountViewModel::appStateObject() const { return m_appState; }

void DeleteAccountViewModel::setAppStateObject(QObject* state)
{
    // An object of another type casts to null, which clears the account state instead of being
    // stored.
    auto* appState = qobject_cast<MacAppState*>(state);
    if (m_appState == appState)
        return;
    m_appState = appState;
    emit appStateChanged();
}

void DeleteAccountViewModel::refresh()
{
    const auto user = UserManager::shared().currentAuthUser();
    // With no user to ask, the stricter form is kept: the sheet wants a password.
    const bool needs = !user || passwordConfirms(user->providerIds);
    if (m_needsPassword == needs)
        return;
    m_needsPassword = needs;
    emit needsPasswordChanged();
}

void DeleteAccountViewModel::setConfirmText(const QString& text)
{
    if (m_confirmText == text)
        return;
    m_confirmText = text;
    emit fieldsChanged();
}

void DeleteAccountViewModel::setCurrentPassword(const QString& text)
{
    if (m_currentPassword == text)
        return;
    m_currentPassword = text;
    emit fieldsChanged();
}

QString DeleteAccountViewModel::description() const
{
    const QString base = QStringLiteral("Your account and streak will be permanently deleted. Type DELETE to confirm.");
    if (m_needsPassword)
        return base;
    return base + QStringLiteral(" Your browser then opens so you can confirm with your sign-in provider.");
}

bool DeleteAccountViewModel::canDelete() const
{
    // "Delete" with a password passes. With a provider-only account the password field is not
    // looked at.
    return confirmsWord(m_confirmText) && (!m_needsPassword || !m_currentPassword.isEmpty()) && !m_deleting;
}

void DeleteAccountViewModel::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void DeleteAccountViewModel::setDeleting(bool deleting)
{
    if (m_deleting == deleting)
        return;
    m_deleting = deleting;
    emit deletingChanged();
}

void DeleteAccountViewModel::deleteAccount()
{
    if (!canDelete())
        return;
    setDeleting(true);
    setError(QString());
    // Text left in the password field is not passed on when the account has no password to check.
    run(m_needsPassword ? m_currentPassword : QString());
}

QCoro::Task<> DeleteAccountViewModel::run(QString password)
{
    QPointer<DeleteAccountViewModel> self(this);
    // The optional holds the failure; an empty one means the account was deleted.
    const std::optional<UserManagerError> failure = co_await UserManager::shared().deleteAccount(password);
    if (!self)
        co_return;
    if (failure) {
        setError(failure->description());
        setDeleting(false);
        co_return;
    }
    // Closing the sheet may destroy this view model: what follows must not
    // need it.
    const std::function<void()> onDeleted = m_onDeleted;
    QPointer<MacAppState> state = m_appState;
    emit done();
    // A given action replaces the sign-out rather than adding to it. The guarded pointer skips the
    // sign-out if the account state went away while the sheet closed.
    if (onDeleted)
        onDeleted();
    else if (state)
        state->signOut();
    if (!self)
        co_return;
    // Sent while the deleting flag is still set, so a handler cannot start a second deletion.
    emit deleted();
    setDeleting(false);
}
