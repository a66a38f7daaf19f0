#include "DomainSet.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace qvfilter {

namespace {

    constexpr uint64_t kOffsetBits = 40;
    constexpr uint64_t kOffsetMask = (uint64_t { 1 } << kOffsetBits) - 1;
    constexpr size_t kHugePage = 2 * 1024 * 1024;

    inline size_t slotFor(uint64_t h, size_t capacity)
    {
        // Maps the hash onto [0, capacity) without a division, so the capacity
        // need not be a power of two (that keeps the table small).
        return static_cast<size_t>((static_cast<unsigned __int128>(h) * capacity) >> 64);
    }

    // Low bits: independent of the high bits that pick the slot.
    inline uint64_t fingerprint(uint64_t h) { return (h & 0xFFFFFF) << kOffsetBits; }

    inline size_t headerSize(size_t length) { return length < 255 ? 1 : 5; }

} // namespace

DomainSet::Region::Region(size_t bytes)
    : m_size(bytes)
{
    if (bytes == 0)
        return;
    const size_t rounded = (bytes + 4095) & ~size_t { 4095 };
    // Large regions start on a huge-page boundary so the kernel can back
    // them with huge pages; the tail stays in small pages.
    const size_t slack = rounded >= kHugePage ? kHugePage : 0;
    void* mapping = ::mmap(nullptr, rounded + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(mapping);
    if (slack) {
        const auto address = reinterpret_cast<uintptr_t>(start);
        char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
        if (aligned > start)
            ::munmap(start, static_cast<size_t>(aligned - start));
        char* end = aligned + rounded;
        char* mappingEnd = start + rounded + slack;
        if (mappingEnd > end)
            ::munmap(end, static_cast<size_t>(mappingEnd - end));
        start = aligned;
        ::madvise(start, rounded, MADV_HUGEPAGE);
    }
    m_data = start;
    m_mapping = start;
    m_mappingSize = rounded;
}

DomainSet::Region::Region(Region&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapping(std::exchange(other.m_mapping, nullptr))
    , m_mappingSize(std::exchange(other.m_mappingSize, 0))
{
}

DomainSet::Region& DomainSet::Region::operator=(Region&& other) noexcept
{
    if (this != &other) {
        if (m_mapping)
            ::munmap(m_mapping, m_mappingSize);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
    }
    return *this;
}

void DomainSet::Region::shrink(size_t bytes)
{
    if (bytes >= m_size)
        return;
    const size_t keep = (bytes + 4095) & ~size_t { 4095 };
    if (keep < m_mappingSize) {
        ::munmap(static_cast<char*>(m_mapping) + keep, m_mappingSize - keep);
        m_mappingSize = keep;
        if (keep == 0) {
            m_mapping = nullptr;
            m_data = nullptr;
        }
    }
    m_size = bytes;
}

DomainSet::Region::~Region()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
}

namespace {
    constexpr uint64_t kK1 = 0x9E3779B97F4A7C15ULL;
    constexpr uint64_t kK2 = 0xC2B2AE3D27D4EB4FULL;

    inline uint64_t read64(const char* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }

    inline uint32_t read32(const char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    inline uint64_t fold(uint64_t a, uint64_t b)
    {
        const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
        return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
    }
} // namespace

void DomainSet::SuffixHasher::addLabel(std::string_view label)
{
    // One multiply per 8 bytes and no byte loops: labels are short and a
    // lookup hashes every label of a host, so this is a good part of a
    // decision's cost. Short tails are read as overlapping words.
    const char* p = label.data();
    size_t n = label.size();
    uint64_t h = m_state ^ (n * kK2);
    uint64_t w = 0;
    if (n >= 8) {
        while (n > 8) {
            h = fold(h ^ read64(p), kK1);
            p += 8;
            n -= 8;
        }
        w = read64(p + n - 8);
    } else if (n >= 4) {
        w = read32(p) | (static_cast<uint64_t>(read32(p + n - 4)) << 32);
    } else if (n > 0) {
        w = (static_cast<uint64_t>(static_cast<uint8_t>(p[0])) << 16)
            | (static_cast<uint64_t>(static_cast<uint8_t>(p[n >> 1])) << 8) | static_cast<uint8_t>(p[n - 1]);
    }
    m_state = fold(h ^ w, kK1 + 2);
}

uint64_t DomainSet::SuffixHasher::value() const { return fold(m_state ^ kK2, kK1); }

size_t DomainSet::lastDotBefore(std::string_view name, size_t end)
{
    if (end == 0)
        return std::string_view::npos;
    const void* dot = ::memrchr(name.data(), '.', end);
    return dot ? static_cast<size_t>(static_cast<const char*>(dot) - name.data()) : std::string_view::npos;
}

uint16_t DomainSet::portOf(std::string_view name)
{
    const size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == name.size() || name.size() - colon > 6)
        return 0;
    uint32_t port = 0;
    for (char c : name.substr(colon + 1)) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

bool DomainSet::listsPort(uint16_t port) const
{
    for (uint16_t p : m_ports) {
        if (p == port)
            return true;
    }
    return false;
}

uint64_t DomainSet::hash(std::string_view name)
{
    SuffixHasher hasher;
    if (portOf(name) != 0) {
        const size_t colon = name.rfind(':');
        hasher.addLabel(name.substr(colon));
        name = name.substr(0, colon);
    }
    size_t end = name.size();
    while (true) {
        const size_t dot = lastDotBefore(name, end);
        if (dot == std::string_view::npos) {
            hasher.addLabel(name.substr(0, end));
            return hasher.value();
        }
        hasher.addLabel(name.substr(dot + 1, end - dot - 1));
        end = dot;
    }
}

std::string_view DomainSet::nameAt(const char* arena, uint64_t offset) const
{
    const auto first = static_cast<unsigned char>(arena[offset]);
    if (first != 0xFF)
        return { arena + offset + 1, first };
    uint32_t length;
    std::memcpy(&length, arena + offset + 1, 4);
    return { arena + offset + 5, length };
}

void DomainSet::Builder::reserve(size_t names, size_t nameBytes)
{
    const size_t capacity = names + names / 3 + 8;
    if (capacity > m_set.m_capacity)
        resizeTable(capacity);
    const size_t bytes = nameBytes + names + 8;
    if (bytes > m_set.m_arena.size())
        growArena(bytes);
}

void DomainSet::Builder::resizeTable(size_t capacity)
{
    Region table(capacity * sizeof(uint64_t));
    auto* slots = reinterpret_cast<uint64_t*>(table.data());
    const uint64_t* old = m_set.slots();
    for (size_t i = 0; i < m_set.m_capacity; ++i) {
        if (old[i] == 0)
            continue;
        const uint64_t h = hash(m_set.nameAt(m_set.m_arena.data(), (old[i] & kOffsetMask) - 1));
        size_t j = slotFor(h, capacity);
        while (slots[j] != 0) {
            if (++j == capacity)
                j = 0;
        }
        slots[j] = old[i];
    }
    m_set.m_slots = std::move(table);
    m_set.m_capacity = capacity;
}

void DomainSet::Builder::growArena(size_t atLeast)
{
    Region arena(std::max(atLeast, m_set.m_arena.size() * 2));
    if (m_used)
        std::memcpy(arena.data(), m_set.m_arena.data(), m_used);
    m_set.m_arena = std::move(arena);
}

void DomainSet::Builder::add(std::string_view name)
{
    const size_t bytes = headerSize(name.size()) + name.size();
    if (m_used + bytes > kOffsetMask)
        return; // far beyond what the daemon's input caps let through
    // Load factor at most 0.75: short probe runs, about 10.7 table bytes a name.
    if ((m_set.m_size + 1) * 4 > m_set.m_capacity * 3)
        resizeTable(std::max<size_t>(64, m_set.m_capacity * 2));
    const uint64_t h = hash(name);
    auto* slots = reinterpret_cast<uint64_t*>(m_set.m_slots.data());
    size_t i = slotFor(h, m_set.m_capacity);
    while (slots[i] != 0) {
        if ((slots[i] & ~kOffsetMask) == fingerprint(h)
            && m_set.nameAt(m_set.m_arena.data(), (slots[i] & kOffsetMask) - 1) == name)
            return;
        if (++i == m_set.m_capacity)
            i = 0;
    }
    if (m_used + bytes > m_set.m_arena.size())
        growArena(m_used + bytes);
    char* at = m_set.m_arena.data() + m_used;
    if (bytes == name.size() + 1) {
        *at++ = static_cast<char>(name.size());
    } else {
        *at++ = static_cast<char>(0xFF);
        const auto length = static_cast<uint32_t>(name.size());
        std::memcpy(at, &length, 4);
        at += 4;
    }
    std::memcpy(at, name.data(), name.size());
    slots[i] = fingerprint(h) | (m_used + 1);
    m_used += bytes;
    ++m_set.m_size;
    if (const uint16_t port = portOf(name)) {
        if (m_portSeen.empty())
            m_portSeen.resize(65536);
        if (!m_portSeen[port]) {
            m_portSeen[port] = true;
            m_set.m_ports.push_back(port);
        }
    }
}

DomainSet DomainSet::Builder::build()
{
    if (m_set.m_size == 0)
        return DomainSet();
    // A reservation far above what came (comment lines, duplicates) would
    // leave a sparse table: it is rebuilt at its proper size.
    const size_t fitting = m_set.m_size + m_set.m_size / 3 + 8;
    if (m_set.m_capacity > fitting * 3 / 2)
        resizeTable(fitting);
    m_set.m_arena.shrink(m_used);
    std::sort(m_set.m_ports.begin(), m_set.m_ports.end());
    m_used = 0;
    m_portSeen = {};
    DomainSet set = std::move(m_set);
    m_set = DomainSet();
    return set;
}

void DomainSet::prefetch(uint64_t nameHash) const
{
    if (m_capacity)
        __builtin_prefetch(slots() + slotFor(nameHash, m_capacity));
}

bool DomainSet::contains(std::string_view name, std::string_view tail, uint64_t nameHash) const
{
    if (m_capacity == 0)
        return false;
    const uint64_t* table = slots();
    const uint64_t fp = fingerprint(nameHash);
    size_t i = slotFor(nameHash, m_capacity);
    while (true) {
        const uint64_t slot = table[i];
        if (slot == 0)
            return false;
        if ((slot & ~kOffsetMask) == fp) {
            const std::string_view stored = nameAt(m_arena.data(), (slot & kOffsetMask) - 1);
            if (stored.size() == name.size() + tail.size() && stored.substr(0, name.size()) == name
                && stored.substr(name.size()) == tail)
                return true;
        }
        if (++i == m_capacity)
            i = 0;
    }
}

} // namespace qvfilter
