#pragma once

#include "account/cloud/CloudError.h"

#include <QString>

#include <optional>

// The account errors; description() is the sentence shown to the user.
// A database failure passed on by an account operation is an `Unknown`
// error that keeps the database's own error for callers that test its code.
class UserManagerError {
public:
    enum class Code {
        DeletionFailed,
        Unknown,
        NotAuthenticated,
        UserNotFound,
        EmailAlreadyInUse,
        WeakPassword,
        InvalidEmail,
        WrongPassword,
        TooManyAttempts,
        EmailNotVerified,
    };

    explicit UserManagerError(Code code, QString message = {});

    static UserManagerError deletionFailed(const QString& message);
    static UserManagerError unknown(const QString& message);
    static UserManagerError notAuthenticated();
    static UserManagerError fromDatabase(const cloud::CloudError& error);

    Code code() const { return m_code; }
    QString description() const;
    const std::optional<cloud::CloudError>& cloudError() const { return m_cloudError; }

    bool operator==(const UserManagerError&) const = default;

private:
    Code m_code;
    QString m_message;
    std::optional<cloud::CloudError> m_cloudError;
};
