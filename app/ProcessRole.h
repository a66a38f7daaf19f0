#pragma once

#include <QStringList>

namespace app {

enum class ProcessRole { HostsHelper, EnforcerAgent, UserInterface };

// A flag counts only as a whole argument; the hosts helper wins when both are given.
ProcessRole processRoleForArguments(const QStringList& arguments);

} // namespace app
