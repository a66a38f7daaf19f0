#include "DomainSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>

using namespace qvfilter;

TEST(DomainSet, EmptySetContainsNothing) {
    DomainSet empty;
    EXPECT_FALSE(empty.contains(""));
    EXPECT_FALSE(empty.contains("example.com"));
    EXPECT_TRUE(DomainSet::Builder().build().empty());
}

TEST(DomainSet, ExactMatchesOnlyAndDuplicatesOnce) {
    DomainSet::Builder builder;
    for (const char* d : {"example.com", "example.com", "a.b.example.org", "x.io", ""})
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

TEST(DomainSet, AgreesWithAStandardSetOnManyNames) {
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

TEST(DomainSet, SuffixHashesMatchWholeNameHashes) {
    // Names with empty labels too: a lookup of any suffix must find it.
    for (const char* name : {"", ".", "a", "a.", ".a", "a..b", "www.example.co.uk", "x.verylonglabelname12345.com"}) {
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
