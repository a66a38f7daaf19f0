/*
 * Confirms the user with the service, then asks it to mail a link to the new address. Edits and
 * the working flag both feed the condition that gates the request, and a coroutine carries it
 * through two awaits. Each failure shows an error and clears the working flag. The view model can
 * be destroyed during an await, so a guard is checked before its members are used again.
 */
#include "ChangeEmailViewModel.h"

#include "account/cloud/AuthCredential.h"
#include "account/cloud/CloudBackend.h"

#include <QPointer>

ChangeEmailViewModel::ChangeEmailViewModel(QObject* parent)
    : QObject(parent)
{
    connect(this, &ChangeEmailViewModel::fieldsChanged, this, &ChangeEmailViewModel::canUpdateChanged);
    connect(this, &ChangeEmailViewModel::workingChanged, this, &ChangeEmailViewModel::canUpdateChanged);
}

void ChangeEmailViewModel::setNewEmail(const QString& text)
{
    if (m_newEmail == text)
        return;
    m_newEmail = text;
    emit fieldsChanged();
}

void ChangeEmailViewModel::setCurrentPassword(const QString& text)
{
    if (m_currentPassword == text)
        return;
    m_currentPassword = text;
    emit fieldsChanged();
}

void ChangeEmailViewModel::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void ChangeEmailViewModel::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    emit workingChanged();
}

void ChangeEmailViewModel::update()
{
    // Checked here as well, since QML can call this at any moment; while a request runs it also
    // blocks a second one.
    if (!canUpdate())
        return;
    setWorking(true);
    setError(QString());
    // Taken by value: the coroutine works on its own copies, so typing during an await does not
    // alter the request.
    run(m_newEmail, m_currentPassword);
}

QCoro::Task<> ChangeEmailViewModel::run(QString newEmail, QString password)
{
    QPointer<ChangeEmailViewModel> self(this);
    // The client can also go away during the first await, so it is tested again before the second
    // call.
    QPointer<cloud::AuthClient> auth = &cloud::CloudBackend::shared().auth();
    const auto user = auth->currentUser();
    if (!user || !user->email || user->email->isEmpty()) {
        setError(kNoSignedInUser);
        setWorking(false);
        co_return;
    }
    // The address the service holds proves who this is, never one typed here.
    const auto confirmed = co_await auth->reauthenticate(cloud::AuthCredential::emailPassword(*user->email, password));
    if (!self)
        co_return;
    if (!confirmed) {
        setError(confirmed.error().localizedDescription());
        setWorking(false);
        co_return;
    }
    if (!auth) {
        setError(kNoSignedInUser);
        setWorking(false);
        co_return;
    }
    const auto sent = co_await auth->sendEmailVerificationBeforeUpdatingEmail(newEmail);
    if (!self)
        co_return;
    if (!sent) {
        setError(sent.error().localizedDescription());
        setWorking(false);
        co_return;
    }
    // Closing the sheet may destroy this view model.
    emit done();
    if (self)
        setWorking(false);
}
