#include "FilterDataProvider.h"

#include "DomainListParser.h"
#include "HostNames.h"
#include "Logger.h"
#include "UntrustedFile.h"

#include <openssl/evp.h>

#include <charconv>

namespace qvfilter {

namespace {

const std::shared_ptr<const DomainSet>& emptySet() {
    static const auto empty = std::make_shared<const DomainSet>();
    return empty;
}

FilterDataProvider::Digest digestOf(std::string_view text) {
    FilterDataProvider::Digest digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

} // namespace

FilterDataProvider::FilterDataProvider(ListPlacesFunction listPlaces, size_t maxFileBytes)
    : m_listPlaces(std::move(listPlaces)),
      m_maxFileBytes(maxFileBytes),
      m_blockedDomains(emptySet()),
      m_configuredDomains(emptySet()) {}

std::vector<FilterDataProvider::ListPlace> FilterDataProvider::currentPlaces() const {
    return m_listPlaces ? m_listPlaces() : std::vector<ListPlace>{};
}

void FilterDataProvider::startFilter() {
    reloadLists(true);
    if (!verifyQuicKeyDerivation())
        Logger::error("QUIC initial-key test vector did not match");
    std::string paths;
    for (const auto& place : currentPlaces()) {
        if (!paths.empty())
            paths += " | ";
        paths += place.path;
    }
    Logger::info("Filter started — file " + std::to_string(fileDomainCount()) + ", handed " +
                 std::to_string(configuredDomainCount()) + ", paths " + paths);
}

void FilterDataProvider::stopFilter(int reason) {
    Logger::info("Filter stopped — reason " + std::to_string(reason));
}

void FilterDataProvider::setConfiguredDomainsText(std::string_view text) {
    const Digest digest = digestOf(text);
    {
        std::lock_guard lock(m_lock);
        if (m_configuredDigest && *m_configuredDigest == digest)
            return;
        // Usually the same text as the domain file: share its parsed set.
        if (m_fileDigest && *m_fileDigest == digest) {
            m_configuredDomains = m_blockedDomains;
            m_configuredDigest = digest;
            return;
        }
    }
    SetPointer parsed = parseList({text});
    if (!parsed)
        return; // keeps the previous list; logged
    std::lock_guard lock(m_lock);
    m_configuredDigest = digest;
    m_configuredDomains = std::move(parsed);
}

FilterDataProvider::SetPointer FilterDataProvider::parseList(const std::vector<std::string_view>& texts) {
    try {
        DomainSet::Builder builder;
        for (std::string_view text : texts)
            forEachListedDomain(text, [&](std::string_view d) { builder.add(d); });
        return std::make_shared<const DomainSet>(builder.build());
    } catch (const std::bad_alloc&) {
        Logger::error("Not enough memory for the domain list; the previous list stays in use");
        return nullptr;
    }
}

void FilterDataProvider::reloadLists(bool force) {
    std::lock_guard reloadGuard(m_reloadLock);
    const std::vector<ListPlace> places = currentPlaces();
    // The stamp names each place too, so a change of console user (another
    // path) counts as a change of the files.
    std::string stamp;
    for (const auto& place : places) {
        if (!stamp.empty())
            stamp += "|";
        stamp += place.path + "=" + UntrustedFile::stamp(place.path);
    }
    {
        std::lock_guard lock(m_lock);
        if (!force && stamp == m_listStamp)
            return;
        m_listStamp = stamp;
    }

    std::vector<std::string> contents;
    for (const auto& place : places) {
        UntrustedFile::Result file = UntrustedFile::read(place.path, place.allowedOwners, m_maxFileBytes);
        if (file.ok && !isValidUtf8(file.content)) {
            file.ok = false;
            file.error = "not valid UTF-8 text";
        }
        if (file.ok)
            contents.push_back(std::move(file.content));
        else if (!m_didLogMissingFile)
            Logger::error("Blocklist not readable at " + place.path + " — " + file.error);
    }
    m_didLogMissingFile = true;

    // Usually the file holds the very text of the configuration: then the
    // configuration's parsed set serves for both.
    std::optional<Digest> fileDigest;
    if (contents.size() == 1)
        fileDigest = digestOf(contents.front());
    SetPointer parsed;
    {
        std::lock_guard lock(m_lock);
        if (fileDigest && m_configuredDigest && *fileDigest == *m_configuredDigest)
            parsed = m_configuredDomains;
    }
    if (!parsed) {
        std::vector<std::string_view> texts(contents.begin(), contents.end());
        parsed = parseList(texts);
        if (!parsed)
            return; // keeps the previous list; logged
    }
    const bool readAny = !contents.empty();
    contents.clear();
    bool nothingToBlock;
    {
        std::lock_guard lock(m_lock);
        m_blockedDomains = std::move(parsed);
        m_fileDigest = fileDigest;
        nothingToBlock = m_blockedDomains->empty() && m_configuredDomains->empty();
    }
    if (!readAny && nothingToBlock)
        Logger::error("Filter has no domains. Adult sites will not be blocked.");
}

bool FilterDataProvider::ruleSetIsEmpty() const {
    std::lock_guard lock(m_lock);
    return m_blockedDomains->empty() && m_configuredDomains->empty();
}

bool FilterDataProvider::isBlocked(std::string_view host) const {
    SetPointer fileSet;
    SetPointer configSet;
    {
        std::lock_guard lock(m_lock);
        fileSet = m_blockedDomains;
        configSet = m_configuredDomains;
    }
    // The application hands the same list over twice; then one set serves both.
    const DomainSet* sets[2] = {configSet.get(), fileSet.get() == configSet.get() ? nullptr : fileSet.get()};

    // The host and its parent domains (never a top-level label alone) are
    // looked up together: their hashes come out of one pass from the right,
    // and their table slots are fetched from memory at the same time.
    struct Candidate {
        std::string_view name;
        uint64_t hash;
    };
    constexpr size_t kBatch = 16;
    Candidate batch[kBatch];
    size_t count = 0;
    auto flush = [&] {
        for (const DomainSet* set : sets) {
            if (!set || set->empty())
                continue;
            for (size_t i = 0; i < count; ++i)
                set->prefetch(batch[i].hash);
            for (size_t i = 0; i < count; ++i) {
                if (set->contains(batch[i].name, batch[i].hash))
                    return true;
            }
        }
        count = 0;
        return false;
    };

    DomainSet::SuffixHasher hasher;
    size_t end = host.size();
    size_t labels = 0;
    while (true) {
        const size_t dot = DomainSet::lastDotBefore(host, end);
        const size_t start = dot == std::string_view::npos ? 0 : dot + 1;
        hasher.addLabel(host.substr(start, end - start));
        ++labels;
        if (dot == std::string_view::npos) {
            batch[count++] = {host, hasher.value()};
            return flush();
        }
        if (labels >= 2)
            batch[count++] = {host.substr(start), hasher.value()};
        if (count == kBatch && flush())
            return true;
        end = dot;
    }
}

std::optional<std::string> FilterDataProvider::hostFromFlow(const FilterFlow& flow) {
    if (auto host = normalizeHost(flow.urlHost))
        return host;
    if (!flow.isSocketFlow)
        return std::nullopt;
    if (auto host = normalizeHost(flow.remoteHostname))
        return host;
    return normalizeHost(flow.endpointHostname);
}

std::optional<int> FilterDataProvider::remotePort(const FilterFlow& flow) {
    if (!flow.endpointPort || flow.endpointPort->empty())
        return std::nullopt;
    std::string_view text = *flow.endpointPort;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

bool FilterDataProvider::shouldPeek(const FilterFlow& flow) {
    if (!flow.isSocketFlow)
        return false;
    const std::optional<int> port = remotePort(flow);
    switch (flow.socketType) {
    case FilterFlow::SocketType::datagram:
        return !port || *port == 443;
    case FilterFlow::SocketType::stream:
        return !port || *port == 443 || *port == 80;
    case FilterFlow::SocketType::other:
        return false;
    }
    return false;
}

NewFlowVerdict FilterDataProvider::newFlowVerdict(const std::string& host) {
    if (isBlocked(host)) {
        Logger::info("BLOCK " + host);
        m_droppedFlows.fetch_add(1, std::memory_order_relaxed);
        return NewFlowVerdict::drop;
    }
    return NewFlowVerdict::allow;
}

DataVerdict FilterDataProvider::dataVerdict(std::string_view host) {
    // Clients may write the absolute form ("example.com.") in a Host field or
    // a server name; it names the same host.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (isBlocked(host)) {
        Logger::info("BLOCK " + std::string(host));
        m_droppedFlows.fetch_add(1, std::memory_order_relaxed);
        return DataVerdict::drop;
    }
    return DataVerdict::allow;
}

NewFlowVerdict FilterDataProvider::handleNewFlow(const FilterFlow& flow) {
    m_newFlows.fetch_add(1, std::memory_order_relaxed);
    // The configuration's list is parsed when it is saved, so every new flow
    // already sees the current one; the domain files are checked here.
    reloadLists(false);
    if (ruleSetIsEmpty())
        return NewFlowVerdict::allow;
    if (auto host = hostFromFlow(flow))
        return newFlowVerdict(*host);
    if (shouldPeek(flow)) {
        m_peekedFlows.fetch_add(1, std::memory_order_relaxed);
        return NewFlowVerdict::filterOutbound;
    }
    return NewFlowVerdict::allow;
}

std::optional<Bytes> FilterDataProvider::appendOutboundBytes(uint64_t flowIdentifier,
                                                             uint64_t startOffset, ByteView bytes) {
    std::string evictionLog;
    Bytes result;
    {
        std::lock_guard lock(m_lock);
        Held& held = m_scratch[flowIdentifier];
        if (startOffset == 0) {
            held.bytes.assign(bytes.begin(), bytes.end());
        } else if (startOffset == held.bytes.size()) {
            held.bytes.insert(held.bytes.end(), bytes.begin(), bytes.end());
        } else if (startOffset > held.bytes.size()) {
            m_scratch.erase(flowIdentifier);
            return std::nullopt;
        }
        // Offsets inside what is held are bytes already seen: keep the buffer.
        if (held.bytes.size() > kMaxHeldBytes)
            held.bytes.resize(kMaxHeldBytes);
        held.touched = ++m_touches;
        result = held.bytes;
        if (m_scratch.size() > kMaxHeldFlows) {
            // Only the flow that waited longest is let go: a burst of
            // half-sent requests must not free every other waiting flow.
            auto oldest = m_scratch.end();
            for (auto it = m_scratch.begin(); it != m_scratch.end(); ++it) {
                if (oldest == m_scratch.end() || it->second.touched < oldest->second.touched)
                    oldest = it;
            }
            m_scratch.erase(oldest);
            const uint64_t evicted = m_evictedFlows.fetch_add(1, std::memory_order_relaxed) + 1;
            const auto now = std::chrono::steady_clock::now();
            if (m_evictionsLogged == 0 || now - m_lastEvictionLog >= std::chrono::seconds(10)) {
                evictionLog = "More than " + std::to_string(kMaxHeldFlows) +
                              " flows wait for their first bytes; the longest-waiting one is let go (" +
                              std::to_string(evicted - m_evictionsLogged) + " since the last report)";
                m_evictionsLogged = evicted;
                m_lastEvictionLog = now;
            }
        }
    }
    if (!evictionLog.empty())
        Logger::error(evictionLog);
    return result;
}

void FilterDataProvider::forgetHeldBytes(uint64_t flowIdentifier) {
    std::lock_guard lock(m_lock);
    m_scratch.erase(flowIdentifier);
}

DataVerdict FilterDataProvider::handleOutboundData(const FilterFlow& flow,
                                                   uint64_t readBytesStartOffset,
                                                   ByteView readBytes) {
    const std::optional<Bytes> buffer =
        appendOutboundBytes(flow.identifier, readBytesStartOffset, readBytes);
    if (!buffer)
        return DataVerdict::allow;

    if (flow.isSocketFlow && flow.socketType == FilterFlow::SocketType::datagram) {
        const std::optional<std::string> host = quicInitialServerName(*buffer);
        forgetHeldBytes(flow.identifier);
        return host ? dataVerdict(*host) : DataVerdict::allow;
    }

    SniffResult result = httpHostHeader(*buffer);
    if (result.kind == SniffResult::Kind::notHTTP)
        result = tlsServerName(*buffer);
    switch (result.kind) {
    case SniffResult::Kind::found:
        forgetHeldBytes(flow.identifier);
        return dataVerdict(result.host);
    case SniffResult::Kind::needMore:
        if (buffer->size() < kMaxHeldBytes)
            return DataVerdict::needMore;
        forgetHeldBytes(flow.identifier);
        return DataVerdict::allow;
    case SniffResult::Kind::noHost:
    case SniffResult::Kind::notHTTP:
        break;
    }
    forgetHeldBytes(flow.identifier);
    return DataVerdict::allow;
}

void FilterDataProvider::handleOutboundDataComplete(const FilterFlow& flow) {
    forgetHeldBytes(flow.identifier);
}

size_t FilterDataProvider::fileDomainCount() const {
    std::lock_guard lock(m_lock);
    return m_blockedDomains->size();
}

size_t FilterDataProvider::configuredDomainCount() const {
    std::lock_guard lock(m_lock);
    return m_configuredDomains->size();
}

size_t FilterDataProvider::heldFlowCount() const {
    std::lock_guard lock(m_lock);
    return m_scratch.size();
}

FilterDataProvider::Counters FilterDataProvider::counters() const {
    return {m_newFlows.load(), m_peekedFlows.load(), m_droppedFlows.load(), m_evictedFlows.load()};
}

} // namespace qvfilter
