// A new user's way from the first question of the intro to a running quick
// block, in the program's own main window on the X server: once with the
// keyboard alone (keys typed into the X server with xdotool, as a person
// types them) and once with a screen reader's actions alone. On the way a
// sheet of the blocking page opens and Escape closes it. A third way goes
// further through the accessibility tree alone: the intro with typed answers,
// a quick block of a chosen length, a daily limit and a cooldown, a website on
// the blocklist, a named schedule, a passcode that locks and unlocks, and the
// tray panel.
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
#include "ui/settings/MacPasscodeManager.h"
#include "ui/style/AppIconProvider.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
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
    // A shown control holds the keyboard (not the window's bare root, not a
    // page that took the keys for itself, not a control that went away with
    // its page).
    QQuickItem* keyboardHolder() const
    {
        QQuickItem* item = m_window->activeFocusItem();
        const bool control = item && (item->activeFocusOnTab() || item->property("cursorVisible").isValid());
        return control && item->isVisible() ? item : nullptr;
    }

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

    // Home's Start raises the blocking page, whose first control takes the
    // keyboard, ringed, from the Start that went away beneath it.
    ASSERT_TRUE(tabTo(QStringLiteral("startButton")));
    key("space");
    ASSERT_TRUE(testsupport::waitUntil([&] { return visible(QStringLiteral("chooseAppsButton")) != nullptr; }, 5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return keyboardHolder() != nullptr; }, 3000));
    EXPECT_TRUE(keyboardHolder()->property("visualFocus").toBool())
        << keyboardHolder()->metaObject()->className() << " " << focusedName().toStdString();
    for (QQuickItem* item = keyboardHolder(); item != visible(QStringLiteral("blockingPage"));
         item = item->parentItem())
        ASSERT_NE(item, nullptr) << "the keyboard is on the blocking page";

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

// Everything through the accessibility tree alone, as a screen reader
// drives the window: controls are found by role and name, pressed by their
// action, typed into through their editable text, and read back by their
// state and name. No object names, no keys, no pointer.
TEST_F(KeyboardJourneyX11Test, AScreenReaderAloneFinishesTheIntroAndSetsUpBlockingThroughTheTree)
{
    using Match = std::function<bool(const QString&)>;
    auto named = [](const QString& name) -> Match { return [name](const QString& n) { return n == name; }; };
    auto startsWith
        = [](const QString& start) -> Match { return [start](const QString& n) { return n.startsWith(start); }; };
    auto find = [&](QAccessible::Role role, const Match& matches) {
        QAccessibleInterface* node = nullptr;
        testsupport::waitUntil(
            [&] { return (node = testsupport::findAccessible(*m_window, role, matches)) != nullptr; }, 5000);
        return node;
    };
    // Its state, or none (and a failure) when it is not in the tree.
    auto stateOf = [&](QAccessible::Role role, const Match& matches) {
        QAccessibleInterface* node = find(role, matches);
        EXPECT_NE(node, nullptr) << testsupport::describeAccessibleTree(*m_window);
        return node ? node->state() : QAccessible::State();
    };
    auto press = [&](QAccessible::Role role, const Match& matches, const char* what) {
        QAccessibleInterface* node = find(role, matches);
        if (!node)
            return ::testing::AssertionFailure() << what << " is not in the tree\n"
                                                 << testsupport::describeAccessibleTree(*m_window);
        if (node->state().disabled)
            return ::testing::AssertionFailure() << what << " is disabled";
        if (!testsupport::pressAccessible(node))
            return ::testing::AssertionFailure() << what << " has no default action";
        testsupport::settle(250);
        return ::testing::AssertionSuccess();
    };
    auto type = [&](const Match& field, const QString& text, const char* what) {
        QAccessibleInterface* node = find(QAccessible::EditableText, field);
        if (!node || !node->editableTextInterface() || !node->textInterface())
            return ::testing::AssertionFailure() << what << " cannot be typed into\n"
                                                 << testsupport::describeAccessibleTree(*m_window);
        node->editableTextInterface()->replaceText(0, node->textInterface()->characterCount(), text);
        testsupport::settle(60);
        return ::testing::AssertionSuccess();
    };
    const Match next = named(QStringLiteral("Continue"));

    ASSERT_EQ(m_gate->screen(), Screen::Onboarding);
    ASSERT_TRUE(press(QAccessible::CheckBox, named(QStringLiteral("Adult sites")), "the adult sites answer"));
    EXPECT_TRUE(stateOf(QAccessible::CheckBox, named(QStringLiteral("Adult sites"))).checked);
    ASSERT_TRUE(press(QAccessible::Button, next, "Continue"));

    // The slider's steps reach the answer, over the range it reports.
    QAccessibleInterface* hours = find(QAccessible::Slider, named(QStringLiteral("Hours a day")));
    ASSERT_TRUE(hours && hours->valueInterface() && hours->actionInterface());
    EXPECT_EQ(hours->valueInterface()->minimumValue().toDouble(), 0.5);
    EXPECT_EQ(hours->valueInterface()->maximumValue().toDouble(), 12.0);
    const double before = MacOnboardingDraft::shared().dailyHoursLost();
    hours->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(MacOnboardingDraft::shared().dailyHoursLost(), before + 0.5);
    ASSERT_TRUE(press(QAccessible::Button, next, "Continue"));

    ASSERT_TRUE(press(QAccessible::CheckBox, named(QStringLiteral("Steam")), "Steam"));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Use 1 app")), "Use 1 app"));
    ASSERT_TRUE(press(QAccessible::Button, next, "Continue"));
    ASSERT_TRUE(type(startsWith(QStringLiteral("e.g.")), QStringLiteral("Sleep before midnight"), "the why"));
    EXPECT_EQ(MacOnboardingDraft::shared().personalWhy(), QStringLiteral("Sleep before midnight"));
    ASSERT_TRUE(press(QAccessible::Button, next, "Continue"));
    ASSERT_TRUE(press(QAccessible::RadioButton, named(QStringLiteral("YouTube")), "YouTube"));
    ASSERT_TRUE(press(QAccessible::Button, next, "Continue"));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("See My Protection Plan")), "the last step"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_gate->screen() == Screen::MainWindow; }, 10000));

    // A quick block of a chosen length, a daily limit and a cooldown.
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Start blocking")), "Start blocking"));
    ASSERT_TRUE(press(QAccessible::PageTab, named(QStringLiteral("Rules")), "the Rules tab"));
    ASSERT_TRUE(press(QAccessible::PageTab, named(QStringLiteral("45m")), "45 minutes"));
    EXPECT_TRUE(stateOf(QAccessible::PageTab, named(QStringLiteral("45m"))).checked);
    for (const QString& picker : { QStringLiteral("Daily limit, "), QStringLiteral("Blocking cooldown, ") }) {
        QAccessibleInterface* trigger = find(QAccessible::ComboBox, startsWith(picker));
        ASSERT_NE(trigger, nullptr) << testsupport::describeAccessibleTree(*m_window);
        const QString was = trigger->text(QAccessible::Name);
        ASSERT_TRUE(testsupport::pressAccessible(trigger));
        // Any option other than the chosen one.
        QAccessibleInterface* option = nullptr;
        testsupport::waitUntil([&] {
            for (QAccessibleInterface* item : testsupport::findAllAccessible(*m_window, QAccessible::ListItem,
                     [](const QString& n) { return !n.endsWith(QLatin1String(", locked")); }))
                if (!item->state().selected && !option)
                    option = item;
            return option != nullptr;
        });
        ASSERT_NE(option, nullptr) << testsupport::describeAccessibleTree(*m_window);
        const QString chosen = option->text(QAccessible::Name);
        ASSERT_TRUE(testsupport::pressAccessible(option));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return testsupport::findAccessible(*m_window, QAccessible::ComboBox, named(picker + chosen));
        })) << was.toStdString()
            << " -> " << chosen.toStdString() << "\n"
            << testsupport::describeAccessibleTree(*m_window);
    }

    // A website on the blocklist, typed into its field and added.
    ASSERT_TRUE(press(QAccessible::PageTab, named(QStringLiteral("Focus")), "the Focus tab"));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Choose apps")), "Choose apps"));
    ASSERT_TRUE(press(QAccessible::PageTab, named(QStringLiteral("Websites")), "the Websites tab"));
    ASSERT_TRUE(type(startsWith(QStringLiteral("e.g.")), QStringLiteral("example.org"), "the website field"));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Add")), "Add"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return testsupport::findAccessible(*m_window, QAccessible::StaticText,
            [](const QString& n) { return n.contains(QLatin1String("example.org")); });
    })) << testsupport::describeAccessibleTree(*m_window);
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Back")), "the sheet's Back"));

    ASSERT_TRUE(press(QAccessible::Button, startsWith(QStringLiteral("Start Quick Block")), "Start Quick Block"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return quickBlockRunning(); }, 5000));
    const QDateTime now = platform::Clock::now();
    const auto blocks = MacProtectionEngine::shared().activeQuickBlocks(now);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_NEAR(now.secsTo(blocks.first().endDate), 45 * 60, 60);

    // The status pill says what runs; its countdown is its description.
    QAccessibleInterface* pill = find(QAccessible::Button, named(QStringLiteral("Blocking")));
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->text(QAccessible::Description).endsWith(QLatin1String(" left")));
    ASSERT_TRUE(testsupport::pressAccessible(pill));
    ASSERT_TRUE(press(QAccessible::PageTab, named(QStringLiteral("Schedules")), "the Schedules tab"));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Create custom")), "Create custom"));
    // A named schedule with its hours and a day of its own.
    ASSERT_TRUE(type(named(QStringLiteral("e.g. Morning Focus")), QStringLiteral("Evenings"), "the schedule's name"));
    for (const auto& [picker, hour] : { std::pair { QStringLiteral("From, "), QStringLiteral("7pm") },
             std::pair { QStringLiteral("Until, "), QStringLiteral("11pm") } }) {
        ASSERT_TRUE(press(QAccessible::ComboBox, startsWith(picker), "an hour picker"));
        ASSERT_TRUE(press(QAccessible::ListItem, named(hour), "an hour"));
        EXPECT_TRUE(find(QAccessible::ComboBox, named(picker + hour)))
            << testsupport::describeAccessibleTree(*m_window);
    }
    const bool saturday = stateOf(QAccessible::CheckBox, named(QStringLiteral("Saturday"))).checked;
    ASSERT_TRUE(press(QAccessible::CheckBox, named(QStringLiteral("Saturday")), "Saturday"));
    EXPECT_NE(stateOf(QAccessible::CheckBox, named(QStringLiteral("Saturday"))).checked, saturday);
    ASSERT_TRUE(press(QAccessible::CheckBox, named(QStringLiteral("Steam")), "the schedule's app"));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Save schedule")), "Save schedule"));
    EXPECT_TRUE(find(QAccessible::StaticText, named(QStringLiteral("Evenings"))));
    EXPECT_TRUE(find(QAccessible::StaticText, startsWith(QStringLiteral("7pm – 11pm"))));
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Home")), "Home"));

    // A passcode, typed twice into fields that never read it back.
    ASSERT_TRUE(press(QAccessible::PageTab, named(QStringLiteral("Settings")), "Settings"));
    ASSERT_TRUE(press(QAccessible::CheckBox, named(QStringLiteral("Passcode lock")), "Passcode lock"));
    // The sheet is read by its title.
    EXPECT_TRUE(find(QAccessible::Dialog, named(QStringLiteral("Set a passcode"))))
        << testsupport::describeAccessibleTree(*m_window);
    for (const QString& field : { QStringLiteral("New passcode (4 digits)"), QStringLiteral("Confirm passcode") }) {
        ASSERT_TRUE(type(named(field), QStringLiteral("4821"), "a passcode field"));
        QAccessibleInterface* node = find(QAccessible::EditableText, named(field));
        EXPECT_TRUE(node->state().passwordEdit);
        EXPECT_FALSE(node->textInterface()->text(0, 4).contains(QLatin1Char('4')));
    }
    // The passcode store and the window's lock, joined as the program joins them.
    auto& passcode = MacPasscodeManager::shared();
    QObject::connect(&passcode, &MacPasscodeManager::isPasscodeEnabledChanged, m_gate.get(),
        [this, &passcode] { m_gate->setPasscodeEnabled(passcode.isPasscodeEnabled()); });
    QObject::connect(&passcode, &MacPasscodeManager::isLockedChanged, m_gate.get(),
        [this, &passcode] { m_gate->setLocked(passcode.isLocked()); });
    QObject::connect(m_gate.get(), &app::WindowGate::lockedChanged, &passcode,
        [this, &passcode] { passcode.setLocked(m_gate->locked()); });
    ASSERT_TRUE(press(QAccessible::Button, named(QStringLiteral("Enable")), "Enable"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_gate->passcodeEnabled(); }, 5000))
        << testsupport::describeAccessibleTree(*m_window);
    EXPECT_TRUE(stateOf(QAccessible::CheckBox, named(QStringLiteral("Passcode lock"))).checked);

    // The screen locks (as when the user steps away); the passcode unlocks it.
    m_gate->lockIfPasscodeEnabled();
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_gate->screen() == Screen::PasscodeLock; }, 5000));
    EXPECT_TRUE(stateOf(QAccessible::Button, named(QStringLiteral("Unlock"))).disabled);
    // The fourth digit unlocks, as typed.
    ASSERT_TRUE(type(named(QStringLiteral("4-digit PIN")), QStringLiteral("4821"), "the PIN field"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_gate->screen() == Screen::MainWindow; }, 5000))
        << testsupport::describeAccessibleTree(*m_window);
    // The window that comes back holds the keyboard somewhere.
    EXPECT_TRUE(testsupport::waitUntil([&] { return keyboardHolder() != nullptr; }, 3000));

    // The tray panel is among the program's windows a screen reader lists,
    // reads like the window, and its own button closes it.
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/Shell/TrayPanelWindow.qml")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(m_state.get()) },
            { QStringLiteral("gate"), QVariant::fromValue(m_gate.get()) },
            { QStringLiteral("shell"), QVariant::fromValue(m_shell.get()) } }));
    auto* panel = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_NE(panel, nullptr) << component.errorString().toStdString();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface* panelNode = QAccessible::queryAccessibleInterface(panel);
    ASSERT_TRUE(application && panelNode);
    EXPECT_GE(application->indexOfChild(panelNode), 0);
    EXPECT_TRUE(testsupport::findAccessible(*panel, QAccessible::StaticText, [](const QString& n) {
        return n.contains(QLatin1String("days clean"));
    })) << testsupport::describeAccessibleTree(*panel);
    QAccessibleInterface* open = testsupport::findAccessible(*panel, QAccessible::Button, QStringLiteral("Open App"));
    ASSERT_NE(open, nullptr) << testsupport::describeAccessibleTree(*panel);
    ASSERT_TRUE(testsupport::pressAccessible(open));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !panel->isVisible(); }, 3000));
}

} // namespace
