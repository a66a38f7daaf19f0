#include "ProcessRole.h"

#include "platform/ProcessInfo.h"
#include "webblock/HostsHelperMain.h"
#include "enforcement/EnforcerAgentMain.h"
#include "enforcement/FocusRuntime.h"
#include "enforcement/MainWindowGuard.h"
#include "platform/EnforcerProcess.h"
#include "platform/InstallLocation.h"
#include "webblock/MacContentFilterManager.h"
#include "account/MacAppState.h"
#include "account/MacPostHog.h"
#include "account/UserManager.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QWindow>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    platform::ProcessInfo::setArguments(arguments);
    platform::EnforcerProcess::setExecutablePath(platform::InstallLocation::ownExecutable());

    switch (app::processRoleForArguments(arguments)) {
    case app::ProcessRole::HostsHelper:
        return webblock::runHostsHelper(argc, argv);
    case app::ProcessRole::EnforcerAgent:
        // The agent keeps the filter's domain list current as well.
        return enforcement::runEnforcerAgent(argc, argv, [] { webblock::MacContentFilterManager::shared(); });
    case app::ProcessRole::UserInterface:
        break;
    }

    switch (enforcement::MainWindowGuard::ensureSingleMainWindow(argc, argv)) {
    case enforcement::MainWindowGuard::Outcome::AlreadyRunning:
        return 0;
    case enforcement::MainWindowGuard::Outcome::LockUnavailable:
        std::fprintf(stderr, "quorvanel: %s; starting without the single-window check\n",
            qPrintable(enforcement::MainWindowGuard::lastError()));
        break;
    case enforcement::MainWindowGuard::Outcome::NotWindowRole:
    case enforcement::MainWindowGuard::Outcome::Primary:
        break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvanel"));
    QApplication::setOrganizationDomain(QStringLiteral("trevanholt.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.trevanholt.Quorvanel"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    application.setProperty("buildNumber", QStringLiteral(QV_BUILD_NUMBER));
    platform::quitOnTerminationSignals();

    // The shared managers, in start-up order; the window comes after them.
    enforcement::FocusRuntime::startInterfaceRuntime();
    QCoro::connect(webblock::MacContentFilterManager::shared().syncOnLaunch(), &application, [] {});
    // The account lives in the window process only; creating it connects the
    // engine's streak reset to it.
    UserManager::shared();
    // Product analytics: sends only with a configuration, else only logs.
    MacPostHog::setup();
    MacAppState appState;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] {
        MacPostHog::trackQuit(platform::UserDefaults::standard().boolForKey(
            QString::fromLatin1(MacAppState::kIntroCompletedKey)));
        enforcement::FocusRuntime::prepareInterfaceQuit();
    });

    QQmlApplicationEngine engine;
    engine.setInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(&appState) } });
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    enforcement::MainWindowGuard::installFocusObserver(&application, [&engine] {
        for (QObject* root : engine.rootObjects()) {
            if (auto* window = qobject_cast<QWindow*>(root)) {
                window->show();
                window->raise();
                window->requestActivate();
            }
        }
    });
    return application.exec();
}
