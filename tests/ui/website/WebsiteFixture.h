#pragma once

#include "support/FakeFilterDaemon.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"
#include "tests/support/QStringPrinter.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <ostream>

// The website screens over the real content-filter, content-protection and
// engine managers on a private store, with the filter daemon and the
// service manager stood in by fakes (the real daemon needs root), and the
// clock frozen at Wednesday 4 March 2026, 12:00 UTC.
class WebsiteFixture : public testsupport::IsolatedHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // The filter as a refresh will find it.
    void filterWorking();
    void filterTurnedOff();
    void serviceDisabled();
    void setLocation(bool developmentRun, bool installedCopy);
    // One refresh of the filter manager, awaited.
    static void refresh();
    static void setAdultSites(bool on);
    static void startQuickBlock(const QSet<QString>& domains);
    void advance(qint64 seconds);

    testsupport::FakeServiceManager m_services;
    std::unique_ptr<testsupport::FakeFilterDaemon> m_daemon;
    QDateTime m_now;
    // The engine's app blocker, usage and account stay stand-ins here; the
    // content filter is the window role's own.
    testsupport::StandInHooks m_standIns;
};
