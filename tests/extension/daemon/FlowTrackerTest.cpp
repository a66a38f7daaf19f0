#include "FlowTracker.h"

#include "TestPackets.h"

#include <gtest/gtest.h>

#include <random>

using namespace qvfilter;
using Verdict = FlowTracker::PacketVerdict;

namespace {

class FlowTrackerTest : public ::testing::TestWithParam<int> {
protected:
    FlowTrackerTest() : m_provider({}), m_tracker(m_provider) {
        m_provider.setConfiguredDomainsText("blocked.example\n");
    }

    qvtest::Endpoints endpoints(uint16_t sourcePort, uint16_t destinationPort) const {
        return GetParam() == 4 ? qvtest::loopback4(sourcePort, destinationPort)
                               : qvtest::loopback6(sourcePort, destinationPort);
    }

    Verdict packet(const Bytes& bytes, FlowTracker::Clock::time_point now = FlowTracker::Clock::now()) {
        const auto info = PacketInfo::parse(bytes);
        EXPECT_TRUE(info);
        return info ? m_tracker.handlePacket(*info, now) : Verdict::accept;
    }

    FilterDataProvider m_provider;
    FlowTracker m_tracker;
};

} // namespace

TEST_P(FlowTrackerTest, TcpFlowIsDecidedOnItsFirstData) {
    struct Case {
        const char* name;
        uint16_t port;
        Bytes payload;
        Verdict expected;
    };
    const Case cases[] = {
        {"tls listed", 443, qvtest::tlsClientHello("www.blocked.example"), Verdict::dropFlow},
        {"tls other", 443, qvtest::tlsClientHello("allowed.example"), Verdict::allowFlow},
        {"http listed", 80, qvtest::httpRequest("blocked.example"), Verdict::dropFlow},
        {"http other", 80, qvtest::httpRequest("notblocked.example"), Verdict::allowFlow},
    };
    uint16_t sourcePort = 41000;
    for (const auto& c : cases) {
        const auto e = endpoints(sourcePort++, c.port);
        const uint32_t isn = 0xFFFFFFF0; // sequence numbers wrap inside the flow
        EXPECT_EQ(packet(qvtest::tcpPacket(e, isn, 0x02)), Verdict::accept) << c.name;
        EXPECT_EQ(packet(qvtest::tcpPacket(e, isn + 1, 0x10)), Verdict::accept) << c.name;
        EXPECT_EQ(packet(qvtest::tcpPacket(e, isn + 1, 0x18, c.payload)), c.expected) << c.name;
    }
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

TEST_P(FlowTrackerTest, SplitClientHelloWaitsForTheRest) {
    const auto e = endpoints(42000, 443);
    const Bytes hello = qvtest::tlsClientHello("blocked.example", 2000);
    const Bytes first(hello.begin(), hello.begin() + 1400);
    const Bytes rest(hello.begin() + 1400, hello.end());
    EXPECT_EQ(packet(qvtest::tcpPacket(e, 1000, 0x02)), Verdict::accept);
    EXPECT_EQ(packet(qvtest::tcpPacket(e, 1001, 0x18, first)), Verdict::accept);
    EXPECT_EQ(packet(qvtest::tcpPacket(e, 1001, 0x18, first)), Verdict::accept); // resent
    EXPECT_EQ(packet(qvtest::tcpPacket(e, 1001 + 1400, 0x18, rest)), Verdict::dropFlow);
}

TEST_P(FlowTrackerTest, FlowsNotSeenFromTheirStartAreAllowed) {
    EXPECT_EQ(packet(qvtest::tcpPacket(endpoints(43000, 443), 5, 0x18, qvtest::tlsClientHello("blocked.example"))),
              Verdict::allowFlow);
    // A flow that ends before any data forgets its state.
    const auto e = endpoints(43001, 443);
    EXPECT_EQ(packet(qvtest::tcpPacket(e, 7, 0x02)), Verdict::accept);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 1u);
    EXPECT_EQ(packet(qvtest::tcpPacket(e, 8, 0x11)), Verdict::allowFlow);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

TEST_P(FlowTrackerTest, QuietFlowsExpire) {
    const auto now = FlowTracker::Clock::now();
    EXPECT_EQ(packet(qvtest::tcpPacket(endpoints(44000, 443), 7, 0x02), now), Verdict::accept);
    m_tracker.expire(now + FlowTracker::kTcpUndecidedLifetime);
    EXPECT_EQ(m_tracker.trackedTcpFlows(), 0u);
}

TEST_P(FlowTrackerTest, DroppedUdpFlowStaysDropped) {
    const auto blocked = endpoints(45000, 443);
    const auto allowed = endpoints(45001, 443);
    const auto now = FlowTracker::Clock::now();
    EXPECT_EQ(packet(qvtest::udpPacket(blocked, qvtest::quicInitial("blocked.example")), now), Verdict::dropFlow);
    // The kernel forgets a dropped datagram's connection; the tracker does not.
    EXPECT_EQ(packet(qvtest::udpPacket(blocked, Bytes(50, 0x40)), now), Verdict::dropFlow);
    EXPECT_EQ(packet(qvtest::udpPacket(allowed, qvtest::quicInitial("allowed.example")), now), Verdict::allowFlow);
    EXPECT_EQ(packet(qvtest::udpPacket(endpoints(45002, 443), Bytes(50, 0x40)), now), Verdict::allowFlow);
    EXPECT_EQ(m_tracker.rememberedUdpDrops(), 1u);
    m_tracker.expire(now + FlowTracker::kUdpDropLifetime);
    EXPECT_EQ(m_tracker.rememberedUdpDrops(), 0u);
}

INSTANTIATE_TEST_SUITE_P(IPv4AndIPv6, FlowTrackerTest, ::testing::Values(4, 6));

TEST(PacketInfo, RejectsTruncatedAndOddPackets) {
    const Bytes good = qvtest::tcpPacket(qvtest::loopback4(1, 443), 1, 0x02);
    ASSERT_TRUE(PacketInfo::parse(good));
    for (size_t cut : {size_t{0}, size_t{1}, size_t{19}, size_t{20}, size_t{39}})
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
    const auto info = PacketInfo::parse(qvtest::udpPacket(qvtest::loopback6(5, 443), Bytes{1, 2, 3}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->destinationText(), "::1");
    EXPECT_EQ(info->payload.size(), 3u);
}

TEST(PacketInfo, RandomAndMangledPacketsNeverCrash) {
    FilterDataProvider provider({});
    provider.setConfiguredDomainsText("blocked.example\n");
    FlowTracker tracker(provider);
    std::mt19937 random(11);
    const Bytes seeds[] = {
        qvtest::tcpPacket(qvtest::loopback4(1, 443), 1, 0x18, qvtest::tlsClientHello("blocked.example")),
        qvtest::tcpPacket(qvtest::loopback6(1, 80), 1, 0x18, qvtest::httpRequest("blocked.example")),
        qvtest::udpPacket(qvtest::loopback4(1, 443), qvtest::quicInitial("blocked.example")),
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
