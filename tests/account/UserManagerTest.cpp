// The account manager against the embedded backend (the local auth session
// file and the local document database in the test's own home).
#include "account/UserManager.h"
#include "account/AppGroupDefaults.h"
#include "account/CloudAnalyticsSink.h"
#include "account/StoredDictionary.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/LocalAuthClient.h"
#include "account/cloud/LocalDocumentStore.h"
#include "account/cloud/Timestamp.h"
#include "app/RoleWiring.h"
#include "engine/AccountBridge.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using platform::UserDefaults;

namespace {

using testsupport::settle;
using testsupport::waitUntil;

struct Event {
    QString name;
    QVariantMap parameters;
};

// What the account code sent to the cloud analytics.
struct RecordingAnalytics final : CloudAnalytics {
    // Events are appended and never merged, so the list keeps their order; lastEvent and the
    // checks by index depend on that.
    void logEvent(const QString& name, const QVariantMap& p) override { events.append({ name, p }); }
    void setUserId(const std::optional<QString>& id) override { userId = id; }
    // A later value replaces the earlier one. The value is itself optional, so reading a name that
    // was never set looks the same as one set to nothing.
    void setUserProperty(const QString& name, const std::optional<QString>& v) override { properties[name] = v; }

    QList<Event> events;
    std::optional<QString> userId;
    QHash<QString, std::optional<QString>> properties;
};

// Manager, backend and analytics sink are shared by the whole process, so each test starts by
// reloading the first two and pointing the sink at its own recorder. The helpers read and write
// the database directly, past the manager, which lets a test compare what was stored with what the
// manager holds in memory.
class UserManagerTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        // Comes before everything else, so that the reloads below open the session file and
        // database of the isolated home.
        testsupport::IsolatedHome::SetUp();
        qunsetenv("QUORVANEL_CLOUD_CONFIG");
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        // The engine reaches the account through what the window role wires.
        app::RoleWiring::installAccountHooks();
        // The sink gets the address of a member of this fixture, so TearDown has to reset it
        // before the fixture is destroyed.
        CloudAnalyticsSink::install(&m_analytics);
        // Backend first, manager second: the manager works on the backend's auth client and
        // database.
        cloud::CloudBackend::shared().reload();
        manager().reload();
        // The callback captures this fixture and is replaced by an empty one in TearDown; left in
        // place, it would write to a destroyed counter.
        manager().setMilestoneNotificationCanceller([this] { ++m_milestoneCancels; });
        settle(30);
    }
    void TearDown() override
    {
        // Work still under way gets time to finish while the recorder and the callback are in
        // place, so that late events reach live objects.
        settle(50);
        manager().setMilestoneNotificationCanceller({});
        CloudAnalyticsSink::reset();
        testsupport::IsolatedHome::TearDown();
    }

    static UserManager& manager() { return UserManager::shared(); }
    // The client is looked up on each call and not kept, because some tests reload the backend
    // half-way.
    static cloud::AuthClient& auth() { return cloud::CloudBackend::shared().auth(); }
    static cloud::DocumentStore& db() { return cloud::CloudBackend::shared().database(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }

    // A failed read and a missing document both come back as nullopt; a caller that must tell them
    // apart cannot use this.
    static std::optional<QVariantMap> document(const QString& uid)
    {
        auto read = QCoro::waitFor(db().getDocument("users/" + uid));
        if (!read || !read->exists())
            return std::nullopt;
        return read->data();
    }
    // With the last argument true, fields that are not named keep their values. The helper returns
    // void because ASSERT_TRUE needs that; a failure ends this helper, not the test that called
    // it.
    static void merge(const QString& uid, const QVariantMap& fields)
    {
        ASSERT_TRUE(QCoro::waitFor(db().setData("users/" + uid, fields, true)));
    }
    // The local auth session cannot be saved while a folder sits in its
    // place, so an anonymous sign-in fails the way it does offline.
    static void breakAnonymousSignIn() { QDir().mkpath(cloud::LocalAuthClient::defaultSessionFile()); }
    static void repairAnonymousSignIn() { QDir(cloud::LocalAuthClient::defaultSessionFile()).removeRecursively(); }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Event& e : m_events)
            names << e.name;
        return names;
    }
    // Searches from the newest event backwards, so earlier events of the same name do not matter.
    // The result is a copy, and nullopt if there was no such event.
    std::optional<Event> lastEvent(const QString& name) const
    {
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
            if (it->name == name)
                return *it;
        }
        return std::nullopt;
    }

    // A cloud user with its document, its streak begun `streakSeconds` ago.
    User signedInWithStreak(qint64 streakSeconds, std::optional<qint64> floor = std::nullopt)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QCoro::waitFor(auth().signInAnonymously()));
        const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
        // The streak start is counted back from the platform clock, so a test that fixes the clock
        // must do so before it calls this. The count of 4 makes a later reset to 0 visible.
        QVariantMap fields { { "streakStartDate",
                                 QVariant::fromValue(
                                     cloud::Timestamp::fromDateTime(platform::Clock::now().addSecs(-streakSeconds))) },
            { "blockedCount", 4 } };
        // No floor and a floor of 0 are different cases: without one the field is not written at
        // all.
        if (floor)
            fields.insert("houseFloorDay", *floor);
        merge(*user.id, fields);
        // Fetched explicitly, so that the returned user has the merged fields without waiting for
        // the live listener.
        QCoro::waitFor(manager().fetchUser(*user.id));
        return *manager().currentUser();
    }

    RecordingAnalytics m_analytics;
    // These are short names for the recorder's own fields, not copies. The recorder is declared
    // before them because members are set up in the order of declaration.
    QList<Event>& m_events = m_analytics.events;
    std::optional<QString>& m_userId = m_analytics.userId;
    QHash<QString, std::optional<QString>>& m_properties = m_analytics.properties;
    int m_milestoneCancels = 0;
};

TEST_F(UserManagerTest, RestoredAuthUserWaitsAtMostTwoSecondsForARestoredUser)
{
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(QCoro::waitFor(manager().restoredAuthUser()));
    // With no user the full two seconds pass; the bound sits 100 ms lower to allow for coarse
    // timers.
    EXPECT_GE(t.elapsed(), 1900);

    // A user that arrives after a second wins the race at once.
    QTimer::singleShot(1000, [] { (void)auth().signInAnonymously(); });
    // Waiting runs the event loop, which is what lets the timer set above fire and sign the user
    // in during the call.
    t.restart();
    const auto user = QCoro::waitFor(manager().restoredAuthUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, auth().currentUser()->uid);
    // Shows that the call did wait for the sign-in and did not give up early.
    EXPECT_GE(t.elapsed(), 900);

    // Already restored: returned at once, without waiting on anything.
    auto restored = manager().restoredAuthUser();
    // Checked before any event loop runs, so the task must have finished within the call itself.
    ASSERT_TRUE(restored.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(restored)), auth().currentUser());
}

TEST_F(UserManagerTest, FirstAccountSetUpCreatesAStampedDocumentAndUploadsTheLocalProfileOnce)
{
    // These answers exist only in the local defaults at this point; finding 3.5 and "night" in the
    // document further down proves the upload.
    defaults().setDouble("onboardingAppHoursPerDay", 3.5);
    defaults().setStringList("onboardingWeakMoments", { "night" });
    // Attached before the call, so that both changes are counted: once to loading and once back.
    QSignalSpy loading(&manager(), &UserManager::isLoadingChanged);

    const User user = QCoro::waitFor(manager().ensureSignedInAndSync(true));

    ASSERT_TRUE(user.id);
    EXPECT_EQ(*user.id, auth().currentUser()->uid);
    EXPECT_EQ(user.hasCompletedOnboarding, true);
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(manager().isLoading());
    EXPECT_EQ(defaults().boolValue("hasCompletedOnboarding"), true);
    const auto stored = document(*user.id);
    ASSERT_TRUE(stored);
    const auto decoded = User::fromDocument(*user.id, *stored);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->hoursPerDay, 3.5);
    EXPECT_EQ(decoded->onboardingWeakMoments, QStringList { "night" });
    EXPECT_EQ(stored->value("appVersion").toString(), "?");
    EXPECT_EQ(stored->value("platform").toString(), "linux");
    EXPECT_EQ(defaults().boolValue(UserManager::kOnboardingProfileUploadedKey), true);
    // The method is "guest" for an anonymous cloud account; the offline test below expects
    // "guest_local" for one that exists only on this machine.
    ASSERT_TRUE(lastEvent("sign_up"));
    EXPECT_EQ(lastEvent("sign_up")->parameters.value("method"), "guest");
    EXPECT_EQ(m_userId, user.id);

    // Uploaded once: a later change of the answer is not overwritten again.
    merge(*user.id, { { "hoursPerDay", 1.0 } });
    QCoro::waitFor(manager().uploadOnboardingProfile());
    // The value 1.0 was chosen to differ from the local answer 3.5, so a second upload would show
    // here.
    EXPECT_EQ(document(*user.id)->value("hoursPerDay").toDouble(), 1.0);
}

TEST_F(UserManagerTest, OfflineStartKeepsOneLocalGuestThatLaterBecomesAnonymous)
{
    breakAnonymousSignIn();
    // A failed anonymous sign-in is not passed on as an error: the call still returns a usable
    // user, kept locally.
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(guest.id);
    EXPECT_TRUE(guest.id->startsWith("local_guest_"));
    // Upper-cases the id and puts only the prefix back, so the comparison fails if a small letter
    // follows the prefix: "local_guest_ab1" would turn into "local_guest_AB1".
    EXPECT_EQ(*guest.id, guest.id->toUpper().replace("LOCAL_GUEST_", "local_guest_"));
    EXPECT_EQ(manager().currentUser(), guest);
    EXPECT_EQ(defaults().boolValue(UserManager::kLocalGuestActiveKey), true);
    // The order counts: the failed cloud sign-in is reported first, then the local guest that
    // takes its place.
    EXPECT_EQ(eventNames(), (QStringList { "auth_failed", "sign_up" }));
    EXPECT_EQ(m_events[0].parameters.value("method"), "guest");
    EXPECT_FALSE(m_events[0].parameters.value("reason").toString().isEmpty());
    EXPECT_EQ(m_events[1].parameters.value("method"), "guest_local");

    // The guest keeps its answers and note; a second failure reuses the id.
    ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields(
        { { "hoursPerDay", 2.0 }, { "personalReason", "  for my kids \n" }, { "heardAboutUsSource", "friend" } })));
    // updateUserFields returns an optional error, so the ASSERT_FALSE above means success. The
    // note has lost its outer blanks and line break.
    EXPECT_EQ(manager().currentUser()->personalReason, "for my kids");
    EXPECT_EQ(QCoro::waitFor(manager().ensureSignedInAndSync(false)).id, guest.id);
    EXPECT_EQ(lastEvent("sign_up")->parameters.value("method"), "guest_local");

    // A new launch restores the same guest.
    cloud::CloudBackend::shared().reload();
    settle(30);
    // The folder still blocks the session file, so the guest can only come from the local
    // defaults.
    const auto restored = QCoro::waitFor(manager().restoreSession());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id, guest.id);
    // The whole record was stored after the update, not just the id.
    EXPECT_EQ(restored->hoursPerDay, 2.0);

    // Network back: an anonymous user with a new document; the guest's
    // answers travel in the pending profile, the guest keys go.
    repairAnonymousSignIn();
    const User anonymous = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(anonymous.id);
    EXPECT_FALSE(anonymous.id->startsWith("local_guest_"));
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestActiveKey));
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestUserKey));
    // The pending profile is a carrier between the two accounts: once its answers are in the new
    // document it must be gone, or they could be uploaded again.
    EXPECT_FALSE(defaults().contains(UserManager::kPendingOnboardingProfileKey));
    const auto stored = document(*anonymous.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("hoursPerDay").toDouble(), 2.0);
    EXPECT_EQ(stored->value("personalReason").toString(), "for my kids");
    EXPECT_EQ(stored->value("heardAboutUsSource").toString(), "friend");
    // This field was not among those the guest set; it is added when the source is uploaded.
    EXPECT_TRUE(stored->contains("heardAboutUsAt"));
    EXPECT_EQ(lastEvent("sign_up")->parameters.value("method"), "guest");
    // The stored document is already right, but the manager's own copy may follow later, so this
    // check waits for it.
    ASSERT_TRUE(waitUntil([&] { return manager().currentUser() && manager().currentUser()->hoursPerDay == 2.0; }));
}

// Fields for a local guest are checked one by one: a value of the record's
// type is taken (a whole number may come as a decimal that is whole), any
// other value leaves that field and the rest of the record as they were.
TEST_F(UserManagerTest, LocalGuestTakesOnlyFieldsOfTheRecordsType)
{
    breakAnonymousSignIn();
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(guest.id->startsWith("local_guest_"));
    // A whole second, so the date compares equal after passing through a cloud timestamp.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QVariant timestamp = QVariant::fromValue(cloud::Timestamp::fromDateTime(date));

    // Each case pairs the fields to send with a condition on the whole record afterwards, so a
    // refused field can be checked against its older value.
    struct Case {
        const char* name;
        QVariantMap fields;
        std::function<bool(const User&)> holds;
    };
    // The cases run in order on one guest and build on each other: the 7 of the first is what the
    // second and third must leave untouched, and hoursPerDay has to be unset until "decimals". A
    // whole number is taken for a decimal field (3 becomes 3.0), while a list with a single wrong
    // element is refused entirely.
    const Case cases[] = {
        { "whole numbers", { { "blockedCount", 7 }, { "houseFloorDay", 30.0 } },
            [](const User& u) { return u.blockedCount == 7 && u.houseFloorDay == 30; } },
        { "a fraction is no whole number", { { "blockedCount", 2.5 } },
            [](const User& u) { return u.blockedCount == 7; } },
        { "text is no number", { { "blockedCount", "9" }, { "hoursPerDay", "lots" } },
            [](const User& u) { return u.blockedCount == 7 && !u.hoursPerDay; } },
        { "decimals", { { "hoursPerDay", 1.5 }, { "adultDaysPerWeek", 3 } },
            [](const User& u) { return u.hoursPerDay == 1.5 && u.adultDaysPerWeek == 3.0; } },
        { "dates as timestamps or date-times", { { "streakStartDate", timestamp }, { "reasonDate", date } },
            [&](const User& u) { return u.streakStartDate == date && u.reasonDate == date; } },
        { "a number is no date", { { "streakStartDate", 5 } },
            [&](const User& u) { return u.streakStartDate == date; } },
        { "lists of text only", { { "onboardingWeakMoments", QVariantList { "night", 3 } } },
            [](const User& u) { return !u.onboardingWeakMoments; } },
        { "a list of text", { { "onboardingWeakMoments", QStringList { "night" } } },
            [](const User& u) { return u.onboardingWeakMoments == QStringList { "night" }; } },
        { "a flag must be a flag", { { "hasCompletedOnboarding", 1 } },
            [](const User& u) { return u.hasCompletedOnboarding != true; } },
        { "text fields", { { "heardAboutUsSource", "friend" }, { "reasonSignature", 4 } },
            [](const User& u) { return u.heardAboutUsSource == "friend" && !u.reasonSignature; } },
    };
    for (const Case& c : cases) {
        // A refused field is no error: the call reports success even if nothing was taken.
        ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields(c.fields))) << c.name;
        ASSERT_TRUE(manager().currentUser()) << c.name;
        EXPECT_TRUE(c.holds(*manager().currentUser())) << c.name;
        // Memory and the stored record have to agree after every update, including those that
        // changed nothing.
        EXPECT_EQ(manager().loadLocalGuest(), manager().currentUser()) << c.name;
    }
}

TEST_F(UserManagerTest, UndecodableGuestRecordIsKeptAsideBeforeANewGuestIsStored)
{
    breakAnonymousSignIn();
    // Bytes that do not parse, as a damaged defaults entry would hold.
    defaults().setData(UserManager::kLocalGuestUserKey, "{not json");
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    EXPECT_TRUE(guest.id->startsWith("local_guest_"));
    // The old bytes move unchanged to the same key with ".corrupt" added, since storing the new
    // guest overwrites the original entry.
    EXPECT_EQ(defaults().dataValue(QStringLiteral("%1.corrupt").arg(UserManager::kLocalGuestUserKey)),
        QByteArray("{not json"));
    EXPECT_EQ(manager().loadLocalGuest(), guest);
}

TEST_F(UserManagerTest, UpdateUserFieldsOnTheCloudPath)
{
    const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    const QString uid = *user.id;
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields({ { "personalReason", "  stay present\n" },
        { "reasonDate", written }, { "displayName", "  Ada Lovelace " } })));
    // Note and name are treated differently: the note is trimmed before it is written, while the
    // name goes to the document with its blanks and is cleaned only for the local copy.
    auto stored = document(uid);
    EXPECT_EQ(stored->value("personalReason").toString(), "stay present");
    // The plain date-time handed in is stored as a cloud timestamp.
    EXPECT_EQ(stored->value("reasonDate").value<cloud::Timestamp>(), cloud::Timestamp::fromDateTime(written));
    EXPECT_EQ(stored->value("displayName").toString(), "  Ada Lovelace ");
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Ada Lovelace");
    // Read without waiting, so the manager's copy must already be current when the update returns.
    EXPECT_EQ(manager().currentUser()->personalReason, "stay present");
    EXPECT_EQ(manager().currentUser()->reasonDate, written);

    // A note of white space removes the field; an unusable name is written
    // but not kept locally.
    ASSERT_FALSE(
        QCoro::waitFor(manager().updateUserFields({ { "personalReason", " \n " }, { "displayName", "unnamed" } })));
    stored = document(uid);
    EXPECT_FALSE(stored->contains("personalReason"));
    EXPECT_EQ(stored->value("displayName").toString(), "unnamed");
    EXPECT_EQ(defaults().stringValue(UserManager::kProfileDisplayNameKey), "Ada Lovelace");
    // The removal reaches the copy in memory as well, where the note becomes unset and not an
    // empty text.
    EXPECT_FALSE(manager().currentUser()->personalReason);
}

// Reading the account back (the window does so each time it comes to the
// front) hands out a copy: the record the manager keeps still holds its id,
// note and every other field afterwards.
TEST_F(UserManagerTest, ReadingTheAccountBackLeavesTheKeptRecordWhole)
{
    const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields({ { "personalReason", "For my kids" } })));
    const std::optional<User> before = manager().currentUser();
    ASSERT_TRUE(before && before->personalReason == "For my kids");
    // Two reads, because a first one that moved fields out of the kept record could still return a
    // complete user; the loss would show in currentUser or in the second read.
    for (int read = 0; read < 2; ++read) {
        const auto restored = QCoro::waitFor(manager().restoreSession());
        EXPECT_EQ(restored, before) << "read " << read;
        EXPECT_EQ(manager().currentUser(), before) << "read " << read;
    }
    EXPECT_EQ(manager().currentUserId(), *user.id);
}

TEST_F(UserManagerTest, UpdateUserFieldsWithNothingToKeepMakesNoAccount)
{
    const auto error = QCoro::waitFor(manager().updateUserFields({ { "displayName", "Ada" } }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "You must be signed in to perform this action.");
    // A display name alone does not justify making an account, so not even an anonymous session
    // may have been started. The bridge call below gives the same error back as plain text.
    EXPECT_FALSE(auth().currentUser());
    // The engine reaches the same operation through its bridge.
    EXPECT_EQ(QCoro::waitFor(AccountBridge::updateUserFields({ { "displayName", "Ada" } })),
        "You must be signed in to perform this action.");
}

TEST_F(UserManagerTest, RecordLackingRequiredFieldsIsRepairedKeepingWhatItHolds)
{
    // Signs in through the auth client, so that the incomplete record can be put in place before
    // the manager is asked to sync.
    ASSERT_TRUE(QCoro::waitFor(auth().signInAnonymously()));
    const QString uid = auth().currentUser()->uid;
    // No e-mail, creation date or streak start: the record does not decode.
    ASSERT_TRUE(
        QCoro::waitFor(db().setData("users/" + uid, { { "personalReason", "my note" }, { "blockedCount", 3 } })));
    // Gives the manager time to react to the sign-in by itself and meet the incomplete record
    // before the explicit sync.
    settle(30);

    const User result = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    EXPECT_EQ(result.id, uid);
    // Only the gaps may be filled: the note and the count of 3 must survive, while the missing
    // e-mail and streak start are added.
    const auto stored = document(uid);
    EXPECT_EQ(stored->value("personalReason").toString(), "my note");
    EXPECT_EQ(stored->value("blockedCount").toLongLong(), 3);
    EXPECT_TRUE(stored->contains("email"));
    EXPECT_TRUE(stored->contains("streakStartDate"));
    ASSERT_TRUE(manager().currentUser());
    EXPECT_EQ(manager().currentUser()->personalReason, "my note");
    // A repaired record is not a new account.
    EXPECT_TRUE(eventNames().filter("sign_up").isEmpty());
}

TEST_F(UserManagerTest, RemoteEditReachesCurrentUserThroughTheLiveListener)
{
    // The local database notices writes from elsewhere by polling, so the interval is shortened
    // before the listener starts.
    db().setListenerPollInterval(50);
    const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(waitUntil([&] { return manager().hasUserDocumentListener(); }));

    // Another process writes the same database.
    cloud::LocalDocumentStore other(cloud::LocalDocumentStore::defaultDatabasePath());
    // Three days back on the platform clock, which gives the streak_days value "3" below.
    const QDateTime start = platform::Clock::now().addDays(-3);
    ASSERT_TRUE(QCoro::waitFor(other.setData("users/" + *user.id,
        { { "displayName", "Grace Hopper" },
            { "streakStartDate", QVariant::fromValue(cloud::Timestamp::fromDateTime(start)) }, { "age", 33 } },
        true)));

    ASSERT_TRUE(waitUntil([&] { return manager().currentUser()->displayName == "Grace Hopper"; }));
    // These values are read with no further wait, so they must be set in the same step that
    // updates currentUser. Numbers and flags reach the analytics as text.
    EXPECT_EQ(m_properties.value("streak_days"), "3");
    EXPECT_EQ(m_properties.value("user_age"), "33");
    EXPECT_EQ(m_properties.value("strict_mode_on"), "false");
    auto group = AppGroupDefaults::open();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->dateForKey("streakStartDate")->toMSecsSinceEpoch(), start.toMSecsSinceEpoch());
    // Only the first word of "Grace Hopper" is mirrored to the app group.
    EXPECT_EQ(group->stringForKey("shieldUserName"), "Grace");

    // One listener at a time.
    manager().startUserListener(*user.id);
    manager().startUserListener(*user.id);
    EXPECT_TRUE(manager().hasUserDocumentListener());
}

TEST_F(UserManagerTest, StreakResetAppendsThePastStreakAndMovesTheStart)
{
    // A fixed clock lets the new start and the end of the past streak be compared exactly.
    platform::Clock::setNow(QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC));
    // 45 days and 120 seconds: the days are rounded down to 45, and the minutes come to 45 * 1440
    // + 2 = 64802.
    const User before = signedInWithStreak(45 * 86400 + 120);
    const QDateTime now = platform::Clock::now();

    EXPECT_FALSE(QCoro::waitFor(AccountBridge::resetStreak({ "Turned off adult sites" }, false)));

    const User after = *manager().currentUser();
    EXPECT_EQ(after.streakStartDate, now);
    // The count goes back to 0, whereas the floor is raised: an ended streak of 45 days leaves a
    // floor of 7.
    EXPECT_EQ(after.blockedCount, 0);
    EXPECT_EQ(after.houseFloorDay, 7);
    ASSERT_TRUE(after.pastStreaks);
    ASSERT_EQ(after.pastStreaks->size(), 1);
    const PastStreak& ended = after.pastStreaks->first();
    EXPECT_EQ(ended.startDate, before.streakStartDate);
    EXPECT_EQ(ended.endDate, now);
    EXPECT_EQ(ended.days, 45);
    EXPECT_EQ(ended.totalMinutes, 45 * 1440 + 2);
    EXPECT_EQ(ended.triggers, QStringList { "Turned off adult sites" });
    EXPECT_EQ(ended.id, ended.id.toUpper());
    // A UUID as text without braces: 32 hex digits and 4 hyphens, here in capitals.
    EXPECT_EQ(ended.id.size(), 36);

    // One reset sends two events: the first has the reason, the legacy one has the length of the
    // ended streak and the triggers as text.
    EXPECT_EQ(lastEvent("streak_reset")->parameters.value("reason"), "Turned off adult sites");
    EXPECT_EQ(lastEvent("streak_reset_legacy")->parameters.value("streak_days").toLongLong(), 45);
    EXPECT_EQ(lastEvent("streak_reset_legacy")->parameters.value("triggers"), "Turned off adult sites");
    EXPECT_EQ(m_properties.value("streak_days"), "0");
    // Milestones planned for the old start no longer apply, so their notifications are cancelled,
    // once per reset.
    EXPECT_EQ(m_milestoneCancels, 1);
    // The app group has to receive the new start too, or its readers would go on counting the
    // ended streak.
    EXPECT_EQ(AppGroupDefaults::open()->dateForKey("streakStartDate"), now);
}

TEST_F(UserManagerTest, StreakResetFloorAndPastStreakCases)
{
    struct Case {
        const char* name;
        qint64 streakSeconds;
        std::optional<qint64> floor;
        bool recordFlag;
        qint64 expectedFloor;
        bool expectsPastStreak;
    };
    // The floor never drops: 45 days would give 7, but an existing 30 stays. 10 days earn none. A
    // streak of 59 seconds leaves no past streak unless the flag asks for one.
    const Case cases[] = {
        { "45 days, floor 0", 45 * 86400, 0, false, 7, true },
        { "45 days, floor 30", 45 * 86400, 30, false, 30, true },
        { "10 days, no floor", 10 * 86400, std::nullopt, false, 0, true },
        { "59 seconds", 59, std::nullopt, false, 0, false },
        { "59 seconds recorded", 59, std::nullopt, true, 0, true },
    };
    platform::Clock::setNow(QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs an account without past streaks, so the backend is reloaded here and
        // the user signed out at the end of the round.
        cloud::CloudBackend::shared().reload();
        settle(30);
        signedInWithStreak(c.streakSeconds, c.floor);
        // Drops the events of the sign-in, so the checks below see only what this reset sent.
        m_events.clear();
        ASSERT_FALSE(QCoro::waitFor(manager().resetStreak({}, c.recordFlag)));
        const User after = *manager().currentUser();
        EXPECT_EQ(after.houseFloorDay, c.expectedFloor);
        EXPECT_EQ(after.streakStartDate, platform::Clock::now());
        EXPECT_EQ(after.pastStreaks.has_value(), c.expectsPastStreak);
        if (after.pastStreaks) {
            // An empty list of triggers is stored as no list at all.
            EXPECT_FALSE(after.pastStreaks->first().triggers);
            // Days and minutes are both rounded down, so 59 seconds become 0 and 0.
            if (c.streakSeconds < 60) {
                EXPECT_EQ(after.pastStreaks->first().days, 0);
                EXPECT_EQ(after.pastStreaks->first().totalMinutes, 0);
            }
        }
        // Without a trigger the newer event says "unknown", while the legacy one carries an empty
        // text.
        EXPECT_EQ(lastEvent("streak_reset")->parameters.value("reason"), "unknown");
        EXPECT_EQ(lastEvent("streak_reset_legacy")->parameters.value("triggers"), "");
        // A new sign-in for the next case.
        QCoro::waitFor(manager().signOut());
    }
}

TEST_F(UserManagerTest, StreakResetWithoutARecordFailsAndTouchesNothing)
{
    // The flag is true here, yet recording a streak still needs a user.
    const auto error = QCoro::waitFor(manager().resetStreak({ "x" }, true));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UserManagerError::Code::NotAuthenticated);
    // The missing user must be noticed before the first side effect: no event, no cancelled
    // notification and no new start in the app group.
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_EQ(m_milestoneCancels, 0);
    EXPECT_FALSE(AppGroupDefaults::open()->dateForKey("streakStartDate"));
}

TEST_F(UserManagerTest, LocalGuestStreakResetKeepsTheHouseFloorAndThePastStreak)
{
    platform::Clock::setNow(QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC));
    breakAnonymousSignIn();
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields(
        { { "streakStartDate", platform::Clock::now().addDays(-62) }, { "blockedCount", 9 } })));

    ASSERT_FALSE(QCoro::waitFor(AccountBridge::resetStreak({ "Turned off adult sites" }, false)));

    // Read back from the defaults and compared with memory, as a guest has no cloud document that
    // could hold the result.
    const auto stored = manager().loadLocalGuest();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored, manager().currentUser());
    // 62 days earn a floor of 30, where the 45 days of the cloud tests earn 7.
    EXPECT_EQ(stored->houseFloorDay, 30);
    EXPECT_EQ(stored->blockedCount, 0);
    EXPECT_EQ(stored->streakStartDate, platform::Clock::now());
    ASSERT_TRUE(stored->pastStreaks);
    EXPECT_EQ(stored->pastStreaks->first().days, 62);
    EXPECT_EQ(lastEvent("streak_reset")->parameters.value("reason"), "Turned off adult sites");
}

TEST_F(UserManagerTest, SignOutClearsTheAccountEvenForAGuest)
{
    breakAnonymousSignIn();
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    // Removes the events of the offline start, so that sign_out must be the only one left.
    m_events.clear();
    QCoro::waitFor(manager().signOut());
    EXPECT_EQ(eventNames(), QStringList { "sign_out" });
    EXPECT_FALSE(m_userId);
    EXPECT_FALSE(manager().currentUser());
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestActiveKey));
    EXPECT_FALSE(defaults().contains(UserManager::kLocalGuestUserKey));
    // With flag and record both gone, a later launch finds neither a cloud user nor a guest to
    // restore.
    EXPECT_FALSE(QCoro::waitFor(manager().restoreSession()));
}

TEST_F(UserManagerTest, AuthStateHandlingFollowsTheCloudUser)
{
    db().setListenerPollInterval(50);
    // Goes through the auth client alone, so the manager has to notice the new user without being
    // called.
    ASSERT_TRUE(QCoro::waitFor(auth().signInAnonymously()));
    const QString uid = auth().currentUser()->uid;
    User record;
    // Both dates are set because a record without them does not decode.
    record.createdAt = record.streakStartDate = platform::Clock::now();
    merge(uid, record.toDocument());
    ASSERT_TRUE(waitUntil([&] { return manager().currentUser() && manager().currentUser()->id == uid; }));
    EXPECT_TRUE(manager().hasUserDocumentListener());

    // Signed out elsewhere while a guest record is flagged: the guest shows.
    User guest;
    guest.id = "local_guest_ABC";
    guest.createdAt = guest.streakStartDate = platform::Clock::now();
    // Record and flag are both in place before the sign-out, since the manager looks for a guest
    // once the cloud user is gone.
    manager().saveLocalGuest(guest);
    defaults().setBool(UserManager::kLocalGuestActiveKey, true);
    // The auth client's sign-out is used on purpose: the manager's own would also delete the
    // guest.
    ASSERT_TRUE(auth().signOut());
    ASSERT_TRUE(waitUntil([&] { return manager().currentUser() && manager().currentUser()->id == "local_guest_ABC"; }));
    // The listener on the old document must have ended, or a later edit there could replace the
    // guest.
    EXPECT_FALSE(manager().hasUserDocumentListener());
}

TEST_F(UserManagerTest, NameHelpers)
{
    EXPECT_EQ(UserManager::cleanDisplayName(QString("  Ada \n")), "Ada");
    // Blanks are cut and case is ignored before the comparison, so "UnNamed" and " ? " count as
    // placeholders.
    for (const char* none : { "UnNamed", " ? ", "   " })
        EXPECT_FALSE(UserManager::cleanDisplayName(QString(none))) << none;
    // Only a single question mark is a placeholder; two pass as a name.
    EXPECT_EQ(UserManager::cleanDisplayName(QString("??")), "??");
    // The first word is taken after trimming and keeps its case.
    EXPECT_EQ(UserManager::firstName(QString("  ada  lovelace ")), "ada");
    // A first word of "HEY" is refused, whatever follows it.
    EXPECT_FALSE(UserManager::firstName(QString("HEY there")));
    defaults().setString("onboardingSpokenName", "Sam");
    // With no name given, the one spoken during onboarding is used.
    EXPECT_EQ(UserManager::shieldFirstName(std::nullopt), "Sam");
    // Removed again, so that it cannot stand in for a missing name in the checks below.
    defaults().removeObject("onboardingSpokenName");
    UserManager::mirrorShieldUserName(QString("Ada"));
    EXPECT_EQ(AppGroupDefaults::open()->stringForKey("shieldUserName"), "Ada");
    // Mirroring no name deletes the entry, so an old name does not linger in the app group.
    UserManager::mirrorShieldUserName(std::nullopt);
    EXPECT_FALSE(AppGroupDefaults::open()->stringForKey("shieldUserName"));
}

TEST_F(UserManagerTest, ResolvedDisplayNameSkipsUnusableNames)
{
    defaults().setString(UserManager::kProfileDisplayNameKey, "Local Name");
    EXPECT_EQ(manager().resolvedDisplayName(), "Local Name");
    ASSERT_TRUE(QCoro::waitFor(auth().signInAnonymously()));
    ASSERT_TRUE(QCoro::waitFor(auth().updateDisplayName("Ada")));
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields({ { "displayName", "unnamed" } })));
    EXPECT_EQ(manager().currentUser()->displayName, "unnamed");
    // The record's "unnamed" is passed over, and the result is the name set on the auth user, not
    // the local name stored at the start.
    EXPECT_EQ(manager().resolvedDisplayName(), "Ada");
    // An anonymous session has neither of the two providers, even with a display name set.
    EXPECT_FALSE(manager().hasAppleOrGoogleProvider());
}

TEST_F(UserManagerTest, OnlyTheUserInterfaceProcessHasAnAccountManager)
{
    EXPECT_TRUE(UserManager::isAvailableInThisProcess());
    // The arguments alone decide: the same process counts as another role as soon as they change.
    platform::ProcessInfo::setArguments({ "quorvanel", platform::ProcessInfo::kEnforcerArgument });
    EXPECT_FALSE(UserManager::isAvailableInThisProcess());
    platform::ProcessInfo::setArguments({ "quorvanel", platform::ProcessInfo::kHostsHelperArgument });
    EXPECT_FALSE(UserManager::isAvailableInThisProcess());
    // Arguments hold for the whole process, and TearDown still works with the manager, so the
    // plain ones are put back.
    platform::ProcessInfo::setArguments({ "quorvanel" });
}

TEST_F(UserManagerTest, StoredDictionaryKeepsDatesAndDecimals)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // 2.0 is the telling value: a format without separate number types could return it as a whole
    // number.
    const QVariantMap dictionary { { "d", date }, { "x", 2.0 }, { "n", qint64(3) }, { "b", true },
        { "l", QStringList { "a" } } };
    const auto back = StoredDictionary::decode(StoredDictionary::encode(dictionary));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value("d").toDateTime(), date);
    // For the decimal and the flag the type is checked, not the value, because a QVariant would
    // convert silently and hide a lost type.
    EXPECT_EQ(back->value("x").metaType().id(), QMetaType::Double);
    EXPECT_EQ(back->value("n").toLongLong(), 3);
    EXPECT_EQ(back->value("b").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(back->value("l").toStringList(), QStringList { "a" });
}

} // namespace
