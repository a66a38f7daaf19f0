#include "DomainLists.h"

#include <algorithm>
#include <string>

namespace qvfilter {

namespace {

    // The host's candidates in one pass from the right: their hashes come out
    // of one run of the suffix hasher, and their table slots are fetched from
    // memory together, so a decision waits for memory about once.
    bool matchesInSet(const DomainSet& set, std::string_view host, std::string_view portLabel)
    {
        struct Candidate {
            std::string_view name;
            uint64_t hash;
        };
        constexpr size_t kBatch = 16;
        Candidate batch[kBatch];
        size_t count = 0;
        auto flush = [&] {
            for (size_t i = 0; i < count; ++i)
                set.prefetch(batch[i].hash);
            for (size_t i = 0; i < count; ++i) {
                if (set.contains(batch[i].name, portLabel, batch[i].hash))
                    return true;
            }
            count = 0;
            return false;
        };
        DomainSet::SuffixHasher hasher;
        if (!portLabel.empty())
            hasher.addLabel(portLabel);
        size_t end = host.size();
        size_t labels = 0;
        while (true) {
            const size_t dot = DomainSet::lastDotBefore(host, end);
            const size_t start = dot == std::string_view::npos ? 0 : dot + 1;
            hasher.addLabel(host.substr(start, end - start));
            ++labels;
            if (dot == std::string_view::npos) {
                batch[count++] = { host, hasher.value() };
                return flush();
            }
            if (labels >= 2)
                batch[count++] = { host.substr(start), hasher.value() };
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
    const DomainSet* sets[2] = { m_configured.get(), m_file.get() == m_configured.get() ? nullptr : m_file.get() };
    for (const DomainSet* set : sets) {
        if (!set || set->empty())
            continue;
        if (matchesInSet(*set, host, {}))
            return true;
        if (port != 0 && set->listsPort(port)) {
            const std::string label = ":" + std::to_string(port);
            if (matchesInSet(*set, host, label))
                return true;
        }
    }
    return false;
}

} // namespace qvfilter
