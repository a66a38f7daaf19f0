// An immutable set of domain names, built once per list change and then
// only looked up, for every label of every host the filter decides on.
//
// One million names must fit in a few tens of megabytes and a lookup must
// cost about one cache miss, so the names live back to back in one byte
// arena and an open-addressing table holds one 64-bit slot per entry: a
// 23-bit fingerprint of the name's hash and its arena offset. The table is
// made of 64-byte buckets of eight slots, so a probe reads one cache line; a
// bucket that ever overflowed into the next one is marked, so a miss almost
// always ends in one line. A fingerprint match reads the name to confirm it:
// the set never answers from a hash alone. Both regions ask for huge pages,
// which spares a TLB miss on most lookups.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace qvfilter {

class DomainSet {
public:
    DomainSet() = default;
    DomainSet(DomainSet&&) noexcept = default;
    DomainSet& operator=(DomainSet&&) noexcept = default;

    // Collects names (duplicates allowed) straight into the set's own name
    // bytes and builds the table once their number is known, so a build
    // needs little beyond the finished set.
    class Builder;

    bool contains(std::string_view name) const { return contains(name, hash(name)); }
    // With the name's hash already known (see prefetch).
    bool contains(std::string_view name, uint64_t nameHash) const { return contains(name, {}, nameHash); }
    // Whether `name` followed by `tail` (such as ":8443") is in the set.
    bool contains(std::string_view name, std::string_view tail, uint64_t nameHash) const;
    // Starts loading the table bucket of a hash, so several lookups can
    // wait for memory at the same time.
    void prefetch(uint64_t nameHash) const
    {
        __builtin_prefetch(m_slots.data() + bucketFor(nameHash, m_buckets) * kBucketBytes);
    }

    // A name with its hash, for looking up several in one call.
    struct Lookup {
        const char* name;
        size_t length;
        uint64_t hash;
    };
    void prefetch(const Lookup* lookups, size_t count) const
    {
        for (size_t i = 0; i < count; ++i)
            prefetch(lookups[i].hash);
    }
    // Whether any of the names, each followed by `tail`, is in the set: one
    // call for all of a host's candidates, most of which end in one bucket
    // with no fingerprint matching.
    bool containsAny(const Lookup* lookups, size_t count, std::string_view tail) const;

    static constexpr size_t kBucketBytes = 64; // eight slots: one cache line

    size_t size() const { return m_size; }
    // The ports named by entries of the form "host:port", sorted.
    const std::vector<uint16_t>& ports() const { return m_ports; }
    bool listsPort(uint16_t port) const;
    bool empty() const { return m_size == 0; }
    // Every name once, as stored (in no particular order).
    void forEachName(const std::function<void(std::string_view)>& visit) const;
    // Whether every name of `names` is in this set too.
    bool containsEvery(const DomainSet& names) const;

    // Bytes held by the table and the arena (what a list costs in memory).
    size_t memoryBytes() const { return m_slots.size() + m_arena.size(); }

    // The hash of a name is built label by label from the right, so the
    // hashes of all of a host's parent domains come out of one pass. An
    // entry with a port ("host:8443") is hashed with ":8443" as its
    // rightmost label, so its parent domains hash the same way.
    class SuffixHasher {
    public:
        void addLabel(std::string_view label);
        // The same for a label followed by at least 8 readable bytes: a
        // short one is read as one word, with no branch on its length.
        // Inline, as value(): a decision calls them for every label.
        void addPaddedLabel(const char* label, size_t length)
        {
            if (length >= 8)
                return addLongLabel(label, length);
            uint64_t word;
            std::memcpy(&word, label, 8);
            addShortLabel(length, word & ((uint64_t { 1 } << (8 * length)) - 1));
        }
        // Hash of the labels added so far, joined by ".".
        uint64_t value() const { return fold(m_state ^ kK2, kK1); }

    private:
        static constexpr uint64_t kK1 = 0x9E3779B97F4A7C15ULL;
        static constexpr uint64_t kK2 = 0xC2B2AE3D27D4EB4FULL;
        static uint64_t fold(uint64_t a, uint64_t b)
        {
            const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
            return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
        }
        void addLongLabel(const char* label, size_t length);
        // A label of under 8 bytes, read as a little-endian number.
        void addShortLabel(size_t length, uint64_t word) { m_state = fold(m_state ^ (length * kK2) ^ word, kK1 + 2); }

        uint64_t m_state = 0x243F6A8885A308D3ULL;
    };
    static uint64_t hash(std::string_view name);
    // The port of a "host:port" entry, or 0.
    static uint16_t portOf(std::string_view name);

    // One bit for each "." among the 64 bytes at `bytes` (all readable), so
    // a name's labels are found without a branch per byte (a byte loop
    // mispredicts at every dot, and a search call per label costs more than
    // the search).
    static uint64_t dotMask(const char* bytes)
    {
        uint64_t mask = 0;
#ifdef __SSE2__
        const __m128i dot = _mm_set1_epi8('.');
        for (int i = 0; i < 4; ++i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes) + i);
            const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, dot)));
            mask |= static_cast<uint64_t>(bits) << (16 * i);
        }
#else
        for (size_t i = 0; i < 64; ++i)
            mask |= static_cast<uint64_t>(bytes[i] == '.') << i;
#endif
        return mask;
    }

private:
    // Anonymous memory mapped for the set's life, huge-page aligned.
    class Region {
    public:
        Region() = default;
        explicit Region(size_t bytes);
        Region(Region&& other) noexcept;
        Region& operator=(Region&& other) noexcept;
        ~Region();
        char* data() const { return m_data; }
        size_t size() const { return m_size; }
        // Gives back the pages past `bytes` (the rest stays where it is).
        void shrink(size_t bytes);
        // Makes room for `bytes` keeping the contents; the pages move
        // without being copied.
        void grow(size_t bytes);

    private:
        char* m_data = nullptr;
        size_t m_size = 0; // bytes asked for
        void* m_mapping = nullptr;
        size_t m_mappingSize = 0;
    };

    // Maps the hash onto [0, buckets) without a division, so the count need
    // not be a power of two (that keeps the table small).
    static size_t bucketFor(uint64_t h, size_t buckets)
    {
        return static_cast<size_t>((static_cast<unsigned __int128>(h) * buckets) >> 64);
    }

    const uint64_t* slots() const { return reinterpret_cast<const uint64_t*>(m_slots.data()); }
    static std::string_view nameAt(const char* arena, uint64_t offset);
    // hash() of a name followed by at least 64 readable bytes.
    static uint64_t hashPadded(std::string_view name);
    // contains() on a set that is not empty.
    bool find(std::string_view name, std::string_view tail, uint64_t nameHash) const;

    Region m_slots; // m_buckets × 8 uint64_t; 0 = empty
    Region m_arena;
    size_t m_buckets = 0;
    size_t m_size = 0;
    std::vector<uint16_t> m_ports;
};

class DomainSet::Builder {
public:
    // Upper bounds of what will be added (a list's text size will do); then
    // the name bytes never move while adding. Unused reserved pages are never
    // touched, so they cost nothing.
    void reserve(size_t names, size_t nameBytes);
    void add(std::string_view name);
    // The same for a name of under 64 bytes without a port, at the start
    // of 64 readable bytes: copied as one block, with no call and no branch
    // on its length (once for every line of a list).
    void addShort(const char* padded, size_t length)
    {
        if (m_used + 1 + kShortBlock > m_set.m_arena.size()) [[unlikely]]
            return add({ padded, length });
        char* at = m_set.m_arena.data() + m_used;
        *at = static_cast<char>(length);
        std::memcpy(at + 1, padded, kShortBlock);
        m_used += 1 + length;
        ++m_names;
    }
    static constexpr size_t kShortBlock = 64;
    DomainSet build();

    // What was added up to now, to drop what follows (a file that turns out
    // unreadable halfway).
    struct Mark {
        size_t used = 0;
        size_t names = 0;
        size_t ports = 0;
    };
    Mark mark() const { return { m_used, m_names, m_set.m_ports.size() }; }
    void rollback(const Mark& mark);

private:
    void growArena(size_t atLeast);
    void buildTable();

    DomainSet m_set;
    size_t m_used = 0; // bytes of the arena in use
    size_t m_names = 0; // names added, duplicates included
    std::vector<bool> m_portSeen;
};

} // namespace qvfilter
