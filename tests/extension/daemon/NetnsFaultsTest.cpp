// The daemon under faults and load, in a network namespace of the test's
// own: firewall tools missing, slow and refused control clients, a big list
// re-read while connections are made, and the list forms that reach it
// (internationalised names, entries with a port).
#include "NetnsFixture.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class NetnsFaultsTest : public NetnsTest {
protected:
    void SetUp() override
    {
        NetnsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        testsupport::ServerSide serverSide;
        m_servers.push_back(std::make_unique<testsupport::TestWebServer>(4, 8443));
        ASSERT_TRUE(m_servers.back()->listening());
    }

    // The daemon again, behind `prefix` (a wrapper that execs it).
    void restartDaemon(const std::vector<std::string>& prefix)
    {
        m_daemon->stop(SIGTERM);
        std::vector<std::string> args = prefix;
        for (const std::string& a : { std::string(QV_FILTER_DAEMON_PATH), std::string("--queue-num"),
                 std::string(testsupport::kQueue), std::string("--state-dir"), m_dir.file("state"),
                 std::string("--socket"), socketPath(), std::string("--domain-file"), m_dir.file("domains.txt"),
                 std::string("--seats-dir"), m_dir.file("seats") })
            args.push_back(a);
        m_daemon = std::make_unique<testsupport::DaemonProcess>(args);
        std::string error;
        ASSERT_TRUE(m_daemon->start(socketPath(), &error)) << error;
    }

    // The daemon again, with `sbin` standing in for /usr/sbin in its own
    // mount namespace.
    void restartDaemonWithTools(const std::string& sbin)
    {
        restartDaemon(
            { "/usr/bin/unshare", "--mount", "/bin/sh", "-c", "mount --bind \"$0\" /usr/sbin && exec \"$@\"", sbin });
    }

    // The firewall tools in `sbin`, as installing them puts them there;
    // `broken` names those that run but fail.
    static void installTools(const std::string& sbin, const std::vector<std::string>& broken = {})
    {
        const std::string multi = std::filesystem::canonical("/usr/sbin/iptables").string();
        std::filesystem::copy_file(multi, sbin + "/xtables-multi", std::filesystem::copy_options::skip_existing);
        for (const std::string name : { "iptables", "iptables-restore", "ip6tables", "ip6tables-restore" }) {
            const std::string path = sbin + "/" + name;
            std::filesystem::remove(path);
            if (std::find(broken.begin(), broken.end(), name) == broken.end()) {
                std::filesystem::create_symlink("/usr/sbin/xtables-multi", path);
                continue;
            }
            std::ofstream(path) << "#!/bin/sh\necho \"$0: table is busy\" >&2\nexit 4\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
    }

    bool reached(const std::string& host, const std::string& port = "443", int family = 4)
    {
        const bool tls = port == "443";
        const std::string address
            = family == 4 ? testsupport::serverAddress(4) : "[" + testsupport::serverAddress(6) + "]";
        const auto run = testsupport::runClient({ qvfilter::CommandRunner::findProgram("curl"), "-sk", "-o",
            "/dev/null", "-w", "%{http_code}", "--max-time", "5", "--resolve", host + ":" + port + ":" + address,
            (tls ? "https://" : "http://") + host + ":" + port + "/" });
        return run.exitCode == 0 && run.output == "200";
    }

    // Waits until STATUS satisfies `done`, for at most `limit`.
    bool waitForStatus(
        const std::function<bool(std::map<std::string, std::string>&)>& done, std::chrono::milliseconds limit)
    {
        const auto start = Clock::now();
        while (Clock::now() - start < limit) {
            auto values = status();
            if (done(values))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

// One plain HTTP request on a fresh connection; its time in ms, -1 when it
// failed.
long long timedRequest(const std::string& host)
{
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    ::inet_pton(AF_INET, testsupport::serverAddress(4).c_str(), &a.sin_addr);
    timeval timeout { 5, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    char reply[64] = {};
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())
        && ::recv(fd, reply, sizeof reply - 1, 0) > 0 && std::string(reply).find(" 200 ") != std::string::npos;
    ::close(fd);
    return ok ? msSince(start) : -1;
}

} // namespace

// Firewall tools missing (an empty /usr/sbin in the daemon's own mount
// namespace): the save says so, STATUS shows no rules and why, the failure
// is logged once however often the daemon retries, and the rules come up
// by themselves once the tools are there.
TEST_F(NetnsFaultsTest, RulesThatCannotBeInstalledAreReportedAndRetried)
{
    const std::string sbin = m_dir.file("sbin");
    ::mkdir(sbin.c_str(), 0755);
    restartDaemonWithTools(sbin);
    EXPECT_NE(
        testsupport::saveConfiguration(socketPath(), true, "configured.example\n").find("ERR"), std::string::npos);
    auto values = status();
    EXPECT_EQ(values["filtering"], "1");
    EXPECT_EQ(values["rules"], "0");
    EXPECT_EQ(values["rulesProblem"], "tools-missing");
    EXPECT_TRUE(reached("blocked.example")) << "nothing can be blocked without rules";

    std::this_thread::sleep_for(7s); // two retries
    EXPECT_NE(
        testsupport::saveConfiguration(socketPath(), true, "configured.example\n").find("ERR"), std::string::npos);
    EXPECT_EQ(countOf(m_daemon->log(), "Firewall rules not installed"), 1u) << m_daemon->log();

    // The tools appear (as after installing them): the next retry succeeds.
    installTools(sbin);
    EXPECT_TRUE(waitForStatus([](auto& v) { return v["rules"] == "1"; }, 6s)) << m_daemon->log();
    EXPECT_EQ(status()["rulesProblem"], "none");
    EXPECT_FALSE(reached("blocked.example"));
    EXPECT_FALSE(reached("configured.example"));
    EXPECT_TRUE(reached("allowed.example"));
}

// One family's rules failing to go in (its restore tool refuses them): the
// other family is still filtered, but neither the save nor STATUS calls the
// rules installed, the failure names the family, and the daemon keeps trying
// until both are in.
TEST_F(NetnsFaultsTest, HalfInstalledRulesAreReportedAndRetried)
{
    for (int failing : { 6, 4 }) {
        const int working = failing == 4 ? 6 : 4;
        SCOPED_TRACE("IPv" + std::to_string(failing) + " failing");
        const std::string sbin = m_dir.file("sbin" + std::to_string(failing));
        ::mkdir(sbin.c_str(), 0755);
        installTools(sbin, { failing == 4 ? "iptables-restore" : "ip6tables-restore" });
        restartDaemonWithTools(sbin);
        const std::string reply = testsupport::saveConfiguration(socketPath(), true, "configured.example\n");
        EXPECT_NE(reply.find("ERR"), std::string::npos) << reply;
        EXPECT_NE(reply.find("IPv" + std::to_string(failing)), std::string::npos) << reply;
        auto values = status();
        EXPECT_EQ(values["rules"], "0");
        EXPECT_EQ(values["rulesProblem"], "install-failed");
        EXPECT_FALSE(reached("blocked.example", "443", working));
        EXPECT_NE(m_daemon->log().find("not installed for IPv" + std::to_string(failing)), std::string::npos)
            << m_daemon->log();

        installTools(sbin);
        EXPECT_TRUE(waitForStatus([](auto& v) { return v["rules"] == "1"; }, 6s)) << m_daemon->log();
        EXPECT_EQ(status()["rulesProblem"], "none");
        for (int family : { 4, 6 }) {
            EXPECT_FALSE(reached("blocked.example", "443", family)) << family;
            EXPECT_TRUE(reached("allowed.example", "443", family)) << family;
        }
    }
}

// A client that trickles a byte now and then, or says nothing, neither
// delays anyone else nor keeps its connection beyond the request time.
TEST_F(NetnsFaultsTest, SlowClientsDelayNobody)
{
    testsupport::ControlClient silent(socketPath());
    testsupport::ControlClient slow(socketPath());
    ASSERT_TRUE(silent.connected() && slow.connected());
    std::atomic<bool> stop { false };
    std::thread trickle([&] {
        const std::string request = "STATUS                                  \n";
        for (size_t i = 0; i < request.size() && !stop; ++i) {
            slow.send(request.substr(i, 1));
            std::this_thread::sleep_for(500ms);
        }
    });
    // Each answer comes while the others hold their connections (a client
    // waits 10 s for one).
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(status()["queue"], testsupport::kQueue);
        std::this_thread::sleep_for(300ms);
    }
    // The trickling request cannot be whole within its time: it is cut.
    EXPECT_EQ(slow.readLine(), "");
    EXPECT_EQ(silent.readLine(), "");
    stop = true;
    trickle.join();
}

// Anyone may connect; a connect loop of a refused user must not fill the log.
TEST_F(NetnsFaultsTest, RefusedConnectionsAreLoggedSparingly)
{
    ::chmod(m_dir.path().c_str(), 0755);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        for (int i = 0; i < 300; ++i) {
            testsupport::ControlClient client(socketPath());
            if (client.readLine() != "ERR peer not allowed")
                ::_exit(4);
        }
        ::_exit(0);
    }
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    ASSERT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << exitStatus;
    EXPECT_EQ(status()["queue"], testsupport::kQueue);
    EXPECT_LE(countOf(m_daemon->log(), "Control connection refused"), 5u) << m_daemon->log();
}

// A power cut after a save must bring that save back: the folder that holds
// the renamed file is synced after the rename.
TEST_F(NetnsFaultsTest, SavedConfigurationFolderIsSyncedAfterTheRename)
{
    const std::string strace = qvfilter::CommandRunner::findProgram("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed";
    const std::string trace = m_dir.file("trace");
    restartDaemon({ strace, "-f", "-y", "-qq", "-e", "trace=rename,fsync", "-o", trace });
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, "configured.example\n"), "OK");
    // strace outlives a signal sent to it; the daemon (its child) is stopped.
    std::ifstream children(
        "/proc/" + std::to_string(m_daemon->pid()) + "/task/" + std::to_string(m_daemon->pid()) + "/children");
    pid_t daemon = 0;
    ASSERT_TRUE(children >> daemon);
    ::kill(daemon, SIGTERM);
    EXPECT_EQ(m_daemon->stop(0), 0);
    std::ifstream in(trace);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t rename = text.find("configuration.tmp");
    ASSERT_NE(rename, std::string::npos) << text;
    EXPECT_NE(text.find("fsync(", rename), std::string::npos) << text;
    EXPECT_NE(text.find("<" + m_dir.file("state") + ">", rename), std::string::npos) << "the folder itself is synced\n"
                                                                                     << text;
}

// A list of a million names rewritten every 0.2 s: connections keep being
// answered (the re-reading happens off the packet thread), and the newest
// list is in force once the writes stop. The worst connection time is
// recorded for the log, not judged: speed is a benchmark's business.
TEST_F(NetnsFaultsTest, BigListReloadStallsNoConnection)
{
    std::string big;
    for (int i = 0; i < 1'000'000; ++i)
        big += "listed" + std::to_string(i) + ".example\n";
    m_dir.write("domains.txt", big + "blocked.example\n");
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, ""), "OK");
    ASSERT_TRUE(waitForStatus([](auto& v) { return v["fileDomains"] == "1000001"; }, 10s));

    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int round = 0; !stop; ++round) {
            m_dir.write("domains.txt", big + "round" + std::to_string(round) + ".example\n");
            std::this_thread::sleep_for(200ms);
        }
    });
    long long worst = 0;
    int made = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < 4s) {
        const long long ms = timedRequest("allowed.example");
        EXPECT_GE(ms, 0);
        worst = std::max(worst, ms);
        ++made;
    }
    stop = true;
    writer.join();
    m_dir.write("domains.txt", big + "last.example\n");
    RecordProperty("connections", made);
    RecordProperty("worst_connection_ms", static_cast<int>(worst));
    EXPECT_TRUE(waitForStatus([this](auto&) { return timedRequest("last.example") < 0; }, 10s));
    EXPECT_GE(timedRequest("blocked.example"), 0) << "no longer listed";
}

// A list change as the application makes it (the domain file written anew,
// then one SAVE of the same text, the filter left on): a site listed before
// and after is never answered meanwhile, and the site added is dropped as
// soon as the SAVE is answered, whether the file watcher or the SAVE reads
// the new list first.
TEST_F(NetnsFaultsTest, ListedSiteStaysDroppedThroughListChanges)
{
    std::string list;
    for (int i = 0; i < 1'000'000; ++i)
        list += "listed" + std::to_string(i) + ".example\n";
    list += "kept.example\n";
    m_dir.write("domains.txt", list);
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, list), "OK");
    ASSERT_LT(timedRequest("kept.example"), 0);

    std::atomic<bool> stop { false };
    std::atomic<int> asked { 0 };
    std::atomic<int> answered { 0 };
    std::thread client([&] {
        while (!stop) {
            ++asked;
            answered += timedRequest("kept.example") >= 0;
        }
    });
    for (int round = 0; round < 6; ++round) {
        const std::string added = "added" + std::to_string(round) + ".example";
        EXPECT_GE(timedRequest(added), 0) << added << " is not listed yet";
        const std::string text = list + added + "\n";
        // Every other round the watcher has read the file before the SAVE comes.
        if (round % 2 == 1)
            writeDomainFile(text);
        else
            m_dir.write("domains.txt", text);
        ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, text), "OK");
        EXPECT_LT(timedRequest(added), 0) << added << " is in use once the SAVE is answered";
    }
    stop = true;
    client.join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(answered.load(), 0) << "the listed site was answered " << answered << " of " << asked << " times";
}

// Internationalised entries match the A-labels clients send; an entry with
// a port blocks its host on that port only (and that port is queued).
TEST_F(NetnsFaultsTest, InternationalAndPortEntries)
{
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true,
                  "B\xC3\xBC"
                  "cher.example\nported.example:8443\n"),
        "OK");
    EXPECT_NE(testsupport::firewallRules(4).find("8443"), std::string::npos) << testsupport::firewallRules(4);
    EXPECT_FALSE(reached("xn--bcher-kva.example"));
    EXPECT_FALSE(reached("www.xn--bcher-kva.example"));
    EXPECT_FALSE(reached("ported.example", "8443"));
    EXPECT_FALSE(reached("www.ported.example", "8443"));
    EXPECT_TRUE(reached("ported.example", "80"));
    EXPECT_TRUE(reached("ported.example"));
    EXPECT_TRUE(reached("other.example", "8443"));
    // The port leaves the rules with the last entry naming it.
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, "ported.example\n"), "OK");
    EXPECT_EQ(testsupport::firewallRules(4).find("8443"), std::string::npos) << testsupport::firewallRules(4);
}
