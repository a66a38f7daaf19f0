#include "RoleMain.h"

#include "ProgramIconProvider.h"
#include "RoleWiring.h"
#include "ShellCommands.h"
#include "StartupSequence.h"
#include "TrayIcon.h"
#include "WindowGate.h"

#include "account/MacAppState.h"
#include "enforcement/EnforcerAgentMain.h"
#include "enforcement/MainWindowGuard.h"
#include "engine/AppIdentities.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/GraphicsDevice.h"
#include "platform/InstallLocation.h"
#include "platform/ProcessInfo.h"
#include "platform/StartDetached.h"
#include "platform/TerminationSignals.h"
#include "ui/style/AppIconProvider.h"
#include "webblock/MacContentFilterManager.h"

#include <QApplication>
#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <utility>

namespace app {
namespace {
    // A second launch from the launcher's "Show panel" action asks the running
    // copy for its panel.
    constexpr const char* kShowPanelArgument = "--show-panel";
    constexpr const char* kShowPanelNotification = "com.trevanholt.Quorvanel.macShowPanel";

    // Qt's raster engine splits every large fill across the global pool and
    // waits for the pieces: for the few hundred lines a frame of moving
    // decorations repaints, waking a thread per processor costs more than
    // the fill itself (about a fifth of the window's CPU on Home). One
    // helper thread keeps the split cheap. Nothing of ours waits on that
    // pool: outside-world waits and hashing have pools of their own.
    void keepDrawingHelpersFew() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
} // namespace

QStringList RoleMain::recordArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    platform::ProcessInfo::setArguments(arguments);
    platform::EnforcerProcess::setExecutablePath(platform::InstallLocation::ownExecutable());
    return arguments;
}

int RoleMain::runAgent(int argc, char* argv[])
{
    keepDrawingHelpersFew();
    RoleWiring::wireAgent();
    return enforcement::runEnforcerAgent(argc, argv, [] { webblock::MacContentFilterManager::shared(); });
}

int RoleMain::runInterface(int argc, char* argv[], const QStringList& arguments)
{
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
    StartupSequence::record(QStringLiteral("single main window"));
    keepDrawingHelpersFew();

    if (platform::GraphicsDevice::preferSoftwareRendering())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvanel"));
    QApplication::setOrganizationDomain(QStringLiteral("trevanholt.com"));
    QApplication::setDesktopFileName(appidentities::kOwnID);
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    // The window can close while the tray and the blocking go on.
    QApplication::setQuitOnLastWindowClosed(false);
    application.setProperty("buildNumber", QStringLiteral(QV_BUILD_NUMBER));
    platform::quitOnTerminationSignals();

    StartupSequence::runInterfaceStartUp();
    platform::startDetached(webblock::MacContentFilterManager::shared().syncOnLaunch(), &application);
    MacAppState appState;
    WindowGate gate;
    RoleWiring::wireWindow(application, gate, appState);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { StartupSequence::runInterfaceQuit(); });

    ShellCommands commands;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Apps' icons by desktop id for the screens; the program's own for About.
    AppIconProvider::installOn(&engine);
    engine.addImageProvider(QStringLiteral("programicon"), new ProgramIconProvider);
    engine.setInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(&appState) },
        { QStringLiteral("gate"), QVariant::fromValue(&gate) },
        { QStringLiteral("shell"), QVariant::fromValue(&commands) } });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    commands.setMainWindow(qobject_cast<QWindow*>(engine.rootObjects().constFirst()));
    if (commands.mainWindow())
        gate.watchMainWindow(*commands.mainWindow());
    StartupSequence::record(QStringLiteral("main window"));
    if (auto* window = qobject_cast<QQuickWindow*>(commands.mainWindow())) {
        // The first frame on screen ends the cold start the benchmark times.
        auto shown = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [shown] {
            if (!std::exchange(*shown, true))
                StartupSequence::record(QStringLiteral("window shown"));
        });
    }

    TrayIcon tray(engine, commands,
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
        QTimer::singleShot(0, &tray, &TrayIcon::showPanel);
    StartupSequence::record(QStringLiteral("tray"));
    return application.exec();
}

} // namespace app
