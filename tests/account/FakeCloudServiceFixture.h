#pragma once

#include "FakeFirestore.h"
#include "FakeHttpServer.h"
#include "support/StandInAnalytics.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QVariantMap>

// The account code against a fake of the authentication and document
// services on 127.0.0.1 (no real service can run here). Before each test the
// cloud clients are rebuilt for the fake and the cloud-analytics events are
// recorded; after it the sign-in and the configuration are removed again.
class FakeCloudServiceFixture : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override;
    void TearDown() override;

    // Points the cloud configuration at the fake; a test with its own
    // configuration writes it here.
    virtual void configure();
    // Every request to the fake: the authentication service signs everyone
    // in as "uidA" (unless it is down), writes are refused when asked, and
    // the document database answers the rest.
    virtual FakeHttpServer::Response answer(const FakeHttpServer::Request& request);

    static bool isAuthRequest(const FakeHttpServer::Request& request);
    static FakeHttpServer::Response tokensFor(const QString& uid);
    // The writes of `path` that reached the service, as it got them.
    QList<QJsonObject> writesOf(const QString& path) const;

    FakeHttpServer m_server;
    FakeFirestore m_firestore;
    bool m_authDown = false;
    bool m_refuseWrites = false;
    QList<QPair<QString, QVariantMap>> m_events;

private:
    // Records the analytics events in m_events.
    struct EventRecorder final : testsupport::StandInCloudAnalytics {
        explicit EventRecorder(QList<QPair<QString, QVariantMap>>& events)
            : events(events)
        {
        }
        void logEvent(const QString& name, const QVariantMap& p) override { events.append({ name, p }); }
        QList<QPair<QString, QVariantMap>>& events;
    } m_analytics { m_events };
};
