/*
 * Builds the account errors and turns each code into one sentence for the user; the text given by
 * the caller shows up only for deletion failures and unknown errors.
 */
#include "UserManagerError.h"

UserManagerError::UserManagerError(Code code, QString message)
    : m_code(code)
    , m_message(std::move(message))
{
}

UserManagerError UserManagerError::deletionFailed(const QString& message)
{
    return UserManagerError(Code::DeletionFailed, message);
}

UserManagerError UserManagerError::unknown(const QString& message) { return UserManagerError(Code::Unknown, message); }

UserManagerError UserManagerError::notAuthenticated() { return UserManagerError(Code::NotAuthenticated); }

// The database error is kept next to its text. It also counts in comparisons, so this result
// differs from unknown() with the same message.
UserManagerError UserManagerError::fromDatabase(const cloud::CloudError& error)
{
    UserManagerError result(Code::Unknown, error.localizedDescription());
    result.m_cloudError = error;
    return result;
}

QString UserManagerError::description() const
{
    // There is no default case, which lets compilers warn when a new code has no sentence.
    switch (m_code) {
    case Code::DeletionFailed:
        // The message is appended to a fixed opening, so callers pass a full sentence of their
        // own, such as "Please try again."
        return QStringLiteral("Failed to delete account: ") + m_message;
    case Code::Unknown:
        return m_message;
    case Code::NotAuthenticated:
        return QStringLiteral("You must be signed in to perform this action.");
    case Code::UserNotFound:
        return QStringLiteral("Account doesn't exist. Tap 'Create Account' below to get started.");
    case Code::EmailAlreadyInUse:
        return QStringLiteral("An account with this email already exists.");
    case Code::WeakPassword:
        return QStringLiteral("Password must be at least 6 characters.");
    case Code::InvalidEmail:
        return QStringLiteral("Please enter a valid email address.");
    case Code::WrongPassword:
        return QStringLiteral("Incorrect password. Please try again.");
    case Code::TooManyAttempts:
        return QStringLiteral("Too many failed attempts. Please try again in 5 minutes.");
    case Code::EmailNotVerified:
        return QStringLiteral("Please verify your email address. Check your inbox for a verification link.");
    }
    // Reached only by a value outside the enumerators.
    return m_message;
}
