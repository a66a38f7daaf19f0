// Costs of app blocking: one sweep over the running processes with 500 of
// them present, and, from the moment a blocked application's window appears
// on the screen, how long until its shield is shown and until its process
// is gone (run under an X server: scripts/with-session).
#include "EventAndEndWatch.h"

#include "enforcement/FocusRuntime.h"
#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacShieldWindow.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

void BM_SweepWith500Processes(benchmark::State& state)
{
    QList<QProcess*> sleepers;
    for (int i = 0; i < 500; ++i) {
        auto* p = new QProcess;
        p->start("sleep", { "600" });
        sleepers << p;
    }
    for (auto* p : sleepers)
        p->waitForStarted();
    auto& blocker = enforcement::MacAppBlocker::shared();
    for (auto _ : state)
        blocker.enforceRunningApps();
    for (auto* p : sleepers) {
        p->kill();
        p->waitForFinished();
        delete p;
    }
}
BENCHMARK(BM_SweepWith500Processes)->Unit(benchmark::kMillisecond)->Iterations(20);

// Watches the X server on a connection of its own, from a thread of its own,
// so what it sees does not wait for the blocker, which runs on this
// process's main thread. One round at a time: it notes when the blocked
// client's window first shows up (mapped, or listed in _NET_CLIENT_LIST by
// the window manager, whichever comes first), when a shield of ours does so
// after it, and when the client's process is gone.
class WindowWatch {
public:
    using Clock = EventAndEndWatch::Clock;
    struct Round {
        std::optional<Clock::time_point> appeared, shieldShown, gone;
    };

    ~WindowWatch()
    {
        m_watch.stop();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool open()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_clientList = atom("_NET_CLIENT_LIST");
        m_wmPid = atom("_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_listed = clientList();
        xcb_flush(m_connection);
        EventAndEndWatch::Handlers handlers;
        handlers.drainBuffered = [this] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(event, Clock::now());
                std::free(event);
            }
            return !xcb_connection_has_error(m_connection);
        };
        // What turned readable is read by the next drain.
        handlers.readable = [](Clock::time_point) { return true; };
        handlers.ended = [this](Clock::time_point at) {
            std::lock_guard lock(m_mutex);
            if (!m_round.gone)
                m_round.gone = at;
        };
        return m_watch.start(xcb_get_file_descriptor(m_connection), std::move(handlers));
    }

    // Starts a new round; the client is not known by its pid yet.
    void reset()
    {
        {
            std::lock_guard lock(m_mutex);
            m_round = {};
        }
        m_watch.watch(0);
    }

    // From now on the round also waits for `pid` to end.
    void watchProcess(pid_t pid) { m_watch.watch(pid); }

    Round round() const
    {
        std::lock_guard lock(m_mutex);
        return m_round;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    QSet<xcb_window_t> clientList()
    {
        QSet<xcb_window_t> windows;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                windows.insert(v[i]);
        }
        std::free(r);
        return windows;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 256), nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return value;
    }

    enum class Kind { Other, Client, Shield };

    Kind kind(xcb_window_t window)
    {
        const QByteArray wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (wmClass.startsWith(QByteArrayLiteral("xmessage")))
            return Kind::Client;
        const QByteArray pid = property(window, m_wmPid, XCB_ATOM_CARDINAL);
        if (pid.size() == 4 && *reinterpret_cast<const quint32*>(pid.constData()) == quint32(::getpid()))
            return Kind::Shield;
        return Kind::Other;
    }

    // `window` (or the client inside that frame) has just shown up.
    void shownUp(xcb_window_t window, Clock::time_point at)
    {
        const Kind k = kind(m_frames.value(window, window));
        std::lock_guard lock(m_mutex);
        if (k == Kind::Client && !m_round.appeared)
            m_round.appeared = at;
        // A shield counts only once the window it answers has appeared.
        else if (k == Kind::Shield && m_round.appeared && !m_round.shieldShown)
            m_round.shieldShown = at;
    }

    void handle(xcb_generic_event_t* event, Clock::time_point at)
    {
        switch (event->response_type & ~0x80) {
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            m_frames.insert(e->parent, e->window);
            break;
        }
        case XCB_MAP_NOTIFY:
            shownUp(reinterpret_cast<xcb_map_notify_event_t*>(event)->window, at);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window != m_root || e->atom != m_clientList)
                break;
            const QSet<xcb_window_t> listed = clientList();
            for (xcb_window_t window : listed)
                if (!m_listed.contains(window))
                    shownUp(window, at);
            m_listed = listed;
            break;
        }
        default:
            break;
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_wmPid = XCB_ATOM_NONE;
    QSet<xcb_window_t> m_listed;
    QHash<xcb_window_t, xcb_window_t> m_frames; // frame -> client
    mutable std::mutex m_mutex;
    Round m_round;
    EventAndEndWatch m_watch;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

void printSpan(const char* name, const QList<double>& values, int rounds, const char* note)
{
    if (values.isEmpty()) {
        std::printf("%s: no measurement in %d rounds\n", name, rounds);
        return;
    }
    std::printf("%s median: %.1f ms (min %.1f, max %.1f; %lld of %d rounds%s)\n", name, median(values),
        *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()),
        qlonglong(values.size()), rounds, note);
}

// From the blocked window appearing to its shield shown and to its process
// gone, in milliseconds (medians of 10 launches).
void reportWindowToShieldAndGone(const QString& entry)
{
    const QString xmessage = QStandardPaths::findExecutable("xmessage");
    WindowWatch watch;
    if (xmessage.isEmpty() || !platform::Workspace::shared().hasWindowSystem() || !watch.open()) {
        std::printf("window-to-shield/gone: skipped (needs an X server and xmessage)\n");
        return;
    }
    using Ms = std::chrono::duration<double, std::milli>;
    constexpr int kRounds = 10;
    QList<double> toShield, toGone;
    for (int i = 0; i < kRounds; ++i) {
        watch.reset();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_ENTRY", entry);
        p.setProcessEnvironment(env);
        p.start("/bin/sh",
            { "-c",
                "export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec " + xmessage
                    + " bench" });
        if (!p.waitForStarted(5000))
            continue;
        watch.watchProcess(pid_t(p.processId()));
        const bool settled = QTest::qWaitFor(
            [&] {
                const auto r = watch.round();
                return r.gone && (r.shieldShown || !r.appeared);
            },
            5000);
        if (!settled)
            std::printf("round %d: no shield or the process still ran after 5 s\n", i + 1);
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000))
            p.kill();
        const WindowWatch::Round r = watch.round();
        if (r.appeared && r.shieldShown)
            toShield << Ms(*r.shieldShown - *r.appeared).count();
        if (r.appeared && r.gone)
            toGone << Ms(*r.gone - *r.appeared).count();
        // Blocked by its process alone, before it had a window: nothing to time.
        if (!r.appeared)
            std::printf("round %d: %s\n", i + 1,
                r.gone ? "the process was gone before its window appeared" : "the blocked window never appeared");
        // Close the shield so the next launch is a new block, not a re-front.
        for (const QString& id : enforcement::MacAppBlocker::shared().shieldIdentities())
            enforcement::MacAppBlocker::shared().closeShield(id, {});
        QTest::qWait(100);
    }
    printSpan("window-appeared-to-shield-shown", toShield, kRounds, "; target under 150 ms");
    printSpan("window-appeared-to-process-gone", toGone, kRounds, "");
}

// The first match after a change of the rules, which builds the blocked
// records again, with a thousand installed applications known (a desktop
// with many packages; flatpak and snap add theirs). The change itself is
// not timed: only what the next launch or activation pays for it.
void BM_FirstMatchAfterRuleChange(benchmark::State& state)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    auto& manager = MacBlocklistManager::shared();
    platform::RunningApplication app;
    app.pid = 4242;
    app.bundleIdentifier = QStringLiteral("org.example.Unlisted");
    app.bundleLocation = QStringLiteral("/nowhere/org.example.Unlisted.desktop");
    app.localizedName = QStringLiteral("Unlisted");
    for (auto _ : state) {
        state.PauseTiming();
        emit manager.installedAppsChanged(); // what a rescan, a list or a schedule change do
        state.ResumeTiming();
        benchmark::DoNotOptimize(blocker.matchBlockedApp(app));
    }
    state.counters["known_apps"] = double(manager.installedApps().size());
}
BENCHMARK(BM_FirstMatchAfterRuleChange)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same match while nothing changed: what every launch, activation and
// sweep pays.
void BM_MatchWhileRulesStand(benchmark::State& state)
{
    auto& blocker = enforcement::MacAppBlocker::shared();
    platform::RunningApplication app;
    app.pid = 4242;
    app.bundleIdentifier = QStringLiteral("org.example.Unlisted");
    app.bundleLocation = QStringLiteral("/nowhere/org.example.Unlisted.desktop");
    for (auto _ : state)
        benchmark::DoNotOptimize(blocker.matchBlockedApp(app));
}
BENCHMARK(BM_MatchWhileRulesStand)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home, data;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    qputenv("QUORVANEL_KEYCHAIN", "file");
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    enforcement::FocusRuntime::installBlockingHooks();
    QDir().mkpath(data.path() + "/applications");
    const QString entry = data.path() + "/applications/org.example.Bench.desktop";
    QFile f(entry);
    f.open(QIODevice::WriteOnly);
    f.write("[Desktop Entry]\nType=Application\nName=Bench\nExec=xmessage bench\n");
    f.close();
    // A thousand more installed applications, as the blocklist's scan finds them.
    QTemporaryDir installed;
    QDir().mkpath(installed.path() + "/applications");
    for (int i = 0; i < 1000; ++i) {
        QFile app(installed.path() + QStringLiteral("/applications/org.example.App%1.desktop").arg(i));
        app.open(QIODevice::WriteOnly);
        app.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nExec=app%1\n").arg(i).toUtf8());
    }
    qputenv("XDG_DATA_DIRS", (data.path() + ":" + installed.path()).toLocal8Bit());
    platform::Workspace::shared().refreshDesktopEntries();
    if (!QTest::qWaitFor([] { return MacBlocklistManager::shared().installedApps().size() > 1000; }, 30000))
        std::fprintf(stderr, "the installed applications were not scanned in time\n");
    MacProtectionEngine::shared().startQuickBlock(60, { { "org.example.Bench", "Bench", entry } }, {});
    enforcement::MacAppBlocker::shared().start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportWindowToShieldAndGone(entry);
    return 0;
}
