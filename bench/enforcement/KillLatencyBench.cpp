// How long a blocked app lives once its window maps: the real agent on a
// headless sway with two outputs, and a terminal that only its window names
// (by its app id, so the per-second sweep cannot tell what the process is)
// launched round after round. Each round is the time from sway reporting the
// window opened to the process gone; the report gives min, median and max
// over the rounds against the 150 ms target.
//
//   build/bench/enforcement/enforcement_KillLatencyBench
#include "EventAndEndWatch.h"
#include "HeadlessSway.h"

#include "engine/BlocklistApp.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Used as the number of repetitions. Each repetition runs one iteration, so every launch is a
// sample of its own and the statistics cover ten values.
constexpr int kRounds = 10;
const QString kTerminalId = QStringLiteral("org.example.Terminal");

struct Desktop {
    HeadlessSway sway;
    QProcessEnvironment environment;
};
// Borrowed from main's unique_ptr and set only while the benchmarks run, since the benchmark
// function is not handed the desktop.
Desktop* g_desktop = nullptr;

// Follows sway's window events and the terminal's end on a connection of
// its own.
class Watch {
public:
    using Clock = EventAndEndWatch::Clock;
    // The two moments come from separate sources, the socket and the process, so either may be
    // filled first. Each keeps its first value.
    struct Round {
        std::optional<Clock::time_point> opened, gone;
    };

    ~Watch()
    {
        // The thread polls and reads m_sway, so it must be joined before the descriptor is closed.
        m_watch.stop();
        if (m_sway >= 0)
            ::close(m_sway);
    }

    bool open(const QString& socketPath)
    {
        m_sway = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        // A path as long as sun_path is refused too, because the terminating zero needs a byte.
        // That zero comes from the empty initialisation above.
        if (m_sway < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(m_sway, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || !send(kSubscribe, R"(["window"])"))
            return false;
        EventAndEndWatch::Handlers handlers;
        handlers.readable = [this](Clock::time_point at) { return readMessage(at); };
        handlers.ended = [this](Clock::time_point at) {
            std::lock_guard lock(m_mutex);
            if (!m_round.gone)
                m_round.gone = at;
        };
        return m_watch.start(m_sway, std::move(handlers));
    }

    // Starts a new round that waits for `pid`'s window and end.
    void watch(pid_t pid)
    {
        {
            std::lock_guard lock(m_mutex);
            m_round = {};
            m_pid = pid;
        }
        // Comes after the reset: an end reported before it would be wiped, and the round would
        // wait for it in vain.
        m_watch.watch(pid);
    }

    Round round() const
    {
        std::lock_guard lock(m_mutex);
        return m_round;
    }

private:
    static constexpr quint32 kSubscribe = 2;
    // In the i3 IPC protocol the top bit marks an event rather than a reply, which leaves 3 for
    // window events.
    static constexpr quint32 kWindowEvent = 0x80000003;
    static constexpr char kMagic[] = "i3-ipc";
    // Leaves out the array's terminating zero, which is not sent.
    static constexpr size_t kMagicSize = 6;

    // Builds magic, payload length, type and payload into one buffer. The subscription is 6 + 8 +
    // 10 = 24 bytes, and a write that takes fewer counts as failure.
    bool send(quint32 type, const QByteArray& payload)
    {
        QByteArray message(kMagic, kMagicSize);
        const quint32 header[2] = { quint32(payload.size()), type };
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(payload);
        return ::write(m_sway, message.constData(), size_t(message.size())) == message.size();
    }

    // A stream socket may hand over a message in pieces, so this loops until `size` bytes are in.
    // It blocks meanwhile, and a closed connection or an error gives false.
    bool readExactly(char* into, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::read(m_sway, into, size);
            if (n <= 0)
                return false;
            into += n;
            size -= size_t(n);
        }
        return true;
    }

    // One whole message from sway; false when the connection ended.
    bool readMessage(Clock::time_point at)
    {
        char header[kMagicSize + 8];
        if (!readExactly(header, sizeof header) || std::memcmp(header, kMagic, kMagicSize) != 0)
            return false;
        quint32 sizeAndType[2];
        // Copied out because the two numbers start at offset 6, which is not aligned for a
        // quint32.
        std::memcpy(sizeAndType, header + kMagicSize, sizeof sizeAndType);
        QByteArray payload(qsizetype(sizeAndType[0]), Qt::Uninitialized);
        if (!readExactly(payload.data(), size_t(payload.size())))
            return false;
        // The reply to the subscription also arrives here. Its payload has been read by now, so
        // the next read starts at a message boundary.
        if (sizeAndType[1] != kWindowEvent)
            return true;
        const QJsonObject event = QJsonDocument::fromJson(payload).object();
        const qint64 pid = event.value(QLatin1String("container")).toObject().value(QLatin1String("pid")).toInteger();
        std::lock_guard lock(m_mutex);
        // The pid test drops windows of other processes.
        if (event.value(QLatin1String("change")).toString() == QLatin1String("new") && pid == m_pid && !m_round.opened)
            m_round.opened = at;
        return true;
    }

    int m_sway = -1;
    mutable std::mutex m_mutex;
    Round m_round;
    pid_t m_pid = 0;
    EventAndEndWatch m_watch;
};

// Each iteration launches foot, arms the watch with its pid, waits for both moments and reports
// the time between them. A launch that lacks either one ends in an error instead of a number.
void BM_BlockedWindowMappedToProcessGone(benchmark::State& state)
{
    Watch watch;
    if (!watch.open(g_desktop->sway.socket())) {
        state.SkipWithError("sway's window events cannot be read");
        return;
    }
    for (auto _ : state) {
        QProcess terminal;
        terminal.setProcessEnvironment(g_desktop->environment);
        terminal.start(QStringLiteral("foot"));
        if (!terminal.waitForStarted(10000)) {
            state.SkipWithError("foot did not start");
            return;
        }
        watch.watch(pid_t(terminal.processId()));
        // The moments are stamped on the watch's thread, so how often this wait polls does not
        // affect the measured time.
        const bool gone = QTest::qWaitFor([&] { return watch.round().gone.has_value(); }, 10000);
        // sway may tell of the window a moment after the process is gone.
        const bool opened = QTest::qWaitFor([&] { return watch.round().opened.has_value(); }, 2000);
        if (!gone) {
            terminal.kill();
            terminal.waitForFinished();
            state.SkipWithError("the blocked terminal was not killed within 10 s");
            return;
        }
        if (!opened) {
            state.SkipWithError("the terminal died before its window was seen");
            return;
        }
        const Watch::Round r = watch.round();
        // The end can be stamped before sway's event is read. With gone at 40 ms and opened at 42
        // ms the difference is -2 ms, which is reported as 0.
        state.SetIterationTime(std::max(0.0, std::chrono::duration<double>(*r.gone - *r.opened).count()));
        // The watch can see the end before QProcess does. Waiting lets QProcess collect the exit
        // before it is destroyed.
        terminal.waitForFinished(5000);
        // The shields settle before the next launch.
        QTest::qWait(300);
    }
}
// Manual time counts only what SetIterationTime receives, which keeps launching, waiting and
// settling out of the result.
BENCHMARK(BM_BlockedWindowMappedToProcessGone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// A desktop entry whose window (app id "foot") names the blocked app.
QString writeTerminalEntry(const QString& dataDir)
{
    QDir().mkpath(dataDir + QStringLiteral("/applications"));
    const QString path = dataDir + QStringLiteral("/applications/") + kTerminalId + QStringLiteral(".desktop");
    QFile f(path);
    // An empty path tells main that the entry could not be written.
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // Exec names a command other than foot, so StartupWMClass is what links the terminal's window
    // to this entry.
    f.write("[Desktop Entry]\nType=Application\nName=Terminal\nExec=terminal-launcher\nStartupWMClass=foot\n");
    return path;
}

} // namespace

// The order matters: the store's location is set first, then sway, the entry and the block are
// made ready, and only then does the agent start. A missing foot or sway returns 0 as a skip; a
// failed setup returns 2.
int main(int argc, char** argv)
{
    QTemporaryDir home, data;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    qputenv("QUORVANEL_KEYCHAIN", "file");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("target", "a blocked window's process gone within 150 ms of the window opening");
    if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty()) {
        std::printf("blocked-window-to-process-gone: skipped (needs foot)\n");
        return 0;
    }
    // Declared before the agent's QProcess, so sway is destroyed after it on every return path.
    auto desktop = std::make_unique<Desktop>();
    if (const QString why = desktop->sway.start(); !why.isEmpty()) {
        std::printf("blocked-window-to-process-gone: skipped (%s)\n", qPrintable(why));
        return 0;
    }
    const QString entry = writeTerminalEntry(data.path());
    if (entry.isEmpty())
        return 2;
    // An hour's quick block, in the store before the agent reads it.
    const BlocklistApp terminal { kTerminalId, QStringLiteral("Terminal"), entry };
    const MacQuickBlockSession block { QUuid::createUuid(), QDateTime::currentDateTime().addSecs(3600), { terminal.id },
        { terminal }, {} };
    platform::UserDefaults::standard().setData(
        MacProtectionEngine::kQuickSessionsKey, MacQuickBlockSession::encodeList({ block }));
    // The agent is a separate process, so the block has to be written out before it starts.
    platform::UserDefaults::standard().synchronize();

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("QUORVANEL_HOME"), home.path());
    base.insert(QStringLiteral("QV_INHERIT_HOME"), QStringLiteral("1"));
    // Replaces the inherited list instead of extending it, leaving out system directories where
    // another entry for foot could claim the window.
    base.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
    desktop->environment = desktop->sway.clientEnvironment(base);
    QProcess agent;
    agent.setProcessEnvironment(desktop->environment);
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.start(QStringLiteral(QUORVANEL_EXECUTABLE), { QStringLiteral("--quorvanel-enforcer") });
    // The agent says it sees windows once it follows the front one.
    const bool up = QTest::qWaitFor(
        [&] {
            const auto beat = platform::EnforcerProcess::readEnforcerPidFile();
            // The pid must be that of the agent just started, so a record from another process
            // does not count. Seeing windows is required because this terminal is recognised by
            // its window alone.
            return beat && beat->pid == agent.processId() && beat->seesWindows;
        },
        30000);
    if (!up) {
        std::printf("the agent did not come up:\n%s\n", agent.readAll().constData());
        agent.kill();
        agent.waitForFinished();
        return 2;
    }
    g_desktop = desktop.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_desktop = nullptr;
    // Asks the agent to quit while sway is still running, and kills it only if it has not ended
    // after 10 s.
    agent.terminate();
    if (!agent.waitForFinished(10000)) {
        agent.kill();
        agent.waitForFinished();
    }
    return 0;
}
