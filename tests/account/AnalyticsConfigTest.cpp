/*
 * Feeds JSON to AnalyticsConfig and CloudAnalyticsConfig and checks which texts are accepted, when
 * an error text is set and what becomes of the host. The first two tests run tables of literals
 * through fromJson(), with no file involved. The last goes through load(), which looks for a file
 * by environment variable or in the configuration folder of the isolated home. That variable
 * belongs to the whole process, so the test clears it at both ends.
 */
#include "account/AnalyticsConfig.h"

#include "account/CloudAnalyticsConfig.h"

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class AnalyticsConfigTest : public testsupport::IsolatedHome { };

TEST_F(AnalyticsConfigTest, KeyAndHostAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char* json;
        bool valid;
    };
    const Case cases[] = {
        { R"({"projectKey":"phc_abc","host":"https://eu.i.posthog.com/"})", true },
        { R"({"projectKey":"phc_abc","host":"http://127.0.0.1:8080"})", true },
        { R"({"projectKey":"phc_abc","host":"http://analytics.example.com"})", false }, // e-mails in the clear
        { R"({"projectKey":"phc_abc","host":"https://user:pw@example.com"})", false },
        { R"({"projectKey":"phc_abc","host":"https://example.com/?x=1"})", false },
        { R"({"projectKey":"phc_abc"})", false },
        { R"({"host":"https://eu.i.posthog.com"})", false },
        { R"({"projectKey":"phc abc\n","host":"https://eu.i.posthog.com"})", false },
        { R"([1,2])", false },
        { "not json", false },
    };
    for (const Case& c : cases) {
        QString error;
        const auto config = AnalyticsConfig::fromJson(c.json, &error);
        EXPECT_EQ(config.has_value(), c.valid) << c.json;
        // The error text must be empty exactly when a configuration comes back, so a caller can
        // rely on either one.
        EXPECT_EQ(error.isEmpty(), c.valid) << c.json;
    }
    const auto config = AnalyticsConfig::fromJson(R"({"projectKey":"phc_abc","host":"https://eu.i.posthog.com/"})");
    ASSERT_TRUE(config);
    // QUrl tells the path "/" from an empty one, so this holds only if the parser drops the
    // trailing slash.
    EXPECT_EQ(config->host, QUrl("https://eu.i.posthog.com"));
}

TEST_F(AnalyticsConfigTest, CloudAnalyticsSectionIsOptionalAndCheckedWhenPresent)
{
    struct Case {
        const char* json;
        bool valid;
        // Kept apart from `valid` because a missing section gives neither a configuration nor an
        // error, while a malformed one gives an error.
        bool error;
    };
    const Case cases[] = {
        { R"({"cloudAnalytics":{"host":"https://m.example.com/","measurementId":"G-1","apiSecret":"abc_D-9"}})", true,
            false },
        { R"({"projectKey":"phc_abc","host":"https://eu.i.posthog.com"})", false, false }, // not configured
        { R"({"cloudAnalytics":{"host":"http://m.example.com","measurementId":"G-1","apiSecret":"a"}})", false, true },
        { R"({"cloudAnalytics":{"host":"https://m.example.com","apiSecret":"a"}})", false, true },
        { R"({"cloudAnalytics":{"host":"https://m.example.com","measurementId":"G-1"}})", false, true },
        // Both go into the address's query unescaped.
        { R"({"cloudAnalytics":{"host":"https://m.example.com","measurementId":"G-1&x=y","apiSecret":"a"}})", false,
            true },
        { R"({"cloudAnalytics":{"host":"https://m.example.com","measurementId":"G-1","apiSecret":"a b"}})", false,
            true },
        { R"({"cloudAnalytics":"https://m.example.com"})", false, true },
        { "not json", false, true },
    };
    for (const Case& c : cases) {
        QString error;
        const auto config = CloudAnalyticsConfig::fromJson(c.json, &error);
        EXPECT_EQ(config.has_value(), c.valid) << c.json;
        EXPECT_EQ(!error.isEmpty(), c.error) << c.json;
    }
    const auto config = CloudAnalyticsConfig::fromJson(
        R"({"cloudAnalytics":{"host":"https://m.example.com/","measurementId":"G-1","apiSecret":"abc_D-9"}})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->host, QUrl("https://m.example.com"));
    EXPECT_EQ(config->apiSecret, "abc_D-9");
}

TEST_F(AnalyticsConfigTest, FileInTheConfigurationFolderIsFoundAndTheExampleParses)
{
    // An inherited value would take the place of the folder lookup tested next.
    qunsetenv("QUORVANEL_ANALYTICS_CONFIG");
    EXPECT_FALSE(AnalyticsConfig::load());

    const QString example = QStringLiteral(QUORVANEL_SOURCE_DIR "/assets/analytics-config.example.json");
    ASSERT_TRUE(QFile::exists(example));
    ASSERT_TRUE(platform::Paths::ensureDirectory(platform::Paths::configDirectory()));
    // QFile::copy() neither creates folders nor overwrites, hence ensureDirectory() first and a
    // home without this file.
    ASSERT_TRUE(QFile::copy(example, platform::Paths::configDirectory() + "/analytics-config.json"));
    const auto config = AnalyticsConfig::load();
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->projectKey.startsWith("phc_"));
    EXPECT_EQ(config->host.scheme(), "https");
    // The same file serves both loaders, so the example must hold both sections.
    const auto cloud = CloudAnalyticsConfig::load();
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->host.scheme(), "https");

    // The valid copy is still in the folder, yet load() must return nothing: a variable naming a
    // missing file does not fall back to the folder.
    qputenv("QUORVANEL_ANALYTICS_CONFIG", (home() + "/missing.json").toLocal8Bit());
    EXPECT_FALSE(AnalyticsConfig::load());
    qunsetenv("QUORVANEL_ANALYTICS_CONFIG");
}

} // namespace
