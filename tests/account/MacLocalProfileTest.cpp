// The personal note against the real account manager on the embedded
// backend (local auth session and document database in the test's home).
#include "account/MacLocalProfile.h"

#include "WithoutCloudService.h"
#include "account/CloudAnalyticsSink.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

using testsupport::settle;
using testsupport::waitUntil;

// The note exists in several places at once: in the profile, under its own settings key, in the
// shield's copy and, with an account, in the user record. The tests change one of them and check
// that the others follow, with the pending flag deciding whether the local note or the record's
// wins.
class MacLocalProfileTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        accounttest::startWithoutCloudService();
        // The shared profile still holds what an earlier test left in memory; this replaces it
        // with the values of the new home's store.
        profile().reloadFromDefaults();
        settle(50);
    }
    void TearDown() override
    {
        settle(50);
        CloudAnalyticsSink::reset();
        IsolatedHome::TearDown();
    }

    static UserManager& manager() { return UserManager::shared(); }
    static MacLocalProfile& profile() { return MacLocalProfile::shared(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
    static QString shieldCopy() { return defaults().stringForKey(MacLocalProfile::kShieldReasonKey); }

    // Signs in with the embedded auth and then syncs, which yields a user with an id and a record.
    // A failed sign-in is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value, so callers check the id themselves.
    static User signedInCloudUser()
    {
        EXPECT_TRUE(QCoro::waitFor(cloud::CloudBackend::shared().auth().signInAnonymously()));
        return QCoro::waitFor(manager().ensureSignedInAndSync(false));
    }
    // Reads the database directly, past the manager's own copy of the user, to show what was
    // really written. A failed read and a document that does not exist both come back as nullopt.
    static std::optional<QVariantMap> document(const QString& uid)
    {
        auto read = QCoro::waitFor(cloud::CloudBackend::shared().database().getDocument("users/" + uid));
        if (!read || !read->exists())
            return std::nullopt;
        return read->data();
    }
};

TEST_F(MacLocalProfileTest, NoteSavedWithoutAccountIsPendingAndReachesTheFirstAccount)
{
    ASSERT_FALSE(manager().currentUser());
    // Blanks and line breaks at both ends are cut before anything is stored: "  For my kids \n"
    // becomes "For my kids". Having no account is not an error; the note is kept and marked
    // pending.
    const auto error = QCoro::waitFor(profile().saveReason(QStringLiteral("  For my kids \n"), manager()));
    EXPECT_FALSE(error);
    EXPECT_EQ(profile().localReason(), "For my kids");
    EXPECT_TRUE(profile().hasPendingSync());
    EXPECT_EQ(defaults().stringForKey(MacLocalProfile::kReasonKey), "For my kids");
    EXPECT_TRUE(defaults().boolForKey(MacLocalProfile::kPendingSyncKey));
    EXPECT_EQ(shieldCopy(), "For my kids");

    // A pending note wins over a record's note.
    User other;
    other.personalReason = QStringLiteral("old note");
    EXPECT_EQ(profile().effectiveReason(other), "For my kids");
    EXPECT_EQ(profile().effectiveReason(std::nullopt), "For my kids");

    const User guest = manager().startLocalGuestSession();
    profile().applyUser(guest);
    EXPECT_TRUE(profile().hasPendingSync()); // the push runs on a later turn
    // The push clears the flag, so its end marks the moment from which the account's record must
    // hold the note.
    ASSERT_TRUE(waitUntil([] { return !profile().hasPendingSync(); }));
    EXPECT_FALSE(defaults().boolForKey(MacLocalProfile::kPendingSyncKey));
    ASSERT_TRUE(manager().currentUser());
    EXPECT_EQ(manager().currentUser()->personalReason, QStringLiteral("For my kids"));
    EXPECT_EQ(shieldCopy(), "For my kids");
}

TEST_F(MacLocalProfileTest, SavingWithAnAccountWritesTheRecordAndABlankNoteDeletesIt)
{
    const User user = signedInCloudUser();
    ASSERT_TRUE(user.id);

    EXPECT_FALSE(QCoro::waitFor(profile().saveReason(QStringLiteral("Sleep better"), manager())));
    // With an account the write is done by the time saveReason finishes, so no pending mark is
    // left for a later push.
    EXPECT_FALSE(profile().hasPendingSync());
    ASSERT_TRUE(document(*user.id));
    EXPECT_EQ(document(*user.id)->value("personalReason").toString(), "Sleep better");
    EXPECT_TRUE(document(*user.id)->contains("reasonDate"));

    // A note of nothing but white space is trimmed to an empty one. The field is then removed from
    // the document, not stored as an empty string.
    EXPECT_FALSE(QCoro::waitFor(profile().saveReason(QStringLiteral(" \n\t "), manager())));
    EXPECT_EQ(profile().localReason(), "");
    EXPECT_EQ(shieldCopy(), "");
    EXPECT_FALSE(profile().effectiveReason(std::nullopt));
    EXPECT_FALSE(document(*user.id)->contains("personalReason"));
}

TEST_F(MacLocalProfileTest, WithNothingPendingTheRecordsNoteReplacesTheLocalOne)
{
    struct Case {
        const char* name;
        std::optional<QString> recordNote;
        QString expected;
    };
    // The pending flag is not set in any of these cases, so the record wins. "  From the cloud "
    // is taken over as "From the cloud", while a missing and a blank note both clear the local
    // one.
    const Case cases[] = {
        { "different note", QStringLiteral("  From the cloud "), QStringLiteral("From the cloud") },
        { "no note", std::nullopt, QString() },
        { "blank note", QStringLiteral("   "), QString() },
    };
    for (const Case& c : cases) {
        // Each round starts from the same typed note again, so the result of one case cannot make
        // the next one pass.
        defaults().setString(MacLocalProfile::kReasonKey, QStringLiteral("typed here"));
        defaults().setString(MacLocalProfile::kShieldReasonKey, QStringLiteral("typed here"));
        profile().reloadFromDefaults();
        User record;
        record.id = QStringLiteral("uid-1");
        record.personalReason = c.recordNote;
        profile().applyUser(record);
        EXPECT_EQ(profile().localReason(), c.expected) << c.name;
        EXPECT_EQ(defaults().stringForKey(MacLocalProfile::kReasonKey), c.expected) << c.name;
        EXPECT_EQ(shieldCopy(), c.expected) << c.name;
        // Without an account the local note shows even when nothing is pending.
        EXPECT_EQ(profile().effectiveReason(std::nullopt).value_or(QString()), c.expected) << c.name;
        EXPECT_EQ(profile().effectiveReason(record).value_or(QString()), c.expected) << c.name;
    }
}

TEST_F(MacLocalProfileTest, OneAccountsPendingNoteNeverReachesAnotherAccount)
{
    // Account A's note could not be written before A went away.
    defaults().setString(MacLocalProfile::kReasonKey, QStringLiteral("A's private note"));
    // The store is filled as an earlier run would have left it: a note, its pending flag and the
    // id of the account it was typed for. Reloading then brings this into the shared profile.
    defaults().setBool(MacLocalProfile::kPendingSyncKey, true);
    defaults().setString(MacLocalProfile::kReasonAccountKey, QStringLiteral("uid-A"));
    profile().reloadFromDefaults();

    User guest = manager().startLocalGuestSession();
    // The guest's id is not "uid-A", so the waiting note is dropped, with its flag and the
    // shield's copy, and not pushed.
    profile().applyUser(guest);
    // A push runs on a later turn of the event loop, so a wrong one needs this time to show up in
    // the guest's record.
    settle(200);
    EXPECT_FALSE(profile().hasPendingSync());
    EXPECT_EQ(profile().localReason(), "");
    EXPECT_EQ(shieldCopy(), "");
    ASSERT_TRUE(manager().currentUser());
    EXPECT_FALSE(manager().currentUser()->personalReason);
    // From here on the local note belongs to the guest, which is what lets the next save reach the
    // record.
    EXPECT_EQ(defaults().stringForKey(MacLocalProfile::kReasonAccountKey), *guest.id);

    // The note of the account in use is still pushed to it.
    EXPECT_FALSE(QCoro::waitFor(profile().saveReason(QStringLiteral("B's note"), manager())));
    EXPECT_EQ(manager().currentUser()->personalReason, QStringLiteral("B's note"));

    // Forgetting has to clear the memory, the stored note, the flag and the shield's copy
    // together; any one left over would show the old account's words.
    profile().forgetAccountNote();
    EXPECT_EQ(profile().localReason(), "");
    EXPECT_FALSE(profile().hasPendingSync());
    EXPECT_EQ(defaults().stringForKey(MacLocalProfile::kReasonKey), "");
    EXPECT_EQ(shieldCopy(), "");
}

} // namespace
