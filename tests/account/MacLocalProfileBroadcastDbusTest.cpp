// The note's change notice on a real D-Bus session bus (run the test under
// dbus-run-session).
#include "account/MacLocalProfile.h"

#include "WithoutCloudService.h"
#include "account/CloudAnalyticsSink.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "engine/SettingsBroadcast.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;

// Listens to the notification center as another part of the program would and keeps the object
// string of each settings-changed notice in m_senders, so a test can tell both how many were
// posted and by which process.
class MacLocalProfileBroadcastDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // GTEST_SKIP returns from SetUp, so neither the lines below nor the test body run without
        // a bus; TearDown still does.
        if (!platform::DistributedNotificationCenter::shared().isConnected())
            GTEST_SKIP() << "No D-Bus session bus; run under dbus-run-session";
        accounttest::startWithoutCloudService();
        MacLocalProfile::shared().reloadFromDefaults();
        // The center is shared and outlives the fixture. With m_context as the receiver, the
        // connection ends together with the list the lambda writes to.
        QObject::connect(&platform::DistributedNotificationCenter::shared(),
            &platform::DistributedNotificationCenter::posted, &m_context,
            [this](const QString& name, const QString& object) {
                if (name == settingsbroadcast::kSettingsChangedNotification)
                    m_senders.append(object);
            });
        settle(50);
    }
    void TearDown() override
    {
        CloudAnalyticsSink::reset();
        IsolatedHome::TearDown();
    }

    QObject m_context;
    QStringList m_senders;
};

TEST_F(MacLocalProfileBroadcastDbusTest, SavingPostsTheChangeUnlessThisProcessIsReloading)
{
    auto& profile = MacLocalProfile::shared();
    {
        settingsbroadcast::ReloadScope reloading;
        EXPECT_FALSE(QCoro::waitFor(profile.saveReason(QStringLiteral("quiet"), UserManager::shared())));
    }
    // Showing that nothing was posted takes a wait, as a notice would come in through the event
    // loop.
    settle(300);
    EXPECT_TRUE(m_senders.isEmpty());

    User record;
    record.id = QStringLiteral("uid-1");
    record.personalReason = QStringLiteral("from the record");
    profile.forgetAccountNote();
    settle(300);
    // Forgetting the note may post a notice of its own. It gets 300 ms to arrive and is then
    // discarded, so the next check judges applyUser alone.
    m_senders.clear();
    profile.applyUser(record); // taken over quietly
    settle(300);
    EXPECT_TRUE(m_senders.isEmpty());

    EXPECT_FALSE(QCoro::waitFor(profile.saveReason(QStringLiteral("loud"), UserManager::shared())));
    settle(300);
    // Comparing whole lists demands exactly one notice, carrying this process's id in decimal:
    // process 4711 must give "4711", and a second post would fail.
    EXPECT_EQ(m_senders, QStringList { QString::number(platform::ProcessInfo::pid()) });
}

} // namespace
