/*
 * Turns an Apple or Google identity token into a signed-in user with a stored record. Both entry
 * points build a credential and hand it to signInWithProvider, which links it to an anonymous user
 * or signs in directly; completeSignIn then reconciles the account's document, the local guest and
 * the provider's name. Whether the document was found, absent or unreadable decides if it is
 * completed, created or left alone. These steps are coroutines, so members such as m_auth and
 * m_currentUser may change across a co_await.
 */
#include "UserManager.h"

#include "account/CloudAnalyticsSink.h"
#include "account/GoogleSignInClient.h"
#include "account/cloud/AuthClient.h"
#include "account/cloud/AuthCredential.h"
#include "account/cloud/DocumentStore.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>

#include <cerrno>
#include <sys/random.h>

// Signing in with a provider (Apple or Google), linking it to an anonymous
// account, and the request nonce and error texts of those sign-ins.

namespace {

// The sign-in method named in the "login" and "sign_up" events.
QString signInMethod(const cloud::AuthUser& user)
{
    if (user.providerIds.isEmpty())
        return QStringLiteral("unknown");
    // An account with several linked providers is reported under the first one, not necessarily
    // the one just used. "apple.com" gives "apple".
    const QString provider = user.providerIds.first();
    if (provider.contains(QLatin1String("apple")))
        return QStringLiteral("apple");
    if (provider.contains(QLatin1String("google")))
        return QStringLiteral("google");
    return provider;
}

// True for link failures that mean the identity or its e-mail already belongs to an account, or
// the provider is already attached, so a plain sign-in can still succeed.
bool fallsBackToSignIn(int code)
{
    return code == cloud::CloudError::EmailAlreadyInUse
        || code == cloud::CloudError::AccountExistsWithDifferentCredential
        || code == cloud::CloudError::ProviderAlreadyLinked || code == cloud::CloudError::CredentialAlreadyInUse;
}

// The guest's onboarding answers that a provider account's record lacks,
// copied into the record and collected as document fields.
QVariantMap copyMissingGuestAnswers(User& record, const User& guest)
{
    // An answer the account already has wins over the guest's. The map holds just the changed
    // fields, so an empty map means there is nothing to write.
    QVariantMap fields;
    // Compared with true rather than tested for presence, so a record that holds false still takes
    // the guest's true.
    if (record.hasCompletedOnboarding != true && guest.hasCompletedOnboarding == true) {
        record.hasCompletedOnboarding = true;
        fields.insert(User::kHasCompletedOnboardingKey, true);
    }
    auto copy = [&](auto& mine, const auto& theirs, const QString& key) {
        if (!mine && theirs) {
            mine = theirs;
            fields.insert(key, *theirs);
        }
    };
    copy(record.hoursPerDay, guest.hoursPerDay, User::kHoursPerDayKey);
    copy(record.timesPerWeek, guest.timesPerWeek, User::kTimesPerWeekKey);
    copy(record.adultHoursPerDay, guest.adultHoursPerDay, User::kAdultHoursPerDayKey);
    copy(record.adultDaysPerWeek, guest.adultDaysPerWeek, User::kAdultDaysPerWeekKey);
    copy(record.personalReason, guest.personalReason, User::kPersonalReasonKey);
    copy(record.reasonSignature, guest.reasonSignature, User::kReasonSignatureKey);
    if (!record.reasonDate && guest.reasonDate) {
        record.reasonDate = guest.reasonDate;
        fields.insert(User::kReasonDateKey, RecordFields::dateValue(*guest.reasonDate, RecordFields::Form::Document));
    }
    copy(record.heardAboutUsSource, guest.heardAboutUsSource, User::kHeardAboutUsSourceKey);
    copy(record.heardAboutUsDetail, guest.heardAboutUsDetail, User::kHeardAboutUsDetailKey);
    copy(record.onboardingProtectedGoals, guest.onboardingProtectedGoals, User::kOnboardingProtectedGoalsKey);
    copy(record.onboardingWeakMoments, guest.onboardingWeakMoments, User::kOnboardingWeakMomentsKey);
    copy(record.onboardingStrongestPulls, guest.onboardingStrongestPulls, User::kOnboardingStrongestPullsKey);
    return fields;
}

// A missing e-mail becomes an empty string, which completeSignIn treats as a gap to fill on a
// later sign-in. One clock reading serves both dates, so they are equal.
User newProviderRecord(const cloud::AuthUser& user, const std::optional<QString>& name)
{
    const QDateTime now = platform::Clock::now();
    User record;
    record.id = user.uid;
    record.email = user.email.value_or(QString());
    record.displayName = name;
    record.createdAt = now;
    record.streakStartDate = now;
    return record;
}

} // namespace

GoogleSignInClient& UserManager::googleSignIn()
{
    if (!m_googleSignIn)
        m_googleSignIn = new GoogleSignInClient(this);
    return *m_googleSignIn;
}

// The parameters are taken by value because the coroutine frame must own them: a reference could
// dangle after the first suspension. The name comes from the caller, not from the auth user, hence
// the false flag.
QCoro::Task<UserManager::SignInOutcome> UserManager::signInWithApple(
    QString identityToken, QString rawNonce, std::optional<PersonNameComponents> fullName)
{
    std::optional<QString> name;
    if (fullName) {
        const QString formatted = fullName->formatted();
        if (!formatted.isEmpty())
            name = formatted;
    }
    const cloud::AuthCredential credential
        = cloud::AuthCredential::apple(identityToken, rawNonce, name.value_or(QString()));
    co_return co_await signInWithProvider(credential, QStringLiteral("Apple"), false, name);
}

QCoro::Task<UserManager::SignInOutcome> UserManager::signInWithGoogle(QString identityToken, QString accessToken)
{
    const cloud::AuthCredential credential = cloud::AuthCredential::google(identityToken, accessToken);
    co_return co_await signInWithProvider(credential, QStringLiteral("Google"), true, std::nullopt);
}

// Sets the loading state first and clears it on each of the three exits, so a new early return has
// to clear it too.
QCoro::Task<UserManager::SignInOutcome> UserManager::signInWithProvider(cloud::AuthCredential credential,
    QString providerName, bool nameFromAuthUser, std::optional<QString> providerGivenName)
{
    setIsLoading(true);
    SignInOutcome outcome;
    // Turns null if the client is destroyed during an await, which the test of auth before the
    // second attempt relies on.
    QPointer<cloud::AuthClient> auth = m_auth;
    if (!auth) {
        setIsLoading(false);
        outcome.error = signInErrorMessage(
            cloud::CloudError::auth(cloud::CloudError::InternalError, QStringLiteral("No authentication service.")),
            providerName);
        co_return outcome;
    }

    cloud::CloudResult<cloud::AuthUser> result;
    const auto current = auth->currentUser();
    // Linking keeps the anonymous user's uid and whatever is stored under it; a plain sign-in may
    // switch to another uid.
    if (current && current->isAnonymous) {
        result = co_await auth->link(credential);
        if (!result && fallsBackToSignIn(result.error().code()) && auth) {
            // The provider account already exists elsewhere: sign in to it
            // and leave the anonymous account as it is.
            const cloud::AuthCredential fallback = result.error().updatedCredential().value_or(credential);
            // A credential that came back with the error is preferred to the one just tried, since
            // an identity token may be refused on its second use.
            result = co_await auth->signIn(fallback);
        }
    } else {
        result = co_await auth->signIn(credential);
    }
    if (!result) {
        setIsLoading(false);
        outcome.error = signInErrorMessage(result.error(), providerName);
        co_return outcome;
    }

    const cloud::AuthUser user = result.value();
    const std::optional<QString> name = nameFromAuthUser ? user.displayName : providerGivenName;
    outcome.user = co_await completeSignIn(user, name);
    setIsLoading(false);
    co_return outcome;
}

// Ends in one of three ways: an existing document is completed and logged as "login", an absent
// one is created and logged as "sign_up", and a failed read logs neither. A display name is saved
// and synced before that choice, so this happens in all three.
QCoro::Task<User> UserManager::completeSignIn(cloud::AuthUser user, std::optional<QString> displayName)
{
    // Taken before anything is awaited and before removeLocalGuestKeys runs, so the later branches
    // work from the guest as it was at sign-in.
    const std::optional<User> guest = isLocalGuestActive() ? loadLocalGuest() : std::nullopt;
    const QString uid = user.uid;
    const DocumentLoad load = co_await loadUserDocument(uid);

    const QString method = signInMethod(user);
    std::optional<QString> name = cleanDisplayName(displayName);
    if (!name)
        name = cleanDisplayName(user.displayName);
    if (name)
        defaults().setString(kProfileDisplayNameKey, *name);
    co_await syncAuthDisplayName(name, user);

    if (load.status == DocumentLoad::Status::Found) {
        User record = *load.user;
        QVariantMap fields;
        if (record.email.isEmpty() && user.email && !user.email->isEmpty()) {
            record.email = *user.email;
            fields.insert(User::kEmailKey, *user.email);
        }
        if (!cleanDisplayName(record.displayName) && name) {
            record.displayName = name;
            fields.insert(User::kDisplayNameKey, *name);
        }
        if (guest)
            fields.insert(copyMissingGuestAnswers(record, *guest));
        // E-mail, name and guest answers travel in one merging write; without gaps to fill there
        // is no request.
        if (!fields.isEmpty()) {
            if (QPointer<cloud::DocumentStore> db = m_db) {
                const auto merged = co_await db->setData(userPath(uid), fields, true);
                if (!merged)
                    say(QStringLiteral("Sign-in field merge failed: ") + merged.error().localizedDescription());
            }
        }
        // The guest goes before the account becomes current, so code reacting to setCurrentUser
        // does not meet both.
        removeLocalGuestKeys();
        setCurrentUser(record);
        co_await uploadOnboardingProfile();
        CloudAnalyticsSink::setUserId(record.id);
        CloudAnalyticsSink::logEvent(QStringLiteral("login"), { { QStringLiteral("method"), method } });
        co_return record;
    }

    // Built for an unreadable document as well, because the failed branch may have to return it
    // unsaved.
    User record = newProviderRecord(user, name);
    if (guest)
        carryGuest(record, *guest);
    if (load.status == DocumentLoad::Status::Failed) {
        // The account's document could not be read: writing a new record
        // over it would reset a streak we merely failed to see. Nothing is
        // written and the guest's data stays on this computer; the live
        // listener publishes the real record once it can be read.
        say(QStringLiteral("Could not read user %1 after sign-in, leaving the stored record as it is: %2")
                .arg(uid, load.error));
        CloudAnalyticsSink::setUserId(record.id);
        // If the account is already current, the caller gets that record instead of the fresh one,
        // whose streak would start now.
        if (m_currentUser && m_currentUser->id == uid)
            co_return User(*m_currentUser);
        co_return record;
    }

    const auto created = createUserDocument(record);
    if (!created)
        say(QStringLiteral("Creating Firestore user failed: ") + created.error().localizedDescription());
    co_await stampUser(uid);
    removeLocalGuestKeys();
    setCurrentUser(record);
    co_await uploadOnboardingProfile();
    CloudAnalyticsSink::setUserId(record.id);
    CloudAnalyticsSink::logEvent(QStringLiteral("sign_up"), { { QStringLiteral("method"), method } });
    co_return record;
}

// ---------------------------------------------------------------------------
// Apple request nonce and sign-in errors

QString UserManager::nonceFromBytes(const QByteArray& bytes)
{
    // 64 characters: the digits, A to Z without W, a to z, "-", "." and "_".
    static const QLatin1String alphabet("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._");
    // 64 characters and the terminating zero make 65. The index below is a remainder of 64, so a
    // shorter alphabet would be read past its end. As 256 is 4 times 64, each character stands for
    // exactly 4 byte values and random bytes give an even spread.
    static_assert(sizeof("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._") == 65);
    QString nonce;
    nonce.reserve(bytes.size());
    // The cast keeps the index within 0 to 63: byte 0xFF is 255 and gives 63, the underscore,
    // while a signed -1 would give a negative index.
    for (const char byte : bytes)
        nonce.append(alphabet.at(static_cast<unsigned char>(byte) % 64));
    return nonce;
}

// Draws one random byte per character, so the result has exactly the requested length.
QString UserManager::makeNonce(int length)
{
    if (length < 1)
        return {};
    QByteArray buffer(length, Qt::Uninitialized);
    qsizetype filled = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop goes on at the offset reached
    // until the uninitialized buffer is full.
    while (filled < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + filled, size_t(buffer.size() - filled), 0);
        if (got < 0) {
            // A signal interrupted the call, so it is repeated. Other errors end the program
            // rather than let a predictable nonce out.
            if (errno == EINTR)
                continue;
            qFatal("Unable to generate nonce. getrandom failed with error %d", errno);
        }
        filled += got;
    }
    return nonceFromBytes(buffer);
}

// Gives 64 lower-case hexadecimal digits. In Apple's scheme the request carries this digest and
// the credential the raw nonce, so the service can match the two.
QString UserManager::sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

UserManagerError UserManager::signInErrorMessage(const cloud::CloudError& error, const QString& providerName)
{
    switch (error.code()) {
    case cloud::CloudError::UserDisabled:
        return UserManagerError::unknown(QStringLiteral("This account has been disabled."));
    case cloud::CloudError::TooManyRequests:
        return UserManagerError(UserManagerError::Code::TooManyAttempts);
    case cloud::CloudError::AccountExistsWithDifferentCredential:
        return UserManagerError::unknown(
            QStringLiteral("An account with this email already exists using a different sign-in method."));
    case cloud::CloudError::NetworkError:
        return UserManagerError::unknown(QStringLiteral("Network error. Please check your connection and try again."));
    default:
        // The three-argument arg fills the markers in one pass, so a "%1" inside the service's
        // text is not expanded again.
        return UserManagerError::unknown(
            QStringLiteral("%1 Sign In failed (%2): %3")
                .arg(providerName, QString::number(error.code()), error.localizedDescription()));
    }
}
