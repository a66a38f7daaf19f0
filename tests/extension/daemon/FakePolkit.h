// A stand-in for polkit where none can be asked from a test: a private
// D-Bus daemon of the test's own on which this object owns
// org.freedesktop.PolicyKit1 and answers CheckAuthorization as told. The
// daemon under test reaches it as its system bus ($DBUS_SYSTEM_BUS_ADDRESS).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace testsupport {

class FakePolkit {
public:
    FakePolkit();
    ~FakePolkit();
    FakePolkit(const FakePolkit&) = delete;
    FakePolkit& operator=(const FakePolkit&) = delete;

    // Empty when it could not start.
    const std::string& busAddress() const { return m_address; }

    std::atomic<bool> authorize { false };
    // Questions are not answered while set, as a prompt nobody answers;
    // once cleared, the ones held are answered no.
    std::atomic<bool> silent { false };
    int calls() const { return m_calls.load(); }
    // The subject's pid and the action of the last question.
    pid_t lastPid() const;
    std::string lastAction() const;

private:
    // Notes the question; the answer to give.
    bool answer(pid_t pid, const std::string& action);
    void serve();
    friend struct FakePolkitHandler;

    pid_t m_busPid = -1;
    std::string m_address;
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_slot = nullptr;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_calls { 0 };
    std::vector<sd_bus_message*> m_unanswered; // serving thread only
    mutable std::mutex m_mutex;
    pid_t m_lastPid = 0;
    std::string m_lastAction;
    std::thread m_thread;
};

} // namespace testsupport
