// The test side of the control socket protocol (PROTOCOL.md).
#pragma once

#include "FilterConfiguration.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

class ControlClient {
public:
    explicit ControlClient(const std::string& socketPath);
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const std::string& bytes);
    // One reply line without its LF; empty when the connection closed.
    std::string readLine();
    std::string readBytes(size_t count);

    // Whole requests; the reply line ("OK", "ERR ...", "NONE", ...).
    std::string save(const qvfilter::FilterConfiguration& config);
    std::string load(std::optional<qvfilter::FilterConfiguration>* config);
    std::string remove();
    std::string status();

private:
    int m_fd = -1;
    std::string m_pending;
};

// Runs `work` in a child process that has become `uid` (a process of
// another user); what it returns, and the child's pid in `pid`.
std::string inChildAs(uid_t uid, const std::function<std::string()>& work, pid_t* pid = nullptr);

// STATUS through a fresh connection, as key → value (empty when no answer).
std::map<std::string, std::string> statusValues(const std::string& socketPath);

// LOAD through a fresh connection; none when nothing is saved or no answer came.
std::optional<qvfilter::FilterConfiguration> loadConfiguration(const std::string& socketPath);

// Saves through a fresh connection; "OK" on success.
std::string saveConfiguration(const std::string& socketPath, bool enabled, const std::string& domains);

} // namespace testsupport
