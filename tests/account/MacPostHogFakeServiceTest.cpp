// The analytics service is stood in for by a local HTTP server of the test's
// own; everything else (settings store, timers, network stack) is real.
#include "account/MacPostHog.h"

#include "FakeHttpServer.h"
#include "account/AnalyticsConfig.h"
#include "account/ProductAnalyticsClient.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

using testsupport::waitUntil;

// The condition is never true, so this runs the event loop for the full time. Tests use it before
// checking that nothing more has arrived.
void spin(int msecs)
{
    waitUntil([] { return false; }, msecs);
}

// Drives the static MacPostHog functions and looks at what reaches the server. The handler takes
// each accepted batch apart into m_events, in order of arrival, and tests wait for events by name.
// The client is process-wide, so it is reset both before and after each test.
class MacPostHogFakeServiceTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        MacPostHog::resetForTesting();
        MacPostHog::setFlushDelayScaleForTesting(0.01); // 20, 60 and 150 ms
        // setup goes by the process arguments: a bare program name stands for the window process,
        // while the enforcer and hosts helper arguments keep it from sending.
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        ASSERT_TRUE(m_server.start());
        m_server.setHandler([this](const FakeHttpServer::Request& request) {
            // A refused request is answered before its events are read. It therefore counts in the
            // server's requests but leaves no trace in m_events, and an event sent again is seen
            // once.
            if (m_failNext > 0) {
                --m_failNext;
                return FakeHttpServer::json(503, "{}");
            }
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            m_keys.append(body.value("api_key").toString());
            for (const QJsonValue& event : body.value("batch").toArray())
                m_events.append(event.toObject());
            return FakeHttpServer::json(200, "{\"status\":1}");
        });
    }

    void TearDown() override
    {
        MacPostHog::resetForTesting();
        // The arguments are process-wide too, and the test of the silent processes ends with those
        // of the hosts helper.
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        IsolatedHome::TearDown();
    }

    // The port is part of the host address, so this is of use only after the server has started in
    // SetUp.
    AnalyticsConfig config(const QString& key = QStringLiteral("phc_testProjectKey")) const
    {
        AnalyticsConfig c;
        c.projectKey = key;
        c.host = QUrl(m_server.baseUrl());
        return c;
    }

    // Keeps the order of arrival, which the tests rely on when they take the first or the second
    // event of a name.
    QList<QJsonObject> named(const QString& name) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& e : m_events) {
            if (e.value("event").toString() == name)
                found.append(e);
        }
        return found;
    }

    // Returns as soon as enough events are there and does not notice a surplus. A test that needs
    // an exact number spins for a while and then compares the size.
    bool waitForEvent(const QString& name, int count = 1)
    {
        return waitUntil([&] { return named(name).size() >= count; });
    }

    // An event without properties gives an empty object, so a missing value shows up as a failed
    // comparison.
    static QJsonObject props(const QJsonObject& event) { return event.value("properties").toObject(); }

    // Lets the start-up events and their flush series settle.
    void setupConfigured()
    {
        MacPostHog::setup(config(), false);
        ASSERT_TRUE(MacPostHog::isConfigured());
        ASSERT_TRUE(waitForEvent("app_opened"));
        // The last delayed flush of a series comes after 150 ms here, so 400 ms is enough for it
        // to end and flush counts start from rest.
        spin(400);
    }

    FakeHttpServer m_server;
    QList<QJsonObject> m_events;
    // One project key for each accepted request, not for each event.
    QStringList m_keys;
    // How many of the coming requests are answered with 503; the handler counts it down.
    int m_failNext = 0;
};

TEST_F(MacPostHogFakeServiceTest, SetupSendsFirstOpenOnceAndAppOpenedEveryStart)
{
    setupConfigured();
    ASSERT_EQ(named("mac_app_first_open").size(), 1);
    EXPECT_EQ(m_keys.value(0), "phc_testProjectKey");
    // This stored flag is what keeps a later start from sending the event again.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(MacPostHog::kFirstOpenTrackedKey));

    const QJsonObject first = props(named("mac_app_first_open").first());
    // What describes the person, not the event, travels in a "$set" object inside the event's
    // properties.
    const QJsonObject person = first.value("$set").toObject();
    EXPECT_EQ(person.value("app").toString(), "Quorvanel Linux");
    EXPECT_EQ(person.value("platform").toString(), "linux");
    EXPECT_TRUE(QDateTime::fromString(person.value("mac_first_seen_at").toString(), Qt::ISODate).isValid());
    // These are attached by the client to the event itself, next to the person properties, without
    // the caller passing them.
    for (const char* key : { "app", "platform", "app_version", "build_number", "os_version", "install_source" })
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_FALSE(first.value("distinct_id").toString().isEmpty());

    // A second start of the process: no second first-open event.
    MacPostHog::resetForTesting();
    // Cleared so that the counts below cover the second start only. The settings store is kept,
    // and with it the first-open flag.
    m_events.clear();
    setupConfigured();
    EXPECT_EQ(named("mac_app_first_open").size(), 0);
    EXPECT_EQ(named("app_opened").size(), 1);
}

TEST_F(MacPostHogFakeServiceTest, GivenPropertiesOverrideSuperPropertiesButNotPersonProperties)
{
    setupConfigured();
    // The second argument holds event properties and the third person properties. "platform" is
    // given as "elsewhere", which replaces the standard value on the event, while the one inside
    // "$set" has to stay "linux".
    MacPostHog::capture(
        "mac_strict_mode_enabled", { { "days", 3 }, { "platform", "elsewhere" } }, { { "mac_filter_active", true } });
    ASSERT_TRUE(waitForEvent("mac_strict_mode_enabled"));
    const QJsonObject p = props(named("mac_strict_mode_enabled").first());
    EXPECT_EQ(p.value("days").toInt(), 3);
    EXPECT_EQ(p.value("platform").toString(), "elsewhere");
    EXPECT_EQ(p.value("app").toString(), "Quorvanel Linux");
    const QJsonObject person = p.value("$set").toObject();
    EXPECT_EQ(person.value("platform").toString(), "linux");
    EXPECT_TRUE(person.value("mac_filter_active").toBool());
}

TEST_F(MacPostHogFakeServiceTest, ScreenAndIdentifyReachTheService)
{
    setupConfigured();
    // Read before identify, which replaces the distinct id; the anonymous one could not be
    // compared afterwards.
    const QString anonymous = MacPostHog::client()->distinctId();

    MacPostHog::screen("Mac Filter Setup");
    ASSERT_TRUE(waitForEvent("$screen"));
    EXPECT_EQ(props(named("$screen").first()).value("$screen_name").toString(), "Mac Filter Setup");
    EXPECT_EQ(props(named("$screen").first()).value("app").toString(), "Quorvanel Linux");

    // An id of white space alone is ignored, even with an address given. The next call's "  uid-42
    // " is trimmed to "uid-42".
    MacPostHog::identify("   \n", QStringLiteral("a@b.c"));
    MacPostHog::identify("  uid-42 ", QStringLiteral("person@example.org"));
    ASSERT_TRUE(waitForEvent("$identify"));
    // Gives an event for the blank id time to arrive as well, so that the exact count below means
    // something.
    spin(100);
    ASSERT_EQ(named("$identify").size(), 1);
    const QJsonObject p = props(named("$identify").first());
    EXPECT_EQ(p.value("distinct_id").toString(), "uid-42");
    // The event names the old anonymous id next to the new one, which is how the service can join
    // the events sent before the sign-in to the person.
    EXPECT_EQ(p.value("$anon_distinct_id").toString(), anonymous);
    EXPECT_EQ(p.value("$set").toObject().value("email").toString(), "person@example.org");

    // Identifying the same id again is sent again at this level. An empty address is left out of
    // "$set" and not sent as an empty string.
    MacPostHog::identify("uid-42", QString());
    ASSERT_TRUE(waitForEvent("$identify", 2));
    EXPECT_FALSE(props(named("$identify").at(1)).value("$set").toObject().contains("email"));

    // Later events belong to the identified person.
    MacPostHog::capture("mac_filter_setup_viewed");
    ASSERT_TRUE(waitForEvent("mac_filter_setup_viewed"));
    EXPECT_EQ(props(named("mac_filter_setup_viewed").first()).value("distinct_id").toString(), "uid-42");
}

TEST_F(MacPostHogFakeServiceTest, EveryEventFlushesAtOnceAndOneDelayedSeriesFollows)
{
    setupConfigured();
    ProductAnalyticsClient* client = MacPostHog::client();
    // The start-up events have flushed already, so all counts below are taken relative to this
    // one.
    const int before = client->flushCount();
    for (int i = 0; i < 3; ++i)
        MacPostHog::capture("mac_block_started", { { "block_type", "manual" }, { "apps_count", i } });
    // Checked before the event loop gets a turn: each capture must have flushed within its own
    // call, which makes three.
    EXPECT_EQ(client->flushCount(), before + 3);
    // One series of three delayed flushes (2, 6 and 15 s, shortened here).
    EXPECT_TRUE(waitUntil([&] { return client->flushCount() >= before + 6; }));
    // Three immediate and three delayed flushes make six; a series for each event would make
    // twelve. 200 ms is longer than the last delay of 150 ms, so a surplus flush would show.
    spin(200);
    EXPECT_EQ(client->flushCount(), before + 6);
    ASSERT_TRUE(waitForEvent("mac_block_started", 3));

    // After the series ends, the next event starts a new one.
    MacPostHog::capture("mac_filter_setup_viewed");
    EXPECT_EQ(client->flushCount(), before + 7);
    // One immediate flush has brought the count to 7, and the three delayed ones of the new series
    // bring it to 10.
    EXPECT_TRUE(waitUntil([&] { return client->flushCount() >= before + 10; }));
}

TEST_F(MacPostHogFakeServiceTest, UndeliveredEventsAreSentOnALaterFlush)
{
    setupConfigured();
    // Makes the immediate flush fail with 503. The event has to stay queued until a delayed flush
    // sends it again.
    m_failNext = 1;
    MacPostHog::capture("mac_filter_setup_completed", {}, { { "mac_filter_active", true } });
    ASSERT_TRUE(waitForEvent("mac_filter_setup_completed"));
    EXPECT_EQ(named("mac_filter_setup_completed").size(), 1);
    // The server notes the event before its answer is back at the client, so the queue may empty a
    // little later and has to be waited for.
    EXPECT_TRUE(waitUntil([] { return MacPostHog::client()->queuedCount() == 0; }));
}

TEST_F(MacPostHogFakeServiceTest, FirstBlockIsReportedOnceAndOpenEndedBlocksHaveNoDuration)
{
    setupConfigured();
    MacPostHog::trackBlockStarted("quick_block", 30, 4);
    // A block without an end passes no duration. It is also the second block, so it must not be
    // reported as the first.
    MacPostHog::trackBlockStarted("manual", std::nullopt, 2);
    ASSERT_TRUE(waitForEvent("mac_block_started", 2));
    // Time for a wrong second first-block event to arrive before the count.
    spin(100);
    ASSERT_EQ(named("mac_first_block_started").size(), 1);
    const QJsonObject first = props(named("mac_first_block_started").first());
    EXPECT_EQ(first.value("block_type").toString(), "quick_block");
    EXPECT_EQ(first.value("duration_minutes").toInt(), 30);
    EXPECT_EQ(first.value("apps_count").toInt(), 4);
    EXPECT_TRUE(first.value("$set").toObject().value("mac_activated").toBool());
    // The stored flag makes "first" hold across starts of the program, not only within one run.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(MacPostHog::kFirstBlockTrackedKey));

    const QJsonObject manual = props(named("mac_block_started").at(1));
    EXPECT_EQ(manual.value("block_type").toString(), "manual");
    // The property is missing altogether, not 0, which would read as a block of no length.
    EXPECT_FALSE(manual.contains("duration_minutes"));
}

TEST_F(MacPostHogFakeServiceTest, OnboardingStepsAreDeduplicatedAndAbandonmentReportedAtQuit)
{
    setupConfigured();
    // Pins the program's clock, so the intervals below come from advance alone and not from how
    // fast the test runs.
    platform::Clock::setNow(QDateTime::currentDateTimeUtc());
    MacPostHog::trackQuit(false); // no step yet: nothing to report

    MacPostHog::trackOnboardingStarted();
    MacPostHog::trackOnboardingStep(0, "forward");
    platform::Clock::advance(1000);
    MacPostHog::trackOnboardingStep(0, "forward"); // same step 1 s later: dropped
    platform::Clock::advance(1300);
    // This is 2300 ms after the last accepted report of the step and 1300 ms after the dropped
    // one, and it counts again. Repeats are dropped only within a short time.
    MacPostHog::trackOnboardingStep(0, "forward");
    platform::Clock::advance(500);
    // Only 500 ms have passed, but the step is a different one, so it is reported.
    MacPostHog::trackOnboardingStep(9, "back");
    platform::Clock::advance(42000);
    MacPostHog::trackQuit(false);
    MacPostHog::trackQuit(true); // completed introduction: nothing
    ASSERT_TRUE(waitForEvent("mac_onboarding_abandoned"));
    ASSERT_TRUE(waitForEvent("mac_onboarding_step", 3));
    spin(100);

    EXPECT_EQ(named("mac_onboarding_started").size(), 1);
    const auto steps = named("mac_onboarding_step");
    // Four steps were tracked and one was dropped as a repeat.
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(props(steps[0]).value("screen").toString(), "Pains");
    // Steps are passed in counted from 0 and reported counted from 1, so step 0 is sent as 1 and
    // step 9 as 10.
    EXPECT_EQ(props(steps[0]).value("step").toInt(), 1);
    EXPECT_EQ(props(steps[0]).value("total_steps").toInt(), 7);
    EXPECT_EQ(props(steps[0]).value("$set").toObject().value("mac_last_onboarding_screen").toString(), "Pains");
    // Step 9 lies beyond the seven named screens, so its name is made from its number.
    EXPECT_EQ(props(steps[2]).value("screen").toString(), "Step 10");
    EXPECT_EQ(props(steps[2]).value("direction").toString(), "back");

    const auto screens = named("$screen");
    // Each accepted step also sends a screen view, and the dropped repeat must not send one
    // either.
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(props(screens[0]).value("$screen_name").toString(), "Linux Onboarding: Pains");
    EXPECT_EQ(props(screens[0]).value("step").toInt(), 1);

    ASSERT_EQ(named("mac_onboarding_abandoned").size(), 1);
    const QJsonObject abandoned = props(named("mac_onboarding_abandoned").first());
    EXPECT_EQ(abandoned.value("last_step").toInt(), 10);
    EXPECT_EQ(abandoned.value("last_screen").toString(), "Step 10");
    // The clock moved on by 1000 + 1300 + 500 + 42000 = 44800 ms since the start, and part seconds
    // are cut off: 44, not 45.
    EXPECT_EQ(abandoned.value("seconds_spent").toInt(), 44);
}

TEST_F(MacPostHogFakeServiceTest, OnboardingCompletionReportsTheAnswers)
{
    setupConfigured();
    OnboardingAnswers answers;
    answers.selectedPains = { "scrolling", "adult", "gaming" };
    answers.dailyHoursLost = 3.5;
    answers.draftAppBundleIDs = { "a.desktop", "b.desktop" };
    answers.wantsAdultSites = false;
    // White space alone does not count as a reason, so has_my_why has to be false.
    answers.personalWhy = "  \n";
    answers.heardAboutUs = "other";
    answers.heardAboutUsOther = "  my cousin ";
    MacPostHog::trackOnboardingCompleted(answers);
    ASSERT_TRUE(waitForEvent("mac_onboarding_completed"));

    const QJsonObject p = props(named("mac_onboarding_completed").first());
    // The pains are a set without an order of its own; the report sorts them, so the same answers
    // give the same array each time.
    EXPECT_EQ(p.value("pains_selected").toArray(), QJsonArray({ "adult", "gaming", "scrolling" }));
    EXPECT_EQ(p.value("pains_count").toInt(), 3);
    EXPECT_DOUBLE_EQ(p.value("daily_hours_lost").toDouble(), 3.5);
    EXPECT_EQ(p.value("draft_apps_count").toInt(), 2);
    EXPECT_FALSE(p.value("wants_adult_sites").toBool());
    EXPECT_FALSE(p.value("has_my_why").toBool());
    // This test never calls trackOnboardingStarted, so there is no start to count from and the
    // time is reported as 0.
    EXPECT_EQ(p.value("seconds_spent").toInt(), 0);
    // The free text is trimmed before it is joined on: "other" and "  my cousin " give "other: my
    // cousin".
    EXPECT_EQ(p.value("heard_about_us").toString(), "other: my cousin");
    const QJsonObject person = p.value("$set").toObject();
    EXPECT_TRUE(person.value("mac_onboarding_completed").toBool());
    EXPECT_EQ(person.value("mac_heard_about_us").toString(), "other: my cousin");
    EXPECT_EQ(person.value("mac_draft_apps_count").toInt(), 2);

    // The free text is still set, but without a chosen source the property has to be left out
    // altogether.
    answers.heardAboutUs.clear();
    MacPostHog::trackOnboardingCompleted(answers);
    ASSERT_TRUE(waitForEvent("mac_onboarding_completed", 2));
    EXPECT_FALSE(props(named("mac_onboarding_completed").at(1)).contains("heard_about_us"));
}

TEST_F(MacPostHogFakeServiceTest, NothingIsSentWithoutAUsableConfigurationOrOutsideTheWindowProcess)
{
    // Each case differs from a working set-up in one point only, so a failure names the condition
    // that no longer keeps the client silent.
    struct Case {
        const char* name;
        std::optional<AnalyticsConfig> config;
        bool debug;
        QStringList arguments;
    };
    const QStringList window { "quorvanel" };
    const Case cases[] = {
        { "no configuration", std::nullopt, false, window },
        { "development run", config(), true, window },
        { "placeholder key", config("your-project-key"), false, window },
        { "enforcer agent", config(), false, { "quorvanel", "--quorvanel-enforcer" } },
        { "hosts helper", config(), false, { "quorvanel", "--quorvanel-hosts-helper" } },
    };
    for (const Case& c : cases) {
        MacPostHog::resetForTesting();
        // Has to come before setup, which goes by the arguments.
        platform::ProcessInfo::setArguments(c.arguments);
        MacPostHog::setup(c.config, c.debug);
        // These calls are made without a configured client and must be harmless there, so callers
        // need not ask isConfigured first.
        MacPostHog::capture("mac_filter_setup_viewed");
        MacPostHog::identify("uid-1", QString());
        MacPostHog::trackBlockStarted("manual", std::nullopt, 1);
        EXPECT_FALSE(MacPostHog::isConfigured()) << c.name;
    }
    spin(200);
    // Looks at the server's own record and not at m_events, so even a request without events or
    // with a body that cannot be read would fail the test.
    EXPECT_TRUE(m_server.requests().isEmpty());
    // The log-only window process still marks the first open as done.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(MacPostHog::kFirstOpenTrackedKey));
}

// Needs neither a home nor a server, as both functions work from their argument alone.
TEST(MacPostHogNames, InstallSourceAndScreenNames)
{
    // Paths below /usr and /opt count as installed and those on mounted media as "dmg_volume". A
    // program in the user's home and an empty path both fall to "other".
    const std::pair<const char*, const char*> sources[] = {
        { "/usr/bin/quorvanel", "applications" },
        { "/opt/quorvanel/bin/quorvanel", "applications" },
        { "/media/stick/quorvanel", "dmg_volume" },
        { "/run/media/me/disk/quorvanel", "dmg_volume" },
        { "/home/me/.local/bin/quorvanel", "other" },
        { "", "other" },
    };
    for (const auto& [path, source] : sources)
        EXPECT_EQ(MacPostHog::installSource(QString::fromLatin1(path)), QLatin1String(source)) << path;

    EXPECT_EQ(MacPostHog::onboardingScreenName(0), "Pains");
    // Index 6 is the last with a name, in line with the seven total steps reported above; from 7
    // on the name is the number counted from 1.
    EXPECT_EQ(MacPostHog::onboardingScreenName(6), "House Reveal");
    EXPECT_EQ(MacPostHog::onboardingScreenName(7), "Step 8");
}

} // namespace
