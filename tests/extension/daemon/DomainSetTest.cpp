#include "DomainSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>

using namespace qvfilter;

TEST(DomainSet, EmptySetContainsNothing)
{
    DomainSet empty;
    EXPECT_FALSE(empty.contains(""));
    EXPECT_FALSE(empty.contains("example.com"));
    EXPECT_TRUE(DomainSet::Builder().build().empty());
}

TEST(DomainSet, ExactMatchesOnlyAndDuplicatesOnce)
{
    DomainSet::Builder builder;
    for (const char* d : { "example.com", "example.com", "a.b.example.org", "x.io", "" })
        builder.add(d);
    const std::string longName = std::string(300, 'a') + ".com";
    builder.add(longName);
    const DomainSet set = builder.build();
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(set.contains("example.com"));
    EXPECT_TRUE(set.contains(""));
    EXPECT_TRUE(set.contains(longName));
    EXPECT_FALSE(set.contains(longName.substr(1)));
    EXPECT_FALSE(set.contains("example.co"));
    EXPECT_FALSE(set.contains("example.com."));
    EXPECT_FALSE(set.contains("Example.com"));
}

// With and without an up-front reservation (too small, exact, far too
// large), the built set holds the same names.
TEST(DomainSet, BuildsTheSameWhateverWasReserved)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("n" + std::to_string(i % 4000) + ".example");
    for (const auto& [count, bytes] :
        { std::pair<size_t, size_t> { 0, 0 }, { 10, 10 }, { 5000, 70000 }, { 500000, 10000000 } }) {
        DomainSet::Builder builder;
        builder.reserve(count, bytes);
        for (const auto& n : names)
            builder.add(n);
        const DomainSet set = builder.build();
        SCOPED_TRACE(count);
        EXPECT_EQ(set.size(), 4000u);
        EXPECT_TRUE(set.contains("n0.example"));
        EXPECT_TRUE(set.contains("n3999.example"));
        EXPECT_FALSE(set.contains("n4000.example"));
        // No more than the names and a table at load 0.75 (a little slack).
        EXPECT_LT(set.memoryBytes(), 4000u * (11 + 16) + 4096 * 2);
    }
}

TEST(DomainSet, AgreesWithAStandardSetOnManyNames)
{
    std::mt19937 random(7);
    auto name = [&] {
        std::string s;
        const int length = 1 + static_cast<int>(random() % 20);
        for (int i = 0; i < length; ++i)
            s += static_cast<char>('a' + random() % 26);
        return s + ".com";
    };
    std::unordered_set<std::string> reference;
    DomainSet::Builder builder;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = name();
        reference.insert(n);
        builder.add(n);
    }
    const DomainSet set = builder.build();
    EXPECT_EQ(set.size(), reference.size());
    for (const auto& n : reference)
        ASSERT_TRUE(set.contains(n)) << n;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = name();
        ASSERT_EQ(set.contains(n), reference.count(n) == 1) << n;
    }
}

TEST(DomainSet, SuffixHashesMatchWholeNameHashes)
{
    // Names with empty labels too: a lookup of any suffix must find it.
    for (const char* name : { "", ".", "a", "a.", ".a", "a..b", "www.example.co.uk", "x.verylonglabelname12345.com" }) {
        DomainSet::Builder builder;
        builder.add(name);
        const DomainSet set = builder.build();
        const std::string_view view(name);
        DomainSet::SuffixHasher hasher;
        size_t end = view.size();
        while (true) {
            const size_t dot = end == 0 ? std::string_view::npos : view.rfind('.', end - 1);
            const size_t start = dot == std::string_view::npos ? 0 : dot + 1;
            hasher.addLabel(view.substr(start, end - start));
            EXPECT_EQ(hasher.value(), DomainSet::hash(view.substr(start))) << name << " @" << start;
            if (dot == std::string_view::npos)
                break;
            end = dot;
        }
        EXPECT_TRUE(set.contains(name, hasher.value())) << name;
    }
}

// "host:port" entries: their ports are listed once, and their parent
// domains hash like any other name's (the port counts as the rightmost label).
TEST(DomainSet, PortEntries)
{
    DomainSet::Builder builder;
    for (const char* d : { "ported.example:8443", "other.example:8443", "x.example:80", "odd.example:99999",
             "plain.example", "[::1]:abc" })
        builder.add(d);
    const DomainSet set = builder.build();
    EXPECT_EQ(set.ports(), (std::vector<uint16_t> { 80, 8443 }));
    EXPECT_TRUE(set.listsPort(8443));
    EXPECT_FALSE(set.listsPort(443));
    EXPECT_TRUE(set.contains("ported.example:8443"));
    DomainSet::SuffixHasher hasher;
    hasher.addLabel(":8443");
    hasher.addLabel("example");
    hasher.addLabel("ported");
    EXPECT_TRUE(set.contains("ported.example", ":8443", hasher.value()));
    EXPECT_FALSE(set.contains("ported.example", ":8444", hasher.value()));
    EXPECT_EQ(DomainSet::portOf("a.example:65535"), 65535);
    for (const char* none : { "a.example", "a.example:", "a.example:0", "a.example:65536", "a.example:8x" })
        EXPECT_EQ(DomainSet::portOf(none), 0) << none;
}
