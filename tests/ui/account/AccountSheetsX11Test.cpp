// The account card, the sign-in screen and the delete sheet on a real X
// server, used with the mouse and keyboard.
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "support/TestEnvironment.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;

// QTest types whole strings into widgets only; a window gets them key by key.
void typeText(QWindow* window, const QString& text)
{
    // toLatin1 yields 0 for a character outside Latin-1, so the texts typed here must stay within
    // it.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Shows one account screen per test in a real window and finds its items by object name. The
// helpers use fatal assertions, which end the helper but not the test that called it.
class AccountSheetsX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        // The skip returns before the isolated home is set up. GoogleTest still calls TearDown
        // after a skip, which is why TearDown asks IsSkipped first.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        testsupport::IsolatedHome::SetUp();
        cloud::CloudBackend::shared().reload();
        UserManager::shared().reload();
    }
    void TearDown() override
    {
        // The window goes first, while the home and the shared objects its screen uses are still
        // in place.
        m_view.reset();
        if (!IsSkipped())
            testsupport::IsolatedHome::TearDown();
    }
    void load(const QString& url)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setSource(QUrl(url));
        ASSERT_EQ(m_view->status(), QQuickView::Ready) << m_view->errors().value(0).toString().toStdString();
        m_view->resize(900, 760);
        m_view->show();
        m_view->requestActivate();
        // Mouse and key events need a window that is on screen, so load waits until it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }
    QQuickItem* find(const QString& name) const { return m_view->contentItem()->findChild<QQuickItem*>(name); }
    bool shown(const QString& name) const
    {
        // isVisible already takes hidden parents into account, while opacity is the item's own
        // value.
        QQuickItem* item = find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }
    void click(const QString& name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        // QTest clicks in window coordinates, so the item's centre is mapped to the scene first.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void typeInto(const QString& field, const QString& text)
    {
        // The named field wraps the item that takes the keys, itself named "input". The field must
        // exist in the loaded screen.
        QQuickItem* input = find(field)->findChild<QQuickItem*>(QStringLiteral("input"));
        ASSERT_TRUE(input);
        const QPointF at = input->mapToScene(QPointF(input->width() / 2, input->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at.toPoint());
        // Keys go to whichever item has the active focus, so typing waits until the click has
        // moved it here.
        ASSERT_TRUE(waitUntil([&] { return input->hasActiveFocus(); }));
        typeText(m_view.get(), text);
    }

    std::unique_ptr<QQuickView> m_view;
};

TEST_F(AccountSheetsX11Test, TheSignedOutCardAsksToSignIn)
{
    load(QStringLiteral("qrc:/qt/qml/Quorvanel/Account/ProfileCard.qml"));
    EXPECT_TRUE(shown("signInButton"));
    EXPECT_FALSE(shown("signOutRow"));
    EXPECT_EQ(find("nameLine")->property("text").toString(), "Not signed in");
    // The root object's signals are declared in QML and have no C++ member to point to, hence the
    // string form.
    QSignalSpy signIn(m_view->rootObject(), SIGNAL(signInRequested()));
    click("signInButton");
    EXPECT_EQ(signIn.size(), 1);

    // Rename in place: the pencil, typed text, Return.
    QSignalSpy named(m_view->rootObject(), SIGNAL(nameConfirmed(QString)));
    click("editButton");
    ASSERT_TRUE(waitUntil([&] { return shown("nameField"); }));
    QQuickItem* field = find("nameField");
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, field->mapToScene(QPointF(10, field->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    typeText(m_view.get(), "  Kai Moss ");
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // One signal for one Return, with the outer spaces gone: "  Kai Moss " arrives as "Kai Moss".
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.at(0).at(0).toString(), "Kai Moss");
    EXPECT_FALSE(shown("nameField"));
}

TEST_F(AccountSheetsX11Test, TheSignInScreenOffersOnlyWhatCanSignInHereAndCloses)
{
    load(QStringLiteral("qrc:/qt/qml/Quorvanel/Account/SignInScreen.qml"));
    ASSERT_TRUE(waitUntil([&] { return shown("googleButton"); }));
    EXPECT_FALSE(shown("appleButton")) << "no Apple sign-in sheet exists on this system";
    // Without a Google client the button says so before it is clicked.
    EXPECT_EQ(find("googleButton")->property("label").toString(), "Google sign-in isn't set up on this computer");
    EXPECT_EQ(find("subtitle")->property("text").toString(),
        "Sign-in isn't set up on this computer, so your account stays here.");
    QSignalSpy closed(m_view->rootObject(), SIGNAL(closed()));
    click("closeButton");
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(AccountSheetsX11Test, TheDeleteButtonWakesForTheTypedWordAndPasswordOnly)
{
    load(QStringLiteral("qrc:/qt/qml/Quorvanel/Account/DeleteAccountSheet.qml"));
    QQuickItem* confirm = find("confirmButton");
    ASSERT_TRUE(confirm);
    // Opacity is how the test reads the button's state: 0.25 while something is missing, 1.0 once
    // both fields are filled. The word alone, typed as "Delete", leaves it at 0.25.
    EXPECT_DOUBLE_EQ(confirm->opacity(), 0.25);
    typeInto("confirmField", "Delete");
    EXPECT_DOUBLE_EQ(confirm->opacity(), 0.25);
    typeInto("passwordField", "pw");
    EXPECT_DOUBLE_EQ(confirm->opacity(), 1.0);
    QTest::keyClick(m_view.get(), Qt::Key_Return); // Return does not delete
    // A deletion started by Return would have no signed-in user and would end in an error, so a
    // hidden error line is the sign that none ran.
    EXPECT_FALSE(shown("errorLine"));

    QSignalSpy closed(m_view->rootObject(), SIGNAL(closed()));
    click("cancelButton");
    EXPECT_EQ(closed.size(), 1);
}

} // namespace
