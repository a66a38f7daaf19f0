/*
 * Tells the user why the app in front cannot be seen and offers to install the GNOME extension
 * that reports it. A timer polls a status source, which prefers the agent's heartbeat over asking
 * the shell, and an install coroutine stores its own result beside that status. The texts, the
 * button and the failure flag are worked out from these two on each read, with the result taking
 * precedence. The changed signal makes QML read them again. Closing the start-up card is
 * remembered per setup in the user defaults.
 */
#include "FrontAppOffer.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/GnomeShellFrontApp.h"
#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"

#include <QDBusConnection>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

using platform::GnomeShellExtension;

namespace {

// Starts in lower case and has no full stop because it is placed inside longer sentences.
const QString kNotCounted = QStringLiteral("time limits and your most-used apps don't count GNOME's own apps");

// GNOME hands on what stopped an extension as it came: a script's exception
// ("TypeError: … is undefined") says nothing to the user, a sentence of
// GNOME's own ("Extensions are locked down …") does.
QString stoppedBecause(const QString& detail)
{
    // Matches only at the start: optional spaces, then a word ending in Error or Exception.
    // "TypeError: x is undefined" matches, while "Extensions are locked down" does not and is
    // shown to the user as it is.
    static const QRegularExpression scriptError(QStringLiteral("^\\s*[A-Za-z]*(Error|Exception)\\b"));
    if (detail.isEmpty())
        return QStringLiteral("GNOME stopped Quorvanel's extension with an error, so %1.").arg(kNotCounted);
    if (scriptError.match(detail).hasMatch())
        return QStringLiteral("GNOME stopped Quorvanel's extension because its script failed on this version of "
                              "GNOME, so %1. Installing the extension again and logging out and back in usually "
                              "mends it.")
            .arg(kNotCounted);
    // Both values go in through one arg() call, so a "%2" inside GNOME's own text is not taken for
    // a placeholder.
    return QStringLiteral("GNOME stopped Quorvanel's extension: %1. Until it runs, %2.").arg(detail, kNotCounted);
}

} // namespace

FrontAppOffer::Sources FrontAppOffer::defaultSources()
{
    Sources sources;
    sources.status = []() -> QCoro::Task<Status> {
        // The agent is the one that must see the app in front; it says what
        // it lacks in its heartbeat.
        if (platform::EnforcerProcess::isEnforcerAlive()) {
            // The heartbeat may yield nothing even though the agent was just seen alive; the shell
            // is then asked as if no agent ran.
            const auto beat = platform::EnforcerProcess::readEnforcerPidFile();
            if (beat)
                co_return Status { GnomeShellExtension::setupForToken(beat->frontAppSetup), beat->frontAppDetail };
        }
        co_return co_await platform::GnomeShellFrontApp::check(QDBusConnection::sessionBus());
    };
    sources.install = [] { return GnomeShellExtension::installAndEnable(QDBusConnection::sessionBus()); };
    return sources;
}

FrontAppOffer& FrontAppOffer::shared()
{
    // Created on first use and never deleted, so it takes no part in the destruction of statics at
    // exit.
    static FrontAppOffer* instance = new FrontAppOffer(defaultSources());
    return *instance;
}

FrontAppOffer* FrontAppOffer::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would own the singleton and delete an object that C++ code still
    // reaches through shared().
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

FrontAppOffer::FrontAppOffer(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    // The agent re-asks the shell when it changes; the window follows its
    // heartbeat at this pace.
    m_refresh.setInterval(kRefreshMsecs);
    connect(&m_refresh, &QTimer::timeout, this, &FrontAppOffer::refresh);
    m_refresh.start();
    // Asks once right away, so the first status does not wait for the ten-second timer.
    refresh();
}

void FrontAppOffer::setSources(Sources sources)
{
    // A result that came from the former sources says nothing about the new ones, so it is dropped
    // before asking again.
    m_sources = std::move(sources);
    m_result.reset();
    refresh();
}

// A result keeps the offer visible even once the extension reports; otherwise the "Done." text
// could disappear before it is read.
bool FrontAppOffer::isShown() const { return m_status.setup != Setup::Reporting || m_result.has_value(); }

QString FrontAppOffer::title() { return QStringLiteral("Let Quorvanel see which app is in front"); }

QString FrontAppOffer::closeText() { return QStringLiteral("Not now"); }

QString FrontAppOffer::body() const
{
    // Ends in a comma on purpose: each use adds the second half, which differs by whether the
    // extension still has to be turned on.
    const QString nextLogin = QStringLiteral("Quorvanel's GNOME extension is installed. GNOME shows a newly installed "
                                             "extension from your next login on: log out and back in, ");
    // An install the user just ran outranks the polled status, which may still describe the time
    // before it.
    if (m_result) {
        switch (m_result->outcome) {
        case Outcome::Running:
            return QStringLiteral("Done. Quorvanel now sees which app is in front, so %1 again.")
                .arg(QStringLiteral("time limits and your most-used apps count every app"));
        case Outcome::NextLogin:
            return nextLogin + QStringLiteral("and Quorvanel checks then that it reports.");
        case Outcome::InstalledOnly:
            return nextLogin + QStringLiteral("then turn it on here.");
        case Outcome::Failed:
            return QStringLiteral("Couldn't set up the extension. %1").arg(m_result->error);
        }
    }
    switch (m_status.setup) {
    case Setup::Reporting:
        return {};
    case Setup::Missing:
        return QStringLiteral("On GNOME, Quorvanel needs its small GNOME Shell extension to know which app you're "
                              "using. Without it, %1, and a blocked app brought to the front isn't closed at once. "
                              "The extension tells Quorvanel only the app in front, and only on your own session.")
            .arg(kNotCounted);
    case Setup::NextLogin:
        return nextLogin + QStringLiteral("and Quorvanel checks then that it reports.");
    case Setup::Disabled:
        return QStringLiteral("Quorvanel's GNOME extension is switched off, so %1.").arg(kNotCounted);
    case Setup::ExtensionsOff:
        return QStringLiteral("GNOME has extensions switched off, so Quorvanel's extension doesn't run and %1. Turn "
                              "on Extensions in GNOME's Extensions app.")
            .arg(kNotCounted);
    case Setup::OutOfDate:
        return QStringLiteral("This version of GNOME doesn't run Quorvanel's extension (it is made for GNOME 43 and "
                              "44), so %1.")
            .arg(kNotCounted);
    case Setup::Failed:
        return stoppedBecause(m_status.detail);
    case Setup::Silent:
        return QStringLiteral("GNOME says Quorvanel's extension is on, but it doesn't report the app in front, so %1. "
                              "Logging out and back in usually helps.")
            .arg(kNotCounted);
    }
    return {};
}

QString FrontAppOffer::buttonText() const
{
    // Busy comes first, then the result, then the status. After a failed install the button reads
    // "Try again" whatever the status says; after any other outcome it is empty.
    if (m_busy)
        return QStringLiteral("Installing…");
    if (m_result) {
        return m_result->outcome == Outcome::Failed ? QStringLiteral("Try again") : QString();
    }
    switch (m_status.setup) {
    case Setup::Missing:
        return QStringLiteral("Install the extension");
    case Setup::Disabled:
        return QStringLiteral("Turn the extension on");
    case Setup::Failed:
    case Setup::Silent:
        return QStringLiteral("Install the extension again");
    // No button for these, because the next step lies outside this window or there is none.
    case Setup::Reporting:
    case Setup::NextLogin:
    case Setup::ExtensionsOff:
    case Setup::OutOfDate:
        break;
    }
    return {};
}

bool FrontAppOffer::isFailed() const
{
    // Follows the same precedence as the body: with a Silent status and a NextLogin result this is
    // false, matching the text shown.
    if (m_result)
        return m_result->outcome == Outcome::Failed;
    return m_status.setup == Setup::Failed || m_status.setup == Setup::Silent;
}

void FrontAppOffer::refresh() { platform::startDetached(refreshNow(), this); }

QCoro::Task<> FrontAppOffer::refreshNow()
{
    if (!m_sources.status)
        co_return;
    // The object can be destroyed while the coroutine is suspended. After each co_await this
    // pointer must be tested before a member is touched.
    QPointer<FrontAppOffer> self(this);
    const Status status = co_await m_sources.status();
    // An unchanged status ends here, so polling does not make QML redraw every ten seconds. It
    // also leaves a result in place: a failed install stays on show while the setup remains
    // Missing.
    if (!self || status == m_status)
        co_return;
    // The new status is stored before the old result is dropped and listeners are told, so they
    // read a matching pair. During an install the result is left alone, since installNow replaces
    // it.
    m_status = status;
    // A new state from the agent speaks for itself, except the confirmation
    // that it now runs, which would otherwise vanish with the card.
    if (m_result && m_result->outcome != Outcome::Running && !m_busy)
        m_result.reset();
    emit changed();
}

void FrontAppOffer::install() { platform::startDetached(installNow(), this); }

QCoro::Task<> FrontAppOffer::installNow()
{
    // A second click during an install does nothing, so two installs of this object never overlap.
    if (m_busy || !m_sources.install)
        co_return;
    QPointer<FrontAppOffer> self(this);
    m_busy = true;
    emit changed();
    const InstallResult result = co_await m_sources.install();
    if (!self)
        co_return;
    // Both members change before the single signal, so no listener sees the busy state ended with
    // the previous result still in place.
    m_busy = false;
    m_result = result;
    emit changed();
    // Sent for NextLogin and InstalledOnly as well as Running, since each of them has changed
    // something about the extension.
    if (result.outcome != Outcome::Failed)
        platform::DistributedNotificationCenter::shared().post(
            QString::fromLatin1(GnomeShellExtension::kChangedNotification), QString());
}

bool FrontAppOffer::offersAtStart() const
{
    if (m_status.setup == Setup::Reporting)
        return false;
    // One key holds only the latest setup the card was closed on. Closed on Missing, it returns
    // for Disabled; closed on that too, it would return for Missing.
    return platform::UserDefaults::standard().stringForKey(kDismissedKey) != GnomeShellExtension::token(m_status.setup);
}

void FrontAppOffer::dismissAtStart()
{
    // Reporting is not stored, so an earlier dismissal survives a period in which the extension
    // works.
    if (m_status.setup != Setup::Reporting)
        platform::UserDefaults::standard().setString(kDismissedKey, GnomeShellExtension::token(m_status.setup));
}
