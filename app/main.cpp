#include "ProcessRole.h"

#include "platform/ProcessInfo.h"
#include "webblock/HostsHelperMain.h"
#include "enforcement/EnforcerAgentMain.h"
#include "enforcement/MainWindowGuard.h"
#include "platform/EnforcerProcess.h"
#include "platform/InstallLocation.h"

#include <QApplication>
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
        return enforcement::runEnforcerAgent(argc, argv);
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

    QQmlApplicationEngine engine;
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
