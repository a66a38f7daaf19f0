// The account manager over the REST clients, against a fake of the
// authentication and document services on 127.0.0.1 (no real service can
// run here). The fake can refuse sign-ups, fail reads and hold writes, which
// is how an unreachable or flaky service looks to the program.
#include "FakeFirestore.h"
#include "FakeHttpServer.h"
#include "account/CloudAnalyticsSink.h"
#include "account/StoredDictionary.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "account/cloud/RestDocumentStore.h"
#include "account/cloud/Timestamp.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

void settle(int ms = 30)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 4000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class UserManagerFakeServiceTest : public testsupport::IsolatedHome
{
protected:
    void SetUp() override
    {
        testsupport::IsolatedHome::SetUp();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        ASSERT_TRUE(m_server.start());
        m_server.setHandler([this](const FakeHttpServer::Request& r) { return answer(r); });
        const QString config = home() + "/cloud-config.json";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"projectId":"demo-project","apiKey":"k","authEndpoint":"%1","tokenEndpoint":"%1/st",)"
                                  R"("databaseEndpoint":"%1","listenerPollIntervalMs":100,"requestTimeoutMs":1500})")
                       .arg(m_server.baseUrl())
                       .toUtf8());
        file.close();
        qputenv("QUORVANEL_CLOUD_CONFIG", config.toLocal8Bit());
        CloudAnalyticsSink::install({ [this](const QString& name, const QVariantMap& p) { m_events.append({ name, p }); }, {}, {} });
        cloud::CloudBackend::shared().reload();
        ASSERT_TRUE(cloud::CloudBackend::shared().usesCloudService());
        manager().reload();
        settle();
    }
    void TearDown() override
    {
        settle(50);
        platform::Keychain::remove(cloud::RestAuthClient::kKeychainService, "demo-project");
        qunsetenv("QUORVANEL_CLOUD_CONFIG");
        cloud::CloudBackend::shared().reload();
        CloudAnalyticsSink::reset();
        testsupport::IsolatedHome::TearDown();
    }

    FakeHttpServer::Response answer(const FakeHttpServer::Request& r)
    {
        const QString method = r.url.path().section('/', -1);
        if (method.startsWith("accounts:") || r.url.path().startsWith("/st")) {
            if (m_authDown)
                return FakeHttpServer::json(503, R"({"error":{"code":503,"message":"UNAVAILABLE"}})");
            return FakeHttpServer::json(200,
                json({ { "localId", "uidA" }, { "idToken", "id-A" }, { "refreshToken", "refresh-A" }, { "expiresIn", "3600" } }));
        }
        if (r.method == "GET" && m_readsFail)
            return FakeHttpServer::json(503, R"({"error":{"code":503,"status":"UNAVAILABLE","message":"backend unavailable"}})");
        if (r.method == "POST" && m_holdWrites) {
            FakeHttpServer::Response hold;
            hold.hang = true;
            return hold;
        }
        return m_firestore.handle(r);
    }

    static UserManager& manager() { return UserManager::shared(); }
    static cloud::AuthClient& auth() { return cloud::CloudBackend::shared().auth(); }
    // A second client of the same service: another device of the user.
    std::unique_ptr<cloud::RestDocumentStore> otherDevice()
    {
        auto config = *cloud::CloudBackend::shared().configuration();
        return std::make_unique<cloud::RestDocumentStore>(config, nullptr, home() + "/other-cache.sqlite");
    }
    int commitsMentioning(const QString& text) const
    {
        int n = 0;
        for (const auto& r : m_server.requests())
            n += r.url.path().endsWith(":commit") && r.body.contains(text.toUtf8()) ? 1 : 0;
        return n;
    }

    FakeHttpServer m_server;
    FakeFirestore m_firestore;
    bool m_authDown = false;
    bool m_readsFail = false;
    bool m_holdWrites = false;
    QList<QPair<QString, QVariantMap>> m_events;
};

TEST_F(UserManagerFakeServiceTest, OfflineStartGivesAStableGuestThatBecomesAnonymousOnceOnline)
{
    m_authDown = true;
    const User guest = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(guest.id && guest.id->startsWith("local_guest_"));
    EXPECT_EQ(m_events.first().first, "auth_failed");
    EXPECT_EQ(QCoro::waitFor(manager().ensureSignedInAndSync(false)).id, guest.id);

    m_authDown = false;
    const User anonymous = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    EXPECT_EQ(anonymous.id, "uidA");
    ASSERT_TRUE(m_firestore.has("users/uidA"));
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_TRUE(stored.contains("streakStartDate"));
    EXPECT_EQ(stored.value("platform").toObject().value("stringValue").toString(), "macOS");
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kLocalGuestActiveKey));
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kLocalGuestUserKey));
    EXPECT_EQ(m_events.last().first, "sign_up");
    EXPECT_EQ(m_events.last().second.value("method"), "guest");
}

TEST_F(UserManagerFakeServiceTest, FailedReadNeverOverwritesTheStoredStreak)
{
    const QDateTime start = platform::Clock::now().addDays(-40);
    User existing;
    existing.createdAt = existing.streakStartDate = start;
    existing.personalReason = "for my kids";
    ASSERT_TRUE(QCoro::waitFor(otherDevice()->setData("users/uidA", existing.toDocument())));
    const QJsonObject before = m_firestore.fieldsOf("users/uidA");
    m_server.clearRequests();

    m_readsFail = true;
    ASSERT_TRUE(QCoro::waitFor(auth().signInAnonymously()));
    const User result = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    settle(200);

    EXPECT_EQ(result.id, "uidA");
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA").value("streakStartDate"), before.value("streakStartDate"));
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA").value("personalReason"), before.value("personalReason"));
    EXPECT_EQ(commitsMentioning("createdAt"), 0);

    // Once the service answers again, the real record is what shows.
    m_readsFail = false;
    QCoro::waitFor(manager().fetchUser("uidA"));
    ASSERT_TRUE(manager().currentUser());
    EXPECT_EQ(manager().currentUser()->personalReason, "for my kids");
    EXPECT_EQ(manager().currentUser()->streakDays(), 40);
}

TEST_F(UserManagerFakeServiceTest, DeletionSurveyFlushIsNotReenteredAndUploadsOnce)
{
    const User user = QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_EQ(user.id, "uidA");
    settle(300);
    StoredDictionary::write(UserManager::kPendingDeletionSurveyKey, { { "reason", "too_strict" }, { "label", "" } });

    m_holdWrites = true;
    m_server.clearRequests();
    auto first = manager().flushDeletionSurvey();
    ASSERT_TRUE(waitUntil([&] { return commitsMentioning("deletionSurveyReason") == 1; }));
    QElapsedTimer t;
    t.start();
    QCoro::waitFor(manager().flushDeletionSurvey());
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_EQ(commitsMentioning("deletionSurveyReason"), 1);

    // The held write times out: the survey stays pending.
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(StoredDictionary::read(UserManager::kPendingDeletionSurveyKey));

    m_holdWrites = false;
    QCoro::waitFor(manager().flushDeletionSurvey());
    EXPECT_FALSE(UserDefaults::standard().contains(UserManager::kPendingDeletionSurveyKey));
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_EQ(stored.value("deletionSurveyReason").toObject().value("stringValue").toString(), "too_strict");
    EXPECT_EQ(stored.value("deletionSurveyReasonLabel").toObject().value("stringValue").toString(), "too_strict");
    EXPECT_EQ(stored.value("deletionSurveyDetail").toObject().value("stringValue").toString(), "");
    EXPECT_TRUE(stored.contains("deletionSurveyAt"));
    EXPECT_EQ(commitsMentioning("documents/deletionSurveys/"), 1);
}

TEST_F(UserManagerFakeServiceTest, RemoteEditAndStreakResetReachCurrentUser)
{
    QCoro::waitFor(manager().ensureSignedInAndSync(false));
    ASSERT_TRUE(waitUntil([&] { return manager().hasUserDocumentListener(); }));

    ASSERT_TRUE(QCoro::waitFor(otherDevice()->setData("users/uidA",
        { { "displayName", "Grace" }, { "streakStartDate", platform::Clock::now().addDays(-31) } }, true)));
    ASSERT_TRUE(waitUntil([&] { return manager().currentUser() && manager().currentUser()->displayName == "Grace"; }));
    EXPECT_EQ(manager().currentUser()->streakDays(), 31);

    ASSERT_FALSE(QCoro::waitFor(manager().resetStreak({ "Turned off adult sites" }, false)));
    const QJsonObject stored = m_firestore.fieldsOf("users/uidA");
    EXPECT_EQ(stored.value("houseFloorDay").toObject().value("integerValue").toString(), "7");
    EXPECT_EQ(stored.value("blockedCount").toObject().value("integerValue").toString(), "0");
    EXPECT_EQ(stored.value("pastStreaks").toObject().value("arrayValue").toObject().value("values").toArray().size(), 1);
    EXPECT_EQ(manager().currentUser()->houseFloorDay, 7);
    EXPECT_EQ(manager().currentUser()->streakDays(), 0);
    ASSERT_TRUE(manager().currentUser()->pastStreaks);
    EXPECT_EQ(manager().currentUser()->pastStreaks->first().days, 31);
}

} // namespace
