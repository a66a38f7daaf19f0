#include "UserManager.h"

#include "account/AppGroupDefaults.h"
#include "account/CloudAnalyticsSink.h"
#include "account/ContinuationGate.h"
#include "account/GoogleSignInClient.h"
#include "account/MacAppleSignInCoordinator.h"
#include "account/PastStreak.h"
#include "account/PlatformIdentity.h"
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

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <QCoroSignal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/random.h>

namespace {

const QString kUsersCollection = QStringLiteral("users");
const QString kDeletionSurveysCollection = QStringLiteral("deletionSurveys");
const QString kAppGroupStreakStartKey = QStringLiteral("streakStartDate");
const QString kAppGroupShieldNameKey = QStringLiteral("shieldUserName");
const QString kHasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");

// The account manager's diagnostics go to standard output, each line marked
// so they can be picked out of a mixed log.
void say(const QString& line)
{
    const QByteArray text = (QStringLiteral("[UserManager] ") + line + QLatin1Char('\n')).toUtf8();
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
}

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

QString userPath(const QString& uid) { return kUsersCollection + QLatin1Char('/') + uid; }

QString trimmed(const QString& text) { return text.trimmed(); }

bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }

bool isWholeNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    const int id = v.metaType().id();
    return isWholeNumber(v) || id == QMetaType::Double || id == QMetaType::Float;
}

std::optional<QDateTime> dateOf(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().isValid())
        return v.toDateTime();
    if (v.metaType() == QMetaType::fromType<cloud::Timestamp>())
        return v.value<cloud::Timestamp>().toDateTime();
    return std::nullopt;
}

std::optional<QStringList> textListOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    if (v.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& element : v.toList()) {
        if (!isText(element))
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

QString bundleText(const QVariant& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

// The version texts stamped into the user document; "?" when the build did
// not set them.
QString appVersion() { return bundleText(QCoreApplication::applicationVersion()); }

QString appBuild()
{
    return bundleText(
        QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber") : QVariant());
}

// Of the house milestones 0, 7, 30, 60 and 90 days, the one below the
// highest that `days` reaches: what survives of the house after a reset.
qint64 fallbackHouseFloorDay(qint64 days)
{
    if (days >= 90)
        return 60;
    if (days >= 60)
        return 30;
    if (days >= 30)
        return 7;
    return 0;
}

User newRecord(const QString& id, bool completedOnboarding)
{
    const QDateTime now = platform::Clock::now();
    User user;
    user.id = id;
    user.createdAt = now;
    user.streakStartDate = now;
    if (completedOnboarding)
        user.hasCompletedOnboarding = true;
    return user;
}

// What a local guest built up moves into the account's first cloud record:
// the streak and its history, the house, the note and the onboarding answers.
void carryGuest(User& record, const User& guest)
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
    if (guest.hasCompletedOnboarding)
        record.hasCompletedOnboarding = guest.hasCompletedOnboarding;
    record.heardAboutUsSource = guest.heardAboutUsSource;
    record.heardAboutUsDetail = guest.heardAboutUsDetail;
    record.onboardingProtectedGoals = guest.onboardingProtectedGoals;
    record.onboardingWeakMoments = guest.onboardingWeakMoments;
    record.onboardingStrongestPulls = guest.onboardingStrongestPulls;
}

} // namespace

UserManager& UserManager::shared()
{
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
    attach();
    connect(&cloud::CloudBackend::shared(), &cloud::CloudBackend::backendChanged, this, &UserManager::reload);
}

UserManager::~UserManager() { detach(); }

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
              self->handleAuthState(user, generation);
          });
}

void UserManager::detach()
{
    if (m_auth && m_authStateListener)
        m_auth->removeStateDidChangeListener(*m_authStateListener);
    m_authStateListener.reset();
    removeUserDocumentListener();
}

void UserManager::reload()
{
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
    m_cancelMilestoneNotifications = std::move(canceller);
}

void UserManager::setCurrentUser(const std::optional<User>& user)
{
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
    m_userDocumentListener = cloud::ListenerRegistration();
}

void UserManager::removeLocalGuestKeys()
{
    defaults().removeObject(QLatin1String(kLocalGuestActiveKey));
    defaults().removeObject(QLatin1String(kLocalGuestUserKey));
}

bool UserManager::isLocalGuestActive() const
{
    return defaults().boolValue(QLatin1String(kLocalGuestActiveKey)).value_or(false);
}

std::optional<cloud::AuthUser> UserManager::authUser() const { return m_auth ? m_auth->currentUser() : std::nullopt; }

void UserManager::reportUserProperties(const QString& uid, const User& user)
{
    CloudAnalyticsSink::setUserId(uid);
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
    if (auto user = authUser())
        co_return user;
    if (!m_auth)
        co_return std::nullopt;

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
        auto r = weak.lock();
        if (!r || !user || !r->gate.claim())
            return;
        r->finish(user);
    });
    QTimer::singleShot(kRestoreWaitMsecs, &race->gate, [weak] {
        auto r = weak.lock();
        if (!r || !r->gate.claim())
            return;
        r->finish(r->auth ? r->auth->currentUser() : std::nullopt);
    });
    if (!race->gate.isClaimed())
        co_await qCoro(&race->gate, &ContinuationGate::resumed);
    co_return race->user;
}

QCoro::Task<> UserManager::signOut()
{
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

std::optional<QString> UserManager::cleanDisplayName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const QString text = trimmed(*name);
    if (text.isEmpty() || text.toLower() == QStringLiteral("unnamed") || text == QStringLiteral("?"))
        return std::nullopt;
    return text;
}

std::optional<QString> UserManager::resolvedDisplayName() const
{
    if (m_currentUser) {
        if (auto name = cleanDisplayName(m_currentUser->displayName))
            return name;
    }
    if (auto user = authUser()) {
        if (auto name = cleanDisplayName(user->displayName))
            return name;
    }
    return cleanDisplayName(defaults().stringValue(QLatin1String(kProfileDisplayNameKey)));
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
    const auto data = defaults().dataValue(QLatin1String(kLocalGuestUserKey));
    if (!data)
        return std::nullopt;
    return User::fromLocalJson(*data);
}

void UserManager::saveLocalGuest(const User& user)
{
    const QByteArray json = user.toLocalJson();
    if (json.isEmpty())
        return;
    defaults().setData(QLatin1String(kLocalGuestUserKey), json);
}

QCoro::Task<> UserManager::fetchUser(QString uid)
{
    QPointer<cloud::DocumentStore> db = m_db;
    const quint64 generation = m_generation;
    if (!db)
        co_return;
    const QString path = userPath(uid);
    auto read = co_await db->getDocument(path, cloud::DocumentStore::Source::Server);
    if (!read && db)
        read = co_await db->getDocument(path, cloud::DocumentStore::Source::Cache);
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

bool UserManager::hasCompletedLocalOnboarding(const std::optional<QString>& uid)
{
    auto& store = defaults();
    if (store.boolValue(kHasCompletedOnboardingKey).value_or(false))
        return true;
    if (uid && store.boolValue(kHasCompletedOnboardingKey + QLatin1Char('_') + *uid).value_or(false)) {
        store.setBool(kHasCompletedOnboardingKey, true);
        return true;
    }
    if (store.contains(QStringLiteral("onboardingAppHoursPerDay"))) {
        store.setBool(kHasCompletedOnboardingKey, true);
        return true;
    }
    return false;
}

QCoro::Task<> UserManager::syncAuthDisplayName(std::optional<QString> name, cloud::AuthUser user)
{
    if (!name || !m_auth)
        co_return;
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
    const QStringList words = trimmed(*text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    if (words.first().toLower() == QStringLiteral("hey"))
        return std::nullopt;
    return words.first();
}

std::optional<QString> UserManager::shieldFirstName(const std::optional<QString>& name)
{
    if (auto first = firstName(name))
        return first;
    return firstName(defaults().stringValue(QStringLiteral("onboardingSpokenName")));
}

void UserManager::mirrorShieldUserName(const std::optional<QString>& displayName)
{
    auto group = AppGroupDefaults::open();
    if (!group)
        return;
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
    auto done = qScopeGuard([this, showLoading] {
        if (showLoading)
            setIsLoading(false);
    });

    std::optional<cloud::AuthUser> user = authUser();
    if (!user)
        user = co_await restoredAuthUser();
    if (!user) {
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
        co_await uploadOnboardingProfile();
        CloudAnalyticsSink::setUserId(uid);
        if (m_currentUser && m_currentUser->id == uid)
            co_return *m_currentUser;
        co_return newRecord(uid, hasCompletedLocalOnboarding(uid));
    }

    User record = *load.user;
    const QString recordId = record.id.value_or(uid);
    if (record.hasCompletedOnboarding != true && hasCompletedLocalOnboarding(recordId)) {
        record.hasCompletedOnboarding = true;
        if (QPointer<cloud::DocumentStore> db = m_db) {
            const QVariantMap field { { kHasCompletedOnboardingKey, true } };
            co_await db->setData(userPath(uid), field, true);
        }
    }
    setCurrentUser(record);
    removeLocalGuestKeys();
    co_await uploadOnboardingProfile();
    CloudAnalyticsSink::setUserId(record.id);
    co_return record;
}

User UserManager::startLocalGuestSession()
{
    auto stored = loadLocalGuest();
    if (!stored && defaults().contains(QLatin1String(kLocalGuestUserKey)))
        defaults().keepAside(QLatin1String(kLocalGuestUserKey), QStringLiteral("the guest record does not decode"));
    User record;
    if (stored) {
        record = *stored;
    } else {
        const QString id
            = QLatin1String(kLocalGuestIdPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        record = newRecord(id, false);
        record.hasCompletedOnboarding.reset();
    }
    if (record.hasCompletedOnboarding != true && hasCompletedLocalOnboarding(record.id))
        record.hasCompletedOnboarding = true;
    saveLocalGuest(record);
    defaults().setBool(QLatin1String(kLocalGuestActiveKey), true);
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
    static const char* const kRequired[]
        = { "email", "createdAt", "streakStartDate", "strictModeEnabled", "vpnEnabled", "blockedCount" };
    const QVariantMap known = recordFromLocalKnowledge(uid).toDocument();
    QVariantMap missing;
    for (const char* key : kRequired) {
        const QString name = QLatin1String(key);
        if (!data.contains(name) && known.contains(name))
            missing.insert(name, known.value(name));
    }
    if (missing.isEmpty())
        co_return std::nullopt;
    QVariantMap filled = data;
    filled.insert(missing);
    auto user = User::fromDocument(uid, filled);
    if (!user)
        co_return std::nullopt;
    say(QStringLiteral("Repairing user %1: the stored record lacked %2")
            .arg(uid, missing.keys().join(QStringLiteral(", "))));
    if (QPointer<cloud::DocumentStore> db = m_db) {
        const QString path = userPath(uid);
        const auto written = co_await db->updateData(path, missing);
        if (!written)
            say(QStringLiteral("Repair of user %1 failed: %2").arg(uid, written.error().localizedDescription()));
    }
    co_return user;
}

User UserManager::recordFromLocalKnowledge(const QString& uid)
{
    User record = newRecord(uid, hasCompletedLocalOnboarding(uid));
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
    if (updated || updated.error().code() != cloud::CloudError::NotFound || !db)
        co_return updated;
    // There is no record yet (its creation failed or never ran): a record
    // made of these fields alone would lack the streak and never decode, so
    // the whole record as this computer knows it goes with them.
    say(QStringLiteral("User %1 has no record yet; creating it with the update").arg(uid));
    QVariantMap document = recordFromLocalKnowledge(uid).toDocument();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        document.insert(it.key(), it.value());
    co_return co_await db->setData(path, document, true);
}

cloud::CloudResult<void> UserManager::createUserDocument(const User& user)
{
    if (!user.id || user.id->startsWith(QLatin1String(kLocalGuestIdPrefix)))
        return {};
    if (!m_db)
        return cloud::CloudError::database(
            cloud::CloudError::Unavailable, QStringLiteral("No document database is available."));
    // Handed over without waiting, as the record's later writes merge into
    // whatever this one leaves.
    m_db->setData(userPath(*user.id), user.toDocument(), true);
    return {};
}

// ---------------------------------------------------------------------------
// Document writes and pending uploads

QCoro::Task<std::optional<UserManagerError>> UserManager::updateUserFields(QVariantMap fields)
{
    if (!authUser() && needsAccountForSync())
        co_await ensureSignedInAndSync(false);

    if (isLocalGuestActive() && !authUser()) {
        applyFieldsToLocalGuest(fields);
        co_return std::nullopt;
    }

    const auto id = cloudUserId();
    if (!id)
        co_return UserManagerError::notAuthenticated();

    QVariantMap prepared = fields;
    const QString reasonKey = QStringLiteral("personalReason");
    const QString reasonDateKey = QStringLiteral("reasonDate");
    if (isText(prepared.value(reasonKey))) {
        const QString reason = trimmed(prepared.value(reasonKey).toString());
        prepared.insert(reasonKey, reason.isEmpty() ? cloud::FieldValue::fieldDelete() : QVariant(reason));
    }
    if (prepared.value(reasonDateKey).metaType() == QMetaType::fromType<QDateTime>())
        prepared.insert(reasonDateKey,
            QVariant::fromValue(cloud::Timestamp::fromDateTime(prepared.value(reasonDateKey).toDateTime())));

    QPointer<cloud::DocumentStore> db = m_db;
    if (!db)
        co_return UserManagerError::notAuthenticated();
    const auto written = co_await mergeIntoRecord(*id, prepared);
    if (!written)
        co_return UserManagerError::fromDatabase(written.error());

    applyReasonToCurrentUser(fields);
    const QString nameKey = QStringLiteral("displayName");
    if (isText(fields.value(nameKey))) {
        const auto name = cleanDisplayName(fields.value(nameKey).toString());
        if (name)
            defaults().setString(QLatin1String(kProfileDisplayNameKey), *name);
        if (auto user = authUser())
            co_await syncAuthDisplayName(name, *user);
    }
    co_await fetchUser(*id);
    applyReasonToCurrentUser(fields);
    co_return std::nullopt;
}

bool UserManager::needsAccountForSync()
{
    if (authUser())
        return false;
    if (isLocalGuestActive())
        return true;
    for (const char* key : { kPendingOnboardingProfileKey, kPendingDeletionSurveyKey, kPendingSettingsFeedbackKey }) {
        if (StoredDictionary::contains(QLatin1String(key)))
            return true;
    }
    return hasCompletedLocalOnboarding(std::nullopt);
}

std::optional<QString> UserManager::cloudUserId() const
{
    if (auto user = authUser())
        return user->uid;
    if (m_currentUser && m_currentUser->id && !m_currentUser->id->startsWith(QLatin1String(kLocalGuestIdPrefix)))
        return m_currentUser->id;
    return std::nullopt;
}

void UserManager::applyFieldsToLocalGuest(const QVariantMap& fields)
{
    std::optional<User> base = m_currentUser ? m_currentUser : loadLocalGuest();
    if (!base)
        return;
    User& record = *base;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (key == QLatin1String("displayName") && isText(value)) {
            record.displayName = value.toString();
            mirrorShieldUserName(record.displayName);
        } else if (key == QLatin1String("hasCompletedOnboarding") && value.metaType().id() == QMetaType::Bool) {
            record.hasCompletedOnboarding = value.toBool();
        } else if (key == QLatin1String("streakStartDate") && dateOf(value)) {
            record.streakStartDate = *dateOf(value);
        } else if (key == QLatin1String("blockedCount") && isWholeNumber(value)) {
            record.blockedCount = value.toLongLong();
        } else if (key == QLatin1String("houseFloorDay") && isWholeNumber(value)) {
            record.houseFloorDay = value.toLongLong();
        } else if (key == QLatin1String("hoursPerDay") && isNumber(value)) {
            record.hoursPerDay = value.toDouble();
        } else if (key == QLatin1String("timesPerWeek") && isNumber(value)) {
            record.timesPerWeek = value.toDouble();
        } else if (key == QLatin1String("adultHoursPerDay") && isNumber(value)) {
            record.adultHoursPerDay = value.toDouble();
        } else if (key == QLatin1String("adultDaysPerWeek") && isNumber(value)) {
            record.adultDaysPerWeek = value.toDouble();
        } else if (key == QLatin1String("heardAboutUsSource") && isText(value)) {
            record.heardAboutUsSource = value.toString();
        } else if (key == QLatin1String("heardAboutUsDetail") && isText(value)) {
            record.heardAboutUsDetail = value.toString();
        } else if (key == QLatin1String("onboardingProtectedGoals") && textListOf(value)) {
            record.onboardingProtectedGoals = textListOf(value);
        } else if (key == QLatin1String("onboardingWeakMoments") && textListOf(value)) {
            record.onboardingWeakMoments = textListOf(value);
        } else if (key == QLatin1String("onboardingStrongestPulls") && textListOf(value)) {
            record.onboardingStrongestPulls = textListOf(value);
        } else if (key == QLatin1String("reasonSignature") && isText(value)) {
            record.reasonSignature = value.toString();
        } else if (key == QLatin1String("reasonDate") && dateOf(value)) {
            record.reasonDate = dateOf(value);
        } else if (key == QLatin1String("personalReason") && isText(value)) {
            const QString reason = trimmed(value.toString());
            if (reason.isEmpty())
                record.personalReason.reset();
            else
                record.personalReason = reason;
        }
    }
    setCurrentUser(record);
    saveLocalGuest(record);
}

void UserManager::applyReasonToCurrentUser(const QVariantMap& fields)
{
    const QString reasonKey = QStringLiteral("personalReason");
    if (!fields.contains(reasonKey) || !m_currentUser)
        return;
    User record = *m_currentUser;
    const QVariant reason = fields.value(reasonKey);
    const QString text = isText(reason) ? trimmed(reason.toString()) : QString();
    record.personalReason = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (auto date = dateOf(fields.value(QStringLiteral("reasonDate"))))
        record.reasonDate = date;
    setCurrentUser(record);
}

std::optional<QVariantMap> UserManager::localOnboardingProfile()
{
    const auto user = authUser();
    if (!hasCompletedLocalOnboarding(user ? std::optional<QString>(user->uid) : std::nullopt))
        return std::nullopt;
    auto& store = defaults();
    QVariantMap profile { { kHasCompletedOnboardingKey, true } };
    const std::pair<const char*, const char*> numbers[] = {
        { "hoursPerDay", "onboardingAppHoursPerDay" },
        { "timesPerWeek", "onboardingAppDaysPerWeek" },
        { "adultHoursPerDay", "onboardingAdultHoursPerDay" },
        { "adultDaysPerWeek", "onboardingAdultDaysPerWeek" },
    };
    for (const auto& [field, key] : numbers) {
        const auto type = store.typeOf(QLatin1String(key));
        if (type == platform::UserDefaults::Type::Integer || type == platform::UserDefaults::Type::Double)
            profile.insert(QLatin1String(field), store.doubleForKey(QLatin1String(key)));
    }
    if (auto name = store.stringValue(QStringLiteral("onboardingDisplayName")); name && !name->isEmpty())
        profile.insert(QStringLiteral("displayName"), *name);
    for (const char* key : { "onboardingProtectedGoals", "onboardingWeakMoments", "onboardingStrongestPulls" }) {
        if (store.typeOf(QLatin1String(key)) == platform::UserDefaults::Type::StringList)
            profile.insert(QLatin1String(key), store.stringListForKey(QLatin1String(key)));
    }
    return profile;
}

void UserManager::queueGuestOnboardingProfile()
{
    if (!isLocalGuestActive())
        return;
    const auto guest = loadLocalGuest();
    if (!guest)
        return;
    if (StoredDictionary::read(QLatin1String(kPendingOnboardingProfileKey)))
        return;
    if (guest->hasCompletedOnboarding != true && !guest->hoursPerDay && !guest->heardAboutUsSource)
        return;

    QVariantMap profile;
    profile.insert(kHasCompletedOnboardingKey, guest->hasCompletedOnboarding.value_or(false));
    if (guest->displayName && !guest->displayName->isEmpty())
        profile.insert(QStringLiteral("displayName"), *guest->displayName);
    if (guest->hoursPerDay)
        profile.insert(QStringLiteral("hoursPerDay"), *guest->hoursPerDay);
    if (guest->timesPerWeek)
        profile.insert(QStringLiteral("timesPerWeek"), *guest->timesPerWeek);
    if (guest->adultHoursPerDay)
        profile.insert(QStringLiteral("adultHoursPerDay"), *guest->adultHoursPerDay);
    if (guest->adultDaysPerWeek)
        profile.insert(QStringLiteral("adultDaysPerWeek"), *guest->adultDaysPerWeek);
    if (guest->personalReason && !guest->personalReason->isEmpty()) {
        profile.insert(QStringLiteral("personalReason"), *guest->personalReason);
        if (guest->reasonSignature)
            profile.insert(QStringLiteral("reasonSignature"), *guest->reasonSignature);
        if (guest->reasonDate)
            profile.insert(QStringLiteral("reasonDate"), *guest->reasonDate);
    }
    if (guest->heardAboutUsSource && !guest->heardAboutUsSource->isEmpty())
        profile.insert(QStringLiteral("heardAboutUsSource"), *guest->heardAboutUsSource);
    if (guest->heardAboutUsDetail && !guest->heardAboutUsDetail->isEmpty())
        profile.insert(QStringLiteral("heardAboutUsDetail"), *guest->heardAboutUsDetail);
    if (guest->onboardingProtectedGoals)
        profile.insert(QStringLiteral("onboardingProtectedGoals"), *guest->onboardingProtectedGoals);
    if (guest->onboardingWeakMoments)
        profile.insert(QStringLiteral("onboardingWeakMoments"), *guest->onboardingWeakMoments);
    if (guest->onboardingStrongestPulls)
        profile.insert(QStringLiteral("onboardingStrongestPulls"), *guest->onboardingStrongestPulls);
    profile.insert(QStringLiteral("strictModeEnabled"), guest->strictModeEnabled);
    StoredDictionary::write(QLatin1String(kPendingOnboardingProfileKey), profile);
}

QCoro::Task<> UserManager::uploadOnboardingProfile()
{
    const auto user = authUser();
    if (!user)
        co_return;
    const QString uid = user->uid;
    std::optional<QVariantMap> profile = StoredDictionary::read(QLatin1String(kPendingOnboardingProfileKey));
    if (!profile) {
        if (defaults().boolValue(QLatin1String(kOnboardingProfileUploadedKey)).value_or(false))
            co_return;
        profile = localOnboardingProfile();
        if (!profile)
            co_return;
    }

    QVariantMap fields = *profile;
    // A reason date kept as a date is written as the database's timestamp.
    if (auto date = dateOf(fields.value(QStringLiteral("reasonDate"))))
        fields.insert(QStringLiteral("reasonDate"), QVariant::fromValue(cloud::Timestamp::fromDateTime(*date)));
    for (const char* retired :
        { "onboardingProtectedGoal", "onboardingWeakMoment", "onboardingStrongestPull", "onboardingIdentityGoal",
            "onboardingCommitmentLevel", "communityEnabled", "communityAnonName", "friendIds" })
        fields.insert(QLatin1String(retired), cloud::FieldValue::fieldDelete());
    if (profile->contains(QStringLiteral("heardAboutUsSource"))) {
        fields.insert(QStringLiteral("heardAboutUsAt"), cloud::FieldValue::serverTimestamp());
        if (!profile->contains(QStringLiteral("heardAboutUsDetail")))
            fields.insert(QStringLiteral("heardAboutUsDetail"), cloud::FieldValue::fieldDelete());
    }
    fields.insert(QStringLiteral("appVersion"), appVersion());
    fields.insert(QStringLiteral("appBuild"), appBuild());
    fields.insert(QStringLiteral("platform"), PlatformIdentity::name());
    fields.insert(QStringLiteral("platformVersion"), PlatformIdentity::systemVersion());

    if (!m_db)
        co_return;
    const auto written = co_await mergeIntoRecord(uid, fields);
    if (!written) {
        say(QStringLiteral("Onboarding profile write failed: ") + written.error().localizedDescription());
        co_return;
    }
    defaults().removeObject(QLatin1String(kPendingOnboardingProfileKey));
    defaults().setBool(QLatin1String(kOnboardingProfileUploadedKey), true);
    co_await fetchUser(uid);
}

QCoro::Task<> UserManager::syncPendingProfile()
{
    if (!authUser())
        co_await ensureSignedInAndSync(true);
    co_await uploadOnboardingProfile();
}

QCoro::Task<> UserManager::stampUser(QString uid)
{
    QPointer<cloud::DocumentStore> db = m_db;
    if (!db)
        co_return;
    const QVariantMap fields {
        { QStringLiteral("appVersion"), appVersion() },
        { QStringLiteral("appBuild"), appBuild() },
        { QStringLiteral("platform"), PlatformIdentity::name() },
        { QStringLiteral("platformVersion"), PlatformIdentity::systemVersion() },
        { QStringLiteral("communityEnabled"), cloud::FieldValue::fieldDelete() },
        { QStringLiteral("communityAnonName"), cloud::FieldValue::fieldDelete() },
        { QStringLiteral("friendIds"), cloud::FieldValue::fieldDelete() },
    };
    const auto written = co_await mergeIntoRecord(uid, fields);
    if (!written)
        say(QStringLiteral("User stamp failed: ") + written.error().localizedDescription());
}

QCoro::Task<> UserManager::flushDeletionSurvey()
{
    if (m_isFlushingDeletionSurvey)
        co_return;
    m_isFlushingDeletionSurvey = true;
    const quint64 generation = m_generation;
    auto release = qScopeGuard([this, generation] {
        if (generation == m_generation)
            m_isFlushingDeletionSurvey = false;
    });

    const auto survey = StoredDictionary::read(QLatin1String(kPendingDeletionSurveyKey));
    if (!survey || !isText(survey->value(QStringLiteral("reason"))))
        co_return;
    const QString reason = survey->value(QStringLiteral("reason")).toString();
    const QString detail = isText(survey->value(QStringLiteral("detail")))
        ? survey->value(QStringLiteral("detail")).toString()
        : QString();
    QString label = isText(survey->value(QStringLiteral("label"))) ? survey->value(QStringLiteral("label")).toString()
                                                                   : QString();
    if (label.isEmpty())
        label = reason;

    if (!authUser())
        co_await ensureSignedInAndSync(false);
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
    defaults().removeObject(QLatin1String(kPendingDeletionSurveyKey));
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

// ---------------------------------------------------------------------------
// Live document, auth-state handling and session restore

QCoro::Task<> UserManager::handleAuthState(std::optional<cloud::AuthUser> user, quint64 generation)
{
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
    removeUserDocumentListener();
    if (isLocalGuestActive())
        setCurrentUser(loadLocalGuest());
    else
        setCurrentUser(std::nullopt);
}

void UserManager::startUserListener(const QString& uid)
{
    removeUserDocumentListener();
    if (!m_db)
        return;
    QPointer<UserManager> self(this);
    const quint64 generation = m_generation;
    m_userDocumentListener = m_db->addSnapshotListener(
        userPath(uid), [self, generation, uid](const cloud::CloudResult<cloud::DocumentSnapshot>& result) {
            if (!self || self->m_generation != generation)
                return;
            self->handleLiveSnapshot(result, uid);
        });
}

void UserManager::handleLiveSnapshot(const cloud::CloudResult<cloud::DocumentSnapshot>& result, const QString& uid)
{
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
    if (auto group = AppGroupDefaults::open())
        group->setDate(kAppGroupStreakStartKey, user->streakStartDate);
    mirrorShieldUserName(user->displayName);
}

QCoro::Task<std::optional<User>> UserManager::restoreSession()
{
    const auto user = co_await restoredAuthUser();
    if (user) {
        co_await fetchUser(user->uid);
        co_return m_currentUser;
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
    plan.floor = fallbackHouseFloorDay(keptFloor + std::max<qint64>(plan.days, 0));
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
            { QStringLiteral("streakStartDate"), plan.now },
            { QStringLiteral("blockedCount"), qint64(0) },
            { QStringLiteral("houseFloorDay"), plan.floor },
        };
        if (plan.ended)
            update.insert(QStringLiteral("pastStreaks"),
                cloud::FieldValue::arrayUnion({ plan.ended->toMap(RecordFields::Form::Document) }));
        QPointer<cloud::DocumentStore> db = m_db;
        if (!db)
            co_return UserManagerError::notAuthenticated();
        const auto updated = co_await db->updateData(userPath(id), update);
        if (!updated)
            co_return UserManagerError::fromDatabase(updated.error());
        co_await fetchUser(id);
    }

    const QString reason = triggers.join(QLatin1Char(','));
    CloudAnalyticsSink::logEvent(QStringLiteral("streak_reset"),
        { { QStringLiteral("reason"), reason.isEmpty() ? QStringLiteral("unknown") : reason } });
    CloudAnalyticsSink::logEvent(QStringLiteral("streak_reset_legacy"),
        { { QStringLiteral("streak_days"), plan.days },
            { QStringLiteral("triggers"), triggers.join(QStringLiteral(", ")) } });
    CloudAnalyticsSink::setUserProperty(QStringLiteral("streak_days"), QStringLiteral("0"));
    if (m_cancelMilestoneNotifications)
        m_cancelMilestoneNotifications();
    if (auto group = AppGroupDefaults::open())
        group->setDate(kAppGroupStreakStartKey, plan.now);
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------
// Provider sign-in and linking

namespace {

// The sign-in method named in the "login" and "sign_up" events.
QString signInMethod(const cloud::AuthUser& user)
{
    if (user.providerIds.isEmpty())
        return QStringLiteral("unknown");
    const QString provider = user.providerIds.first();
    if (provider.contains(QLatin1String("apple")))
        return QStringLiteral("apple");
    if (provider.contains(QLatin1String("google")))
        return QStringLiteral("google");
    return provider;
}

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
    QVariantMap fields;
    if (record.hasCompletedOnboarding != true && guest.hasCompletedOnboarding == true) {
        record.hasCompletedOnboarding = true;
        fields.insert(QStringLiteral("hasCompletedOnboarding"), true);
    }
    auto copyNumber = [&](std::optional<double>& mine, const std::optional<double>& theirs, const char* key) {
        if (!mine && theirs) {
            mine = theirs;
            fields.insert(QLatin1String(key), *theirs);
        }
    };
    auto copyText = [&](std::optional<QString>& mine, const std::optional<QString>& theirs, const char* key) {
        if (!mine && theirs) {
            mine = theirs;
            fields.insert(QLatin1String(key), *theirs);
        }
    };
    auto copyList = [&](std::optional<QStringList>& mine, const std::optional<QStringList>& theirs, const char* key) {
        if (!mine && theirs) {
            mine = theirs;
            fields.insert(QLatin1String(key), *theirs);
        }
    };
    copyNumber(record.hoursPerDay, guest.hoursPerDay, "hoursPerDay");
    copyNumber(record.timesPerWeek, guest.timesPerWeek, "timesPerWeek");
    copyNumber(record.adultHoursPerDay, guest.adultHoursPerDay, "adultHoursPerDay");
    copyNumber(record.adultDaysPerWeek, guest.adultDaysPerWeek, "adultDaysPerWeek");
    copyText(record.personalReason, guest.personalReason, "personalReason");
    copyText(record.reasonSignature, guest.reasonSignature, "reasonSignature");
    if (!record.reasonDate && guest.reasonDate) {
        record.reasonDate = guest.reasonDate;
        fields.insert(
            QStringLiteral("reasonDate"), QVariant::fromValue(cloud::Timestamp::fromDateTime(*guest.reasonDate)));
    }
    copyText(record.heardAboutUsSource, guest.heardAboutUsSource, "heardAboutUsSource");
    copyText(record.heardAboutUsDetail, guest.heardAboutUsDetail, "heardAboutUsDetail");
    copyList(record.onboardingProtectedGoals, guest.onboardingProtectedGoals, "onboardingProtectedGoals");
    copyList(record.onboardingWeakMoments, guest.onboardingWeakMoments, "onboardingWeakMoments");
    copyList(record.onboardingStrongestPulls, guest.onboardingStrongestPulls, "onboardingStrongestPulls");
    return fields;
}

User newProviderRecord(
    const cloud::AuthUser& user, const std::optional<QString>& name, const std::optional<User>& guest)
{
    const QDateTime now = platform::Clock::now();
    User record;
    record.id = user.uid;
    record.email = user.email.value_or(QString());
    record.displayName = name;
    record.createdAt = now;
    record.streakStartDate = now;
    if (guest)
        carryGuest(record, *guest);
    return record;
}

} // namespace

GoogleSignInClient& UserManager::googleSignIn()
{
    if (!m_googleSignIn)
        m_googleSignIn = new GoogleSignInClient(this);
    return *m_googleSignIn;
}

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

QCoro::Task<UserManager::SignInOutcome> UserManager::signInWithProvider(cloud::AuthCredential credential,
    QString providerName, bool nameFromAuthUser, std::optional<QString> providerGivenName)
{
    setIsLoading(true);
    SignInOutcome outcome;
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
    if (current && current->isAnonymous) {
        result = co_await auth->link(credential);
        if (!result && fallsBackToSignIn(result.error().code()) && auth) {
            // The provider account already exists elsewhere: sign in to it
            // and leave the anonymous account as it is.
            const cloud::AuthCredential fallback = result.error().updatedCredential().value_or(credential);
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

QCoro::Task<User> UserManager::completeSignIn(cloud::AuthUser user, std::optional<QString> displayName)
{
    const std::optional<User> guest = isLocalGuestActive() ? loadLocalGuest() : std::nullopt;
    const QString uid = user.uid;
    const DocumentLoad load = co_await loadUserDocument(uid);

    const QString method = signInMethod(user);
    std::optional<QString> name = cleanDisplayName(displayName);
    if (!name)
        name = cleanDisplayName(user.displayName);
    if (name)
        defaults().setString(QLatin1String(kProfileDisplayNameKey), *name);
    co_await syncAuthDisplayName(name, user);

    if (load.status == DocumentLoad::Status::Found) {
        User record = *load.user;
        QVariantMap fields;
        if (record.email.isEmpty() && user.email && !user.email->isEmpty()) {
            record.email = *user.email;
            fields.insert(QStringLiteral("email"), *user.email);
        }
        if (!cleanDisplayName(record.displayName) && name) {
            record.displayName = name;
            fields.insert(QStringLiteral("displayName"), *name);
        }
        if (guest)
            fields.insert(copyMissingGuestAnswers(record, *guest));
        if (!fields.isEmpty()) {
            if (QPointer<cloud::DocumentStore> db = m_db) {
                const auto merged = co_await db->setData(userPath(uid), fields, true);
                if (!merged)
                    say(QStringLiteral("Sign-in field merge failed: ") + merged.error().localizedDescription());
            }
        }
        removeLocalGuestKeys();
        setCurrentUser(record);
        co_await uploadOnboardingProfile();
        CloudAnalyticsSink::setUserId(record.id);
        CloudAnalyticsSink::logEvent(QStringLiteral("login"), { { QStringLiteral("method"), method } });
        co_return record;
    }

    User record = newProviderRecord(user, name, guest);
    if (load.status == DocumentLoad::Status::Failed) {
        // The account's document could not be read: writing a new record
        // over it would reset a streak we merely failed to see. Nothing is
        // written and the guest's data stays on this computer; the live
        // listener publishes the real record once it can be read.
        say(QStringLiteral("Could not read user %1 after sign-in, leaving the stored record as it is: %2")
                .arg(uid, load.error));
        CloudAnalyticsSink::setUserId(record.id);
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
    static_assert(sizeof("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._") == 65);
    QString nonce;
    nonce.reserve(bytes.size());
    for (const char byte : bytes)
        nonce.append(alphabet.at(static_cast<unsigned char>(byte) % 64));
    return nonce;
}

QString UserManager::makeNonce(int length)
{
    if (length < 1)
        return {};
    QByteArray buffer(length, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + filled, size_t(buffer.size() - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            qFatal("Unable to generate nonce. getrandom failed with error %d", errno);
        }
        filled += got;
    }
    return nonceFromBytes(buffer);
}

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
        return UserManagerError::unknown(
            QStringLiteral("%1 Sign In failed (%2): %3")
                .arg(providerName, QString::number(error.code()), error.localizedDescription()));
    }
}

// ---------------------------------------------------------------------------
// Account deletion and local clean-up

const QStringList& UserManager::onboardingDraftKeys()
{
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

const QStringList& UserManager::appGroupAccountKeys()
{
    static const QStringList keys {
        QStringLiteral("streakStartDate"),
        QStringLiteral("protectionActive"),
        QStringLiteral("shieldUserName"),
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

QCoro::Task<std::optional<UserManagerError>> UserManager::reauthenticateForDeletion(
    cloud::AuthUser user, QString password)
{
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
        if (!auth)
            co_return UserManagerError::deletionFailed(QStringLiteral("Re-authentication failed. Please try again."));
        const auto confirmed
            = co_await auth->reauthenticate(cloud::AuthCredential::google(tokens.idToken, tokens.accessToken));
        if (confirmed)
            co_return std::nullopt;
        if (confirmed.error().code() == cloud::CloudError::TooManyRequests)
            co_return UserManagerError(UserManagerError::Code::TooManyAttempts);
        say(QStringLiteral("Provider re-authentication failed: ") + confirmed.error().localizedDescription());
        co_return UserManagerError::deletionFailed(QStringLiteral("Re-authentication failed. Please try again."));
    }

    const auto confirmed
        = co_await auth->reauthenticate(cloud::AuthCredential::emailPassword(user.email.value_or(QString()), password));
    if (confirmed)
        co_return std::nullopt;
    const int code = confirmed.error().code();
    if (code == cloud::CloudError::WrongPassword || code == cloud::CloudError::InvalidCredential)
        co_return UserManagerError(UserManagerError::Code::WrongPassword);
    const QString description = confirmed.error().localizedDescription().toLower();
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
    if (!user || !user->email || user->email->isEmpty())
        co_return UserManagerError::notAuthenticated();
    const QString uid = user->uid;
    setIsLoading(true);
    auto done = qScopeGuard([this] { setIsLoading(false); });

    const std::optional<UserManagerError> refused = co_await reauthenticateForDeletion(*user, password);
    if (refused)
        co_return UserManagerError(*refused);

    // The record goes first, and the sign-in only once it is gone: a
    // deleted sign-in could never reach the record again.
    // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
    cloud::CloudResult<void> removed(cloud::CloudError::database(
        cloud::CloudError::Unavailable, QStringLiteral("No document database is available.")));
    if (QPointer<cloud::DocumentStore> db = m_db)
        removed = co_await db->deleteDocument(userPath(uid));
    if (!removed) {
        say(QStringLiteral("Deleting the user document failed: ") + removed.error().localizedDescription());
        co_return UserManagerError::deletionFailed(
            QStringLiteral("Your data could not be deleted. Please check your connection and try again."));
    }

    cloud::CloudResult<void> deleted(cloud::CloudError::auth(cloud::CloudError::InternalError));
    if (QPointer<cloud::AuthClient> auth = m_auth)
        deleted = co_await auth->deleteCurrentUser();
    if (!deleted) {
        say(QStringLiteral("Deleting the user failed: ") + deleted.error().localizedDescription());
        co_return UserManagerError::deletionFailed(QStringLiteral("Failed to delete account. Please try again."));
    }

    wipeLocalData(uid);
    CloudAnalyticsSink::logEvent(QStringLiteral("account_deleted"));
    CloudAnalyticsSink::setUserId(std::nullopt);
    setCurrentUser(std::nullopt);
    co_return std::nullopt;
}

void UserManager::wipeLocalData(const QString& uid)
{
    defaults().removeObject(QStringLiteral("hasLaunchedBefore_") + uid);
    resetLocalOnboarding(uid);
    if (auto group = AppGroupDefaults::open()) {
        for (const QString& key : appGroupAccountKeys())
            group->removeObject(key);
    }
}

void UserManager::resetLocalOnboarding(const std::optional<QString>& uid)
{
    auto& store = defaults();
    store.setBool(kHasCompletedOnboardingKey, false);
    for (const char* key : { "onboardingAppHoursPerDay", "onboardingBothHoursZero", kPendingOnboardingProfileKey,
             kOnboardingProfileUploadedKey })
        store.removeObject(QLatin1String(key));
    for (const QString& key : onboardingDraftKeys())
        store.removeObject(key);
    if (uid)
        store.removeObject(kHasCompletedOnboardingKey + QLatin1Char('_') + *uid);
}

void UserManager::saveLocalDisplayName(const std::optional<QString>& name)
{
    if (auto clean = cleanDisplayName(name))
        defaults().setString(QLatin1String(kProfileDisplayNameKey), *clean);
}
