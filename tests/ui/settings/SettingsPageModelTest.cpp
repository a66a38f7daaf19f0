/*
 * Checks the page model's answers without any QML: the order of the cards, the sheet it asks for,
 * its texts, the addresses it opens and the account values. A test typically changes a shared
 * source, such as the clock behind the theme, the passcode manager or the local note, and then
 * reads the page, often with a signal spy to see the change announced. Those sources are
 * singletons the page follows by itself, while the account state has to be handed to it.
 */
#include "ui/settings/SettingsPageModel.h"

#include "SettingsFixture.h"

#include "account/MacAppState.h"
#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "platform/UserDefaults.h"
#include "ui/settings/MacPasscodeManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SettingsPageModelTest : public SettingsFixture { };

// Receives what the page hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by name, as the test registers it with the string "open", so it must remain a slot
    // taking one QUrl.
    void open(const QUrl& url) { opened << url; }
};

TEST_F(SettingsPageModelTest, TheSeasonalCardStandsSecondOnlyInSeason)
{
    const QStringList outOfSeason { "ACCOUNT", "SECURITY", "MY WHY", "HELP", "ABOUT" };
    const QStringList inSeason { "ACCOUNT", "SEASONAL", "SECURITY", "MY WHY", "HELP", "ABOUT" };
    struct Case {
        int year, month, day;
        bool seasonal;
    };
    // Both ends of the season are included and it runs across the new year: 25 November and 15
    // January are in, 24 November and 16 January are out.
    const Case cases[] = {
        { 2026, 6, 1, false },
        { 2026, 11, 24, false },
        { 2026, 11, 25, true },
        { 2026, 12, 31, true },
        { 2027, 1, 15, true },
        { 2027, 1, 16, false },
    };
    // An out-of-season date before the page exists means the first row changes nothing, so the
    // signal count starts from a known side.
    setDate(2026, 5, 31);
    SettingsPageModel page;
    QSignalSpy changed(&page, &SettingsPageModel::cardsChanged);
    for (const Case& c : cases) {
        setDate(c.year, c.month, c.day);
        EXPECT_EQ(page.cards(), c.seasonal ? inSeason : outOfSeason) << c.year << "-" << c.month << "-" << c.day;
    }
    // Six dates are set but only two may signal: a theme reload that leaves the list as it was has
    // to stay silent.
    EXPECT_EQ(changed.count(), 2); // into the season and out of it
}

TEST_F(SettingsPageModelTest, ThePasscodeSwitchOnlyOpensTheSheetForItsDirection)
{
    SettingsPageModel page;
    EXPECT_FALSE(page.isPasscodeEnabled());
    EXPECT_EQ(page.passcodeLine(), "Off — anyone with access to your computer can open Quorvanel.");

    // A request only picks the sheet. The passcode stays off until one is stored, so closing the
    // sheet has nothing to undo.
    page.requestPasscode(true);
    EXPECT_EQ(page.sheet(), SettingsPageModel::PasscodeEnableSheet);
    EXPECT_FALSE(MacPasscodeManager::shared().isPasscodeEnabled());
    page.closeSheet();
    EXPECT_FALSE(page.isPasscodeEnabled());

    QSignalSpy changed(&page, &SettingsPageModel::passcodeChanged);
    // Stored through the manager and not the page, so the signal and the new line below show that
    // the page follows the manager. The future is polled to its end because asking for the result
    // earlier would block the thread.
    auto set = MacPasscodeManager::shared().setPasscode(QStringLiteral("2468"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return set.isFinished(); }));
    ASSERT_TRUE(set.result());
    // At least one, as the test does not fix how many signals a single change sends.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(page.isPasscodeEnabled());
    EXPECT_EQ(page.passcodeLine(), "On — Quorvanel asks for your 4-digit PIN on launch.");
    page.requestPasscode(false);
    EXPECT_EQ(page.sheet(), SettingsPageModel::PasscodeDisableSheet);
    EXPECT_TRUE(MacPasscodeManager::shared().isPasscodeEnabled());
}

TEST_F(SettingsPageModelTest, TheNoteCardShowsTheNoteInQuotesOrTheInvitation)
{
    SettingsPageModel page;
    QSignalSpy changed(&page, &SettingsPageModel::noteChanged);
    struct Case {
        const char* saved;
        bool hasNote;
        const char* text;
        const char* button;
    };
    // Blanks alone count as no note. The last row loses the blanks at both ends but keeps the line
    // break inside, and the quotes are added for display only.
    const Case cases[] = {
        { "", false, "Nothing written yet. This is the note that shows under your days on Home.", "Write your why" },
        { " \n\t ", false, "Nothing written yet. This is the note that shows under your days on Home.",
            "Write your why" },
        { "\n For my kids\nand me  ", true, "“For my kids\nand me”", "Edit" },
    };
    for (const Case& c : cases) {
        QCoro::waitFor(MacLocalProfile::shared().saveReason(QString::fromUtf8(c.saved), UserManager::shared()));
        EXPECT_EQ(page.hasNote(), c.hasNote) << c.saved;
        EXPECT_EQ(page.noteText(), QString::fromUtf8(c.text));
        EXPECT_EQ(page.noteButton(), QString::fromUtf8(c.button));
    }
    EXPECT_GE(changed.count(), 1);
}

TEST_F(SettingsPageModelTest, VersionTextMarksEachMissingPart)
{
    // Each part falls back to a question mark on its own, so a known version still shows beside a
    // missing build number.
    EXPECT_EQ(SettingsPageModel::versionText("2.4", "118"), "2.4 (118)");
    EXPECT_EQ(SettingsPageModel::versionText("2.4", ""), "2.4 (?)");
    EXPECT_EQ(SettingsPageModel::versionText("", ""), "? (?)");

    // Without arguments the text comes from the application object. Both values are global to the
    // process, so they are cleared at the end to keep them out of later tests.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3"));
    QCoreApplication::instance()->setProperty("buildNumber", QStringLiteral("77"));
    EXPECT_EQ(SettingsPageModel().versionText(), "1.3 (77)");
    // A build number that is not text counts as missing.
    QCoreApplication::instance()->setProperty("buildNumber", 77);
    EXPECT_EQ(SettingsPageModel().versionText(), "1.3 (?)");
    QCoreApplication::instance()->setProperty("buildNumber", QVariant());
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(SettingsPageModelTest, LegalRowsOpenOurPagesAndABrokenAddressNothing)
{
    UrlCatcher catcher;
    // Qt keeps a reference to the catcher, so the handler is removed again before the local object
    // goes away and before any assertion can leave the test early.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    SettingsPageModel page;
    page.openPrivacyPolicy();
    page.openTermsOfUse();
    SettingsPageModel::openAddress(QStringLiteral("not an address"));
    SettingsPageModel::openAddress(QStringLiteral("https://exa mple.org/%%"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Fatal, because the next lines index the list. Exactly two also means the https address with
    // a space in its host added nothing.
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(SettingsPageModel::kPrivacyPolicyAddress));
    EXPECT_EQ(catcher.opened[1], QUrl(SettingsPageModel::kTermsOfUseAddress));
}

TEST_F(SettingsPageModelTest, AccountValuesFollowTheStateUser)
{
    // With no state set the page counts as signed out, and the photo key is a fixed word in place
    // of a user id.
    SettingsPageModel page;
    EXPECT_TRUE(page.isSignedOut());
    EXPECT_EQ(page.photoKey(), "signed-out");
    EXPECT_EQ(page.email(), "");

    const User user = signIn();
    auto state = appState();
    QSignalSpy changed(&page, &SettingsPageModel::accountChanged);
    page.setAppState(state.get());
    // The state had already settled before it was handed over, so setting it announces the account
    // exactly once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(page.isSignedOut());
    EXPECT_EQ(page.photoKey(), *user.id);

    page.signOut();
    // Signing out finishes later, so the page is polled; the photo key then falls back to the same
    // word as at the start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page.isSignedOut(); }));
    EXPECT_EQ(page.photoKey(), "signed-out");
}

} // namespace

#include "SettingsPageModelTest.moc"
