/*
 * Picks the process role from the command-line flags, falling back to the user interface when
 * neither flag is present.
 */
#include "ProcessRole.h"

#include "platform/ProcessInfo.h"

namespace app {

ProcessRole processRoleForArguments(const QStringList& arguments)
{
    if (arguments.contains(QString::fromLatin1(platform::ProcessInfo::kHostsHelperArgument)))
        return ProcessRole::HostsHelper;
    if (arguments.contains(QString::fromLatin1(platform::ProcessInfo::kEnforcerArgument)))
        return ProcessRole::EnforcerAgent;
    return ProcessRole::UserInterface;
}

} // namespace app
