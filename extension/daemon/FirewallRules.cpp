#include "FirewallRules.h"

#include "CommandRunner.h"
#include "Logger.h"

#include <cstdio>

namespace qvfilter {

namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string tool(int family, bool restore) {
    std::string name = family == 4 ? "iptables" : "ip6tables";
    if (restore)
        name += "-restore";
    return CommandRunner::findProgram(name);
}

} // namespace

FirewallRules::FirewallRules(uint16_t queueNumber, Marks marks)
    : m_queueNumber(queueNumber), m_marks(marks) {}

std::string FirewallRules::ruleText(int family) const {
    const std::string chain = kChain;
    const std::string mask = hex(m_marks.mask);
    const std::string allow = hex(m_marks.allow) + "/" + mask;
    const std::string drop = hex(m_marks.drop) + "/" + mask;
    const std::string unreachable = family == 4 ? "icmp-port-unreachable" : "icmp6-port-unreachable";
    const std::string queue =
        "-j NFQUEUE --queue-num " + std::to_string(m_queueNumber) + " --queue-bypass";
    std::string text = "*filter\n:" + chain + " - [0:0]\n";
    auto rule = [&](const std::string& body) { text += "-A " + chain + " " + body + "\n"; };
    // Traffic that stays on this host reaches no web site; queueing it
    // would only let a local connect flood crowd out real flows.
    rule("-o lo -j RETURN");
    // A packet coming back from the queue with a verdict mark: keep the
    // verdict on its connection. Allowed packets lose the mark again.
    rule("-m mark --mark " + drop + " -j CONNMARK --save-mark --nfmask " + mask + " --ctmask " + mask);
    rule("-m mark --mark " + allow + " -j CONNMARK --save-mark --nfmask " + mask + " --ctmask " + mask);
    rule("-m mark --mark " + allow + " -j MARK --set-xmark 0x0/" + mask);
    // Dropped connections fail at once for the application: the packet that
    // carried the verdict, and every later one of its connection.
    rule("-p tcp -m mark --mark " + drop + " -j REJECT --reject-with tcp-reset");
    rule("-p udp -m mark --mark " + drop + " -j REJECT --reject-with " + unreachable);
    rule("-p tcp -m connmark --mark " + drop +
         " -m conntrack --ctdir ORIGINAL -j REJECT --reject-with tcp-reset");
    rule("-p udp -m connmark --mark " + drop + " -m conntrack --ctdir ORIGINAL -j REJECT --reject-with " +
         unreachable);
    rule("-m connmark --mark " + allow + " -j RETURN");
    // The destination ports whose flows are read.
    const std::string tcpFlows = "-p tcp -m multiport --dports 80,443 ";
    const std::string udpFlows = "-p udp -m multiport --dports 443 ";
    // A segment without payload (a SYN, a pure ACK) has nothing to read: the
    // flow starts at its first data. Its header length is exactly the
    // packet's length; u32 cannot subtract, so one rule per TCP header size.
    const std::string webPorts = tcpFlows + "--tcp-flags FIN,RST NONE ";
    for (unsigned words = 5; words <= 15; ++words) {
        const unsigned tcpHeader = words * 4;
        if (family == 4)
            rule(webPorts + "-m u32 --u32 \"0>>24&0x0F=5&&0&0xFFFF=" + std::to_string(20 + tcpHeader) +
                 "&&32>>28=" + std::to_string(words) + "\" -j RETURN");
        else
            rule(webPorts + "-m u32 --u32 \"4>>16=" + std::to_string(tcpHeader) + "&&4>>8&0xFF=6&&52>>28=" +
                 std::to_string(words) + "\" -j RETURN");
    }
    // A flow is queued until the readers' own limit of bytes can be reached,
    // even when those come one byte per segment; the daemon decides every
    // flow by then.
    rule(tcpFlows + "-m conntrack --ctdir ORIGINAL --ctstate NEW,ESTABLISHED "
         "-m connbytes --connbytes 0:" + std::to_string(kQueuedBytesPerConnection) +
         " --connbytes-dir original --connbytes-mode bytes " + queue);
    rule(udpFlows + "-m conntrack --ctdir ORIGINAL " + queue);
    text += "COMMIT\n";
    return text;
}

bool FirewallRules::installFamily(int family) {
    const std::string restore = tool(family, true);
    const std::string plain = tool(family, false);
    if (restore.empty() || plain.empty()) {
        Logger::error(std::string(family == 4 ? "iptables" : "ip6tables") + " not found; IPv" +
                      std::to_string(family) + " flows are not filtered");
        return false;
    }
    auto result = CommandRunner::run({restore, "-w", "5", "--noflush"}, ruleText(family));
    if (result.exitCode != 0) {
        Logger::error("Installing the IPv" + std::to_string(family) + " filter rules failed: " + result.output);
        return false;
    }
    if (CommandRunner::run({plain, "-w", "5", "-C", "OUTPUT", "-j", kChain}).exitCode != 0) {
        result = CommandRunner::run({plain, "-w", "5", "-I", "OUTPUT", "1", "-j", kChain});
        if (result.exitCode != 0) {
            Logger::error("Hooking the IPv" + std::to_string(family) + " filter chain failed: " + result.output);
            return false;
        }
    }
    return true;
}

void FirewallRules::removeFamily(int family) {
    const std::string plain = tool(family, false);
    if (plain.empty())
        return;
    // Remove every jump (a crashed run may have left one), then the chain.
    for (int i = 0; i < 16; ++i) {
        if (CommandRunner::run({plain, "-w", "5", "-D", "OUTPUT", "-j", kChain}).exitCode != 0)
            break;
    }
    CommandRunner::run({plain, "-w", "5", "-F", kChain});
    CommandRunner::run({plain, "-w", "5", "-X", kChain});
}

bool FirewallRules::install() {
    const bool v4 = installFamily(4);
    const bool v6 = installFamily(6);
    m_installed = v4 || v6;
    return v4 && v6;
}

void FirewallRules::remove() {
    removeFamily(4);
    removeFamily(6);
    m_installed = false;
}

} // namespace qvfilter
