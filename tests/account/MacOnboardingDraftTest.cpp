/*
 * Checks the figures worked out from the hours lost a day, the storing of the answers, and the
 * hand-over of the picked apps to the blocklist. The tests share one draft, blocklist and engine,
 * which SetUp loads afresh from the test's own home. Installed apps are desktop files that install
 * writes below a temporary folder named in the XDG variables. finish arms the hand-over and
 * applyToBlocklistIfNeeded carries it out once, with the flag under kAppliedKey keeping track.
 */
#include "account/MacOnboardingDraft.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/UserDefaults.h"
#include "support/StandInAnalytics.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

class MacOnboardingDraftTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above and the analytics do
    // nothing here.
    testsupport::StandInHooks m_standIns;
    testsupport::StandInCloudAnalytics m_analytics;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // The sink is given the address of a fixture member, so TearDown has to reset it before
        // the fixture is destroyed.
        CloudAnalyticsSink::install(&m_analytics);
        // Installed applications come from this test's own folders only.
        qputenv("XDG_DATA_HOME", (m_data.path() + "/home").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        // The shared objects outlive each test; these calls replace what an earlier one left in
        // memory with the contents of the new home.
        draft().reload();
        MacBlocklistManager::shared().load();
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    void TearDown() override
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        CloudAnalyticsSink::reset();
        IsolatedHome::TearDown();
    }
    // The id becomes the file name, so "steam" is found as steam.desktop in the "applications"
    // folder below the XDG data directory. Creating that folder again for a second app does no
    // harm.
    void install(const QString& id, const QString& name)
    {
        QDir().mkpath(m_data.path() + "/applications");
        QFile f(m_data.path() + "/applications/" + id + ".desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(name, id).toUtf8());
    }
    static MacOnboardingDraft& draft() { return MacOnboardingDraft::shared(); }

    QTemporaryDir m_data;
};

TEST_F(MacOnboardingDraftTest, DaysAndTimeWonBackFollowTheHoursADay)
{
    // The expected days match half of the hours lost in a year, counted in 24-hour days, rounded
    // and never below 1: 2.5 × 365 / 24 / 2 is 19.01, so 19, while 0.01 hours gives 0.08 and still
    // 1. Between 0.8 and 1 hour the text changes from days a year to years.
    const struct {
        double hours;
        int days;
        const char* reclaimed;
    } cases[] = {
        { 0, 1, "1 days/yr" },
        { 0.01, 1, "1 days/yr" },
        { 0.5, 4, "4 days/yr" },
        { 0.8, 6, "6 days/yr" },
        { 1, 8, "1.1 years" },
        { 2.5, 19, "2.9 years" },
        { 8, 61, "9.2 years" },
        { 12, 91, "13.8 years" },
    };
    for (const auto& c : cases) {
        draft().setDailyHoursLost(c.hours);
        EXPECT_EQ(draft().daysBackPerYear(), c.days) << c.hours;
        EXPECT_EQ(draft().reclaimedTimeText(), c.reclaimed) << c.hours;
    }
}

TEST_F(MacOnboardingDraftTest, TimeWonBackKeepsAFullStopUnderACommaLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's default locale and the C library's number format are separate settings. Both are
    // switched to a decimal comma, so formatting by either route has to give "2.9" all the same.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(MacOnboardingDraft::reclaimedTimeText(2.5), "2.9 years");
    // Both settings are process-wide and have to be put back. The check above is an EXPECT, which
    // lets these lines run even when it fails.
    setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST_F(MacOnboardingDraftTest, AnswersAreStoredAtOnceAndComeBackInANewRun)
{
    // With nothing stored, these are the starting values: 2.5 hours a day, adult sites included
    // and the rest empty.
    EXPECT_TRUE(draft().selectedPains().isEmpty());
    EXPECT_DOUBLE_EQ(draft().dailyHoursLost(), 2.5);
    EXPECT_TRUE(draft().draftAppBundleIDs().isEmpty());
    EXPECT_TRUE(draft().wantsAdultSites());
    EXPECT_TRUE(draft().personalWhy().isEmpty());
    EXPECT_TRUE(draft().heardAboutUs().isEmpty());
    EXPECT_TRUE(draft().heardAboutUsOther().isEmpty());

    // "adult" is given twice on purpose; the answers are a set, so two pains come back.
    draft().setSelectedPainsList({ "adult", "work", "adult" });
    draft().setDailyHoursLost(2);
    draft().setDraftAppBundleIDs({ "steam", "discord" });
    draft().setWantsAdultSites(false);
    draft().setPersonalWhy(" Sleep on time ");
    draft().setHeardAboutUs("other");
    draft().setHeardAboutUsOther("my cousin");

    // A new run reads the same store.
    UserDefaults::standard().reopen();
    // No save is called between the setters and this reload, so each setter must have written its
    // value by itself.
    draft().reload();
    EXPECT_EQ(draft().selectedPains(), QSet<QString>({ "adult", "work" }));
    EXPECT_DOUBLE_EQ(draft().dailyHoursLost(), 2.0);
    EXPECT_EQ(draft().draftAppBundleIDs(), QSet<QString>({ "steam", "discord" }));
    EXPECT_FALSE(draft().wantsAdultSites());
    // The blanks around the text are kept as typed; the draft does not trim it.
    EXPECT_EQ(draft().personalWhy(), " Sleep on time ");
    // For the choice "other" the free text is joined on, which gives "other: my cousin".
    EXPECT_EQ(draft().heardAboutForUpload(), "other: my cousin");
}

TEST_F(MacOnboardingDraftTest, PickedAppsReachTheBlocklistOnceAfterEachCompletion)
{
    install("steam", "Steam");
    install("discord", "Discord");
    auto& blocklist = MacBlocklistManager::shared();
    // Discord is blocked beforehand with a path that differs from the installed file, so a later
    // check can tell whether its record was kept or overwritten.
    blocklist.setBlocked({ "discord", "Discord", "/elsewhere/discord.desktop" }, true);
    int changes = 0;
    QObject::connect(&blocklist, &MacBlocklistManager::blocklistChanged, [&] { ++changes; });

    // Nothing picked: the flag is still set, so a later pick waits for the
    // next completion.
    draft().applyToBlocklistIfNeeded();
    EXPECT_EQ(UserDefaults::standard().boolValue(MacOnboardingDraft::kAppliedKey), true);
    draft().setDraftAppBundleIDs({ "steam", "discord", "not-installed" });
    draft().applyToBlocklistIfNeeded();
    EXPECT_FALSE(blocklist.blocklist().blockedAppBundleIDs.contains("steam"));

    // The spy is set up before finish, so the signal is caught whether it comes during the call or
    // later.
    QSignalSpy completed(&draft(), &MacOnboardingDraft::completionFinished);
    draft().setWantsAdultSites(false);
    draft().finish();
    // Finishing puts the flag back to false, and the next apply hands the picked apps over.
    EXPECT_EQ(UserDefaults::standard().boolValue(MacOnboardingDraft::kAppliedKey), false);
    draft().applyToBlocklistIfNeeded();
    // The second call finds the flag set again and must change nothing, or the blocklist would
    // report more than one change.
    draft().applyToBlocklistIfNeeded();
    EXPECT_EQ(blocklist.blocklist().blockedAppBundleIDs, QSet<QString>({ "steam", "discord" }));
    // Only Steam was new; Discord kept its record and the unknown id was left out.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(blocklist.blocklist().blockedAppsCache.contains(
        BlocklistApp { "discord", "Discord", "/elsewhere/discord.desktop" }));

    // An app removed by the user later stays removed.
    blocklist.setBlocked({ "steam", "Steam", "" }, false);
    // Steam is still among the picked apps, and only the applied flag keeps this call from
    // blocking it again.
    draft().applyToBlocklistIfNeeded();
    EXPECT_FALSE(blocklist.blocklist().blockedAppBundleIDs.contains("steam"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return completed.count() == 1; }));
}

} // namespace
