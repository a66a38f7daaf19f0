#include "DomainSet.h"

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace qvfilter {

namespace {

    constexpr uint64_t kOffsetBits = 40;
    constexpr uint64_t kOffsetMask = (uint64_t { 1 } << kOffsetBits) - 1;
    // Set on a bucket's first slot once an entry homed at or before it had
    // to go on to the next bucket: without it a lookup stops at its bucket.
    constexpr uint64_t kOverflowed = uint64_t { 1 } << 63;
    constexpr size_t kBucketSlots = DomainSet::kBucketBytes / sizeof(uint64_t);
    constexpr size_t kHugePage = 2 * 1024 * 1024;

    constexpr uint64_t kFingerprintMask = ~kOffsetMask & ~kOverflowed;

    // Low bits: independent of the high bits that pick the bucket. Never 0,
    // so an empty slot matches no fingerprint.
    inline uint64_t fingerprint(uint64_t h)
    {
        const uint64_t fp = h & 0x7FFFFF;
        return (fp + (fp == 0)) << kOffsetBits;
    }

    // One bit per slot of the bucket holding an entry with this fingerprint;
    // no branch per slot (whether a slot is taken is a coin toss). The
    // fingerprints all lie in the slots' upper halves, so with SSE2 four
    // slots are compared at once.
    inline unsigned matchingSlots(const uint64_t* bucket, uint64_t fp)
    {
#ifdef __SSE2__
        static_assert(kOffsetBits >= 32 && kBucketSlots == 8);
        const __m128i mask = _mm_set1_epi32(static_cast<int>(kFingerprintMask >> 32));
        const __m128i wanted = _mm_set1_epi32(static_cast<int>(fp >> 32));
        const auto* lines = reinterpret_cast<const __m128i*>(bucket);
        auto upperHalves = [&](int first) {
            return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(_mm_load_si128(lines + first)),
                _mm_castsi128_ps(_mm_load_si128(lines + first + 1)), _MM_SHUFFLE(3, 1, 3, 1)));
        };
        const __m128i low = _mm_cmpeq_epi32(_mm_and_si128(upperHalves(0), mask), wanted);
        const __m128i high = _mm_cmpeq_epi32(_mm_and_si128(upperHalves(2), mask), wanted);
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(low)))
            | static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(high))) << 4;
#else
        unsigned matches = 0;
        for (size_t i = 0; i < kBucketSlots; ++i)
            matches |= static_cast<unsigned>(((bucket[i] ^ fp) & kFingerprintMask) == 0) << i;
        return matches;
#endif
    }

    inline size_t headerSize(size_t length) { return length < 255 ? 1 : 5; }

    // What hashPadded may read past a name.
    constexpr size_t kHashSlack = 64;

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

void DomainSet::Region::grow(size_t bytes)
{
    if (bytes <= m_size)
        return;
    const size_t rounded = (bytes + 4095) & ~size_t { 4095 };
    if (!m_mapping) {
        *this = Region(bytes);
        return;
    }
    if (rounded > m_mappingSize) {
        void* moved = ::mremap(m_mapping, m_mappingSize, rounded, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        m_mapping = moved;
        m_data = static_cast<char*>(moved);
        m_mappingSize = rounded;
    }
    m_size = bytes;
}

DomainSet::Region::~Region()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
}

namespace {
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
} // namespace

// One multiply per 8 bytes and no byte loops: labels are short and a
// lookup hashes every label of a host, so this is a good part of a
// decision's cost.
void DomainSet::SuffixHasher::addLongLabel(const char* p, size_t n)
{
    uint64_t h = m_state ^ (n * kK2);
    while (n > 8) {
        h = fold(h ^ read64(p), kK1);
        p += 8;
        n -= 8;
    }
    m_state = fold(h ^ read64(p + n - 8), kK1 + 2);
}

void DomainSet::SuffixHasher::addLabel(std::string_view label)
{
    const char* p = label.data();
    const size_t n = label.size();
    if (n >= 8)
        return addLongLabel(p, n);
    // The bytes as a little-endian number, read without passing the end.
    uint64_t word = 0;
    if (n >= 4) {
        word = read32(p) | (static_cast<uint64_t>(read32(p + n - 4)) >> (8 * (8 - n))) << 32;
    } else if (n > 0) {
        word = static_cast<uint8_t>(p[0]);
        if (n > 1)
            word |= static_cast<uint64_t>(static_cast<uint8_t>(p[1])) << 8;
        if (n > 2)
            word |= static_cast<uint64_t>(static_cast<uint8_t>(p[2])) << 16;
    }
    addShortLabel(n, word);
}

namespace {
    // Whether a name may end in a port: false for nearly every name, found
    // with one word read (every name of a list is asked, twice).
    inline bool mayHavePort(std::string_view name)
    {
        if (name.size() < 8)
            return true;
        const uint64_t colons = read64(name.data() + name.size() - 8) ^ 0x3A3A3A3A3A3A3A3AULL;
        return ((colons - 0x0101010101010101ULL) & ~colons & 0x8080808080808080ULL) != 0;
    }
} // namespace

uint16_t DomainSet::portOf(std::string_view name)
{
    if (!mayHavePort(name))
        return 0;
    // A port has at most five digits, so only the last six bytes can hold
    // its colon (every name added is looked at here: no scan of the rest).
    const size_t from = name.size() > 6 ? name.size() - 6 : 0;
    size_t colon = name.substr(from).rfind(':');
    if (colon == std::string_view::npos)
        return 0;
    colon += from;
    if (colon + 1 == name.size())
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
    // One pass from the right over the bytes (a search call per label costs
    // more than the search: every name of a list is hashed here).
    const char* bytes = name.data();
    size_t end = name.size();
    for (size_t i = end; i-- > 0;) {
        if (bytes[i] == '.') {
            hasher.addLabel({ bytes + i + 1, end - i - 1 });
            end = i;
        }
    }
    hasher.addLabel({ bytes, end });
    return hasher.value();
}

uint64_t DomainSet::hashPadded(std::string_view name)
{
    if (name.size() > 64 || (mayHavePort(name) && portOf(name) != 0))
        return hash(name);
    uint64_t dots = dotMask(name.data());
    if (name.size() < 64)
        dots &= (uint64_t { 1 } << name.size()) - 1;
    SuffixHasher hasher;
    size_t end = name.size();
    while (dots != 0) {
        const auto dot = static_cast<size_t>(63 - __builtin_clzll(dots));
        dots &= ~(uint64_t { 1 } << dot);
        hasher.addPaddedLabel(name.data() + dot + 1, end - dot - 1);
        end = dot;
    }
    hasher.addPaddedLabel(name.data(), end);
    return hasher.value();
}

std::string_view DomainSet::nameAt(const char* arena, uint64_t offset)
{
    const auto first = static_cast<unsigned char>(arena[offset]);
    if (first != 0xFF)
        return { arena + offset + 1, first };
    uint32_t length;
    std::memcpy(&length, arena + offset + 1, 4);
    return { arena + offset + 5, length };
}

void DomainSet::forEachName(const std::function<void(std::string_view)>& visit) const
{
    // The names lie one after another at the arena's start, each once.
    size_t at = 0;
    for (size_t i = 0; i < m_size; ++i) {
        const std::string_view name = nameAt(m_arena.data(), at);
        visit(name);
        at += headerSize(name.size()) + name.size();
    }
}

void DomainSet::Builder::reserve(size_t names, size_t nameBytes)
{
    const size_t bytes = nameBytes + names + 8;
    if (bytes > m_set.m_arena.size())
        growArena(bytes);
}

void DomainSet::Builder::growArena(size_t atLeast) { m_set.m_arena.grow(std::max(atLeast, m_set.m_arena.size() * 2)); }

void DomainSet::Builder::add(std::string_view name)
{
    const size_t bytes = headerSize(name.size()) + name.size();
    if (m_used + bytes > kOffsetMask)
        return; // far beyond what the daemon's input caps let through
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
    m_used += bytes;
    ++m_names;
    if (const uint16_t port = mayHavePort(name) ? portOf(name) : 0) {
        if (m_portSeen.empty())
            m_portSeen.resize(65536);
        if (!m_portSeen[port]) {
            m_portSeen[port] = true;
            m_set.m_ports.push_back(port);
        }
    }
}

void DomainSet::Builder::rollback(const Mark& mark)
{
    if (mark.used > m_used || mark.names > m_names || mark.ports > m_set.m_ports.size())
        return;
    m_used = mark.used;
    m_names = mark.names;
    for (size_t i = mark.ports; i < m_set.m_ports.size(); ++i)
        m_portSeen[m_set.m_ports[i]] = false;
    m_set.m_ports.resize(mark.ports);
}

void DomainSet::Builder::buildTable()
{
    // Load factor at most 0.75 (about 10.7 table bytes a name): few buckets
    // overflow, and the table stays well below the names' own bytes.
    const size_t buckets = (m_names + m_names / 3) / kBucketSlots + 1;
    m_set.m_slots = Region(buckets * kBucketSlots * sizeof(uint64_t));
    m_set.m_buckets = buckets;
    auto* table = reinterpret_cast<uint64_t*>(m_set.m_slots.data());
    char* arena = m_set.m_arena.data();

    // Every page of the table gets written: faulted in up front, so the
    // fetches below are not dropped at a page not mapped yet.
    for (size_t at = 0; at < m_set.m_slots.size(); at += 4096)
        m_set.m_slots.data()[at] = 0;

    // The names are walked in order and each one's bucket is fetched a
    // number of names ahead of its insertion, so the table's cache misses
    // overlap instead of coming one by one. Duplicates are dropped and the
    // names after them moved down in place, so the arena ends up holding
    // each name once.
    struct Pending {
        size_t offset; // where the name (with its header) is now
        size_t bytes;
        std::string_view name;
        uint64_t hash;
    };
    constexpr size_t kAhead = 32;
    Pending ring[kAhead];
    size_t read = 0;
    size_t queued = 0;
    size_t written = 0;
    size_t kept = 0;
    auto fetchNext = [&] {
        const std::string_view name = nameAt(arena, read);
        const size_t bytes = headerSize(name.size()) + name.size();
        const uint64_t h = hashPadded(name);
        __builtin_prefetch(table + bucketFor(h, buckets) * kBucketSlots, 1);
        ring[queued++ % kAhead] = { read, bytes, name, h };
        read += bytes;
    };
    while (read < m_used && queued < kAhead)
        fetchNext();
    for (size_t next = 0; next < queued; ++next) {
        const Pending p = ring[next % kAhead];
        // Its ring place is free now: the next name takes it.
        if (read < m_used)
            fetchNext();
        const uint64_t fp = fingerprint(p.hash);
        size_t b = bucketFor(p.hash, buckets);
        bool duplicate = false;
        uint64_t* free = nullptr;
        while (true) {
            uint64_t* bucket = table + b * kBucketSlots;
            for (unsigned m = matchingSlots(bucket, fp); m != 0 && !duplicate; m &= m - 1) {
                const uint64_t slot = bucket[__builtin_ctz(m)];
                duplicate = nameAt(arena, (slot & kOffsetMask) - 1) == p.name;
            }
            if (duplicate)
                break;
            // Nothing is taken out while building, so a bucket's entries
            // are the first slots of it: the first free one is found by
            // counting them (which slot it is varies from name to name, so
            // a branch per slot would mispredict).
            size_t taken = 0;
#pragma GCC unroll 8
            for (size_t i = 0; i < kBucketSlots; ++i)
                taken += (bucket[i] & ~kOverflowed) != 0;
            if (taken < kBucketSlots) {
                free = bucket + taken;
                break;
            }
            bucket[0] |= kOverflowed;
            if (++b == buckets)
                b = 0;
        }
        if (duplicate)
            continue;
        if (written != p.offset)
            std::memmove(arena + written, arena + p.offset, p.bytes);
        *free |= fp | (written + 1);
        written += p.bytes;
        ++kept;
    }
    m_used = written;
    m_set.m_size = kept;
}

DomainSet DomainSet::Builder::build()
{
    if (m_names == 0) {
        *this = Builder();
        return DomainSet();
    }
    // Room past the last name, so every name can be hashed a word at a time.
    if (m_used + kHashSlack > m_set.m_arena.size())
        m_set.m_arena.grow(m_used + kHashSlack);
    buildTable();
    // Mostly duplicates: a table sized for all the names added would be
    // sparse, so it is built again for the names kept.
    if (m_set.m_size + m_set.m_size / 2 < m_names) {
        m_names = m_set.m_size;
        buildTable();
    }
    m_set.m_arena.shrink(m_used);
    std::sort(m_set.m_ports.begin(), m_set.m_ports.end());
    DomainSet set = std::move(m_set);
    *this = Builder();
    return set;
}

// A fingerprint matches a name that is not this one about once in 2^23
// slots compared: the name is read only then, or on a hit.
[[gnu::always_inline]] inline bool DomainSet::find(
    std::string_view name, std::string_view tail, uint64_t nameHash) const
{
    const uint64_t* table = slots();
    const uint64_t fp = fingerprint(nameHash);
    size_t b = bucketFor(nameHash, m_buckets);
    while (true) {
        const uint64_t* bucket = table + b * kBucketSlots;
        for (unsigned m = matchingSlots(bucket, fp); m != 0; m &= m - 1) {
            const std::string_view stored = nameAt(m_arena.data(), (bucket[__builtin_ctz(m)] & kOffsetMask) - 1);
            if (stored.size() == name.size() + tail.size() && stored.substr(0, name.size()) == name
                && stored.substr(name.size()) == tail)
                return true;
        }
        if ((bucket[0] & kOverflowed) == 0)
            return false;
        if (++b == m_buckets)
            b = 0;
    }
}

bool DomainSet::contains(std::string_view name, std::string_view tail, uint64_t nameHash) const
{
    return m_buckets != 0 && find(name, tail, nameHash);
}

bool DomainSet::containsAny(const Lookup* lookups, size_t count, std::string_view tail) const
{
    if (m_buckets == 0)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (find({ lookups[i].name, lookups[i].length }, tail, lookups[i].hash))
            return true;
    }
    return false;
}

bool DomainSet::containsEvery(const DomainSet& names) const
{
    // No set holds a name twice.
    if (names.m_size > m_size)
        return false;
    // The names are walked in order and each one's bucket fetched a number
    // of names ahead of its lookup, so the cache misses of a long list
    // overlap instead of coming one by one.
    constexpr size_t kAhead = 16;
    struct Pending {
        std::string_view name;
        uint64_t hash;
    };
    Pending ring[kAhead];
    const char* arena = names.m_arena.data();
    size_t read = 0;
    size_t queued = 0;
    auto fetchNext = [&] {
        const std::string_view name = nameAt(arena, read);
        read = static_cast<size_t>(name.data() - arena) + name.size();
        // The arena's slack past its last name may be given back.
        const uint64_t h = read + kHashSlack <= names.m_arena.size() ? hashPadded(name) : hash(name);
        prefetch(h);
        ring[queued++ % kAhead] = { name, h };
    };
    while (queued < names.m_size && queued < kAhead)
        fetchNext();
    for (size_t next = 0; next < queued; ++next) {
        const Pending p = ring[next % kAhead];
        if (queued < names.m_size)
            fetchNext();
        if (!find(p.name, {}, p.hash))
            return false;
    }
    return true;
}

} // namespace qvfilter
