// One network flow as the provider sees it: what the packet layer knows of
// it when it is created. On this system flows never carry a URL or a host
// name from a resolver; the remote endpoint is the peer's address text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvfilter {

struct FilterFlow {
    enum class SocketType { stream, datagram, other };

    uint64_t identifier = 0;
    bool isSocketFlow = true;
    SocketType socketType = SocketType::stream;
    std::optional<std::string> urlHost; // browser flows only
    std::optional<std::string> remoteHostname; // host name the app connected by
    std::optional<std::string> endpointHostname; // remote host endpoint (address text)
    std::optional<std::string> endpointPort; // remote port as decimal text
    // The flow's first bytes were never read here (lost to a full queue, or
    // forgotten while it waited): bytes that cannot be read are not a
    // reason to let it through, since its host may have been in what was
    // lost.
    bool startUnread = false;
};

// Verdict on a new flow. filterOutbound: leave inbound data alone and hold
// the first outbound bytes (2048 at a time) for a data verdict.
enum class NewFlowVerdict { allow, drop, filterOutbound };

// Verdict on held outbound bytes. needMore: pass nothing yet, peek 2048 more.
enum class DataVerdict { allow, drop, needMore };

} // namespace qvfilter
