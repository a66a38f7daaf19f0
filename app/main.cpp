#include "AppIconProvider.h"
#include "NotificationManager.h"
#include "ProcessRole.h"
#include "RoleWiring.h"
#include "ShellCommands.h"
#include "StartupSequence.h"
#include "TrayIcon.h"
#include "WindowGate.h"

#include "account/MacAppState.h"
#include "account/UserManager.h"
#include "enforcement/EnforcerAgentMain.h"
#include "enforcement/MainWindowGuard.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/GraphicsDevice.h"
#include "platform/InstallLocation.h"
#include "platform/ProcessInfo.h"
#include "platform/SessionActivityMonitor.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/StartDetached.h"
#include "platform/TerminationSignals.h"
#include "ui/home/StreakShieldCache.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/style/AppIconProvider.h"
#include "ui/style/ThemeManager.h"
#include "webblock/HostsHelperMain.h"
#include "webblock/MacContentFilterManager.h"

#include <QApplication>
#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <utility>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_FocusPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_WebsitePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_BlocklistPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_HomePlugin)

namespace {
// A second launch from the launcher's "Show panel" action asks the running
// copy for its panel.
constexpr const char* kShowPanelArgument = "--show-panel";
constexpr const char* kShowPanelNotification = "com.trevanholt.Quorvanel.macShowPanel";
} // namespace

int main(int argc, char* argv[])
{
    // The theme store exists in every role, before the role is chosen.
    ThemeManager::shared();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    platform::ProcessInfo::setArguments(arguments);
    platform::EnforcerProcess::setExecutablePath(platform::InstallLocation::ownExecutable());

    switch (app::processRoleForArguments(arguments)) {
    case app::ProcessRole::HostsHelper:
        return webblock::runHostsHelper(argc, argv);
    case app::ProcessRole::EnforcerAgent:
        app::RoleWiring::wireAgent();
        // The agent keeps the filter's domain list current as well.
        return enforcement::runEnforcerAgent(argc, argv, [] { webblock::MacContentFilterManager::shared(); });
    case app::ProcessRole::UserInterface:
        break;
    }

    const bool showPanel = arguments.contains(QString::fromLatin1(kShowPanelArgument));
    switch (enforcement::MainWindowGuard::ensureSingleMainWindow(argc, argv)) {
    case enforcement::MainWindowGuard::Outcome::AlreadyRunning:
        if (showPanel) {
            QCoreApplication bus(argc, argv);
            platform::DistributedNotificationCenter::shared().post(
                QString::fromLatin1(kShowPanelNotification), QString::number(platform::ProcessInfo::pid()));
            enforcement::MainWindowGuard::postFocusMainWindow();
        }
        return 0;
    case enforcement::MainWindowGuard::Outcome::LockUnavailable:
        std::fprintf(stderr, "quorvanel: %s; starting without the single-window check\n",
            qPrintable(enforcement::MainWindowGuard::lastError()));
        break;
    case enforcement::MainWindowGuard::Outcome::NotWindowRole:
    case enforcement::MainWindowGuard::Outcome::Primary:
        break;
    }
    app::StartupSequence::record(QStringLiteral("single main window"));

    if (platform::GraphicsDevice::preferSoftwareRendering())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvanel"));
    QApplication::setOrganizationDomain(QStringLiteral("trevanholt.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.trevanholt.Quorvanel"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    // The window can close while the tray and the blocking go on.
    QApplication::setQuitOnLastWindowClosed(false);
    application.setProperty("buildNumber", QStringLiteral(QV_BUILD_NUMBER));
    platform::quitOnTerminationSignals();

    app::StartupSequence::runInterfaceStartUp();
    platform::startDetached(webblock::MacContentFilterManager::shared().syncOnLaunch(), &application);
    // The account lives in the window process only (the engine reaches it
    // through the hooks wired at start-up); a reset withdraws milestone
    // notices.
    UserManager::shared().setMilestoneNotificationCanceller(
        [] { app::NotificationManager::shared().cancelMilestoneNotifications(); });
    MacAppState appState;
    // The shield over a blocked app shows the streak even while Home is not open.
    StreakShieldCache::shared().start(&appState);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { app::StartupSequence::runInterfaceQuit(); });

    app::WindowGate gate;
    gate.attach(appState);
    gate.watch(platform::SleepWakeMonitor::shared(), platform::SessionActivityMonitor::shared());
    QObject::connect(
        &application, &QGuiApplication::applicationStateChanged, &gate, [&gate](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                gate.refreshOnBecomeActive();
        });

    // The passcode store decides whether the gate shows the lock screen; the
    // lock screen's unlock and the gate's relock flow back into it.
    auto& passcode = MacPasscodeManager::shared();
    gate.setPasscodeEnabled(passcode.isPasscodeEnabled());
    gate.setLocked(passcode.isLocked());
    QObject::connect(&passcode, &MacPasscodeManager::isPasscodeEnabledChanged, &gate,
        [&gate, &passcode] { gate.setPasscodeEnabled(passcode.isPasscodeEnabled()); });
    QObject::connect(&passcode, &MacPasscodeManager::isLockedChanged, &gate,
        [&gate, &passcode] { gate.setLocked(passcode.isLocked()); });
    QObject::connect(
        &gate, &app::WindowGate::lockedChanged, &passcode, [&gate, &passcode] { passcode.setLocked(gate.locked()); });

    // Another theme rebuilds the window's content from the gate's start.
    QObject::connect(&ThemeManager::shared(), &ThemeManager::currentThemeChanged, &gate, &app::WindowGate::startOver);

    app::ShellCommands commands;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Apps' icons by desktop id for the screens; the program's own for About.
    AppIconProvider::installOn(&engine);
    engine.addImageProvider(QStringLiteral("programicon"), new app::AppIconProvider);
    engine.setInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(&appState) },
        { QStringLiteral("gate"), QVariant::fromValue(&gate) },
        { QStringLiteral("shell"), QVariant::fromValue(&commands) } });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    commands.setMainWindow(qobject_cast<QWindow*>(engine.rootObjects().constFirst()));
    app::StartupSequence::record(QStringLiteral("main window"));
    if (auto* window = qobject_cast<QQuickWindow*>(commands.mainWindow())) {
        // The first frame on screen ends the cold start the benchmark times.
        auto shown = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [shown] {
            if (!std::exchange(*shown, true))
                app::StartupSequence::record(QStringLiteral("window shown"));
        });
    }

    app::TrayIcon tray(engine, commands,
        { { QStringLiteral("appState"), QVariant::fromValue(&appState) },
            { QStringLiteral("gate"), QVariant::fromValue(&gate) } });
    commands.setTrayIcon(&tray);
    enforcement::MainWindowGuard::installFocusObserver(&application, [&commands] { commands.focusMainWindow(); });
    QObject::connect(&platform::DistributedNotificationCenter::shared(),
        &platform::DistributedNotificationCenter::posted, &tray, [&tray](const QString& name, const QString&) {
            if (name == QLatin1String(kShowPanelNotification))
                tray.showPanel();
        });
    if (showPanel)
        QTimer::singleShot(0, &tray, &app::TrayIcon::showPanel);
    app::StartupSequence::record(QStringLiteral("tray"));
    return application.exec();
}
