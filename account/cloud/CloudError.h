#pragma once

#include "account/cloud/AuthCredential.h"

#include <QString>

#include <optional>

namespace cloud {

// An error of the authentication service or of the document database: its
// integer code (the service's own numbering, which the account code tests)
// and its localized description.
class CloudError {
public:
    enum class Domain { Auth, Database };

    // Authentication error codes as the account code knows them.
    enum AuthCode {
        InvalidCredential = 17004,
        UserDisabled = 17005,
        OperationNotAllowed = 17006,
        EmailAlreadyInUse = 17007,
        InvalidEmail = 17008,
        WrongPassword = 17009,
        TooManyRequests = 17010,
        UserNotFound = 17011,
        AccountExistsWithDifferentCredential = 17012,
        RequiresRecentLogin = 17014,
        ProviderAlreadyLinked = 17015,
        NoSuchProvider = 17016,
        InvalidUserToken = 17017,
        NetworkError = 17020,
        UserTokenExpired = 17021,
        InvalidApiKey = 17023,
        UserMismatch = 17024,
        CredentialAlreadyInUse = 17025,
        WeakPassword = 17026,
        NoCurrentUser = 17029,
        InternalError = 17999,
    };

    // Document database codes (the gRPC status numbering).
    enum DatabaseCode {
        Cancelled = 1,
        Unknown = 2,
        InvalidArgument = 3,
        DeadlineExceeded = 4,
        NotFound = 5,
        AlreadyExists = 6,
        PermissionDenied = 7,
        ResourceExhausted = 8,
        FailedPrecondition = 9,
        Aborted = 10,
        OutOfRange = 11,
        Unimplemented = 12,
        Internal = 13,
        Unavailable = 14,
        DataLoss = 15,
        Unauthenticated = 16,
    };

    CloudError() = default;
    CloudError(Domain domain, int code, QString message);

    static CloudError auth(int code, const QString& message = {});
    static CloudError database(int code, const QString& message);

    // The authentication service's error for one of its answer texts
    // ("EMAIL_EXISTS", "INVALID_PASSWORD : detail", ...).
    static CloudError fromAuthServiceMessage(const QString& serviceMessage);
    // The database's code for a status name ("NOT_FOUND", ...); Unknown otherwise.
    static int databaseCodeForStatus(const QString& status);

    Domain domain() const { return m_domain; }
    int code() const { return m_code; }
    QString localizedDescription() const { return m_message; }

    // For a refused link: a credential the caller may sign in with instead.
    const std::optional<AuthCredential>& updatedCredential() const { return m_updatedCredential; }
    void setUpdatedCredential(const AuthCredential& credential) { m_updatedCredential = credential; }

    bool operator==(const CloudError&) const = default;

private:
    Domain m_domain = Domain::Database;
    int m_code = Unknown;
    QString m_message;
    std::optional<AuthCredential> m_updatedCredential;
};

} // namespace cloud
