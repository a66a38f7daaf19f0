#include "ui/website/FilterWarningCardModel.h"

#include "WebsiteFixture.h"

#include "platform/SystemExtensionManager.h"
#include "ui/website/BlockingSetupViewModel.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>
#include <QSignalSpy>

using testsupport::waitUntil;
using webblock::MacContentFilterManager;
using Action = FilterWarningCardModel::Action;
using Page = FilterWarningCardModel::SettingsPage;

namespace {

class FilterWarningCardModelTest : public WebsiteFixture { };

TEST_F(FilterWarningCardModelTest, ShownOnlyWhileProtectionIsOnAndTheFilterIsKnownNotToRun)
{
    FilterWarningCardModel card;
    auto& filter = MacContentFilterManager::shared();

    setAdultSites(true);
    filter.restoreAsAtStart(); // state not resolved yet
    EXPECT_FALSE(card.isVisible());
    waitUntil([&filter] { return !filter.isInitialSyncRunning(); });
    refresh();
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.header(), QStringLiteral("Adult sites aren't being blocked right now"));

    setAdultSites(false);
    EXPECT_FALSE(card.isVisible());

    setAdultSites(true);
    filterWorking();
    refresh();
    EXPECT_FALSE(card.isVisible());

    serviceDisabled();
    setLocation(true, false); // a development run, whatever the filter does
    refresh();
    EXPECT_FALSE(card.isVisible());
}

TEST_F(FilterWarningCardModelTest, ActionsFollowTheFiltersHealth)
{
    setAdultSites(true);
    // A button that opens a desktop settings page is there only where this
    // desktop has one; without it the card leads to the setup instead.
    const bool servicePage = webblock::hasNetworkExtensionSettings();
    const bool networkPage = webblock::hasNetworkFilterSettings();
    const struct {
        const char* name;
        std::function<void()> arrange;
        Action primary;
        QString primaryTitle;
        QString secondaryTitle; // empty: no second button
        Page page;
    } cases[] = {
        { "outside the programs folder", [this] { setLocation(false, false); }, Action::moveToApplications,
            BlockingSetupViewModel::moveTitle(), QString(), Page::filterService },
        { "service disabled", [this] { serviceDisabled(); }, servicePage ? Action::openSettings : Action::openSetup,
            servicePage ? QStringLiteral("Open Settings") : QStringLiteral("Set up website blocking"), QString(),
            Page::filterService },
        { "filter turned off", [this] { filterTurnedOff(); }, Action::turnFilterOn, QStringLiteral("Turn filter on"),
            networkPage ? QStringLiteral("Open Network Settings") : QString(), Page::networkFilters },
        { "daemon not running",
            [this] {
                filterWorking();
                m_services.isActiveExit = 3;
            },
            Action::turnFilterOn, QStringLiteral("Turn filter on"),
            servicePage ? QStringLiteral("Open Settings") : QString(), Page::filterService },
        { "no systemd",
            [this] {
                serviceDisabled();
                platform::SystemExtensionManager::shared().setHostForTesting(
                    platform::SystemExtensionManager::Host { false, true, true, false });
            },
            Action::openSetup, QStringLiteral("Set up website blocking"), QString(), Page::filterService },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLocation(false, true);
        c.arrange();
        refresh();
        FilterWarningCardModel card;
        ASSERT_TRUE(card.isVisible());
        EXPECT_EQ(card.primaryAction(), c.primary);
        EXPECT_EQ(card.primaryTitle(), c.primaryTitle);
        EXPECT_TRUE(card.primaryEnabled());
        EXPECT_EQ(card.showSecondary(), !c.secondaryTitle.isEmpty());
        EXPECT_EQ(card.secondaryTitle(), c.secondaryTitle);
        EXPECT_EQ(card.settingsPage(), c.page);
        EXPECT_EQ(card.healthTitle(), MacContentFilterManager::shared().healthTitleText());
        EXPECT_FALSE(card.healthTitle().isEmpty());
    }
    // The way back to the setup: the permission sheet in the window.
    FilterWarningCardModel card;
    card.primary();
    EXPECT_TRUE(MacContentFilterManager::shared().showPermissionSheet());
}

TEST_F(FilterWarningCardModelTest, TurningOnDisablesOnlyTheFirstButtonUntilItEnds)
{
    setAdultSites(true);
    filterTurnedOff();
    refresh();
    auto& filter = MacContentFilterManager::shared();
    filter.setSaveTimeoutMs(400);
    m_daemon->hangOnSave = true;
    FilterWarningCardModel card;
    card.primary();
    ASSERT_TRUE(filter.isWorking());
    EXPECT_EQ(card.primaryTitle(), QString::fromUtf8("Turning on\u2026"));
    EXPECT_FALSE(card.primaryEnabled());
    EXPECT_EQ(card.showSecondary(), webblock::hasNetworkFilterSettings());
    card.primary(); // a second press starts nothing
    EXPECT_TRUE(waitUntil([&filter] { return !filter.isWorking(); }, 3000));
    EXPECT_TRUE(card.primaryEnabled());
    EXPECT_EQ(card.primaryTitle(), QStringLiteral("Turn filter on"));
}

// The daemon's word for a refused domain file reaches the card as one
// sentence naming the file and the cause: the card's whole content while the
// filter runs, one more line of the warning while it does not. A file that
// is read, or not written yet, says nothing.
TEST_F(FilterWarningCardModelTest, SaysWhyTheFilterRefusesItsDomainFile)
{
    setAdultSites(true);
    const QString path = MacContentFilterManager::shared().domainFilePath();
    const std::pair<QByteArray, QString> causes[] = {
        { "symlink", QStringLiteral("it is a link to another file") },
        { "not-regular", QStringLiteral("it isn't an ordinary file") },
        { "wrong-owner", QStringLiteral("it belongs to another user") },
        { "too-large", QStringLiteral("it is too large") },
        { "not-text", QStringLiteral("it isn't text") },
        { "unreadable", QStringLiteral("it couldn't be read") },
        { "a-later-cause", QStringLiteral("it couldn't be read") },
    };
    for (const auto& [word, because] : causes) {
        SCOPED_TRACE(word.toStdString());
        filterWorking();
        m_daemon->fileProblem = word;
        refresh();
        FilterWarningCardModel card;
        ASSERT_TRUE(card.isVisible());
        EXPECT_EQ(card.header(), QStringLiteral("The website filter can't use its blocklist file"));
        EXPECT_TRUE(card.fileProblem().startsWith(
            QStringLiteral("The website filter ignores its blocklist file (%1) because %2.").arg(path, because)))
            << card.fileProblem().toStdString();
        EXPECT_TRUE(card.healthTitle().isEmpty());
        EXPECT_FALSE(card.showActions());
    }

    filterTurnedOff();
    refresh();
    FilterWarningCardModel card;
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.header(), QStringLiteral("Adult sites aren't being blocked right now"));
    EXPECT_FALSE(card.healthTitle().isEmpty());
    EXPECT_FALSE(card.fileProblem().isEmpty());
    EXPECT_TRUE(card.showActions());

    for (const QByteArray word : { "none", "missing", "" }) {
        SCOPED_TRACE(word.toStdString());
        filterWorking();
        m_daemon->fileProblem = "symlink";
        refresh();
        QSignalSpy changed(&card, &FilterWarningCardModel::changed);
        m_daemon->fileProblem = word;
        refresh();
        EXPECT_FALSE(card.isVisible());
        EXPECT_TRUE(card.fileProblem().isEmpty());
        EXPECT_GT(changed.count(), 0);
    }
}

} // namespace
