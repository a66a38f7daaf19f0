#pragma once

#include "account/cloud/AuthClient.h"

namespace cloud {

// The authentication stand-in of the embedded backend: anonymous users that
// exist only on this computer, kept in a small file of the data folder.
// Provider sign-in and passwords need the cloud service, so those calls fail
// with OperationNotAllowed and a sentence that says why.
class LocalAuthClient : public AuthClient {
    Q_OBJECT
public:
    explicit LocalAuthClient(const QString& sessionFile, QObject* parent = nullptr);

    static QString defaultSessionFile();

    QCoro::Task<CloudResult<AuthUser>> signInAnonymously() override;
    QCoro::Task<CloudResult<AuthUser>> signIn(AuthCredential credential) override;
    QCoro::Task<CloudResult<AuthUser>> link(AuthCredential credential) override;
    QCoro::Task<CloudResult<void>> reauthenticate(AuthCredential credential) override;
    QCoro::Task<CloudResult<void>> deleteCurrentUser() override;
    QCoro::Task<CloudResult<void>> updateDisplayName(QString displayName) override;
    QCoro::Task<CloudResult<void>> sendEmailVerificationBeforeUpdatingEmail(QString newEmail) override;
    CloudResult<void> signOut() override;
    QCoro::Task<CloudResult<QString>> idToken(bool forceRefresh = false) override;

private:
    bool save(const std::optional<AuthUser>& user);
    static CloudError needsCloud();

    QString m_sessionFile;
};

} // namespace cloud
