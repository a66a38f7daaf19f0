#pragma once

#include "account/FakeHttpServer.h"
#include "support/StandInAnalytics.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

// The first-run flow over the real draft, blocklist manager and analytics
// reporter on a private store; installed apps come from this fixture's own
// folder of desktop entries, and the analytics service is a local HTTP
// server that records every event it gets.
class OnboardingFixture : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override;
    void TearDown() override;

    // Writes a desktop entry (with an icon file of its own) and rescans.
    void install(const QString& id, const QString& name);
    void rescan();
    // The events the service got so far, by name.
    QList<QJsonObject> events(const QString& name) const;

    QTemporaryDir m_data;
    // The account's cloud analytics; the product analytics are the real
    // reporter, sending to this fixture's server.
    testsupport::StandInCloudAnalytics m_cloudAnalytics;
    FakeHttpServer m_server;
    QList<QJsonObject> m_events;
};
