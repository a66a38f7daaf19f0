/*
 * Loads the sheets' QML into a real window and closes them with real key presses and mouse clicks.
 * show() puts a sheet in m_view and hands back its root item, click() finds a button in it by
 * object name, and the tests then compare the sheet's closed signal with the state of the shared
 * managers.
 */
#include "WebsiteFixture.h"

#include "engine/MacContentProtectionManager.h"
#include "webblock/MacContentFilterManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using testsupport::waitUntil;
using webblock::MacContentFilterManager;

namespace {

// The website sheets on a real X server, closed by mouse and keyboard.
class WebsiteSheetsX11Test : public WebsiteFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        WebsiteFixture::SetUp();
    }

    void TearDown() override
    {
        // The view goes before the fixture is torn down, so the sheet's items and models no longer
        // exist when the fakes behind them are removed.
        m_view.reset();
        WebsiteFixture::TearDown();
    }

    // Replaces the earlier view, which destroys its items, so a root pointer from a previous call
    // must not be used again. The view owns the item returned, and the window has to be active or
    // key presses would not reach the sheet.
    QQuickItem* show(const QString& file)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/Website/") + file));
        // The first QML error is printed on failure; value(0) gives an empty error if the list has
        // none.
        EXPECT_EQ(m_view->status(), QQuickView::Ready) << m_view->errors().value(0).toString().toStdString();
        m_view->show();
        m_view->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        return m_view->rootObject();
    }

    void click(const char* objectName)
    {
        auto* item = m_view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(objectName));
        ASSERT_TRUE(item && item->isVisible()) << objectName;
        // The centre is mapped to the scene because the item's own coordinates are relative to
        // itself, while the click is given in window coordinates.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    std::unique_ptr<QQuickView> m_view;
};

TEST_F(WebsiteSheetsX11Test, PermissionSheetClosesByButtonOrEscapeAndClearsTheRequest)
{
    auto& filter = MacContentFilterManager::shared();
    // The request is raised again and a new sheet loaded for both ways, so the second pass does
    // not profit from the first one's close.
    for (const bool byEscape : { false, true }) {
        filter.setShowPermissionSheet(true);
        QQuickItem* sheet = show(QStringLiteral("FilterPermissionSheet.qml"));
        ASSERT_TRUE(sheet);
        // The signal is declared in QML and has no C++ member to point to, so the spy needs the
        // string form.
        QSignalSpy closed(sheet, SIGNAL(closed()));
        if (byEscape)
            QTest::keyClick(m_view.get(), Qt::Key_Escape);
        else
            click("closeButton");
        EXPECT_EQ(closed.count(), 1) << (byEscape ? "Escape" : "Close");
        EXPECT_FALSE(filter.showPermissionSheet());
    }
}

TEST_F(WebsiteSheetsX11Test, TurnOffSheetKeepBlockingCancelsTheWaitAndEscapeLeavesItRunning)
{
    setAdultSites(true);
    auto& protection = MacContentProtectionManager::shared();
    QQuickItem* sheet = show(QStringLiteral("AdultSitesOffSheet.qml"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(protection.disableUnlocksAt().has_value()); // shown: the wait starts
    QSignalSpy closed(sheet, SIGNAL(closed()));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    // Escape just puts the sheet away; the time at which blocking can be turned off still stands.
    EXPECT_TRUE(protection.disableUnlocksAt().has_value());

    // The view still holds the sheet after Escape, since nothing here reacts to closed(), so its
    // button can be clicked. That makes the count 2, and this time the wait is cancelled.
    click("keepBlockingButton");
    EXPECT_EQ(closed.count(), 2);
    EXPECT_FALSE(protection.disableUnlocksAt().has_value());
}

} // namespace
