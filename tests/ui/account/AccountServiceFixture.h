#pragma once

#include "FakeFirestore.h"
#include "FakeHttpServer.h"
#include "support/StandInAnalytics.h"
#include "support/TestEnvironment.h"

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>

#include <functional>
#include <optional>

// The account screens over the real REST clients, against a fake of the
// authentication and document services on 127.0.0.1 (no real service can
// run here). Each auth method answers from `routes`; documents go to the
// fake document store.
class AccountServiceFixture : public testsupport::IsolatedHome {
protected:
    using Route = std::function<FakeHttpServer::Response(const FakeHttpServer::Request&)>;

    void SetUp() override;
    void TearDown() override;

    static FakeHttpServer::Response tokens(const QString& uid);
    static FakeHttpServer::Response authError(const QString& message);
    // Routes for Google's authorization page (which sends the browser back
    // to the loopback listener, with a code or with `error`) and its token
    // endpoint, and a configuration of the Google client that uses them.
    void serveGoogle(const std::optional<QString>& error);
    // Signs in through the authentication client as a user with these
    // sign-in methods ("password", "google.com", ...); no methods and no
    // address make an anonymous user.
    void signInAs(
        const QStringList& providers, const std::optional<QString>& email = QStringLiteral("sam@example.com"));
    // The JSON bodies the service got for an auth method, oldest first.
    QList<QJsonObject> callsTo(const QString& method) const;

    FakeHttpServer m_server;
    FakeFirestore m_firestore;
    QNetworkAccessManager m_browser;
    QHash<QString, Route> m_routes;
    // The window's analytics are not what these screens are about.
    testsupport::StandInCloudAnalytics m_analytics;
};
