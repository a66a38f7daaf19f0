/*
 * Pins down the stored JSON form of a blocklist and the tables of website categories it draws on.
 * Encoding and decoding are checked against each other, then decoding alone against hand-written
 * input that must be accepted or refused as a whole. The remaining tests cover how custom and
 * category domains merge, the category names and list sizes, and what makes two records equal.
 */
#include "engine/Blocklist.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QByteArray withKey(const char* json) { return QByteArray(json); }

TEST(BlocklistTest, EmptyBlocklistWritesFiveEmptyArraysAndReadsBack)
{
    const QByteArray data = Blocklist {}.encode();
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    for (const char* key :
        { "blockedAppBundleIDs", "blockedAppsCache", "blockedCategories", "customDomains", "customFolders" }) {
        ASSERT_TRUE(o.value(key).isArray()) << key;
        EXPECT_TRUE(o.value(key).toArray().isEmpty()) << key;
    }
    EXPECT_EQ(Blocklist::decode(data), Blocklist {});
}

TEST(BlocklistTest, RoundTripsEveryField)
{
    Blocklist b;
    b.blockedAppBundleIDs = { "org.mozilla.firefox", "steam" };
    b.blockedAppsCache
        = { { "org.mozilla.firefox", "Firefox", "/usr/share/applications/org.mozilla.firefox.desktop" } };
    b.blockedCategories = { WebsiteCategory::video, WebsiteCategory::adult };
    b.customDomains = { "example.com" };
    b.customFolders = { { QUuid::createUuid(), "Games", { { "steam", "Steam", "/x/steam.desktop" } } } };
    EXPECT_EQ(Blocklist::decode(b.encode()), b);
    // Categories are stored under their display names, so renaming one would make saved lists
    // unreadable.
    EXPECT_TRUE(b.encode().contains("\"Video & Streaming\""));
}

TEST(BlocklistTest, UnreadableStoredForms)
{
    // A repeated category collapses into one, and the unknown key extra is ignored.
    const char* valid = R"({"blockedAppBundleIDs":[],"blockedAppsCache":[],"blockedCategories":["News","News"],
        "customDomains":["a.com"],"customFolders":[],"extra":1})";
    const auto ok = Blocklist::decode(withKey(valid));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->blockedCategories, QSet<WebsiteCategory> { WebsiteCategory::news });

    // One fault each, in order: customFolders missing, a category name in the wrong case, a
    // malformed folder id, a number as an app id, a cached app without a path, an array at the top
    // level, and text that is no JSON.
    const char* broken[] = {
        R"({"blockedAppBundleIDs":[],"blockedAppsCache":[],"blockedCategories":[],"customDomains":[]})",
        R"({"blockedAppBundleIDs":[],"blockedAppsCache":[],"blockedCategories":["news"],"customDomains":[],"customFolders":[]})",
        R"({"blockedAppBundleIDs":[],"blockedAppsCache":[],"blockedCategories":[],"customDomains":[],
            "customFolders":[{"id":"not-a-uuid","name":"x","apps":[]}]})",
        R"({"blockedAppBundleIDs":[1],"blockedAppsCache":[],"blockedCategories":[],"customDomains":[],"customFolders":[]})",
        R"({"blockedAppBundleIDs":[],"blockedAppsCache":[{"id":"a","name":"b"}],"blockedCategories":[],"customDomains":[],"customFolders":[]})",
        "[]",
        "{not json",
    };
    for (const char* json : broken)
        EXPECT_FALSE(Blocklist::decode(withKey(json))) << json;
}

TEST(BlocklistTest, AllDomainsIsTheSortedUnionWithoutRepeats)
{
    Blocklist b;
    b.customDomains = { "zeta.org", "alpha.net", "youtube.com" };
    EXPECT_EQ(b.allDomains(), QStringList({ "alpha.net", "youtube.com", "zeta.org" }));
    b.blockedCategories = { WebsiteCategory::video, WebsiteCategory::adult };
    const QStringList all = b.allDomains();
    EXPECT_EQ(all.count("youtube.com"), 1);
    EXPECT_TRUE(all.contains("xxx")); // the dot-less top-level entry stays as it is
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // Three custom domains, less youtube.com which a category also lists, plus 12 from each of the
    // two categories: 26.
    EXPECT_EQ(all.size(), 3 - 1 + 12 + 12);
}

TEST(BlocklistTest, CategoriesHaveTheirListsAndExactNames)
{
    // In the order of allCases(), so a category added, moved or resized there needs the same
    // change here; the sum is 86.
    const int sizes[] = { 14, 12, 15, 11, 11, 11, 12 };
    QSet<QString> every;
    int total = 0;
    for (int i = 0; i < 7; ++i) {
        const auto c = websitecategory::allCases().at(i);
        EXPECT_EQ(websitecategory::domains(c).size(), sizes[i]);
        EXPECT_EQ(websitecategory::fromRawValue(websitecategory::rawValue(c)), c);
        for (const QString& d : websitecategory::domains(c)) {
            EXPECT_EQ(d, d.toLower());
            EXPECT_FALSE(d.startsWith("www."));
            every.insert(d);
        }
        total += sizes[i];
    }
    // A domain listed in two categories would enter the set once but count twice in the total.
    EXPECT_EQ(every.size(), total); // the lists do not overlap
    EXPECT_FALSE(websitecategory::fromRawValue("social media"));
    EXPECT_FALSE(websitecategory::fromRawValue("AI chat"));
}

TEST(BlocklistTest, RecordEquality)
{
    const BlocklistApp a { "id", "Name", "/a" }, b { "id", "Name", "/b" };
    // The path takes part in equality, so the same app at another place is a different record.
    EXPECT_NE(a, b);
    const QUuid id = QUuid::createUuid();
    // The order of a folder's apps counts too.
    EXPECT_NE((BlocklistFolder { id, "f", { a, b } }), (BlocklistFolder { id, "f", { b, a } }));
}

} // namespace
