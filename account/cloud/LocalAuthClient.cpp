/*
 * Keeps one anonymous user in a JSON file and mirrors it in the base class's current user. The
 * constructor restores that user, and the methods that change it go through save. Creating,
 * renaming and deleting touch the file first and the memory only on success, while signOut clears
 * the memory in either case. Calls that need the cloud service answer with one shared error.
 */
#include "LocalAuthClient.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcLocalAuth, "com.quorvanel.LocalAuth")

namespace cloud {

LocalAuthClient::LocalAuthClient(const QString& sessionFile, QObject* parent)
    : AuthClient(parent)
    , m_sessionFile(sessionFile)
{
    QFile file(m_sessionFile);
    // No file simply means that nobody is signed in.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened stays where it is; only one with unusable content is moved
        // aside below.
        qCWarning(lcLocalAuth) << "Cannot read the local session file:" << file.errorString();
        return;
    }
    // At most 64 KiB are read, so a longer file is cut off and normally fails to parse.
    const QByteArray data = file.read(64 * 1024);
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    auto user = doc.isObject() ? AuthUser::fromJson(doc.object()) : std::nullopt;
    if (!user) {
        // Kept aside rather than overwritten by the next sign-in.
        const QString aside = m_sessionFile + QStringLiteral(".corrupt");
        // QFile::rename does not overwrite, so an older copy has to go first.
        QFile::remove(aside);
        QFile::rename(m_sessionFile, aside);
        qCWarning(lcLocalAuth) << "The local session file could not be read; moved it to" << aside;
        return;
    }
    setCurrentUser(user);
}

QString LocalAuthClient::defaultSessionFile()
{
    return platform::Paths::supportDirectory() + QStringLiteral("/local-auth.json");
}

CloudError LocalAuthClient::needsCloud()
{
    return CloudError::auth(CloudError::OperationNotAllowed,
        QStringLiteral("This sign-in method needs the cloud service, which this installation does not use."));
}

bool LocalAuthClient::save(const std::optional<AuthUser>& user)
{
    // No user means removing the file, and a file that is already missing counts as success.
    if (!user)
        return !QFile::exists(m_sessionFile) || QFile::remove(m_sessionFile);
    platform::Paths::ensureDirectory(QFileInfo(m_sessionFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed write
    // leaves the previous session intact. Errors from write also show up there as false.
    QSaveFile file(m_sessionFile);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcLocalAuth) << "Cannot write the local session file:" << file.errorString();
        return false;
    }
    // Access is limited to the owner before the data is written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(user->toJson()).toJson(QJsonDocument::Compact));
    return file.commit();
}

// Each call makes a new user, whose file replaces that of an earlier one.
QCoro::Task<CloudResult<AuthUser>> LocalAuthClient::signInAnonymously()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    AuthUser user;
    // bounded(62) gives 0 to 61, which covers the 26 + 26 + 10 characters and leaves out the
    // terminating zero.
    for (int i = 0; i < 28; ++i)
        user.uid += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    user.isAnonymous = true;
    if (!save(user))
        co_return CloudError::auth(CloudError::InternalError, QStringLiteral("The local session could not be saved."));
    setCurrentUser(user);
    co_return user;
}

QCoro::Task<CloudResult<AuthUser>> LocalAuthClient::signIn(AuthCredential) { co_return needsCloud(); }

QCoro::Task<CloudResult<AuthUser>> LocalAuthClient::link(AuthCredential)
{
    // Checked first, so that without a user the caller learns this rather than that the method is
    // unavailable.
    if (!currentUser())
        co_return CloudError::auth(CloudError::NoCurrentUser);
    co_return needsCloud();
}

QCoro::Task<CloudResult<void>> LocalAuthClient::reauthenticate(AuthCredential)
{
    if (!currentUser())
        co_return CloudError::auth(CloudError::NoCurrentUser);
    co_return needsCloud();
}

QCoro::Task<CloudResult<void>> LocalAuthClient::sendEmailVerificationBeforeUpdatingEmail(QString)
{
    if (!currentUser())
        co_return CloudError::auth(CloudError::NoCurrentUser);
    co_return needsCloud();
}

QCoro::Task<CloudResult<void>> LocalAuthClient::deleteCurrentUser()
{
    if (!currentUser())
        co_return CloudError::auth(CloudError::NoCurrentUser);
    // If the file stays, the user stays signed in, so memory and disk still agree.
    if (!save(std::nullopt))
        co_return CloudError::auth(
            CloudError::InternalError, QStringLiteral("The local session could not be removed."));
    setCurrentUser(std::nullopt);
    co_return CloudResult<void>();
}

QCoro::Task<CloudResult<void>> LocalAuthClient::updateDisplayName(QString displayName)
{
    // The change is made on a copy, so a failed save leaves the current user as it was.
    auto user = currentUser();
    if (!user)
        co_return CloudError::auth(CloudError::NoCurrentUser);
    if (displayName.isEmpty())
        user->displayName.reset();
    else
        user->displayName = displayName;
    if (!save(user))
        co_return CloudError::auth(CloudError::InternalError, QStringLiteral("The local session could not be saved."));
    setCurrentUser(user);
    co_return CloudResult<void>();
}

CloudResult<void> LocalAuthClient::signOut()
{
    const bool removed = save(std::nullopt);
    // The user is signed out even when the file could not be removed. The error then matters, as a
    // remaining file would restore the session at the next start.
    setCurrentUser(std::nullopt);
    if (!removed)
        return CloudError::auth(CloudError::InternalError, QStringLiteral("The local session could not be removed."));
    return {};
}

QCoro::Task<CloudResult<QString>> LocalAuthClient::idToken(bool)
{
    if (!currentUser())
        co_return CloudError::auth(CloudError::NoCurrentUser);
    // The embedded database needs no token.
    co_return QString();
}

} // namespace cloud
