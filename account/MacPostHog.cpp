/*
 * Sends product events to PostHog, or writes them to the log when no client is in use. setup()
 * decides once between the two and creates the client; capture(), screen() and identify() then
 * check isConfigured() on each call, so the tracking methods built on them need no check of their
 * own. Everything sent is followed by flushSoon(), which flushes at once and again in a short
 * series of timers. One ReporterState per process holds the client, the flush series and the
 * onboarding progress, while the flags for first open and first block live in the settings store
 * and so outlast the process.
 */
#include "MacPostHog.h"

#include "PlatformIdentity.h"

#include "account/ProductAnalyticsClient.h"
#include "platform/Clock.h"
#include "platform/InstallLocation.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMacPostHog, "com.quorvanel.MacPostHog")

namespace {

const QString kAppName = QStringLiteral("Quorvanel Linux");

// What the reporter remembers within one process; resetForTesting() puts it back to these
// defaults, apart from the delay scale.
struct ReporterState {
    // True only once a client was created; a run that only logs leaves it false, which is what
    // sends capture() to the log.
    bool isConfigured = false;
    // True from the first flushSoon() of a series until its 15 second flush has run.
    bool flushRetriesScheduled = false;
    // Empty until onboarding starts; secondsSince() then reports 0.
    std::optional<QDateTime> onboardingStartedAt;
    // Step number and screen name of the last reported step, such as "3|Pick Apps"; compared to
    // drop quick repeats.
    QString lastStepKey;
    QDateTime lastStepAt;
    // Counted from 1; 0 means no step was reported yet, and trackQuit() relies on that.
    int lastOnboardingStep = 0;
    QString lastOnboardingScreen;
    bool onboardingCompleted = false;
    // Turns null by itself when the client is deleted, so isConfigured() then answers false
    // instead of a dead object being used.
    QPointer<ProductAnalyticsClient> client;
    double flushDelayScale = 1.0;
};

ReporterState& state()
{
    static ReporterState s;
    return s;
}

// Entries of the second map win: {a: 1, b: 2} overlaid with {b: 3} gives {a: 1, b: 3}. This lets a
// single event override a super or person property.
QVariantMap overlaid(QVariantMap base, const QVariantMap& over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

QVariantMap basePersonProperties()
{
    return { { QStringLiteral("app"), kAppName }, { QStringLiteral("platform"), PlatformIdentity::name() } };
}

QString textForm(const QVariantMap& properties)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson(QJsonDocument::Compact));
}

// Whole seconds, rounded down: 1999 ms count as 1. A clock set back since the start would give a
// negative span, which is reported as 0.
qint64 secondsSince(const std::optional<QDateTime>& start)
{
    if (!start)
        return 0;
    return std::max<qint64>(start->msecsTo(platform::Clock::now()) / 1000, 0);
}

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

QString buildNumber()
{
    // The application shell sets this property when it knows its build.
    const QVariant build
        = QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber") : QVariant();
    // Only a non-empty property of type QString counts; a number set as the property also yields
    // "unknown".
    return build.typeId() == QMetaType::QString && !build.toString().isEmpty() ? build.toString()
                                                                               : QStringLiteral("unknown");
}

} // namespace

void MacPostHog::setup() { setup(AnalyticsConfig::load(), isDebugLogMode()); }

void MacPostHog::setup(const std::optional<AnalyticsConfig>& config, bool debugLogMode)
{
    // These helper processes leave before the first-open flag is touched, so they can neither use
    // it up nor report an app start.
    if (platform::ProcessInfo::isEnforcerAgent() || platform::ProcessInfo::isHostsHelper())
        return;
    auto& s = state();
    if (s.isConfigured)
        return;
    // Sending needs all three: no debug-log mode, a configuration, and a key with the expected
    // prefix. The order matters, as config is read only after it is known to be present.
    const bool logOnly = debugLogMode || !config || !config->projectKey.startsWith(QLatin1String(kProjectKeyPrefix));
    if (logOnly) {
        qCInfo(lcMacPostHog) << "MacPostHog running in local debug-log mode (not sending dev events to EU PostHog)";
    } else {
        s.client = new ProductAnalyticsClient(*config, QCoreApplication::instance());
        // Registered before the first event is captured below.
        s.client->registerSuperProperties(superProperties());
        s.isConfigured = true;
        s.client->captureApplicationOpened(appVersion(), buildNumber());
    }

    auto& defaults = platform::UserDefaults::standard();
    // The flag lives in the settings store, so a later start finds it and reports only app_opened.
    if (!defaults.boolForKey(kFirstOpenTrackedKey)) {
        // Stored first, so a lost event is never sent twice.
        defaults.setBool(kFirstOpenTrackedKey, true);
        capture(QStringLiteral("mac_app_first_open"), {},
            { { QStringLiteral("mac_first_seen_at"), platform::Clock::now().toUTC().toString(Qt::ISODate) } });
    }
    capture(QStringLiteral("app_opened"));
}

bool MacPostHog::isDebugLogMode()
{
    return platform::InstallLocation::isDevelopmentRun() || qEnvironmentVariableIsSet("QUORVANEL_ANALYTICS_DEBUG");
}

// The flag alone is not enough, because the client can be deleted while the flag stays set.
bool MacPostHog::isConfigured() { return state().isConfigured && state().client; }

QString MacPostHog::installSource() { return installSource(platform::InstallLocation::ownExecutable()); }

// Sorts by path prefix: "/opt/x/app" is "applications", "/run/media/u/disk/app" is "dmg_volume"
// and "/home/u/app" is "other". The slash at the end of each prefix keeps a folder such as
// "/usrlocal" from matching.
QString MacPostHog::installSource(const QString& executablePath)
{
    // A system-wide installation; a copy under the home folder is "other".
    for (const char* prefix : { "/usr/", "/opt/", "/app/", "/snap/" }) {
        if (executablePath.startsWith(QLatin1String(prefix)))
            return QStringLiteral("applications");
    }
    // Run straight from a mounted removable volume or image.
    for (const char* prefix : { "/media/", "/run/media/", "/mnt/" }) {
        if (executablePath.startsWith(QLatin1String(prefix)))
            return QStringLiteral("dmg_volume");
    }
    return QStringLiteral("other");
}

// Built anew on each call, so a version or build number set on the application after setup() still
// reaches later events.
QVariantMap MacPostHog::superProperties()
{
    return {
        { QStringLiteral("app"), kAppName },
        { QStringLiteral("platform"), PlatformIdentity::name() },
        { QStringLiteral("app_version"), appVersion() },
        { QStringLiteral("build_number"), buildNumber() },
        { QStringLiteral("os_version"), PlatformIdentity::systemVersion() },
        { QStringLiteral("install_source"), installSource() },
    };
}

void MacPostHog::capture(const QString& event, const QVariantMap& properties, const QVariantMap& personProperties)
{
    // The log branch prints just the properties passed in, without the super and person
    // properties.
    if (isConfigured()) {
        state().client->capture(
            event, overlaid(superProperties(), properties), overlaid(basePersonProperties(), personProperties));
        flushSoon();
    } else {
        qCInfo(lcMacPostHog).noquote()
            << QStringLiteral("[MacPostHog DEBUG] %1 props=%2").arg(event, textForm(properties));
    }
}

void MacPostHog::screen(const QString& name, const QVariantMap& properties)
{
    if (isConfigured()) {
        state().client->screen(name, overlaid(superProperties(), properties));
        flushSoon();
    } else {
        qCInfo(lcMacPostHog).noquote() << QStringLiteral("[MacPostHog DEBUG] screen: %1").arg(name);
    }
}

void MacPostHog::identify(const QString& distinctId, const std::optional<QString>& email)
{
    // A blank id is ignored, so surrounding spaces neither create a person nor split one into two.
    const QString id = distinctId.trimmed();
    if (id.isEmpty())
        return;
    QVariantMap person = basePersonProperties();
    if (email && !email->isEmpty())
        person.insert(QStringLiteral("email"), *email);
    if (isConfigured()) {
        state().client->identify(id, person);
        flushSoon();
    } else {
        qCDebug(lcMacPostHog).noquote() << QStringLiteral("identify(%1)").arg(id);
    }
}

// The first flush goes out at once. The later ones give events another chance to leave; only one
// such series runs at a time, however many events arrive.
void MacPostHog::flushSoon()
{
    if (!isConfigured())
        return;
    auto& s = state();
    s.client->flush();
    if (s.flushRetriesScheduled)
        return;
    s.flushRetriesScheduled = true;
    // Events captured during the series ride on its remaining flushes.
    for (int delay : { 2, 6, 15 }) {
        // With a scale of 0.01 the 2 second delay becomes 20 ms. A negative scale ends at 0.
        const int msecs = std::max(0, int(delay * 1000 * s.flushDelayScale));
        // The client is the timer's context, so deleting it also cancels the flushes still due.
        // The unscaled delay is passed on, because flushNow() recognises the last flush by it.
        QTimer::singleShot(msecs, s.client.data(), [delay] { flushNow(delay); });
    }
}

void MacPostHog::flushNow(int delaySeconds)
{
    auto& s = state();
    if (isConfigured())
        s.client->flush();
    // 15 must stay the last delay listed in flushSoon(); otherwise the flag is cleared too early
    // or never, and no new series could start.
    if (delaySeconds == 15)
        s.flushRetriesScheduled = false;
}

void MacPostHog::trackQuit(bool introCompleted)
{
    auto& s = state();
    // Quitting counts as abandoned only when the caller says the intro is not done and at least
    // one step was reported in this process.
    if (!introCompleted && s.lastOnboardingStep > 0) {
        capture(QStringLiteral("mac_onboarding_abandoned"),
            { { QStringLiteral("last_step"), s.lastOnboardingStep },
                { QStringLiteral("last_screen"), s.lastOnboardingScreen },
                { QStringLiteral("seconds_spent"), secondsSince(s.onboardingStartedAt) } });
    }
    // Flushes directly, since the delayed flushes would come after the process has ended.
    if (isConfigured())
        s.client->flush();
}

void MacPostHog::trackBlockStarted(const QString& blockType, std::optional<int> minutes, int apps)
{
    QVariantMap properties { { QStringLiteral("block_type"), blockType }, { QStringLiteral("apps_count"), apps } };
    // A block without a length leaves the property out instead of sending 0.
    if (minutes)
        properties.insert(QStringLiteral("duration_minutes"), *minutes);
    capture(QStringLiteral("mac_block_started"), properties);
    auto& defaults = platform::UserDefaults::standard();
    // The very first block sends two events with the same properties. The flag is stored before
    // the second one, so that event is not repeated in later runs.
    if (!defaults.boolForKey(kFirstBlockTrackedKey)) {
        defaults.setBool(kFirstBlockTrackedKey, true);
        capture(QStringLiteral("mac_first_block_started"), properties, { { QStringLiteral("mac_activated"), true } });
    }
}

void MacPostHog::trackOnboardingStarted()
{
    auto& s = state();
    // Starting again in the same process keeps the first time, so seconds_spent covers the whole
    // span.
    if (!s.onboardingStartedAt)
        s.onboardingStartedAt = platform::Clock::now();
    s.onboardingCompleted = false;
    capture(QStringLiteral("mac_onboarding_started"), {}, { { QStringLiteral("mac_onboarding_completed"), false } });
}

// The index counts from 0: 0 is "Pains", 6 is "House Reveal", and 7 falls back to "Step 8". The
// list has as many names as kTotalOnboardingSteps, so a change to one needs the other.
QString MacPostHog::onboardingScreenName(int index)
{
    static const char* const names[]
        = { "Pains", "Time Calculator", "Pick Apps", "Shield Preview", "My Why", "Heard About Us", "House Reveal" };
    if (index >= 0 && index < int(std::size(names)))
        return QLatin1String(names[index]);
    // Widened first, so adding 1 to the largest int does not overflow.
    return QStringLiteral("Step ") + QString::number(qint64(index) + 1);
}

void MacPostHog::trackOnboardingStep(int index, const QString& direction)
{
    auto& s = state();
    const QString screenName = onboardingScreenName(index);
    const int step = index + 1;
    const QString key = QString::number(step) + QLatin1Char('|') + screenName;
    const QDateTime now = platform::Clock::now();
    // Drops the same step reported again within 1.2 seconds. A dropped call does not move
    // lastStepAt: with calls at 0, 800 and 1300 ms the second is dropped and the third is sent. A
    // different step in between always goes through.
    if (key == s.lastStepKey && s.lastStepAt.isValid() && s.lastStepAt.msecsTo(now) < 1200)
        return;
    s.lastStepKey = key;
    s.lastStepAt = now;
    s.lastOnboardingStep = step;
    s.lastOnboardingScreen = screenName;
    capture(QStringLiteral("mac_onboarding_step"),
        { { QStringLiteral("step"), step }, { QStringLiteral("total_steps"), kTotalOnboardingSteps },
            { QStringLiteral("screen"), screenName }, { QStringLiteral("direction"), direction } },
        { { QStringLiteral("mac_last_onboarding_step"), step },
            { QStringLiteral("mac_last_onboarding_screen"), screenName },
            { QStringLiteral("mac_onboarding_completed"), s.onboardingCompleted } });
    screen(QStringLiteral("Linux Onboarding: ") + screenName, { { QStringLiteral("step"), step } });
}

void MacPostHog::trackOnboardingCompleted(const OnboardingAnswers& draft)
{
    auto& s = state();
    // Steps reported after this keep the person's completed property true, until
    // trackOnboardingStarted() clears it.
    s.onboardingCompleted = true;
    const qint64 seconds = secondsSince(s.onboardingStartedAt);
    const QString heard = draft.heardAboutForUpload();
    QStringList pains(draft.selectedPains.begin(), draft.selectedPains.end());
    // Set order is not stable; sorting sends the same list for the same choices.
    std::sort(pains.begin(), pains.end());
    // Of the personal note only its presence is sent, never the text, and a note of nothing but
    // spaces counts as none.
    QVariantMap properties {
        { QStringLiteral("total_steps"), kTotalOnboardingSteps },
        { QStringLiteral("seconds_spent"), seconds },
        { QStringLiteral("pains_selected"), pains },
        { QStringLiteral("pains_count"), int(pains.size()) },
        { QStringLiteral("daily_hours_lost"), draft.dailyHoursLost },
        { QStringLiteral("draft_apps_count"), int(draft.draftAppBundleIDs.size()) },
        { QStringLiteral("wants_adult_sites"), draft.wantsAdultSites },
        { QStringLiteral("has_my_why"), !draft.personalWhy.trimmed().isEmpty() },
    };
    QVariantMap person {
        { QStringLiteral("mac_onboarding_completed"), true },
        { QStringLiteral("mac_daily_hours_lost"), draft.dailyHoursLost },
        { QStringLiteral("mac_draft_apps_count"), int(draft.draftAppBundleIDs.size()) },
    };
    // Without an answer both properties are left out, so no empty value is sent for them.
    if (!heard.isEmpty()) {
        properties.insert(QStringLiteral("heard_about_us"), heard);
        person.insert(QStringLiteral("mac_heard_about_us"), heard);
    }
    capture(QStringLiteral("mac_onboarding_completed"), properties, person);
}

ProductAnalyticsClient* MacPostHog::client() { return state().client.data(); }

void MacPostHog::resetForTesting()
{
    auto& s = state();
    // Must come before the state is replaced: that would drop the only pointer held here, and the
    // client's pending timers would go on firing into the fresh state.
    delete s.client.data();
    const double scale = s.flushDelayScale;
    s = ReporterState();
    s.flushDelayScale = scale;
}

void MacPostHog::setFlushDelayScaleForTesting(double scale) { state().flushDelayScale = scale; }
