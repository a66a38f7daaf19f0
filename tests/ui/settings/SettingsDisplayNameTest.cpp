// The page's display-name repair and name change against the real account
// manager on the embedded backend.
#include "ui/settings/SettingsPageModel.h"

#include "SettingsFixture.h"

#include "account/MacAppState.h"
#include "account/UserManager.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Two names are in play: the local one in the user defaults and the displayName field of the
// user's document. These helpers reach the local one directly, past the page, so a test can make
// the two differ.
class SettingsDisplayNameTest : public SettingsFixture {
protected:
    static QString localName()
    {
        return platform::UserDefaults::standard().stringForKey(UserManager::kProfileDisplayNameKey);
    }
    static void setLocalName(const QString& name)
    {
        platform::UserDefaults::standard().setString(UserManager::kProfileDisplayNameKey, name);
    }
};

TEST_F(SettingsDisplayNameTest, RepairWritesTheSavedNameOnlyWhereTheRecordHasNone)
{
    struct Case {
        const char* recordName;
        bool written;
    };
    // Empty, blank, unnamed in either spelling and a question mark all count as having no name.
    // Ann is a real name and must survive.
    const Case cases[] = {
        { "", true },
        { "  ", true },
        { "unnamed", true },
        { "UnNamed", true },
        { "?", true },
        { "Ann", false },
    };
    for (const Case& c : cases) {
        UserManager::shared().reload();
        const User user = signIn();
        mergeIntoDocument(*user.id, { { "displayName", QString::fromUtf8(c.recordName) } });
        // The merge went straight to the database, so the manager fetches the record again;
        // otherwise the repair could judge the name it held from sign-in.
        QCoro::waitFor(UserManager::shared().fetchUser(*user.id));
        setLocalName(QStringLiteral("Bea"));
        auto state = appState();
        SettingsPageModel page;
        page.setAppState(state.get());

        // The result tells whether anything was written: a record of two spaces gives true and
        // ends as Bea, while Ann gives false and stays.
        EXPECT_EQ(QCoro::waitFor(page.repairDisplayName()), c.written) << c.recordName;
        EXPECT_EQ(document(*user.id)->value("displayName").toString(),
            c.written ? QStringLiteral("Bea") : QString::fromUtf8(c.recordName))
            << c.recordName;
        // Ends this row's session, so the next row does not sign in with this user still current.
        QCoro::waitFor(UserManager::shared().signOut());
    }
}

TEST_F(SettingsDisplayNameTest, SignedOutTheRepairDoesNothingAndANameStaysLocal)
{
    auto state = appState();
    SettingsPageModel page;
    page.setAppState(state.get());
    setLocalName(QStringLiteral("Bea"));
    EXPECT_FALSE(QCoro::waitFor(page.repairDisplayName()));

    // The blanks around the name are trimmed before it is kept.
    page.changeDisplayName(QStringLiteral("  Cleo "));
    EXPECT_EQ(localName(), "Cleo");
    // Leaves time for work the change may have queued, so a stray sign-in would show in the next
    // check.
    testsupport::settle(50);
    EXPECT_FALSE(UserManager::shared().currentUser());
}

TEST_F(SettingsDisplayNameTest, UnnamedTypedWhileSignedInIsUploadedAsTypedAndRepairedOnTheNextShowing)
{
    const User user = signIn();
    auto state = appState();
    setLocalName(QStringLiteral("Bea"));
    {
        SettingsPageModel page;
        page.setAppState(state.get());
        page.changeDisplayName(QStringLiteral("unnamed"));
        EXPECT_EQ(localName(), "Bea"); // not a name: not kept here
        // The upload runs on after changeDisplayName returns, so the document is polled, and the
        // page stays alive until the write has landed. The record now holds a placeholder while
        // the local name is still Bea, which is just the state the repair acts on.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return document(*user.id)->value("displayName").toString() == QStringLiteral("unnamed"); }));
    }
    QCoro::waitFor(UserManager::shared().fetchUser(*user.id));
    SettingsPageModel shownAgain;
    shownAgain.setAppState(state.get());
    EXPECT_TRUE(QCoro::waitFor(shownAgain.repairDisplayName()));
    EXPECT_EQ(document(*user.id)->value("displayName").toString(), "Bea");
}

} // namespace
