/*
 * Deletes an account in a fixed order, where each step must succeed before the next starts:
 * confirm the person, delete the record, delete the sign-in, then clear the local values and the
 * current user. An early failure returns an error and leaves the later steps undone. The key lists
 * name what the clean-up removes. The survey is handled apart from the deletion: it waits in local
 * storage until a flush finds or creates an account, merges it into that account's record and adds
 * it to a separate collection.
 */
#include "UserManager.h"

#include "account/AppGroupDefaults.h"
#include "account/CloudAnalyticsSink.h"
#include "account/GoogleSignInClient.h"
#include "account/MacAppleSignInCoordinator.h"
#include "account/StoredDictionary.h"
#include "account/cloud/AuthClient.h"
#include "account/cloud/AuthCredential.h"
#include "account/cloud/DocumentStore.h"
#include "account/cloud/FieldValue.h"
#include "platform/UserDefaults.h"

#include <QScopeGuard>

// Deleting the account: confirming who asks, removing the record before the
// sign-in, clearing what this computer kept, and the survey of why.

namespace {

const QString kDeletionSurveysCollection = QStringLiteral("deletionSurveys");

} // namespace

const QStringList& UserManager::onboardingDraftKeys()
{
    // Built on the first call and then shared, so callers can hold the returned reference without
    // copying the list.
    static const QStringList keys {
        QStringLiteral("onboardingDraftActive"),
        QStringLiteral("onboardingDraftStep"),
        QStringLiteral("onboardingDraftAdultHours"),
        QStringLiteral("onboardingDraftAppHours"),
        QStringLiteral("onboardingDraftReason"),
        QStringLiteral("onboardingDraftSignature"),
        QStringLiteral("onboardingDraftStrict"),
        QStringLiteral("onboardingDraftName"),
        QStringLiteral("onboardingDraftGoals"),
        QStringLiteral("onboardingDraftMoments"),
        QStringLiteral("onboardingDraftPulls"),
        QStringLiteral("onboardingDraftHeardDetail"),
        QStringLiteral("onboardingDraftHeard"),
    };
    return keys;
}

// wipeLocalData removes exactly these keys from the app group, so a new account value mirrored
// there has to be listed here or it outlives the account.
const QStringList& UserManager::appGroupAccountKeys()
{
    static const QStringList keys {
        kAppGroupStreakStartKey,
        QStringLiteral("protectionActive"),
        kAppGroupShieldNameKey,
        QStringLiteral("shieldUrgesResistedCount"),
        QStringLiteral("shieldUrgesResistedDay"),
        QStringLiteral("shieldUrgesResistedAt"),
        QStringLiteral("shieldLastPairID"),
        QStringLiteral("shieldLastLine2"),
        QStringLiteral("shieldLastSubtitle"),
        QStringLiteral("shieldLastButton"),
    };
    return keys;
}

// Returns nothing when the person is confirmed and an error otherwise. The sign-in methods on the
// account pick the route: with a password, the password is checked even if Google is linked too;
// with Google and Apple but no password, Google is used; with Apple alone, the result is the
// coordinator's not-available message.
QCoro::Task<std::optional<UserManagerError>> UserManager::reauthenticateForDeletion(
    cloud::AuthUser user, QString password)
{
    // A QPointer turns null when its object is destroyed, so the client can be tested again after
    // a wait.
    QPointer<cloud::AuthClient> auth = m_auth;
    if (!auth)
        co_return UserManagerError::deletionFailed(QStringLiteral("Re-authentication failed. Please try again."));

    const bool hasPassword = user.providerIds.contains(QLatin1String(cloud::AuthCredential::kPasswordProviderId));
    const bool hasGoogle = user.providerIds.contains(QLatin1String(cloud::AuthCredential::kGoogleProviderId));
    const bool hasApple = user.providerIds.contains(QLatin1String(cloud::AuthCredential::kAppleProviderId));
    if (!hasPassword && (hasGoogle || hasApple)) {
        // An account that signs in only through a provider has no password
        // to check; it is confirmed by signing in with that provider again.
        if (!hasGoogle)
            co_return UserManagerError::deletionFailed(MacAppleSignInCoordinator::notAvailableMessage());
        const GoogleSignInClient::Outcome tokens = co_await googleSignIn().signIn();
        if (!tokens.ok())
            co_return UserManagerError::deletionFailed(tokens.message);
        // The Google sign-in can take a while, and the client may have been destroyed in the
        // meantime.
        if (!auth)
            co_return UserManagerError::deletionFailed(QStringLiteral("Re-authentication failed. Please try again."));
        const auto confirmed
            = co_await auth->reauthenticate(cloud::AuthCredential::google(tokens.idToken, tokens.accessToken));
        if (confirmed)
            co_return std::nullopt;
        // Throttling gets its own error, so the user is told to wait instead of simply trying
        // again.
        if (confirmed.error().code() == cloud::CloudError::TooManyRequests)
            co_return UserManagerError(UserManagerError::Code::TooManyAttempts);
        say(QStringLiteral("Provider re-authentication failed: ") + confirmed.error().localizedDescription());
        co_return UserManagerError::deletionFailed(QStringLiteral("Re-authentication failed. Please try again."));
    }

    // deleteAccount has already turned away accounts without an e-mail, so the empty fallback is
    // not reached from there.
    const auto confirmed
        = co_await auth->reauthenticate(cloud::AuthCredential::emailPassword(user.email.value_or(QString()), password));
    if (confirmed)
        co_return std::nullopt;
    const int code = confirmed.error().code();
    // The error code decides first; the text below is searched only for failures that these two
    // codes do not cover.
    if (code == cloud::CloudError::WrongPassword || code == cloud::CloudError::InvalidCredential)
        co_return UserManagerError(UserManagerError::Code::WrongPassword);
    // Lower-casing lets the lower-case words below match whatever the capitals in the message.
    const QString description = confirmed.error().localizedDescription().toLower();
    // The first match wins, so the order counts: a text with both "invalid" and "too many" gives
    // WrongPassword, while "Too many requests" matches none of these words and reaches the next
    // test.
    for (const char* word : { "password", "credential", "malformed", "invalid", "expired" }) {
        if (description.contains(QLatin1String(word)))
            co_return UserManagerError(UserManagerError::Code::WrongPassword);
    }
    if (description.contains(QLatin1String("too many")) || description.contains(QLatin1String("blocked")))
        co_return UserManagerError(UserManagerError::Code::TooManyAttempts);
    co_return UserManagerError::deletionFailed(QStringLiteral("Re-authentication failed. Please try again."));
}

QCoro::Task<std::optional<UserManagerError>> UserManager::deleteAccount(QString password)
{
    const auto user = authUser();
    // An account with no e-mail, such as an anonymous one, is refused here before the loading
    // state is switched on.
    if (!user || !user->email || user->email->isEmpty())
        co_return UserManagerError::notAuthenticated();
    const QString uid = user->uid;
    setIsLoading(true);
    // The guard lives in the coroutine's frame, so loading ends at whichever co_return is taken,
    // after any waits in between.
    auto done = qScopeGuard([this] { setIsLoading(false); });

    const std::optional<UserManagerError> refused = co_await reauthenticateForDeletion(*user, password);
    if (refused)
        co_return UserManagerError(*refused);

    // The record goes first, and the sign-in only once it is gone: a
    // deleted sign-in could never reach the record again.
    // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
    cloud::CloudResult<void> removed(cloud::CloudError::database(
        cloud::CloudError::Unavailable, QStringLiteral("No document database is available.")));
    // With no database the preset Unavailable error stays in place, so the method stops below and
    // the sign-in is not touched.
    if (QPointer<cloud::DocumentStore> db = m_db)
        removed = co_await db->deleteDocument(userPath(uid));
    if (!removed) {
        say(QStringLiteral("Deleting the user document failed: ") + removed.error().localizedDescription());
        co_return UserManagerError::deletionFailed(
            QStringLiteral("Your data could not be deleted. Please check your connection and try again."));
    }

    // Starts as a failure for the same reason: without an authentication client, the deletion must
    // not be reported as done.
    cloud::CloudResult<void> deleted(cloud::CloudError::auth(cloud::CloudError::InternalError));
    if (QPointer<cloud::AuthClient> auth = m_auth)
        deleted = co_await auth->deleteCurrentUser();
    if (!deleted) {
        say(QStringLiteral("Deleting the user failed: ") + deleted.error().localizedDescription());
        co_return UserManagerError::deletionFailed(QStringLiteral("Failed to delete account. Please try again."));
    }

    // Local values go only after both cloud deletions succeeded, so a failed attempt leaves this
    // computer's settings as they were.
    wipeLocalData(uid);
    CloudAnalyticsSink::logEvent(QStringLiteral("account_deleted"));
    CloudAnalyticsSink::setUserId(std::nullopt);
    setCurrentUser(std::nullopt);
    co_return std::nullopt;
}

// Clears the launch marker kept per account (for uid "abc" the key is "hasLaunchedBefore_abc"),
// the onboarding state and the app group values. If the app group cannot be opened, that last part
// is skipped.
void UserManager::wipeLocalData(const QString& uid)
{
    defaults().removeObject(QStringLiteral("hasLaunchedBefore_") + uid);
    resetLocalOnboarding(uid);
    if (auto group = AppGroupDefaults::open()) {
        for (const QString& key : appGroupAccountKeys())
            group->removeObject(key);
    }
}

// Besides the answers, this removes the pending profile and the uploaded marker.
// uploadOnboardingProfile stops at that marker when nothing is pending, so leaving it would keep
// the next account's answers from being uploaded.
void UserManager::resetLocalOnboarding(const std::optional<QString>& uid)
{
    auto& store = defaults();
    // The shared flag is set to false, whereas the other values are removed.
    store.setBool(kHasCompletedOnboardingKey, false);
    for (const QString& key : { kOnboardingAppHoursPerDayKey, QStringLiteral("onboardingBothHoursZero"),
             kPendingOnboardingProfileKey, kOnboardingProfileUploadedKey })
        store.removeObject(key);
    for (const QString& key : onboardingDraftKeys())
        store.removeObject(key);
    // Completion is also kept per account, as in "hasCompletedOnboarding_abc". Without a uid only
    // the shared values are reset.
    if (uid)
        store.removeObject(kHasCompletedOnboardingKey + QLatin1Char('_') + *uid);
}

// A name that cleanDisplayName rejects changes nothing; the name stored earlier stays.
void UserManager::saveLocalDisplayName(const std::optional<QString>& name)
{
    if (auto clean = cleanDisplayName(name))
        defaults().setString(kProfileDisplayNameKey, *clean);
}

// Sends the waiting survey, if there is one. Until the record write succeeds, the survey stays in
// local storage, so an attempt that stops earlier can be repeated by calling this again.
QCoro::Task<> UserManager::flushDeletionSurvey()
{
    // The method waits several times, and a second call during a wait would send the same survey
    // twice.
    if (m_isFlushingDeletionSurvey)
        co_return;
    m_isFlushingDeletionSurvey = true;
    const quint64 generation = m_generation;
    // After a reload the flag may belong to a newer flush, so a run from an earlier generation
    // leaves it alone.
    auto release = qScopeGuard([this, generation] {
        if (generation == m_generation)
            m_isFlushingDeletionSurvey = false;
    });

    const auto survey = StoredDictionary::read(kPendingDeletionSurveyKey);
    const auto text = [&survey](const char* key) { return RecordFields::toText(survey->value(QLatin1String(key))); };
    // The lambda dereferences the survey, so the check for its presence must come first. A survey
    // without a reason is not sent.
    if (!survey || !text("reason"))
        co_return;
    const QString reason = *text("reason");
    const QString detail = text("detail").value_or(QString());
    QString label = text("label").value_or(QString());
    // The reason stands in for a missing label: reason "cost" with no label is stored with the
    // label "cost".
    if (label.isEmpty())
        label = reason;

    // After an account deletion nobody is signed in, so an account is needed first; false keeps
    // the loading state out of it.
    if (!authUser())
        co_await ensureSignedInAndSync(false);
    // Asked again because the sign-in attempt above may not have produced a user.
    const auto user = authUser();
    if (!user) {
        say(QStringLiteral("Deletion survey has no Firebase user yet"));
        co_return;
    }
    const QString uid = user->uid;
    QPointer<cloud::DocumentStore> db = m_db;
    if (!db)
        co_return;
    const QVariantMap userFields {
        { QStringLiteral("deletionSurveyReason"), reason },
        { QStringLiteral("deletionSurveyReasonLabel"), label },
        { QStringLiteral("deletionSurveyDetail"), detail },
        { QStringLiteral("deletionSurveyAt"), cloud::FieldValue::serverTimestamp() },
    };
    const auto written = co_await mergeIntoRecord(uid, userFields);
    if (!written) {
        say(QStringLiteral("Deletion survey user write failed: ") + written.error().localizedDescription());
        co_return;
    }
    // Removed once the record holds the survey and before the list entry is added. A failed list
    // write is therefore only logged, and a later flush does not repeat it.
    defaults().removeObject(kPendingDeletionSurveyKey);
    if (!db)
        co_return;
    const QVariantMap entry {
        { QStringLiteral("uid"), uid },
        { QStringLiteral("reason"), reason },
        { QStringLiteral("label"), label },
        { QStringLiteral("detail"), detail },
        { QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp() },
    };
    const auto added = co_await db->addDocument(kDeletionSurveysCollection, entry);
    if (!added)
        say(QStringLiteral("Deletion survey list write failed: ") + added.error().localizedDescription());
}
