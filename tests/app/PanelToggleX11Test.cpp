// The tray's "Show panel" and the icon close an open panel, even though the
// panel, which closes itself when it loses the keyboard, is already gone by
// the time the press arrives: opening the menu (or the click) took the
// keyboard first.
#include "app/PanelToggle.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

class PanelToggleX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        // Closes when it loses the keyboard, as the tray panel does.
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\n"
                          "Window { width: 200; height: 120; flags: Qt.Tool | Qt.FramelessWindowHint\n"
                          "  onActiveChanged: if (!active && visible) close() }",
            QUrl());
        m_panel.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(m_panel, nullptr) << component.errorString().toStdString();
        m_toggle.watch(m_panel.get());
        m_elsewhere.resize(200, 120);
        m_elsewhere.setPosition(300, 0);
    }
    void openPanel()
    {
        m_panel->show();
        m_panel->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_panel.get()));
    }
    // The keyboard goes to another window (the menu, or the tray's own).
    void takeTheKeyboard()
    {
        m_elsewhere.show();
        m_elsewhere.requestActivate();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m_panel->isVisible(); }, 5000));
        m_elsewhere.hide();
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_panel;
    QWindow m_elsewhere;
    app::PanelToggle m_toggle;
};

TEST_F(PanelToggleX11Test, AMenuPressClosesThePanelTheMenuTookTheKeyboardFrom)
{
    // Closed when the menu opens: the press opens it.
    m_toggle.menuOpening();
    EXPECT_TRUE(m_toggle.pressOpens(true));

    ASSERT_NO_FATAL_FAILURE(openPanel());
    m_toggle.menuOpening();
    ASSERT_NO_FATAL_FAILURE(takeTheKeyboard());
    EXPECT_FALSE(m_toggle.pressOpens(true)) << "open when the menu opened: the press closes it";

    // The panel closed long before the menu opened (Escape, a click
    // elsewhere): the press opens it again.
    QTest::qWait(int(app::PanelToggle::kRecentMs) + 200);
    m_toggle.menuOpening();
    EXPECT_TRUE(m_toggle.pressOpens(true));
}

TEST_F(PanelToggleX11Test, AClickOnTheIconThatTookTheKeyboardClosesThePanel)
{
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(takeTheKeyboard());
    EXPECT_FALSE(m_toggle.pressOpens(false)) << "the click's own loss of focus";
    // A second click right after opens it: the first one was answered.
    EXPECT_TRUE(m_toggle.pressOpens(false));
}

} // namespace
