/*
 * Runs the process in one of three roles chosen from its recorded arguments. Two roles return
 * straight from the switch, while the interface role breaks out to the last line; either way the
 * role's result becomes the exit code.
 */
#include "ProcessRole.h"
#include "RoleMain.h"

#include "ui/style/ThemeManager.h"
#include "webblock/HostsHelperMain.h"

#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins need this reference, or the linker may leave out their
// registration.
Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_FocusPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_WebsitePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_BlocklistPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_HomePlugin)

int main(int argc, char* argv[])
{
    // The theme store exists in every role, before the role is chosen.
    ThemeManager::shared();
    const QStringList arguments = app::RoleMain::recordArguments(argc, argv);
    switch (app::processRoleForArguments(arguments)) {
    case app::ProcessRole::HostsHelper:
        return webblock::runHostsHelper(argc, argv);
    case app::ProcessRole::EnforcerAgent:
        return app::RoleMain::runAgent(argc, argv);
    case app::ProcessRole::UserInterface:
        break;
    }
    return app::RoleMain::runInterface(argc, argv, arguments);
}
