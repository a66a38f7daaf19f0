#include "FilterDataProvider.h"

#include "DomainListParser.h"
#include "HostNames.h"
#include "Logger.h"
#include "UntrustedFile.h"

#include <openssl/evp.h>

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

namespace qvfilter {

namespace {

    uint16_t destinationPort(const FilterFlow& flow)
    {
        const std::optional<int> port = FilterDataProvider::remotePort(flow);
        return port && *port > 0 && *port <= 65535 ? static_cast<uint16_t>(*port) : 0;
    }

    FilterDataProvider::Digest digestOf(std::string_view text)
    {
        FilterDataProvider::Digest digest {};
        unsigned int length = 0;
        EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
        return digest;
    }

    // A list's text is large and freed once parsed; the allocator would keep
    // its pages (its threshold for giving memory back rises with every large
    // block freed), so after a reload the daemon held the text's size again.
    void returnFreedMemory() { ::malloc_trim(0); }

    class Sha256 {
    public:
        Sha256()
            : m_context(EVP_MD_CTX_new())
        {
            if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
                throw std::bad_alloc();
        }
        ~Sha256() { EVP_MD_CTX_free(m_context); }
        Sha256(const Sha256&) = delete;
        Sha256& operator=(const Sha256&) = delete;
        void add(std::string_view bytes) { EVP_DigestUpdate(m_context, bytes.data(), bytes.size()); }
        FilterDataProvider::Digest result()
        {
            FilterDataProvider::Digest digest {};
            unsigned int length = 0;
            EVP_DigestFinal_ex(m_context, digest.data(), &length);
            return digest;
        }

    private:
        EVP_MD_CTX* m_context;
    };

    // A domain file is read a piece at a time, each piece cut after its last
    // line break, so a reload never holds the file's whole text beside the
    // set it builds. `lines` gets each run of whole lines (the last one may
    // lack its line break). False when the file could not be read to its
    // end or is not UTF-8 text (`why` says which).
    bool forEachPieceOfLines(UntrustedFile& file, std::string* why, const std::function<void(std::string_view)>& lines)
    {
        constexpr size_t kPieceBytes = 1024 * 1024;
        if (!file.isOpen()) {
            *why = file.error();
            return false;
        }
        std::string buffer(std::min(kPieceBytes, file.size() + 1), '\0');
        size_t held = 0; // an unfinished line carried over from the last piece
        while (true) {
            if (held == buffer.size())
                buffer.resize(buffer.size() * 2); // a line longer than a piece
            const ssize_t n = file.readSome(buffer.data() + held, buffer.size() - held);
            if (n < 0) {
                *why = file.error();
                return false;
            }
            const size_t filled = held + static_cast<size_t>(n);
            size_t end = filled;
            if (n > 0) {
                const void* lf = ::memrchr(buffer.data(), '\n', filled);
                end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buffer.data()) + 1 : 0;
            }
            // Pieces end at a line break, which never falls inside a UTF-8
            // sequence: checking each checks the whole text.
            const std::string_view piece(buffer.data(), end);
            if (!isValidUtf8(piece)) {
                *why = "not valid UTF-8 text";
                return false;
            }
            if (!piece.empty())
                lines(piece);
            if (n == 0)
                return true;
            held = filled - end;
            std::memmove(buffer.data(), buffer.data() + end, held);
        }
    }

    // Whether the rest of `file` is `text`, byte for byte. Bytes equal to a
    // checked text need no line splitting and no UTF-8 check of their own,
    // and the read stops at the first difference.
    bool sameBytes(UntrustedFile& file, std::string_view text)
    {
        constexpr size_t kChunkBytes = 128 * 1024;
        const auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
        size_t compared = 0;
        while (true) {
            const ssize_t n = file.readSome(buffer.get(), kChunkBytes);
            if (n <= 0)
                return n == 0 && compared == text.size();
            const auto got = static_cast<size_t>(n);
            if (got > text.size() - compared || std::memcmp(buffer.get(), text.data() + compared, got) != 0)
                return false;
            compared += got;
        }
    }

} // namespace

FilterDataProvider::FilterDataProvider(ListPlacesFunction listPlaces, size_t maxFileBytes)
    : m_listPlaces(std::move(listPlaces))
    , m_maxFileBytes(maxFileBytes)
{
}

std::vector<FilterDataProvider::ListPlace> FilterDataProvider::currentPlaces() const
{
    return m_listPlaces ? m_listPlaces() : std::vector<ListPlace> {};
}

void FilterDataProvider::startFilter()
{
    reloadLists(true);
    if (!verifyQuicKeyDerivation())
        Logger::error("QUIC initial-key test vector did not match");
    std::string paths;
    for (const auto& place : currentPlaces()) {
        if (!paths.empty())
            paths += " | ";
        paths += place.path;
    }
    Logger::info("Filter started — file " + std::to_string(fileDomainCount()) + ", handed "
        + std::to_string(configuredDomainCount()) + ", paths " + paths);
}

void FilterDataProvider::stopFilter(int reason) { Logger::info("Filter stopped — reason " + std::to_string(reason)); }

bool FilterDataProvider::setConfiguredDomainsText(std::string_view text)
{
    const Digest digest = digestOf(text);
    std::lock_guard reloadGuard(m_reloadLock);
    if (m_configuredDigest && *m_configuredDigest == digest)
        return true;
    const auto current = m_lists.current();
    SetPointer parsed;
    // Usually the same text as the domain file: share its parsed set.
    if (m_fileDigest && *m_fileDigest == digest)
        parsed = current->file();
    else if (m_checked.set && m_checked.digest == digest)
        parsed = m_checked.set;
    else
        parsed = parseList({ text });
    m_checked = {};
    if (!parsed)
        return false; // keeps the previous list; logged
    m_configuredDigest = digest;
    m_configuredBytes = text.size();
    m_lists.publish(std::make_shared<const DomainLists>(std::move(parsed), current->file()));
    returnFreedMemory();
    return true;
}

bool FilterDataProvider::dropsConfiguredNames(std::string_view text)
{
    std::lock_guard reloadGuard(m_reloadLock);
    const SetPointer configured = m_lists.current()->configured();
    if (configured->empty())
        return false;
    const Digest digest = digestOf(text);
    if (m_configuredDigest && *m_configuredDigest == digest)
        return false;
    const SetPointer next = parseList({ text });
    if (!next)
        return true;
    // The save that usually follows takes this set rather than building it again.
    m_checked = { digest, next };
    return !next->containsEvery(*configured);
}

FilterDataProvider::SetPointer FilterDataProvider::parseList(const std::vector<std::string_view>& texts)
{
    try {
        // A name usually takes its line's bytes (its length in place of the
        // line break), so the text's size is the room to reserve; an A-label
        // longer than its line or a long name's header grows the store.
        size_t bytes = 0;
        for (std::string_view text : texts)
            bytes += text.size();
        DomainSet::Builder builder;
        builder.reserve(texts.size(), bytes);
        for (std::string_view text : texts)
            addListedDomains(text, builder);
        return std::make_shared<const DomainSet>(builder.build());
    } catch (const std::bad_alloc&) {
        Logger::error("Not enough memory for the domain list; the previous list stays in use");
        return nullptr;
    }
}

std::vector<std::string> FilterDataProvider::listPaths() const
{
    std::vector<std::string> paths;
    for (const auto& place : currentPlaces())
        paths.push_back(place.path);
    return paths;
}

void FilterDataProvider::reloadLists(bool force, std::string_view configuredText)
{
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
    if (!force && stamp == m_listStamp)
        return;
    m_listStamp = stamp;
    const bool configurationChanged = m_configuredDigest != m_configuredDigestAtFileRead;
    m_configuredDigestAtFileRead = m_configuredDigest;

    const auto current = m_lists.current();
    UntrustedFile::Problem problem = UntrustedFile::Problem::none;
    std::string refusal;
    std::string refusalKey;
    std::optional<Digest> fileDigest;
    size_t filesRead = 0;
    SetPointer parsed;
    try {
        // Usually the file holds the very text of the configuration: then the
        // configuration's parsed set serves for both. Only a file of that
        // size can be, and reading one for its digest costs far less than a
        // parse (and no memory). That is worth it once the configuration
        // changed since the file was last read, and only while the file's
        // list in use is not already the configuration's: a file changed on
        // its own (the application writes it just before it saves the same
        // text) is read once, its digest taken as it is parsed, and matched
        // after.
        if (places.size() == 1 && m_configuredDigest && configurationChanged && m_configuredDigest != m_fileDigest) {
            // With the configuration's text at hand, comparing the bytes
            // costs a fraction of their digest.
            const bool compare = configuredText.size() == m_configuredBytes;
            UntrustedFile file(places.front().path, places.front().allowedOwners, m_maxFileBytes);
            bool same = false;
            if (file.isOpen() && file.size() == m_configuredBytes) {
                if (compare) {
                    same = sameBytes(file, configuredText);
                } else {
                    Sha256 sha;
                    std::string why;
                    same = forEachPieceOfLines(file, &why, [&](std::string_view lines) { sha.add(lines); })
                        && sha.result() == *m_configuredDigest;
                }
            }
            if (same) {
                filesRead = 1;
                fileDigest = m_configuredDigest;
                parsed = current->configured();
            }
        }
        DomainSet::Builder builder;
        for (size_t i = 0; i < places.size() && !parsed; ++i) {
            const ListPlace& place = places[i];
            const DomainSet::Builder::Mark mark = builder.mark();
            UntrustedFile file(place.path, place.allowedOwners, m_maxFileBytes);
            // The file's bytes are the usual room its names take; the store
            // grows when an A-label or a long name needs more.
            if (file.isOpen())
                builder.reserve(1, mark.used + file.size());
            Sha256 sha;
            std::string why;
            const bool read = forEachPieceOfLines(file, &why, [&](std::string_view lines) {
                sha.add(lines);
                addListedDomains(lines, builder);
            });
            if (!read) {
                // Nothing of a file read in part is used.
                builder.rollback(mark);
                if (refusal.empty()) {
                    // A file that opened and read well was refused for its bytes.
                    problem = file.problem() == UntrustedFile::Problem::none ? UntrustedFile::Problem::notText
                                                                             : file.problem();
                    refusal = place.path + " — " + why;
                    refusalKey = place.path + " " + UntrustedFile::problemWord(problem);
                }
                continue;
            }
            ++filesRead;
            fileDigest = sha.result();
        }
        if (filesRead != 1)
            fileDigest.reset();
        if (!parsed && fileDigest && m_configuredDigest && *fileDigest == *m_configuredDigest)
            parsed = current->configured();
        if (!parsed)
            parsed = std::make_shared<const DomainSet>(builder.build());
        parsed = keepHeldFileNames(std::move(parsed), *current);
    } catch (const std::bad_alloc&) {
        Logger::error("Not enough memory for the domain list; the previous list stays in use");
        return;
    }
    if (refusalKey != m_loggedFileProblem) {
        if (!refusal.empty())
            Logger::error("Blocklist not readable at " + refusal);
        else
            Logger::info("Blocklist readable again");
        m_loggedFileProblem = refusalKey;
    }
    m_fileProblem = problem;

    auto next = std::make_shared<const DomainLists>(current->configured(), std::move(parsed));
    const bool nothingToBlock = next->empty();
    m_fileDigest = fileDigest;
    m_lists.publish(std::move(next));
    returnFreedMemory();
    if (filesRead == 0 && nothingToBlock)
        Logger::error("Filter has no domains. Adult sites will not be blocked.");
}

void FilterDataProvider::saveArriving(bool arriving) { m_savesArriving.fetch_add(arriving ? 1 : -1); }

void FilterDataProvider::reloadListsUnlessSaveArriving()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_savesArriving.load() > 0) {
        if (!m_waitingForSaveSince)
            m_waitingForSaveSince = now;
        // A peer that sends its text slowly must not keep the file unread.
        if (now - *m_waitingForSaveSince < kMaxWaitForSave)
            return;
    }
    m_waitingForSaveSince.reset();
    reloadLists(false);
}

FilterDataProvider::SetPointer FilterDataProvider::keepHeldFileNames(SetPointer next, const DomainLists& current)
{
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const SetPointer& before = current.file();
    if (m_keepFileNamesUntil.load() <= now || before->empty() || before == next)
        return next;
    // Names the configuration lists stay blocked anyway.
    std::vector<std::string_view> lost;
    before->forEachName([&](std::string_view name) {
        if (!next->contains(name) && !current.configured()->contains(name))
            lost.push_back(name);
    });
    if (lost.empty())
        return next;
    DomainSet::Builder builder;
    size_t bytes = 0;
    next->forEachName([&](std::string_view name) { bytes += name.size(); });
    for (std::string_view name : lost)
        bytes += name.size();
    builder.reserve(next->size() + lost.size(), bytes);
    next->forEachName([&](std::string_view name) { builder.add(name); });
    for (std::string_view name : lost) {
        builder.add(name);
        m_lostFileNames.append(name).push_back('\n');
    }
    Logger::limited(Logger::Level::error, "Held names left the domain file",
        "The domain file lost " + std::to_string(lost.size())
            + " names while the list is held; they stay blocked until the hold ends");
    return std::make_shared<const DomainSet>(builder.build());
}

void FilterDataProvider::forgetCheckedList()
{
    std::lock_guard reloadGuard(m_reloadLock);
    m_checked = {};
}

std::string FilterDataProvider::takeLostFileNames()
{
    std::lock_guard reloadGuard(m_reloadLock);
    return std::exchange(m_lostFileNames, std::string());
}

bool FilterDataProvider::ruleSetIsEmpty() const { return m_lists.read()->empty(); }

bool FilterDataProvider::isBlocked(std::string_view host, uint16_t port) const
{
    return m_lists.read()->isBlocked(host, port);
}

std::vector<uint16_t> FilterDataProvider::listedPorts() const { return m_lists.read()->ports(); }

std::optional<std::string> FilterDataProvider::hostFromFlow(const FilterFlow& flow)
{
    if (auto host = normalizeHost(flow.urlHost))
        return host;
    if (!flow.isSocketFlow)
        return std::nullopt;
    if (auto host = normalizeHost(flow.remoteHostname))
        return host;
    return normalizeHost(flow.endpointHostname);
}

std::optional<int> FilterDataProvider::remotePort(const FilterFlow& flow)
{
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

bool FilterDataProvider::shouldPeek(const FilterFlow& flow)
{
    if (!flow.isSocketFlow)
        return false;
    const std::optional<int> port = remotePort(flow);
    switch (flow.socketType) {
    case FilterFlow::SocketType::datagram:
        return !port || *port == 443;
    case FilterFlow::SocketType::stream:
        // Web servers listen on many ports (8443, 2053, 8080...): the
        // first bytes of every TCP flow are read, and another protocol's
        // are known for what they are at once.
        return true;
    case FilterFlow::SocketType::other:
        return false;
    }
    return false;
}

NewFlowVerdict FilterDataProvider::newFlowVerdict(const std::string& host, uint16_t port)
{
    if (isBlocked(host, port)) {
        Logger::limited(Logger::Level::info, "BLOCK " + host, "BLOCK " + host);
        m_droppedFlows.fetch_add(1, std::memory_order_relaxed);
        return NewFlowVerdict::drop;
    }
    return NewFlowVerdict::allow;
}

DataVerdict FilterDataProvider::dataVerdict(std::string_view host, uint16_t port)
{
    // Clients may write the absolute form ("example.com.") in a Host field or
    // a server name; it names the same host.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (isBlocked(host, port)) {
        const std::string line = "BLOCK " + std::string(host);
        Logger::limited(Logger::Level::info, line, line);
        m_droppedFlows.fetch_add(1, std::memory_order_relaxed);
        return DataVerdict::drop;
    }
    return DataVerdict::allow;
}

NewFlowVerdict FilterDataProvider::handleNewFlow(const FilterFlow& flow)
{
    m_newFlows.fetch_add(1, std::memory_order_relaxed);
    // The lists are parsed when they change (the configuration when it is
    // saved, the domain file when the watcher sees it change), never here.
    if (ruleSetIsEmpty())
        return NewFlowVerdict::allow;
    if (auto host = hostFromFlow(flow))
        return newFlowVerdict(*host, destinationPort(flow));
    // Besides the web ports, the ports that entries such as "host:8443" name.
    const uint16_t port = destinationPort(flow);
    if (shouldPeek(flow) || (flow.isSocketFlow && port != 0 && m_lists.read()->listsPort(port))) {
        m_peekedFlows.fetch_add(1, std::memory_order_relaxed);
        return NewFlowVerdict::filterOutbound;
    }
    return NewFlowVerdict::allow;
}

std::optional<Bytes> FilterDataProvider::appendOutboundBytes(
    uint64_t flowIdentifier, uint64_t startOffset, ByteView bytes)
{
    std::string evictionLog;
    Bytes result;
    {
        std::lock_guard lock(m_lock);
        Held& held = m_scratch[flowIdentifier];
        m_heldTotal -= held.bytes.size();
        if (startOffset == held.bytes.size()) {
            held.bytes.insert(held.bytes.end(), bytes.begin(), bytes.end());
        } else if (startOffset > held.bytes.size()) {
            m_scratch.erase(flowIdentifier);
            return std::nullopt;
        } else if (startOffset + bytes.size() > held.bytes.size()) {
            // A resent segment may carry new bytes past what is held (the
            // kernel merges segments it sends again); the server takes
            // those, so they are read too.
            const ByteView fresh = bytes.subspan(held.bytes.size() - startOffset);
            held.bytes.insert(held.bytes.end(), fresh.begin(), fresh.end());
        }
        // Bytes inside what is held were already seen: the buffer keeps them,
        // also when the first segment comes again shorter than what is held.
        if (held.bytes.size() > kMaxHeldBytes)
            held.bytes.resize(kMaxHeldBytes);
        m_heldTotal += held.bytes.size();
        held.touched = ++m_touches;
        if (held.bytes.size() >= held.wanted)
            result = held.bytes;
        while (m_scratch.size() > kMaxHeldFlows || m_heldTotal > kMaxHeldTotalBytes) {
            // Only the flows that waited longest are forgotten: a burst of
            // half-sent requests must not free every other waiting flow.
            auto oldest = m_scratch.end();
            for (auto it = m_scratch.begin(); it != m_scratch.end(); ++it) {
                if (oldest == m_scratch.end() || it->second.touched < oldest->second.touched)
                    oldest = it;
            }
            if (oldest->first == flowIdentifier)
                break; // the newest is the only one left
            m_heldTotal -= oldest->second.bytes.size();
            m_scratch.erase(oldest);
            const uint64_t evicted = m_evictedFlows.fetch_add(1, std::memory_order_relaxed) + 1;
            const auto now = std::chrono::steady_clock::now();
            if (m_evictionsLogged == 0 || now - m_lastEvictionLog >= std::chrono::seconds(10)) {
                evictionLog = "More than " + std::to_string(kMaxHeldFlows)
                    + " flows wait for their first bytes; the longest-waiting one is forgotten, and reset when it "
                      "goes on ("
                    + std::to_string(evicted - m_evictionsLogged) + " since the last report)";
                m_evictionsLogged = evicted;
                m_lastEvictionLog = now;
            }
        }
    }
    if (!evictionLog.empty())
        Logger::error(evictionLog);
    return result;
}

void FilterDataProvider::waitForHeldBytes(uint64_t flowIdentifier, size_t size)
{
    std::lock_guard lock(m_lock);
    if (auto it = m_scratch.find(flowIdentifier); it != m_scratch.end())
        it->second.wanted = std::min(size, kMaxHeldBytes);
}

void FilterDataProvider::forgetHeldBytes(uint64_t flowIdentifier)
{
    std::lock_guard lock(m_lock);
    if (auto it = m_scratch.find(flowIdentifier); it != m_scratch.end()) {
        m_heldTotal -= it->second.bytes.size();
        m_scratch.erase(it);
    }
}

DataVerdict FilterDataProvider::handleOutboundData(
    const FilterFlow& flow, uint64_t readBytesStartOffset, ByteView readBytes)
{
    const std::optional<Bytes> buffer = appendOutboundBytes(flow.identifier, readBytesStartOffset, readBytes);
    if (!buffer)
        return unreadVerdict(flow, true);
    if (buffer->empty())
        return DataVerdict::needMore; // short of what the reader said it needs

    if (flow.isSocketFlow && flow.socketType == FilterFlow::SocketType::datagram) {
        const std::optional<std::string> host = quicInitialServerName(*buffer);
        forgetHeldBytes(flow.identifier);
        return host ? dataVerdict(*host, destinationPort(flow)) : DataVerdict::allow;
    }

    SniffResult result = httpHostHeader(*buffer);
    if (result.kind == SniffResult::Kind::notHTTP)
        result = tlsServerName(*buffer);
    switch (result.kind) {
    case SniffResult::Kind::found:
        forgetHeldBytes(flow.identifier);
        return dataVerdict(result.host, destinationPort(flow));
    case SniffResult::Kind::needMore:
        if (buffer->size() < kMaxHeldBytes) {
            // A long ClientHello comes in many segments: read it again only
            // once it can be whole.
            if (result.needed > buffer->size() + 1)
                waitForHeldBytes(flow.identifier, result.needed);
            return DataVerdict::needMore;
        }
        break; // as much as is held, and still undecided
    case SniffResult::Kind::beyondBounds:
        break;
    case SniffResult::Kind::noHost:
    case SniffResult::Kind::notHTTP:
        forgetHeldBytes(flow.identifier);
        return unreadVerdict(flow, false);
    }
    forgetHeldBytes(flow.identifier);
    return beyondBoundsVerdict(flow);
}

DataVerdict FilterDataProvider::beyondBoundsVerdict(const FilterFlow& flow)
{
    // A server may still find a listed host past what is read (a request's
    // fields, a ClientHello in tiny records): reset it rather than let it
    // through unread.
    m_resetFlows.fetch_add(1, std::memory_order_relaxed);
    Logger::limited(Logger::Level::info, "RESET beyond bounds",
        "RESET a flow to " + flow.endpointHostname.value_or("?") + " port " + flow.endpointPort.value_or("?")
            + ": its first bytes run past what is read before they name a host");
    return DataVerdict::drop;
}

DataVerdict FilterDataProvider::unreadVerdict(const FilterFlow& flow, bool bytesMissing)
{
    if (!bytesMissing && !flow.startUnread)
        return DataVerdict::allow;
    // Its host may have been in the bytes that were lost: reset it, and the
    // client's next try is read from its start.
    m_resetFlows.fetch_add(1, std::memory_order_relaxed);
    Logger::limited(Logger::Level::info, "RESET unread",
        "RESET a flow to " + flow.endpointHostname.value_or("?") + " port " + flow.endpointPort.value_or("?")
            + ": its first bytes were not all read");
    return DataVerdict::drop;
}

void FilterDataProvider::handleOutboundDataComplete(const FilterFlow& flow) { forgetHeldBytes(flow.identifier); }

size_t FilterDataProvider::fileDomainCount() const { return m_lists.read()->file()->size(); }

size_t FilterDataProvider::configuredDomainCount() const { return m_lists.read()->configured()->size(); }

size_t FilterDataProvider::heldFlowCount() const
{
    std::lock_guard lock(m_lock);
    return m_scratch.size();
}

FilterDataProvider::Counters FilterDataProvider::counters() const
{
    return { m_newFlows.load(), m_peekedFlows.load(), m_droppedFlows.load(), m_evictedFlows.load(),
        m_resetFlows.load() };
}

} // namespace qvfilter
