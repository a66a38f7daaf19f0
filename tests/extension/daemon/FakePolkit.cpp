/*
 * Starts a dbus-daemon child, joins its bus as the polkit authority and answers permission
 * questions from one background thread. The constructor sets up the connection, name and method
 * before it starts serve(); a call then goes through checkAuthorization to answer(), which records
 * it and returns the verdict the test has set. Tests steer it through atomics and read the last
 * question under a mutex, while the connection and the held messages belong to the serving thread
 * until the destructor has joined it.
 */
#include "FakePolkit.h"

#include <systemd/sd-bus.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace testsupport {

namespace {

    constexpr const char* kInterface = "org.freedesktop.PolicyKit1.Authority";

    // Starts a bus of the test's own; its address, empty on failure.
    std::string startBus(pid_t* pid)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // With --nofork the spawned pid is the daemon itself, which the destructor later signals
        // and reaps.
        std::vector<std::string> args { "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
            "--print-address=1" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string address;
        char c;
        // The daemon keeps running with its end of the pipe open, so reading stops at the newline;
        // waiting for end of file would block.
        while (rc == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(fds[0]);
        return address;
    }

} // namespace

// Declared outside the unnamed namespace so that it is the struct the class names as its friend,
// which opens answer() and m_unanswered to it.
struct FakePolkitHandler {
    static int checkAuthorization(sd_bus_message* message, void* self, sd_bus_error*)
    {
        auto* fake = static_cast<FakePolkit*>(self);
        const char* kind = nullptr;
        uint32_t pid = 0;
        int r = sd_bus_message_enter_container(message, 'r', "sa{sv}");
        if (r >= 0)
            r = sd_bus_message_read(message, "s", &kind);
        if (r >= 0)
            r = sd_bus_message_enter_container(message, 'a', "{sv}");
        while (r >= 0 && sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* key = nullptr;
            r = sd_bus_message_read(message, "s", &key);
            // A container can only be left once it is read to its end, so values under other keys
            // are skipped, not ignored.
            if (r >= 0 && std::string(key) == "pid")
                r = sd_bus_message_read(message, "v", "u", &pid);
            else if (r >= 0)
                r = sd_bus_message_skip(message, "v");
            if (r >= 0)
                r = sd_bus_message_exit_container(message);
        }
        if (r >= 0)
            r = sd_bus_message_exit_container(message);
        if (r >= 0)
            r = sd_bus_message_exit_container(message);
        const char* action = nullptr;
        if (r >= 0)
            r = sd_bus_message_read(message, "s", &action);
        if (r < 0)
            return r;
        // A subject of another kind is recorded as pid 0. Questions are recorded before silent is
        // looked at, so held ones count in calls() too.
        const bool yes = fake->answer(std::string(kind) == "unix-process" ? static_cast<pid_t>(pid) : 0, action);
        if (fake->silent) {
            // The extra reference keeps the message alive after this handler returns; serve() or
            // the destructor gives it back.
            fake->m_unanswered.push_back(sd_bus_message_ref(message));
            // A positive result tells sd-bus the call is handled, so it sends no reply and the
            // caller goes on waiting.
            return 1;
        }
        return sd_bus_reply_method_return(message, "(bba{ss})", yes ? 1 : 0, 0, 0);
    }
};

FakePolkit::FakePolkit()
{
    // Static because sd-bus keeps using the table after registration.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})", &FakePolkitHandler::checkAuthorization,
            SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    const std::string address = startBus(&m_busPid);
    // Any failed step leaves m_address empty and no thread running.
    if (address.empty() || sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0
        || sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0
        || sd_bus_request_name(m_bus, "org.freedesktop.PolicyKit1", 0) < 0
        || sd_bus_add_object_vtable(m_bus, &m_slot, "/org/freedesktop/PolicyKit1/Authority", kInterface, vtable, this)
            < 0)
        return;
    m_address = address;
    m_thread = std::thread([this] { serve(); });
}

FakePolkit::~FakePolkit()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Touched without a lock, which is right only after the join.
    for (sd_bus_message* message : m_unanswered)
        sd_bus_message_unref(message);
    sd_bus_slot_unref(m_slot);
    sd_bus_flush_close_unref(m_bus);
    // The pid stays -1 when no bus was spawned, and kill(-1) would signal every process it may
    // reach.
    if (m_busPid > 0) {
        ::kill(m_busPid, SIGTERM);
        ::waitpid(m_busPid, nullptr, 0);
    }
}

void FakePolkit::serve()
{
    while (!m_stop) {
        // Held calls are answered here, not where silent is cleared, because the connection must
        // be used from one thread.
        if (!silent && !m_unanswered.empty()) {
            for (sd_bus_message* message : m_unanswered) {
                sd_bus_reply_method_return(message, "(bba{ss})", 0, 0, 0);
                sd_bus_message_unref(message);
            }
            m_unanswered.clear();
        }
        const int r = sd_bus_process(m_bus, nullptr);
        if (r < 0)
            return;
        // Waits at most 100 ms (the value is in microseconds), so a change to m_stop or silent is
        // noticed without bus traffic.
        if (r == 0)
            sd_bus_wait(m_bus, 100 * 1000);
    }
}

bool FakePolkit::answer(pid_t pid, const std::string& action)
{
    std::lock_guard lock(m_mutex);
    m_lastPid = pid;
    m_lastAction = action;
    // Raised after the fields are set, so a test that sees the new count and then asks for
    // lastPid() gets this question or a later one.
    ++m_calls;
    return authorize.load();
}

pid_t FakePolkit::lastPid() const
{
    std::lock_guard lock(m_mutex);
    return m_lastPid;
}

// Returns a copy, since a reference would be read after the lock is gone.
std::string FakePolkit::lastAction() const
{
    std::lock_guard lock(m_mutex);
    return m_lastAction;
}

} // namespace testsupport
