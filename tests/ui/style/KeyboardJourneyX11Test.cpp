// A new user's way from the first question of the intro to a running quick
// block, in the program's own main window on the X server: once with the
// keyboard alone (keys typed into the X server with xdotool, as a person
// types them) and once with a screen reader's actions alone. On the way a
// sheet of the blocking page opens and Escape closes it.
#include "app/RoleWiring.h"
#include "app/ShellCommands.h"
#include "app/WindowGate.h"

#include "support/KeyboardAndAccessibility.h"
#include "support/QmlPage.h"
#include "support/StandInAnalytics.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include "account/CloudAnalyticsSink.h"
#include "account/MacAppState.h"
#include "account/MacOnboardingDraft.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "ui/focus/FocusScreenModel.h"
#include "ui/style/AppIconProvider.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class KeyboardJourneyX11Test : public testsupport::IsolatedHome {
protected:
    // The window's account is the real one (SetUp); the blocker and the
    // filter are not what the journey is about.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        // One installed app to choose in the intro, and no other.
        qputenv("XDG_DATA_HOME", (m_data.path() + QStringLiteral("/home")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        QDir().mkpath(m_data.path() + QStringLiteral("/applications"));
        QFile entry(m_data.path() + QStringLiteral("/applications/steam.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Steam\nExec=steam\n");
        entry.close();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        app::RoleWiring::installAccountHooks();
        CloudAnalyticsSink::install(&m_analytics);
        MacOnboardingDraft::shared().reload();
        MacBlocklistManager::shared().load();
        MacProtectionEngine::shared().restoreFromDefaults();
        QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
        // Start runs a quick block of the length chosen on the Rules tab
        // earlier (unset, it blocks until turned off).
        platform::UserDefaults::standard().setInteger(FocusScreenModel::kQuickBlockMinutesKey, 30);

        // The website step is passed over by the program's own switch for
        // development runs: the root filter is not what this test is about.
        qputenv(app::WindowGate::kSkipSetupVariable, "1");
        app::WindowGate::Sources sources = app::WindowGate::defaultSources();
        sources.resolveFilter = []() -> QCoro::Task<bool> { co_return false; };
        m_state = std::make_unique<MacAppState>();
        m_gate = std::make_unique<app::WindowGate>(sources);
        m_gate->attach(*m_state);
        m_shell = std::make_unique<app::ShellCommands>();

        // As under a screen reader, accessibility is on before the window
        // is made.
        QAccessible::setActive(true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        AppIconProvider::installOn(m_engine.get());
        m_engine->setInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(m_state.get()) },
            { QStringLiteral("gate"), QVariant::fromValue(m_gate.get()) },
            { QStringLiteral("shell"), QVariant::fromValue(m_shell.get()) } });
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/MainWindow.qml")));
        ASSERT_FALSE(m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        ASSERT_NE(m_window, nullptr);
        m_window->setPosition(0, 0);
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
        testsupport::settle(400);
    }
    void TearDown() override
    {
        m_engine.reset();
        m_shell.reset();
        m_gate.reset();
        m_state.reset();
        CloudAnalyticsSink::reset();
        qunsetenv(app::WindowGate::kSkipSetupVariable);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        IsolatedHome::TearDown();
    }

    // A key typed on the X server's keyboard, into the window that has the
    // X input focus.
    void key(const char* name)
    {
        ASSERT_EQ(
            testsupport::runProcess(QStringLiteral("xdotool"), { QStringLiteral("key"), QLatin1String(name) }), 0);
        // The key comes back through the X server: wait for it to land.
        testsupport::settle(60);
    }
    QString focusedName() const
    {
        QQuickItem* focused = m_window->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }
    // Tab until the named control holds the keyboard; false after `most`.
    bool tabTo(const QString& name, int most = 60)
    {
        for (int i = 0; i <= most; ++i) {
            if (focusedName() == name)
                return true;
            key("Tab");
        }
        return false;
    }
    bool quickBlockRunning() const
    {
        return !MacProtectionEngine::shared().activeQuickBlocks(platform::Clock::now()).isEmpty();
    }
    QQuickItem* visible(const QString& name) const { return testsupport::findVisible(m_window->contentItem(), name); }

    QTemporaryDir m_data;
    testsupport::StandInCloudAnalytics m_analytics;
    std::unique_ptr<MacAppState> m_state;
    std::unique_ptr<app::WindowGate> m_gate;
    std::unique_ptr<app::ShellCommands> m_shell;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

using Screen = app::WindowGate::Screen;

TEST_F(KeyboardJourneyX11Test, TheKeyboardAloneGoesFromTheFirstQuestionToARunningQuickBlock)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    ASSERT_EQ(m_gate->screen(), Screen::Onboarding);
    ASSERT_TRUE(tabTo(QStringLiteral("pain_adult")));
    key("space");
    for (int step = 0; step < 7; ++step) {
        // The intro's one app is the quick block's.
        if (step == 2) {
            ASSERT_TRUE(tabTo(QStringLiteral("app_steam")));
            key("space");
        }
        ASSERT_TRUE(tabTo(QStringLiteral("continueButton"))) << "step " << step;
        key("Return");
        testsupport::settle(450);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_gate->screen() == Screen::MainWindow; }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("startButton")) != nullptr; }, 5000));

    // Home's Start raises the blocking page.
    ASSERT_TRUE(tabTo(QStringLiteral("startButton")));
    key("space");
    ASSERT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("chooseAppsButton")) != nullptr; }, 5000));

    // A sheet opens from the page and Escape closes it, leaving the page.
    ASSERT_TRUE(tabTo(QStringLiteral("chooseAppsButton")));
    key("space");
    ASSERT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("blocklistSheet")) != nullptr; }, 3000));
    key("Escape");
    EXPECT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("blocklistSheet")) == nullptr; }, 3000));
    EXPECT_EQ(focusedName(), QStringLiteral("chooseAppsButton"));

    ASSERT_TRUE(tabTo(QStringLiteral("startButton")));
    key("space");
    EXPECT_TRUE(testsupport::waitUntil([&] { return quickBlockRunning(); }, 5000));
}

// The same way through what a screen reader does: each control is found
// where it is drawn and run by its accessible default action, which must
// name it and do what a click does.
TEST_F(KeyboardJourneyX11Test, AScreenReadersActionsAloneGoFromTheFirstQuestionToARunningQuickBlock)
{
    auto press = [&](const QString& name) {
        QQuickItem* item = nullptr;
        if (!testsupport::waitUntil([&] { return (item = visible(name)) != nullptr; }, 5000))
            return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        if (!node || node->text(QAccessible::Name).trimmed().isEmpty())
            return ::testing::AssertionFailure() << name.toStdString() << " has no accessible name";
        if (!testsupport::pressAccessible(node))
            return ::testing::AssertionFailure() << name.toStdString() << " has no default action";
        return ::testing::AssertionSuccess();
    };
    ASSERT_EQ(m_gate->screen(), Screen::Onboarding);
    ASSERT_TRUE(press(QStringLiteral("pain_adult")));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(visible(QStringLiteral("pain_adult")))->state().checked);
    for (int step = 0; step < 7; ++step) {
        if (step == 2) {
            ASSERT_TRUE(press(QStringLiteral("app_steam")));
        }
        ASSERT_TRUE(press(QStringLiteral("continueButton"))) << "step " << step;
        testsupport::settle(450);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_gate->screen() == Screen::MainWindow; }, 10000));

    ASSERT_TRUE(press(QStringLiteral("startButton")));
    ASSERT_TRUE(press(QStringLiteral("chooseAppsButton")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("blocklistSheet")) != nullptr; }, 3000));
    // The sheet's own Back closes it, as Escape does from the keyboard.
    const auto backs = testsupport::findAllAccessible(
        *m_window, QAccessible::Button, [](const QString& name) { return name == QLatin1String("Back"); });
    // The page beneath has a Back of its own: take the sheet's.
    QQuickItem* sheet = visible(QStringLiteral("blocklistSheet"));
    QAccessibleInterface* sheetBack = nullptr;
    for (QAccessibleInterface* back : backs) {
        for (auto* item = qobject_cast<QQuickItem*>(back->object()); item && !sheetBack; item = item->parentItem())
            if (item == sheet)
                sheetBack = back;
    }
    ASSERT_NE(sheetBack, nullptr) << testsupport::describeAccessibleTree(*m_window);
    ASSERT_TRUE(testsupport::pressAccessible(sheetBack));
    EXPECT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("blocklistSheet")) == nullptr; }, 3000));

    // Home's Start stays in the tree beneath the blocking page: take the
    // page's own, the nearest to its app list.
    QQuickItem* pageStart = nullptr;
    for (QQuickItem* item = visible(QStringLiteral("chooseAppsButton")); item && !pageStart; item = item->parentItem())
        pageStart = testsupport::findVisible(item, QStringLiteral("startButton"));
    ASSERT_NE(pageStart, nullptr);
    QAccessibleInterface* startNode = QAccessible::queryAccessibleInterface(pageStart);
    ASSERT_TRUE(startNode && !startNode->text(QAccessible::Name).trimmed().isEmpty());
    ASSERT_TRUE(testsupport::pressAccessible(startNode));
    EXPECT_TRUE(testsupport::waitUntil([&] { return quickBlockRunning(); }, 5000));
}

} // namespace
