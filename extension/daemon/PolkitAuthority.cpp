#include "PolkitAuthority.h"

#include "ControlServer.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace qvfilter {

namespace {

    // Long enough for a person to type a password at polkit's prompt.
    constexpr uint64_t kCallTimeoutMicroseconds = 120ULL * 1000 * 1000;
    constexpr uint32_t kAllowUserInteraction = 1;

    // Field 22 of /proc/<pid>/stat: with the pid it names one process for
    // good, where a pid alone may be reused by the time polkit looks.
    std::optional<uint64_t> processStartTime(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!std::getline(in, stat))
            return std::nullopt;
        // The command name may hold spaces and parentheses; it ends at the last ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return std::nullopt;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        // After the name: state is field 3, start time field 22.
        for (int i = 3; i <= 22; ++i) {
            if (!(fields >> field))
                return std::nullopt;
        }
        try {
            return std::stoull(field);
        } catch (...) {
            return std::nullopt;
        }
    }

    struct BusCall {
        sd_bus* bus = nullptr;
        sd_bus_message* request = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        ~BusCall()
        {
            sd_bus_error_free(&error);
            sd_bus_message_unref(reply);
            sd_bus_message_unref(request);
            sd_bus_flush_close_unref(bus);
        }
    };

} // namespace

bool PolkitAuthority::checkAuthorization(pid_t pid, uid_t uid, const std::string& action, std::string* why)
{
    const auto startTime = processStartTime(pid);
    if (!startTime) {
        *why = "the requesting process is gone";
        return false;
    }
    // A prompt may stay open for minutes: only a few requests wait for one,
    // so requests that wait never crowd out the application's own.
    const ControlServer::AdministratorWait wait;
    if (!wait.admitted()) {
        *why = "other requests already wait for an administrator";
        return false;
    }
    BusCall call;
    auto failed = [&](const char* what, int r) {
        *why = std::string(what) + ": " + (sd_bus_error_is_set(&call.error) ? call.error.message : std::strerror(-r));
        return false;
    };
    // The system bus ($DBUS_SYSTEM_BUS_ADDRESS when set).
    int r = sd_bus_open_system(&call.bus);
    if (r < 0)
        return failed("cannot reach the system bus", r);
    r = sd_bus_message_new_method_call(call.bus, &call.request, "org.freedesktop.PolicyKit1",
        "/org/freedesktop/PolicyKit1/Authority", "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
    if (r >= 0)
        r = sd_bus_message_append(call.request, "(sa{sv})", "unix-process", 3, "pid", "u", static_cast<uint32_t>(pid),
            "start-time", "t", *startTime, "uid", "i", static_cast<int32_t>(uid));
    if (r >= 0)
        r = sd_bus_message_append(call.request, "sa{ss}us", action.c_str(), 0, kAllowUserInteraction, "");
    if (r < 0)
        return failed("cannot build the polkit request", r);
    r = sd_bus_call(call.bus, call.request, kCallTimeoutMicroseconds, &call.error, &call.reply);
    if (r < 0)
        return failed("polkit did not answer", r);
    int authorized = 0;
    int challenge = 0;
    r = sd_bus_message_enter_container(call.reply, 'r', "bba{ss}");
    if (r >= 0)
        r = sd_bus_message_read(call.reply, "bb", &authorized, &challenge);
    if (r < 0)
        return failed("cannot read polkit's answer", r);
    if (!authorized)
        *why = "an administrator's authorization was not given";
    return authorized != 0;
}

} // namespace qvfilter
