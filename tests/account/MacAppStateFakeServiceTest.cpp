// The account state against the real account manager on the embedded
// backend; only the analytics service is a local HTTP server of the test's
// own, to see which identifications reach it.
#include "account/MacAppState.h"

#include "FakeHttpServer.h"
#include "ProductAnalyticsToFakeServer.h"
#include "WithoutCloudService.h"
#include "account/CloudAnalyticsSink.h"
#include "account/CrashReportingClient.h"
#include "account/MacLocalProfile.h"
#include "account/MacPostHog.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

using testsupport::settle;
using testsupport::waitUntil;

// Runs MacAppState against the shared UserManager while the handler gathers the distinct ids of
// arriving $identify events in m_identified, in order of arrival. The account, profile and
// analytics objects are shared by the whole process, so SetUp and TearDown bring them back to a
// known state around each test.
class MacAppStateFakeServiceTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        accounttest::startWithoutCloudService();
        MacLocalProfile::shared().reloadFromDefaults();
        // The crash reporting id is process-wide and could still hold the account of an earlier
        // test.
        CrashReportingClient::setUserId(QString());

        ASSERT_TRUE(m_server.start());
        m_server.setHandler([this](const FakeHttpServer::Request& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // One request can carry several events in its "batch" array, so all of them are looked
            // through and those other than $identify are passed over.
            for (const QJsonValue& event : body.value("batch").toArray()) {
                const QJsonObject e = event.toObject();
                if (e.value("event").toString() == "$identify")
                    m_identified.append(e.value("properties").toObject().value("distinct_id").toString());
            }
            return FakeHttpServer::json(200, "{}");
        });
        accounttest::reportProductAnalyticsTo(m_server.baseUrl());
        settle(100);
    }
    void TearDown() override
    {
        // Lets work still queued run while the server and the shared objects are in place, before
        // they are reset below.
        settle(100);
        MacPostHog::resetForTesting();
        CloudAnalyticsSink::reset();
        IsolatedHome::TearDown();
    }

    static UserManager& manager() { return UserManager::shared(); }

    FakeHttpServer m_server;
    QStringList m_identified;
};

TEST_F(MacAppStateFakeServiceTest, FirstLaunchLoadsThenHasNoAccount)
{
    MacAppState state;
    EXPECT_TRUE(state.isLoading());
    EXPECT_FALSE(state.macIntroCompleted());
    EXPECT_FALSE(state.isAuthenticated());
    // The checks above see the state as constructed, before the event loop has had a turn; loading
    // ends only during this wait.
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));
    EXPECT_FALSE(state.isAuthenticated());
    EXPECT_FALSE(state.hasCompletedOnboarding());
    EXPECT_FALSE(state.needsOnboarding());
    EXPECT_FALSE(state.currentUser());
    // Without an account the property is an invalid QVariant, not an empty map, so a reader can
    // tell "no user" from a user with blank fields.
    EXPECT_FALSE(state.property("currentUser").isValid());
    settle(100);
    EXPECT_TRUE(m_identified.isEmpty());
}

TEST_F(MacAppStateFakeServiceTest, IntroIsCompletedOnceAndByTheRelaunchFlag)
{
    {
        MacAppState state;
        QSignalSpy changed(&state, &MacAppState::macIntroCompletedChanged);
        state.completeIntro();
        state.completeIntro();
        EXPECT_TRUE(state.property("macIntroCompleted").toBool());
        // Two calls, one signal: completing an introduction that is already complete must not
        // notify again.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(UserDefaults::standard().boolValue(MacAppState::kIntroCompletedKey), true);
    }
    // With the completed flag taken away, only the relaunch flag set next can make a new state
    // count the introduction as done.
    UserDefaults::standard().removeObject(MacAppState::kIntroCompletedKey);
    UserDefaults::standard().setBool(MacAppState::kResumeBlockingSetupKey, true);
    MacAppState relaunched;
    EXPECT_TRUE(relaunched.macIntroCompleted());
    // The state reads the relaunch flag without using it up; it has to be there still after
    // construction.
    EXPECT_TRUE(UserDefaults::standard().contains(MacAppState::kResumeBlockingSetupKey));
    settle(100);
}

TEST_F(MacAppStateFakeServiceTest, FollowsTheAccountIdentifiesEachIdOnceAndSignsOut)
{
    ASSERT_TRUE(QCoro::waitFor(cloud::CloudBackend::shared().auth().signInAnonymously()));
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(guest.id);
    ASSERT_FALSE(guest.hasCompletedOnboarding.value_or(false));

    MacAppState state;
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));
    EXPECT_TRUE(state.isAuthenticated());
    EXPECT_FALSE(state.hasCompletedOnboarding());
    EXPECT_EQ(state.currentUserId(), *guest.id);
    EXPECT_EQ(state.property("currentUser").toMap().value("id").toString(), *guest.id);
    EXPECT_EQ(CrashReportingClient::userId(), *guest.id);
    ASSERT_TRUE(waitUntil([&] { return !m_identified.isEmpty(); }));
    settle(300);
    // How many identifications a launch sends is left open here. The line below requires that they
    // all carry the guest's id, and the number is the baseline for the check after the record
    // changes.
    const qsizetype identifiedAtLaunch = m_identified.size();
    EXPECT_EQ(m_identified.count(*guest.id), identifiedAtLaunch);

    // A changed record with the same id: flags and note follow, no new identification.
    UserDefaults::standard().setBool(MacLocalProfile::kPendingSyncKey, false);
    // updateUserFields hands back an error, so a false result means the write went through.
    ASSERT_FALSE(QCoro::waitFor(
        manager().updateUserFields({ { "personalReason", "From the record" }, { "hasCompletedOnboarding", true } })));
    ASSERT_TRUE(waitUntil([&] { return state.currentUser() && state.currentUser()->personalReason; }));
    // An unwanted identification would travel through the analytics client and the server first,
    // so it gets time to arrive before the count is compared.
    settle(300);
    EXPECT_EQ(state.currentUserId(), *guest.id);
    EXPECT_TRUE(state.hasCompletedOnboarding());
    EXPECT_EQ(MacLocalProfile::shared().localReason(), "From the record");
    EXPECT_EQ(m_identified.size(), identifiedAtLaunch);

    QSignalSpy authenticated(&state, &MacAppState::isAuthenticatedChanged);
    // The checks that follow run without a wait: signing out has to clear the user, the crash
    // reporting id and the local note before the call returns, with a single signal.
    state.signOut();
    EXPECT_FALSE(state.isAuthenticated());
    EXPECT_FALSE(state.currentUser());
    EXPECT_EQ(CrashReportingClient::userId(), "");
    EXPECT_EQ(authenticated.count(), 1);
    // The signed-out account's note does not stay behind for the next one.
    EXPECT_EQ(MacLocalProfile::shared().localReason(), "");
    EXPECT_EQ(UserDefaults::standard().stringForKey(MacLocalProfile::kShieldReasonKey), "");
    // Only agreement between the state and the stored flag is required, whichever value the two
    // hold.
    EXPECT_TRUE(state.macIntroCompleted() == UserDefaults::standard().boolForKey(MacAppState::kIntroCompletedKey));

    // The manager may let go of its user later than the state does. Once it has, its own report
    // must not bring the state back to loading or signed in.
    ASSERT_TRUE(waitUntil([] { return !manager().currentUser(); }));
    settle(100);
    EXPECT_FALSE(state.isAuthenticated());
    EXPECT_FALSE(state.isLoading());

    // The next account is a different id: identified again.
    const User next = manager().startLocalGuestSession();
    ASSERT_TRUE(waitUntil([&] { return state.currentUserId() == *next.id; }));
    ASSERT_TRUE(waitUntil([&] { return m_identified.contains(*next.id); }));
    EXPECT_TRUE(state.isAuthenticated());
    // This gives the wait for the next id its meaning: if the two ids were equal, m_identified
    // would have held it since the launch.
    EXPECT_NE(*next.id, *guest.id);
    EXPECT_FALSE(next.personalReason);
}

} // namespace
