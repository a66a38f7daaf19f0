#include "DomainLists.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace qvfilter {

namespace {

    // A host of up to 64 bytes, copied where 8 more bytes can be read past
    // its end (its labels are then hashed a word at a time).
    struct PaddedHost {
        alignas(16) char bytes[80] = {};
    };

    // The host's candidates in one pass from the right: their hashes come out
    // of one run of the suffix hasher, and their table buckets are fetched
    // from memory together, so a decision waits for memory about once. The
    // hashes serve every set asked about (both lists hash names alike).
    bool matchesInSets(const DomainSet* const* sets, size_t setCount, std::string_view host, std::string_view portLabel)
    {
        // Plain fields: the batch is not cleared on every call.
        constexpr size_t kBatch = 16;
        DomainSet::Lookup batch[kBatch];
        size_t count = 0;
        auto flush = [&] {
            for (size_t s = 0; s < setCount; ++s)
                sets[s]->prefetch(batch, count);
            for (size_t s = 0; s < setCount; ++s) {
                if (sets[s]->containsAny(batch, count, portLabel))
                    return true;
            }
            count = 0;
            return false;
        };
        const bool shortHost = host.size() <= 64;
        PaddedHost padded;
        uint64_t dots = 0;
        if (shortHost) {
            std::memcpy(padded.bytes, host.data(), host.size());
            dots = DomainSet::dotMask(padded.bytes);
        }
        auto lastDotBefore = [&](size_t end) -> size_t {
            if (shortHost) {
                // Only the dots before `end` remain in the mask.
                if (dots == 0)
                    return std::string_view::npos;
                const auto at = static_cast<size_t>(63 - __builtin_clzll(dots));
                dots &= ~(uint64_t { 1 } << at);
                return at;
            }
            return end == 0 ? std::string_view::npos : host.rfind('.', end - 1);
        };
        DomainSet::SuffixHasher hasher;
        if (!portLabel.empty())
            hasher.addLabel(portLabel);
        size_t end = host.size();
        size_t labels = 0;
        while (true) {
            const size_t dot = lastDotBefore(end);
            const size_t start = dot == std::string_view::npos ? 0 : dot + 1;
            if (shortHost)
                hasher.addPaddedLabel(padded.bytes + start, end - start);
            else
                hasher.addLabel(host.substr(start, end - start));
            ++labels;
            if (dot == std::string_view::npos) {
                batch[count++] = { host.data(), host.size(), hasher.value() };
                return flush();
            }
            if (labels >= 2)
                batch[count++] = { host.data() + start, host.size() - start, hasher.value() };
            if (count == kBatch && flush())
                return true;
            end = dot;
        }
    }

} // namespace

const DomainLists::SetPointer& DomainLists::emptySet()
{
    static const auto empty = std::make_shared<const DomainSet>();
    return empty;
}

DomainLists::DomainLists()
    : m_configured(emptySet())
    , m_file(emptySet())
{
}

DomainLists::DomainLists(SetPointer configured, SetPointer file)
    : m_configured(configured ? std::move(configured) : emptySet())
    , m_file(file ? std::move(file) : emptySet())
{
}

std::vector<uint16_t> DomainLists::ports() const
{
    std::vector<uint16_t> ports = m_configured->ports();
    ports.insert(ports.end(), m_file->ports().begin(), m_file->ports().end());
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

bool DomainLists::isBlocked(std::string_view host, uint16_t port) const
{
    // The application hands the same list over twice; then one set serves both.
    const DomainSet* sets[2];
    size_t count = 0;
    if (!m_configured->empty())
        sets[count++] = m_configured.get();
    if (m_file.get() != m_configured.get() && !m_file->empty())
        sets[count++] = m_file.get();
    if (count == 0)
        return false;
    if (matchesInSets(sets, count, host, {}))
        return true;
    if (port == 0)
        return false;
    const DomainSet* ported[2];
    size_t portedCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (sets[i]->listsPort(port))
            ported[portedCount++] = sets[i];
    }
    if (portedCount == 0)
        return false;
    char label[8] = { ':' };
    const auto written = std::to_chars(label + 1, label + sizeof label, port);
    return matchesInSets(ported, portedCount, host, { label, static_cast<size_t>(written.ptr - label) });
}

} // namespace qvfilter
