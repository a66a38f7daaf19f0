/*
 * Keeps the current user's record in step with the sign-in state, the cloud document and, when no
 * cloud account can be had, a guest record in the settings store. A change of sign-in state starts
 * a live listener and a fetch; both end in setCurrentUser, which signals real changes. Updates go
 * to the cloud document or to the guest record, depending on who is signed in. Much of the work is
 * done in coroutines, which may resume after the backend was replaced, so m_generation is compared
 * after waits and in callbacks to drop stale results.
 */
#include "UserManager.h"

#include "account/AppGroupDefaults.h"
#include "account/CloudAnalyticsSink.h"
#include "account/ContinuationGate.h"
#include "account/PastStreak.h"
#include "account/StoredDictionary.h"
#include "account/cloud/AuthClient.h"
#include "account/cloud/AuthCredential.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/DocumentStore.h"
#include "account/cloud/FieldValue.h"
#include "account/cloud/Timestamp.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <QCoroSignal>

#include <cstdio>
#include <memory>

namespace {

const QString kUsersCollection = QStringLiteral("users");

// Of the house milestones 0, 7, 30, 60 and 90 days, the one below the
// highest that `days` reaches: what survives of the house after a reset.
qint64 fallbackHouseFloorDay(qint64 days)
{
    // For example, 95 days reach 90 and keep 60, 45 days reach 30 and keep 7, and 29 days reach 7
    // and keep 0.
    if (days >= 90)
        return 60;
    if (days >= 60)
        return 30;
    if (days >= 30)
        return 7;
    return 0;
}

// Both dates come from a single reading of the clock, so a new record's streak begins exactly when
// the record does.
User newRecord(const QString& id, bool completedOnboarding)
{
    const QDateTime now = platform::Clock::now();
    User user;
    user.id = id;
    user.createdAt = now;
    user.streakStartDate = now;
    // Left absent rather than set to false, so that the key is not written and a merge cannot
    // replace a stored true with false.
    if (completedOnboarding)
        user.hasCompletedOnboarding = true;
    return user;
}

std::optional<QDateTime> documentDate(const QVariant& value)
{
    return RecordFields::toDate(value, RecordFields::Form::Document);
}

} // namespace

// The account manager's diagnostics go to standard output, each line marked
// so they can be picked out of a mixed log.
void UserManager::say(const QString& line)
{
    // The line is built in full and written with one call, then flushed, so it appears at once
    // even when standard output is a buffered pipe.
    const QByteArray text = (QStringLiteral("[UserManager] ") + line + QLatin1Char('\n')).toUtf8();
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
}

platform::UserDefaults& UserManager::defaults() { return platform::UserDefaults::standard(); }

QString UserManager::userPath(const QString& uid) { return kUsersCollection + QLatin1Char('/') + uid; }

// Copies the guest's streak, answers and note over the record's own, and a value the guest lacks
// clears the record's. The record's id, email and creation date stay, since they belong to the
// account and not to the guest.
void UserManager::carryGuest(User& record, const User& guest)
{
    record.streakStartDate = guest.streakStartDate;
    record.pastStreaks = guest.pastStreaks;
    record.houseFloorDay = guest.houseFloorDay;
    record.hoursPerDay = guest.hoursPerDay;
    record.timesPerWeek = guest.timesPerWeek;
    record.adultHoursPerDay = guest.adultHoursPerDay;
    record.adultDaysPerWeek = guest.adultDaysPerWeek;
    record.personalReason = guest.personalReason;
    record.reasonSignature = guest.reasonSignature;
    record.reasonDate = guest.reasonDate;
    // The exception to plain copying: a guest without the flag must not erase one that the record
    // already has.
    if (guest.hasCompletedOnboarding)
        record.hasCompletedOnboarding = guest.hasCompletedOnboarding;
    record.heardAboutUsSource = guest.heardAboutUsSource;
    record.heardAboutUsDetail = guest.heardAboutUsDetail;
    record.onboardingProtectedGoals = guest.onboardingProtectedGoals;
    record.onboardingWeakMoments = guest.onboardingWeakMoments;
    record.onboardingStrongestPulls = guest.onboardingStrongestPulls;
}

UserManager& UserManager::shared()
{
    // qFatal ends the process, so code that may also run in the agent or the hosts helper has to
    // ask isAvailableInThisProcess first, as streakcount::currentUser and StreakShieldCache::start
    // do.
    if (!isAvailableInThisProcess())
        qFatal("The account manager runs in the user-interface process only.");
    static UserManager* instance = new UserManager();
    return *instance;
}

bool UserManager::isAvailableInThisProcess()
{
    return !platform::ProcessInfo::isEnforcerAgent() && !platform::ProcessInfo::isHostsHelper();
}

UserManager::UserManager()
{
    // Listening starts here, with the first call of shared(). When the backend is replaced later,
    // reload repeats the attachment against the new one.
    attach();
    connect(&cloud::CloudBackend::shared(), &cloud::CloudBackend::backendChanged, this, &UserManager::reload);
}

UserManager::~UserManager() { detach(); }

// Takes the services of the present backend and listens for sign-in changes. The callback holds a
// QPointer and the generation of this attachment, so an event that arrives after the manager is
// gone or after a reload is ignored.
void UserManager::attach()
{
    auto& backend = cloud::CloudBackend::shared();
    m_auth = &backend.auth();
    m_db = &backend.database();
    QPointer<UserManager> self(this);
    const quint64 generation = m_generation;
    m_authStateListener
        = m_auth->addStateDidChangeListener([self, generation](const std::optional<cloud::AuthUser>& user) {
              if (!self || self->m_generation != generation)
                  return;
              // The returned task is not awaited: a QCoro task starts at once and runs on by
              // itself after its handle is dropped.
              self->handleAuthState(user, generation);
          });
}

void UserManager::detach()
{
    // The pointer is tested because the old client may already be gone when the backend has been
    // replaced.
    if (m_auth && m_authStateListener)
        m_auth->removeStateDidChangeListener(*m_authStateListener);
    m_authStateListener.reset();
    removeUserDocumentListener();
}

void UserManager::reload()
{
    // The order matters. The old listeners go first, then the generation is raised so that waiting
    // coroutines which compare it give up, and attach comes last so that its listener captures the
    // new number. Attached before the increment, the new listener would discard its own events.
    detach();
    ++m_generation;
    m_isFlushingDeletionSurvey = false;
    m_currentNonce.reset();
    setCurrentUser(std::nullopt);
    setIsLoading(false);
    attach();
}

void UserManager::setMilestoneNotificationCanceller(std::function<void()> canceller)
{
    // May be left empty; resetStreak tests it before calling.
    m_cancelMilestoneNotifications = std::move(canceller);
}

void UserManager::setCurrentUser(const std::optional<User>& user)
{
    // User compares field by field, so when the live listener and a fetch deliver the same record,
    // one signal is sent and not two. The member is assigned before the signal, because slots such
    // as StreakShieldCache::refresh read it back.
    if (m_currentUser == user)
        return;
    m_currentUser = user;
    emit currentUserChanged();
}

void UserManager::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void UserManager::removeUserDocumentListener()
{
    m_userDocumentListener.remove();
    // Replaced by an empty registration so that the member no longer refers to the listener just
    // removed.
    m_userDocumentListener = cloud::ListenerRegistration();
}

// After this isLocalGuestActive is false and loadLocalGuest finds nothing, so whatever is still
// needed from the guest has to be read before the call.
void UserManager::removeLocalGuestKeys()
{
    defaults().removeObject(kLocalGuestActiveKey);
    defaults().removeObject(kLocalGuestUserKey);
}

bool UserManager::isLocalGuestActive() const { return defaults().boolValue(kLocalGuestActiveKey).value_or(false); }

std::optional<cloud::AuthUser> UserManager::authUser() const { return m_auth ? m_auth->currentUser() : std::nullopt; }

void UserManager::reportUserProperties(const QString& uid, const User& user)
{
    CloudAnalyticsSink::setUserId(uid);
    // This is the bare day count of the current streak, without the house floor that the shield's
    // number includes.
    CloudAnalyticsSink::setUserProperty(QStringLiteral("streak_days"), QString::number(user.streakDays()));
    CloudAnalyticsSink::setUserProperty(
        QStringLiteral("strict_mode_on"), user.strictModeEnabled ? QStringLiteral("true") : QStringLiteral("false"));
    CloudAnalyticsSink::setUserProperty(
        QStringLiteral("user_age"), user.age ? std::optional<QString>(QString::number(*user.age)) : std::nullopt);
}

// ---------------------------------------------------------------------------
// State, auth gate and shared operations

QCoro::Task<std::optional<cloud::AuthUser>> UserManager::restoredAuthUser()
{
    // A user already known is returned without waiting. Otherwise a state listener races a timer
    // of kRestoreWaitMsecs, and whichever claims the gate first decides the result.
    if (auto user = authUser())
        co_return user;
    if (!m_auth)
        co_return std::nullopt;

    // State shared by the two contestants. finish may be called only after a successful claim,
    // which makes it run once; it removes the listener, stores the result and then wakes the
    // waiting coroutine, so the result is in place before it is read.
    struct Race {
        ContinuationGate gate;
        std::optional<cloud::AuthUser> user;
        QPointer<cloud::AuthClient> auth;
        int handle = 0;
        void finish(const std::optional<cloud::AuthUser>& winner)
        {
            if (auth)
                auth->removeStateDidChangeListener(handle);
            user = winner;
            gate.resume();
        }
    };
    auto race = std::make_shared<Race>();
    race->auth = m_auth;
    // The listener keeps only a weak hold: once the race is over and the
    // listener removed, nothing refers to it any more.
    std::weak_ptr<Race> weak = race;
    race->handle = m_auth->addStateDidChangeListener([weak](const std::optional<cloud::AuthUser>& user) {
        // A report without a user is passed over and does not end the race, since the stored
        // session may still be on its way. Only a user or the timer settles it.
        auto r = weak.lock();
        if (!r || !user || !r->gate.claim())
            return;
        r->finish(user);
    });
    QTimer::singleShot(kRestoreWaitMsecs, &race->gate, [weak] {
        auto r = weak.lock();
        if (!r || !r->gate.claim())
            return;
        // Time is up: the client is asked once more, and its answer counts even when it is nobody.
        r->finish(r->auth ? r->auth->currentUser() : std::nullopt);
    });
    // If the gate was claimed before this point, its signal may already have been sent, and
    // waiting for it now could last forever.
    if (!race->gate.isClaimed())
        co_await qCoro(&race->gate, &ContinuationGate::resumed);
    co_return race->user;
}

QCoro::Task<> UserManager::signOut()
{
    // The event is logged while the analytics user id is still set. A failed sign-out is only
    // reported: the listener, the guest keys and the current user are cleared all the same.
    CloudAnalyticsSink::logEvent(QStringLiteral("sign_out"));
    CloudAnalyticsSink::setUserId(std::nullopt);
    removeUserDocumentListener();
    if (m_auth) {
        const auto result = m_auth->signOut();
        if (!result)
            say(QStringLiteral("Sign-out failed: ") + result.error().localizedDescription());
    }
    removeLocalGuestKeys();
    setCurrentUser(std::nullopt);
    co_return;
}

// Trims the name and treats placeholders as no name: "  Ann " gives "Ann", while blank text,
// "Unnamed" in any case and "?" give nothing.
std::optional<QString> UserManager::cleanDisplayName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const QString text = name->trimmed();
    if (text.isEmpty() || text.toLower() == QStringLiteral("unnamed") || text == QStringLiteral("?"))
        return std::nullopt;
    return text;
}

std::optional<QString> UserManager::resolvedDisplayName() const
{
    // The sources are tried in order: the current record, the sign-in account, then the name kept
    // in the settings. A placeholder in one of them does not stop the search, because each is
    // cleaned before it is accepted.
    if (m_currentUser) {
        if (auto name = cleanDisplayName(m_currentUser->displayName))
            return name;
    }
    if (auto user = authUser()) {
        if (auto name = cleanDisplayName(user->displayName))
            return name;
    }
    return cleanDisplayName(defaults().stringValue(kProfileDisplayNameKey));
}

bool UserManager::hasAppleOrGoogleProvider() const
{
    const auto user = authUser();
    if (!user)
        return false;
    return user->providerIds.contains(QLatin1String(cloud::AuthCredential::kAppleProviderId))
        || user->providerIds.contains(QLatin1String(cloud::AuthCredential::kGoogleProviderId));
}

std::optional<User> UserManager::loadLocalGuest() const
{
    // Nothing is returned both when there is no guest record and when it does not decode;
    // startLocalGuestSession tells the two apart by asking whether the key exists.
    const auto data = defaults().dataValue(kLocalGuestUserKey);
    if (!data)
        return std::nullopt;
    return User::fromLocalJson(*data);
}

void UserManager::saveLocalGuest(const User& user)
{
    const QByteArray json = user.toLocalJson();
    // An empty result is not written, so the guest record saved earlier survives.
    if (json.isEmpty())
        return;
    defaults().setData(kLocalGuestUserKey, json);
}

// Reads the record and makes it the current user; on failure the current user stays as it was. The
// uid is taken by value because the coroutine outlives the caller's expression, and a reference
// could dangle after the first wait.
QCoro::Task<> UserManager::fetchUser(QString uid)
{
    // A QPointer, since the store may be destroyed during a wait; it is tested again before the
    // second read.
    QPointer<cloud::DocumentStore> db = m_db;
    const quint64 generation = m_generation;
    if (!db)
        co_return;
    const QString path = userPath(uid);
    // The server's copy is preferred, and the cache is asked when that read fails. A server answer
    // that the document does not exist is a successful read, so it does not lead to the cache.
    auto read = co_await db->getDocument(path, cloud::DocumentStore::Source::Server);
    if (!read && db)
        read = co_await db->getDocument(path, cloud::DocumentStore::Source::Cache);
    // The backend may have been replaced during the wait, and its predecessor's record must not
    // become the current user.
    if (generation != m_generation)
        co_return;
    if (!read) {
        say(QStringLiteral("Failed to fetch user %1: %2").arg(uid, read.error().localizedDescription()));
        co_return;
    }
    if (!read->exists())
        co_return;
    const QVariantMap stored = read->data();
    auto user = User::fromDocument(read->documentId(), stored);
    // A record that does not decode gets one attempt at filling its missing required fields. That
    // can wait on the database too, hence the second comparison of the generation below.
    if (!user)
        user = co_await repairStoredRecord(uid, stored);
    if (generation != m_generation)
        co_return;
    if (!user) {
        say(QStringLiteral("Failed to fetch user %1: The stored user record could not be decoded.").arg(uid));
        co_return;
    }
    setCurrentUser(user);
    if (m_currentUser)
        reportUserProperties(uid, *m_currentUser);
}

// Reads like fetchUser but leaves the current user alone and reports how the read went. The caller
// needs a confirmed absence kept apart from a failure, because it creates a new record only for
// the former.
QCoro::Task<UserManager::DocumentLoad> UserManager::loadUserDocument(QString uid)
{
    DocumentLoad load;
    QPointer<cloud::DocumentStore> db = m_db;
    if (!db) {
        load.error = QStringLiteral("No document database is available.");
        co_return load;
    }
    const QString path = userPath(uid);
    auto read = co_await db->getDocument(path, cloud::DocumentStore::Source::Server);
    // Has to be noted before the cache read replaces the result; the meaning of a missing document
    // depends on it.
    bool fromServer = read.ok();
    if (!read && db)
        read = co_await db->getDocument(path, cloud::DocumentStore::Source::Cache);
    if (!read) {
        load.error = read.error().localizedDescription();
        co_return load;
    }
    if (!read->exists()) {
        // A cache that lacks the document says nothing about the server.
        if (fromServer)
            load.status = DocumentLoad::Status::Missing;
        else
            load.error = QStringLiteral("The server could not be reached and no copy of the record is cached.");
        co_return load;
    }
    const QVariantMap stored = read->data();
    load.user = User::fromDocument(read->documentId(), stored);
    if (!load.user)
        load.user = co_await repairStoredRecord(uid, stored);
    if (!load.user) {
        load.error = QStringLiteral("The stored user record could not be decoded.");
        co_return load;
    }
    load.status = DocumentLoad::Status::Found;
    co_return load;
}

// Looks for three signs that onboarding was finished on this computer: the general flag, the flag
// of this uid, and a stored onboarding answer. A hit on either of the last two is copied to the
// general flag, so the call can write to the settings and later calls stop at the first test.
bool UserManager::hasCompletedLocalOnboarding(const std::optional<QString>& uid)
{
    auto& store = defaults();
    if (store.boolValue(kHasCompletedOnboardingKey).value_or(false))
        return true;
    // The account's own flag is the general key followed by "_" and the uid.
    if (uid && store.boolValue(kHasCompletedOnboardingKey + QLatin1Char('_') + *uid).value_or(false)) {
        store.setBool(kHasCompletedOnboardingKey, true);
        return true;
    }
    if (store.contains(kOnboardingAppHoursPerDayKey)) {
        store.setBool(kHasCompletedOnboardingKey, true);
        return true;
    }
    return false;
}

QCoro::Task<> UserManager::syncAuthDisplayName(std::optional<QString> name, cloud::AuthUser user)
{
    if (!name || !m_auth)
        co_return;
    // The stored name is cleaned before comparing, so a difference in surrounding spaces alone
    // causes no update, while a placeholder such as "Unnamed" counts as no name and is replaced.
    const auto current = cleanDisplayName(user.displayName);
    if (current && *current == *name)
        co_return;
    const auto result = co_await m_auth->updateDisplayName(*name);
    if (!result)
        say(QStringLiteral("Display name update failed: ") + result.error().localizedDescription());
}

std::optional<QString> UserManager::firstName(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Splits at runs of white space: " Ann  Marie" gives "Ann". Blank text yields no words and so
    // no name.
    const QStringList words = text->trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    // A text that begins with the word "hey", in any case, is taken as a greeting and not as a
    // name.
    if (words.first().toLower() == QStringLiteral("hey"))
        return std::nullopt;
    return words.first();
}

std::optional<QString> UserManager::shieldFirstName(const std::optional<QString>& name)
{
    // When the given name yields no first word, the name stored during onboarding is put through
    // the same rules.
    if (auto first = firstName(name))
        return first;
    return firstName(defaults().stringValue(QStringLiteral("onboardingSpokenName")));
}

void UserManager::mirrorShieldUserName(const std::optional<QString>& displayName)
{
    auto group = AppGroupDefaults::open();
    if (!group)
        return;
    // Without a usable name the key is removed, so that the previous user's name does not linger
    // in the shared settings.
    if (auto first = shieldFirstName(displayName))
        group->setString(kAppGroupShieldNameKey, *first);
    else
        group->removeObject(kAppGroupShieldNameKey);
}

// ---------------------------------------------------------------------------
// Anonymous and local-guest accounts

QCoro::Task<User> UserManager::ensureSignedInAndSync(bool showLoading)
{
    if (showLoading)
        setIsLoading(true);
    // The guard runs at each co_return below, so the loading state is cleared on the early exits
    // as well as at the end.
    auto done = qScopeGuard([this, showLoading] {
        if (showLoading)
            setIsLoading(false);
    });

    // An account is sought in three steps: the one signed in now, one still being restored, then a
    // new anonymous one. Signing in anonymously before the restore had its chance could replace a
    // returning user's account.
    std::optional<cloud::AuthUser> user = authUser();
    if (!user)
        user = co_await restoredAuthUser();
    if (!user) {
        // Starts out as an error, so that a missing sign-in service takes the same path as a
        // failed sign-in and ends in a local guest session.
        cloud::CloudResult<cloud::AuthUser> signIn(
            cloud::CloudError::auth(cloud::CloudError::InternalError, QStringLiteral("No authentication service.")));
        if (QPointer<cloud::AuthClient> auth = m_auth)
            signIn = co_await auth->signInAnonymously();
        if (!signIn) {
            const QString reason = signIn.error().localizedDescription();
            CloudAnalyticsSink::logEvent(QStringLiteral("auth_failed"),
                { { QStringLiteral("method"), QStringLiteral("guest") }, { QStringLiteral("reason"), reason } });
            say(QStringLiteral("Anonymous Firebase sign-in failed, using local guest session: ") + reason);
            co_return startLocalGuestSession();
        }
        user = signIn.value();
    }

    queueGuestOnboardingProfile();
    const QString uid = user->uid;
    const DocumentLoad load = co_await loadUserDocument(uid);

    if (load.status == DocumentLoad::Status::Missing) {
        // Must be built before the guest keys are removed, since it takes the streak and the
        // answers from the guest record stored under them.
        const User record = recordFromLocalKnowledge(uid);
        setCurrentUser(record);
        removeLocalGuestKeys();
        const auto created = createUserDocument(record);
        if (created)
            co_await stampUser(uid);
        else
            say(QStringLiteral("Creating Firestore user failed: ") + created.error().localizedDescription());
        co_await uploadOnboardingProfile();
        CloudAnalyticsSink::setUserId(record.id);
        CloudAnalyticsSink::logEvent(
            QStringLiteral("sign_up"), { { QStringLiteral("method"), QStringLiteral("guest") } });
        co_return record;
    }

    if (load.status == DocumentLoad::Status::Failed) {
        // Only a confirmed absence makes a new record: writing one over a
        // document we merely failed to read would reset the user's streak
        // and note. The local guest keys stay until the record is known.
        say(QStringLiteral("Could not read user %1, leaving the stored record as it is: %2").arg(uid, load.error));
        // Nothing is made current or stored from here on. The caller gets the record already held
        // for this uid or, failing that, a provisional one that exists only as the return value.
        co_await uploadOnboardingProfile();
        CloudAnalyticsSink::setUserId(uid);
        if (m_currentUser && m_currentUser->id == uid)
            co_return User(*m_currentUser);
        co_return newRecord(uid, hasCompletedLocalOnboarding(uid));
    }

    User record = *load.user;
    const QString recordId = record.id.value_or(uid);
    // True for an absent flag as well as for false. The finished onboarding is then added to the
    // record, and just that one field is merged into the document.
    if (record.hasCompletedOnboarding != true && hasCompletedLocalOnboarding(recordId)) {
        record.hasCompletedOnboarding = true;
        if (QPointer<cloud::DocumentStore> db = m_db) {
            const QVariantMap field { { User::kHasCompletedOnboardingKey, true } };
            co_await db->setData(userPath(uid), field, true);
        }
    }
    // The guest keys go only now that the account's own record has been read and made current. The
    // guest's streak is not carried over here, because the stored record takes precedence.
    setCurrentUser(record);
    removeLocalGuestKeys();
    co_await uploadOnboardingProfile();
    CloudAnalyticsSink::setUserId(record.id);
    co_return record;
}

// Resumes the stored guest or creates one, and makes it the current user without any contact with
// the cloud.
User UserManager::startLocalGuestSession()
{
    auto stored = loadLocalGuest();
    // A guest record that exists but does not decode is set aside first, because saveLocalGuest
    // below overwrites the key.
    if (!stored && defaults().contains(kLocalGuestUserKey))
        defaults().keepAside(kLocalGuestUserKey, QStringLiteral("the guest record does not decode"));
    User record;
    if (stored) {
        record = *stored;
    } else {
        // The prefix is what tells a guest from a cloud account later: createUserDocument,
        // cloudUserId and resetStreak test the id for it.
        const QString id
            = QLatin1String(kLocalGuestIdPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        record = newRecord(id, false);
        record.hasCompletedOnboarding.reset();
    }
    if (record.hasCompletedOnboarding != true && hasCompletedLocalOnboarding(record.id))
        record.hasCompletedOnboarding = true;
    // The record is saved before the active flag is set, so the flag does not announce a guest
    // that has yet to be written.
    saveLocalGuest(record);
    defaults().setBool(kLocalGuestActiveKey, true);
    setCurrentUser(record);
    CloudAnalyticsSink::setUserId(record.id);
    CloudAnalyticsSink::logEvent(
        QStringLiteral("sign_up"), { { QStringLiteral("method"), QStringLiteral("guest_local") } });
    return record;
}

QCoro::Task<std::optional<User>> UserManager::repairStoredRecord(QString uid, QVariantMap data)
{
    // Only fields that are missing are filled in; a field that is there but
    // holds something else is the user's data and is not overwritten.
    const QString required[] = { User::kEmailKey, User::kCreatedAtKey, User::kStreakStartDateKey,
        User::kStrictModeEnabledKey, User::kVpnEnabledKey, User::kBlockedCountKey };
    const QVariantMap known = recordFromLocalKnowledge(uid).toDocument();
    QVariantMap missing;
    for (const QString& name : required) {
        // Tests for the key and not for its value, so a stored null counts as present. If a
        // document lacks only vpnEnabled, missing holds that single entry.
        if (!data.contains(name) && known.contains(name))
            missing.insert(name, known.value(name));
    }
    // No required field is absent, so the decoding failed over a value of the wrong type, which
    // cannot be repaired here.
    if (missing.isEmpty())
        co_return std::nullopt;
    QVariantMap filled = data;
    filled.insert(missing);
    // The completed map is decoded before anything is written, so a repair that would still leave
    // the record unreadable never reaches the database.
    auto user = User::fromDocument(uid, filled);
    if (!user)
        co_return std::nullopt;
    say(QStringLiteral("Repairing user %1: the stored record lacked %2")
            .arg(uid, missing.keys().join(QStringLiteral(", "))));
    if (QPointer<cloud::DocumentStore> db = m_db) {
        const QString path = userPath(uid);
        // Just the added fields are sent. If the write fails, the repaired user is still returned
        // for this session.
        const auto written = co_await db->updateData(path, missing);
        if (!written)
            say(QStringLiteral("Repair of user %1 failed: %2").arg(uid, written.error().localizedDescription()));
    }
    co_return user;
}

// Assembles the best record for a uid from what this computer holds. A stored guest comes first
// and lends its streak and answers; without one, the current user replaces the whole new record if
// it has the same uid; otherwise a streak starting now remains.
User UserManager::recordFromLocalKnowledge(const QString& uid)
{
    User record = newRecord(uid, hasCompletedLocalOnboarding(uid));
    // The email is taken only from a sign-in that belongs to this uid, so that another account's
    // address does not get into the record.
    if (const auto auth = authUser(); auth && auth->uid == uid)
        record.email = auth->email.value_or(QString());
    if (const auto guest = loadLocalGuest())
        carryGuest(record, *guest);
    else if (m_currentUser && m_currentUser->id == uid)
        record = *m_currentUser;
    return record;
}

QCoro::Task<cloud::CloudResult<void>> UserManager::mergeIntoRecord(QString uid, QVariantMap fields)
{
    QPointer<cloud::DocumentStore> db = m_db;
    if (!db)
        co_return cloud::CloudError::database(
            cloud::CloudError::Unavailable, QStringLiteral("No document database is available."));
    const QString path = userPath(uid);
    auto updated = co_await db->updateData(path, fields);
    // Only a missing document is handled further; success and other errors go back as they are.
    // The store is tested again because it may have vanished during the update.
    if (updated || updated.error().code() != cloud::CloudError::NotFound || !db)
        co_return updated;
    // There is no record yet (its creation failed or never ran): a record
    // made of these fields alone would lack the streak and never decode, so
    // the whole record as this computer knows it goes with them.
    say(QStringLiteral("User %1 has no record yet; creating it with the update").arg(uid));
    QVariantMap document = recordFromLocalKnowledge(uid).toDocument();
    // The caller's fields go in last, so they win over what this computer knew.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        document.insert(it.key(), it.value());
    co_return co_await db->setData(path, document, true);
}

cloud::CloudResult<void> UserManager::createUserDocument(const User& user)
{
    // A record without an id, or a local guest, has no document, and skipping it counts as
    // success.
    if (!user.id || user.id->startsWith(QLatin1String(kLocalGuestIdPrefix)))
        return {};
    if (!m_db)
        return cloud::CloudError::database(
            cloud::CloudError::Unavailable, QStringLiteral("No document database is available."));
    // Handed over without waiting, as the record's later writes merge into
    // whatever this one leaves.
    m_db->setData(userPath(*user.id), user.toDocument(), true);
    // Means that the write was handed over, not that it succeeded; a later failure does not show
    // in this result.
    return {};
}

// ---------------------------------------------------------------------------
// Document writes and pending uploads

QCoro::Task<std::optional<UserManagerError>> UserManager::updateUserFields(QVariantMap fields)
{
    // Signing in is attempted only when there is something on this computer worth an account. It
    // may end in a local guest session, which the next test picks up.
    if (!authUser() && needsAccountForSync())
        co_await ensureSignedInAndSync(false);

    if (isLocalGuestActive() && !authUser()) {
        applyFieldsToLocalGuest(fields);
        co_return std::nullopt;
    }

    const auto id = cloudUserId();
    // Neither signed in nor a guest, so there is no record that could take the fields.
    if (!id)
        co_return UserManagerError::notAuthenticated();

    QVariantMap prepared = fields;
    // The note is trimmed, and one left empty deletes the field instead of storing blank text: "
    // " becomes a delete marker, " for Ann " becomes "for Ann".
    if (const auto text = RecordFields::toText(prepared.value(User::kPersonalReasonKey))) {
        const QString reason = text->trimmed();
        prepared.insert(
            User::kPersonalReasonKey, reason.isEmpty() ? cloud::FieldValue::fieldDelete() : QVariant(reason));
    }
    // A plain date is converted to the database's form; a value of another type is passed on as it
    // is.
    if (const QVariant date = prepared.value(User::kReasonDateKey); date.metaType() == QMetaType::fromType<QDateTime>())
        prepared.insert(User::kReasonDateKey, RecordFields::dateValue(date.toDateTime(), RecordFields::Form::Document));

    QPointer<cloud::DocumentStore> db = m_db;
    if (!db)
        co_return UserManagerError::notAuthenticated();
    const auto written = co_await mergeIntoRecord(*id, prepared);
    if (!written)
        co_return UserManagerError::fromDatabase(written.error());

    // Shows the new note at once, ahead of the waits below. It is applied from the caller's
    // fields, as the prepared map may hold a delete marker in place of the text.
    applyReasonToCurrentUser(fields);
    if (const auto text = RecordFields::toText(fields.value(User::kDisplayNameKey))) {
        const auto name = cleanDisplayName(*text);
        if (name)
            defaults().setString(kProfileDisplayNameKey, *name);
        // The sign-in account's name follows the record's. A placeholder has been cleaned to
        // nothing by now, and syncAuthDisplayName then does nothing.
        if (auto user = authUser())
            co_await syncAuthDisplayName(name, *user);
    }
    co_await fetchUser(*id);
    // fetchUser replaced the current record with what it read, possibly from the cache, so the
    // note just written is applied once more.
    applyReasonToCurrentUser(fields);
    co_return std::nullopt;
}

// Answers whether a signed-out user has anything to save: an active guest, an upload still
// pending, or a finished onboarding. The pending entries are checked with contains, which leaves
// an unreadable one in place.
bool UserManager::needsAccountForSync()
{
    if (authUser())
        return false;
    if (isLocalGuestActive())
        return true;
    for (const QString& key :
        { kPendingOnboardingProfileKey, kPendingDeletionSurveyKey, kPendingSettingsFeedbackKey }) {
        if (StoredDictionary::contains(key))
            return true;
    }
    return hasCompletedLocalOnboarding(std::nullopt);
}

std::optional<QString> UserManager::cloudUserId() const
{
    if (auto user = authUser())
        return user->uid;
    // Without a sign-in, the current record's id serves as long as it is not a guest's, for which
    // no document exists.
    if (m_currentUser && m_currentUser->id && !m_currentUser->id->startsWith(QLatin1String(kLocalGuestIdPrefix)))
        return m_currentUser->id;
    return std::nullopt;
}

void UserManager::applyFieldsToLocalGuest(const QVariantMap& fields)
{
    // The record in memory is preferred to the stored one. With neither there is nothing to
    // change, and the fields are dropped.
    std::optional<User> base = m_currentUser ? m_currentUser : loadLocalGuest();
    if (!base)
        return;
    User& record = *base;
    // A field is taken only when its value has the record's type; any other
    // value leaves the guest's field as it was.
    const auto take = [](auto& field, const auto& value) {
        if (value)
            field = *value;
    };
    // Keys that are not listed below are ignored, so a new field that guests should be able to
    // change needs its own branch here.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (key == User::kDisplayNameKey) {
            if (const auto name = RecordFields::toText(value)) {
                record.displayName = *name;
                mirrorShieldUserName(record.displayName);
            }
        } else if (key == User::kHasCompletedOnboardingKey) {
            take(record.hasCompletedOnboarding, RecordFields::toBool(value));
        } else if (key == User::kStreakStartDateKey) {
            take(record.streakStartDate, documentDate(value));
        } else if (key == User::kBlockedCountKey) {
            take(record.blockedCount, RecordFields::toWhole(value));
        } else if (key == User::kHouseFloorDayKey) {
            take(record.houseFloorDay, RecordFields::toWhole(value));
        } else if (key == User::kHoursPerDayKey) {
            take(record.hoursPerDay, RecordFields::toDecimal(value));
        } else if (key == User::kTimesPerWeekKey) {
            take(record.timesPerWeek, RecordFields::toDecimal(value));
        } else if (key == User::kAdultHoursPerDayKey) {
            take(record.adultHoursPerDay, RecordFields::toDecimal(value));
        } else if (key == User::kAdultDaysPerWeekKey) {
            take(record.adultDaysPerWeek, RecordFields::toDecimal(value));
        } else if (key == User::kHeardAboutUsSourceKey) {
            take(record.heardAboutUsSource, RecordFields::toText(value));
        } else if (key == User::kHeardAboutUsDetailKey) {
            take(record.heardAboutUsDetail, RecordFields::toText(value));
        } else if (key == User::kOnboardingProtectedGoalsKey) {
            take(record.onboardingProtectedGoals, RecordFields::toTextList(value));
        } else if (key == User::kOnboardingWeakMomentsKey) {
            take(record.onboardingWeakMoments, RecordFields::toTextList(value));
        } else if (key == User::kOnboardingStrongestPullsKey) {
            take(record.onboardingStrongestPulls, RecordFields::toTextList(value));
        } else if (key == User::kReasonSignatureKey) {
            take(record.reasonSignature, RecordFields::toText(value));
        } else if (key == User::kReasonDateKey) {
            take(record.reasonDate, documentDate(value));
        } else if (key == User::kPersonalReasonKey) {
            // Unlike the other texts, a note that is blank after trimming clears the field, which
            // matches the delete marker used for the cloud document.
            if (const auto text = RecordFields::toText(value)) {
                const QString reason = text->trimmed();
                if (reason.isEmpty())
                    record.personalReason.reset();
                else
                    record.personalReason = reason;
            }
        }
    }
    setCurrentUser(record);
    saveLocalGuest(record);
}

void UserManager::applyReasonToCurrentUser(const QVariantMap& fields)
{
    // Updates without a note leave the record alone. If the key is present, a blank value or one
    // that is not text clears the note, while the date changes only when a readable one comes
    // along.
    if (!fields.contains(User::kPersonalReasonKey) || !m_currentUser)
        return;
    // Works on a copy, because setCurrentUser compares the new record with the old one; edited in
    // place, they would be equal and no signal would be sent.
    User record = *m_currentUser;
    const QVariant reason = fields.value(User::kPersonalReasonKey);
    const QString text = RecordFields::toText(reason).value_or(QString()).trimmed();
    record.personalReason = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (auto date = documentDate(fields.value(User::kReasonDateKey)))
        record.reasonDate = date;
    setCurrentUser(record);
}

// ---------------------------------------------------------------------------
// Live document, auth-state handling and session restore

QCoro::Task<> UserManager::handleAuthState(std::optional<cloud::AuthUser> user, quint64 generation)
{
    // Runs for each sign-in change. With a user it follows the document, loads it and then sends
    // pending uploads, one after the other, and gives up between the steps if the backend was
    // replaced.
    if (generation != m_generation)
        co_return;
    if (user) {
        const QString uid = user->uid;
        startUserListener(uid);
        co_await fetchUser(uid);
        if (generation != m_generation)
            co_return;
        co_await syncPendingProfile();
        if (generation != m_generation)
            co_return;
        co_await flushDeletionSurvey();
        co_return;
    }
    // Signed out: the guest's record takes over if a guest session is active, and otherwise there
    // is no user.
    removeUserDocumentListener();
    if (isLocalGuestActive())
        setCurrentUser(loadLocalGuest());
    else
        setCurrentUser(std::nullopt);
}

void UserManager::startUserListener(const QString& uid)
{
    // The previous listener is removed first, even when there is no database, so that at most one
    // document is followed at a time.
    removeUserDocumentListener();
    if (!m_db)
        return;
    QPointer<UserManager> self(this);
    const quint64 generation = m_generation;
    m_userDocumentListener = m_db->addSnapshotListener(
        userPath(uid), [self, generation, uid](const cloud::CloudResult<cloud::DocumentSnapshot>& result) {
            // Ignores a snapshot that arrives after the manager is gone or after a reload moved on
            // to another backend.
            if (!self || self->m_generation != generation)
                return;
            self->handleLiveSnapshot(result, uid);
        });
}

void UserManager::handleLiveSnapshot(const cloud::CloudResult<cloud::DocumentSnapshot>& result, const QString& uid)
{
    // An error, a missing document or one that does not decode leaves the current user as it is,
    // so a passing problem does not look like a sign-out. No repair is tried here, unlike in
    // fetchUser.
    if (!result) {
        say(QStringLiteral("User listener failed for %1: %2").arg(uid, result.error().localizedDescription()));
        return;
    }
    if (!result->exists())
        return;
    auto user = User::fromDocument(result->documentId(), result->data());
    if (!user) {
        say(QStringLiteral("Failed to decode live user %1: The stored user record could not be decoded.").arg(uid));
        return;
    }
    setCurrentUser(user);
    reportUserProperties(uid, *user);
    // The streak's start and the first name are copied to the shared group settings with each good
    // snapshot, even when the record itself did not change.
    if (auto group = AppGroupDefaults::open())
        group->setDate(kAppGroupStreakStartKey, user->streakStartDate);
    mirrorShieldUserName(user->displayName);
}

QCoro::Task<std::optional<User>> UserManager::restoreSession()
{
    const auto user = co_await restoredAuthUser();
    if (user) {
        // A failed fetch does not fail the restore: the result is whatever the manager holds
        // afterwards, which may be nothing.
        co_await fetchUser(user->uid);
        // A copy: the task's promise moves from any non-const lvalue handed
        // to co_return, which would empty the record this manager keeps
        // (its note, id and every other text) without a change signal.
        co_return std::optional<User>(m_currentUser);
    }
    if (isLocalGuestActive()) {
        const auto guest = loadLocalGuest();
        setCurrentUser(guest);
        co_return guest;
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------
// Streak reset

namespace {

// The outcome of a reset, worked out once before anything is stored, so that the guest and the
// cloud path apply the same moment, floor and ended streak.
struct StreakReset {
    QDateTime now;
    qint64 days = 0;
    qint64 floor = 0;
    std::optional<PastStreak> ended;
};

StreakReset planStreakReset(const User& record, const QStringList& triggers, bool recordZeroLengthStreak)
{
    StreakReset plan;
    plan.now = platform::Clock::now();
    plan.days = record.streakDays(plan.now);
    const qint64 minutes = record.streakStartDate.msecsTo(plan.now) / 60000;
    const qint64 keptFloor = record.houseFloorDay && *record.houseFloorDay > 0 ? *record.houseFloorDay : 0;
    // The old floor and the streak's days are added before the next floor is chosen: 7 + 25 = 32
    // days reach 30, so 7 remains, while 30 + 65 = 95 days reach 90, so 60 remains.
    plan.floor = fallbackHouseFloorDay(keptFloor + std::max<qint64>(plan.days, 0));
    // A streak shorter than a whole minute is left out of the history unless the caller asks for
    // it. A start in the future gives negative minutes, and the total is then recorded as 0.
    if (minutes > 0 || recordZeroLengthStreak) {
        PastStreak ended;
        ended.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        ended.startDate = record.streakStartDate;
        ended.endDate = plan.now;
        ended.days = plan.days;
        ended.totalMinutes = minutes > 0 ? minutes : 0;
        if (!triggers.isEmpty())
            ended.triggers = triggers;
        plan.ended = ended;
    }
    return plan;
}

} // namespace

QCoro::Task<std::optional<UserManagerError>> UserManager::resetStreak(QStringList triggers, bool recordZeroLengthStreak)
{
    // Checked before the record is copied. The copy keeps the reset working on one state even if
    // the current user changes during a wait.
    if (!m_currentUser || !m_currentUser->id)
        co_return UserManagerError::notAuthenticated();
    const User record = *m_currentUser;
    const QString id = *record.id;
    const StreakReset plan = planStreakReset(record, triggers, recordZeroLengthStreak);

    if (id.startsWith(QLatin1String(kLocalGuestIdPrefix))) {
        // A local guest has no cloud document; its record takes the same
        // reset, so the ended streak and the house floor are kept as they
        // would be for a cloud account.
        User guest = record;
        guest.streakStartDate = plan.now;
        guest.blockedCount = 0;
        guest.houseFloorDay = plan.floor;
        if (plan.ended) {
            QList<PastStreak> past = guest.pastStreaks.value_or(QList<PastStreak>());
            past.append(*plan.ended);
            guest.pastStreaks = past;
        }
        setCurrentUser(guest);
        saveLocalGuest(guest);
    } else {
        QVariantMap update {
            { User::kStreakStartDateKey, plan.now },
            { User::kBlockedCountKey, qint64(0) },
            { User::kHouseFloorDayKey, plan.floor },
        };
        // arrayUnion appends the ended streak on the server without sending the existing list, so
        // entries that this computer has not seen are kept.
        if (plan.ended)
            update.insert(User::kPastStreaksKey,
                cloud::FieldValue::arrayUnion({ plan.ended->toMap(RecordFields::Form::Document) }));
        QPointer<cloud::DocumentStore> db = m_db;
        if (!db)
            co_return UserManagerError::notAuthenticated();
        const auto updated = co_await db->updateData(userPath(id), update);
        // Returns before the analytics, the notifications and the shared start date below, so a
        // reset that was not stored has none of those effects.
        if (!updated)
            co_return UserManagerError::fromDatabase(updated.error());
        // The local record is not edited in this branch; the new start, floor and history arrive
        // by reading the document back.
        co_await fetchUser(id);
    }

    const QString reason = triggers.join(QLatin1Char(','));
    CloudAnalyticsSink::logEvent(QStringLiteral("streak_reset"),
        { { QStringLiteral("reason"), reason.isEmpty() ? QStringLiteral("unknown") : reason } });
    CloudAnalyticsSink::logEvent(QStringLiteral("streak_reset_legacy"),
        { { QStringLiteral("streak_days"), plan.days },
            { QStringLiteral("triggers"), triggers.join(QStringLiteral(", ")) } });
    // Set directly to 0, since the new streak has just begun.
    CloudAnalyticsSink::setUserProperty(QStringLiteral("streak_days"), QStringLiteral("0"));
    if (m_cancelMilestoneNotifications)
        m_cancelMilestoneNotifications();
    // Written here for both kinds of account, because a guest has no live snapshot that would
    // bring the shared start date up to date.
    if (auto group = AppGroupDefaults::open())
        group->setDate(kAppGroupStreakStartKey, plan.now);
    co_return std::nullopt;
}
