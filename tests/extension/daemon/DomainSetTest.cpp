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
    // `count` random names in a set, then as many others asked for.
    auto agrees = [&](int count, int asked) {
        std::unordered_set<std::string> reference;
        DomainSet::Builder builder;
        for (int i = 0; i < count; ++i) {
            const std::string n = name();
            reference.insert(n);
            builder.add(n);
        }
        const DomainSet set = builder.build();
        EXPECT_EQ(set.size(), reference.size());
        for (const auto& n : reference) {
            if (!set.contains(n))
                return testing::AssertionFailure() << "lost " << n;
        }
        for (int i = 0; i < asked; ++i) {
            const std::string n = name();
            if (set.contains(n) != (reference.count(n) == 1))
                return testing::AssertionFailure() << "wrong about " << n;
        }
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(agrees(20000, 20000));
    // Small tables, where a full bucket more often passes its entries on to
    // the next one and the last bucket's to the first.
    for (int round = 0; round < 2000; ++round)
        ASSERT_TRUE(agrees(6 + round % 20, 20)) << round;
}

TEST(DomainSet, ContainsEveryFindsAMissingNameWhereverItStands)
{
    // More names than the lookups run ahead, a long one and one with a port
    // among them; the last name ends the arena with no room to spare.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("name" + std::to_string(i) + ".example");
    names[7] = std::string(300, 'l') + ".example";
    names[8] = "port.example:8443";
    auto setOf = [](const std::vector<std::string>& list) {
        DomainSet::Builder builder;
        for (const std::string& n : list)
            builder.add(n);
        return builder.build();
    };
    const DomainSet all = setOf(names);
    std::vector<std::string> more = names;
    more.push_back("added.example");
    EXPECT_TRUE(all.containsEvery(all));
    EXPECT_TRUE(setOf(more).containsEvery(all));
    EXPECT_FALSE(all.containsEvery(setOf(more)));
    EXPECT_TRUE(all.containsEvery(DomainSet()));
    EXPECT_FALSE(DomainSet().containsEvery(all));
    for (size_t missing : { size_t { 0 }, size_t { 7 }, size_t { 8 }, size_t { 20 }, names.size() - 1 }) {
        std::vector<std::string> others = more;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(missing));
        EXPECT_FALSE(setOf(others).containsEvery(all)) << names[missing];
    }
}

// Duplicates anywhere (next to each other, far apart, long names among
// them) are kept once, and the names after them stay readable.
TEST(DomainSet, DuplicatesAreKeptOnceAndTakeNoRoom)
{
    std::vector<std::string> distinct;
    for (int i = 0; i < 3000; ++i)
        distinct.push_back((i % 97 == 0 ? std::string(300 + i % 7, 'l') : "n") + std::to_string(i) + ".example");
    DomainSet::Builder once;
    DomainSet::Builder repeated;
    for (size_t i = 0; i < distinct.size(); ++i) {
        once.add(distinct[i]);
        repeated.add(distinct[i]);
        repeated.add(distinct[i]);
        repeated.add(distinct[(i * 7) % (i + 1)]);
    }
    const DomainSet a = once.build();
    const DomainSet b = repeated.build();
    EXPECT_EQ(b.size(), distinct.size());
    EXPECT_EQ(b.memoryBytes(), a.memoryBytes());
    for (const auto& n : distinct)
        ASSERT_TRUE(b.contains(n)) << n;
    EXPECT_FALSE(b.contains("n3000.example"));
}

// A file that turns out unreadable halfway leaves nothing of itself behind.
TEST(DomainSet, RollbackDropsWhatCameAfterTheMark)
{
    DomainSet::Builder builder;
    builder.add("kept.example");
    builder.add("kept.example:8443");
    const DomainSet::Builder::Mark mark = builder.mark();
    builder.add("dropped.example");
    builder.add("dropped.example:8443");
    builder.add("dropped.example:9000");
    builder.rollback(mark);
    builder.add("after.example:9100");
    const DomainSet set = builder.build();
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains("kept.example"));
    EXPECT_TRUE(set.contains("after.example:9100"));
    EXPECT_FALSE(set.contains("dropped.example"));
    EXPECT_FALSE(set.contains("dropped.example:9000"));
    EXPECT_EQ(set.ports(), (std::vector<uint16_t> { 8443, 9100 }));
}

TEST(DomainSet, SuffixHashesMatchWholeNameHashes)
{
    // Names with empty labels too, and of 64 bytes and more (a set being
    // built hashes those another way): a lookup of any suffix must find it.
    const std::string sixtyFour = std::string(52, 'a') + ".example.com";
    const std::string longer = "www." + std::string(70, 'b') + ".example";
    for (const std::string& name : std::initializer_list<std::string> { "", ".", "a", "a.", ".a", "a..b",
             "www.example.co.uk", "x.verylonglabelname12345.com", sixtyFour, longer }) {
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
