// The window gate's website step on this computer, as a new user meets it:
// from a fresh home, once onboarding is done, the step names what keeps the
// filter off this computer, "Continue without website blocking" reaches the
// main window, and the warning card keeps the reason with a way back. The
// next start passes the step over while the cause lasts and offers it again
// once it has gone. Nothing here is stood in: the computer's own systemd,
// polkit and iptables, and this build folder's copy, are what is found.
#include "app/WindowGate.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include "engine/MacContentProtectionManager.h"
#include "platform/FilterManager.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"
#include "webblock/ContentFilterService.h"
#include "webblock/MacContentFilterManager.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_WebsitePlugin)

using app::WindowGate;
using Screen = WindowGate::Screen;
using webblock::MacContentFilterManager;

namespace {

class WebsiteSetupGateX11Test : public testsupport::IsolatedHome {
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
        platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
        MacContentProtectionManager::shared().restoreAsAtStart();
        auto& filter = MacContentFilterManager::shared();
        filter.setLocationForTesting(std::nullopt);
        platform::SystemExtensionManager::shared().setHostForTesting(std::nullopt);
        filter.setFilterManager(platform::FilterManager(home() + QStringLiteral("/control.sock")));
        filter.filterManager().setTimeoutMs(2000);
        filter.restoreAsAtStart();
        ASSERT_TRUE(testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning(); }, 10000));
        if (filter.installBlocker() == MacContentFilterManager::InstallBlocker::none)
            GTEST_SKIP() << "this computer and copy can install the filter: no cause to name";
    }

    void TearDown() override
    {
        m_view.reset();
        auto& filter = MacContentFilterManager::shared();
        testsupport::waitUntil([&filter] { return !filter.isWorking(); }, 5000);
        filter.setShowPermissionSheet(false);
        filter.setLocationForTesting(MacContentFilterManager::Location { true, false });
        platform::SystemExtensionManager::shared().setHostForTesting(std::nullopt);
        IsolatedHome::TearDown();
    }

    QQuickItem* show(const QString& file, QSize size)
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(size);
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/Website/") + file));
        EXPECT_EQ(m_view->status(), QQuickView::Ready) << m_view->errors().value(0).toString().toStdString();
        m_view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        testsupport::settle(300);
        return m_view->rootObject();
    }

    QQuickItem* item(const char* name) const
    {
        return m_view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // Shown, and wholly inside the window: no scrolling needed to reach it.
    bool inView(const char* name) const
    {
        QQuickItem* i = item(name);
        if (!i || !i->isVisible() || i->height() <= 0)
            return false;
        const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        return QRectF(0, 0, m_view->width(), m_view->height()).contains(r);
    }

    void click(const char* name)
    {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i && i->isVisible()) << name;
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    static bool waitForScreen(WindowGate& gate, Screen screen)
    {
        return testsupport::waitUntil([&] { return gate.screen() == screen; }, 10000);
    }

    std::unique_ptr<QQuickView> m_view;
};

TEST_F(WebsiteSetupGateX11Test, StepNamesTheCauseAndContinuingWithoutReachesTheWindowWithTheReason)
{
    auto& filter = MacContentFilterManager::shared();
    const QString cause = MacContentFilterManager::blockerText(filter.installBlocker());
    WindowGate gate;
    EXPECT_EQ(gate.screen(), Screen::Onboarding);
    gate.setIntroCompleted(true); // what the last page of onboarding does
    ASSERT_TRUE(waitForScreen(gate, Screen::BlockingSetup));

    // At the window's smallest size and its first one, the cause is said and
    // the way on is in view.
    for (const QSize size : { QSize(900, 600), QSize(1100, 720) }) {
        SCOPED_TRACE(size.width());
        QQuickItem* page = show(QStringLiteral("BlockingSetupPage.qml"), size);
        ASSERT_TRUE(page);
        QQuickItem* causeText = item("causeText");
        ASSERT_TRUE(causeText && causeText->isVisible());
        EXPECT_EQ(causeText->property("text").toString(), cause);
        EXPECT_TRUE(inView("continueWithoutButton"));
        // Nothing can ask for a password here: no button offers one.
        EXPECT_FALSE(item("allowButton")->isVisible());
    }
    // The page's continuation is the gate's, as the main window wires it.
    auto* model = qvariant_cast<QObject*>(m_view->rootObject()->property("model"));
    ASSERT_TRUE(model);
    const QMetaObject* pageMeta = model->metaObject();
    const QMetaObject* gateMeta = gate.metaObject();
    QObject::connect(model, pageMeta->method(pageMeta->indexOfSignal("continueRequested()")), &gate,
        gateMeta->method(gateMeta->indexOfMethod("finishBlockingSetup()")));
    click("continueWithoutButton");
    ASSERT_TRUE(waitForScreen(gate, Screen::MainWindow));

    // Home's warning card keeps the reason; the way on has been taken, so
    // it offers no button that could not help.
    show(QStringLiteral("FilterWarningCard.qml"), QSize(480, 300));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_view->rootObject()->isVisible(); }, 5000));
    QQuickItem* title = item("healthTitle");
    ASSERT_TRUE(title && title->isVisible());
    EXPECT_EQ(title->property("text").toString(), cause);
    EXPECT_FALSE(item("primaryAction")->isVisible());

    // The next start: the cause lasts, so the step is passed over.
    WindowGate nextStart;
    nextStart.setIntroCompleted(true);
    EXPECT_TRUE(waitForScreen(nextStart, Screen::MainWindow));

    // The cause has gone (an installed copy on a computer with all it
    // needs): the step is offered again.
    filter.setLocationForTesting(MacContentFilterManager::Location { false, true });
    platform::SystemExtensionManager::shared().setHostForTesting(platform::SystemExtensionManager::Host {});
    WindowGate fixed;
    fixed.setIntroCompleted(true);
    EXPECT_TRUE(waitForScreen(fixed, Screen::BlockingSetup));
}

} // namespace
