// The main window's website-permission sheet on the X server: it is the
// real sheet (the steps, the cause, "Close") on a card of at least 640 × 460,
// and it closes by its button and by Escape, never by a click beside it. The
// tray panel's "Fix" runs the filter's repair where this program can
// (starting a stopped service through the password prompt), and otherwise
// brings the window up with that sheet.
#include "ui/shell/TrayPanelModel.h"

#include "support/FakeFilterDaemon.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include "platform/FilterManager.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemExtensionManager.h"
#include "webblock/ContentFilterService.h"
#include "webblock/MacContentFilterManager.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <QCoroTask>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_WebsitePlugin)

using webblock::MacContentFilterManager;

namespace {

class FilterSheetX11Test : public testsupport::IsolatedHome {
protected:
    // The app blocker is not what these tests are about; the filter's own
    // hook is the real one, installed in SetUp.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        ContentFilterBridge::install(&webblock::ContentFilterService::shared());
        auto& filter = MacContentFilterManager::shared();
        filter.setFilterManager(platform::FilterManager(home() + QStringLiteral("/control.sock")));
        filter.filterManager().setTimeoutMs(1000);
        filter.restoreAsAtStart();
        testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning(); }, 10000);

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The window's content without its pages: the sheets are what is
        // looked at here.
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Quorvanel.Shell\n"
                          "Window { width: 1100; height: 720; visible: true\n"
                          "  MainWindowView { anchors.fill: parent; pageSources: ({}) } }",
            QUrl());
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        testsupport::settle(200);
    }

    void TearDown() override
    {
        MacContentFilterManager::shared().setShowPermissionSheet(false);
        m_window.reset();
        m_engine.reset();
        IsolatedHome::TearDown();
    }

    QQuickItem* sheet() const
    {
        auto* found = m_window->findChild<QQuickItem*>(QStringLiteral("filterPermissionSheet"));
        return found && found->isVisible() ? found : nullptr;
    }

    bool sheetShown()
    {
        return testsupport::waitUntil([this] { return sheet() != nullptr; }, 3000);
    }
    bool sheetGone()
    {
        return testsupport::waitUntil([this] { return sheet() == nullptr; }, 3000);
    }

    void clickAt(QPointF point) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, point.toPoint()); }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

TEST_F(FilterSheetX11Test, PermissionSheetIsTheRealSheetAndClosesOnlyByItsOwnWays)
{
    auto& filter = MacContentFilterManager::shared();
    filter.setShowPermissionSheet(true); // an install asked for it
    ASSERT_TRUE(sheetShown());
    auto* frame = m_window->findChild<QQuickItem*>(QStringLiteral("filterPermissionFrame"));
    ASSERT_TRUE(frame);
    const QSizeF card(frame->property("cardWidth").toReal(), frame->property("cardHeight").toReal());
    EXPECT_GE(card.width(), 640);
    EXPECT_GE(card.height(), 460);
    // A click beside the card is not a way out: the sheet says how to go on.
    clickAt(QPointF(8, m_window->height() - 8));
    testsupport::settle(200);
    EXPECT_TRUE(sheet()) << "a click beside it";
    EXPECT_TRUE(filter.showPermissionSheet());

    enum class Way { closeButton, escape };
    for (const Way way : { Way::closeButton, Way::escape }) {
        SCOPED_TRACE(int(way));
        filter.setShowPermissionSheet(true);
        ASSERT_TRUE(sheetShown());
        auto* close = sheet()->findChild<QQuickItem*>(QStringLiteral("closeButton"));
        ASSERT_TRUE(close && close->isVisible());
        // Every part of the sheet that can be reached is inside the window.
        EXPECT_LE(sheet()->mapRectToScene(QRectF(0, 0, sheet()->width(), 1)).top(), m_window->height());
        if (way == Way::closeButton)
            clickAt(close->mapToScene(QPointF(close->width() / 2, close->height() / 2)));
        else
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        EXPECT_TRUE(sheetGone());
        EXPECT_FALSE(filter.showPermissionSheet()) << "closing clears the request, so it does not come back";
    }
}

TEST_F(FilterSheetX11Test, TrayFixBringsTheWindowUpWithThePermissionSheet)
{
    TrayPanelModel panel;
    QSignalSpy windowRequested(&panel, &TrayPanelModel::mainWindowRequested);
    panel.fixFilter();
    EXPECT_EQ(windowRequested.count(), 1);
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(MacContentFilterManager::shared().showPermissionSheet());
}

TEST_F(FilterSheetX11Test, TrayFixStartsAStoppedServiceThroughStandInPkexecAndSaysSo)
{
    // The daemon's socket, systemctl and pkexec stood in: the service is
    // enabled, its process stopped, and the prompt is approved.
    testsupport::FakeFilterDaemon daemon(home() + QStringLiteral("/control.sock"));
    daemon.configuration = platform::FilterConfiguration { true, QStringLiteral("example.com\n"), 1.0 };
    testsupport::FakeServiceManager services;
    services.isActiveExit = 3;
    services.install(&daemon);
    auto& sem = platform::SystemExtensionManager::shared();
    const QString unit = home() + QStringLiteral("/quorvanel-content-filter.service");
    QFile(unit).open(QIODevice::WriteOnly);
    sem.setUnitFile(unit);
    sem.setUnitCheck([](const QString&, QString*) { return true; });
    auto& filter = MacContentFilterManager::shared();
    filter.setLocationForTesting(MacContentFilterManager::Location { false, true });
    struct Restore {
        ~Restore()
        {
            auto& f = MacContentFilterManager::shared();
            testsupport::waitUntil([&f] { return !f.isWorking(); }, 10000);
            f.setLocationForTesting(std::nullopt);
            testsupport::FakeServiceManager::uninstall();
            platform::SystemExtensionManager::shared().setUnitFile({});
            platform::SystemExtensionManager::shared().setUnitCheck({});
        }
    } restore;
    QCoro::waitFor(filter.refreshState());
    ASSERT_EQ(filter.repair(), MacContentFilterManager::Repair::startService);

    TrayPanelModel panel;
    QSignalSpy windowRequested(&panel, &TrayPanelModel::mainWindowRequested);
    panel.fixFilter();
    EXPECT_EQ(panel.blockHint(), QString::fromUtf8("Turning the website filter on\u2026"));
    const QString started = QStringLiteral("The website filter's service started, and website blocking works again.");
    ASSERT_TRUE(testsupport::waitUntil([&panel, &started] { return panel.blockHint() == started; }, 10000))
        << panel.blockHint().toStdString();
    EXPECT_TRUE(filter.isFilterActive());
    EXPECT_EQ(services.pkexecCommand(),
        QStringList({ QStringLiteral("systemctl"), QStringLiteral("start"),
            QString::fromLatin1(platform::SystemExtensionManager::kServiceName) }));
    // Nothing else was needed: no window, no sheet.
    EXPECT_EQ(windowRequested.count(), 0);
    EXPECT_FALSE(filter.showPermissionSheet());
}

} // namespace
