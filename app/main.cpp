#include "ProcessRole.h"

#include "platform/ProcessInfo.h"
#include "webblock/HostsHelperMain.h"
#include "enforcement/EnforcerAgentMain.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QStringList>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    platform::ProcessInfo::setArguments(arguments);

    switch (app::processRoleForArguments(arguments)) {
    case app::ProcessRole::HostsHelper:
        return webblock::runHostsHelper(argc, argv);
    case app::ProcessRole::EnforcerAgent:
        return enforcement::runEnforcerAgent(argc, argv);
    case app::ProcessRole::UserInterface:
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
    return application.exec();
}
