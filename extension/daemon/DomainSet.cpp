#include "DomainSet.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace qvfilter {

namespace {

constexpr uint64_t kOffsetBits = 40;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;
constexpr size_t kHugePage = 2 * 1024 * 1024;

inline size_t slotFor(uint64_t h, size_t capacity) {
    // Maps the hash onto [0, capacity) without a division, so the capacity
    // need not be a power of two (that keeps the table small).
    return static_cast<size_t>((static_cast<unsigned __int128>(h) * capacity) >> 64);
}

// Low bits: independent of the high bits that pick the slot.
inline uint64_t fingerprint(uint64_t h) { return (h & 0xFFFFFF) << kOffsetBits; }

inline size_t headerSize(size_t length) { return length < 255 ? 1 : 5; }

} // namespace

DomainSet::Region::Region(size_t bytes) : m_size(bytes) {
    if (bytes == 0)
        return;
    const size_t rounded = (bytes + 4095) & ~size_t{4095};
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
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappingSize(std::exchange(other.m_mappingSize, 0)) {}

DomainSet::Region& DomainSet::Region::operator=(Region&& other) noexcept {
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

DomainSet::Region::~Region() {
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
}

namespace {
constexpr uint64_t kK1 = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kK2 = 0xC2B2AE3D27D4EB4FULL;

inline uint64_t read64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t read32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t fold(uint64_t a, uint64_t b) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}
} // namespace

void DomainSet::SuffixHasher::addLabel(std::string_view label) {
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
        w = (static_cast<uint64_t>(static_cast<uint8_t>(p[0])) << 16) |
            (static_cast<uint64_t>(static_cast<uint8_t>(p[n >> 1])) << 8) | static_cast<uint8_t>(p[n - 1]);
    }
    m_state = fold(h ^ w, kK1 + 2);
}

uint64_t DomainSet::SuffixHasher::value() const { return fold(m_state ^ kK2, kK1); }

size_t DomainSet::lastDotBefore(std::string_view name, size_t end) {
    if (end == 0)
        return std::string_view::npos;
    const void* dot = ::memrchr(name.data(), '.', end);
    return dot ? static_cast<size_t>(static_cast<const char*>(dot) - name.data()) : std::string_view::npos;
}

uint64_t DomainSet::hash(std::string_view name) {
    SuffixHasher hasher;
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

void DomainSet::Builder::add(std::string_view name) {
    const size_t header = headerSize(name.size());
    if (m_arena.size() + header + name.size() > kOffsetMask)
        return; // far beyond what the daemon's input caps let through
    m_offsets.push_back(m_arena.size());
    if (header == 1) {
        m_arena.push_back(static_cast<char>(name.size()));
    } else {
        m_arena.push_back(static_cast<char>(0xFF));
        const auto length = static_cast<uint32_t>(name.size());
        const char* bytes = reinterpret_cast<const char*>(&length);
        m_arena.insert(m_arena.end(), bytes, bytes + 4);
    }
    m_arena.insert(m_arena.end(), name.begin(), name.end());
}

std::string_view DomainSet::nameAt(const char* arena, uint64_t offset) const {
    const auto first = static_cast<unsigned char>(arena[offset]);
    if (first != 0xFF)
        return {arena + offset + 1, first};
    uint32_t length;
    std::memcpy(&length, arena + offset + 1, 4);
    return {arena + offset + 5, length};
}

DomainSet DomainSet::Builder::build() {
    DomainSet set;
    const size_t count = m_offsets.size();
    if (count == 0)
        return set;
    // Load factor 0.75: short probe runs, about 10.7 table bytes a name.
    set.m_capacity = count + count / 3 + 8;
    set.m_slots = Region(set.m_capacity * sizeof(uint64_t));
    auto* slots = reinterpret_cast<uint64_t*>(set.m_slots.data());

    // First pass: insert with the builder's offsets, dropping duplicates.
    size_t uniqueBytes = 0;
    for (uint64_t offset : m_offsets) {
        const std::string_view name = set.nameAt(m_arena.data(), offset);
        const uint64_t h = hash(name);
        size_t i = slotFor(h, set.m_capacity);
        while (true) {
            const uint64_t slot = slots[i];
            if (slot == 0) {
                slots[i] = fingerprint(h) | (offset + 1);
                ++set.m_size;
                uniqueBytes += headerSize(name.size()) + name.size();
                break;
            }
            if ((slot & ~kOffsetMask) == fingerprint(h) &&
                set.nameAt(m_arena.data(), (slot & kOffsetMask) - 1) == name)
                break;
            if (++i == set.m_capacity)
                i = 0;
        }
    }
    // Second pass: move the names into an arena of exactly their size.
    set.m_arena = Region(uniqueBytes);
    char* arena = set.m_arena.data();
    size_t used = 0;
    for (size_t i = 0; i < set.m_capacity; ++i) {
        if (slots[i] == 0)
            continue;
        const uint64_t old = (slots[i] & kOffsetMask) - 1;
        const std::string_view name = set.nameAt(m_arena.data(), old);
        const size_t bytes = headerSize(name.size()) + name.size();
        std::memcpy(arena + used, m_arena.data() + old, bytes);
        slots[i] = (slots[i] & ~kOffsetMask) | (used + 1);
        used += bytes;
    }
    m_arena = {};
    m_offsets = {};
    return set;
}

void DomainSet::prefetch(uint64_t nameHash) const {
    if (m_capacity)
        __builtin_prefetch(slots() + slotFor(nameHash, m_capacity));
}

bool DomainSet::contains(std::string_view name, uint64_t nameHash) const {
    if (m_capacity == 0)
        return false;
    const uint64_t* table = slots();
    const uint64_t fp = fingerprint(nameHash);
    size_t i = slotFor(nameHash, m_capacity);
    while (true) {
        const uint64_t slot = table[i];
        if (slot == 0)
            return false;
        if ((slot & ~kOffsetMask) == fp && nameAt(m_arena.data(), (slot & kOffsetMask) - 1) == name)
            return true;
        if (++i == m_capacity)
            i = 0;
    }
}

} // namespace qvfilter
