// The account manager over the REST clients, against a fake of the
// authentication and document services on 127.0.0.1 (no real service can
// run here). The fake can refuse sign-ups, fail reads and hold writes, which
// is how an unreachable or flaky service looks to the program.
#include "FakeCloudServiceFixture.h"
#include "account/CloudAnalyticsSink.h"
#include "account/PastStreak.h"
#include "account/StoredDictionary.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "account/cloud/RestDocumentStore.h"
#include "account/cloud/Timestamp.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

using testsupport::settle;
using testsupport::waitUntil;

// Puts two more faults, failing reads and held writes, in front of the answers of the base
// fixture. Tests switch the flags between calls to let the service fail and recover while the
// manager keeps running.
class UserManagerFakeServiceTest : public FakeCloudServiceFixture {
protected:
    void SetUp() override
    {
        FakeCloudServiceFixture::SetUp();
        // A failed ASSERT in the base set-up merely returns from that function, so it is checked
        // here before the manager is used on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The manager is one shared object that outlives a single test, so it is reloaded after
        // the fixture has prepared this test's environment. The short settle lets work started by
        // the reload run.
        manager().reload();
        settle(30);
    }

    FakeHttpServer::Response answer(const FakeHttpServer::Request& r) override
    {
        // Fails GET requests alone. Sign-in and commits are POSTs and still go through, which
        // gives the state of a known user whose record cannot be read.
        if (r.method == "GET" && m_readsFail)
            return FakeHttpServer::json(
                503, R"({"error":{"code":503,"status":"UNAVAILABLE","message":"backend unavailable"}})");
        // A refusal takes precedence over holding, and authentication requests are not held, so a
        // signed-in user can get stuck on a document write alone. A held request ends when the
        // client times out.
        if (r.method == "POST" && m_holdWrites && !m_refuseWrites && !isAuthRequest(r)) {
            FakeHttpServer::Response hold;
            hold.hang = true;
            return hold;
        }
        return FakeCloudServiceFixture::answer(r);
    }

    static UserManager& manager() { return UserManager::shared(); }
    static cloud::AuthClient& auth() { return cloud::CloudBackend::shared().auth(); }
    // A second client of the same service: another device of the user.
    std::unique_ptr<cloud::RestDocumentStore> otherDevice()
    {
        auto config = *cloud::CloudBackend::shared().configuration();
        // Its own cache file keeps this client's reads and writes out of the manager's cache.
        return std::make_unique<cloud::RestDocumentStore>(config, nullptr, home() + "/other-cache.sqlite");
    }
    int commitsMentioning(const QString& text) const
    {
        // Searches the raw commit bodies, so the text may be a field name, a value or part of a
        // document path. A commit counts once however often it contains the text, and held commits
        // count as well. Counting starts at the last clearRequests().
        int n = 0;
        for (const auto& r : m_server.requests())
            n += r.url.path().endsWith(":commit") && r.body.contains(text.toUtf8()) ? 1 : 0;
        return n;
    }

    QList<QJsonObject> userWrites() const { return writesOf("users/uidA"); }
    // Names the authentication service was asked to set on the signed-in user.
    QStringList authNameUpdates() const
    {
        QStringList names;
        for (const auto& r : m_server.requests()) {
            if (r.url.path().endsWith("accounts:update"))
                names << QJsonDocument::fromJson(r.body).object().value("displayName").toString();
        }
        return names;
    }
    int documentRequests() const
    {
        int n = 0;
        // The path is compared in decoded form, since characters in it may arrive percent-encoded.
        for (const auto& r : m_server.requests())
            n += r.url.path(QUrl::FullyDecoded).startsWith(m_firestore.prefix()) ? 1 : 0;
        return n;
    }
    // Reads the record back from the service as another device would. The result is empty if the
    // read fails, if there is no document or if its fields do not make a User, so a non-empty
    // result also proves that the record decodes. The read goes through answer(), so m_readsFail
    // must be off.
    std::optional<User> storedUser()
    {
        auto read = QCoro::waitFor(otherDevice()->getDocument("users/uidA", cloud::DocumentStore::Source::Server));
        if (!read || !read->exists())
            return std::nullopt;
        return User::fromDocument(read->documentId(), read->data());
    }

    bool m_readsFail = false;
    bool m_holdWrites = false;
};

TEST_F(UserManagerFakeServiceTest, OfflineStartGivesAStableGuestThatBecomesAnonymousOnceOnline)
{
    m_authDown = true;
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(guest.id && guest.id->startsWith("local_guest_"));
    EXPECT_EQ(m_events.first().first, "auth_failed");
    // A second call during the outage must return the same guest; a new id each time would lose
    // what was kept under the first one.
    EXPECT_EQ(QCoro::waitFor(manager().ensureSignedInAndSync(false)).id, guest.id);

    m_authDown = false;
    // The same call as during the outage: now that sign-up works, it leaves the guest state and
    // makes the cloud record.
    const User anonymous = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    EXPECT_EQ(anonymous.id, "uidA");
    ASSERT_TRUE(m_firestore.has("users/uidA"));
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_TRUE(stored.contains("streakStartDate"));
    EXPECT_EQ(stored.value("platform").toObject().value("stringValue").toString(), "linux");
    // Both guest keys must go once the account exists, or the computer would still hold a guest
    // beside the signed-in user.
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kLocalGuestActiveKey));
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kLocalGuestUserKey));
    EXPECT_EQ(m_events.last().first, "sign_up");
    EXPECT_EQ(m_events.last().second.value("method"), "guest");
}

TEST_F(UserManagerFakeServiceTest, FailedReadNeverOverwritesTheStoredStreak)
{
    const QDateTime start = platform::Clock::now().addDays(-40);
    User existing;
    existing.createdAt = existing.streakStartDate = start;
    existing.personalReason = "for my kids";
    // Written by the other client before the manager signs in, so the service holds forty days of
    // history this computer has not seen.
    ASSERT_TRUE(QCoro::waitFor(otherDevice()->setData("users/uidA", existing.toDocument())));
    const QJsonObject before = m_firestore.fieldsOf("users/uidA");
    // The seeding commit carries createdAt itself, so it has to leave the log before commits with
    // that name are counted.
    m_server.clearRequests();

    m_readsFail = true;
    // Signing in first separates the two failures: the user id is known, and reading the record is
    // what goes wrong.
    ASSERT_TRUE(QCoro::waitFor(auth().signInAnonymously()));
    const User result = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    // Leaves time for a late background write, which would otherwise slip past the checks below.
    settle(200);

    EXPECT_EQ(result.id, "uidA");
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA").value("streakStartDate"), before.value("streakStartDate"));
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA").value("personalReason"), before.value("personalReason"));
    // A commit with createdAt would be an attempt to create a fresh record, and that would replace
    // the forty days with a streak starting now.
    EXPECT_EQ(commitsMentioning("createdAt"), 0);

    // Once the service answers again, the real record is what shows.
    m_readsFail = false;
    QCoro::waitFor(manager().fetchUser("uidA"));
    ASSERT_TRUE(manager().currentUser());
    EXPECT_EQ(manager().currentUser()->personalReason, "for my kids");
    EXPECT_EQ(manager().currentUser()->streakDays(), 40);
}

// A guest of twenty days with a house and a note, as this computer keeps it.
User twentyDayGuest(const QDateTime& now)
{
    User guest;
    guest.id = "local_guest_TEST";
    guest.createdAt = now.addDays(-30);
    guest.streakStartDate = now.addDays(-20);
    // The earlier streak runs from 30 to 21 days before now, which makes its 9 days, and it ends
    // before the current streak starts 20 days before now.
    PastStreak earlier;
    earlier.id = "0F1E2D3C-0000-4000-8000-000000000001";
    earlier.startDate = now.addDays(-30);
    earlier.endDate = now.addDays(-21);
    earlier.days = 9;
    guest.pastStreaks = QList<PastStreak> { earlier };
    guest.houseFloorDay = 7;
    guest.personalReason = "for my kids";
    guest.hasCompletedOnboarding = true;
    return guest;
}

TEST_F(UserManagerFakeServiceTest, GuestStreakHouseAndNoteMoveIntoTheFirstCloudRecord)
{
    // The clock is frozen at a whole second, so dates the manager sets itself can be compared
    // exactly, even after a trip through the service.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    platform::Clock::setNow(now);
    const User guest = twentyDayGuest(now);
    manager().saveLocalGuest(guest);
    // The saved guest and the active flag together make up the state of a computer that has been
    // running as a guest.
    UserDefaults::standard().setBool(UserManager::kLocalGuestActiveKey, true);

    const User record = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    // Settles while the clock is still frozen, so background work sees the same time as the call
    // itself.
    settle(200);
    // Restored before the first ASSERT, so a failure cannot leave the frozen time behind for later
    // tests.
    platform::Clock::useSystemTime();

    User expected = guest;
    // Two things change in the move: the id becomes that of the account, and createdAt becomes the
    // moment the record was made. The streak start, the past streak, the house floor and the note
    // come over as they were.
    expected.id = "uidA";
    expected.createdAt = now;
    EXPECT_EQ(record, expected);
    // The returned record and the one on the service are checked separately, since a correct
    // return value does not prove that the upload was complete.
    const auto stored = storedUser();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, expected);
}

TEST_F(UserManagerFakeServiceTest, NoPartialRecordIsCreatedAndAPartialOneIsRepaired)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    platform::Clock::setNow(now);
    manager().saveLocalGuest(twentyDayGuest(now));
    ASSERT_TRUE(QCoro::waitFor(auth().signInAnonymously()));

    // The first read fails, the onboarding answers' write goes through: the
    // record it makes is whole, with the guest's streak in it.
    StoredDictionary::write(UserManager::kPendingOnboardingProfileKey, { { "hoursPerDay", 3.0 } });
    m_readsFail = true;
    // The read fails but the commit of the queued answers is a POST and succeeds. If it wrote the
    // answers alone, the result would be a record without createdAt or streakStartDate.
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    settle(200);
    m_readsFail = false;
    auto stored = storedUser();
    ASSERT_TRUE(stored) << "the stored record does not decode";
    EXPECT_EQ(stored->streakStartDate, now.addDays(-20));
    EXPECT_EQ(stored->houseFloorDay, 7);
    // The queued answer ends up in the same record as the guest's streak.
    EXPECT_EQ(stored->hoursPerDay, 3.0);

    // A record some older copy left without its required fields is completed
    // from this computer, keeping what it holds.
    ASSERT_TRUE(
        QCoro::waitFor(otherDevice()->setData("users/uidA", { { "hoursPerDay", 2.0 }, { "houseFloorDay", 30 } })));
    // The set above was no merge, so it replaced the whole record and left two fields. Fetching it
    // is what sets off the repair.
    QCoro::waitFor(manager().fetchUser("uidA"));
    settle(200);
    platform::Clock::useSystemTime();
    ASSERT_TRUE(manager().currentUser());
    stored = storedUser();
    ASSERT_TRUE(stored) << "the stored record was not repaired";
    EXPECT_EQ(stored->streakStartDate, now.addDays(-20));
    // What the record holds wins over this computer: 30 stays although the guest has 7, and 2.0
    // stays although 3.0 was uploaded before. The missing streak start is filled in from the
    // guest.
    EXPECT_EQ(stored->houseFloorDay, 30);
    EXPECT_EQ(stored->hoursPerDay, 2.0);
    EXPECT_EQ(*manager().currentUser(), *stored);
}

TEST_F(UserManagerFakeServiceTest, DeletionSurveyFlushIsNotReenteredAndUploadsOnce)
{
    const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_EQ(user.id, "uidA");
    // The writes of the sign-up must be through before writes are held, or they would get stuck
    // too and blur the counts.
    settle(300);
    StoredDictionary::write(UserManager::kPendingDeletionSurveyKey, { { "reason", "too_strict" }, { "label", "" } });

    m_holdWrites = true;
    m_server.clearRequests();
    // The task is kept and not awaited, so the flush stays suspended on its held write while the
    // test goes on.
    auto first = manager().flushDeletionSurvey();
    // Waits until the commit has reached the server; from then on the first flush is known to be
    // in the middle of its upload.
    ASSERT_TRUE(waitUntil([&] { return commitsMentioning("deletionSurveyReason") == 1; }));
    // A second flush while the first waits on its write returns at once.
    EXPECT_TRUE(manager().flushDeletionSurvey().isReady());
    // The second call added no commit of its own.
    EXPECT_EQ(commitsMentioning("deletionSurveyReason"), 1);

    // The held write times out: the survey stays pending.
    QCoro::waitFor(std::move(first));
    // The survey is cleared after a successful upload and not when the upload starts, so a timeout
    // loses nothing.
    EXPECT_TRUE(StoredDictionary::read(UserManager::kPendingDeletionSurveyKey));

    m_holdWrites = false;
    // The same pending entry is tried again, and this time the write is answered.
    QCoro::waitFor(manager().flushDeletionSurvey());
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kPendingDeletionSurveyKey));
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_EQ(stored.value("deletionSurveyReason").toObject().value("stringValue").toString(), "too_strict");
    EXPECT_EQ(stored.value("deletionSurveyReasonLabel").toObject().value("stringValue").toString(), "too_strict");
    EXPECT_EQ(stored.value("deletionSurveyDetail").toObject().value("stringValue").toString(), "");
    EXPECT_TRUE(stored.contains("deletionSurveyAt"));
    // The log still contains the attempt that timed out, so a count of 1 shows that attempt never
    // sent this separate document and the retry sent it once.
    EXPECT_EQ(commitsMentioning("documents/deletionSurveys/"), 1);
}

TEST_F(UserManagerFakeServiceTest, RemoteEditAndStreakResetReachCurrentUser)
{
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    // The edit below reaches the manager through this listener, so it has to be in place first.
    ASSERT_TRUE(waitUntil([&] { return manager().hasUserDocumentListener(); }));

    // A merge, so the rest of the record stays complete and still decodes.
    ASSERT_TRUE(QCoro::waitFor(otherDevice()->setData("users/uidA",
        { { "displayName", "Grace" }, { "streakStartDate", platform::Clock::now().addDays(-31) } }, true)));
    // Name and streak start arrive in one write, so once the name shows, the streak can be checked
    // without another wait.
    ASSERT_TRUE(waitUntil([&] { return manager().currentUser() && manager().currentUser()->displayName == "Grace"; }));
    EXPECT_EQ(manager().currentUser()->streakDays(), 31);

    // The returned value is an optional error, so empty means success.
    ASSERT_FALSE(QCoro::waitFor(manager().resetStreak({ "Turned off adult sites" }, false)));
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_EQ(stored.value("houseFloorDay").toObject().value("integerValue").toString(), "7");
    EXPECT_EQ(stored.value("blockedCount").toObject().value("integerValue").toString(), "0");
    EXPECT_EQ(
        stored.value("pastStreaks").toObject().value("arrayValue").toObject().value("values").toArray().size(), 1);
    // The published user must show the reset as well as the service does.
    EXPECT_EQ(manager().currentUser()->houseFloorDay, 7);
    EXPECT_EQ(manager().currentUser()->streakDays(), 0);
    ASSERT_TRUE(manager().currentUser()->pastStreaks);
    // The ended streak is kept with its length: the start was moved to 31 days ago, and the reset
    // turns those days into one past streak while the current one goes back to 0.
    EXPECT_EQ(manager().currentUser()->pastStreaks->first().days, 31);
}

TEST_F(UserManagerFakeServiceTest, UpdateUserFieldsMergesOnlyTheGivenFieldsIntoTheServiceDocument)
{
    ASSERT_EQ(QCoro::waitFor(manager().ensureSignedInAndSync(false)).id, "uidA");
    // Lets the writes that follow sign-up finish, so they are not counted as part of the first
    // case.
    settle(300);
    const QDateTime noteDate = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QDateTime laterNoteDate = noteDate.addDays(30);
    const QDateTime streakStart = QDateTime::fromSecsSinceEpoch(1710000000, Qt::UTC);
    const auto text = [](const QString& s) { return QJsonObject { { "stringValue", s } }; };
    // Integers are strings in the REST format, so 7 is expected as {"integerValue":"7"}.
    const auto whole = [](int n) { return QJsonObject { { "integerValue", QString::number(n) } }; };
    const auto stamp = [](const QDateTime& d) {
        return QJsonObject { { "timestampValue", cloud::Timestamp::fromDateTime(d).toRfc3339() } };
    };

    // One update and its outcome in four places: the service's document, the authentication
    // service, the published note and its date.
    struct Case {
        const char* what;
        QVariantMap fields;
        QJsonObject stored; // a null value: the field must be gone
        QStringList authNames; // names sent to the authentication service
        std::optional<QString> note; // the published note afterwards
        std::optional<QDateTime> noteDate;
    };
    // The rows run in order on one record, so some expectations come from an earlier row: the
    // blank note leaves the note date of the first row, and the streak row still shows the note
    // "again". The first row trims the note in the document but keeps the padding of the name
    // there; the authentication service gets the trimmed name. In the second row the blank note
    // deletes its field, and "unnamed" is stored in the document without being sent on as a name.
    const Case cases[] = {
        { "note, note date and a padded name",
            { { "personalReason", "  stay present\n" }, { "reasonDate", noteDate },
                { "displayName", "  Ada Lovelace " } },
            { { "personalReason", text("stay present") }, { "reasonDate", stamp(noteDate) },
                { "displayName", text("  Ada Lovelace ") } },
            { "Ada Lovelace" }, "stay present", noteDate },
        { "a blank note and a name that cleans to none", { { "personalReason", " \n " }, { "displayName", "unnamed" } },
            { { "personalReason", QJsonValue::Null }, { "displayName", text("unnamed") } }, {}, std::nullopt,
            noteDate },
        { "a note date already a timestamp",
            { { "personalReason", "again" },
                { "reasonDate", QVariant::fromValue(cloud::Timestamp::fromDateTime(laterNoteDate)) } },
            { { "personalReason", text("again") }, { "reasonDate", stamp(laterNoteDate) } }, {}, "again",
            laterNoteDate },
        { "the streak fallback", { { "streakStartDate", streakStart }, { "blockedCount", 0 }, { "houseFloorDay", 7 } },
            { { "streakStartDate", stamp(streakStart) }, { "blockedCount", whole(0) }, { "houseFloorDay", whole(7) } },
            {}, "again", laterNoteDate },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the write and the names counted below belong to this update.
        m_server.clearRequests();
        ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields(c.fields)));

        // One update of the existing record whose mask is exactly the caller's
        // keys, so the rest of the record (and a field deleted by a blank note)
        // is as the mask says; it never creates a record of these keys alone.
        const auto writes = userWrites();
        // Stops the test when there is no write, because first() below needs one.
        ASSERT_EQ(writes.size(), 1);
        QStringList mask;
        for (const QJsonValue& path : writes.first().value("updateMask").toObject().value("fieldPaths").toArray())
            mask << path.toString();
        mask.sort();
        // The keys of the map come out in ascending order, so the mask is sorted before the
        // comparison. A deleted field must be in the mask too, or the blank note would leave the
        // old one in place.
        EXPECT_EQ(mask, c.fields.keys());
        EXPECT_TRUE(writes.first().value("currentDocument").toObject().value("exists").toBool());

        const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
            if (it.value().isNull())
                EXPECT_FALSE(stored.contains(it.key())) << it.key().toStdString();
            else
                EXPECT_EQ(stored.value(it.key()), it.value()) << it.key().toStdString();
        }
        // No row passes createdAt or platform, so their presence shows that the update left the
        // other fields alone.
        EXPECT_TRUE(stored.contains("createdAt"));
        EXPECT_EQ(stored.value("platform"), text("linux"));
        // The same value holds after each row: the first sets it, "unnamed" does not replace it,
        // and the last two pass no name.
        EXPECT_EQ(UserDefaults::standard().stringValue(UserManager::kProfileDisplayNameKey), "Ada Lovelace");
        // An empty list means the authentication service was not asked to change the name at all.
        EXPECT_EQ(authNameUpdates(), c.authNames);

        // The published record is the service's document again.
        ASSERT_TRUE(manager().currentUser());
        EXPECT_EQ(manager().currentUser(), storedUser());
        EXPECT_EQ(manager().currentUser()->personalReason, c.note);
        EXPECT_EQ(manager().currentUser()->reasonDate, c.noteDate);
    }
}

TEST_F(UserManagerFakeServiceTest, UpdateUserFieldsReportsARefusedWriteAndChangesNothingLocally)
{
    // Nothing to keep and nobody signed in: no account is made on the service.
    const auto unauthenticated = QCoro::waitFor(manager().updateUserFields({ { "displayName", "Ada" } }));
    // Here a value is the error itself, so ASSERT_TRUE expects the call to fail.
    ASSERT_TRUE(unauthenticated);
    EXPECT_EQ(unauthenticated->description(), "You must be signed in to perform this action.");
    // The call must fail before it reaches the network; even a sign-up request would show in this
    // log.
    EXPECT_TRUE(m_server.requests().isEmpty());

    ASSERT_EQ(QCoro::waitFor(manager().ensureSignedInAndSync(false)).id, "uidA");
    settle(300);
    // Stores a known name and note first, so there is something that the refused update could
    // wrongly replace.
    ASSERT_FALSE(
        QCoro::waitFor(manager().updateUserFields({ { "displayName", "Ada" }, { "personalReason", "kept" } })));
    const std::optional<User> before = manager().currentUser();
    const QJsonObject storedBefore = m_firestore.fieldsOf("users/uidA");

    m_refuseWrites = true;
    // The successful update above sent the name "Ada" to the authentication service, so the log is
    // emptied before the check for name updates.
    m_server.clearRequests();
    const auto refused
        = QCoro::waitFor(manager().updateUserFields({ { "displayName", "Grace" }, { "personalReason", "new" } }));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description(), "Missing or insufficient permissions.");
    // The write was tried once and not repeated: a refusal is an answer, not an outage.
    EXPECT_EQ(userWrites().size(), 1);
    EXPECT_EQ(manager().currentUser(), before);
    // The local name and the authentication name follow the document write, so a refusal leaves
    // both as they were and the three places still agree.
    EXPECT_EQ(UserDefaults::standard().stringValue(UserManager::kProfileDisplayNameKey), "Ada");
    EXPECT_TRUE(authNameUpdates().isEmpty());
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA"), storedBefore);
}

TEST_F(UserManagerFakeServiceTest, GuestAnswersKeptOfflineAreUploadedOnceWhenTheServiceIsBack)
{
    m_authDown = true;
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(guest.id && guest.id->startsWith("local_guest_"));
    // For a guest the update reports success although nothing can be sent: the answers are kept on
    // this computer and queued for later.
    ASSERT_FALSE(QCoro::waitFor(manager().updateUserFields({ { "hasCompletedOnboarding", true }, { "hoursPerDay", 2.5 },
        { "personalReason", "for my kids" }, { "heardAboutUsSource", "friend" } })));
    // Without an account there is no document to address, so no document request may be made, not
    // even one that fails.
    EXPECT_EQ(documentRequests(), 0);
    ASSERT_TRUE(manager().loadLocalGuest());
    EXPECT_EQ(manager().loadLocalGuest()->hoursPerDay, 2.5);

    // The service answers again. The account set-up and the auth-state
    // handling of the new user both reach for the queued profile while
    // neither has finished, and overlapping uploads may both send it; what
    // must hold is that it arrives and that nothing sends it once it has.
    m_authDown = false;
    m_server.clearRequests();
    // This single call has to get from guest to account and then send the queue, since no user is
    // signed in when it starts.
    QCoro::waitFor(manager().syncPendingProfile());
    settle(500);
    const QString profileMarker = QStringLiteral("onboardingIdentityGoal"); // only the profile upload retires it
    // Kept for the end of the test: the log is not cleared again, so an unchanged total later
    // means no further upload.
    const int uploads = commitsMentioning(profileMarker);
    EXPECT_GE(uploads, 1);
    EXPECT_LE(uploads, 2);
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_EQ(stored.value("hoursPerDay").toObject().value("doubleValue").toDouble(), 2.5);
    EXPECT_EQ(stored.value("personalReason").toObject().value("stringValue").toString(), "for my kids");
    EXPECT_EQ(stored.value("heardAboutUsSource").toObject().value("stringValue").toString(), "friend");
    // Not among the guest's answers: the time is added along with the source.
    EXPECT_TRUE(stored.contains("heardAboutUsAt"));
    EXPECT_EQ(stored.value("hasCompletedOnboarding").toObject().value("booleanValue").toBool(), true);
    // Also not among the answers, so the check is for a boolean being there, whichever value it
    // has.
    EXPECT_TRUE(stored.value("strictModeEnabled").toObject().contains("booleanValue"));
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kPendingOnboardingProfileKey));
    // The queue entry is gone and the uploaded flag is set, so both agree that nothing is left to
    // send.
    EXPECT_EQ(UserDefaults::standard().boolValue(UserManager::kOnboardingProfileUploadedKey), true);
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kLocalGuestActiveKey));
    // The published user may catch up with the service a little later than the upload, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return manager().currentUser() && manager().currentUser()->hoursPerDay == 2.5; }));

    // Later triggers find nothing waiting: an answer changed since on
    // another device is not overwritten by the old profile.
    ASSERT_TRUE(QCoro::waitFor(otherDevice()->setData("users/uidA", { { "hoursPerDay", 1.0 } }, true)));
    // Both triggers that could send the profile run again. Had the queue survived, one of them
    // would write 2.5 over the 1.0 from the other device.
    QCoro::waitFor(manager().syncPendingProfile());
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    settle(300);
    // Compared with the earlier total and not with a fixed number, since one or two uploads were
    // both acceptable before.
    EXPECT_EQ(commitsMentioning(profileMarker), uploads);
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA").value("hoursPerDay").toObject().value("doubleValue").toDouble(), 1.0);
}

} // namespace
