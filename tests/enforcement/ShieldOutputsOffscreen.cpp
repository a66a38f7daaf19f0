// A shield on two outputs: the platform's offscreen screens, two of them side
// by side, set before the application is made (this file's static set-up),
// so the blocker's real windows each cover one and draw with Qt Quick.
#include "enforcement/FocusRuntime.h"
#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacShieldView.h"
#include "enforcement/MacShieldWindow.h"

#include "engine/BlocklistApp.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

namespace {

// Runs before main makes the application: two 800×600 outputs.
const bool kTwoOutputs = [] {
    const QString config = QDir::temp().filePath(
        QStringLiteral("quorvanel-two-outputs-%1.json").arg(QCoreApplication::applicationPid()));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(R"({ "screens": [ { "name": "left", "x": 0, "y": 0, "width": 800, "height": 600 },
                              { "name": "right", "x": 800, "y": 0, "width": 800, "height": 600 } ] })");
    f.close();
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    return true;
}();

class ShieldOutputsTest : public testsupport::IsolatedHome {
protected:
    // The content filter and the account do nothing here; set-up puts in
    // the real app blocker.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        ASSERT_TRUE(kTwoOutputs);
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen platform made one screen";
        enforcement::FocusRuntime::installBlockingHooks();
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    void TearDown() override
    {
        auto& blocker = enforcement::MacAppBlocker::shared();
        for (const QString& identity : blocker.shieldIdentities())
            blocker.closeShield(identity, {});
        m_child.kill();
        m_child.waitForFinished();
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    static QString statusText(enforcement::MacShieldWindow* w)
    {
        QQuickItem* text = w->rootObject() ? w->rootObject()->findChild<QQuickItem*>("statusLine") : nullptr;
        return text ? text->property("text").toString() : QString();
    }
    QProcess m_child;
};

// Every output's shield shows the same second: one clock drives them all,
// and each of its ticks reaches every window at once.
TEST_F(ShieldOutputsTest, EveryOutputsPillShowsTheSameSecond)
{
    const BlocklistApp app { "org.example.Blocked", "Blocked Tool", "/nonexistent/org.example.Blocked.desktop" };
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { app }, {}));
    const QDateTime end = *MacProtectionEngine::shared().quickBlockEndDate();
    platform::Clock::setNow(end.addMSecs(-90300));
    m_child.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(m_child.waitForStarted());
    platform::RunningApplication running = platform::Workspace::shared().applicationForPid(m_child.processId());
    running.bundleIdentifier = app.id;
    running.localizedName = app.name;

    auto& blocker = enforcement::MacAppBlocker::shared();
    blocker.block(running);
    ASSERT_EQ(blocker.shieldIdentities().size(), 1);
    const auto windows = blocker.shieldWindows(blocker.shieldIdentities().first());
    ASSERT_EQ(windows.size(), 2);
    EXPECT_NE(windows.at(0)->screen(), windows.at(1)->screen());
    for (auto* w : windows)
        EXPECT_EQ(w->geometry(), w->screen()->geometry());
    enforcement::MacShieldView* view = windows.first()->view();
    EXPECT_EQ(windows.at(1)->view(), view) << "a clock of its own";

    // What each window shows right after every tick.
    QList<QStringList> shown;
    QObject::connect(view, &enforcement::MacShieldView::tick, view, [&] {
        shown.append({ statusText(windows.at(0)), statusText(windows.at(1)) });
    });
    EXPECT_EQ(statusText(windows.at(0)), "Locked · 1:30 left");
    for (int second = 1; second <= 3; ++second) {
        platform::Clock::advance(1000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == second; }, 1500)) << second;
    }
    const QList<QStringList> expected { { "Locked · 1:29 left", "Locked · 1:29 left" },
        { "Locked · 1:28 left", "Locked · 1:28 left" }, { "Locked · 1:27 left", "Locked · 1:27 left" } };
    EXPECT_EQ(shown, expected);

    // On both, the entrance has ended with the content fully shown.
    for (auto* w : windows) {
        QQuickItem* card = w->rootObject()->findChild<QQuickItem*>("card");
        ASSERT_TRUE(card);
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->parentItem()->opacity() == 1.0; }, 3000));
        EXPECT_EQ(card->parentItem()->scale(), 1.0);
    }

    // Both go as one when the shield is closed.
    view->close();
    EXPECT_TRUE(blocker.shieldIdentities().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return blocker.shieldWindows(app.id).isEmpty(); }, 2000));
}

} // namespace
