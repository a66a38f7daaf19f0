// The account card and sheets end to end over the real REST clients and a
// fake authentication and document service on 127.0.0.1 (no real service
// can run here).
#include "AccountServiceFixture.h"

#include "ui/account/ChangeEmailViewModel.h"
#include "ui/account/DeleteAccountViewModel.h"
#include "ui/account/ProfileCardModel.h"
#include "ui/account/SignInViewModel.h"

#include "account/GoogleSignInClient.h"
#include "account/MacAppState.h"
#include "account/MacProfileImageStore.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "platform/UserDefaults.h"

#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testsupport::settle;
using testsupport::waitUntil;

// Adds nothing to the fixture; it gives these tests their suite name. They script the service by
// putting handlers in m_routes under an endpoint's name, where a later insert replaces the earlier
// handler, and read back the request bodies with callsTo.
class AccountScreensFakeServiceTest : public AccountServiceFixture { };

// Runs the same checks over four sets of sign-in methods, with a fresh card for each. Having a
// password is not enough for the change-email row: the third case has one next to apple.com and
// still expects no row.
TEST_F(AccountScreensFakeServiceTest, CardRowsFollowTheSignInMethods)
{
    struct Case {
        QStringList providers;
        std::optional<QString> email;
        bool changeEmail;
    };
    const Case cases[] = {
        { { "password" }, QStringLiteral("sam@example.com"), true },
        { { "google.com" }, QStringLiteral("sam@example.com"), false },
        { { "apple.com", "password" }, QStringLiteral("sam@example.com"), false },
        { {}, std::nullopt, false }, // anonymous: no address to change
    };
    for (const Case& c : cases) {
        signInAs(c.providers, c.email);
        ProfileCardModel card;
        card.setSignedOut(false);
        card.setEmail(c.email.value_or(QString()));
        EXPECT_EQ(card.showsChangeEmail(), c.changeEmail) << c.providers.join(',').toStdString();
        EXPECT_TRUE(card.showsAccountRows());
        EXPECT_FALSE(card.showsSignIn());
        if (c.email) {
            EXPECT_EQ(card.initials(), "S");
        }
        // Ends this case's session, so the next one does not start with the previous user signed
        // in.
        cloud::CloudBackend::shared().auth().signOut();
    }
}

// Follows a name from the edit field to the stored record and back to the card. The card just
// announces the name through nameCommitted; the test then plays the page's part and saves it.
TEST_F(AccountScreensFakeServiceTest, ARenamedRecordRedrawsTheCard)
{
    signInAs({ "password" });
    // Syncing first makes uidA the current record, which the update further down writes to.
    // QCoro::waitFor runs an event loop until the task ends.
    EXPECT_EQ(QCoro::waitFor(UserManager::shared().ensureSignedInAndSync(false)).id, "uidA");
    ProfileCardModel card;
    card.setSignedOut(false);
    card.beginEditingName();
    // The spaces around the name are deliberate: the record and the card must both end up with
    // "Robin Hale".
    card.setEditingName(QStringLiteral("  Robin Hale "));
    QSignalSpy committed(&card, &ProfileCardModel::nameCommitted);
    card.commitName();
    ASSERT_EQ(committed.size(), 1);

    // What the page does with the handed-over name: the record takes it, and
    // the card follows the record as the manager publishes it.
    const QString name = committed.at(0).at(0).toString();
    UserManager::shared().saveLocalDisplayName(name);
    // The result is an optional error, so an empty one means the write succeeded.
    EXPECT_FALSE(QCoro::waitFor(UserManager::shared().updateUserFields({ { "displayName", name } })).has_value());
    EXPECT_EQ(m_firestore.fieldsOf("users/uidA").value("displayName").toObject().value("stringValue").toString(),
        "Robin Hale");
    // The card hears of the change through the manager, so the new name is waited for. The
    // initials are read after that, when "Robin Hale" must give "RH".
    ASSERT_TRUE(waitUntil([&] { return card.nameLine() == "Robin Hale"; }));
    EXPECT_EQ(card.initials(), "RH");
}

// Picks a file that is no image, then a real photo twice, and checks the stored result through the
// address the card hands out.
TEST_F(AccountScreensFakeServiceTest, APickedPhotoIsScaledStoredAndShown)
{
    ProfileCardModel card;
    card.setPhotoKey(QStringLiteral("uidA"));
    EXPECT_TRUE(card.photoUrl().isEmpty());
    const QString picked = home() + "/wide.jpg";
    QImage wide(900, 600, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(picked));
    const QString notImage = home() + "/notes.png";
    // Creates an empty file. Its name ends in .png, so a check of the suffix alone would wrongly
    // accept it.
    QFile(notImage).open(QIODevice::WriteOnly);

    QSignalSpy redraw(&card, &ProfileCardModel::displayChanged);
    EXPECT_FALSE(card.pickPhoto(QUrl::fromLocalFile(notImage)));
    EXPECT_TRUE(card.photoUrl().isEmpty());
    ASSERT_TRUE(card.pickPhoto(QUrl::fromLocalFile(picked)));
    EXPECT_GE(redraw.size(), 1);
    const QUrl first = card.photoUrl();
    ASSERT_FALSE(first.isEmpty());
    const QImage stored(first.toLocalFile());
    // The longer side comes down to 256 and the other keeps the proportion: 600 * 256 / 900 is
    // 170.67, rounded to 171.
    EXPECT_EQ(stored.size(), QSize(256, 171));

    // A second photo under the same key gets a new address, so it is drawn.
    ASSERT_TRUE(card.pickPhoto(QUrl::fromLocalFile(picked)));
    EXPECT_NE(card.photoUrl(), first);
}

// Makes three attempts with one sheet: a refused password, a full success, and an accepted
// password followed by a refused address. The password check has to come first, as the link
// request may not go out without it.
TEST_F(AccountScreensFakeServiceTest, ChangeEmailConfirmsWithTheStoredAddressThenSendsTheLink)
{
    signInAs({ "password" });
    bool wrongPassword = true;
    // The handler reads wrongPassword at each request, so flipping the variable later changes the
    // answer without a new route.
    m_routes.insert("accounts:signInWithPassword",
        [&](const auto&) { return wrongPassword ? authError("INVALID_LOGIN_CREDENTIALS") : tokens("uidA"); });
    m_routes.insert("accounts:sendOobCode", [](const auto&) { return FakeHttpServer::json(200, R"({"email":"x"})"); });

    ChangeEmailViewModel sheet;
    sheet.setNewEmail(QStringLiteral(" new@example.com "));
    sheet.setCurrentPassword(QStringLiteral(" pw "));
    QSignalSpy done(&sheet, &ChangeEmailViewModel::done);
    sheet.update();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isWorking(); }));
    // The expected text comes from the same mapping the account code offers, so this checks that
    // the sentence is passed on, not how it is worded.
    const QString refused
        = cloud::CloudError::fromAuthServiceMessage("INVALID_LOGIN_CREDENTIALS").localizedDescription();
    EXPECT_EQ(sheet.error(), refused);
    EXPECT_EQ(done.size(), 0);
    EXPECT_TRUE(callsTo("accounts:sendOobCode").isEmpty());

    wrongPassword = false;
    QSignalSpy errors(&sheet, &ChangeEmailViewModel::errorChanged);
    // Records whether the sheet still counts as working at the moment done is emitted. The single
    // true expected below means done comes before the working state is cleared.
    QList<bool> workingWhenDone;
    QObject::connect(&sheet, &ChangeEmailViewModel::done, [&] { workingWhenDone << sheet.isWorking(); });
    sheet.update();
    // No event loop has turned since update() was called, so the old error must be cleared within
    // the call itself.
    EXPECT_TRUE(sheet.error().isEmpty()); // cleared before the new attempt
    ASSERT_TRUE(waitUntil([&] { return !sheet.isWorking(); }));
    EXPECT_EQ(workingWhenDone, QList<bool> { true });
    // The refused attempt called this endpoint too, so the last call is the one to look at. The
    // sheet was never told the current address; it has to come from the signed-in account.
    const QJsonObject reauth = callsTo("accounts:signInWithPassword").last();
    EXPECT_EQ(reauth.value("email").toString(), "sam@example.com");
    // The password goes out with its spaces, since they may be part of it. The new address below
    // is passed on untrimmed as well.
    EXPECT_EQ(reauth.value("password").toString(), " pw ");
    const QJsonObject link = callsTo("accounts:sendOobCode").last();
    EXPECT_EQ(link.value("requestType").toString(), "VERIFY_AND_CHANGE_EMAIL");
    EXPECT_EQ(link.value("newEmail").toString(), " new@example.com ");
    EXPECT_FALSE(link.value("idToken").toString().isEmpty());

    // The service's own sentence when it refuses the address.
    m_routes.insert("accounts:sendOobCode", [](const auto&) { return authError("INVALID_NEW_EMAIL"); });
    sheet.update();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isWorking(); }));
    EXPECT_EQ(sheet.error(), cloud::CloudError::fromAuthServiceMessage("INVALID_NEW_EMAIL").localizedDescription());
    EXPECT_FALSE(sheet.error().isEmpty());
}

// Writes each event into one list, so a single comparison checks both what happened and in what
// order. Refusals run first and must leave the account and its record in place for the successful
// deletion at the end.
TEST_F(AccountScreensFakeServiceTest, DeletionMapsRefusalsAndOnSuccessClosesThenSignsOutThenResets)
{
    signInAs({ "password" });
    // Creates the users/uidA record, without which the later check that it is gone would prove
    // nothing.
    EXPECT_EQ(QCoro::waitFor(UserManager::shared().ensureSignedInAndSync(false)).id, "uidA");
    ASSERT_TRUE(m_firestore.has("users/uidA"));

    struct Case {
        const char* serviceMessage;
        QString shown;
    };
    const Case refusals[] = {
        { "INVALID_PASSWORD", "Incorrect password. Please try again." },
        { "TOO_MANY_ATTEMPTS_TRY_LATER", "Too many failed attempts. Please try again in 5 minutes." },
    };
    DeleteAccountViewModel sheet;
    QStringList order;
    // The callback notes whether deletion is still in progress when it runs, which tells a
    // sign-out before the reset from one after it.
    sheet.setOnDeleted([&] { order << (sheet.isDeleting() ? "signed out while deleting" : "signed out after reset"); });
    QObject::connect(&sheet, &DeleteAccountViewModel::done, [&] { order << "closed"; });
    QObject::connect(&sheet, &DeleteAccountViewModel::deletingChanged, [&] {
        // The signal also fires when deletion starts; just the change back to false is noted, as
        // "reset".
        if (!sheet.isDeleting())
            order << "reset";
    });
    // Lower case is accepted here, while the test for Google accounts types it in capitals.
    sheet.setConfirmText(QStringLiteral("delete"));
    sheet.setCurrentPassword(QStringLiteral("pw"));
    for (const Case& c : refusals) {
        m_routes.insert("accounts:signInWithPassword", [&c](const auto&) { return authError(c.serviceMessage); });
        order.clear();
        sheet.deleteAccount();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isDeleting(); }));
        EXPECT_EQ(sheet.error(), c.shown) << c.serviceMessage;
        // A refusal ends in the reset alone: the sheet stays open and nobody is signed out. It can
        // be submitted again without retyping, which the next pass does.
        EXPECT_EQ(order, QStringList { "reset" });
        EXPECT_TRUE(sheet.canDelete());
    }
    EXPECT_TRUE(m_firestore.has("users/uidA"));
    // Both refusals came from the password check, so the delete endpoint must not have been
    // reached.
    EXPECT_TRUE(callsTo("accounts:delete").isEmpty());

    m_routes.insert("accounts:signInWithPassword", [](const auto&) { return tokens("uidA"); });
    m_routes.insert("accounts:delete", [](const auto&) { return FakeHttpServer::json(200, "{}"); });
    order.clear();
    sheet.deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isDeleting(); }));
    // The sheet closes first, the sign-out follows while isDeleting() is still true, and the state
    // is reset last. A change in that order fails here.
    EXPECT_EQ(order, (QStringList { "closed", "signed out while deleting", "reset" }));
    EXPECT_TRUE(sheet.error().isEmpty());
    EXPECT_FALSE(m_firestore.has("users/uidA"));
    EXPECT_EQ(callsTo("accounts:delete").size(), 1);
}

// With google.com as the sole method there is no password to ask for, so the typed word alone
// makes deletion available.
TEST_F(AccountScreensFakeServiceTest, GoogleOnlyAccountsConfirmThroughTheProviderNotAPassword)
{
    signInAs({ "google.com" });
    DeleteAccountViewModel sheet;
    EXPECT_FALSE(sheet.needsPassword());
    sheet.setConfirmText(QStringLiteral("DELETE"));
    EXPECT_TRUE(sheet.canDelete());
    // No Google client is configured here: the provider step refuses, and
    // nothing is deleted.
    sheet.deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isDeleting(); }));
    // Just the opening words are compared, as the rest depends on the reason the provider step
    // gives.
    EXPECT_TRUE(sheet.error().startsWith("Failed to delete account: ")) << sheet.error().toStdString();
    EXPECT_TRUE(callsTo("accounts:delete").isEmpty());
}

// Runs the whole browser sign-in and inspects the state at the moment the screen asks to be
// closed, not afterwards, when a late refresh could hide a wrong order.
TEST_F(AccountScreensFakeServiceTest, GoogleInTheBrowserSignsInRefreshesTheStateAndCloses)
{
    serveGoogle(std::nullopt);
    // Linking keeps the uid of the anonymous user the account state may
    // have set up first; a fresh sign-in is uidG.
    m_routes.insert("accounts:signInWithIdp", [](const FakeHttpServer::Request& r) {
        // Drops the token's three-character prefix to leave the uid. A request without a token
        // gives an empty string, which stays empty after mid(3) and so selects uidG.
        const QString linked = QJsonDocument::fromJson(r.body).object().value("idToken").toString().mid(3);
        return tokens(linked.isEmpty() ? QStringLiteral("uidG") : linked);
    });
    // Answers for whichever uid the token carries, so linked and fresh sign-ins both come back as
    // a Google account.
    m_routes.insert("accounts:lookup", [](const FakeHttpServer::Request& r) {
        const QString uid = QJsonDocument::fromJson(r.body).object().value("idToken").toString().mid(3);
        return FakeHttpServer::json(200,
            QStringLiteral(
                R"({"users":[{"localId":"%1","email":"jo@example.com","providerUserInfo":[{"providerId":"google.com"}]}]})")
                .arg(uid)
                .toUtf8());
    });
    MacAppState state;
    // The state's own first restore runs before the user acts.
    settle(50);
    // Follows the settle because isLoading() could also be false before the restore has begun, and
    // the wait would then pass at once.
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));
    SignInViewModel screen;
    screen.setAppState(&state);
    QStringList order;
    QObject::connect(&screen, &SignInViewModel::dismissed, [&] {
        const auto user = cloud::CloudBackend::shared().auth().currentUser();
        // Refreshed means that a user is signed in, the account state already carries the same
        // uid, and Google is among its methods. The bool is written as 1 or 0 in the text.
        const bool refreshed = user && !user->uid.isEmpty() && state.currentUserId() == user->uid
            && user->providerIds.contains("google.com");
        order << QStringLiteral("closed, refreshed %1, busy %2").arg(refreshed).arg(screen.isBusy());
    });
    screen.continueWithGoogle();
    EXPECT_TRUE(screen.isBusy());
    EXPECT_TRUE(screen.canCancelBrowser());
    // Had this call closed the screen, the list would gain an entry from before the sign-in
    // finished, and the comparison below would fail.
    screen.close(); // not while busy
    ASSERT_TRUE(waitUntil([&] { return !screen.isBusy(); }, 10000));
    EXPECT_EQ(order, QStringList { "closed, refreshed 1, busy 1" });
    EXPECT_TRUE(screen.errorMessage().isEmpty());
    EXPECT_EQ(callsTo("accounts:signInWithIdp").size(), 1);
}

// Uses one screen for a refusal and then a cancellation, so the second part also shows that the
// earlier error line does not linger.
TEST_F(AccountScreensFakeServiceTest, GoogleRefusedShowsOneLineAndCancelledShowsNone)
{
    serveGoogle(QStringLiteral("access_denied"));
    SignInViewModel screen;
    QSignalSpy dismissed(&screen, &SignInViewModel::dismissed);
    screen.continueWithGoogle();
    ASSERT_TRUE(waitUntil([&] { return !screen.isBusy(); }, 10000));
    EXPECT_EQ(screen.errorMessage(), SignInViewModel::kGoogleFailed);

    // Cancelled from the screen while the browser is open: no line.
    UserManager::shared().googleSignIn().setBrowserOpener([](const QUrl&) { return true; });
    screen.continueWithGoogle();
    // Checked before any events run: starting a new attempt must itself clear the line left by the
    // refusal.
    EXPECT_TRUE(screen.errorMessage().isEmpty());
    ASSERT_TRUE(screen.canCancelBrowser());
    screen.cancelBrowser();
    ASSERT_TRUE(waitUntil([&] { return !screen.isBusy(); }));
    EXPECT_TRUE(screen.errorMessage().isEmpty());
    // These two checks cover both attempts: neither closed the screen, and neither got as far as
    // exchanging a Google credential.
    EXPECT_EQ(dismissed.size(), 0);
    EXPECT_TRUE(callsTo("accounts:signInWithIdp").isEmpty());
}

} // namespace
