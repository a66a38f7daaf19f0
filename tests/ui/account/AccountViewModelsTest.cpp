// The account screens' rules without a service: what the card derives, when
// the sheets' buttons are enabled, and the sign-in screen's failure lines
// on a computer with no cloud configuration (the embedded backend).
#include "ui/account/ChangeEmailViewModel.h"
#include "ui/account/DeleteAccountViewModel.h"
#include "ui/account/ProfileCardModel.h"
#include "ui/account/SignInViewModel.h"

#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

// Reloads the two shared objects once the home is in place, the backend first, because they
// outlive a single test and would otherwise carry state into the next.
class AccountViewModelsTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        testsupport::IsolatedHome::SetUp();
        cloud::CloudBackend::shared().reload();
        UserManager::shared().reload();
    }
};

TEST(AccountInitials, FromTheNameElseTheFirstLetterOfTheAddress)
{
    struct Case {
        const char* name;
        const char* email;
        const char* initials;
    };
    const Case cases[] = {
        { "sam lee", "", "SL" },
        { "Ada Maria Lovelace", "", "AM" },
        { "Cher", "x@example.com", "C" },
        { "  ada    lovelace ", "", "AL" },
        { "", "42sam@example.com", "S" },
        { "", "123@456.789", "" },
        { "", "", "" },
        { "émile zola", "", "ÉZ" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileCardModel::initialsFor(QString::fromUtf8(c.name), QString::fromUtf8(c.email)),
            QString::fromUtf8(c.initials))
            << c.name << " / " << c.email;
}

TEST_F(AccountViewModelsTest, SignedOutCardShowsOnlyTheSignInButton)
{
    ProfileCardModel card;
    EXPECT_EQ(card.nameLine(), "Not signed in");
    EXPECT_FALSE(card.isNameLineMuted());
    EXPECT_TRUE(card.showsSignIn());
    EXPECT_FALSE(card.showsAccountRows());
    EXPECT_FALSE(card.showsChangeEmail());
    EXPECT_TRUE(card.initials().isEmpty());
    EXPECT_TRUE(card.photoUrl().isEmpty());

    // No user is signed in at this point, so clearing the flag leaves a local guest: the account
    // rows appear, and the name line turns into a muted prompt because no name is saved.
    card.setSignedOut(false);
    EXPECT_EQ(card.nameLine(), "Add your name");
    EXPECT_TRUE(card.isNameLineMuted());
    EXPECT_TRUE(card.showsAccountRows());
    // A local guest has no sign-in whose address could change.
    EXPECT_FALSE(card.showsChangeEmail());
}

TEST_F(AccountViewModelsTest, CommittingTrimsSpacesAndTabsAndCallsAgainForAnUnchangedName)
{
    UserManager::shared().saveLocalDisplayName(QStringLiteral("sam lee"));
    ProfileCardModel card;
    EXPECT_EQ(card.nameLine(), "sam lee");
    EXPECT_EQ(card.initials(), "SL");
    QSignalSpy committed(&card, &ProfileCardModel::nameCommitted);

    // Three edits follow. The first commits the name unchanged and still signals, the second
    // signals "Sam Lee" without the spaces and tabs around it, and the third holds nothing but
    // blanks: it ends the edit without a signal. That makes two signals in all.
    card.beginEditingName();
    EXPECT_TRUE(card.isEditing());
    EXPECT_EQ(card.editingName(), "sam lee");
    card.commitName();
    card.beginEditingName();
    card.setEditingName(QStringLiteral(" \tSam Lee\t "));
    card.commitName();
    card.beginEditingName();
    card.setEditingName(QStringLiteral(" \t "));
    card.commitName();
    EXPECT_FALSE(card.isEditing());
    ASSERT_EQ(committed.size(), 2);
    EXPECT_EQ(committed.at(0).at(0).toString(), "sam lee");
    EXPECT_EQ(committed.at(1).at(0).toString(), "Sam Lee");
}

TEST_F(AccountViewModelsTest, CancellingANameEditKeepsTheOldNameAndCommitsNothing)
{
    UserManager::shared().saveLocalDisplayName(QStringLiteral("sam lee"));
    ProfileCardModel card;
    QSignalSpy committed(&card, &ProfileCardModel::nameCommitted);
    card.beginEditingName();
    card.setEditingName(QStringLiteral("Typo"));
    card.cancelEditingName();
    // Cancelling leaves the editing state as a commit does, but no signal is sent, so a listener
    // that saves the name has nothing to act on.
    EXPECT_FALSE(card.isEditing());
    EXPECT_EQ(committed.size(), 0);
    EXPECT_EQ(card.nameLine(), "sam lee");
    // The next edit starts from the kept name, not from what was dropped.
    card.beginEditingName();
    EXPECT_EQ(card.editingName(), "sam lee");
}

TEST(DeleteAccountRules, TheWordInAnyCaseButNothingAroundIt)
{
    struct Case {
        const char* typed;
        bool confirms;
    };
    // Case is ignored but nothing is trimmed: "dElEtE" confirms, while "DELETE" with a space
    // before or after it does not.
    const Case cases[] = {
        { "DELETE", true },
        { "delete", true },
        { "Delete", true },
        { "dElEtE", true },
        { " DELETE", false },
        { "DELETE ", false },
        { "DELETEX", false },
        { "", false },
        { "DELET", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteAccountViewModel::confirmsWord(QString::fromUtf8(c.typed)), c.confirms) << c.typed;

    // Only an account without a password but with a provider skips the password.
    EXPECT_TRUE(DeleteAccountViewModel::passwordConfirms({ "password" }));
    EXPECT_TRUE(DeleteAccountViewModel::passwordConfirms({ "password", "google.com" }));
    // An empty list of methods still asks for a password, so an account whose methods are unknown
    // is not let through without one.
    EXPECT_TRUE(DeleteAccountViewModel::passwordConfirms({}));
    EXPECT_FALSE(DeleteAccountViewModel::passwordConfirms({ "google.com" }));
    EXPECT_FALSE(DeleteAccountViewModel::passwordConfirms({ "apple.com" }));
}

TEST_F(AccountViewModelsTest, DeleteNeedsTheWordAndAPasswordAndEndsSignedOutWithoutAnAccount)
{
    DeleteAccountViewModel sheet;
    // With nobody signed in the list of methods is empty, which counts as needing a password.
    EXPECT_TRUE(sheet.needsPassword());
    sheet.setConfirmText(QStringLiteral("Delete"));
    EXPECT_FALSE(sheet.canDelete());
    // A single character is enough to enable the button; the sheet checks that a password is
    // there, not whether it is right.
    sheet.setCurrentPassword(QStringLiteral("x"));
    EXPECT_TRUE(sheet.canDelete());

    QSignalSpy done(&sheet, &DeleteAccountViewModel::done);
    sheet.deleteAccount();
    // The deletion runs as a task, so its outcome can be read once isDeleting has dropped back to
    // false.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isDeleting(); }));
    EXPECT_EQ(sheet.error(), "You must be signed in to perform this action.");
    EXPECT_EQ(done.size(), 0);
    // A failure keeps both fields, so the user can try again without typing them anew.
    EXPECT_EQ(sheet.confirmText(), "Delete");
    EXPECT_EQ(sheet.currentPassword(), "x");
}

TEST_F(AccountViewModelsTest, ChangeEmailNeedsBothFieldsAsTypedAndSendsNothingWithoutAUser)
{
    ChangeEmailViewModel sheet;
    EXPECT_FALSE(sheet.canUpdate());
    sheet.setNewEmail(QStringLiteral("a"));
    EXPECT_FALSE(sheet.canUpdate());
    // "a" and a single space are enough: the sheet neither trims the fields nor checks the form of
    // the address, and it leaves the judgement to the update itself.
    sheet.setCurrentPassword(QStringLiteral(" "));
    EXPECT_TRUE(sheet.canUpdate());

    QSignalSpy done(&sheet, &ChangeEmailViewModel::done);
    sheet.update();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isWorking(); }));
    // Without a user the update ends in this message and no `done`, and the fields stay filled, so
    // the button is enabled again.
    EXPECT_EQ(sheet.error(), ChangeEmailViewModel::kNoSignedInUser);
    EXPECT_EQ(done.size(), 0);
    EXPECT_TRUE(sheet.canUpdate());
}

TEST_F(AccountViewModelsTest, SignInShowsEachProvidersFailureAndTheModeClearsIt)
{
    SignInViewModel screen;
    // No Apple sheet on this system and no Google client configured here:
    // the screen offers neither and says so before any click.
    EXPECT_FALSE(screen.showsApple());
    EXPECT_FALSE(screen.googleReady());
    EXPECT_EQ(screen.googleLabel(), SignInViewModel::kGoogleNotSetUp);
    EXPECT_EQ(screen.subtitle(), "Sign-in isn't set up on this computer, so your account stays here.");

    screen.continueWithApple();
    EXPECT_FALSE(screen.isBusy()); // the request itself leaves the screen enabled
    // Apple's answer comes later through the event loop, so the message is waited for and not read
    // straight after the call.
    ASSERT_TRUE(waitUntil([&] { return !screen.errorMessage().isEmpty(); }));
    EXPECT_EQ(
        screen.errorMessage(), SignInViewModel::kAppleFailedPrefix + MacAppleSignInCoordinator::notAvailableMessage());
    // The request stored its nonce before it failed, and it is still there for a result that comes
    // in later.
    ASSERT_TRUE(UserManager::shared().currentNonce().has_value());
    EXPECT_EQ(UserManager::shared().currentNonce()->size(), 32);

    QSignalSpy messages(&screen, &SignInViewModel::messagesChanged);
    screen.setMode(SignInViewModel::SignUp);
    EXPECT_TRUE(screen.errorMessage().isEmpty());
    // One change of mode clears the old failure with a single signal.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(screen.subtitle(), "Create your Quorvanel account in one tap to sync this computer & your phone.");

    // Cancelling Apple's request shows nothing.
    screen.handleAppleResult(MacAppleSignInCoordinator::Error { MacAppleSignInCoordinator::Error::Canceled, "x" });
    // The "x" carried by the error must not reach the screen either.
    EXPECT_TRUE(screen.errorMessage().isEmpty());
    // A credential without a token, or no stored nonce, asks to try again.
    screen.handleAppleResult(MacAppleSignInCoordinator::Authorization {});
    EXPECT_EQ(screen.errorMessage(), SignInViewModel::kAppleRetry);

    // This computer has no Google client configured.
    QSignalSpy busy(&screen, &SignInViewModel::busyChanged);
    screen.continueWithGoogle();
    EXPECT_EQ(screen.errorMessage(), SignInViewModel::kGoogleNotConfigured);
    // The missing configuration is found before any work starts, so the busy state does not even
    // flicker.
    EXPECT_EQ(busy.size(), 0);

    QSignalSpy dismissed(&screen, &SignInViewModel::dismissed);
    screen.close();
    EXPECT_EQ(dismissed.size(), 1);
}

} // namespace
