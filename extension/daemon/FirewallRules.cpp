#include "FirewallRules.h"

#include "CommandRunner.h"
#include "Logger.h"

#include <cstdio>
#include <unistd.h>

namespace qvfilter {

namespace {

    std::string hex(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }

    std::string tool(int family, bool restore)
    {
        std::string name = family == 4 ? "iptables" : "ip6tables";
        if (restore)
            name += "-restore";
        return CommandRunner::findProgram(name);
    }

    // multiport takes at most 15 ports a rule.
    std::vector<std::string> portLists(std::vector<uint16_t> ports)
    {
        std::vector<std::string> lists;
        std::string current;
        int inCurrent = 0;
        for (uint16_t port : ports) {
            if (inCurrent == 15) {
                lists.push_back(current);
                current.clear();
                inCurrent = 0;
            }
            current += (current.empty() ? "" : ",") + std::to_string(port);
            ++inCurrent;
        }
        if (!current.empty())
            lists.push_back(current);
        return lists;
    }

} // namespace

FirewallRules::FirewallRules(uint16_t queueNumber, Marks marks)
    : m_queueNumber(queueNumber)
    , m_marks(marks)
{
}

const char* FirewallRules::problemWord(Problem problem)
{
    switch (problem) {
    case Problem::none:
        return "none";
    case Problem::toolsMissing:
        return "tools-missing";
    case Problem::installFailed:
        return "install-failed";
    }
    return "none";
}

std::string FirewallRules::ruleText(int family, const std::vector<uint16_t>& ports) const
{
    const std::string chain = kChain;
    const std::string mask = hex(m_marks.mask);
    const std::string allow = hex(m_marks.allow) + "/" + mask;
    const std::string drop = hex(m_marks.drop) + "/" + mask;
    const std::string started = hex(m_marks.started) + "/" + mask;
    const std::string unreachable = family == 4 ? "icmp-port-unreachable" : "icmp6-port-unreachable";
    const std::string queue = "-j NFQUEUE --queue-num " + std::to_string(m_queueNumber) + " --queue-bypass";
    std::string text = "*filter\n:" + chain + " - [0:0]\n";
    auto rule = [&](const std::string& body) { text += "-A " + chain + " " + body + "\n"; };
    // Traffic that stays on this host reaches no web site; queueing it
    // would only let a local connect flood crowd out real flows.
    rule("-o lo -j RETURN");
    // A verdict belongs to one connection. A new connection from a source
    // port whose last connection to the same server was reset may take
    // over that connection's conntrack entry, mark and all: its SYN starts
    // it afresh, so the old verdict neither refuses nor waves it through.
    rule("-p tcp --tcp-flags SYN,ACK,FIN,RST SYN -j CONNMARK --set-xmark 0x0/" + mask);
    // The bulk of the traffic: packets of allowed connections that carry no
    // verdict of their own leave at once, past none of the rules below
    // (none of which would match them).
    rule("-m connmark --mark " + allow + " -m mark --mark 0x0/" + mask + " -j RETURN");
    // A packet coming back from the queue with a verdict mark: keep the
    // verdict on its connection. Allowed packets lose the mark again.
    rule("-m mark --mark " + drop + " -j CONNMARK --save-mark --nfmask " + mask + " --ctmask " + mask);
    rule("-m mark --mark " + allow + " -j CONNMARK --save-mark --nfmask " + mask + " --ctmask " + mask);
    rule("-m mark --mark " + allow + " -j MARK --set-xmark 0x0/" + mask);
    // Dropped connections fail at once for the application: the packet that
    // carried the verdict, and every later one of its connection.
    rule("-p tcp -m mark --mark " + drop + " -j REJECT --reject-with tcp-reset");
    rule("-p udp -m mark --mark " + drop + " -j REJECT --reject-with " + unreachable);
    rule("-p tcp -m connmark --mark " + drop + " -m conntrack --ctdir ORIGINAL -j REJECT --reject-with tcp-reset");
    rule("-p udp -m connmark --mark " + drop + " -m conntrack --ctdir ORIGINAL -j REJECT --reject-with " + unreachable);
    rule("-m connmark --mark " + allow + " -j RETURN");
    // Every TCP port: a segment without payload (a SYN, a pure ACK) has
    // nothing to read, so the flow starts at its first data. Its header
    // length is exactly the packet's length; u32 cannot subtract, so one
    // rule per TCP header size. Then a flow is queued until the readers' own
    // limit of bytes can be reached, even when those come one byte per
    // segment; the daemon decides every flow by then. Only packets in the
    // original direction are queued, so a server that speaks first (a
    // banner, a greeting) is never held up: its client's first bytes decide.
    const std::string tcp = "-p tcp --tcp-flags FIN,RST NONE ";
    for (unsigned words = 5; words <= 15; ++words) {
        const unsigned tcpHeader = words * 4;
        if (family == 4)
            rule(tcp + "-m u32 --u32 \"0>>24&0x0F=5&&0&0xFFFF=" + std::to_string(20 + tcpHeader)
                + "&&32>>28=" + std::to_string(words) + "\" -j RETURN");
        else
            rule(tcp + "-m u32 --u32 \"4>>16=" + std::to_string(tcpHeader)
                + "&&4>>8&0xFF=6&&52>>28=" + std::to_string(words) + "\" -j RETURN");
    }
    const std::string queued
        = "-p tcp -m conntrack --ctdir ORIGINAL --ctstate NEW,ESTABLISHED -m connbytes --connbytes 0:"
        + std::to_string(kQueuedBytesPerConnection) + " --connbytes-dir original --connbytes-mode bytes ";
    // The connection is marked as started before its packet is queued,
    // so even when the kernel drops that packet for a full queue, or the
    // daemon forgets an undecided flow, the daemon is told that what
    // reaches it later is not the connection's start, and does not
    // take unreadable bytes from the middle of a request for a start.
    rule(queued + "-m connmark --mark " + started + " -j MARK --set-xmark " + started);
    rule(queued + "-j CONNMARK --set-xmark " + started);
    rule(queued + queue);
    // QUIC's first packets have a long header (the first byte's top bit);
    // datagrams without one carry no ClientHello and are not queued. An
    // IPv6 packet with extension headers is queued whatever it holds.
    if (family == 4)
        rule("-p udp --dport 443 -m u32 --u32 \"0>>22&0x3C@8>>24&0x80=0\" -j RETURN");
    else
        rule("-p udp --dport 443 -m u32 --u32 \"4>>8&0xFF=17&&48>>24&0x80=0\" -j RETURN");
    rule("-p udp --dport 443 -m conntrack --ctdir ORIGINAL " + queue);
    // Other UDP ports named by entries such as "host:8443".
    for (const std::string& list : portLists(ports))
        rule("-p udp -m multiport --dports " + list + " -m conntrack --ctdir ORIGINAL " + queue);
    text += "COMMIT\n";
    return text;
}

std::string FirewallRules::installFamily(int family, const std::vector<uint16_t>& ports, Problem* problem)
{
    const std::string name = family == 4 ? "iptables" : "ip6tables";
    const std::string restore = tool(family, true);
    const std::string plain = tool(family, false);
    if (restore.empty() || plain.empty()) {
        *problem = Problem::toolsMissing;
        return name + " not found";
    }
    *problem = Problem::installFailed;
    auto result = CommandRunner::run({ restore, "-w", "5", "--noflush" }, ruleText(family, ports));
    if (result.exitCode != 0)
        return "installing the IPv" + std::to_string(family) + " rules failed: " + result.output;
    if (CommandRunner::run({ plain, "-w", "5", "-C", "OUTPUT", "-j", kChain }).exitCode != 0) {
        result = CommandRunner::run({ plain, "-w", "5", "-I", "OUTPUT", "1", "-j", kChain });
        if (result.exitCode != 0)
            return "hooking the IPv" + std::to_string(family) + " chain failed: " + result.output;
    }
    *problem = Problem::none;
    return {};
}

void FirewallRules::removeFamily(int family)
{
    const std::string plain = tool(family, false);
    if (plain.empty())
        return;
    // Remove every jump (a crashed run may have left one), then the chain.
    for (int i = 0; i < 16; ++i) {
        if (CommandRunner::run({ plain, "-w", "5", "-D", "OUTPUT", "-j", kChain }).exitCode != 0)
            break;
    }
    CommandRunner::run({ plain, "-w", "5", "-F", kChain });
    CommandRunner::run({ plain, "-w", "5", "-X", kChain });
}

bool FirewallRules::install(const std::vector<uint16_t>& ports)
{
    std::string failure;
    std::string missing;
    Problem problem = Problem::none;
    for (int family : { 4, 6 }) {
        // Without IPv6 in the kernel there is no IPv6 traffic to filter.
        if (family == 6 && ::access("/proc/sys/net/ipv6", F_OK) != 0)
            continue;
        Problem familyProblem = Problem::none;
        const std::string why = installFamily(family, ports, &familyProblem);
        if (why.empty())
            continue;
        failure += (failure.empty() ? "" : "; ") + why;
        missing += (missing.empty() ? "IPv" : " and IPv") + std::to_string(family);
        if (problem != Problem::toolsMissing)
            problem = familyProblem;
    }
    m_ports = ports;
    m_installed = failure.empty();
    m_problem = problem;
    {
        std::lock_guard lock(m_missingMutex);
        m_missing = missing;
    }
    if (failure != m_lastFailure) {
        if (!failure.empty())
            Logger::error("Firewall rules not installed for " + missing + " — " + failure + "; " + missing
                + " traffic is not filtered, trying again");
        else if (!m_lastFailure.empty())
            Logger::info("Firewall rules installed after earlier failures");
        m_lastFailure = failure;
    }
    return failure.empty();
}

std::string FirewallRules::missingFamilies() const
{
    std::lock_guard lock(m_missingMutex);
    return m_missing;
}

void FirewallRules::remove()
{
    removeFamily(4);
    removeFamily(6);
    m_installed = false;
    m_problem = Problem::none;
    m_ports.clear();
    std::lock_guard lock(m_missingMutex);
    m_missing.clear();
}

} // namespace qvfilter
