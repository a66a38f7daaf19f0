/*
 * Gives each onboarding test its own home, application folder and analytics server. install()
 * writes a desktop entry and rescans, so the app is known when it returns. The server's handler
 * gathers posted events in m_events, which events() filters by name.
 */
#include "OnboardingFixture.h"

#include "tests/account/ProductAnalyticsToFakeServer.h"

#include "account/CloudAnalyticsSink.h"
#include "account/MacOnboardingDraft.h"
#include "account/MacPostHog.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <QCoroTask>

void OnboardingFixture::SetUp()
{
    IsolatedHome::SetUp();
    qputenv("XDG_DATA_HOME", (m_data.path() + "/home").toLocal8Bit());
    // Desktop entries are looked up in the applications folder below this path; replacing both
    // variables keeps the machine's own apps out of the list.
    qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
    QDir().mkpath(m_data.path() + "/applications");
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    CloudAnalyticsSink::install(&m_cloudAnalytics);
    // These shared objects outlive a single test, so they are read afresh once the new home is in
    // place.
    MacOnboardingDraft::shared().reload();
    MacBlocklistManager::shared().load();
    MacProtectionEngine::shared().restoreFromDefaults();
    rescan();

    ASSERT_TRUE(m_server.start());
    m_server.setHandler([this](const FakeHttpServer::Request& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // One request can carry several events, so the batch is unpacked in order.
        for (const QJsonValue& event : body.value("batch").toArray())
            m_events.append(event.toObject());
        return FakeHttpServer::json(200, "{\"status\":1}");
    });
    accounttest::reportProductAnalyticsTo(m_server.baseUrl());
}

void OnboardingFixture::TearDown()
{
    // Lets pending work run before the analytics objects are reset.
    testsupport::settle(50);
    MacPostHog::resetForTesting();
    CloudAnalyticsSink::reset();
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    IsolatedHome::TearDown();
}

void OnboardingFixture::install(const QString& id, const QString& name)
{
    const QString icon = m_data.path() + "/" + id + ".png";
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor::fromHsv(int(qHash(id) % 360), 200, 220));
    picture.save(icon);
    QFile f(m_data.path() + "/applications/" + id + ".desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=%3\n").arg(name, id, icon).toUtf8());
    // Closing writes out the buffered entry, which the scan must find complete.
    f.close();
    rescan();
}

// Blocks until the scan coroutine has finished.
void OnboardingFixture::rescan() { QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps()); }

QList<QJsonObject> OnboardingFixture::events(const QString& name) const
{
    QList<QJsonObject> found;
    for (const QJsonObject& e : m_events)
        if (e.value("event").toString() == name)
            found.append(e);
    return found;
}
