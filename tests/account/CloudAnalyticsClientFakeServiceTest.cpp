// The measurement service is stood in for by a local HTTP server of the
// test's own; the settings store, timers and network stack are real.
#include "account/CloudAnalyticsClient.h"

#include "FakeHttpServer.h"
#include "account/CloudAnalyticsEvents.h"
#include "account/CloudAnalyticsSink.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

// Runs a real client against a local server whose answers each test scripts through m_answers.
// Requests pile up in the server for the whole test, so indexes and counts run from the test's
// start and include repeated sends.
class CloudAnalyticsClientFakeServiceTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        ASSERT_TRUE(m_server.start());
        m_server.setHandler([this](const FakeHttpServer::Request&) {
            // Each request uses up one scripted status, so { 503 } fails the first request and
            // lets the following ones through with 204.
            if (!m_answers.isEmpty())
                return FakeHttpServer::json(m_answers.takeFirst(), "{}");
            return FakeHttpServer::json(204, {});
        });
        CloudAnalyticsConfig config;
        // The extra path shows that the client appends its own path to the host's instead of
        // replacing it.
        config.host = QUrl(m_server.baseUrl() + "/base");
        config.measurementId = QStringLiteral("G-TEST123");
        config.apiSecret = QStringLiteral("s3cret_value");
        m_client = std::make_unique<CloudAnalyticsClient>(config);
    }

    void TearDown() override
    {
        // The sink is reached through static calls, so its state would outlast this test. It is
        // reset while the client still exists, and the client goes before the isolated home does.
        CloudAnalyticsSink::reset();
        m_client.reset();
        IsolatedHome::TearDown();
    }

    // Request i must have arrived already, so call waitForRequests(i + 1) or more first. A body
    // that is not a JSON object reads as an empty one, and the lookups then give empty values.
    QJsonObject body(int i) const { return QJsonDocument::fromJson(m_server.requests().at(i).body).object(); }
    QString eventName(int i) const
    {
        return body(i).value("events").toArray().at(0).toObject().value("name").toString();
    }
    bool waitForRequests(int count)
    {
        // `count` is the total since the test began, not the number of new requests.
        return waitUntil([&] { return m_server.requests().size() >= count; });
    }

    FakeHttpServer m_server;
    QList<int> m_answers; // statuses of the next answers; then 204
    std::unique_ptr<CloudAnalyticsClient> m_client;
};

TEST_F(CloudAnalyticsClientFakeServiceTest, AccountEventsCarryTheUserAndItsPropertiesAsTheyWereThen)
{
    ClientAnalytics sending(m_client.get());
    CloudAnalyticsSink::install(&sending);
    CloudAnalyticsSink::setUserId(QStringLiteral("uid-7"));
    CloudAnalyticsSink::setUserProperty("streak_days", QStringLiteral("12"));
    CloudAnalyticsSink::setUserProperty("user_age", QStringLiteral("30"));
    // Setting std::nullopt removes the property, so "user_age" must be missing from the body
    // below, not present with an empty value.
    CloudAnalyticsSink::setUserProperty("user_age", std::nullopt);
    EXPECT_TRUE(m_server.requests().isEmpty()); // properties travel with events only
    logAuthFailedEvent("guest", QString(150, QLatin1Char('x')));
    // The user is cleared before the test first waits for a request, yet the first body must still
    // say "uid-7": the client has to capture the user when the event is logged, not when it is
    // sent.
    CloudAnalyticsSink::setUserId(std::nullopt);
    CloudAnalyticsSink::logEvent("sign_out");
    ASSERT_TRUE(waitForRequests(2));

    const FakeHttpServer::Request& first = m_server.requests().at(0);
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.url.path(), "/base/mp/collect");
    const QUrlQuery query(first.url);
    EXPECT_EQ(query.queryItemValue("measurement_id"), "G-TEST123");
    EXPECT_EQ(query.queryItemValue("api_secret"), "s3cret_value");

    const QJsonObject sent = body(0);
    EXPECT_EQ(sent.value("client_id").toString(), m_client->clientId());
    EXPECT_EQ(sent.value("user_id").toString(), "uid-7");
    EXPECT_FALSE(sent.value("timestamp_micros").toString().isEmpty());
    const QJsonObject properties = sent.value("user_properties").toObject();
    EXPECT_EQ(properties.value("streak_days").toObject().value("value").toString(), "12");
    EXPECT_FALSE(properties.contains("user_age"));
    const QJsonObject event = sent.value("events").toArray().at(0).toObject();
    EXPECT_EQ(event.value("name").toString(), "auth_failed");
    EXPECT_EQ(event.value("params").toObject().value("method").toString(), "guest");
    // The 150 characters passed in must arrive cut to exactly the limit.
    EXPECT_EQ(
        event.value("params").toObject().value("reason").toString().size(), CloudAnalyticsClient::kMaxValueLength);

    EXPECT_EQ(eventName(1), "sign_out");
    // Without a user the key is left out altogether, while the client id stays the same as in the
    // first event.
    EXPECT_FALSE(body(1).contains("user_id"));
    EXPECT_EQ(body(1).value("client_id").toString(), m_client->clientId());
}

TEST_F(CloudAnalyticsClientFakeServiceTest, TheInstallationKeepsItsClientId)
{
    const QString id = m_client->clientId();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(CloudAnalyticsClient::kClientIdKey), id);
    // A second client on the same settings store must take up the stored id instead of making a
    // new one.
    CloudAnalyticsClient again(CloudAnalyticsConfig { QUrl(m_server.baseUrl()), "G-TEST123", "s3cret_value" });
    EXPECT_EQ(again.clientId(), id);
}

TEST_F(CloudAnalyticsClientFakeServiceTest, AnUndeliveredEventIsSentAgainAndARefusedOneIsDropped)
{
    m_answers = { 503 };
    m_client->logEvent("sign_up", { { "method", "guest" } });
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return m_client->queuedCount() == 1 && !m_server.requests().isEmpty(); }));
    testsupport::settle(50);
    // A count of 1 could also be seen before the 503 is dealt with, so it is checked again after
    // settling: the event must not have been dropped.
    EXPECT_EQ(m_client->queuedCount(), 1);

    // The next event sends the kept one first, in order.
    m_client->logEvent("login", { { "method", "google" } });
    // Three in total: the failed "sign_up", its repeat and "login", which is why the names are
    // checked at indexes 1 and 2.
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(eventName(1), "sign_up");
    EXPECT_EQ(eventName(2), "login");
    EXPECT_TRUE(waitUntil([&] { return m_client->queuedCount() == 0; }));

    // Unlike the 503, a 400 is final. If the refused event were sent again, index 4 would hold a
    // second "streak_reset" instead of "sign_out".
    m_answers = { 400 };
    m_client->logEvent("streak_reset", { { "reason", "unknown" } });
    m_client->logEvent("sign_out", {});
    ASSERT_TRUE(waitForRequests(5));
    EXPECT_EQ(eventName(3), "streak_reset");
    EXPECT_EQ(eventName(4), "sign_out");
    // Both the refused and the accepted event must have left the queue.
    EXPECT_TRUE(waitUntil([&] { return m_client->queuedCount() == 0; }));
}

} // namespace
