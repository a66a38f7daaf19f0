#include "FilterDataProvider.h"

#include "CapturedStderr.h"
#include "Logger.h"
#include "TempDirectory.h"
#include "TestPackets.h"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvfilter;
using testsupport::TempDirectory;

namespace {

class ProviderTest : public ::testing::Test {
protected:
    ProviderTest()
        : m_provider([this] {
            return std::vector<FilterDataProvider::ListPlace> { { m_dir.file("domains.txt"), { ::getuid() } } };
        })
    {
    }

    FilterFlow socketFlow(
        FilterFlow::SocketType type, const std::string& port, const std::string& address = "127.0.0.1")
    {
        FilterFlow flow;
        flow.identifier = m_nextId++;
        flow.socketType = type;
        flow.endpointHostname = address;
        flow.endpointPort = port;
        return flow;
    }

    // Runs a flow the way the packet layer does: new flow, then its bytes.
    bool tcpFlowDropped(const Bytes& bytes)
    {
        const FilterFlow flow = socketFlow(FilterFlow::SocketType::stream, "443");
        const NewFlowVerdict first = m_provider.handleNewFlow(flow);
        if (first != NewFlowVerdict::filterOutbound)
            return first == NewFlowVerdict::drop;
        return m_provider.handleOutboundData(flow, 0, bytes) == DataVerdict::drop;
    }

    TempDirectory m_dir;
    FilterDataProvider m_provider;
    uint64_t m_nextId = 1;
};

} // namespace

TEST_F(ProviderTest, ParentDomainMatching)
{
    m_dir.write("domains.txt", "example.com\ncom\nlisted.with.dot.\n");
    m_provider.reloadLists(true);
    for (const char* blocked : { "example.com", "shop.example.com", "a.b.example.com" })
        EXPECT_TRUE(m_provider.isBlocked(blocked)) << blocked;
    for (const char* allowed :
        { "notexample.com", "example.com.example.net", "com", "other.com", "listed.with.dot", "x.listed.with.dot" })
        EXPECT_FALSE(m_provider.isBlocked(allowed)) << allowed;
}

TEST_F(ProviderTest, OddHostsMatchOnlyWhatTheWalkLooksUp)
{
    m_provider.setConfiguredDomainsText(".com\nb..com\nexample.com.\n");
    const std::pair<const char*, bool> cases[] = {
        { ".com", true },
        { "x.com", false },
        { "a.b..com", true },
        { "b..com", true },
        { "..com", true },
        { "com", false },
        { "example.com.", true },
        { "www.example.com.", true },
        { "example.com", false },
        { "", false },
        { ".", false },
    };
    for (const auto& [host, blocked] : cases)
        EXPECT_EQ(m_provider.isBlocked(host), blocked) << host;
    std::string deep = "example.com";
    for (int i = 0; i < 40; ++i)
        deep = "l" + std::to_string(i) + "." + deep;
    m_provider.setConfiguredDomainsText("example.com\n");
    EXPECT_TRUE(m_provider.isBlocked(deep));
    EXPECT_FALSE(m_provider.isBlocked("x" + deep.substr(0, deep.size() - 4) + ".net"));
}

TEST_F(ProviderTest, SameTextInBothPlacesStaysRightWhenOneChanges)
{
    const std::string text = "one.example\ntwo.example\n";
    m_dir.write("domains.txt", text);
    m_provider.setConfiguredDomainsText(text);
    m_provider.reloadLists(true);
    EXPECT_TRUE(m_provider.isBlocked("one.example"));
    m_provider.setConfiguredDomainsText("three.example\n");
    EXPECT_TRUE(m_provider.isBlocked("two.example")) << "the file still lists it";
    EXPECT_TRUE(m_provider.isBlocked("three.example"));
    m_dir.write("domains.txt", "three.example\n");
    m_provider.reloadLists(false);
    EXPECT_FALSE(m_provider.isBlocked("one.example"));
    EXPECT_TRUE(m_provider.isBlocked("three.example"));
    EXPECT_EQ(m_provider.fileDomainCount(), 1u);
    EXPECT_EQ(m_provider.configuredDomainCount(), 1u);
    // As long as the configuration's text but not the same.
    m_dir.write("domains.txt", "threx.example\n");
    m_provider.reloadLists(true);
    EXPECT_TRUE(m_provider.isBlocked("threx.example"));
    EXPECT_TRUE(m_provider.isBlocked("three.example"));
    // Back to the configuration's text with no save in between.
    m_dir.write("domains.txt", "three.example\n");
    m_provider.reloadLists(true);
    EXPECT_FALSE(m_provider.isBlocked("threx.example"));
    EXPECT_TRUE(m_provider.isBlocked("three.example"));
    EXPECT_EQ(m_provider.fileDomainCount(), 1u);
}

TEST_F(ProviderTest, AFileComparedWithTheTextAtHandIsSharedOnlyWhenEveryByteMatches)
{
    // Past one read piece, so the difference may lie in any of them.
    std::string text;
    for (int i = 0; text.size() < 1536 * 1024; ++i)
        text += "name" + std::to_string(i) + ".example\n";
    const std::string last = "last1.example\n";
    text += last;
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    struct Case {
        const char* what;
        size_t at; // where a byte of the file differs; npos: none
    } cases[] = {
        { "the same bytes", std::string::npos },
        { "one byte off in the first piece", 0 },
        { "one byte off in the last piece", text.size() - last.size() + 6 },
    };
    std::string other = "other.example\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = text;
        if (c.at != std::string::npos)
            file[c.at] = 'q';
        // Another configuration first, so the next one is new since the
        // file was last read.
        m_provider.setConfiguredDomainsText(other);
        other.insert(0, "x");
        m_provider.reloadLists(true);
        ASSERT_TRUE(m_provider.setConfiguredDomainsText(text));
        m_dir.write("domains.txt", file);
        m_provider.reloadLists(true, text);
        EXPECT_EQ(m_provider.fileDomainCount(), lines);
        EXPECT_TRUE(m_provider.isBlocked("last1.example"));
        if (c.at == 0) {
            EXPECT_TRUE(m_provider.isBlocked("qame0.example")) << "the file's own names";
        }
        if (c.at == text.size() - last.size() + 6) {
            EXPECT_TRUE(m_provider.isBlocked("last1.qxample"));
        }
    }
}

TEST_F(ProviderTest, TheListCheckedForDroppedNamesServesOnlyASaveOfTheSameText)
{
    m_provider.setConfiguredDomainsText("one.example\ntwo.example\n");
    EXPECT_TRUE(m_provider.dropsConfiguredNames("one.example\n"));
    m_provider.setConfiguredDomainsText("one.example\n");
    EXPECT_FALSE(m_provider.isBlocked("two.example"));
    EXPECT_FALSE(m_provider.dropsConfiguredNames("one.example\nthree.example\n"));
    // Another text saved after the check gets its own list.
    m_provider.setConfiguredDomainsText("four.example\n");
    EXPECT_FALSE(m_provider.isBlocked("three.example"));
    EXPECT_TRUE(m_provider.isBlocked("four.example"));
}

TEST_F(ProviderTest, AHeldListLosesNoNameToItsTextOrItsFile)
{
    m_provider.setConfiguredDomainsText("one.example\nbücher.example\nport.example:8443\n");
    // Read as the filter reads names: letter case, A-labels, ports.
    const struct {
        const char* text;
        bool drops;
    } texts[] = {
        { "one.example\nbücher.example\nport.example:8443\n", false },
        { "ONE.example\r\nxn--bcher-kva.example\nport.example:8443\nnew.example\n", false },
        { "one.example\nport.example:8443\n", true },
        { "one.example\nbücher.example\nport.example\n", true },
        { "", true },
    };
    for (const auto& t : texts)
        EXPECT_EQ(m_provider.dropsConfiguredNames(t.text), t.drops) << t.text;

    // While the list is held, the file's names stay until the hold ends.
    m_dir.write("domains.txt", "file.example\nother.example\n");
    m_provider.reloadLists(true);
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_provider.keepFileNamesUntil(now + 60);
    m_dir.write("domains.txt", "other.example\nadded.example\n");
    m_provider.reloadLists(true);
    EXPECT_TRUE(m_provider.isBlocked("file.example"));
    EXPECT_TRUE(m_provider.isBlocked("added.example"));
    EXPECT_EQ(m_provider.fileDomainCount(), 3u);
    EXPECT_EQ(m_provider.takeLostFileNames(), "file.example\n");
    EXPECT_EQ(m_provider.takeLostFileNames(), "");
    m_provider.keepFileNamesUntil(now - 1);
    m_provider.reloadLists(true);
    EXPECT_FALSE(m_provider.isBlocked("file.example"));
    EXPECT_EQ(m_provider.fileDomainCount(), 2u);
}

TEST_F(ProviderTest, BothListsEmptyAllowsWithoutPeeking)
{
    m_dir.write("domains.txt", "# nothing here\n");
    EXPECT_EQ(m_provider.handleNewFlow(socketFlow(FilterFlow::SocketType::stream, "443")), NewFlowVerdict::allow);
    EXPECT_EQ(m_provider.handleNewFlow(socketFlow(FilterFlow::SocketType::datagram, "443")), NewFlowVerdict::allow);
    EXPECT_EQ(m_provider.counters().peekedFlows, 0u);
    EXPECT_EQ(m_provider.counters().newFlows, 2u);
}

TEST_F(ProviderTest, WhichFlowsArePeeked)
{
    m_provider.setConfiguredDomainsText("blocked.example\n");
    struct Case {
        FilterFlow::SocketType type;
        std::optional<std::string> port;
        bool peeked;
    };
    const Case cases[] = {
        { FilterFlow::SocketType::stream, "443", true },
        { FilterFlow::SocketType::stream, "80", true },
        { FilterFlow::SocketType::stream, "+443", true },
        { FilterFlow::SocketType::stream, "22", true },
        { FilterFlow::SocketType::stream, "8443", true },
        { FilterFlow::SocketType::stream, std::nullopt, true },
        { FilterFlow::SocketType::stream, "", true },
        { FilterFlow::SocketType::stream, "http", true },
        { FilterFlow::SocketType::datagram, "443", true },
        { FilterFlow::SocketType::datagram, "80", false },
        { FilterFlow::SocketType::other, "443", false },
    };
    for (const auto& c : cases) {
        FilterFlow flow = socketFlow(c.type, "");
        flow.endpointPort = c.port;
        EXPECT_EQ(m_provider.handleNewFlow(flow), c.peeked ? NewFlowVerdict::filterOutbound : NewFlowVerdict::allow)
            << (c.port ? *c.port : "<none>");
    }
    // An IPv6 literal has no host either, so it is peeked too.
    EXPECT_EQ(m_provider.handleNewFlow(socketFlow(FilterFlow::SocketType::stream, "443", "::1")),
        NewFlowVerdict::filterOutbound);
}

TEST_F(ProviderTest, HostCarriedByTheFlowDecidesAtOnce)
{
    m_provider.setConfiguredDomainsText("blocked.example\n");
    FilterFlow flow = socketFlow(FilterFlow::SocketType::stream, "443");
    flow.urlHost = " Shop.Blocked.EXAMPLE. ";
    EXPECT_EQ(m_provider.handleNewFlow(flow), NewFlowVerdict::drop);
    flow.urlHost.reset();
    flow.remoteHostname = "allowed.example";
    EXPECT_EQ(m_provider.handleNewFlow(flow), NewFlowVerdict::allow);
}

TEST_F(ProviderTest, ReadsHostsFromTlsHttpAndQuic)
{
    m_dir.write("domains.txt", "blocked.example\n");
    m_provider.reloadLists(false);
    m_provider.setConfiguredDomainsText("configured.example\n");
    EXPECT_TRUE(tcpFlowDropped(testsupport::tlsClientHello("www.blocked.example")));
    EXPECT_TRUE(tcpFlowDropped(testsupport::tlsClientHello("CONFIGURED.example")));
    EXPECT_FALSE(tcpFlowDropped(testsupport::tlsClientHello("allowed.example")));
    EXPECT_TRUE(tcpFlowDropped(testsupport::httpRequest("Blocked.Example", 8080)));
    EXPECT_FALSE(tcpFlowDropped(testsupport::httpRequest("notblocked.example")));
    const std::string banner = "SSH-2.0-OpenSSH_9.2\r\n";
    EXPECT_FALSE(tcpFlowDropped(Bytes(banner.begin(), banner.end())));
    // The absolute form of a name (one trailing dot) names the same host.
    EXPECT_TRUE(tcpFlowDropped(testsupport::tlsClientHello("www.blocked.example.")));
    EXPECT_TRUE(tcpFlowDropped(testsupport::httpRequest("blocked.example.")));
    EXPECT_FALSE(tcpFlowDropped(testsupport::httpRequest("blocked.example..")));

    for (const auto& [name, dropped] : { std::pair { "a.blocked.example", true }, { "allowed.example", false } }) {
        const FilterFlow udp = socketFlow(FilterFlow::SocketType::datagram, "443");
        ASSERT_EQ(m_provider.handleNewFlow(udp), NewFlowVerdict::filterOutbound);
        EXPECT_EQ(m_provider.handleOutboundData(udp, 0, testsupport::quicInitial(name)),
            dropped ? DataVerdict::drop : DataVerdict::allow);
    }
    const FilterFlow udp = socketFlow(FilterFlow::SocketType::datagram, "443");
    EXPECT_EQ(m_provider.handleOutboundData(udp, 0, Bytes(1200, 0x40)), DataVerdict::allow);
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);
    EXPECT_EQ(m_provider.counters().droppedFlows, 6u);
}

TEST_F(ProviderTest, ClientHelloOverSeveralCallsAndGaps)
{
    m_provider.setConfiguredDomainsText("blocked.example\n");
    const Bytes hello = testsupport::tlsClientHello("blocked.example", 3000);
    const FilterFlow flow = socketFlow(FilterFlow::SocketType::stream, "443");
    const ByteView all(hello);
    EXPECT_EQ(m_provider.handleOutboundData(flow, 0, all.first(1400)), DataVerdict::needMore);
    // A resent segment inside what is held changes nothing.
    EXPECT_EQ(m_provider.handleOutboundData(flow, 100, all.subspan(100, 500)), DataVerdict::needMore);
    EXPECT_EQ(m_provider.handleOutboundData(flow, 1400, all.subspan(1400, 1400)), DataVerdict::needMore);
    EXPECT_EQ(m_provider.handleOutboundData(flow, 2800, all.subspan(2800)), DataVerdict::drop);
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);

    // A gap in the offsets (a lost segment, bytes forgotten while waiting):
    // the host may have been in what is missing, so the flow is reset.
    const FilterFlow gapped = socketFlow(FilterFlow::SocketType::stream, "443");
    EXPECT_EQ(m_provider.handleOutboundData(gapped, 0, all.first(1400)), DataVerdict::needMore);
    EXPECT_EQ(m_provider.handleOutboundData(gapped, 2800, all.subspan(2800)), DataVerdict::drop);
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);
    EXPECT_EQ(m_provider.counters().resetFlows, 1u);

    // A resent segment that starts inside what is held but runs past it
    // (segments merged when sent again): its new bytes reach the server,
    // so they are read, not passed as already seen.
    const FilterFlow merged = socketFlow(FilterFlow::SocketType::stream, "443");
    EXPECT_EQ(m_provider.handleOutboundData(merged, 0, all.first(1400)), DataVerdict::needMore);
    EXPECT_EQ(m_provider.handleOutboundData(merged, 1000, all.subspan(1000)), DataVerdict::drop);
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);

    // The first segment sent again with fewer bytes (a retransmission cut
    // to a smaller segment size) keeps what is held, so the bytes after it
    // follow on with no gap and the allowed host passes.
    const Bytes allowedHello = testsupport::tlsClientHello("allowed.example", 3000);
    const ByteView allowed(allowedHello);
    const FilterFlow resent = socketFlow(FilterFlow::SocketType::stream, "443");
    EXPECT_EQ(m_provider.handleOutboundData(resent, 0, allowed.first(1400)), DataVerdict::needMore);
    EXPECT_EQ(m_provider.handleOutboundData(resent, 0, allowed.first(536)), DataVerdict::needMore);
    EXPECT_EQ(m_provider.handleOutboundData(resent, 1400, allowed.subspan(1400)), DataVerdict::allow);
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);
    EXPECT_EQ(m_provider.counters().resetFlows, 1u);
}

// A flow whose first bytes never reached the reader is judged on what is
// read when that names a host, and reset when it cannot be read.
TEST_F(ProviderTest, FlowWhoseStartWasNotReadIsResetUnlessReadable)
{
    m_provider.setConfiguredDomainsText("blocked.example\n");
    const std::string request = "GET / HTTP/1.1\r\nHost: blocked.example\r\n\r\n";
    const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    struct Case {
        const char* name;
        Bytes bytes;
        bool startUnread;
        DataVerdict expected;
    };
    const Case cases[] = {
        { "rest of a request", text(request.substr(18)), true, DataVerdict::drop },
        { "rest of a request, start read", text(request.substr(18)), false, DataVerdict::allow },
        { "whole listed hello", testsupport::tlsClientHello("blocked.example"), true, DataVerdict::drop },
        { "whole other hello", testsupport::tlsClientHello("allowed.example"), true, DataVerdict::allow },
        { "whole other request", testsupport::httpRequest("allowed.example"), true, DataVerdict::allow },
    };
    for (const Case& c : cases) {
        FilterFlow flow = socketFlow(FilterFlow::SocketType::stream, "80");
        flow.startUnread = c.startUnread;
        ASSERT_EQ(m_provider.handleNewFlow(flow), NewFlowVerdict::filterOutbound);
        EXPECT_EQ(m_provider.handleOutboundData(flow, 0, c.bytes), c.expected) << c.name;
    }
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);
}

TEST_F(ProviderTest, StreamsThatRunPastTheReadersBoundsAreReset)
{
    m_provider.setConfiguredDomainsText("blocked.example\n");
    // Feeds the bytes in 2048-byte pieces, padded with fill, until a
    // verdict; the verdict and the bytes it took.
    auto feed = [&](Bytes bytes, uint8_t fill) {
        const FilterFlow flow = socketFlow(FilterFlow::SocketType::stream, "8443");
        uint64_t offset = 0;
        DataVerdict verdict = DataVerdict::needMore;
        while (verdict == DataVerdict::needMore && offset < 400000) {
            Bytes chunk(bytes.begin() + std::ptrdiff_t(std::min<size_t>(offset, bytes.size())),
                bytes.begin() + std::ptrdiff_t(std::min<size_t>(offset + 2048, bytes.size())));
            chunk.resize(2048, fill);
            verdict = m_provider.handleOutboundData(flow, offset, chunk);
            offset += chunk.size();
        }
        return std::pair { verdict, offset };
    };
    // A ClientHello in 1-byte records, as a TLS server takes it: more
    // than the held bytes before it is whole.
    Bytes tinyRecords;
    for (uint8_t b : testsupport::tlsClientHelloMessage("blocked.example", 30000))
        tinyRecords.insert(tinyRecords.end(), { 22, 3, 1, 0, 1, b });
    const std::string start = "GET / HTTP/1.1\r\nX-Long: ";
    const std::string h2c = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    Bytes unknownFrames(h2c.begin(), h2c.end());
    for (int i = 0; i < 20; ++i) { // 8 KiB frames of an unknown type ahead of HEADERS
        unknownFrames.insert(unknownFrames.end(), { 0, 0x20, 0, 0xEE, 0, 0, 0, 0, 0 });
        unknownFrames.resize(unknownFrames.size() + 0x2000, 0);
    }
    struct Case {
        const char* name;
        Bytes bytes;
        uint8_t fill;
        DataVerdict verdict;
        uint64_t taken;
    };
    const Case cases[] = {
        { "HTTP head without its end or a Host", Bytes(start.begin(), start.end()), 'a', DataVerdict::drop,
            kMaxHttpHeadBytes },
        { "ClientHello longer than TLS allows", { 22, 3, 1, 0x3F, 0xFF, 1, 0x03, 0, 0 }, 0, DataVerdict::drop, 2048 },
        // Whole and without a name: nothing for a server to find either.
        { "16 KiB ClientHello without a name", { 22, 3, 1, 0x3F, 0xFF, 1, 0, 0x3F, 0xFB }, 0, DataVerdict::allow,
            18432 },
        { "ClientHello in 1-byte records", tinyRecords, 0, DataVerdict::drop, FilterDataProvider::kMaxHeldBytes },
        { "h2c frames never reaching HEADERS", unknownFrames, 0, DataVerdict::drop, FilterDataProvider::kMaxHeldBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [verdict, taken] = feed(c.bytes, c.fill);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_GE(taken, c.taken);
        EXPECT_LT(taken, c.taken + 2048);
    }
    EXPECT_EQ(m_provider.heldFlowCount(), 0u);
}

TEST_F(ProviderTest, HeldBytesAreBoundedTo400FlowsByLettingTheLongestWaitingGo)
{
    for (uint64_t id = 1; id <= 400; ++id)
        ASSERT_TRUE(m_provider.appendOutboundBytes(id, 0, Bytes { 22, 3 }));
    EXPECT_EQ(m_provider.heldFlowCount(), 400u);
    ASSERT_TRUE(m_provider.appendOutboundBytes(1, 2, Bytes { 1 })); // flow 1 is no longer the oldest
    EXPECT_TRUE(m_provider.appendOutboundBytes(401, 0, Bytes { 22 }));
    EXPECT_TRUE(m_provider.appendOutboundBytes(402, 0, Bytes { 22 }));
    EXPECT_EQ(m_provider.heldFlowCount(), 400u);
    EXPECT_EQ(m_provider.counters().evictedFlows, 2u);
    // Flows 2 and 3 were let go: their next data is a gap. Flow 1 still waits.
    EXPECT_FALSE(m_provider.appendOutboundBytes(2, 2, Bytes { 1 }));
    EXPECT_FALSE(m_provider.appendOutboundBytes(3, 2, Bytes { 1 }));
    EXPECT_EQ(m_provider.appendOutboundBytes(1, 3, Bytes { 0 })->size(), 4u);
    // A flow holds at most the longest ClientHello's bytes, and all flows
    // together a bounded amount: the longest-waiting ones make room.
    const size_t most = FilterDataProvider::kMaxHeldBytes;
    EXPECT_EQ(m_provider.appendOutboundBytes(9, 0, Bytes(most + 1000, 1))->size(), most);
    for (uint64_t id = 1000; id < 1000 + FilterDataProvider::kMaxHeldTotalBytes / most + 1; ++id)
        ASSERT_EQ(m_provider.appendOutboundBytes(id, 0, Bytes(most, 1))->size(), most);
    EXPECT_LT(m_provider.heldFlowCount(), 400u);
    // Asked to wait for more, a flow's bytes are handed out only once there.
    ASSERT_TRUE(m_provider.appendOutboundBytes(5000, 0, Bytes { 22, 3, 1 }));
    m_provider.waitForHeldBytes(5000, 10);
    EXPECT_TRUE(m_provider.appendOutboundBytes(5000, 3, Bytes { 0, 0, 0 })->empty());
    EXPECT_EQ(m_provider.appendOutboundBytes(5000, 6, Bytes { 0, 0, 0, 0 })->size(), 10u);
}

// The file is read by the daemon's watcher, never by a flow: a flow decides
// on the lists swapped in last.
TEST_F(ProviderTest, ListChangesApplyToTheNextFlowOnceRead)
{
    const Bytes hello = testsupport::tlsClientHello("first.example");
    EXPECT_FALSE(tcpFlowDropped(hello));
    m_dir.write("domains.txt", "first.example\n");
    EXPECT_FALSE(tcpFlowDropped(hello)) << "a flow must not read the file";
    const uint64_t generation = m_provider.listGeneration();
    m_provider.reloadLists(false);
    EXPECT_GT(m_provider.listGeneration(), generation);
    EXPECT_TRUE(tcpFlowDropped(hello));
    m_dir.write("domains.txt", "second.example\nthird.example\n");
    m_provider.reloadLists(false);
    EXPECT_FALSE(tcpFlowDropped(hello));
    EXPECT_TRUE(tcpFlowDropped(testsupport::tlsClientHello("second.example")));
    ::unlink(m_dir.file("domains.txt").c_str());
    m_provider.reloadLists(false);
    m_provider.setConfiguredDomainsText("first.example\n");
    EXPECT_TRUE(tcpFlowDropped(hello));
    EXPECT_FALSE(tcpFlowDropped(testsupport::tlsClientHello("second.example")));
    m_provider.setConfiguredDomainsText("");
    EXPECT_FALSE(tcpFlowDropped(hello));
}

// The application writes the domain file just before it saves the same
// text: the watcher leaves the file to that save, but not for long.
TEST_F(ProviderTest, TheWatcherLeavesAChangedFileToASaveOnItsWayForAWhile)
{
    const std::string text = "first.example\n";
    m_dir.write("domains.txt", text);
    m_provider.saveArriving(true);
    m_provider.reloadListsUnlessSaveArriving();
    EXPECT_EQ(m_provider.fileDomainCount(), 0u);
    // As the daemon applies a save.
    m_provider.setConfiguredDomainsText(text);
    m_provider.reloadLists(false, text);
    m_provider.saveArriving(false);
    EXPECT_EQ(m_provider.fileDomainCount(), 1u);
    m_dir.write("domains.txt", "first.example\nsecond.example\n");
    m_provider.reloadListsUnlessSaveArriving();
    EXPECT_EQ(m_provider.fileDomainCount(), 2u) << "no save on its way: read at once";

    // A save that never comes holds the file back no longer than the bound.
    m_dir.write("domains.txt", "third.example\n");
    m_provider.saveArriving(true);
    m_provider.reloadListsUnlessSaveArriving();
    EXPECT_EQ(m_provider.fileDomainCount(), 2u);
    std::this_thread::sleep_for(FilterDataProvider::kMaxWaitForSave + std::chrono::milliseconds(20));
    m_provider.reloadListsUnlessSaveArriving();
    EXPECT_EQ(m_provider.fileDomainCount(), 1u);
    EXPECT_TRUE(m_provider.isBlocked("third.example"));
    m_provider.saveArriving(false);
}

TEST_F(ProviderTest, UnsafeDomainFilesAreNotReadAndEachChangeOfCauseIsLoggedAndShown)
{
    const std::string target = m_dir.file("real.txt");
    {
        std::ofstream(target) << "blocked.example\n";
    }
    // Reloads twice (the second must log nothing new); the cause shown and
    // how often the log named it.
    auto reload = [this] {
        testsupport::CapturedStderr captured;
        m_provider.reloadLists(true);
        m_provider.reloadLists(true);
        Logger::flush();
        return std::make_pair(
            std::string(m_provider.fileProblem()), testsupport::countOf(captured.text(), "Blocklist "));
    };
    using Seen = std::pair<std::string, size_t>;

    ASSERT_EQ(::symlink(target.c_str(), m_dir.file("domains.txt").c_str()), 0);
    EXPECT_EQ(reload(), Seen("symlink", 1));
    EXPECT_EQ(m_provider.fileDomainCount(), 0u);

    ::unlink(m_dir.file("domains.txt").c_str());
    ASSERT_EQ(::mkfifo(m_dir.file("domains.txt").c_str(), 0600), 0);
    EXPECT_EQ(reload(), Seen("not-regular", 1));
    EXPECT_EQ(m_provider.fileDomainCount(), 0u) << "a FIFO is not read (nor waited on)";

    ::unlink(m_dir.file("domains.txt").c_str());
    m_dir.write("domains.txt", "blocked.example\n\xFF\n");
    EXPECT_EQ(reload(), Seen("not-text", 1));
    EXPECT_EQ(m_provider.fileDomainCount(), 0u) << "invalid UTF-8 is not read";

    if (::getuid() == 0) {
        m_dir.write("domains.txt", "blocked.example\n");
        ASSERT_EQ(::chown(m_dir.file("domains.txt").c_str(), 65534, 65534), 0);
        EXPECT_EQ(reload(), Seen("wrong-owner", 1));
        EXPECT_EQ(m_provider.fileDomainCount(), 0u) << "a file of another user is not read";
        ::unlink(m_dir.file("domains.txt").c_str());
    }

    m_dir.write("domains.txt", "blocked.example\n");
    EXPECT_EQ(reload(), Seen("none", 1)) << "readable again, said once";
    EXPECT_EQ(m_provider.fileDomainCount(), 1u);
}

// A big file is read a piece at a time: names across a piece's end, a line
// longer than a piece and a last line without a line break all count, and
// a file with a bad byte anywhere is not used at all, while the other
// file is.
TEST(ProviderLimits, BigFilesAreReadWholeOrNotAtAll)
{
    TempDirectory dir;
    FilterDataProvider provider([&] {
        return std::vector<FilterDataProvider::ListPlace> { { dir.file("a.txt"), { ::getuid() } },
            { dir.file("b.txt"), { ::getuid() } } };
    });
    std::string big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += "Name" + std::to_string(i) + ".Example\n";
    const std::string longName = std::string(1536 * 1024, 'l') + ".example";
    const size_t count = static_cast<size_t>(std::count(big.begin(), big.end(), '\n'));
    dir.write("a.txt", big + longName + "\nlast.example");
    dir.write("b.txt", "other.example\n");
    provider.reloadLists(true);
    EXPECT_EQ(provider.fileDomainCount(), count + 3);
    for (size_t i = 0; i < count; i += 997)
        ASSERT_TRUE(provider.isBlocked("name" + std::to_string(i) + ".example")) << i;
    EXPECT_TRUE(provider.isBlocked("www." + longName));
    EXPECT_TRUE(provider.isBlocked("last.example"));
    EXPECT_TRUE(provider.isBlocked("other.example"));

    dir.write("a.txt", big + "bad\xC3(.example\nlast.example\n");
    provider.reloadLists(true);
    EXPECT_EQ(provider.fileDomainCount(), 1u);
    EXPECT_FALSE(provider.isBlocked("name0.example"));
    EXPECT_FALSE(provider.isBlocked("last.example"));
    EXPECT_TRUE(provider.isBlocked("other.example"));
}

TEST(ProviderLimits, FileOverTheSizeCapIsNotRead)
{
    TempDirectory dir;
    FilterDataProvider provider(
        [&] {
            return std::vector<FilterDataProvider::ListPlace> { { dir.file("d.txt"), { ::getuid() } } };
        },
        64);
    dir.write("d.txt", "a.example\n");
    provider.reloadLists(true);
    EXPECT_EQ(provider.fileDomainCount(), 1u);
    dir.write("d.txt", std::string(53, '#') + "\na.example\n");
    provider.reloadLists(true);
    EXPECT_EQ(provider.fileDomainCount(), 1u) << "a file of exactly the cap is read";
    dir.write("d.txt", std::string(54, '#') + "\na.example\n");
    provider.reloadLists(true);
    EXPECT_EQ(provider.fileDomainCount(), 0u);
}
