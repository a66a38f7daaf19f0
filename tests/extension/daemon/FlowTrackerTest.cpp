#include "FlowTracker.h"

#include "TestPackets.h"

#include <gtest/gtest.h>

#include <random>

using namespace qvfilter;
using Verdict = FlowTracker::PacketVerdict;

namespace {

class FlowTrackerTest : public ::testing::TestWithParam<int> {
protected:
    FlowTrackerTest()
        : m_provider({})
        , m_tracker(m_provider)
    {
        m_provider.setConfiguredDomainsText("blocked.example\n");
    }

    testsupport::Endpoints endpoints(uint16_t sourcePort, uint16_t destinationPort) const
    {
        return GetParam() == 4 ? testsupport::loopback4(sourcePort, destinationPort)
                               : testsupport::loopback6(sourcePort, destinationPort);
    }

    Verdict packet(const Bytes& bytes, FlowTracker::Clock::time_point now = FlowTracker::Clock::now())
    {
        const auto info = PacketInfo::parse(bytes);
        EXPECT_TRUE(info);
        return info ? m_tracker.handlePacket(*info, now) : Verdict::accept;
    }

    FilterDataProvider m_provider;
    FlowTracker m_tracker;
};

} // namespace

TEST_P(FlowTrackerTest, TcpFlowIsDecidedOnItsFirstData)
{
    struct Case {
        const char* name;
        uint16_t port;
        Bytes payload;
        Verdict expected;
    };
    const Case cases[] = {
        { "tls listed", 443, testsupport::tlsClientHello("www.blocked.example"), Verdict::dropFlow },
        { "tls other", 443, testsupport::tlsClientHello("allowed.example"), Verdict::allowFlow },
        { "http listed", 80, testsupport::httpRequest("blocked.example"), Verdict::dropFlow },
        { "http other", 80, testsupport::httpRequest("notblocked.example"), Verdict::allowFlow },
    };
    uint16_t sourcePort = 41000;
    for (const auto& c : cases) {
        const auto e = endpoints(sourcePort++, c.port);
        const uint32_t isn = 0xFFFFFFF0; // sequence numbers wrap inside the flow
        EXPECT_EQ(packet(testsupport::tcpPacket(e, isn, 0x02)), Verdict::accept) << c.name;
        EXPECT_EQ(packet(testsupport::tcpPacket(e, isn + 1, 0x10)), Verdict::accept) << c.name;
        EXPECT_EQ(packet(testsupport::tcpPacket(e, isn + 1, 0x18, c.payload)), c.expected) << c.name;
    }
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

TEST_P(FlowTrackerTest, SplitClientHelloWaitsForTheRest)
{
    const auto e = endpoints(42000, 443);
    const Bytes hello = testsupport::tlsClientHello("blocked.example", 2000);
    const Bytes first(hello.begin(), hello.begin() + 1400);
    const Bytes rest(hello.begin() + 1400, hello.end());
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 1000, 0x02)), Verdict::accept);
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 1001, 0x18, first)), Verdict::accept);
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 1001, 0x18, first)), Verdict::accept); // resent
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 1001 + 1400, 0x18, rest)), Verdict::dropFlow);
}

TEST_P(FlowTrackerTest, FlowStartsAtItsFirstData)
{
    // SYN and pure ACK are not queued: the first segment with data starts it.
    const auto e = endpoints(43000, 443);
    const Bytes hello = testsupport::tlsClientHello("blocked.example", 600);
    const Bytes first(hello.begin(), hello.begin() + 300);
    const Bytes rest(hello.begin() + 300, hello.end());
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 5, 0x18, first)), Verdict::accept);
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 5 + 300, 0x18, rest)), Verdict::dropFlow);
    // A new connection on the same ports, far from the old one's bytes.
    const auto f = endpoints(43002, 443);
    EXPECT_EQ(packet(testsupport::tcpPacket(f, 9, 0x18, first)), Verdict::accept);
    EXPECT_EQ(packet(testsupport::tcpPacket(f, 9 + (1u << 21), 0x18, testsupport::tlsClientHello("allowed.example"))),
        Verdict::allowFlow);
    // A flow that ends before any data forgets its state.
    const auto g = endpoints(43001, 443);
    EXPECT_EQ(packet(testsupport::tcpPacket(g, 7, 0x02)), Verdict::accept);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 1u);
    EXPECT_EQ(packet(testsupport::tcpPacket(g, 8, 0x11)), Verdict::allowFlow);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

TEST_P(FlowTrackerTest, BytesSentWithTheFinAreRead)
{
    // A request written and the socket shut down at once (corked) goes out
    // in one segment with the FIN.
    const auto e = endpoints(49000, 80);
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 100, 0x02)), Verdict::accept);
    EXPECT_EQ(
        packet(testsupport::tcpPacket(e, 101, 0x19, testsupport::httpRequest("blocked.example"))), Verdict::dropFlow);
    // The last piece of a ClientHello, with the FIN.
    const auto f = endpoints(49001, 443);
    const Bytes hello = testsupport::tlsClientHello("blocked.example", 2000);
    EXPECT_EQ(
        packet(testsupport::tcpPacket(f, 200, 0x18, Bytes(hello.begin(), hello.begin() + 1400))), Verdict::accept);
    EXPECT_EQ(packet(testsupport::tcpPacket(f, 200 + 1400, 0x19, Bytes(hello.begin() + 1400, hello.end()))),
        Verdict::dropFlow);
    const auto g = endpoints(49002, 80);
    EXPECT_EQ(
        packet(testsupport::tcpPacket(g, 300, 0x19, testsupport::httpRequest("allowed.example"))), Verdict::allowFlow);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

TEST_P(FlowTrackerTest, QuietFlowsExpire)
{
    const auto now = FlowTracker::Clock::now();
    EXPECT_EQ(packet(testsupport::tcpPacket(endpoints(44000, 443), 7, 0x02), now), Verdict::accept);
    m_tracker.expire(now + FlowTracker::kTcpUndecidedLifetime);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

// What reaches the tracker after the rules queued earlier data of the same
// connection: the flow's own later segments, packets queued behind its
// verdict, or the rest of a request whose start was lost or forgotten.
TEST_P(FlowTrackerTest, SegmentsAfterAForgottenStartAreResetUnlessReadable)
{
    const std::string request = "GET / HTTP/1.1\r\nHost: blocked.example\r\n\r\n";
    const Bytes head(request.begin(), request.begin() + 18);
    const Bytes rest(request.begin() + 18, request.end());
    const auto now = FlowTracker::Clock::now();
    auto later = [&](const testsupport::Endpoints& e, uint32_t sequence, const Bytes& payload,
                     FlowTracker::Clock::time_point at) {
        const Bytes bytes = testsupport::tcpPacket(e, sequence, 0x18, payload);
        auto info = PacketInfo::parse(bytes);
        info->afterQueuedData = true;
        return m_tracker.handlePacket(*info, at);
    };

    // A request whose first part was lost to a full queue.
    EXPECT_EQ(later(endpoints(48000, 80), 1000 + 18, rest, now), Verdict::dropFlow);
    // A request paused past the tracker's patience: forgotten, then reset.
    const auto paused = endpoints(48001, 80);
    EXPECT_EQ(packet(testsupport::tcpPacket(paused, 1000, 0x18, head), now), Verdict::accept);
    m_tracker.expire(now + FlowTracker::kTcpUndecidedLifetime);
    EXPECT_EQ(later(paused, 1000 + 18, rest, now + FlowTracker::kTcpUndecidedLifetime), Verdict::dropFlow);
    // A whole hello is read whatever came before it (a resent first segment).
    EXPECT_EQ(later(endpoints(48002, 443), 1, testsupport::tlsClientHello("allowed.example"), now), Verdict::allowFlow);
    // Segments queued behind an allowed flow's verdict go with it.
    const auto allowed = endpoints(48003, 80);
    const Bytes whole = testsupport::httpRequest("allowed.example");
    EXPECT_EQ(packet(testsupport::tcpPacket(allowed, 1000, 0x18, whole), now), Verdict::allowFlow);
    EXPECT_EQ(later(allowed, 1000 + uint32_t(whole.size()), Bytes(500, 0x01), now), Verdict::allowFlow);
    // ... but not those of another connection on the same ports.
    EXPECT_EQ(later(allowed, 1000 + (1u << 21), Bytes(500, 0x01), now), Verdict::dropFlow);
    EXPECT_EQ(m_provider.counters().resetFlows, 3u);
}

TEST_P(FlowTrackerTest, DroppedUdpFlowStaysDropped)
{
    const auto blocked = endpoints(45000, 443);
    const auto allowed = endpoints(45001, 443);
    const auto now = FlowTracker::Clock::now();
    EXPECT_EQ(
        packet(testsupport::udpPacket(blocked, testsupport::quicInitial("blocked.example")), now), Verdict::dropFlow);
    // The kernel forgets a dropped datagram's connection; the tracker does not.
    EXPECT_EQ(packet(testsupport::udpPacket(blocked, Bytes(50, 0x40)), now), Verdict::dropFlow);
    EXPECT_EQ(
        packet(testsupport::udpPacket(allowed, testsupport::quicInitial("allowed.example")), now), Verdict::accept);
    EXPECT_EQ(m_tracker.rememberedUdpDrops(), 1u);
    m_tracker.expire(now + FlowTracker::kUdpDropLifetime);
    EXPECT_EQ(m_tracker.rememberedUdpDrops(), 0u);
}

TEST_P(FlowTrackerTest, QuicFlowIsHeldUntilItsClientHelloIsWhole)
{
    struct Case {
        const char* name;
        std::vector<Bytes> datagrams; // the last one decides
        Verdict expected;
    };
    const auto flight = [](const char* name, size_t packets, bool reversed = false) {
        return testsupport::quicInitialFlight(name, packets, reversed);
    };
    auto withZeroRttFirst = flight("blocked.example", 2);
    withZeroRttFirst.insert(withZeroRttFirst.begin(), testsupport::quicZeroRtt());
    auto coalescedZeroRtt = flight("blocked.example", 1);
    const Bytes zeroRtt = testsupport::quicZeroRtt();
    coalescedZeroRtt[0].insert(coalescedZeroRtt[0].begin(), zeroRtt.begin(), zeroRtt.end());
    auto otherConnection = flight("blocked.example", 2);
    otherConnection[1] = testsupport::quicInitialFlight("blocked.example", 2, false, { 1, 2, 3, 4, 5, 6, 7, 8 })[1];
    otherConnection.push_back(flight("blocked.example", 2)[1]);
    std::vector<Bytes> unreadable(FlowTracker::kMaxQuicDatagrams, Bytes(300, 0x40));
    // No count lets a flow that speaks QUIC through: more unreadable
    // long-header datagrams than kMaxQuicDatagrams ahead of the Initial.
    std::vector<Bytes> manyAhead(FlowTracker::kMaxQuicDatagrams + 2, testsupport::quicZeroRtt());
    manyAhead.push_back(testsupport::quicInitial("blocked.example"));
    // The first half of another connection's ClientHello does not hide
    // the Initial that follows.
    std::vector<Bytes> decoy { testsupport::quicInitialFlight(
                                   "allowed.example", 2, false, { 9, 9, 9, 9, 9, 9, 9, 9 })[0],
        testsupport::quicInitial("blocked.example") };
    Bytes unknownVersion = testsupport::quicInitial("allowed.example");
    unknownVersion[1] = 0x0a; // 0x0a000001: a version not read here
    // Held past its bound without a ClientHello: dropped, not passed.
    std::vector<Bytes> pastBound(FlowTracker::kMaxQuicHeldDatagrams + 1, testsupport::quicZeroRtt());
    const Case cases[] = {
        { "listed, draft 29", { testsupport::quicInitial("blocked.example", 0xff00001d) }, Verdict::dropFlow },
        { "unlisted, draft 29", { testsupport::quicInitial("allowed.example", 0xff00001d) }, Verdict::accept },
        { "listed, after many unreadable long headers", manyAhead, Verdict::dropFlow },
        { "listed, after a decoy of another connection", decoy, Verdict::dropFlow },
        { "a version not read here", { unknownVersion }, Verdict::dropFlow },
        { "no ClientHello within the bound", pastBound, Verdict::dropFlow },
        { "listed, two Initials", flight("blocked.example", 2), Verdict::dropFlow },
        // Allowed QUIC is not marked: its later Initials are read too.
        { "unlisted, two Initials", flight("allowed.example", 2), Verdict::accept },
        { "listed, three Initials, last first", flight("www.blocked.example", 3, true), Verdict::dropFlow },
        { "listed, a 0-RTT datagram first", withZeroRttFirst, Verdict::dropFlow },
        { "listed, 0-RTT coalesced ahead of the Initial", coalescedZeroRtt, Verdict::dropFlow },
        { "another connection id is not part of the hello", otherConnection, Verdict::dropFlow },
        { "nothing readable in the first datagrams", unreadable, Verdict::allowFlow },
    };
    uint16_t port = 46000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = endpoints(port++, 443);
        for (size_t i = 0; i < c.datagrams.size(); ++i) {
            const Bytes bytes = testsupport::udpPacket(e, c.datagrams[i]);
            const auto info = PacketInfo::parse(bytes);
            ASSERT_TRUE(info);
            const Verdict verdict = m_tracker.handlePacket(*info, FlowTracker::Clock::now(), 100 + i);
            if (i + 1 < c.datagrams.size()) {
                EXPECT_EQ(verdict, Verdict::hold) << "datagram " << i;
            } else {
                EXPECT_EQ(verdict, c.expected);
            }
        }
        // Every held datagram gets the flow's verdict, in order.
        const auto released = m_tracker.takeReleased();
        ASSERT_EQ(released.size(), c.datagrams.size() - 1);
        for (size_t i = 0; i < released.size(); ++i) {
            EXPECT_EQ(released[i].token, 100 + i);
            EXPECT_EQ(released[i].verdict, c.expected);
        }
    }
    EXPECT_EQ(m_tracker.heldQuicFlows(), 0u);
}

// The wait only ends the hold: the held datagrams pass, but the flow is
// read on, and an Initial that comes later still decides it.
TEST_P(FlowTrackerTest, HeldQuicFlowIsStillReadWhenItsWaitIsOver)
{
    const auto now = FlowTracker::Clock::now();
    const auto e = endpoints(47000, 443);
    EXPECT_EQ(packet(testsupport::udpPacket(e, Bytes(300, 0x40)), now), Verdict::hold);
    ASSERT_TRUE(m_tracker.nextDeadline());
    EXPECT_EQ(*m_tracker.nextDeadline(), now + FlowTracker::kQuicWait);
    m_tracker.expire(now + FlowTracker::kQuicWait - std::chrono::milliseconds(1));
    EXPECT_TRUE(m_tracker.takeReleased().empty());
    m_tracker.expire(now + FlowTracker::kQuicWait);
    const auto released = m_tracker.takeReleased();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].verdict, Verdict::accept);
    EXPECT_FALSE(m_tracker.nextDeadline());

    const auto later = now + FlowTracker::kQuicWait + std::chrono::milliseconds(200);
    EXPECT_EQ(packet(testsupport::udpPacket(e, Bytes(300, 0x40)), later), Verdict::accept);
    EXPECT_EQ(packet(testsupport::udpPacket(e, testsupport::quicInitial("blocked.example")), later), Verdict::dropFlow);
    // A flow that goes quiet is forgotten and read again from its next datagram.
    const auto quiet = endpoints(47001, 443);
    EXPECT_EQ(packet(testsupport::udpPacket(quiet, Bytes(300, 0x40)), now), Verdict::hold);
    m_tracker.expire(now + FlowTracker::kQuicUndecidedLifetime);
    EXPECT_EQ(m_tracker.heldQuicFlows(), 0u);
    EXPECT_EQ(m_tracker.takeReleased().at(0).verdict, Verdict::accept);
}

// A flow that speaks QUIC is never let go by its wait: its held datagrams
// are dropped with it.
TEST_P(FlowTrackerTest, QuicFlowWithoutAWholeClientHelloByItsDeadlineIsDropped)
{
    const auto now = FlowTracker::Clock::now();
    const auto e = endpoints(47100, 443);
    const auto flight = testsupport::quicInitialFlight("allowed.example", 2);
    EXPECT_EQ(packet(testsupport::udpPacket(e, flight[0]), now), Verdict::hold);
    m_tracker.expire(now + FlowTracker::kQuicWait);
    const auto released = m_tracker.takeReleased();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].verdict, Verdict::dropFlow);
    EXPECT_EQ(packet(testsupport::udpPacket(e, flight[1]), now + FlowTracker::kQuicWait), Verdict::dropFlow);
}

// An allowed Initial does not open the way for another connection's
// Initial behind it, whole or in pieces; nothing of an allowed flow is held.
TEST_P(FlowTrackerTest, InitialBehindAnAllowedOneIsRead)
{
    const auto e = endpoints(47300, 443);
    const Bytes decoyId { 9, 9, 9, 9, 9, 9, 9, 9 };
    EXPECT_EQ(
        packet(testsupport::udpPacket(e, testsupport::quicInitialFlight("allowed.example", 1, false, decoyId)[0])),
        Verdict::accept);
    EXPECT_EQ(packet(testsupport::udpPacket(e, testsupport::quicZeroRtt())), Verdict::accept);
    const auto listed = testsupport::quicInitialFlight("blocked.example", 2);
    EXPECT_EQ(packet(testsupport::udpPacket(e, listed[0])), Verdict::accept);
    EXPECT_EQ(packet(testsupport::udpPacket(e, listed[1])), Verdict::dropFlow);
    EXPECT_EQ(packet(testsupport::udpPacket(e, testsupport::quicZeroRtt())), Verdict::dropFlow);
    EXPECT_EQ(m_tracker.heldQuicFlows(), 0u);
    EXPECT_TRUE(m_tracker.takeReleased().empty());
}

// A SYN's own data (TCP Fast Open) is the flow's first bytes.
TEST_P(FlowTrackerTest, DataInTheSynIsRead)
{
    uint16_t sourcePort = 47200;
    for (const auto& [name, expected] :
        { std::pair { "blocked.example", Verdict::dropFlow }, { "allowed.example", Verdict::allowFlow } }) {
        SCOPED_TRACE(name);
        const auto e = endpoints(sourcePort++, 443);
        EXPECT_EQ(packet(testsupport::tcpPacket(e, 5000, 0x02, testsupport::tlsClientHello(name))), expected);
    }
    // Part of a ClientHello in the SYN, the rest after the handshake.
    const Bytes hello = testsupport::tlsClientHello("blocked.example", 2000);
    const auto e = endpoints(sourcePort++, 443);
    EXPECT_EQ(
        packet(testsupport::tcpPacket(e, 7000, 0x02, Bytes(hello.begin(), hello.begin() + 1000))), Verdict::accept);
    EXPECT_EQ(packet(testsupport::tcpPacket(e, 7001 + 1000, 0x18, Bytes(hello.begin() + 1000, hello.end()))),
        Verdict::dropFlow);
}

INSTANTIATE_TEST_SUITE_P(IPv4AndIPv6, FlowTrackerTest, ::testing::Values(4, 6));

TEST(PacketInfo, RejectsTruncatedAndOddPackets)
{
    const Bytes good = testsupport::tcpPacket(testsupport::loopback4(1, 443), 1, 0x02);
    ASSERT_TRUE(PacketInfo::parse(good));
    for (size_t cut : { size_t { 0 }, size_t { 1 }, size_t { 19 }, size_t { 20 }, size_t { 39 } })
        EXPECT_FALSE(PacketInfo::parse(ByteView(good).first(cut))) << cut;
    Bytes fragment = good;
    fragment[7] = 0x10; // fragment offset != 0
    EXPECT_FALSE(PacketInfo::parse(fragment));
    Bytes badHeader = good;
    badHeader[0] = 0x4F; // header longer than the packet
    EXPECT_FALSE(PacketInfo::parse(badHeader));
    Bytes v5 = good;
    v5[0] = 0x55;
    EXPECT_FALSE(PacketInfo::parse(v5));
    const auto info = PacketInfo::parse(testsupport::udpPacket(testsupport::loopback6(5, 443), Bytes { 1, 2, 3 }));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->destinationText(), "::1");
    EXPECT_EQ(info->payload.size(), 3u);
}

TEST(PacketInfo, RandomAndMangledPacketsNeverCrash)
{
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText("blocked.example\n");
    FlowTracker tracker(provider);
    std::mt19937 random(11);
    const Bytes seeds[] = {
        testsupport::tcpPacket(testsupport::loopback4(1, 443), 1, 0x18, testsupport::tlsClientHello("blocked.example")),
        testsupport::tcpPacket(testsupport::loopback6(1, 80), 1, 0x18, testsupport::httpRequest("blocked.example")),
        testsupport::udpPacket(testsupport::loopback4(1, 443), testsupport::quicInitial("blocked.example")),
    };
    for (int i = 0; i < 20000; ++i) {
        Bytes packet = seeds[i % 3];
        packet.resize(random() % (packet.size() + 1));
        for (int flips = static_cast<int>(random() % 8); flips > 0 && !packet.empty(); --flips)
            packet[random() % packet.size()] = static_cast<uint8_t>(random());
        if (i % 3 == 0 && !packet.empty())
            packet[0] = static_cast<uint8_t>(0x40 | (random() % 2 ? 0x20 : 0x05)); // odd IPv4/IPv6 headers
        if (const auto info = PacketInfo::parse(packet))
            tracker.handlePacket(*info);
    }
    SUCCEED();
}
