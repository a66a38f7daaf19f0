#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Which role this process plays, read from its command line.
class ProcessInfo {
public:
    static constexpr const char* kEnforcerArgument = "--quorvanel-enforcer";
    static constexpr const char* kHostsHelperArgument = "--quorvanel-hosts-helper";

    // Set once from main(); tests may set it to play a role.
    static void setArguments(const QStringList& arguments);
    static QStringList arguments();
    static bool isEnforcerAgent();
    static bool isHostsHelper();
    static qint64 pid();
};

} // namespace platform
