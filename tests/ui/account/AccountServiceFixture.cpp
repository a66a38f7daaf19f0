#include "AccountServiceFixture.h"

#include "account/UserManager.h"
#include "account/cloud/AuthCredential.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <QCoroTask>

namespace {

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

void AccountServiceFixture::SetUp()
{
    testsupport::IsolatedHome::SetUp();
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    ASSERT_TRUE(m_server.start());
    m_server.setHandler([this](const FakeHttpServer::Request& r) {
        const QString method = r.url.path().section('/', -1);
        if (method.startsWith("accounts:") || r.url.path().startsWith("/st")) {
            if (m_routes.contains(method))
                return m_routes.value(method)(r);
            return tokens("uidA");
        }
        return m_firestore.handle(r);
    });
    const QString config = home() + "/cloud-config.json";
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"projectId":"demo-project","apiKey":"k","authEndpoint":"%1","tokenEndpoint":"%1/st",)"
                              R"("databaseEndpoint":"%1","listenerPollIntervalMs":100,"requestTimeoutMs":1500})")
                   .arg(m_server.baseUrl())
                   .toUtf8());
    file.close();
    qputenv("QUORVANEL_CLOUD_CONFIG", config.toLocal8Bit());
    cloud::CloudBackend::shared().reload();
    ASSERT_TRUE(cloud::CloudBackend::shared().usesCloudService());
    UserManager::shared().reload();
    testsupport::settle(30);
}

void AccountServiceFixture::TearDown()
{
    testsupport::settle(50);
    platform::Keychain::remove(cloud::RestAuthClient::kKeychainService, "demo-project");
    qunsetenv("QUORVANEL_CLOUD_CONFIG");
    cloud::CloudBackend::shared().reload();
    UserManager::shared().reload();
    testsupport::IsolatedHome::TearDown();
}

FakeHttpServer::Response AccountServiceFixture::tokens(const QString& uid)
{
    return FakeHttpServer::json(200,
        compact({ { "localId", uid }, { "idToken", "id-" + uid }, { "refreshToken", "refresh-" + uid }, { "expiresIn", "3600" } }));
}

FakeHttpServer::Response AccountServiceFixture::authError(const QString& message)
{
    return FakeHttpServer::json(400, compact({ { "error", QJsonObject { { "code", 400 }, { "message", message } } } }));
}

void AccountServiceFixture::signInAs(const QStringList& providers, const std::optional<QString>& email)
{
    m_routes.insert("accounts:lookup", [providers, email](const auto&) {
        QJsonArray infos;
        for (const QString& p : providers)
            infos.append(QJsonObject { { "providerId", p } });
        QJsonObject user { { "localId", "uidA" }, { "providerUserInfo", infos } };
        if (email)
            user.insert("email", *email);
        return FakeHttpServer::json(200, compact({ { "users", QJsonArray { user } } }));
    });
    auto& auth = cloud::CloudBackend::shared().auth();
    const auto result = providers.isEmpty() && !email
        ? QCoro::waitFor(auth.signInAnonymously())
        : QCoro::waitFor(auth.signIn(cloud::AuthCredential::emailPassword(email.value_or(QString()), "secret")));
    ASSERT_TRUE(result) << result.error().localizedDescription().toStdString();
    m_server.clearRequests();
}

QList<QJsonObject> AccountServiceFixture::callsTo(const QString& method) const
{
    QList<QJsonObject> bodies;
    for (const auto& r : m_server.requests()) {
        if (r.url.path().endsWith(method))
            bodies.append(QJsonDocument::fromJson(r.body).object());
    }
    return bodies;
}
