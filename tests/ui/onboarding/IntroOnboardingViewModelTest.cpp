/*
 * Exercises the onboarding flow from the app list and the hour figures to the step frame and its
 * analytics. The answers live in the shared MacOnboardingDraft: some tests write the draft and
 * read the texts the flow derives from it, others call the flow and read the draft back. Apps come
 * in through the fixture's install(), and reported steps are read from its fake server with
 * events(). Sorting, searching and sizing are static functions that work from their arguments
 * alone.
 */
#include "ui/onboarding/IntroOnboardingViewModel.h"

#include "OnboardingFixture.h"

#include "account/MacOnboardingDraft.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class IntroOnboardingViewModelTest : public OnboardingFixture {
protected:
    static MacOnboardingDraft& draft() { return MacOnboardingDraft::shared(); }
    static QStringList ids(const QList<BlocklistApp>& apps)
    {
        QStringList list;
        for (const auto& app : apps)
            list << app.id;
        return list;
    }
};

// Featured apps keep an order of their own, with Telegram before Spotify; web apps and the rest
// are sorted by name without regard to case, so anki comes before BZFlag. Names are compared
// trimmed and caseless when duplicates are dropped, and the first entry stays: firefox-copy gives
// way to firefox-esr.
TEST_F(IntroOnboardingViewModelTest, AppsListFeaturedFirstThenWebAppsThenByNameOncePerName)
{
    const QList<BlocklistApp> installed {
        { "zathura", "Zathura", "" },
        { "spotify", "Spotify", "" },
        { "chrome-abcdefghijklmnopabcdefghijklmnop-Default", "Music Site", "" },
        { "org.gnome.Epiphany.WebApp_news", "Daily News", "" },
        { "anki", "anki", "" },
        { "firefox-esr", "Firefox ESR", "" },
        { "google-chrome", "Google Chrome", "" },
        { "firefox-copy", "  FIREFOX esr\n", "" },
        { "org.telegram.desktop", "Telegram", "" },
        { "bzflag", "BZFlag", "" },
    };
    EXPECT_EQ(ids(IntroOnboardingViewModel::filteredApps(installed, "")),
        QStringList(
            { "firefox-esr", "google-chrome", "org.telegram.desktop", "spotify", "org.gnome.Epiphany.WebApp_news",
                "chrome-abcdefghijklmnopabcdefghijklmnop-Default", "anki", "bzflag", "zathura" }));

    // The search text is trimmed and matched without case against both name and id. That is why
    // CHROME also finds Music Site, whose id starts with chrome. A search of spaces alone filters
    // nothing, and hits keep the order of the full list.
    const struct {
        const char* search;
        QStringList found;
    } searches[] = {
        { "   ", ids(IntroOnboardingViewModel::filteredApps(installed, "")) },
        { "  CHROME ", { "google-chrome", "chrome-abcdefghijklmnopabcdefghijklmnop-Default" } },
        { "desktop", { "org.telegram.desktop" } }, // found by its id alone
        { "ank", { "anki" } },
        { "nothing like it", {} },
    };
    for (const auto& s : searches)
        EXPECT_EQ(ids(IntroOnboardingViewModel::filteredApps(installed, s.search)), s.found) << s.search;
}

TEST_F(IntroOnboardingViewModelTest, HoursTextsUseAFullStopWhateverTheLocale)
{
    // French writes a decimal comma, so a number formatted through the default locale would come
    // out as 2,5 and fail here.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    IntroOnboardingViewModel flow;
    // The time won back is half the time lost: 12 hours a day cost 27.5 years, and 13.75 is shown
    // as 13.8. For 2.5 hours, 2.5 * 365 / 24 is 38 days a year, of which half is 19. At 0.5 hours
    // the half is below one year, so the text changes to days per year. The top value, 12, is
    // shown with a plus.
    const struct {
        double hours;
        const char* text;
        const char* lost;
        const char* wonBack;
        const char* sentence;
    } cases[] = {
        { 0.5, "0.5", "1.1 years", "+4 days/yr", "back — about 4 full days every single year" },
        { 1, "1", "2.3 years", "+1.1 years", "back — about 8 full days every single year" },
        { 2.5, "2.5", "5.7 years", "+2.9 years", "back — about 19 full days every single year" },
        { 3, "3", "6.9 years", "+3.4 years", "back — about 23 full days every single year" },
        { 11.5, "11.5", "26.4 years", "+13.2 years", "back — about 87 full days every single year" },
        { 12, "12+", "27.5 years", "+13.8 years", "back — about 91 full days every single year" },
    };
    QSignalSpy changed(&flow, &IntroOnboardingViewModel::hoursChanged);
    for (const auto& c : cases) {
        draft().setDailyHoursLost(c.hours);
        EXPECT_EQ(flow.hoursText(), c.text);
        EXPECT_EQ(flow.yearsLostText(), c.lost);
        EXPECT_EQ(flow.wonBackText(), c.wonBack);
        EXPECT_EQ(flow.daysSentence(), QString::fromUtf8(c.sentence));
    }
    // The hours are written to the draft, not to the flow, and each of the six writes must reach
    // the flow's listeners exactly once.
    EXPECT_EQ(changed.count(), 6);
    // The default locale belongs to the whole process and would carry over into later tests.
    QLocale::setDefault(QLocale::c());
}

TEST_F(IntroOnboardingViewModelTest, PlanFigureAndStageFollowTheHoursAndTheClampedIndex)
{
    IntroOnboardingViewModel flow;
    for (const auto& [hours, days] : { std::pair { 0.5, 4 }, { 1.0, 8 }, { 2.5, 19 }, { 8.0, 61 }, { 12.0, 91 } }) {
        draft().setDailyHoursLost(hours);
        EXPECT_EQ(flow.planSubtitle(),
            QStringLiteral("Your setup is built to reclaim ~%1 full days a year — kept on this computer.").arg(days))
            << "no cloud service is configured here, so nothing is synced";
    }
    // Read before any stage is chosen, so this is the stage a new flow starts with.
    EXPECT_EQ(flow.selectedStage().value("image"), "house_90");
    // An index outside the stages is moved to the nearest end: -3 gives the first picture and 9
    // the last.
    for (const auto& [index, image] :
        { std::pair { -3, "house_0" }, { 0, "house_0" }, { 2, "house_30" }, { 9, "house_90" } }) {
        flow.selectHouseStage(index);
        EXPECT_EQ(flow.selectedStage().value("image").toString(), image) << index;
    }
    EXPECT_EQ(IntroOnboardingViewModel::previewSize(300), 124);
    EXPECT_EQ(IntroOnboardingViewModel::previewSize(400), 145);
    EXPECT_EQ(IntroOnboardingViewModel::previewSize(900), 176);
    // These heights fit the window height less 275, capped at 210: 387 - 275 = 112 and 485 - 275 =
    // 210.
    EXPECT_EQ(IntroOnboardingViewModel::appListHeight(387), 112);
    EXPECT_EQ(IntroOnboardingViewModel::appListHeight(485), 210);
    EXPECT_EQ(IntroOnboardingViewModel::appListHeight(900), 210);
}

TEST_F(IntroOnboardingViewModelTest, ChoicesOnTheStepsWriteTheDraft)
{
    IntroOnboardingViewModel flow;

    // The adult-sites card turns the wish on, never off.
    draft().setWantsAdultSites(false);
    // The second argument is the card's state before the click, so false means the click selects
    // it.
    flow.togglePain("adult", false);
    EXPECT_TRUE(draft().wantsAdultSites());
    // Put back to false first, so that a deselecting click which switched the wish on would be
    // noticed.
    draft().setWantsAdultSites(false);
    flow.togglePain("adult", true);
    EXPECT_FALSE(draft().wantsAdultSites());
    EXPECT_TRUE(draft().selectedPains().isEmpty());
    flow.togglePain("work", false);
    EXPECT_FALSE(draft().wantsAdultSites());

    // A chip keeps what was typed and adds itself after it; it replaces only
    // an empty answer or another chip's text.
    const struct {
        const char* before;
        const char* after;
    } picks[] = { { "A sentence of my own", "A sentence of my own. Sleep on time" },
        { "For my kids! ", "For my kids! Sleep on time" }, { "Build my business", "Sleep on time" },
        { "  ", "Sleep on time" }, { "For my kids. Sleep on time", "For my kids. Sleep on time" } };
    // A full stop is put in only where the text has no closing mark: the kids sentence keeps its
    // exclamation mark and a single space. A suggestion that already stands at the end is not
    // added twice.
    for (const auto& p : picks) {
        draft().setPersonalWhy(p.before);
        flow.pickWhySuggestion("Sleep on time");
        EXPECT_EQ(draft().personalWhy(), p.after) << p.before;
    }
    // A chip is marked only for its exact text.
    const struct {
        const char* typed;
        bool marked;
    } answers[] = { { "Sleep on time", true }, { "Sleep on time ", false }, { "sleep on time", false }, { "", false } };
    for (const auto& a : answers) {
        draft().setPersonalWhy(a.typed);
        EXPECT_EQ(flow.isSuggestionPicked("Sleep on time"), a.marked) << a.typed;
    }
    // The formula matches columns of 150 with gaps of 8, where n columns need 158 * n - 8. A width
    // of 316 gives 324 / 158, so two columns; at 0 the lower limit still leaves one.
    for (const double width : { 536.0, 316.0, 150.0, 0.0 })
        EXPECT_EQ(IntroOnboardingViewModel::suggestionColumns(width), std::max(1, int((width + 8) / 158))) << width;
    EXPECT_EQ(IntroOnboardingViewModel::suggestionColumns(536), 3);

    // One heard-about answer; a second click takes it back; "other" takes the focus.
    const struct {
        const char* clicked;
        bool wasSelected;
        const char* answer;
        bool focused;
    } clicks[] = {
        { "tiktok", false, "tiktok", false },
        { "youtube", false, "youtube", false },
        { "other", false, "other", true },
        { "ai", false, "ai", false },
        { "other", false, "other", true },
        { "other", true, "", false },
    };
    draft().setHeardAboutUsOther("my cousin");
    // The clicks build on each other, as each row starts from the answer and focus the row before
    // it left. Choosing ai after other must also take the focus away.
    for (const auto& c : clicks) {
        flow.selectHeardOption(c.clicked, c.wasSelected);
        EXPECT_EQ(draft().heardAboutUs(), c.answer) << c.clicked;
        EXPECT_EQ(flow.otherHeardFocused(), c.focused) << c.clicked;
    }
    // The typed text outlives both changing the answer and clearing it.
    EXPECT_EQ(draft().heardAboutUsOther(), "my cousin");
}

TEST_F(IntroOnboardingViewModelTest, PickedAppsCountInTheBadgeAndTitleAndLeadTheExplainer)
{
    IntroOnboardingViewModel flow;
    // With nothing picked and nothing installed yet, a placeholder name fills the sentence.
    EXPECT_EQ(flow.exampleLine(), "Distracting App closes instantly");
    EXPECT_TRUE(flow.exampleAppId().isEmpty());
    install("chromium", "Chromium");
    install("steam", "Steam");
    EXPECT_EQ(flow.exampleAppId(), "chromium");

    for (int i = 0; i < 2; ++i)
        flow.advance();
    // Steps count from 0, so 2 is the third screen, where apps are picked.
    ASSERT_EQ(flow.step(), 2);
    EXPECT_EQ(flow.continueTitle(), "Continue");
    EXPECT_TRUE(flow.selectedBadge().isEmpty());
    flow.toggleDraftApp("steam", false);
    EXPECT_EQ(flow.continueTitle(), "Use 1 app");
    // A picked app takes the place of the installed browser that served as the example before.
    EXPECT_EQ(flow.exampleLine(), "Steam closes instantly");
    flow.setAppSearch("chrom");
    flow.toggleDraftApp("chromium", false);
    EXPECT_EQ(flow.filteredAppsList().size(), 1);
    // Steam is hidden by the search but still counts, because the badge goes by the picks and not
    // by the filtered list.
    EXPECT_EQ(flow.selectedBadge(), "2 selected");
    EXPECT_EQ(flow.continueTitle(), "Use 2 apps");
    flow.toggleDraftApp("steam", true);
    flow.toggleDraftApp("chromium", true);
    EXPECT_TRUE(flow.selectedBadge().isEmpty());

    // A pick that no longer resolves falls back to an installed browser.
    draft().setDraftAppBundleIDs({ "uninstalled" });
    EXPECT_EQ(flow.exampleAppId(), "chromium");
}

// Walks to the last step, back to the second and forward once, checking the frame on the way out
// and the reported events at the end.
TEST_F(IntroOnboardingViewModelTest, TheFrameMovesOneStepAtATimeAndReportsEachStep)
{
    IntroOnboardingViewModel flow;
    flow.start();
    const struct {
        int step;
        const char* counter;
        bool back;
        bool skip;
        const char* title;
    } frames[] = {
        { 0, "1 / 7", false, false, "Continue" },
        { 1, "2 / 7", true, false, "Continue" },
        { 2, "3 / 7", true, true, "Continue" },
        { 3, "4 / 7", true, false, "Continue" },
        { 4, "5 / 7", true, true, "Continue" },
        { 5, "6 / 7", true, true, "Continue" },
        { 6, "7 / 7", true, false, "See My Protection Plan" },
    };
    for (const auto& f : frames) {
        ASSERT_EQ(flow.step(), f.step);
        EXPECT_EQ(flow.counterText(), f.counter);
        EXPECT_EQ(flow.showsBack(), f.back);
        EXPECT_EQ(flow.showsSkip(), f.skip);
        EXPECT_EQ(flow.continueTitle(), f.title);
        EXPECT_DOUBLE_EQ(flow.progressFraction(), (f.step + 1) / 7.0);
        EXPECT_DOUBLE_EQ(flow.glowOpacity(), f.step == 6 ? 0.16 : 0.10);
        // No advance from the last step, so the flow stays on step 6 for the way back.
        if (f.step < 6)
            flow.advance();
    }
    for (int i = 0; i < 3; ++i)
        flow.goBack();
    ASSERT_EQ(flow.step(), 3);
    flow.goBack();
    flow.goBack();
    flow.advance();

    // start() reports the first screen, then come six steps forward, five back and one forward: 13
    // events. The short wait afterwards gives a surplus event time to arrive and fail the
    // comparison.
    ASSERT_TRUE(testsupport::waitUntil([this] { return events("mac_onboarding_step").size() >= 13; }));
    testsupport::settle(100);
    QStringList reported;
    for (const QJsonObject& e : events("mac_onboarding_step")) {
        const QJsonObject p = e.value("properties").toObject();
        reported << QStringLiteral("%1 %2 %3")
                        .arg(p.value("step").toInt())
                        .arg(p.value("screen").toString(), p.value("direction").toString());
    }
    // Each event names the screen that was reached, not the one left, with its number counted from
    // 1.
    EXPECT_EQ(reported,
        QStringList({ "1 Pains forward", "2 Time Calculator forward", "3 Pick Apps forward", "4 Shield Preview forward",
            "5 My Why forward", "6 Heard About Us forward", "7 House Reveal forward", "6 Heard About Us back",
            "5 My Why back", "4 Shield Preview back", "3 Pick Apps back", "2 Time Calculator back",
            "3 Pick Apps forward" }));
    EXPECT_EQ(events("mac_onboarding_started").size(), 1);
}

} // namespace
