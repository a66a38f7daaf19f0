#pragma once

#include <QString>

#include <optional>

namespace webblock {

// The systemd system service that runs the hosts helper, and its
// installation (done by the helper itself, started as root through pkexec).
class HostsHelperService {
public:
    static QString unitName(); // "com.trevanholt.Quorvanel.HostsHelper.service"
    static QString defaultSocketPath(); // /run/quorvanel/hosts-helper.sock
    static QString defaultHostsPath(); // /etc/hosts
    static QString defaultUnitDirectory(); // /etc/systemd/system

    // This process's executable as an absolute path, or empty when it has
    // none; pkexec is only ever handed a program named this way.
    static QString ownExecutable();

    // The unit text with ExecStart pointing at `executable`, quoted for
    // systemd; nothing when the path cannot be written into a unit safely.
    static std::optional<QString> unitText(const QString& executable);

    // Writes the unit for `executable` into `unitDirectory`, reloads systemd
    // and enables and starts the service. Root only. A root service must not
    // run a file that an ordinary user could replace, so an executable that
    // is not safe for root (platform::InstallLocation::isSafeForRoot) is
    // refused. Sets `error` on failure.
    static bool install(const QString& executable, const QString& unitDirectory, QString* error);
};

} // namespace webblock
