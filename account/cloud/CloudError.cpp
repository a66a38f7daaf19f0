/*
 * Gives auth and database failures one error type with a domain, a numeric code and a text. The
 * services report errors as words, which fromAuthServiceMessage and databaseCodeForStatus
 * translate through fixed tables. Callers can then branch on the code instead of the text, as the
 * sign-in code does when it decides whether a failed link becomes a sign-in.
 */
#include "CloudError.h"

#include <QHash>

namespace cloud {

namespace {

    // Takes a plain int, so a value without a case is possible and gets the internal error text. A
    // new code added without a case here compiles and shows that same text.
    QString authDescription(int code)
    {
        switch (code) {
        case CloudError::InvalidCredential:
            return QStringLiteral("The supplied auth credential is malformed or has expired.");
        case CloudError::UserDisabled:
            return QStringLiteral("The user account has been disabled by an administrator.");
        case CloudError::OperationNotAllowed:
            return QStringLiteral("This sign-in method is not enabled for this service.");
        case CloudError::EmailAlreadyInUse:
            return QStringLiteral("The email address is already in use by another account.");
        case CloudError::InvalidEmail:
            return QStringLiteral("The email address is badly formatted.");
        case CloudError::WrongPassword:
            return QStringLiteral("The password is invalid or the user does not have a password.");
        case CloudError::TooManyRequests:
            return QStringLiteral(
                "Requests from this device are blocked for now after too many attempts. Try again later.");
        case CloudError::UserNotFound:
            return QStringLiteral(
                "There is no user record corresponding to this identifier. The user may have been deleted.");
        case CloudError::AccountExistsWithDifferentCredential:
            return QStringLiteral(
                "An account already exists with the same email address but different sign-in credentials.");
        case CloudError::RequiresRecentLogin:
            return QStringLiteral(
                "This operation is sensitive and requires recent authentication. Sign in again first.");
        case CloudError::ProviderAlreadyLinked:
            return QStringLiteral("This provider is already linked to the user.");
        case CloudError::NoSuchProvider:
            return QStringLiteral("The user is not linked to a user with the given provider.");
        case CloudError::InvalidUserToken:
            return QStringLiteral("This user's sign-in is no longer valid. The user must sign in again.");
        case CloudError::NetworkError:
            return QStringLiteral(
                "A network error (such as a timeout, an interrupted connection or an unreachable host) has occurred.");
        case CloudError::UserTokenExpired:
            return QStringLiteral("The user's sign-in has expired. The user must sign in again.");
        case CloudError::InvalidApiKey:
            return QStringLiteral("The configured API key is not valid.");
        case CloudError::UserMismatch:
            return QStringLiteral("The supplied credentials do not correspond to the signed-in user.");
        case CloudError::CredentialAlreadyInUse:
            return QStringLiteral("This credential is already associated with a different user account.");
        case CloudError::WeakPassword:
            return QStringLiteral("The password must be 6 characters long or more.");
        case CloudError::NoCurrentUser:
            return QStringLiteral("No user is signed in.");
        default:
            return QStringLiteral("An internal error has occurred.");
        }
    }

} // namespace

// A code is to be read together with its domain, which the factories below set.
CloudError::CloudError(Domain domain, int code, QString message)
    : m_domain(domain)
    , m_code(code)
    , m_message(std::move(message))
{
}

// An empty message selects the standard text for the code, and a given one replaces it entirely.
// NoCurrentUser without a message reads "No user is signed in."
CloudError CloudError::auth(int code, const QString& message)
{
    return CloudError(Domain::Auth, code, message.isEmpty() ? authDescription(code) : message);
}

// Unlike auth, this adds no text of its own: an empty message stays empty.
CloudError CloudError::database(int code, const QString& message)
{
    return CloudError(Domain::Database, code, message);
}

// Reduces the message to its leading word and looks that up. "WEAK_PASSWORD : Password too short"
// is cut at the colon, loses its trailing space and gives WeakPassword. The lookup is exact,
// including upper case.
CloudError CloudError::fromAuthServiceMessage(const QString& serviceMessage)
{
    // Filled once, on the first call. EMAIL_EXISTS, FEDERATED_USER_ID_ALREADY_LINKED,
    // PROVIDER_ALREADY_LINKED and NEED_CONFIRMATION lead to the four codes on which
    // fallsBackToSignIn turns a failed link into a sign-in, so changing those entries changes the
    // sign-in flow.
    static const QHash<QString, int> codes {
        { QStringLiteral("INVALID_PASSWORD"), WrongPassword },
        { QStringLiteral("INVALID_LOGIN_CREDENTIALS"), InvalidCredential },
        { QStringLiteral("INVALID_IDP_RESPONSE"), InvalidCredential },
        { QStringLiteral("INVALID_CREDENTIAL"), InvalidCredential },
        { QStringLiteral("MISSING_PASSWORD"), WrongPassword },
        { QStringLiteral("EMAIL_NOT_FOUND"), UserNotFound },
        { QStringLiteral("USER_NOT_FOUND"), UserNotFound },
        { QStringLiteral("USER_DISABLED"), UserDisabled },
        { QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), TooManyRequests },
        { QStringLiteral("EMAIL_EXISTS"), EmailAlreadyInUse },
        { QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), CredentialAlreadyInUse },
        { QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), RequiresRecentLogin },
        { QStringLiteral("TOKEN_EXPIRED"), UserTokenExpired },
        { QStringLiteral("INVALID_ID_TOKEN"), InvalidUserToken },
        { QStringLiteral("INVALID_REFRESH_TOKEN"), InvalidUserToken },
        { QStringLiteral("MISSING_REFRESH_TOKEN"), InvalidUserToken },
        { QStringLiteral("WEAK_PASSWORD"), WeakPassword },
        { QStringLiteral("INVALID_EMAIL"), InvalidEmail },
        { QStringLiteral("MISSING_EMAIL"), InvalidEmail },
        { QStringLiteral("OPERATION_NOT_ALLOWED"), OperationNotAllowed },
        { QStringLiteral("ADMIN_ONLY_OPERATION"), OperationNotAllowed },
        { QStringLiteral("PROVIDER_ALREADY_LINKED"), ProviderAlreadyLinked },
        { QStringLiteral("USER_MISMATCH"), UserMismatch },
        { QStringLiteral("NEED_CONFIRMATION"), AccountExistsWithDifferentCredential },
    };
    // The service appends details after " : " and sometimes after a space.
    QString key = serviceMessage.section(QLatin1Char(':'), 0, 0).trimmed();
    // Handles details that follow without a colon: "INVALID_ID_TOKEN details" becomes
    // "INVALID_ID_TOKEN". A single word passes unchanged.
    key = key.section(QLatin1Char(' '), 0, 0);
    if (auto it = codes.constFind(key); it != codes.constEnd())
        return auth(*it);
    // The first form is a sentence whose key is only "API", so the test has to look at the whole
    // message.
    if (serviceMessage.startsWith(QLatin1String("API key not valid")) || key == QLatin1String("API_KEY_INVALID"))
        return auth(InvalidApiKey);
    // The unknown word is kept in the text to help diagnosis, cut to 80 characters so that a long
    // unbroken reply cannot fill the message.
    return auth(InternalError, QStringLiteral("An internal error has occurred. [ %1 ]").arg(key.left(80)));
}

// Looks up the exact upper-case status name. An empty, lower-case or unlisted name gives Unknown,
// just like the explicit UNKNOWN entry, so a caller cannot tell these apart by the code.
int CloudError::databaseCodeForStatus(const QString& status)
{
    static const QHash<QString, int> codes {
        { QStringLiteral("CANCELLED"), Cancelled },
        { QStringLiteral("UNKNOWN"), Unknown },
        { QStringLiteral("INVALID_ARGUMENT"), InvalidArgument },
        { QStringLiteral("DEADLINE_EXCEEDED"), DeadlineExceeded },
        { QStringLiteral("NOT_FOUND"), NotFound },
        { QStringLiteral("ALREADY_EXISTS"), AlreadyExists },
        { QStringLiteral("PERMISSION_DENIED"), PermissionDenied },
        { QStringLiteral("RESOURCE_EXHAUSTED"), ResourceExhausted },
        { QStringLiteral("FAILED_PRECONDITION"), FailedPrecondition },
        { QStringLiteral("ABORTED"), Aborted },
        { QStringLiteral("OUT_OF_RANGE"), OutOfRange },
        { QStringLiteral("UNIMPLEMENTED"), Unimplemented },
        { QStringLiteral("INTERNAL"), Internal },
        { QStringLiteral("UNAVAILABLE"), Unavailable },
        { QStringLiteral("DATA_LOSS"), DataLoss },
        { QStringLiteral("UNAUTHENTICATED"), Unauthenticated },
    };
    return codes.value(status, Unknown);
}

} // namespace cloud
